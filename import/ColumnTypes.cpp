/*
 * Sorts sample values into column types. ScannedValueType tries the boolean words, then numbers,
 * then a date by the mask, and falls back to text; LoosenColumnType folds each value's type into
 * the column's running type. ScanNumberSettings is made once and passed to each ScannedValueType
 * call of a scan.
 */
#include "import/ColumnTypes.h"

#include "import/DateMask.h"
#include "import/ImportSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

TFormatSettings ScanNumberSettings(const TSMIDataFormats& formats) {
  TFormatSettings numbers = FormatSettings;
  numbers.DecimalSeparator = formats.DecimalSeparator();
  return numbers;
}

TSMIDataType ScannedValueType(const String& text, const TSMIDataFormats& formats, const TFormatSettings& numbers,
                              const String& dateMask) {
  if (text == formats.BooleanTrue() || text == formats.BooleanFalse()) return itBoolean;
  double number = 0;
  // Numbers are tried before dates, so "2000" is itInteger; "4,5" with a comma decimal separator
  // passes only the float try and is itFloat.
  if (TryStrToFloat(text, number, numbers)) {
    Integer integer = 0;
    return TryStrToInt(text, integer) ? itInteger : itFloat;
  }
  try {
    TDateTime date = 0;
    // A reading of 0, as when no date or time part was found, counts as no date.
    if (TryGetDTByMask(text, dateMask, formats.DateSeparator(), formats.TimeSeparator(), date) && date != 0)
      return itDateTime;
  } catch (const Exception&) {
    // A value that is no date (30 February) is text.
  }
  return itString;
}

TSMIDataType LoosenColumnType(std::optional<TSMIDataType> seen, TSMIDataType value) {
  if (!seen || *seen == value) return value;
  const auto numeric = [](TSMIDataType t) { return t == itInteger || t == itFloat; };
  // Seen itInteger and value itFloat give itFloat; seen itBoolean and value itInteger give
  // itString.
  if (numeric(*seen) && numeric(value)) return itFloat;
  return itString;
}
