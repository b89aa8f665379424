// Guessing a source column's type from sample values. The guess only
// loosens: integers widen to floats, anything else that disagrees, and any
// value that reads as none of the types, makes the column text; empty
// values tell nothing.
#pragma once

#include <optional>

#include "import/ImportTypes.h"
#include "platform/rtl/Types.h"

class TSMIDataFormats;
struct TFormatSettings;

// The settings numbers are read by: the current ones with the formats'
// decimal separator (made once for a scan of many values).
TFormatSettings ScanNumberSettings(const TSMIDataFormats& formats);
// The type one non-empty value reads as: itBoolean for the formats' boolean
// words, itInteger or itFloat for a number (read by numbers, from
// ScanNumberSettings), itDateTime for a text that dateMask reads as a date,
// else itString.
TSMIDataType ScannedValueType(const String& text, const TSMIDataFormats& formats, const TFormatSettings& numbers,
                              const String& dateMask);
// The column's type after one more value of type value; seen is what the
// values before it gave (none yet: empty).
TSMIDataType LoosenColumnType(std::optional<TSMIDataType> seen, TSMIDataType value);
