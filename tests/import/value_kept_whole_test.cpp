// A value goes into its field whole or its row is not taken, with the
// reason told: a number with a fraction for a whole-number field, one with
// more decimals than a decimal field keeps, a moment whose time of day a
// date field (or whose date a time field) would drop. The fields' own
// setters round and truncate such values without a word, so the run must
// not hand them over; on the text source's row road and block road and on a
// workbook's road alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ValueConversion.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/row_reasons_fixture.h"

using namespace SMI;

namespace value_kept_whole_test {

namespace {

void MakeTable(TVirtualTable& table) {
  table.AddField(u"ID", ftInteger);
  table.AddField(u"REAL", ftFloat);
  table.AddField(u"EXT", ftExtended);
  table.AddField(u"SINGLE", ftSingle);
  table.AddField(u"DEC", ftFMTBcd, 2);
  table.AddField(u"QTY", ftInteger);
  table.AddField(u"BIG", ftLargeint);
  table.AddField(u"SMALL", ftSmallint);
  table.AddField(u"PAID", ftBCD, 2);
  table.AddField(u"BORN", ftDate);
  table.AddField(u"AT", ftTime);
  table.AddField(u"PRICE", ftCurrency);
  table.Open();
}

constexpr const char* kNotWhole = "not a whole number.";
constexpr const char* kDecimals = "more decimals than the field holds (4).";
constexpr const char* kTimeDropped = "a date with a time of day: the field holds the date alone.";
constexpr const char* kDateDropped = "a time with a date: the field holds the time of day alone.";

struct TCase {
  const char16_t* Field;
  const char* Text;
  const char* Reason;  // nullptr: taken, and read back as Kept
  const char* Kept;
};

const TCase kTextCases[] = {
    {u"QTY", "2,5", kNotWhole, nullptr},
    {u"QTY", "-0,5", kNotWhole, nullptr},
    {u"QTY", "2,0", nullptr, "2"},
    {u"BIG", "2,5", kNotWhole, nullptr},
    {u"SMALL", "2,5", kNotWhole, nullptr},
    {u"PAID", "1,2345", nullptr, "1,2345"},
    {u"PAID", "1,23450", nullptr, "1,2345"},
    {u"PAID", "1,23456", kDecimals, nullptr},
    {u"PAID", "0,00001", kDecimals, nullptr},
    {u"PRICE", "1,23456", nullptr, "1,23456"},
    {u"BORN", "07.03.2020", nullptr, "7.3.2020"},
    {u"BORN", "07.03.2020 00:00", nullptr, "7.3.2020"},
    {u"BORN", "07.03.2020 14:30", kTimeDropped, nullptr},
    {u"BORN", "14:30", "not a date.", nullptr},
    {u"AT", "14:30", nullptr, "14:30:00"},
    {u"AT", "2:30 PM", nullptr, "14:30:00"},
    {u"AT", "07.03.2020 14:30", kDateDropped, nullptr},
};

// The value in the last line, after `copies` lines whose value is empty: 0
// reads every line on the row road, 3,000 in blocks.
void ImportText(TRADerevuFromText& source, TVirtualTable& table, const TCase& c, int copies) {
  SetFormats(source);
  ImportAfterEmptyLines(source, table, c.Field, c.Text, copies);
}

// Each case's text in the last line of a text import, on the row road (no
// lines before it) and in blocks (3,000 before it): refused with its
// reason, or taken and read back as Kept.
template <size_t N>
void ExpectTextRoads(const TCase (&cases)[N]) {
  for (int copies : {0, 3000}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Text) + " into " + StringToUtf8(c.Field) + ", lines before " + std::to_string(copies));
      TVirtualTable table;
      MakeTable(table);
      TRADerevuFromText source;
      ImportText(source, table, c, copies);
      if (c.Reason != nullptr) {
        EXPECT_EQ(source.Statistic().TotalAdded, copies);
        EXPECT_EQ(Reasons(source), std::vector<std::string>{"Row " + std::to_string(copies + 1) + ", column Field2, field " +
                                                            StringToUtf8(c.Field) + ", value \"" + c.Text + "\": " +
                                                            c.Reason});
        continue;
      }
      EXPECT_EQ(source.Statistic().TotalErrors, 0) << testing::PrintToString(Reasons(source));
      ASSERT_EQ(source.Statistic().TotalAdded, copies + 1);
      table.Last();
      EXPECT_EQ(StringToUtf8(table.FieldByName(c.Field)->AsString()), c.Kept);
    }
  }
}

}  // namespace

TEST(ValueKeptWhole, TextRoadsRefuseARowTheFieldWouldNotKeepWhole) {
  ExpectTextRoads(kTextCases);
}

// A text with an exponent is whole when its digits, shifted by the
// exponent, are; those digits are kept exactly, however many a double
// holds; a number too large for a double is out of the field's range.
TEST(ValueKeptWhole, ExponentsShiftTheTextsOwnDigits) {
  constexpr const char* kIntegerRange = "a number out of the range the field holds (-2147483648 to 2147483647).";
  constexpr const char* kLargeRange =
      "a number out of the range the field holds (-9223372036854775808 to 9223372036854775807).";
  const TCase cases[] = {
      {u"QTY", "10E-1", nullptr, "1"},
      {u"QTY", "100E-2", nullptr, "1"},
      {u"QTY", "1,5E1", nullptr, "15"},
      {u"QTY", "-2,50e+1", nullptr, "-25"},
      {u"QTY", "0E5", nullptr, "0"},
      {u"QTY", "15E-1", kNotWhole, nullptr},
      {u"QTY", "1E-400", kNotWhole, nullptr},
      {u"QTY", "1E2x", kNotWhole, nullptr},
      {u"QTY", "1E10", kIntegerRange, nullptr},
      {u"QTY", "1e400", kIntegerRange, nullptr},
      {u"BIG", "12345678901234567E0", nullptr, "12345678901234567"},
      {u"BIG", "1,2345678901234567E16", nullptr, "12345678901234567"},
      {u"BIG", "-9223372036854775808E0", nullptr, "-9223372036854775808"},
      {u"BIG", "9223372036854775808E0", kLargeRange, nullptr},
      {u"BIG", "-1E400", kLargeRange, nullptr},
      {u"BIG", "1E999999999999", kLargeRange, nullptr},
      {u"PRICE", "1e400", "a number out of the range the field holds.", nullptr},
      {u"PRICE", "2,5E-1", nullptr, "0,25"},
  };
  ExpectTextRoads(cases);
}

