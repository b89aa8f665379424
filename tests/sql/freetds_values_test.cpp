// FreeTDS's ODBC driver against a fake TDS server: every column type
// family the server sends, in rows with and without a null bitmap, read by
// the query row by row and in blocks, and compared with the bytes sent.
#include <gtest/gtest.h>

#include <charconv>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/MSQuery.h"
#include "tests/support/fake_tds/freetds_session.h"

namespace freetds_values_test {

using namespace fake_tds;

// A value as a test states it: digits, texts as they are, bytes as 0x...,
// dates as yyyy-mm-dd hh:nn:ss.zzz, null as NULL.
String Shown(const Variant& value) {
  if (value.IsNull()) return u"NULL";
  if (const String* text = value.StringValue()) return *text;
  if (const std::vector<Byte>* bytes = value.ByteArray()) {
    String hex = u"0x";
    for (Byte b : *bytes) {
      hex += u"0123456789ABCDEF"[b >> 4];
      hex += u"0123456789ABCDEF"[b & 15];
    }
    return hex;
  }
  switch (value.VarType()) {
    case varFMTBcd: return BcdToStr(value.AsBcd(), u'.');
    case varDate: return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", value.AsDateTime());
    case varDouble: {
      char text[40];
      const auto end = std::to_chars(text, text + sizeof text, value.AsDouble()).ptr;
      return String(text, end);
    }
    default: return IntToStr(value.AsInt64());
  }
}

Integer DaysFrom1900(int year, int month, int day) { return DaysFromYearOne(year, month, day) - DaysFromYearOne(1900, 1, 1); }
UInt64 TimeUnits(int hour, int minute, int second, UInt64 fraction7) {
  return ((static_cast<UInt64>(hour) * 60 + static_cast<UInt64>(minute)) * 60 + static_cast<UInt64>(second)) * 10000000 + fraction7;
}

std::vector<Byte> Pattern(size_t size) {
  std::vector<Byte> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>(i * 7 + i / 256);
  return bytes;
}

String Hex(const std::vector<Byte>& bytes) { return Shown(Variant(bytes)); }

// One column: what the server sends in two rows, the field type the query
// makes of it, and the values it must read.
struct TTypeCase {
  TTdsColumn Column;
  TFieldType Type;
  TTdsValue First, Second;
  String FirstShown, SecondShown;
};

std::vector<TTypeCase> TypeCases() {
  const String longText = String(2500, u'ř') + u"end";
  const std::vector<Byte> guid = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                  0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
  return {
      {IntColumn(u"i4", 4), ftInteger, TdsInt(-2147483648LL, 4), TdsInt(7, 4), u"-2147483648", u"7"},
      {IntColumn(u"i8", 8), ftLargeint, TdsInt(INT64_MIN, 8), TdsInt(INT64_MAX, 8), u"-9223372036854775808",
       u"9223372036854775807"},
      {IntColumn(u"i2", 2), ftSmallint, TdsInt(-32768, 2), TdsInt(32767, 2), u"-32768", u"32767"},
      {IntColumn(u"i1", 1), ftByte, TdsInt(255, 1), TdsInt(0, 1), u"255", u"0"},
      {Column(u"b", TTdsKind::Bit), ftBoolean, TdsInt(1, 1), TdsInt(0, 1), u"1", u"0"},
      {DecimalColumn(u"d", 19, 4), ftFMTBcd, TdsDecimal(INT64_MAX, 19), TdsDecimal(-12345000, 19),
       u"922337203685477.5807", u"-1234.5"},
      {Column(u"m", TTdsKind::Money), ftFMTBcd, TdsMoney(INT64_MIN), TdsMoney(1), u"-922337203685477.5808",
       u"0.0001"},
      {Column(u"f", TTdsKind::Float8), ftFloat, TdsFloat8(1.0 / 3), TdsFloat8(-1e308), u"0.3333333333333333",
       u"-1e+308"},
      {Column(u"r", TTdsKind::Float4), ftFloat, TdsFloat4(0.1f), TdsFloat4(-3.5f), u"0.10000000149011612",
       u"-3.5"},
      {TextColumn(u"nv", TTdsKind::NVarChar, 80), ftWideString, TdsUcs2(u"Grüße \U0001F600 ĳ"), TdsUcs2(u""),
       u"Grüße \U0001F600 ĳ", u""},
      // Without a size of its own: the dataset makes a memo of it.
      {TextColumn(u"nvmax", TTdsKind::NVarChar, MaxLength), ftWideString, TdsUcs2(longText), TdsUcs2(u"x"), longText,
       u"x"},
      // "Žluťoučký kůň" in code page 1250.
      {TextColumn(u"vc", TTdsKind::VarChar, 40, CzechCollation), ftString,
       TdsBytes({0x8E, 0x6C, 0x75, 0x9D, 0x6F, 0x75, 0xE8, 0x6B, 0xFD, 0x20, 0x6B, 0xF9, 0xF2}), TdsBytes({0x41}),
       u"Žluťoučký kůň", u"A"},
      {Column(u"dt", TTdsKind::DateTime), ftDateTime,
       TdsDateTime(DaysFrom1900(2024, 2, 29), (13 * 3600 + 45 * 60 + 30) * 300 + 150),
       TdsDateTime(DaysFrom1900(1753, 1, 1), 0), u"2024-02-29 13:45:30.500", u"1753-01-01 00:00:00.000"},
      {Column(u"dt2", TTdsKind::DateTime2), ftDateTime,
       TdsDateTime2(DaysFromYearOne(2000, 1, 1), TimeUnits(0, 0, 0, 1234567)),
       TdsDateTime2(DaysFromYearOne(9999, 12, 31), TimeUnits(23, 59, 59, 9990000)), u"2000-01-01 00:00:00.123",
       u"9999-12-31 23:59:59.999"},
      {Column(u"dd", TTdsKind::Date), ftDate, TdsDate(DaysFromYearOne(1999, 12, 31)), TdsDate(DaysFromYearOne(1900, 3, 1)),
       u"1999-12-31 00:00:00.000", u"1900-03-01 00:00:00.000"},
      {Column(u"tt", TTdsKind::Time), ftTime, TdsTime(TimeUnits(13, 45, 30, 5000000)), TdsTime(0),
       u"1899-12-30 13:45:30.500", u"1899-12-30 00:00:00.000"},
      {TextColumn(u"vb", TTdsKind::VarBinary, 16), ftVarBytes, TdsBytes(Pattern(16)), TdsBytes({0x00}),
       Hex(Pattern(16)), u"0x00"},
      {TextColumn(u"vbmax", TTdsKind::VarBinary, MaxLength), ftBlob, TdsBytes(Pattern(9000)), TdsBytes({}),
       Hex(Pattern(9000)), u"0x"},
      {Column(u"g", TTdsKind::Guid), ftGuid, TdsBytes(guid), TdsBytes(std::vector<Byte>(16, 0)),
       u"6F9619FF-8B86-D011-B42D-00C04FC964FF", u"00000000-0000-0000-0000-000000000000"},
  };
}

// Whether the rows go with a null bitmap (NBCROW) or without (ROW), and
// whether there are enough of them, without a long column, for the query
// to read them in blocks.
class FreeTdsValues : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    PointAt(Connection, Listener);
    Connection.Connect();
  }

  FakeTdsListener Listener;
  TMSConnection Connection{nullptr};
};

