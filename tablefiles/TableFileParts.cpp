#include "tablefiles/TableFileParts.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "tablefiles/TableFileErrors.h"

namespace {

[[noreturn]] void RaiseFieldTooShort(const TByteReader& reader, size_t wanted) {
  throw ETableFileError(String(kTableFileInvalidFormat) + u" (a field of " + IntToStr(Int64(reader.Size())) +
                                u" bytes holds no value of " + IntToStr(static_cast<Int64>(wanted)) + u")");
}

}  // namespace

TByteReader FieldReader(std::span<const Byte> raw) { return TByteReader(raw, RaiseFieldTooShort); }

Integer DigitsAt(std::string_view text, size_t from, size_t count) {
  if (from > text.size() || count > text.size() - from) return -1;
  Integer v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

String CompanionFileName(const String& table, StringView extension) {
  const String lower = WithExtension(table, LowerCase(String(extension)));
  const String upper = WithExtension(table, UpperCase(String(extension)));
  if (FileExists(lower)) return lower;
  if (FileExists(upper)) return upper;
  // A new one: in capitals beside a table named in capitals.
  const size_t slash = table.find_last_of(u"/\\");
  const String name = slash == String::npos ? table : table.substr(slash + 1);
  const bool capitals = name != LowerCase(name) && name == UpperCase(name);
  return capitals ? upper : lower;
}

String WithExtension(const String& fileName, StringView extension) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  const size_t cut = (dot != String::npos && (slash == String::npos || dot > slash)) ? dot : fileName.size();
  return fileName.substr(0, cut) + String(extension);
}

String TrimControls(const String& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

std::string_view UpToZero(std::span<const Byte> raw) {
  const auto end = std::find(raw.begin(), raw.end(), Byte{0});
  return AsText(raw.first(static_cast<size_t>(end - raw.begin())));
}

double DoubleFromBits(UInt64 bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Variant TimeStampCell(Int64 day, Int64 msecs) {
  if (day < 1 || day > MaxTimeStampDate || msecs < 0 || msecs >= MSecsPerDay) return Variant::Null();
  return Variant::FromDateTime(TimeStampToDateTime({static_cast<Integer>(msecs), static_cast<Integer>(day)}));
}

bool PackedDigitsToDouble(std::span<const Byte> bytes, size_t digits, size_t scale, bool negative, double& value) {
  std::string text = negative ? "-" : "";
  digits = std::min(digits, bytes.size() * 2);
  scale = std::min(scale, digits);
  for (size_t i = 0; i < digits; ++i) {
    const Byte nibble = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    if (nibble > 9) return false;
    if (i == digits - scale) text += '.';
    text += static_cast<char>('0' + nibble);
  }
  if (digits == 0) text += '0';
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

void RaiseForeignMemoFile(const String& memoName, StringView reason) {
  String text(reason);
  for (const TSafeFileWriter::TKeptCopy& copy : TSafeFileWriter::InterruptedSaveCopies(memoName))
    text += u". " + TSafeFileWriter::KeptCopyNote(memoName, copy);
  RaiseDamagedTable(memoName, text);
}