// A number too small for what the field stores it in reads as 0 there:
// it is out of the field's range, as a number too large is. A number the
// field's type holds, whose decimals the field does not keep, follows the
// field's rule for decimals.
TEST(ValueKeptWhole, NumbersTooSmallForTheFieldAreOutOfItsRange) {
  constexpr const char* kOut = "a number out of the range the field holds.";
  const TCase cases[] = {
      {u"REAL", "1E-400", kOut, nullptr},
      {u"REAL", "-1E-400", kOut, nullptr},
      {u"EXT", "1E-400", kOut, nullptr},
      {u"SINGLE", "1E-400", kOut, nullptr},
      {u"PRICE", "1E-400", kOut, nullptr},
      {u"PAID", "1E-400", kOut, nullptr},
      {u"DEC", "1E-400", kOut, nullptr},
      {u"SINGLE", "4,9E-324", kOut, nullptr},
      {u"SINGLE", "1E-50", kOut, nullptr},
      {u"PAID", "4,9E-324", kOut, nullptr},
      {u"DEC", "4,9E-324", kOut, nullptr},
      {u"DEC", "-4,9E-324", kOut, nullptr},
      {u"DEC", "1E-70", kOut, nullptr},
      // Zero, however written, is no underflow.
      {u"REAL", "0E-400", nullptr, "0"},
      {u"PAID", "0,000E-400", nullptr, "0"},
      {u"SINGLE", "-0", nullptr, "0"},
      // What the field's type holds.
      {u"REAL", "1E-300", nullptr, "1E-300"},
      {u"REAL", "4,9E-324", nullptr, "4,94065645841247E-324"},
      {u"SINGLE", "1E-30", nullptr, "1E-30"},
      // A currency field holds a double, whose smallest number it keeps.
      {u"PRICE", "4,9E-324", nullptr, "4,94065645841247E-324"},
      // A number too large for a single is out of its range too.
      {u"SINGLE", "1E39", kOut, nullptr},
      // The field's decimals decide, as for any number with more of them.
      {u"DEC", "1E-5", "more decimals than the field holds (2).", nullptr},
      {u"DEC", "1E-60", "more decimals than the field holds (2).", nullptr},
      {u"PAID", "1E-5", kDecimals, nullptr},
  };
  ExpectTextRoads(cases);
  // Numbers that arrive as doubles (a sheet's cells) are judged alike.
  TVirtualTable table;
  MakeTable(table);
  const struct {
    const char16_t* Field;
    double Number;
    TNotHeld How;
  } numbers[] = {
      {u"DEC", 4.9e-324, TNotHeld::OutOfRange}, {u"PAID", -1e-70, TNotHeld::OutOfRange},
      {u"DEC", 1e-5, TNotHeld::Decimals},       {u"SINGLE", 1e-50, TNotHeld::OutOfRange},
      {u"SINGLE", 1e39, TNotHeld::OutOfRange},  {u"SINGLE", 1e-30, TNotHeld::Held},
      {u"REAL", 4.9e-324, TNotHeld::Held},      {u"DEC", 0.0, TNotHeld::Held},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(StringToUtf8(n.Field) + " " + std::to_string(n.Number));
    EXPECT_EQ(static_cast<int>(HowHeld(*table.FieldByName(n.Field), Variant(n.Number))), static_cast<int>(n.How));
  }
}

// The workbook (fixtures/excel/make_held_whole_fixture.py) holds numbers
// and moments as the sheet's own values: its row k + 2 holds the one value
// of case k.
TEST(ValueKeptWhole, WorkbookRoadRefusesARowTheFieldWouldNotKeepWhole) {
  struct TSheetCase {
    const char16_t* Field;
    const char* Column;
    const char* Shown;
    const char* Reason;
  };
  const TSheetCase cases[] = {
      {u"QTY", "B", "2,5", kNotWhole},
      {u"PAID", "C", "1,23456", kDecimals},
      {u"BORN", "D", "7.3.2020 14:30:00", kTimeDropped},
      {u"AT", "E", "7.3.2020 14:30:00", kDateDropped},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const TSheetCase& c = cases[k];
    SCOPED_TRACE(StringToUtf8(c.Field));
    TVirtualTable table;
    MakeTable(table);
    TRADerevuFromXLS source;
    SetFormats(source);
    source.SetSourceFileName(Utf8ToString(ExcelFixture("held_whole.xlsx").string()));
    source.SetRowFirst(2);
    source.SetDataSet(&table);
    source.Mappings().Add(u"ID=A");
    source.Mappings().Add(String(c.Field) + u"=" + Utf8ToString(c.Column));
    source.Execute();
    EXPECT_EQ(source.Statistic().TotalAdded, 4);
    EXPECT_EQ(Reasons(source), std::vector<std::string>{"Row " + std::to_string(k + 2) + ", column " + c.Column +
                                                        ", field " + StringToUtf8(c.Field) + ", value \"" + c.Shown +
                                                        "\": " + c.Reason});
  }
}

}  // namespace value_kept_whole_test