// Two rows of values and a row of nulls, once or seven times over.
TEST_P(FreeTdsValues, EveryTypeFamilyIsReadAsTheServerSentIt) {
  const auto [nullBitmap, blocks] = GetParam();
  std::vector<TTypeCase> cases = TypeCases();
  if (blocks)
    std::erase_if(cases, [](const TTypeCase& c) { return c.Column.Length == MaxLength; });
  TTdsResult result;
  result.NullBitmap = nullBitmap;
  std::vector<TTdsValue> first, second;
  for (const TTypeCase& c : cases) {
    result.Columns.push_back(c.Column);
    first.push_back(c.First);
    second.push_back(c.Second);
  }
  const int repeats = blocks ? 7 : 1;
  for (int i = 0; i < repeats; ++i)
    result.Rows.insert(result.Rows.end(), {first, second, std::vector<TTdsValue>(cases.size())});
  Listener.On(u"FROM AllTypes", TTdsAnswer{{result}, {}, {}, false});

  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  query.SetSQL(u"SELECT * FROM AllTypes");
  query.Open();
  ASSERT_EQ(query.FieldCount(), static_cast<Integer>(cases.size()));
  ASSERT_EQ(query.RecordCount(), 3 * repeats);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(cases[i].Column.Name));
    const auto column = static_cast<Integer>(i);
    EXPECT_EQ(query.FieldDefs(column).Name, cases[i].Column.Name);
    EXPECT_EQ(query.FieldDefs(column).DataType, cases[i].Type);
    query.First();
    for (int r = 0; r < repeats; ++r) {
      EXPECT_EQ(Shown(query.Value(column)), cases[i].FirstShown);
      query.Next();
      EXPECT_EQ(Shown(query.Value(column)), cases[i].SecondShown);
      query.Next();
      EXPECT_EQ(Shown(query.Value(column)), u"NULL");
      query.Next();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowsAndBlocks, FreeTdsValues, testing::Combine(testing::Bool(), testing::Bool()));

}  // namespace freetds_values_test
