/*
 * Builds and reads the TDS byte formats the fake server needs. On the way out, the column and
 * value helpers produce TTdsColumn descriptions and little-endian value bytes, and TTdsTokens
 * appends reply tokens to its Bytes buffer, filling two-byte lengths in afterwards through
 * BeginLength and EndLength. On the way in, ReadRequest takes one joined message and fills a
 * TTdsRequest with a batch's text, a transaction request, or a procedure call whose parameters are
 * read by ReadTypeInfo and ReadValueBytes and rendered as text by ValueText, so tests compare
 * strings rather than bytes. Reads go through TByteReader, whose Fail marks input the code does
 * not take.
 */
#include "tests/support/fake_tds/tds_wire.h"

#include <charconv>
#include <cstring>

namespace fake_tds {

namespace {

// The type tokens of TDS.
enum : Byte {
  tNull = 0x1F, tInt1 = 0x30, tBit = 0x32, tInt2 = 0x34, tInt4 = 0x38, tDateTime4 = 0x3A, tFloat4 = 0x3B,
  tMoney = 0x3C, tDateTime = 0x3D, tFloat8 = 0x3E, tMoney4 = 0x7A, tInt8 = 0x7F, tGuid = 0x24, tIntN = 0x26,
  tDecimal = 0x37, tNumeric = 0x3F, tBitN = 0x68, tDecimalN = 0x6A, tNumericN = 0x6C, tFloatN = 0x6D,
  tMoneyN = 0x6E, tDateTimeN = 0x6F, tDateN = 0x28, tTimeN = 0x29, tDateTime2N = 0x2A, tDateTimeOffsetN = 0x2B,
  tBigVarBinary = 0xA5, tBigVarChar = 0xA7, tBigBinary = 0xAD, tBigChar = 0xAF, tNVarChar = 0xE7, tNChar = 0xEF,
  tImage = 0x22, tText = 0x23, tNText = 0x63, tVariant = 0x62, tXml = 0xF1
};

// Storage bytes of a decimal, sign byte included, by precision: precision 10 takes 9 bytes (sign
// and 8).
Byte DecimalBytes(Byte precision) { return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17; }

// Low byte first, higher bits dropped: -1 in 2 bytes gives FF FF.
std::vector<Byte> LittleEndian(UInt64 value, int bytes) {
  std::vector<Byte> out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<Byte>(value >> (8 * i)));
  return out;
}

String Ascii(const std::string& text) { return String(text.begin(), text.end()); }

// Zero-padded on the left, never cut: 7 at width 2 gives "07", 123 gives "123".
String Digits(UInt64 value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return Ascii(text);
}

// A date from its days after 0001-01-01.
String DateText(Int64 days) {
  // Civil from days, counted from 0000-03-01.
  const Int64 z = days + 306;
  // Days 0 give z 306, era 0, yoe 0, doy 306, mp 10, day 1, month 1 and year 1: "0001-01-01".
  const Int64 era = z / 146097;
  const Int64 doe = z - era * 146097;
  const Int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const Int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const Int64 mp = (5 * doy + 2) / 153;
  const Int64 day = doy - (153 * mp + 2) / 5 + 1;
  const Int64 month = mp < 10 ? mp + 3 : mp - 9;
  const Int64 year = era * 400 + yoe + (month <= 2 ? 1 : 0);
  return Digits(static_cast<UInt64>(year), 4) + u"-" + Digits(static_cast<UInt64>(month), 2) + u"-" +
         Digits(static_cast<UInt64>(day), 2);
}

// A time of day from units of 10^-scale seconds after midnight.
String TimeText(UInt64 units, Byte scale) {
  UInt64 perSecond = 1;
  for (Byte i = 0; i < scale; ++i) perSecond *= 10;
  // At scale 3, perSecond is 1000 and 45296789 units give 45296 seconds: "12:34:56.789".
  const UInt64 seconds = units / perSecond;
  String text = Digits(seconds / 3600, 2) + u":" + Digits(seconds / 60 % 60, 2) + u":" + Digits(seconds % 60, 2);
  if (scale > 0) text += u"." + Digits(units % perSecond, scale);
  return text;
}

String DecimalText(unsigned __int128 magnitude, bool negative, Byte scale) {
  std::string digits;
  do {
    // At least one digit is produced, so a zero magnitude gives "0".
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  // Padded so a digit stands before the point: magnitude 5 at scale 2 becomes "005" and then
  // "0.05".
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  return Ascii((negative ? "-" : "") + digits);
}

// A parameter's type as it describes itself before the value.
struct TTypeInfo {
  // Exactly one of Fixed at 0 or more, ByteLength, UShortLength and LongLength says how the
  // value's length is read; with none set the value comes in chunks.
  Byte Token = 0;
  int Fixed = -1;          // the bytes of a fixed-length type
  bool ByteLength = false; // a length byte before the value
  bool UShortLength = false;
  bool LongLength = false;
  bool Chunked = false;    // a max type: its value in chunks
  Word Length = 0;
  Byte Precision = 0, Scale = 0;
};

// Reads the type token and then that type's length, precision, scale or collation bytes; an
// unknown token makes the reader fail.
TTypeInfo ReadTypeInfo(TByteReader& in) {
  TTypeInfo type;
  type.Token = in.U8();
  switch (type.Token) {
    case tNull: type.Fixed = 0; break;
    case tInt1: case tBit: type.Fixed = 1; break;
    case tInt2: type.Fixed = 2; break;
    case tInt4: case tDateTime4: case tFloat4: case tMoney4: type.Fixed = 4; break;
    case tMoney: case tDateTime: case tFloat8: case tInt8: type.Fixed = 8; break;
    case tGuid: case tIntN: case tBitN: case tFloatN: case tMoneyN: case tDateTimeN:
      type.ByteLength = true;
      type.Length = in.U8();
      break;
    case tDecimal: case tNumeric: case tDecimalN: case tNumericN:
      type.ByteLength = true;
      type.Length = in.U8();
      type.Precision = in.U8();
      type.Scale = in.U8();
      break;
    case tDateN: type.ByteLength = true; break;
    case tTimeN: case tDateTime2N: case tDateTimeOffsetN:
      type.ByteLength = true;
      type.Scale = in.U8();
      break;
    case tBigVarBinary: case tBigBinary: case tBigVarChar: case tBigChar: case tNVarChar: case tNChar:
      // A two-byte maximum length; the 8-bit and Unicode text types also carry 5 collation bytes,
      // skipped here, and a maximum of MaxLength means the value comes in chunks.
      type.Length = in.U16();
      if (type.Token != tBigVarBinary && type.Token != tBigBinary) in.Skip(5);  // the collation
      type.Chunked = type.Length == MaxLength;
      type.UShortLength = !type.Chunked;
      break;
    case tImage: case tText: case tNText: case tVariant:
      // The four-byte maximum length is read and not kept; text and ntext also carry 5 collation
      // bytes.
      in.U32();
      if (type.Token == tText || type.Token == tNText) in.Skip(5);
      type.LongLength = true;
      break;
    case tXml:
      // An xml type with a nonzero schema byte makes the reader fail.
      if (in.U8() != 0) in.Fail();  // no schema
      type.Chunked = true;
      break;
    default: in.Fail();
  }
  return type;
}

// A value's bytes after its length; none for null.
std::optional<std::vector<Byte>> ReadValueBytes(TByteReader& in, const TTypeInfo& type) {
  size_t length = 0;
  if (type.Fixed >= 0) {
    // A null-typed parameter has no value bytes.
    if (type.Token == tNull) return std::nullopt;
    length = static_cast<size_t>(type.Fixed);
  } else if (type.ByteLength) {
    length = in.U8();
    // For these types a zero length byte means null.
    if (length == 0) return std::nullopt;
  } else if (type.UShortLength) {
    length = in.U16();
    if (length == 0xFFFF) return std::nullopt;
  } else if (type.LongLength) {
    const Cardinal size = in.U32();
    if (size == 0xFFFFFFFF) return std::nullopt;
    length = size;
  } else {
    // Chunked: an 8-byte total, all ones for null and otherwise not used, then chunks each after a
    // 4-byte length, until a chunk of length 0.
    const UInt64 total = in.U64();
    if (total == ~UInt64{0}) return std::nullopt;
    std::vector<Byte> bytes;
    for (Cardinal chunk = in.U32(); chunk != 0; chunk = in.U32()) {
      const auto part = in.Bytes(chunk);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }
  const auto data = in.Bytes(length);
  return std::vector<Byte>(data.begin(), data.end());
}

// Little-endian from bytes from to from + count: {0x34, 0x12} gives 0x1234; at() throws past the
// end.
UInt64 LoadLittleEndian(const std::vector<Byte>& bytes, size_t from, size_t count) {
  UInt64 value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | bytes.at(from + i);
  return value;
}

String ValueText(const TTypeInfo& type, const std::vector<Byte>& v) {
  const size_t n = v.size();
  switch (type.Token) {
    case tInt1: case tInt2: case tInt4: case tInt8: case tIntN: {
      // A one-byte integer is unsigned (0 to 255); wider ones are sign-extended by shifting left
      // and back: FF FF gives raw 0xFFFF, shift 48, and -1.
      if (n == 1) return IntToStr(static_cast<Int64>(v[0]));
      const UInt64 raw = LoadLittleEndian(v, 0, n);
      const int shift = static_cast<int>(64 - 8 * n);
      return IntToStr(static_cast<Int64>(raw << shift) >> shift);
    }
    case tBit: case tBitN: return v.at(0) != 0 ? u"1" : u"0";
    case tFloat4: case tFloat8: case tFloatN: {
      double value;
      // Four bytes are a float, any other length a double; to_chars writes the shortest text that
      // reads back the same value.
      if (n == 4) {
        float single;
        std::memcpy(&single, v.data(), 4);
        value = single;
      } else {
        std::memcpy(&value, v.data(), 8);
      }
      char text[40];
      const auto end = std::to_chars(text, text + sizeof text, value).ptr;
      return Ascii(std::string(text, end));
    }
    case tMoney: case tMoney4: case tMoneyN: {
      // Eight-byte money is the high four bytes then the low four, as TdsMoney writes it; four
      // bytes are signed; both count ten-thousandths, so 12345 gives "1.2345".
      const Int64 amount = n == 4 ? static_cast<Int64>(static_cast<Integer>(LoadLittleEndian(v, 0, 4)))
                                  : static_cast<Int64>((LoadLittleEndian(v, 0, 4) << 32) | LoadLittleEndian(v, 4, 4));
      const bool negative = amount < 0;
      return DecimalText(negative ? 0 - static_cast<UInt64>(amount) : static_cast<UInt64>(amount), negative, 4);
    }
    case tDecimal: case tNumeric: case tDecimalN: case tNumericN: {
      unsigned __int128 magnitude = 0;
      // Byte 0 is the sign (1 positive, 0 negative) and the rest the magnitude, little-endian; the
      // loop stops before index 0.
      for (size_t i = n; i-- > 1;) magnitude = (magnitude << 8) | v[i];
      return DecimalText(magnitude, v.at(0) == 0, type.Scale);
    }
    case tNVarChar: case tNChar: case tNText: {
      String text;
      // UTF-16 pairs, low byte first; an odd trailing byte is dropped.
      for (size_t i = 0; i + 1 < n; i += 2) text += static_cast<char16_t>(v[i] | (v[i + 1] << 8));
      return text;
    }
    // Each byte becomes one character, with no code page conversion.
    case tBigVarChar: case tBigChar: case tText: return String(v.begin(), v.end());
    // Three bytes of days after 0001-01-01.
    case tDateN: return DateText(static_cast<Int64>(LoadLittleEndian(v, 0, 3)));
    case tTimeN: return TimeText(LoadLittleEndian(v, 0, n), type.Scale);
    case tDateTime2N:
      // The time's bytes come first, the last 3 bytes are the date.
      return DateText(static_cast<Int64>(LoadLittleEndian(v, n - 3, 3))) + u" " +
             TimeText(LoadLittleEndian(v, 0, n - 3), type.Scale);
    case tDateTime: case tDateTimeN: {
      if (n == 4) return u"smalldatetime";
      const auto days = static_cast<Integer>(LoadLittleEndian(v, 0, 4));
      const UInt64 ticks = LoadLittleEndian(v, 4, 4);
      // 1900-01-01 is day 693595 after 0001-01-01; three hundredths a tick.
      return DateText(days + 693595) + u" " + TimeText((ticks * 10 + 1) / 3, 3);
    }
    default: break;
  }
  // Any other type is shown as upper-case hex: {0xAB, 0x01} gives "0xAB01".
  String hex = u"0x";
  for (Byte b : v) {
    hex += u"0123456789ABCDEF"[b >> 4];
    hex += u"0123456789ABCDEF"[b & 15];
  }
  return hex;
}

}  // namespace

TTdsColumn IntColumn(const String& name, int bytes) {
  static constexpr TTdsKind kinds[] = {TTdsKind::Int1, TTdsKind::Int2, TTdsKind::Int4, TTdsKind::Int4,
                                       TTdsKind::Int8, TTdsKind::Int8, TTdsKind::Int8, TTdsKind::Int8};
  // bytes must be 1 to 8: 3 gives an Int4 column, 5 to 7 an Int8 one.
  return Column(name, kinds[bytes - 1]);
}

TTdsColumn DecimalColumn(const String& name, Byte precision, Byte scale) {
  TTdsColumn column = Column(name, TTdsKind::Decimal, scale);
  // The value size follows from precision through DecimalBytes when the type is written.
  column.Precision = precision;
  return column;
}

TTdsColumn TextColumn(const String& name, TTdsKind kind, Word length, TTdsCollation collation) {
  TTdsColumn column = Column(name, kind);
  column.Length = length;
  column.Collation = collation;
  return column;
}

TTdsColumn Column(const String& name, TTdsKind kind, Byte scale) {
  TTdsColumn column;
  column.Name = name;
  column.Kind = kind;
  column.Scale = scale;
  return column;
}

// Two's complement cut to bytes: TdsInt(-1, 2) gives FF FF.
TTdsValue TdsInt(Int64 value, int bytes) { return LittleEndian(static_cast<UInt64>(value), bytes); }

TTdsValue TdsDecimal(Int64 unscaled, Byte precision) {
  // Sign byte 1 for zero or more, 0 for less, as ValueText reads it.
  std::vector<Byte> bytes{static_cast<Byte>(unscaled >= 0 ? 1 : 0)};
  const UInt64 magnitude = unscaled >= 0 ? static_cast<UInt64>(unscaled) : 0 - static_cast<UInt64>(unscaled);
  const std::vector<Byte> digits = LittleEndian(magnitude, 8);
  bytes.insert(bytes.end(), digits.begin(), digits.end());
  // Padded with zeros or cut to the precision's size: precision 5 keeps 5 bytes (sign and 4
  // magnitude), precision 20 makes 13.
  bytes.resize(DecimalBytes(precision), 0);
  return bytes;
}

TTdsValue TdsMoney(Int64 tenThousandths) {
  const auto raw = static_cast<UInt64>(tenThousandths);
  // The high 32 bits first, then the low, each little-endian: 1.5 is 15000 ten-thousandths.
  std::vector<Byte> bytes = LittleEndian(raw >> 32, 4);
  const std::vector<Byte> low = LittleEndian(raw & 0xFFFFFFFFu, 4);
  bytes.insert(bytes.end(), low.begin(), low.end());
  return bytes;
}

TTdsValue TdsFloat8(double value) {
  UInt64 raw;
  // The value's raw IEEE bits, sent little-endian.
  std::memcpy(&raw, &value, 8);
  return LittleEndian(raw, 8);
}

TTdsValue TdsFloat4(float value) {
  Cardinal raw;
  std::memcpy(&raw, &value, 4);
  return LittleEndian(raw, 4);
}

TTdsValue TdsUcs2(StringView text) {
  std::vector<Byte> bytes;
  for (char16_t c : text) {
    // UTF-16, low byte first, as TTdsTokens::Ucs2 writes text.
    bytes.push_back(static_cast<Byte>(c));
    bytes.push_back(static_cast<Byte>(c >> 8));
  }
  return bytes;
}

TTdsValue TdsBytes(std::vector<Byte> bytes) { return bytes; }

TTdsValue TdsDateTime(Integer days, Cardinal ticks) {
  // Days after 1900-01-01 as a signed four-byte count, then the ticks.
  std::vector<Byte> bytes = LittleEndian(static_cast<UInt64>(static_cast<Cardinal>(days)), 4);
  const std::vector<Byte> time = LittleEndian(ticks, 4);
  bytes.insert(bytes.end(), time.begin(), time.end());
  return bytes;
}

// Three bytes of days after 0001-01-01, the value DaysFromYearOne gives.
TTdsValue TdsDate(Integer days) { return LittleEndian(static_cast<UInt64>(days), 3); }

// Always 5 bytes, whatever the column's scale.
TTdsValue TdsTime(UInt64 units) { return LittleEndian(units, 5); }

TTdsValue TdsDateTime2(Integer days, UInt64 units) {
  // Time first and then date, the order ValueText reads back.
  std::vector<Byte> bytes = LittleEndian(units, 5);
  const std::vector<Byte> date = LittleEndian(static_cast<UInt64>(days), 3);
  bytes.insert(bytes.end(), date.begin(), date.end());
  return bytes;
}

Integer DaysFromYearOne(int year, int month, int day) {
  // Days from civil, counted from 0000-03-01, less the days to 0001-01-01.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The inverse of DateText: (1, 1, 1) gives y 0, doy 306, doe 306 and so 0; 1900-01-01 gives
  // 693595.
  return era * 146097 + doe - 306;
}

// ---------------------------------------------------------------------------
// Tokens

void TTdsTokens::U16(Word v) {
  U8(static_cast<Byte>(v));
  U8(static_cast<Byte>(v >> 8));
}
void TTdsTokens::U32(Cardinal v) {
  U16(static_cast<Word>(v));
  U16(static_cast<Word>(v >> 16));
}
void TTdsTokens::U64(UInt64 v) {
  U32(static_cast<Cardinal>(v));
  U32(static_cast<Cardinal>(v >> 32));
}
void TTdsTokens::Ucs2(StringView text) {
  for (char16_t c : text) U16(c);
}
void TTdsTokens::BText(StringView text) {
  U8(static_cast<Byte>(text.size()));
  Ucs2(text);
}

// Reserves a two-byte length and returns its position; EndLength later writes the count of bytes
// after it, the two length bytes not included.
size_t TTdsTokens::BeginLength() {
  const size_t at = Bytes.size();
  U16(0);
  return at;
}
void TTdsTokens::EndLength(size_t at) {
  const size_t length = Bytes.size() - at - 2;
  Bytes[at] = static_cast<Byte>(length);
  Bytes[at + 1] = static_cast<Byte>(length >> 8);
}

// Every integer goes as the nullable IntN with its size, so one column type serves null and
// non-null values alike; text types add their collation bytes, binary none, and date no extra
// byte.
void TTdsTokens::TypeInfo(const TTdsColumn& c) {
  switch (c.Kind) {
    case TTdsKind::Int1: U8(tIntN); U8(1); break;
    case TTdsKind::Int2: U8(tIntN); U8(2); break;
    case TTdsKind::Int4: U8(tIntN); U8(4); break;
    case TTdsKind::Int8: U8(tIntN); U8(8); break;
    case TTdsKind::Bit: U8(tBitN); U8(1); break;
    case TTdsKind::Decimal: U8(tDecimalN); U8(DecimalBytes(c.Precision)); U8(c.Precision); U8(c.Scale); break;
    case TTdsKind::Money: U8(tMoneyN); U8(8); break;
    case TTdsKind::Float4: U8(tFloatN); U8(4); break;
    case TTdsKind::Float8: U8(tFloatN); U8(8); break;
    case TTdsKind::NVarChar: case TTdsKind::VarChar:
      U8(c.Kind == TTdsKind::NVarChar ? tNVarChar : tBigVarChar);
      U16(c.Length);
      Bytes.insert(Bytes.end(), c.Collation.begin(), c.Collation.end());
      break;
    case TTdsKind::VarBinary: U8(tBigVarBinary); U16(c.Length); break;
    case TTdsKind::DateTime: U8(tDateTimeN); U8(8); break;
    case TTdsKind::DateTime2: U8(tDateTime2N); U8(c.Scale); break;
    case TTdsKind::Date: U8(tDateN); break;
    case TTdsKind::Time: U8(tTimeN); U8(c.Scale); break;
    case TTdsKind::Guid: U8(tGuid); U8(16); break;
  }
}

void TTdsTokens::Value(const TTdsColumn& c, const TTdsValue& value) {
  // The three text and binary kinds carry a two-byte length; at MaxLength the value goes in
  // chunks.
  const bool twoByteLength = c.Kind == TTdsKind::NVarChar || c.Kind == TTdsKind::VarChar || c.Kind == TTdsKind::VarBinary;
  if (twoByteLength && c.Length == MaxLength) {
    // Chunked: the total, then the bytes in two chunks, then an empty one.
    if (!value) return U64(~UInt64{0});
    U64(value->size());
    const size_t half = value->size() / 2;
    // The value goes as two chunks so the client must join them; an empty half is skipped, so a
    // 1-byte value is one chunk and an empty one none.
    for (auto [from, to] : {std::pair{size_t{0}, half}, std::pair{half, value->size()}}) {
      if (from == to) continue;
      U32(static_cast<Cardinal>(to - from));
      Bytes.insert(Bytes.end(), value->begin() + static_cast<ptrdiff_t>(from), value->begin() + static_cast<ptrdiff_t>(to));
    }
    return U32(0);
  }
  if (twoByteLength) {
    // A null is 0xFFFF for two-byte lengths and a zero length byte for the rest, matching how
    // ReadValueBytes reads them.
    if (!value) return U16(0xFFFF);
    U16(static_cast<Word>(value->size()));
  } else {
    if (!value) return U8(0);
    U8(static_cast<Byte>(value->size()));
  }
  Bytes.insert(Bytes.end(), value->begin(), value->end());
}

void TTdsTokens::ColumnsOf(const std::vector<TTdsColumn>& columns) {
  // Column metadata: the token, the column count, then per column a user type, flags, type info
  // and a one-byte-counted name.
  U8(0x81);
  U16(static_cast<Word>(columns.size()));
  for (const TTdsColumn& c : columns) {
    U32(0);                      // user type
    U16(c.Nullable ? 0x0009 : 0x0008);  // nullable, updatable
    TypeInfo(c);
    BText(c.Name);
  }
}

void TTdsTokens::Row(const std::vector<TTdsColumn>& columns, const std::vector<TTdsValue>& values, bool nullBitmap) {
  if (!nullBitmap) {
    // ROW: each column's value with its length, nulls included as null markers.
    U8(0xD1);
    for (size_t i = 0; i < columns.size(); ++i) Value(columns[i], values.at(i));
    return;
  }
  U8(0xD2);
  // NBCROW: bit i marks column i null, and null values are left out; 10 columns take 2 bytes,
  // nulls at 0 and 9 give 0x01 and 0x02.
  std::vector<Byte> bitmap((columns.size() + 7) / 8, 0);
  for (size_t i = 0; i < columns.size(); ++i)
    if (!values.at(i)) bitmap[i / 8] = static_cast<Byte>(bitmap[i / 8] | (1 << (i % 8)));
  Bytes.insert(Bytes.end(), bitmap.begin(), bitmap.end());
  for (size_t i = 0; i < columns.size(); ++i)
    if (values[i]) Value(columns[i], values[i]);
}

// DONE, DONEPROC and DONEINPROC share this layout: token, status, command, then an 8-byte row
// count.
void TTdsTokens::Done(Byte token, Word status, UInt64 rows, Word command) {
  U8(token);
  U16(status);
  U16(command);
  U64(rows);
}

void TTdsTokens::Error(const TTdsMessage& m, bool info) {
  // 0xAB for an info message, 0xAA for an error; the body is length-prefixed through BeginLength
  // and EndLength.
  U8(info ? 0xAB : 0xAA);
  const size_t at = BeginLength();
  U32(static_cast<Cardinal>(m.Number));
  U8(m.State);
  U8(m.Class);
  // The text's length is counted in UTF-16 units, not bytes.
  U16(static_cast<Word>(m.Text.size()));
  Ucs2(m.Text);
  // Every message names its server "fake".
  BText(u"fake");
  BText(m.Procedure);
  U32(static_cast<Cardinal>(m.Line));
  EndLength(at);
}

void TTdsTokens::ReturnStatus(Integer value) {
  // The procedure's return status as a signed four-byte value.
  U8(0x79);
  U32(static_cast<Cardinal>(value));
}

void TTdsTokens::ReturnValue(Word ordinal, const String& name, const TTdsColumn& type, const TTdsValue& value) {
  // The value of an output parameter: ordinal, name, status, user type, flags, type info, then the
  // value in that type.
  U8(0xAC);
  U16(ordinal);
  BText(name);
  U8(0x01);  // an output parameter's value
  U32(0);    // user type
  U16(type.Nullable ? 0x0009 : 0x0008);
  TypeInfo(type);
  Value(type, value);
}

// A text-valued environment change: the type, then new and old values each with a one-byte
// character count.
void TTdsTokens::EnvChange(Byte type, const String& newValue, const String& oldValue) {
  U8(0xE3);
  const size_t at = BeginLength();
  U8(type);
  BText(newValue);
  BText(oldValue);
  EndLength(at);
}

void TTdsTokens::EnvChangeBytes(Byte type, const std::vector<Byte>& newValue, const std::vector<Byte>& oldValue) {
  U8(0xE3);
  const size_t at = BeginLength();
  U8(type);
  // Each value goes with a one-byte byte count, so an empty vector sends just 0.
  for (const auto* bytes : {&newValue, &oldValue}) {
    U8(static_cast<Byte>(bytes->size()));
    Bytes.insert(Bytes.end(), bytes->begin(), bytes->end());
  }
  EndLength(at);
}

void TTdsTokens::LoginAck(const String& program, Cardinal tdsVersion) {
  U8(0xAD);
  const size_t at = BeginLength();
  U8(1);  // T-SQL
  // Unlike the rest of the stream, the TDS version goes most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<Byte>(tdsVersion >> shift));
  BText(program);
  for (Byte b : {Byte{15}, Byte{0}, Byte{0x07}, Byte{0xD0}}) U8(b);  // 15.0.2000
  EndLength(at);
}

// ---------------------------------------------------------------------------
// Requests

namespace {

// chars counts UTF-16 units, each read as one little-endian word.
String ReadUcs2(TByteReader& in, size_t chars) {
  String text;
  for (size_t i = 0; i < chars; ++i) text += static_cast<char16_t>(in.U16());
  return text;
}

void SkipAllHeaders(TByteReader& in) {
  // The 4-byte total of the headers includes itself, so less than 4 makes the reader fail.
  const Cardinal total = in.U32();
  if (total < 4) in.Fail();
  in.Skip(total - 4);
}

String SystemProcedure(Word id) {
  switch (id) {
    case 1: return u"sp_cursor";
    case 10: return u"sp_executesql";
    case 11: return u"sp_prepare";
    case 12: return u"sp_execute";
    case 13: return u"sp_prepexec";
    case 15: return u"sp_unprepare";
    // Any id without a name here becomes "sp_" and its number.
    default: return u"sp_" + IntToStr(id);
  }
}

}  // namespace

// A packet type other than a batch, transaction request or procedure call gives a request carrying
// only its type.
TTdsRequest ReadRequest(Byte packetType, const std::vector<Byte>& payload) {
  TTdsRequest request;
  request.PacketType = packetType;
  TByteReader in(payload.data(), payload.size());
  switch (packetType) {
    case 0x01:  // a batch
      SkipAllHeaders(in);
      // The rest of the payload is the batch's UTF-16 text; an odd trailing byte is not read.
      request.Text = ReadUcs2(in, static_cast<size_t>(in.Remaining() / 2));
      break;
    case 0x0E:  // the transaction manager
      SkipAllHeaders(in);
      request.TransactionRequest = in.U16();
      // Commit and rollback carry a name, its one-byte length in characters, and a flags byte
      // whose bit 0 asks for the next transaction; other requests' remaining bytes are not read.
      if (request.TransactionRequest == 7 || request.TransactionRequest == 8) {
        in.Skip(in.U8() * 2u);  // the transaction's name
        request.BeginAnother = (in.U8() & 0x01) != 0;
      }
      break;
    case 0x03: {  // a remote procedure call
      SkipAllHeaders(in);
      const Word nameLength = in.U16();
      // A length of 0xFFFF means a procedure number follows instead of a name.
      if (nameLength == 0xFFFF) {
        request.ProcedureId = in.U16();
        request.Procedure = SystemProcedure(request.ProcedureId);
      } else {
        // The system procedures may come by name as well as by number.
        request.Procedure = ReadUcs2(in, nameLength);
        // A system procedure sent by name, matched without regard to case, gets its number too, so
        // Answer handles it as if sent by number.
        for (Word id : {10, 11, 12, 13, 15})
          if (SameText(request.Procedure, SystemProcedure(id))) request.ProcedureId = id;
      }
      in.U16();  // option flags
      // Parameters run to the payload's end: a name with a one-byte character count, a status byte
      // whose bit 0 marks output, type info and a value.
      while (!in.AtEnd()) {
        TTdsParam param;
        param.Name = ReadUcs2(in, in.U8());
        param.Output = (in.U8() & 0x01) != 0;
        const TTypeInfo type = ReadTypeInfo(in);
        param.Type = type.Token;
        param.Length = type.Length;
        param.Scale = type.Scale;
        const auto value = ReadValueBytes(in, type);
        // A null value is recorded as "NULL", every other value as the text ValueText makes.
        param.Value = value ? ValueText(type, *value) : String(u"NULL");
        request.Params.push_back(std::move(param));
      }
      break;
    }
    default: break;
  }
  return request;
}

}  // namespace fake_tds
