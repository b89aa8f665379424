// One column of each SQL Server type family, as a fake server sends it in
// two rows, with the field types and the values the data layer must make
// of it; and a value's text as a test states it.
#pragma once

#include <charconv>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/Variant.h"
#include "tests/support/fake_tds/tds_wire.h"

namespace fake_tds {

// A value as a test states it: digits, texts as they are, bytes as 0x...,
// dates as yyyy-mm-dd hh:nn:ss.zzz, null as NULL.
inline String Shown(const Variant& value) {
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
    case varString: return value.AsString();
    case varBoolean: return value.AsBoolean() ? u"1" : u"0";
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

inline Integer DaysFrom1900(int year, int month, int day) {
  return DaysFromYearOne(year, month, day) - DaysFromYearOne(1900, 1, 1);
}
inline UInt64 TimeUnits(int hour, int minute, int second, UInt64 fraction7) {
  const UInt64 seconds = (static_cast<UInt64>(hour) * 60 + static_cast<UInt64>(minute)) * 60 + static_cast<UInt64>(second);
  return seconds * 10000000 + fraction7;
}

inline std::vector<Byte> Pattern(size_t size) {
  std::vector<Byte> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>(i * 7 + i / 256);
  return bytes;
}

inline String Hex(const std::vector<Byte>& bytes) { return Shown(Variant(bytes)); }

// One column: what the server sends in two rows, the field types the
// query and the dataset make of it, and the values they must read.
struct TTypeCase {
  TTdsColumn Column;
  TFieldType Type, DatasetType;
  TTdsValue First, Second;
  String FirstShown, SecondShown;
};

inline std::vector<TTypeCase> TypeCases() {
  const String longText = String(2500, u'ř') + u"end";
  const std::vector<Byte> guid = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                  0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
  return {
      {IntColumn(u"i4", 4), ftInteger, ftInteger, TdsInt(-2147483648LL, 4), TdsInt(7, 4), u"-2147483648", u"7"},
      {IntColumn(u"i8", 8), ftLargeint, ftLargeint, TdsInt(INT64_MIN, 8), TdsInt(INT64_MAX, 8), u"-9223372036854775808",
       u"9223372036854775807"},
      {IntColumn(u"i2", 2), ftSmallint, ftSmallint, TdsInt(-32768, 2), TdsInt(32767, 2), u"-32768", u"32767"},
      {IntColumn(u"i1", 1), ftByte, ftByte, TdsInt(255, 1), TdsInt(0, 1), u"255", u"0"},
      {Column(u"b", TTdsKind::Bit), ftBoolean, ftBoolean, TdsInt(1, 1), TdsInt(0, 1), u"1", u"0"},
      {DecimalColumn(u"d", 19, 4), ftFMTBcd, ftFMTBcd, TdsDecimal(INT64_MAX, 19), TdsDecimal(-12345000, 19),
       u"922337203685477.5807", u"-1234.5"},
      {Column(u"m", TTdsKind::Money), ftFMTBcd, ftFMTBcd, TdsMoney(INT64_MIN), TdsMoney(1), u"-922337203685477.5808",
       u"0.0001"},
      {Column(u"f", TTdsKind::Float8), ftFloat, ftFloat, TdsFloat8(1.0 / 3), TdsFloat8(-1e308), u"0.3333333333333333",
       u"-1e+308"},
      {Column(u"r", TTdsKind::Float4), ftFloat, ftFloat, TdsFloat4(0.1f), TdsFloat4(-3.5f), u"0.10000000149011612",
       u"-3.5"},
      {TextColumn(u"nv", TTdsKind::NVarChar, 80), ftWideString, ftWideString, TdsUcs2(u"Grüße \U0001F600 ĳ"), TdsUcs2(u""),
       u"Grüße \U0001F600 ĳ", u""},
      // Without a size of its own: the dataset makes a memo of it.
      {TextColumn(u"nvmax", TTdsKind::NVarChar, MaxLength), ftWideString, ftWideMemo, TdsUcs2(longText), TdsUcs2(u"x"), longText,
       u"x"},
      // "Žluťoučký kůň" in code page 1250 and "Søren Århus" in 1252, each
      // column's text converted from its own collation, whatever the ANSI
      // code page: neither fits the other's code page.
      {TextColumn(u"vc", TTdsKind::VarChar, 40, CzechCollation), ftWideString, ftWideString,
       TdsBytes({0x8E, 0x6C, 0x75, 0x9D, 0x6F, 0x75, 0xE8, 0x6B, 0xFD, 0x20, 0x6B, 0xF9, 0xF2}), TdsBytes({0x41}),
       u"Žluťoučký kůň", u"A"},
      {TextColumn(u"vl", TTdsKind::VarChar, 40, LatinCollation), ftWideString, ftWideString,
       TdsBytes({0x53, 0xF8, 0x72, 0x65, 0x6E, 0x20, 0xC5, 0x72, 0x68, 0x75, 0x73}), TdsBytes({0xE6}), u"Søren Århus",
       u"æ"},
      {Column(u"dt", TTdsKind::DateTime), ftDateTime, ftDateTime,
       TdsDateTime(DaysFrom1900(2024, 2, 29), (13 * 3600 + 45 * 60 + 30) * 300 + 150),
       TdsDateTime(DaysFrom1900(1753, 1, 1), 0), u"2024-02-29 13:45:30.500", u"1753-01-01 00:00:00.000"},
      {Column(u"dt2", TTdsKind::DateTime2), ftDateTime, ftDateTime,
       TdsDateTime2(DaysFromYearOne(2000, 1, 1), TimeUnits(0, 0, 0, 1234567)),
       TdsDateTime2(DaysFromYearOne(9999, 12, 31), TimeUnits(23, 59, 59, 9990000)), u"2000-01-01 00:00:00.123",
       u"9999-12-31 23:59:59.999"},
      {Column(u"dd", TTdsKind::Date), ftDate, ftDate, TdsDate(DaysFromYearOne(1999, 12, 31)), TdsDate(DaysFromYearOne(1900, 3, 1)),
       u"1999-12-31 00:00:00.000", u"1900-03-01 00:00:00.000"},
      {Column(u"tt", TTdsKind::Time), ftTime, ftTime, TdsTime(TimeUnits(13, 45, 30, 5000000)), TdsTime(0),
       u"1899-12-30 13:45:30.500", u"1899-12-30 00:00:00.000"},
      {TextColumn(u"vb", TTdsKind::VarBinary, 16), ftVarBytes, ftVarBytes, TdsBytes(Pattern(16)), TdsBytes({0x00}),
       Hex(Pattern(16)), u"0x00"},
      {TextColumn(u"vbmax", TTdsKind::VarBinary, MaxLength), ftBlob, ftBlob, TdsBytes(Pattern(9000)), TdsBytes({}),
       Hex(Pattern(9000)), u"0x"},
      {Column(u"g", TTdsKind::Guid), ftGuid, ftGuid, TdsBytes(guid), TdsBytes(std::vector<Byte>(16, 0)),
       u"6F9619FF-8B86-D011-B42D-00C04FC964FF", u"00000000-0000-0000-0000-000000000000"},
  };
}

}  // namespace fake_tds
