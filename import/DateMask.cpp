#include "import/DateMask.h"

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

constexpr StringView EnglishMonths[12][2] = {
    {u"JAN", u"JANUARY"}, {u"FEB", u"FEBRUARY"}, {u"MAR", u"MARCH"},     {u"APR", u"APRIL"},
    {u"MAY", u"MAY"},     {u"JUN", u"JUNE"},     {u"JUL", u"JULY"},      {u"AUG", u"AUGUST"},
    {u"SEP", u"SEPTEMBER"}, {u"OCT", u"OCTOBER"}, {u"NOV", u"NOVEMBER"}, {u"DEC", u"DECEMBER"},
};

// A part of the text as a number. One that is no number raises as StrToInt
// does when raise is set; otherwise ok is cleared and the reading ends.
Integer PartNumber(const String& part, bool raise, bool& ok) {
  Integer value = 0;
  if (TryStrToInt(part, value)) return value;
  if (raise) return StrToInt(part);
  ok = false;
  return 0;
}

Integer MonthOf(const String& part, bool raise, bool& ok) {
  if (part.size() <= 2) return PartNumber(part, raise, ok);
  const String name = AnsiUpperCase(part);
  for (int i = 0; i < 12; ++i) {
    if (name == EnglishMonths[i][0] || name == EnglishMonths[i][1] ||
        name == AnsiUpperCase(FormatSettings.ShortMonthNames[size_t(i)]) ||
        name == AnsiUpperCase(FormatSettings.LongMonthNames[size_t(i)])) {
      return i + 1;
    }
  }
  return 0;
}

// A two-digit year moved into the century window.
Integer WindowedYear(Integer year) {
  if (year >= 100) return year;
  const Integer current = CurrentYear();
  const Integer window = FormatSettings.TwoDigitYearCenturyWindow;
  year += (current - window) / 100 * 100;
  if (window != 0 && year < current - window) year += 100;
  return year;
}

TDateTime DateOfParts(const String& dayPart, const String& monthPart, const String& yearPart, bool raise, bool& ok) {
  const Integer day = PartNumber(dayPart, raise, ok);
  const Integer year = ok ? PartNumber(yearPart, raise, ok) : 0;
  const Integer month = ok ? MonthOf(monthPart, raise, ok) : 0;
  if (!ok) return 0;
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  const Integer windowed = WindowedYear(year);
  // Checked before the narrowing to Word, so a year such as 70000 cannot
  // wrap into a valid one.
  if (windowed < 1 || windowed > 9999) return EncodeDate(0, Word(month), Word(day));
  return EncodeDate(Word(windowed), Word(month), Word(day));
}

TDateTime ReadByMask(StringView textIn, StringView maskIn, WideChar dateSeparator, WideChar timeSeparator, bool raise,
                     bool& ok);

}  // namespace

