#include "platform/rtl/TextEncoding.h"

#include <algorithm>

namespace {

std::string_view AsChars(std::span<const Byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool IsValidUtf8WithNonAscii(std::string_view s, bool mayBeCut) {
  bool wide = false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (n == 0) return false;
    const size_t have = std::min(n, s.size() - i);
    for (size_t k = 1; k < have; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (have < n) return mayBeCut;
    wide = true;
    i += n;
  }
  return wide;
}

TByteOrderMark ReadTextEncoding(TByteReader& reader, UInt64 limit) {
  limit = std::min(limit, reader.Size());
  reader.Seek(0);
  TByteOrderMark mark = limit >= 2 ? ReadByteOrderMark(reader) : TByteOrderMark::None;
  if (mark == TByteOrderMark::Utf8) {
    // Some writers put the mark twice.
    const UInt64 after = reader.Position();
    if (ReadByteOrderMark(reader) != TByteOrderMark::Utf8) reader.Seek(after);
  }
  if (reader.Position() > limit) reader.Seek(limit);
  if (mark != TByteOrderMark::None) return mark;
  // Most programs write UTF-8 without a mark. Text whose head is valid
  // UTF-8 with letters beyond ASCII is taken for it; any other 8-bit text
  // is in the code page, as it always was.
  constexpr UInt64 kSniffBytes = UInt64{1} << 20;
  const UInt64 start = reader.Position();
  const size_t n = static_cast<size_t>(std::min(kSniffBytes, limit - start));
  const bool whole = start + n >= limit;
  const bool utf8 = IsValidUtf8WithNonAscii(AsChars(reader.Bytes(n)), !whole);
  reader.Seek(start);
  return utf8 ? TByteOrderMark::Utf8 : TByteOrderMark::None;
}
