// Identifiers of threads: the system's id of the calling thread and of the
// thread that started the runtime (the main thread).
#pragma once

#include "platform/rtl/Types.h"

Cardinal GetCurrentThreadId();
// The thread that called RtlInitialize.
Cardinal MainThreadID();
void SetMainThreadID();
