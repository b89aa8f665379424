// What the layouts of the older desktop tables share: the names of their
// companion files, the refusal of a memo file another table owns, and the
// small decoding helpers of their fields.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

// Refuses a table whose memo or BLOB file `memoName` belongs to another
// table, naming the copy of its own memo file that a stopped save kept.
[[noreturn]] void RaiseForeignMemoFile(const String& memoName, StringView reason);
// The companion file of an existing table (its memo or BLOB file): the
// table's name with the extension, found whatever the case of its letters
// (People.Dbt beside People.Dbf, people.dbt beside PEOPLE.DBF). A file that
// pairs with another table beside it (orders.dbt beside orders.dbf, looked
// for from orders.DBF) is not this table's. When none is there, the name a
// new companion takes (NewCompanionFileName).
String CompanionFileName(const String& table, StringView extension);
// The companion a new table makes: its own name with the extension in the
// case of the table's (orders.dbf, orders.dbt; PEOPLE.DB, PEOPLE.MB).
String NewCompanionFileName(const String& table, StringView extension);
// Refuses to make the companion `companion` of the new table `table` when a
// file of that name in another case of letters is there: it belongs to
// another table, whose memos would be replaced or read as the new table's,
// or it is the companion of the table of that name the run replaces, which
// would be left beside the new one (ETableFileError).
void RefuseCompanionOfAnotherCase(const String& companion, const String& table);
// The table beside `companion`, other than `table`, that pairs with it as
// its memo or BLOB file (the one CompanionFileName finds for it); empty for
// none.
String TableOfCompanion(const String& companion, const String& table);
// Refuses a new table `table` that would replace, remove or take over a
// companion of one of `extensions` that another table beside it pairs with
// (orders.dbf with ORDERS.DBT, a new ORDERS.DBF): that table would read its
// memos as missing (ETableFileError). Decided before anything is written.
void RefuseTakingAnotherTablesCompanion(const String& table, std::initializer_list<StringView> extensions);
// The file's name with another extension (".mb", ".adm").
String WithExtension(const String& fileName, StringView extension);
// Text trimmed of spaces and control characters at both ends.
String TrimControls(const String& text);
// The bytes as text.
inline std::string_view AsText(std::span<const Byte> raw) {
  return {reinterpret_cast<const char*>(raw.data()), raw.size()};
}
// The bytes up to the first zero byte.
std::string_view UpToZero(std::span<const Byte> raw);
// A checked reader over one field's bytes: a value the field is too short
// for raises the invalid-format error, never reads as zeros.
TByteReader FieldReader(std::span<const Byte> raw);
// The number the digits at text[from, from + count) write; -1 when the text
// is shorter or any of them is not a digit.
Integer DigitsAt(std::string_view text, size_t from, size_t count);
double DoubleFromBits(UInt64 bits);
// A day of the time-stamp calendar and milliseconds as a date-time; Null
// when the calendar rejects them, so one damaged cell never stops a table.
Variant TimeStampCell(Int64 day, Int64 msecs);
// A packed decimal of `digits` nibbles (high nibble first) with the point
// before the last `scale` of them, as a double; false when a nibble is not
// a digit.
bool PackedDigitsToDouble(std::span<const Byte> bytes, size_t digits, size_t scale, bool negative, double& value);
