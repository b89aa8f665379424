/*
 * Finds, names and guards the companion memo or BLOB files of desktop tables, and supplies the
 * small decoding helpers of their fields. CompanionFileName, TableOfCompanion and the two refusals
 * look at the folder through NamesOfAnotherCase and FileExists, so their answers depend on the
 * files on disk at the moment of the call. The refusals nest these lookups:
 * RefuseTakingAnotherTablesCompanion asks TableOfCompanion, which asks CompanionFileName of each
 * candidate table. The decoding helpers work only on the bytes or numbers they are given.
 */
#include "tablefiles/TableFileParts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "tablefiles/TableFileErrors.h"

namespace {

// This is the failure handler of the reader that FieldReader makes, called when a read wants more
// bytes than the field holds. The text names both sizes.
[[noreturn]] void RaiseFieldTooShort(const TByteReader& reader, size_t wanted) {
  throw ETableFileError(String(kTableFileInvalidFormat) + u" (a field of " + IntToStr(Int64(reader.Size())) +
                                u" bytes holds no value of " + IntToStr(static_cast<Int64>(wanted)) + u")");
}

}  // namespace

TByteReader FieldReader(std::span<const Byte> raw) { return TByteReader(raw, RaiseFieldTooShort); }

Integer DigitsAt(std::string_view text, size_t from, size_t count) {
  // The test is written so that from + count cannot overflow: a start past the end, or a count
  // past the bytes left, gives -1 before any digit is read. A count of 0 gives 0.
  if (from > text.size() || count > text.size() - from) return -1;
  Integer v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

namespace {

// This is where the name after the last slash or backslash begins, or 0 when the path has no
// folder.
size_t NameStart(const String& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? 0 : slash + 1;
}

// The extension of a file's name with its dot; empty for none.
String ExtensionOf(const String& path) {
  const size_t dot = path.rfind(u'.');
  // A dot counts only inside the name, so "dir.x/file" has no extension rather than ".x/file".
  return dot != String::npos && dot >= NameStart(path) ? path.substr(dot) : String();
}

// The files beside `path` whose names differ from its name in the case of
// their letters alone, in name order.
std::vector<String> NamesOfAnotherCase(const String& path) {
  const String folder = path.substr(0, NameStart(path));
  const String name = path.substr(folder.size());
  const String lower = LowerCase(name);
  std::vector<String> found;
  std::error_code error;
  // An empty folder means the current one. A folder that cannot be listed gives no names, because
  // an error ends the loop instead of throwing.
  std::filesystem::directory_iterator entries(folder.empty() ? std::string(".") : FileNameToNative(folder), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const String candidate = Utf8ToString(entries->path().filename().string());
    // The exact name itself is skipped. Equal length and equal small letters pick out names that
    // differ only in case, and FileExists is asked of each match.
    if (candidate != name && candidate.size() == name.size() && LowerCase(candidate) == lower &&
        FileExists(folder + candidate))
      found.push_back(folder + candidate);
  }
  // The names are sorted so that callers taking the first one get the same file whatever order the
  // folder lists them in.
  std::sort(found.begin(), found.end());
  return found;
}

// Whether the companion file pairs with a table beside it other than
// `table`: one of its own name with the table's extension in small letters
// or capitals.
bool PairsWithAnotherTable(const String& companion, const String& table) {
  const String extension = ExtensionOf(table);
  // Both spellings of the table's extension are tried because the other table may be named in
  // either; the table itself is not counted.
  for (const String& owner : {WithExtension(companion, LowerCase(extension)), WithExtension(companion, UpperCase(extension))})
    if (owner != table && FileExists(owner)) return true;
  return false;
}

}  // namespace

String CompanionFileName(const String& table, StringView extension) {
  // Its own name's first; then one in another case that no other table
  // beside it owns.
  const String own = NewCompanionFileName(table, extension);
  // An exact name is taken at once, without asking whether another table also pairs with it.
  if (FileExists(own)) return own;
  std::vector<String> candidates = {WithExtension(table, LowerCase(String(extension))),
                                    WithExtension(table, UpperCase(String(extension)))};
  // The order is the extension in small letters, then in capitals, then each other-case spelling
  // of the own name in name order. The first that exists and pairs with no other table wins.
  for (String& other : NamesOfAnotherCase(own)) candidates.push_back(std::move(other));
  for (const String& candidate : candidates)
    if (FileExists(candidate) && !PairsWithAnotherTable(candidate, table)) return candidate;
  // When nothing fits, this is the name a new companion gets, which does not exist yet.
  return own;
}

String NewCompanionFileName(const String& table, StringView extension) {
  // An extension in capitals, or a name in capitals without one, gets its
  // companion's in capitals.
  const String tableExtension = ExtensionOf(table);
  const String cased = tableExtension.empty() ? table.substr(NameStart(table)) : tableExtension;
  // Capitals need at least one letter with case and all letters in capitals: ".DB" gives capitals,
  // while ".Db" and "123" give small letters.
  const bool capitals = cased != LowerCase(cased) && cased == UpperCase(cased);
  return WithExtension(table, capitals ? UpperCase(String(extension)) : LowerCase(String(extension)));
}

void RefuseCompanionOfAnotherCase(const String& companion, const String& table) {
  const std::vector<String> others = NamesOfAnotherCase(companion);
  // When there is no file of another case, there is nothing to refuse.
  if (others.empty()) return;
  const String name = companion.substr(NameStart(companion));
  // The companion of the table the run replaces, whose name differs in
  // case from the one a new table gives it: the user's own, not another
  // table's.
  if (FileExists(table) && CompanionFileName(table, ExtensionOf(companion)) == others.front())
    throw ETableFileError(Format(u"The file %s is the memo or BLOB file of the table %s that this run replaces: a new "
                                 u"table names it %s and would leave the old one beside it. Rename or remove %s, or "
                                 u"choose another name for the table.",
                                 {others.front(), table.substr(NameStart(table)), name,
                                  others.front().substr(NameStart(others.front()))}));
  // Any other file of another case is taken as another table's, whether or not `table` exists.
  throw ETableFileError(Format(u"The file %s belongs to another table: a new table cannot take %s as its memo or "
                               u"BLOB file. Choose another name for the table.",
                               {others.front(), name}));
}

String TableOfCompanion(const String& companion, const String& table) {
  const String extension = ExtensionOf(companion);
  std::vector<String> tables = NamesOfAnotherCase(WithExtension(companion, ExtensionOf(table)));
  // The candidates are the companion's name with the table's extension in each other case found
  // beside it, then in the table's own spelling. The owner is the first other existing table whose
  // CompanionFileName is exactly this companion.
  tables.push_back(WithExtension(companion, ExtensionOf(table)));
  for (const String& other : tables)
    if (other != table && FileExists(other) && CompanionFileName(other, extension) == companion) return other;
  return {};
}

void RefuseTakingAnotherTablesCompanion(const String& table, std::initializer_list<StringView> extensions) {
  // Both cases of the table's extension are kept, so a companion matches whether the new table is
  // named in small letters or in capitals.
  const String lower = LowerCase(ExtensionOf(table)), upper = UpperCase(ExtensionOf(table));
  for (const StringView extension : extensions) {
    const String own = WithExtension(table, String(extension));
    std::vector<String> companions = NamesOfAnotherCase(own);
    if (FileExists(own)) companions.push_back(own);
    for (const String& companion : companions) {
      // A companion the new table would write or remove, or that its reader
      // would take as its own by its name, leaving the other table without.
      if (table != WithExtension(companion, lower) && table != WithExtension(companion, upper)) continue;
      // Example: with orders.dbf and ORDERS.DBT beside a new ORDERS.DBF, the owner is orders.dbf.
      // Its own name would give orders.dbt, not ORDERS.DBT, so the refusal follows.
      const String owner = TableOfCompanion(companion, table);
      // One the other table finds by its own name stays its own.
      if (owner.empty() || NewCompanionFileName(owner, extension) == companion) continue;
      throw ETableFileError(Format(u"The file %s is the memo or BLOB file of the table %s beside it: a new table %s "
                                   u"would take it from that table. Choose another name for the table.",
                                   {companion, owner.substr(NameStart(owner)), table.substr(NameStart(table))}));
    }
  }
}

String WithExtension(const String& fileName, StringView extension) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  // A dot before the last slash belongs to a folder, so "a.b/c" gains the extension and becomes
  // "a.b/c.mb", just as a name without a dot does.
  const size_t cut = (dot != String::npos && (slash == String::npos || dot > slash)) ? dot : fileName.size();
  return fileName.substr(0, cut) + String(extension);
}

