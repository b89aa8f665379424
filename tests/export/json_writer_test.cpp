// The JSON writer: Python's json module reads what it writes, in every
// character set, with every value of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/writers/ExportToJSON.h"
#include "tests/export/number_locales.h"
#include "tests/export/closing_messages.h"
#include "tests/export/markup_fixture.h"

using namespace SME;

namespace {

using namespace markup;

class JsonWriterTest : public MarkupTest {};

TEST(JsonDates, MillisecondsSince1970WithTheTimeOfDay) {
  EXPECT_EQ(JsonDateMilliseconds(EncodeDate(1970, 1, 2)), 86400000);
  EXPECT_EQ(JsonDateMilliseconds(EncodeDate(1970, 1, 2) + 10.0 / 24), 86400000 + 36000000);
  EXPECT_EQ(JsonDateMilliseconds(EncodeDate(1969, 12, 31) + 0.5), -43200000);
  // Before 30 December 1899 the time of day is a positive fraction of a negative day.
  EXPECT_EQ(JsonDateMilliseconds(EncodeDateTime(1850, 6, 15, 18, 30, 0, 0)), -3772503000000);
}

TEST_F(JsonWriterTest, PythonReadsEveryValueInEveryCharacterSet) {
  struct Case {
    TCharacterSet charset;
    const char* codec;
  };
  const Case cases[] = {{csUTF8, "utf-8-sig"}, {csUnicode, "utf-16"}, {csANSI_WINDOWS, "ascii"},
                        {csASCII_MSDOS, "ascii"}, {csEBCDIC, "ascii"}};
  const std::vector<Row> rows = HardRows(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    TTestDataSet ds;
    FillHardTable(ds, rows);
    TRODirezaToJSON writer;
    const fs::path file = dir / "people.json";
    PrepareWriter(writer, ds, file);
    writer.DataFormats.DecimalSeparator = u',';  // numbers are still written with "."
    writer.CharacterSet = c.charset;
    writer.Header = {u"made \"here\""};
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(writer.CharacterSet, c.charset);

    std::string expected = "[[[\"HEADER\", [[\"LINE0\", \"made \\\"here\\\"\"]]]]";
    for (const Row& row : rows) {
      std::string members = "[\"ID\", " + StringToUtf8(IntToStr(row.Id)) + "]";
      if (row.Name != nullptr) members += ", [\"First Name\", " + Json(row.Name) + "]";
      members += ", [\"PRICE\", " + StringToUtf8(Number(row.Price)) + "]";
      if (row.Born != 0)
        members += ", [\"BORN\", \"/Date(" + std::to_string(JsonDateMilliseconds(row.Born)) + ")/\"]";
      if (row.Notes != nullptr) members += ", [\"NOTES\", " + Json(row.Notes) + "]";
      expected += ", [[\"RECORD\", [" + members + "]]]";
    }
    expected += "]";
    const std::string out = RunCommand("/usr/bin/python3 read_json.py '" + file.string() + "' " + c.codec + " 2>&1");
    // Python prints whole numbers read as integers without a fraction.
    EXPECT_EQ(out, expected) << ReadBytes(file);
  }
}

// Every number reads back as the field holds it, where the display text
// kept 15 digits (0.1 + 0.2 was 0.3, the largest double read back as an
// infinity): Python's json with Decimal reads each value exactly, under
// the program's own formats (decimal comma) and under English ones. JSON
// has no number for NaN and the infinities: they are nulls, and told.
TEST_F(JsonWriterTest, NumbersReadBackAsHeldUnderEveryLocale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double R;
    Int64 C;  // ten-thousandths
    Int64 L;
    const char16_t* B;
    const char* Read;  // as json and Decimal read the record
  };
  const Row rows[] = {
      {0.1 + 0.2, 1000000000, INT64_MAX, u"123456789012345678901234567890123456.7891",
       R"([["R", "0.30000000000000004"], ["C", "100000"], ["L", "9223372036854775807"], )"
       R"(["B", "123456789012345678901234567890123456.7891"]])"},
      {std::numeric_limits<double>::max(), 5, INT64_MIN, u"-0.0001",
       R"([["R", "1.7976931348623157E+308"], ["C", "0.0005"], ["L", "-9223372036854775808"], ["B", "-0.0001"]])"},
      {4.9406564584124654e-324, -9223372036854770000, 9007199254740993, u"99999999999999.9999",
       R"([["R", "5E-324"], ["C", "-922337203685477"], ["L", "9007199254740993"], ["B", "99999999999999.9999"]])"},
      {std::nan(""), 123456789, -1, u"0", R"([["R", null], ["C", "12345.6789"], ["L", "-1"], ["B", "0"]])"},
      {-inf, 0, 0, u"1", R"([["R", null], ["C", "0"], ["L", "0"], ["B", "1"]])"},
      {1e-300, 0, 0, u"1", R"([["R", "1E-300"], ["C", "0"], ["L", "0"], ["B", "1"]])"},
  };
  ForEachNumberLocale([&] {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"R", ftFloat);
    ds.FieldDefs().Add(u"C", ftCurrency);
    ds.FieldDefs().Add(u"L", ftLargeint);
    ds.FieldDefs().Add(u"B", ftFMTBcd, 4)->SetPrecision(40);
    ds.Open();
    std::string expected;
    for (const Row& r : rows) {
      ds.Append();
      ds.FieldByName(u"R")->SetAsFloat(r.R);
      ds.FieldByName(u"C")->SetAsCurrency(Currency::FromScaled(r.C));
      ds.FieldByName(u"L")->SetAsLargeInt(r.L);
      ds.FieldByName(u"B")->SetAsBCD(StrToBcd(r.B));
      ds.Post();
      expected += (expected.empty() ? "[" : ", ") + std::string(r.Read);
    }
    expected += "]";
    ds.First();
    TClosingMessages messages;
    TRODirezaToJSON writer;
    const fs::path file = dir / "numbers.json";
    PrepareWriter(writer, ds, file);
    writer.DataFormats.LoadRegionalSettings(FormatSettings);
    writer.CharacterSet = csUTF8;
    writer.Options |= OptionBit(soShowMessage);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(RunCommand("/usr/bin/python3 read_json_numbers.py '" + file.string() + "' 2>&1"), expected)
        << ReadBytes(file);
    EXPECT_NE(messages.Only().find("2 numbers were NaN or infinite, which the file has no number for: they were "
                                   "written as nulls."),
              std::string::npos)
        << messages.Only();
  });
}

TEST_F(JsonWriterTest, LayoutBlankValuesAndBooleans) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"OK", ftBoolean);
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"OK")->SetAsBoolean(true);
  ds.Post();
  ds.First();
  TRODirezaToJSON writer;
  PrepareWriter(writer, ds, dir / "b.json");
  writer.CharacterSet = csANSI_WINDOWS;
  writer.Options |= OptionBit(soExportBlankValues);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(ReadBytes(dir / "b.json"),
            "[\r\n  {\r\n   \"RECORD\": {\r\n      \"OK\": true,\r\n      \"N\": null\r\n   }\r\n  }\r\n]\r\n");
}

}  // namespace