bool IsAsciiWithoutLetters(StringView text) {
  for (const WideChar c : text) {
    if (c >= 0x80 || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return false;
  }
  return true;
}

Word CurrentYear() {
  Word year, month, day;
  DecodeDate(Date(), year, month, day);
  return year;
}

TDateTime GetDTByMask(StringView text, StringView mask, WideChar dateSeparator, WideChar timeSeparator) {
  bool ok = true;
  return ReadByMask(text, mask, dateSeparator, timeSeparator, true, ok);
}

bool TryGetDTByMask(StringView text, StringView mask, WideChar dateSeparator, WideChar timeSeparator,
                    TDateTime& value) {
  bool ok = true;
  value = ReadByMask(text, mask, dateSeparator, timeSeparator, false, ok);
  return ok;
}

namespace {

TDateTime ReadByMask(StringView textIn, StringView maskIn, WideChar dateSeparator, WideChar timeSeparator, bool raise,
                     bool& ok) {
  String text(textIn);
  String mask = UpperCase(maskIn);
  // A text without a date separator holds only the time part of the mask.
  // A "/" separates a date's parts too (the text is read in the mask's
  // order), so "15/03/2015" never becomes a time read from its digits.
  const size_t blank = mask.find(u' ');
  const bool dated = text.find(dateSeparator) != String::npos || text.find(u'/') != String::npos;
  if (!dated && blank != String::npos && blank >= 1) mask.erase(0, blank + 1);

  const String& pmString = FormatSettings.TimePMString;
  const String& amString = FormatSettings.TimeAMString;
  bool pm = false;
  bool am = false;
  if (IsAsciiWithoutLetters(text)) {
    // Most dates: upper case changes nothing in such a text, and keeps a
    // letter a letter, so a day-half string is found in it only when it
    // has no letters either; the locale's case mapping is not needed.
    pm = !pmString.empty() && IsAsciiWithoutLetters(pmString) && text.find(pmString) != String::npos;
    am = !amString.empty() && IsAsciiWithoutLetters(amString) && text.find(amString) != String::npos;
  } else {
    const String upperText = AnsiUpperCase(text);
    pm = pmString.empty() ? (text.find(u"PM") != String::npos || text.find(u"pm") != String::npos)
                          : upperText.find(AnsiUpperCase(pmString)) != String::npos;
    am = amString.empty() ? upperText.find(u"AM") != String::npos
                          : upperText.find(AnsiUpperCase(amString)) != String::npos;
  }

  auto isSeparator = [&](WideChar c) {
    return c == u' ' || c == u'.' || c == u'/' || c == u':' || c == dateSeparator || c == timeSeparator;
  };
  // Align text and mask: where one has a separator and the other a letter or
  // digit, the other loses that character ("1.2.2000" against "DD.MM.YYYY").
  for (size_t i = 0, n = text.size(); i < n; ++i) {
    if (isSeparator(text[i]) && i < mask.size() && !isSeparator(mask[i])) mask.erase(i, 1);
  }
  // The seconds' fraction may follow a decimal comma, as a locale of the
  // comma (and ISO 8601) writes it: it stands for the mask's separator there
  // ("13:05:07,250" lost its first digit of milliseconds).
  auto isFractionComma = [&](size_t i) { return text[i] == u',' && i + 1 < mask.size() && mask[i + 1] == u'Z'; };
  for (size_t i = 0, n = mask.size(); i < n; ++i) {
    if (isSeparator(mask[i]) && i < text.size() && !isSeparator(text[i]) && !isFractionComma(i)) text.erase(i, 1);
  }

  String day, month, year, hour, minute, second, msec;
  for (size_t i = 0; i < text.size() && i < mask.size(); ++i) {
    if (isSeparator(text[i])) continue;
    switch (mask[i]) {
      case u'D': day += text[i]; break;
      case u'M': month += text[i]; break;
      case u'Y': year += text[i]; break;
      case u'H': hour += text[i]; break;
      case u'N': minute += text[i]; break;
      case u'S': second += text[i]; break;
      case u'Z': msec += text[i]; break;
      default: break;
    }
  }

  TDateTime result = 0;
  if (!day.empty() && !month.empty() && !year.empty()) result = DateOfParts(day, month, year, raise, ok);
  if (!ok) return 0;
  if (!hour.empty() && !minute.empty()) {
    Integer h = PartNumber(hour, raise, ok);
    const Integer n = ok ? PartNumber(minute, raise, ok) : 0;
    const Integer s = !ok || second.empty() ? 0 : PartNumber(second, raise, ok);
    // The milliseconds are a fraction of the second: ",25" is 250 of them.
    Integer z = !ok || msec.empty() ? 0 : PartNumber(msec, raise, ok);
    if (msec.size() == 1) z *= 100;
    else if (msec.size() == 2) z *= 10;
    if (!ok) return 0;
    if (pm && h < 12) h += 12;
    else if (am && h == 12) h = 0;
    if (h >= 0 && h <= 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && z >= 0 && z < 1000) {
      result += EncodeTime(Word(h), Word(n), Word(s), Word(z));
    }
  }
  return result;
}

}  // namespace
