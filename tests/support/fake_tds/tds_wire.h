// The bytes of TDS 7.4 a fake server writes and reads: the tokens of a
// reply (column descriptions, rows, row counts, errors, output values) and
// the parts of a client's request (a batch's text, a remote procedure call
// with its parameters). Values are given in their wire form, so a test
// states exactly what the server sent and compares it with what the client
// library made of it.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

namespace fake_tds {

// The column types a reply can describe, one of each family.
enum class TTdsKind { Int1, Int2, Int4, Int8, Bit, Decimal, Money, Float4, Float8, NVarChar, VarChar, VarBinary,
                      DateTime, DateTime2, Date, Time, Guid };

// A collation's five bytes: the locale and flags, then the sort order.
using TTdsCollation = std::array<Byte, 5>;
// Latin-1 (code page 1252), case-insensitive: the server's default.
inline constexpr TTdsCollation LatinCollation{0x09, 0x04, 0xD0, 0x00, 0x34};
// Czech, a Windows collation of code page 1250.
inline constexpr TTdsCollation CzechCollation{0x05, 0x04, 0xD0, 0x00, 0x00};

// The length a text or binary type declares for "max": its values come
// in chunks.
inline constexpr Word MaxLength = 0xFFFF;

struct TTdsColumn {
  String Name;
  TTdsKind Kind = TTdsKind::Int4;
  // The declared bytes of a text or binary column (MaxLength for max).
  Word Length = 0;
  Byte Precision = 0, Scale = 0;
  TTdsCollation Collation = LatinCollation;
  bool Nullable = true;
};

TTdsColumn IntColumn(const String& name, int bytes);
TTdsColumn DecimalColumn(const String& name, Byte precision, Byte scale);
TTdsColumn TextColumn(const String& name, TTdsKind kind, Word length, TTdsCollation collation = LatinCollation);
TTdsColumn Column(const String& name, TTdsKind kind, Byte scale = 7);

// A value's bytes as the wire holds them after its length; none for null.
using TTdsValue = std::optional<std::vector<Byte>>;
inline const TTdsValue TdsNull;
TTdsValue TdsInt(Int64 value, int bytes);
// An exact decimal: its digits without the point, for a column of that precision.
TTdsValue TdsDecimal(Int64 unscaled, Byte precision);
// Money: the amount in ten-thousandths.
TTdsValue TdsMoney(Int64 tenThousandths);
TTdsValue TdsFloat8(double value);
TTdsValue TdsFloat4(float value);
TTdsValue TdsUcs2(StringView text);
TTdsValue TdsBytes(std::vector<Byte> bytes);
// A datetime: days from 1900-01-01 and three-hundredths of a second from midnight.
TTdsValue TdsDateTime(Integer days, Cardinal ticks);
// The newer date types at a scale of 7: days from 0001-01-01, and tenths
// of a microsecond from midnight.
TTdsValue TdsDate(Integer days);
TTdsValue TdsTime(UInt64 units);
TTdsValue TdsDateTime2(Integer days, UInt64 units);
// Days from 0001-01-01 to a date of the proleptic Gregorian calendar.
Integer DaysFromYearOne(int year, int month, int day);

// An error or message of the server, as its client shows it.
struct TTdsMessage {
  Integer Number = 0;
  Byte State = 1;
  Byte Class = 16;
  String Text;
  String Procedure;
  Integer Line = 1;
};

enum : Word { DoneMore = 0x01, DoneError = 0x02, DoneCount = 0x10, DoneAttention = 0x20 };
enum : Byte { TokenDone = 0xFD, TokenDoneProc = 0xFE, TokenDoneInProc = 0xFF };

// A reply's tokens, appended in order.
class TTdsTokens {
 public:
  std::vector<Byte> Bytes;

  void ColumnsOf(const std::vector<TTdsColumn>& columns);
  // A row of values in column order; nulls are written as such (ROW), or
  // left out and marked in a leading bitmap (NBCROW).
  void Row(const std::vector<TTdsColumn>& columns, const std::vector<TTdsValue>& values, bool nullBitmap);
  void Done(Byte token, Word status, UInt64 rows = 0, Word command = 0);
  void Error(const TTdsMessage& message, bool info = false);
  void ReturnStatus(Integer value);
  void ReturnValue(Word ordinal, const String& name, const TTdsColumn& type, const TTdsValue& value);
  // An environment change of a text (database, language, packet size) or
  // of bytes (collation, transaction).
  void EnvChange(Byte type, const String& newValue, const String& oldValue);
  void EnvChangeBytes(Byte type, const std::vector<Byte>& newValue, const std::vector<Byte>& oldValue);
  void LoginAck(const String& program, Cardinal tdsVersion);

 private:
  void U8(Byte v) { Bytes.push_back(v); }
  void U16(Word v);
  void U32(Cardinal v);
  void U64(UInt64 v);
  void Ucs2(StringView text);
  void BText(StringView text);  // a length byte, then the characters
  void TypeInfo(const TTdsColumn& column);
  void Value(const TTdsColumn& column, const TTdsValue& value);
  // The token's two length bytes, filled in by EndLength.
  size_t BeginLength();
  void EndLength(size_t at);
};

// A parameter of a remote procedure call, its value decoded to the text a
// test compares (numbers as digits, texts as they are, bytes as 0x..., a
// date as yyyy-mm-dd, null as "NULL").
struct TTdsParam {
  String Name;
  bool Output = false;
  Byte Type = 0;  // the type's token
  Word Length = 0;  // a text's or binary's declared bytes
  Byte Scale = 0;
  String Value;
};

// What a client asked: a batch of statements, or a procedure by name or
// by number (10 = sp_executesql, 11 = sp_prepare, 12 = sp_execute,
// 13 = sp_prepexec, 15 = sp_unprepare).
struct TTdsRequest {
  Byte PacketType = 0;
  String Text;       // the batch's text
  String Procedure;  // the procedure's name, or the system one's for its number
  Word ProcedureId = 0;
  std::vector<TTdsParam> Params;
  Word TransactionRequest = 0;  // a transaction manager's request type
  bool BeginAnother = false;    // a commit or rollback that begins the next one
};

// Reads a request's payload (after the packet headers); a malformed one
// raises through the checked reader.
TTdsRequest ReadRequest(Byte packetType, const std::vector<Byte>& payload);

}  // namespace fake_tds