String TrimControls(const String& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  // Each character at or below the space is trimmed, so a text of blanks alone gives an empty
  // string.
  return text.substr(first, last - first);
}

std::string_view UpToZero(std::span<const Byte> raw) {
  const auto end = std::find(raw.begin(), raw.end(), Byte{0});
  // With no zero byte, the whole span is the text.
  return AsText(raw.first(static_cast<size_t>(end - raw.begin())));
}

double DoubleFromBits(UInt64 bits) {
  double d;
  // memcpy takes the 64 bits over as the double's bits without breaking aliasing rules.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Variant TimeStampCell(Int64 day, Int64 msecs) {
  // The casts below stay in range only because these bounds are checked first.
  if (day < 1 || day > MaxTimeStampDate || msecs < 0 || msecs >= MSecsPerDay) return Variant::Null();
  return Variant::FromDateTime(TimeStampToDateTime({static_cast<Integer>(msecs), static_cast<Integer>(day)}));
}

bool PackedDigitsToDouble(std::span<const Byte> bytes, size_t digits, size_t scale, bool negative, double& value) {
  std::string text = negative ? "-" : "";
  digits = std::min(digits, bytes.size() * 2);
  // The digits are capped at the nibbles the bytes hold, and the scale at the digits, so the loop
  // never reads past the span.
  scale = std::min(scale, digits);
  for (size_t i = 0; i < digits; ++i) {
    const Byte nibble = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    if (nibble > 9) return false;
    // The point goes before nibble digits - scale. For example, bytes 0x12 0x34 0x50 with 5 digits
    // and scale 2 read "123.45". When the scale equals the digits, the text starts with the point,
    // as in ".45".
    if (i == digits - scale) text += '.';
    text += static_cast<char>('0' + nibble);
  }
  // No digits gives "0" (or "-0"), so the value is zero instead of a failed parse.
  if (digits == 0) text += '0';
  // The result is also false when from_chars cannot read the built text as a double.
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

void RaiseForeignMemoFile(const String& memoName, StringView reason) {
  String text(reason);
  // Each copy that an interrupted save kept of the memo file adds a note naming it after the
  // reason.
  for (const TSafeFileWriter::TKeptCopy& copy : TSafeFileWriter::InterruptedSaveCopies(memoName))
    text += u". " + TSafeFileWriter::KeptCopyNote(memoName, copy);
  RaiseDamagedTable(memoName, text);
}
