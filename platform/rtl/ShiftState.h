// The modifier keys held with a key press or a click, as bits: one
// definition for every library that reads them.
#pragma once

#include "platform/rtl/Types.h"

using TShiftState = Word;
enum : TShiftState { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
