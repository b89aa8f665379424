/*
 * Builds the date, time and date-time masks of a source from the separators, date order and style
 * flags of TSMIDataFormats, loads those fields from the process-wide format settings, and writes a
 * statistic's current row as one delimited line. LoadRegionalSettings fills the fields that the
 * mask builders read. A non-empty custom format overrides every date and date-time mask they
 * build, but not the time masks.
 */
#include "import/ImportSettings.h"

#include "platform/db/DataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

// The date order a short date format writes its parts in: the first letter,
// the letter after the first separator and the letter after the second.
TSMIDateOrder DateOrderOf(const String& shortDateFormat, WideChar separator) {
  // Upper case lets "dd/MM/yyyy" and "DD/MM/YYYY" match alike: position 0 gives D, the letter
  // after the first "/" gives M and the one after the second gives Y, so "DMY" and doDMY.
  String format = UpperCase(shortDateFormat);
  String letters;
  size_t position = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      position = format.find(separator, position);
      // With fewer than two separators the order is unknown, so the answer is doMDY, the same as
      // for a triple that matches none of the listed orders.
      if (position == String::npos) return doMDY;
      ++position;
    }
    // A format that ends right after a separator has no letter there to read.
    if (position >= format.size()) return doMDY;
    letters += format[position];
  }
  if (letters == u"DMY") return doDMY;
  if (letters == u"DYM") return doDYM;
  if (letters == u"MYD") return doMYD;
  if (letters == u"YMD") return doYMD;
  if (letters == u"YDM") return doYDM;
  return doMDY;
}

// The three date parts in order, each built by part(letter).
template <class Part>
String DateParts(TSMIDateOrder order, const String& separator, Part part) {
  // The enumerator's value is the index here, so this table's order has to follow TSMIDateOrder's.
  static constexpr const char16_t* orders[] = {u"MDY", u"DMY", u"YMD", u"YDM", u"DYM", u"MYD"};
  const char16_t* letters = orders[order];
  return part(letters[0]) + separator + part(letters[1]) + separator + part(letters[2]);
}

}  // namespace

void TSMIDataFormats::LoadRegionalSettings() {
  FDateSeparator = FormatSettings.DateSeparator;
  FTimeSeparator = FormatSettings.TimeSeparator;
  FDateOrder = DateOrderOf(FormatSettings.ShortDateFormat, FDateSeparator);
  FDecimalSeparator = FormatSettings.DecimalSeparator;
  FThousandSeparator = FormatSettings.ThousandSeparator;
  FCurrencyString = FormatSettings.CurrencyString;
  String format = UpperCase(FormatSettings.ShortDateFormat);
  // Only the day is tested for zeros: "dd/M/yyyy" sets both flags, "d/MM/yy" sets neither.
  FFourDigitYear = format.find(u"YYYY") != String::npos;
  FLeadingZerosInDate = format.find(u"DD") != String::npos;
  FCustomDateTimeFormat.clear();
}

// A #0 separator therefore joins the parts with nothing: doDMY with leading zeros gives "DDMMYY".
String TSMIDataFormats::GetDTSeparator(WideChar c) { return c == 0 ? String() : String(1, c); }

String TSMIDataFormats::GetDateFormat() const {
  if (!FCustomDateTimeFormat.empty()) return UpperCase(FCustomDateTimeFormat);
  // Example: doDMY with "/", a four-digit year and no leading zeros gives "D/M/YYYY".
  return DateParts(FDateOrder, GetDTSeparator(FDateSeparator), [this](char16_t letter) {
    if (letter == u'Y' && FFourDigitYear) return String(u"YYYY");
    return String(FLeadingZerosInDate ? 2 : 1, letter);
  });
}

String TSMIDataFormats::GetTimeFormat(bool withMilliseconds) const {
  String separator = GetDTSeparator(FTimeSeparator);
  String format = u"HH" + separator + u"NN" + separator + u"SS";
  // The milliseconds always follow a ".", whatever the time separator is.
  if (withMilliseconds) format += u".ZZZ";
  return format;
}

String TSMIDataFormats::GetDateTimeFormat() const {
  // A custom format replaces the whole date-time mask, not only its date part.
  if (!FCustomDateTimeFormat.empty()) return UpperCase(FCustomDateTimeFormat);
  return GetDateFormat() + u" " + GetTimeFormat(true);
}

String TSMIDataFormats::BuildDTFormat(bool xmlTime) const {
  if (!FCustomDateTimeFormat.empty()) return UpperCase(FCustomDateTimeFormat);
  // Unlike GetDateFormat, day and month get two letters whatever LeadingZerosInDate says: doMDY
  // with "-" and a two-digit year gives "MM-DD-YY", and with xmlTime the whole mask is "MM-DD-YY
  // THH:NN:SS".
  String date = DateParts(FDateOrder, GetDTSeparator(FDateSeparator), [this](char16_t letter) {
    return String(letter == u'Y' && FFourDigitYear ? 4 : 2, letter);
  });
  return date + u" " + BuildTimeFormat(xmlTime);
}

String TSMIDataFormats::BuildTimeFormat(bool xmlTime) const {
  return xmlTime ? u"T" + GetTimeFormat(false) : GetTimeFormat(true);
}

String TSMIStatistic::GetCurrentRowsValues(const TDataSet* dataSet, const std::vector<TSMIValueEntry>& values,
                                           WideChar qualifier, WideChar delimiter) {
  String line;
  if (dataSet == nullptr) return line;
  const String quote = TSMIDataFormats::GetDTSeparator(qualifier);
  const String separator = TSMIDataFormats::GetDTSeparator(delimiter);
  for (const TSMIValueEntry& entry : values) {
    // An entry without a field of that name in dataSet is left out of the line, not written empty.
    if (dataSet->FindField(entry.Name) == nullptr) continue;
    // Null and empty values become empty text between the qualifiers, so their column still keeps
    // its place.
    String text = entry.Value.IsNull() || entry.Value.IsEmpty() ? String() : entry.Value.AsString();
    // Every kept value, the last one included, is followed by the delimiter: A=1 and B=2 with '"'
    // and ',' give "1","2", with a trailing comma.
    line += quote + text + quote + separator;
  }
  return line;
}
