// Reading date-time texts by a mask of letters.
#include <gtest/gtest.h>

#include "import/DateMask.h"
#include "tests/import/expression_eval.h"

namespace {

std::string ReadByMask(const char16_t* text, const char16_t* mask, WideChar dateSeparator = u'.',
                       WideChar timeSeparator = u':') {
  try {
    const TDateTime value = GetDTByMask(text, mask, dateSeparator, timeSeparator);
    if (value == 0) return "0";
    return StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", value));
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
}

// The same reading without the error for a part that is no number.
std::string TryReadByMask(const char16_t* text, const char16_t* mask, WideChar dateSeparator = u'.',
                          WideChar timeSeparator = u':') {
  try {
    TDateTime value = 0;
    if (!TryGetDTByMask(text, mask, dateSeparator, timeSeparator, value)) return "no number";
    if (value == 0) return "0";
    return StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", value));
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
}

TEST(DateMask, ReadsPartsByTheirLetters) {
  TSloveneSettings slovene;
  const Word window = FormatSettings.TwoDigitYearCenturyWindow;
  const std::string twoDigitYear = CurrentYear() - window < 2020 ? "2020" : "2120";
  const struct {
    const char16_t* Text;
    const char16_t* Mask;
    WideChar DateSeparator;
    std::string Expected;
  } cases[] = {
      {u"1.2.2000", u"DD.MM.YYYY", u'.', "2000-02-01 00:00:00.000"},
      {u"01.02.2000 10:30:15.250", u"dd.mm.yyyy hh:nn:ss.zzz", u'.', "2000-02-01 10:30:15.250"},
      // A text without a date separator holds only the time.
      {u"10:30", u"DD.MM.YYYY HH:NN", u'.', "1899-12-30 10:30:00.000"},
      {u"01-Jan-2000", u"DD-MMM-YYYY", u'-', "2000-01-01 00:00:00.000"},
      {u"7 dec 1999", u"D MMM YYYY", u' ', "1999-12-07 00:00:00.000"},
      {u"7 december 1999", u"D MMMMMMMM YYYY", u' ', "1999-12-07 00:00:00.000"},
      {u"20000201", u"YYYYMMDD", u'-', "2000-02-01 00:00:00.000"},
      {u"5.6.20", u"D.M.YY", u'.', twoDigitYear + "-06-05 00:00:00.000"},
      {u"", u"DD.MM.YYYY", u'.', "0"},
      {u"1.13.2000", u"DD.MM.YYYY", u'.', "0"},
      {u"30.2.2000", u"DD.MM.YYYY", u'.', "Invalid argument to date encode"},
      // A year beyond 9999 is refused, not cut to 16 bits.
      {u"1.2.70000", u"DD.MM.YYYYY", u'.', "Invalid argument to date encode"},
      {u"ab.2.2000", u"DD.MM.YYYY", u'.', "'ab' is not a valid integer value"},
      {u"24:00", u"HH:NN", u'.', "Invalid argument to time encode"},
      // A part that is no number, in each place the text is read from.
      {u"1.2.20x0", u"DD.MM.YYYY", u'.', "'20x0' is not a valid integer value"},
      {u"1.x.2000", u"DD.MM.YYYY", u'.', "'x' is not a valid integer value"},
      {u"1.2.2000 1x:30", u"DD.MM.YYYY HH:NN", u'.', "'1x' is not a valid integer value"},
      {u"1.2.2000 10:3x", u"DD.MM.YYYY HH:NN", u'.', "'3x' is not a valid integer value"},
      {u"1.2.2000 10:30:1x", u"DD.MM.YYYY HH:NN:SS", u'.', "'1x' is not a valid integer value"},
      {u"1.2.2000 10:30:15.2x0", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "'2x0' is not a valid integer value"},
      // Milliseconds after a decimal comma, as a comma locale writes them.
      {u"15.12.2026 13:05:07,250", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "2026-12-15 13:05:07.250"},
      {u"23:59:59,999", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "1899-12-30 23:59:59.999"},
      // Fewer digits are still the fraction of the second.
      {u"13:05:07,25", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "1899-12-30 13:05:07.250"},
      {u"1.2.2000 10:30:15.5", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "2000-02-01 10:30:15.500"},
      {u"1.2.2000 10:30:15,2x0", u"DD.MM.YYYY HH:NN:SS.ZZZ", u'.', "'2x0' is not a valid integer value"},
      {u"Customer 679995", u"DD.MM.YYYY", u'.', "'Cu' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    EXPECT_EQ(ReadByMask(c.Text, c.Mask, c.DateSeparator), c.Expected);
    // Where the reading raises for a part that is no number the other way
    // says false; everywhere else both give the same.
    const bool noNumber = c.Expected.find("is not a valid integer value") != std::string::npos;
    EXPECT_EQ(TryReadByMask(c.Text, c.Mask, c.DateSeparator), noNumber ? "no number" : c.Expected);
  }
}

TEST(DateMask, AfternoonAndMidnightMarkers) {
  TSloveneSettings slovene;
  FormatSettings.TimeAMString = String(u"AM");
  FormatSettings.TimePMString = String(u"PM");
  EXPECT_EQ(ReadByMask(u"01.02.2000 03:15 PM", u"DD.MM.YYYY HH:NN"), "2000-02-01 15:15:00.000");
  EXPECT_EQ(ReadByMask(u"01.02.2000 12:15 am", u"DD.MM.YYYY HH:NN"), "2000-02-01 00:15:00.000");
  EXPECT_EQ(ReadByMask(u"01.02.2000 12:15 PM", u"DD.MM.YYYY HH:NN"), "2000-02-01 12:15:00.000");
}

}  // namespace
