#include "platform/rtl/TextEncoding.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Bytes of the character a lead byte starts, 0 for a byte no character
// starts with (a continuation byte, C0, C1, F5 to FF).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the byte after a lead may follow it: no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool SecondFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return (second & 0xC0) == 0x80;
  }
}

enum class TScan { Whole, Cut, Invalid };

// Reads s from `at`: Whole when every character in it is valid UTF-8; Cut
// when the last one is begun validly and the end of s cuts it; Invalid at
// the first character that is not UTF-8 (at is left at the lead of
// either). wide counts the characters beyond ASCII.
TScan Scan(std::string_view s, size_t& at, UInt64& wide) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const size_t size = s.size();
  size_t i = at;
  while (i < size) {
    // Runs of ASCII, which most text is, eight bytes a step.
    if (i + 8 <= size) {
      UInt64 eight;
      std::memcpy(&eight, bytes + i, sizeof eight);
      if ((eight & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t n = SequenceLength(lead);
    if (n == 0) {
      at = i;
      return TScan::Invalid;
    }
    for (size_t k = 1; k < n; ++k) {
      if (i + k == size) {
        at = i;
        return TScan::Cut;
      }
      const unsigned char next = bytes[i + k];
      if (k == 1 ? !SecondFits(lead, next) : (next & 0xC0) != 0x80) {
        at = i;
        return TScan::Invalid;
      }
    }
    ++wide;
    i += n;
  }
  at = size;
  return TScan::Whole;
}

// From `at`, the first byte that may begin a character of UTF-8 beyond
// ASCII: a lead byte followed by a continuation byte, or one the end of s
// may cut; the size of s when there is none. The bytes beyond ASCII passed
// over are added to `passed`. Text in a code page has few such leads: it is
// passed over sixteen bytes a step.
size_t NextLeadAndFollower(std::string_view s, size_t at, UInt64& passed) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const size_t size = s.size();
#if defined(__SSE2__)
  const __m128i belowLeads = _mm_set1_epi8(static_cast<char>(0xC1));
  const __m128i aboveLeads = _mm_set1_epi8(static_cast<char>(0xF5));
  const __m128i aboveFollowers = _mm_set1_epi8(static_cast<char>(0xC0));
  // Signed, C2 to F4 are -62 to -12, and 80 to BF -128 to -65.
  for (; at + 17 <= size; at += 16) {
    const __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
    const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(lead, belowLeads), _mm_cmplt_epi8(lead, aboveLeads));
    const __m128i found = _mm_and_si128(leads, _mm_cmplt_epi8(next, aboveFollowers));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(lead));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(mask));
      passed += static_cast<UInt64>(__builtin_popcount(high & ((1u << first) - 1u)));
      return at + first;
    }
    passed += static_cast<UInt64>(__builtin_popcount(high));
  }
#endif
  for (; at < size; ++at) {
    if (SequenceLength(bytes[at]) != 0 && (at + 1 == size || (bytes[at + 1] & 0xC0) == 0x80)) return at;
    if (bytes[at] >= 0x80) ++passed;
  }
  return size;
}

}  // namespace

bool TEightBitSniffer::Read(std::string_view piece) {
  if (FDone) return false;
  size_t from = 0;
  if (!FCarry.empty()) {
    // Finish the character the last piece cut with this one's first bytes.
    const size_t carried = FCarry.size();
    const size_t need = SequenceLength(static_cast<unsigned char>(FCarry[0])) - carried;
    const size_t take = std::min(need, piece.size());
    FCarry.append(piece.substr(0, take));
    size_t at = 0;
    const TScan scan = Scan(FCarry, at, FWide);
    if (scan == TScan::Invalid) ++FForeign;
    if (scan == TScan::Cut) {
      // The piece was shorter than the rest of the character.
      FRead += piece.size();
      return true;
    }
    FCarry.clear();
    if (scan == TScan::Whole) {
      from = take;
    } else if (!NotUtf8At(FRead - carried)) {
      return false;
    }
    // Else the carried lead begins no character: the piece is read from
    // its first byte, which may begin one.
  }
  size_t at = from;
  for (;;) {
    // After the first byte that is not UTF-8 only a character of it counts;
    // the bytes beyond ASCII passed over are the code page's.
    if (!FValid) at = NextLeadAndFollower(piece, at, FForeign);
    const TScan scan = Scan(piece, at, FWide);
    if (scan == TScan::Whole) break;
    if (scan == TScan::Cut) {
      FCarry.assign(piece.substr(at));
      break;
    }
    ++FForeign;
    if (!NotUtf8At(FRead + at)) return false;
    ++at;
  }
  FRead += piece.size();
  return true;
}

