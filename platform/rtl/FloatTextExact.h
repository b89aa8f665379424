// A real's text that reads back as the same double, for a value stored
// through text (a lookup's key written to its field).
#pragma once

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

// The shortest ffGeneral text of 15 to 17 significant digits that reads
// back as the same double: FloatToStr stops at 15 and can name another key.
String FloatToStrExact(double value, const TFormatSettings& fs);
String FloatToStrExact(double value);
