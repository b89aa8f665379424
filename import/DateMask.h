// Reading a date-time text by a mask of letters: D day, M month (digits or a
// month name), Y year, H hour, N minute, S second, Z millisecond; any other
// character stands for a separator. Shared by the value conversion and the
// expression language's DATETIMEFROMSTRING.
#pragma once

#include "platform/rtl/Types.h"

// The date-time the text holds under the mask; 0 when neither a date nor a
// time was recognised. Separators are blanks, ".", "/", ":" and the two
// given characters. A part that is no number raises EConvertError, and so
// does an impossible date (30 February) or hour 24.
TDateTime GetDTByMask(StringView text, StringView mask, WideChar dateSeparator, WideChar timeSeparator);
// The same without the error for a part that is no number: false then (an
// impossible date still raises). A scan of many values that are no dates
// would otherwise pay for an exception each.
bool TryGetDTByMask(StringView text, StringView mask, WideChar dateSeparator, WideChar timeSeparator,
                    TDateTime& value);
// The year of the local date.
Word CurrentYear();
// True when every character of the text is ASCII and no letter: upper and
// lower case leave such a text as it is in any locale.
bool IsAsciiWithoutLetters(StringView text);