bool TEightBitSniffer::NotUtf8At(UInt64 offset) {
  if (FValid) {
    FValid = false;
    FInvalidAt = offset;
  }
  // The text is in a code page. Whether it is UTF-8 but for a few bytes is
  // known only at its end: a text wholly in a code page forms a character
  // of UTF-8 here and there by chance (in DOS 866 "\xE0\xA0\xA7" is a
  // word's three letters), and tells itself by many more bytes that begin
  // none.
  if (!FFindUtf8After) {
    FDone = true;
    return false;
  }
  return true;
}

TEightBitKind TEightBitSniffer::Kind() const {
  // A character the end cuts short is no UTF-8.
  if (!FValid || !FCarry.empty()) return TEightBitKind::CodePage;
  return FWide != 0 ? TEightBitKind::Utf8 : TEightBitKind::Ascii;
}

bool TEightBitSniffer::Utf8UpTo(UInt64& offset) const {
  // Its characters of UTF-8 are at least as many as its other bytes beyond
  // ASCII.
  if (FWide == 0 || FWide < FForeign || Kind() != TEightBitKind::CodePage) return false;
  offset = FValid ? FRead - FCarry.size() : FInvalidAt;
  return true;
}

TEightBitKind EightBitKind(std::string_view text) {
  TEightBitSniffer sniffer;
  sniffer.Read(text);
  return sniffer.Kind();
}

TByteOrderMark ReadTextMark(TByteReader& reader) {
  reader.Seek(0);
  const TByteOrderMark mark = reader.Size() >= 2 ? ReadByteOrderMark(reader) : TByteOrderMark::None;
  if (mark == TByteOrderMark::Utf8) {
    // Some writers put the mark twice.
    const UInt64 after = reader.Position();
    if (ReadByteOrderMark(reader) != TByteOrderMark::Utf8) reader.Seek(after);
  }
  return mark;
}

TEightBitKind ReadEightBitKind(TByteReader& reader, Int64* utf8UpTo) {
  // Text in a code page shows itself at its first byte that UTF-8 does not
  // allow, wherever it is; where that is asked, the rest is read for UTF-8
  // after it.
  const UInt64 start = reader.Position();
  constexpr size_t kPiece = size_t{1} << 20;
  TEightBitSniffer sniffer(utf8UpTo != nullptr);
  while (!reader.AtEnd()) {
    const std::span<const Byte> piece = reader.Bytes(static_cast<size_t>(std::min<UInt64>(reader.Remaining(), kPiece)));
    if (!sniffer.Read({reinterpret_cast<const char*>(piece.data()), piece.size()})) break;
  }
  reader.Seek(start);
  if (utf8UpTo != nullptr) {
    UInt64 offset = 0;
    *utf8UpTo = sniffer.Utf8UpTo(offset) ? static_cast<Int64>(offset) : -1;
  }
  return sniffer.Kind();
}

TByteOrderMark ReadTextEncoding(TByteReader& reader) {
  const TByteOrderMark mark = ReadTextMark(reader);
  if (mark != TByteOrderMark::None) return mark;
  // Most programs write UTF-8 without a mark.
  return ReadEightBitKind(reader) == TEightBitKind::Utf8 ? TByteOrderMark::Utf8 : TByteOrderMark::None;
}

int CodePageOfEncodingName(StringView name) {
  const String upper = UpperCase(Trim(name));
  if (upper == u"UTF-8" || upper == u"UTF8") return CP_UTF8;
  // A page number after a prefix: "windows-1250", "cp1252", "IBM850".
  const auto number = [&](StringView prefix) -> int {
    if (!upper.starts_with(prefix) || upper.size() == prefix.size() || upper.size() > prefix.size() + 5) return 0;
    int n = 0;
    for (size_t i = prefix.size(); i < upper.size(); ++i) {
      if (upper[i] < u'0' || upper[i] > u'9') return 0;
      n = n * 10 + (upper[i] - u'0');
    }
    return n;
  };
  int page = 0;
  if (upper == u"US-ASCII" || upper == u"ASCII") page = 20127;
  else if (upper == u"LATIN1") page = 28591;
  else if (upper == u"LATIN2") page = 28592;
  else if (const int part = number(u"ISO-8859-"); part > 0 && part <= 16) page = 28590 + part;
  else page = std::max({number(u"WINDOWS-"), number(u"CP"), number(u"IBM"), number(u"IBM-")});
  if (page == 0 || page == CP_UTF8) return page;
  // Only a page whose ASCII is ASCII: the markup that names it is written
  // in ASCII and must read as written.
  static constexpr char kAscii[] = "<?xml version=\"1.0\" encoding=\"x\"?><A_b-9.z/>;=\r\n\t";
  try {
    if (CodePageToString(kAscii, page) != StrFromAscii(kAscii)) return 0;
  } catch (const EEncodingError&) {
    return 0;
  }
  return page;
}

int CodePageOfEncodingName(std::string_view name) {
  // A name of other than ASCII characters is none of those above.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return 0;
  return CodePageOfEncodingName(StringView(StrFromAscii(name)));
}
