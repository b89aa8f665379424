// Identifiers of threads: the system's id of the calling thread and of the
// thread that started the runtime (the main thread).
#pragma once

#include "platform/rtl/Types.h"

Cardinal GetCurrentThreadId();
// The thread that called RtlInitialize.
Cardinal MainThreadID();
void SetMainThreadID();

// A number for the calling thread that no other thread of the process ever
// had or will have (system ids are reused as threads come and go).
Cardinal CurrentThreadSerial();
// A fresh serial, and the calling thread taking one drawn for it earlier.
Cardinal NewThreadSerial();
void AdoptThreadSerial(Cardinal serial);
