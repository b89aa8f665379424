// The lookup library's diagnostic traces (connection acquisition, opening,
// fetching): each line goes to the trace sink, which the program points at
// its debugger output and tests at a list. Unset, traces go nowhere.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

using TKyTraceSink = std::function<void(const String& line)>;
// Set at start-up or by a test, before threads trace.
extern TKyTraceSink KyTraceSink;
void KyDebugTrace(const String& line);
