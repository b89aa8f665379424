/*
 * Converts text between the program's UTF-16 String and bytes. UTF-8 is converted by hand; every
 * other code page goes through ICU converters cached per thread, with the DOS pages and page 932
 * corrected by byte tables and control-code swaps. The ANSI and OEM page numbers live in
 * process-wide atomics, filled from the environment on first use or set directly, and the Ansi
 * helpers all read them. ASCII-only text skips the converters on pages whose low bytes are ASCII,
 * copying 16, 4 or 1 unit per step. Format and small ASCII-only case, trim, split and compare
 * helpers sit alongside.
 */
#include "platform/rtl/Strings.h"

#include <type_traits>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <memory>
#include <mutex>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Reads a code page number from the environment variable name. Anything but a whole decimal number
// from 1 to 65535, with nothing after it, gives fallback, so "1252x", "0" or an empty value keep
// the default.
int CodePageFromEnv(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  long cp = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || cp <= 0 || cp > 65535) return fallback;
  return static_cast<int>(cp);
}

// 0 means not yet read. AnsiCodePage and OemCodePage fill these from the environment on their
// first call, and storing 0 through a setter makes the next call read the environment again.
std::atomic<int> gAnsiCodePage{0};
std::atomic<int> gOemCodePage{0};

// Maps a code page number to the name given to ucnv_open. Named pages come first, then ranges:
// 1250 to 1258 become "windows-1250" and so on, and 28591 to 28606 become "ISO-8859-" plus the
// difference (28595 gives "ISO-8859-5"). Any number left over is tried as "ibm-" plus the number,
// so 866 asks for "ibm-866"; an unknown name only fails later, in ConverterFor.
std::string IcuConverterName(int codePage) {
  switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case CP_UTF16LE: return "UTF-16LE";
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 37: return "ibm-37";
    case 500: return "ibm-500";
    case 1047: return "ibm-1047";
    default: break;
  }
  if (codePage >= 1250 && codePage <= 1258) return "windows-" + std::to_string(codePage);
  if (codePage > 28590 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  // The Macintosh pages (10000 Roman, 10006 Greek, 10007 Cyrillic, 10029
  // Central European) under their Windows names.
  if (codePage >= 10000 && codePage <= 10099) return "windows-" + std::to_string(codePage);
  // These Far East pages are asked for under their Windows names instead of falling through to the
  // "ibm-" name.
  if (codePage == 874) return "windows-874";
  if (codePage == 932) return "windows-932";
  if (codePage == 936) return "windows-936";
  if (codePage == 949) return "windows-949";
  if (codePage == 950) return "windows-950";
  return "ibm-" + std::to_string(codePage);
}

// ICU converters are not thread-safe; each thread keeps its own by code page.
UConverter* ConverterFor(int codePage) {
  struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  // One map per thread, so lookups need no lock. Each converter lives until its thread ends, when
  // Closer hands it to ucnv_close; a page that opened once is never reopened on that thread.
  thread_local std::map<int, std::unique_ptr<UConverter, Closer>> cache;
  auto it = cache.find(codePage);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(IcuConverterName(codePage).c_str(), &status);
  // A page ICU cannot open raises EEncodingError naming the number. Nothing is cached for it, so a
  // later call tries again.
  if (U_FAILURE(status) || conv == nullptr) {
    throw EEncodingError(u"Unknown code page " + IntToStr(codePage));
  }
  // Unmappable characters become '?' (substitution), as the platform does.
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(conv, "?", 1, &status);
  cache.emplace(codePage, std::unique_ptr<UConverter, Closer>(conv));
  return conv;
}

// The DOS pages, whose tables ICU takes from IBM. Those differ from the
// tables Windows and the other programs read DOS text by: IBM moves the
// control codes 1A, 1C and 7F round, and gives a few bytes other
// characters. Text in these pages is read by a table of its 256 bytes,
// ICU's mended where the others differ.
// Named one by one: the numbers between them hold pages of other kinds
// (500, 803 and 838 are EBCDIC, 813 and 819 ISO pages).
bool IsDosCodePage(int codePage) {
  // Listed in ascending order. The range test before the search rejects most pages without
  // scanning the list.
  static constexpr int kDosPages[] = {437, 720, 737, 775, 850, 851, 852, 855, 856, 857, 858,
                                      860, 861, 862, 863, 864, 865, 866, 867, 868, 869};
  return codePage >= 437 && codePage <= 869 &&
         std::find(std::begin(kDosPages), std::end(kDosPages), codePage) != std::end(kDosPages);
}

// One correction to a DOS table: in page CodePage, byte Byte reads as Char instead of what ICU
// gives.
struct TDosByteMend {
  int CodePage;
  unsigned char Byte;
  char16_t Char;
};
// Applied by DosByteTable after ICU's table is built, matched by page; a page may have several
// entries.
constexpr TDosByteMend kDosByteMends[] = {
    {437, 0xE6, u'\u00B5'}, {860, 0xE6, u'\u00B5'}, {861, 0xE6, u'\u00B5'}, {862, 0xE6, u'\u00B5'},
    {863, 0xE6, u'\u00B5'}, {865, 0xE6, u'\u00B5'}, {852, 0xAA, u'\u00AC'}, {869, 0x88, u'\u00B7'},
    {869, 0xEF, u'\u0384'}};

using TByteTable = std::array<char16_t, 256>;

// The characters of a DOS page's bytes, made once per thread and page.
const TByteTable& DosByteTable(int codePage) {
  // Built on first request and kept per thread. std::map keeps element addresses stable, so the
  // returned reference stays valid while other pages are added.
  thread_local std::map<int, TByteTable> tables;
  auto it = tables.find(codePage);
  if (it != tables.end()) return it->second;
  UConverter* conv = ConverterFor(codePage);
  TByteTable table;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    // Each byte is converted on its own from a reset state, so no earlier byte can leave the
    // converter inside a sequence.
    ucnv_resetToUnicode(conv);
    const int32_t len = ucnv_toUChars(conv, out, 4, &byte, 1, &status);
    // A byte that does not give exactly one UTF-16 unit is recorded as U+FFFD, which DosBytesOf
    // skips when it builds its reverse map.
    table[static_cast<size_t>(b)] = U_SUCCESS(status) && len == 1 ? static_cast<char16_t>(out[0]) : u'\uFFFD';
  }
  // The three control codes are set to themselves before the page's mends are applied.
  for (const unsigned char control : {0x1A, 0x1C, 0x7F}) table[control] = control;
  for (const TDosByteMend& mend : kDosByteMends)
    if (mend.CodePage == codePage) table[mend.Byte] = mend.Char;
  return tables.emplace(codePage, table).first->second;
}

// ICU reads 932 by IBM's table, which moves the control codes 1A, 1C and
// 7F round as its DOS tables do; Windows and the other programs read them
// as themselves. No character of several bytes is one of them, so they
// are put back one for one: as ICU reads them, and as it writes them.
bool MovesControlCodes(int codePage) { return codePage == 932; }

// Maps each code as ICU read it to the code the text held: 1C to 1A, 7F to 1C and 1A to 7F. Every
// other unit passes unchanged.
char16_t ControlAsRead(char16_t c) {
  return c == 0x1C ? char16_t{0x1A} : c == 0x7F ? char16_t{0x1C} : c == 0x1A ? char16_t{0x7F} : c;
}

// The inverse of ControlAsRead, applied before ICU writes, so ICU's own swap turns each code back
// into itself. 1A goes in as 1C, 1C as 7F and 7F as 1A; ControlAsRead(ControlAsIcuWrites(0x1A)) is
// 0x1A.
char16_t ControlAsIcuWrites(char16_t c) {
  return c == 0x1A ? char16_t{0x1C} : c == 0x1C ? char16_t{0x7F} : c == 0x7F ? char16_t{0x1A} : c;
}

// Code pages whose bytes below 0x80 are ASCII and never part of a longer
// sequence: text that is all ASCII converts unit for unit, without ICU.
bool AsciiPassesThrough(int codePage) {
  // Covers 874, 1250 to 1258, 28591 to 28605 and the DOS pages. UTF-8 is not among them, so
  // AnsiKeepsAscii is false for a UTF-8 ANSI page; the converters handle UTF-8 before they ever
  // reach this test.
  return (codePage >= 1250 && codePage <= 1258) || IsDosCodePage(codePage) || codePage == 874 ||
         (codePage >= 28591 && codePage <= 28605);
}

// Each unit is cast to the unsigned type of its own width. A char byte of 0x80 or above is
// negative where char is signed, and it still fails the test.
template <class Text>
bool IsAscii(const Text& text) {
  for (auto c : text)
    if (static_cast<std::make_unsigned_t<decltype(c)>>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// The first call reads ANSI_CODEPAGE, defaulting to 1250, and caches the number. SetAnsiCodePage
// replaces the cached value without checking it.
int AnsiCodePage() {
  int cp = gAnsiCodePage.load();
  if (cp == 0) {
    cp = CodePageFromEnv("ANSI_CODEPAGE", 1250);
    gAnsiCodePage.store(cp);
  }
  return cp;
}

// Same as AnsiCodePage, for OEM_CODEPAGE with a default of 852.
int OemCodePage() {
  int cp = gOemCodePage.load();
  if (cp == 0) {
    cp = CodePageFromEnv("OEM_CODEPAGE", 852);
    gOemCodePage.store(cp);
  }
  return cp;
}

void SetAnsiCodePage(int codePage) { gAnsiCodePage.store(codePage); }
void SetOemCodePage(int codePage) { gOemCodePage.store(codePage); }

// UTF-8 counts as multi-byte here, so the length helpers below convert the text instead of
// returning its length.
bool IsMultiByteAnsiCodePage() {
  switch (AnsiCodePage()) {
    case 932: case 936: case 949: case 950: case CP_UTF8: return true;
    default: return false;
  }
}

// Writes one to four bytes in the standard UTF-8 bit layout. For example, U+00E9 gives 0xC0 | 0x03
// and 0x80 | 0x29, that is C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// The code point at s[i] (a surrogate pair read whole, an unpaired
// surrogate as U+FFFD) and the units it takes.
inline std::pair<uint32_t, size_t> StrUtf16CodePoint(StringView s, size_t i) {
  const uint32_t c = s[i];
  if (c < 0xD800 || c > 0xDFFF) return {c, 1};
  // A high surrogate counts only when a low one follows inside s. For D83D DE00 the result is
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, taking two units.
  if (c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
    return {0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u), 2};
  // A lone low surrogate, or a high one without its partner, becomes U+FFFD and takes one unit, so
  // the caller always moves forward.
  return {0xFFFD, 1};
}


}  // namespace

bool IsAscii(StringView text) { return IsAscii<StringView>(text); }
bool IsAscii(std::string_view text) { return IsAscii<std::string_view>(text); }

// Copies leading units below 0x80, stops at the first other unit and returns how many were
// written; the caller decides what to do with the rest. The wide loops only stop early and never
// skip a unit, so the last loop finishes whichever block held the first non-ASCII unit.
size_t AsciiToBytes(StringView s, char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen units a step: packed to bytes while none has a bit above 0x7F.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 8));
    // OR of both halves, then AND with FF80 in each 16-bit lane, is zero only when all sixteen
    // units are below 0x80. cmpeq against zero followed by a full 0xFFFF movemask confirms every
    // lane.
    const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF) break;
    // packus saturates each lane to a byte, which is exact here because every unit is below 0x80.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= s.size(); i += 4) {
      uint64_t units;
      std::memcpy(&units, s.data() + i, sizeof units);
      // The same test on four units at once, with FF80 in each 16-bit lane.
      if ((units & 0xFF80FF80FF80FF80ull) != 0) break;
      // On little-endian, unit k sits at bits 16k. Shifting it right by 8k moves its low byte to
      // bits 8k, which gathers the four bytes in order.
      const auto bytes = static_cast<uint32_t>((units & 0xFF) | ((units >> 8) & 0xFF00) |
                                               ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
      std::memcpy(out + i, &bytes, sizeof bytes);
    }
  }
  for (; i < s.size() && s[i] < 0x80; ++i) out[i] = static_cast<char>(s[i]);
  return i;
}

// Widens the leading bytes below 0x80 to units and returns how many; out needs room for s.size()
// units.
size_t AsciiToUnits(std::string_view s, char16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step: widened to units while none is above 0x7F.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // movemask gathers the top bit of each byte, so a nonzero result means some byte is 0x80 or
    // above.
    if (_mm_movemask_epi8(bytes) != 0) break;
    // Interleaving with zero bytes gives each byte a zero high byte, which is the unit's value on
    // little-endian x86.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; ++i) out[i] = static_cast<char16_t>(s[i]);
  return i;
}

// Appends ASCII runs through AsciiToBytes and writes every other code point as two to four bytes.
// An unpaired surrogate comes out as EF BF BD, the bytes of U+FFFD.
std::string StringToUtf8(StringView s) {
  std::string out;
  out.reserve(s.size());
  // Pieces written on the stack and appended: the result's memory is
  // touched once, however long the text.
  char piece[4096];
  size_t used = 0;
  // room flushes the stack buffer into out when the next write would not fit. Every write asks
  // first, so piece never overflows.
  auto room = [&](size_t bytes) {
    if (used + bytes > sizeof piece) {
      out.append(piece, used);
      used = 0;
    }
  };
  for (size_t i = 0; i < s.size();) {
    // ASCII runs (text is mostly ASCII) go a unit a byte, four at a time.
    const size_t run = std::min(s.size() - i, sizeof piece / 2);
    room(run);
    const size_t ascii = AsciiToBytes(s.substr(i, run), piece + used);
    used += ascii;
    i += ascii;
    // A run that filled its cap may have more ASCII behind it; only a shorter run has stopped at a
    // non-ASCII unit.
    if (i == s.size() || ascii == run) continue;
    const auto [c, units] = StrUtf16CodePoint(s, i);
    i += units;
    room(4);
    char* p = piece + used;
    // c is at least 0x80 here, because AsciiToBytes stopped at it, so a one-byte form never
    // applies. The final continuation byte below is shared by all three lengths.
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
    used = static_cast<size_t>(p - piece);
  }
  out.append(piece, used);
  return out;
}

// Reserving one unit per byte is enough: every UTF-8 sequence, and every rejected byte, gives no
// more units than it has bytes.
String Utf8ToString(std::string_view s) {
  String out;
  out.reserve(s.size());
  AppendUtf8AsString(out, s);
  return out;
}

// Decodes one sequence at a time. A lead byte sets the length (110xxxxx two, 1110xxxx three,
// 11110xxx four), and each following byte must be 10xxxxxx. Any failure writes U+FFFD and moves on
// by a single byte, so the next byte is tried as a fresh lead.
void AppendUtf8AsString(String& out, std::string_view s) {
  // Pieces written on the stack and appended: the result's memory is
  // touched once, however long the text.
  char16_t piece[2048];
  char16_t* p = piece;
  size_t i = 0;
  while (i < s.size()) {
    // At most two units are written per step, so flushing when fewer than two slots are free keeps
    // piece from overflowing.
    if (p + 2 > piece + std::size(piece)) {
      out.append(piece, static_cast<size_t>(p - piece));
      p = piece;
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      *p++ = b;
      ++i;
      continue;
    }
    uint32_t c;
    size_t n;
    if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
    else { *p++ = char16_t(0xFFFD); ++i; continue; }
    // A sequence cut off by the end of s gives U+FFFD for its lead byte, and decoding resumes at
    // the next byte.
    if (i + n > s.size()) { *p++ = char16_t(0xFFFD); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond U+10FFFF.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin[n] is the smallest value that needs n bytes. C0 80 decodes to 0, which is below kMin[2]
    // = 0x80, so it is rejected as overlong.
    if (!ok || c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      *p++ = char16_t(0xFFFD);
      ++i;
      continue;
    }
    // Values from 0x10000 up are split into a surrogate pair: 0x1F600 minus 0x10000 is 0xF600,
    // which gives D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      *p++ = char16_t(0xD800 + (c >> 10));
      *p++ = char16_t(0xDC00 + (c & 0x3FF));
    } else {
      *p++ = char16_t(c);
    }
    i += n;
  }
  out.append(piece, static_cast<size_t>(p - piece));
}

// Picks the cheapest road: UTF-8 by hand, ASCII text copied byte for unit on pages that keep
// ASCII, DOS pages through their table, and everything else through ICU. Page 932 has its control
// codes put back afterwards.
String CodePageToString(std::string_view bytes, int codePage) {
  if (bytes.empty()) return String();
  if (codePage == CP_UTF8) return Utf8ToString(bytes);
  if (AsciiPassesThrough(codePage) && IsAscii(bytes)) return String(bytes.begin(), bytes.end());
  if (IsDosCodePage(codePage)) {
    const TByteTable& table = DosByteTable(codePage);
    String out(bytes.size(), u'\0');
    // A DOS table gives one unit per byte, so the result has exactly bytes.size() units.
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = table[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  UConverter* conv = ConverterFor(codePage);
  ucnv_resetToUnicode(conv);
  // Starts with room for two units per byte plus two; a longer result is handled by the retry
  // below.
  String out(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // On U_BUFFER_OVERFLOW_ERROR, ucnv_toUChars returns the full length it needs. The converter is
  // reset and the conversion is run again into a buffer of that size plus one.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(len) + 1, u'\0');
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv);
    len = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  }
  // Any ICU failure left after the retry raises EEncodingError naming the page.
  if (U_FAILURE(status)) throw EEncodingError(u"No mapping for the character in code page " + IntToStr(codePage));
  out.resize(static_cast<size_t>(len));
  // Only page 932 has its control codes put back; see ControlAsRead.
  if (MovesControlCodes(codePage)) std::transform(out.begin(), out.end(), out.begin(), ControlAsRead);
  return out;
}

namespace {

// Declared ahead because DosBytesOf falls back to it for characters its table lacks.
RawByteString IcuBytesOf(StringView s, int codePage);

// A DOS page's bytes are written by the table they are read by, so a
// character comes back as it went in: ICU's own tables would write the
// control codes 1A, 1C and 7F swapped and the mended bytes as substitutes.
// A character the page has no byte for takes ICU's substitute, as in
// every other page.
RawByteString DosBytesOf(StringView s, int codePage) {
  // Each character's byte, -1 where the page has none.
  thread_local std::map<int, std::vector<int16_t>> pages;
  // The reverse map is built once per thread and page: 65536 entries, one for each UTF-16 unit.
  auto page = pages.find(codePage);
  if (page == pages.end()) {
    const TByteTable& table = DosByteTable(codePage);
    std::vector<int16_t> bytes(0x10000, -1);
    // The walk runs from 255 down, so when two bytes read as the same character, the lower byte is
    // the one written back.
    for (int b = 255; b >= 0; --b)
      if (table[static_cast<size_t>(b)] != u'\uFFFD') bytes[table[static_cast<size_t>(b)]] = static_cast<int16_t>(b);
    page = pages.emplace(codePage, std::move(bytes)).first;
  }
  const std::vector<int16_t>& bytes = page->second;
  RawByteString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (const int16_t byte = bytes[s[i]]; byte >= 0) {
      out += static_cast<char>(byte);
      continue;
    }
    // Units without a byte go to ICU one character at a time. A valid surrogate pair is kept
    // together so ICU sees the whole code point.
    const bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    out += IcuBytesOf(s.substr(i, pair ? 2 : 1), codePage);
    if (pair) ++i;
  }
  return out;
}

}  // namespace

// Mirrors CodePageToString. Empty text gives empty bytes, UTF-8 is written by hand, and ASCII is
// copied on pages that keep it. DOS pages use their table and all other pages go through ICU.
RawByteString StringToCodePage(StringView s, int codePage) {
  if (s.empty()) return RawByteString();
  if (codePage == CP_UTF8) return StringToUtf8(s);
  if (AsciiPassesThrough(codePage) && IsAscii(s)) return RawByteString(s.begin(), s.end());
  if (IsDosCodePage(codePage)) return DosBytesOf(s, codePage);
  return IcuBytesOf(s, codePage);
}

namespace {

// For page 932 the control codes are pre-swapped into a local copy, so ICU's own swap writes them
// as themselves. s is pointed at that copy, which lives until the function returns.
RawByteString IcuBytesOf(StringView s, int codePage) {
  String controls;
  if (MovesControlCodes(codePage)) {
    controls.resize(s.size());
    std::transform(s.begin(), s.end(), controls.begin(), ControlAsIcuWrites);
    s = controls;
  }
  UConverter* conv = ConverterFor(codePage);
  ucnv_resetFromUnicode(conv);
  // Starts with up to four bytes per unit plus four; a short buffer is rerun at the length ICU
  // reports, as in CodePageToString.
  RawByteString out(s.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(len) + 1, '\0');
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv);
    len = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                          reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
  }
  if (U_FAILURE(status)) throw EEncodingError(u"No mapping for the character in code page " + IntToStr(codePage));
  out.resize(static_cast<size_t>(len));
  return out;
}

}  // namespace

// Converts each character alone to bytes and back, and returns the index of the first one that
// does not come back unchanged. That catches a character turned into '?' or into a different
// character. UTF-8 is never checked and gives npos, and ASCII units are skipped on pages that keep
// ASCII. Every other character costs two conversions.
size_t FirstCharNotInCodePage(StringView s, int codePage) {
  if (codePage == CP_UTF8) return StringView::npos;
  const bool ascii = AsciiPassesThrough(codePage);
  for (size_t i = 0; i < s.size();) {
    const bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    const StringView one = s.substr(i, pair ? 2 : 1);
    // A character is held when it comes back from its bytes as it went in.
    if (!(ascii && s[i] < 0x80) && CodePageToString(StringToCodePage(one, codePage), codePage) != one) return i;
    i += one.size();
  }
  return StringView::npos;
}

String AnsiToString(std::string_view bytes) { return CodePageToString(bytes, AnsiCodePage()); }
AnsiString StringToAnsi(StringView s) { return StringToCodePage(s, AnsiCodePage()); }
bool AnsiKeepsAscii() { return AsciiPassesThrough(AnsiCodePage()); }

// For pages other than those IsMultiByteAnsiCodePage names, the byte count is returned as the
// length. Otherwise the text is converted only to be measured.
size_t AnsiLengthAsUtf16(std::string_view bytes) {
  if (!IsMultiByteAnsiCodePage()) return bytes.size();
  return AnsiToString(bytes).size();
}

size_t Utf16LengthAsAnsi(StringView s) {
  if (!IsMultiByteAnsiCodePage()) return s.size();
  return StringToAnsi(s).size();
}

// Widens each char to one unit with no conversion. Here it is used on std::to_string output, which
// is ASCII.
String StrFromAscii(std::string_view s) { return String(s.begin(), s.end()); }

String IntToStr(Int64 value) { return StrFromAscii(std::to_string(value)); }
String UIntToStr(UInt64 value) { return StrFromAscii(std::to_string(value)); }

namespace {

// Formats one argument for one conversion letter. An argument of a kind the letter does not take
// falls through to the EConvertError at the end.
String FormatOne(const FormatArg& arg, char16_t conv, int precision) {
  char buf[512];
  switch (conv) {
    case u's':
      if (const String* s = std::get_if<String>(&arg)) {
        // For %s the precision cuts the string: "%.3s" of "abcdef" gives "abc".
        if (precision >= 0 && static_cast<size_t>(precision) < s->size()) return s->substr(0, precision);
        return *s;
      }
      break;
    case u'd':
      if (const Int64* v = std::get_if<Int64>(&arg)) {
        // The magnitude is taken in unsigned arithmetic, so the most negative Int64 converts.
        // Precision pads with zeros after the sign: "%.4d" of -5 gives "-0005".
        UInt64 magnitude = *v < 0 ? UInt64(0) - static_cast<UInt64>(*v) : static_cast<UInt64>(*v);
        String digits = UIntToStr(magnitude);
        while (precision > 0 && digits.size() < static_cast<size_t>(precision)) digits.insert(digits.begin(), u'0');
        return *v < 0 ? u"-" + digits : digits;
      }
      if (const UInt64* v = std::get_if<UInt64>(&arg)) return UIntToStr(*v);
      break;
    case u'u':
      // %u of an Int64 keeps only its low 32 bits, so -1 gives 4294967295.
      if (const Int64* v = std::get_if<Int64>(&arg)) return UIntToStr(static_cast<uint32_t>(*v));
      if (const UInt64* v = std::get_if<UInt64>(&arg)) return UIntToStr(*v);
      break;
    case u'x': {
      UInt64 v;
      if (const Int64* i = std::get_if<Int64>(&arg)) v = static_cast<UInt64>(*i);
      else if (const UInt64* u = std::get_if<UInt64>(&arg)) v = *u;
      else break;
      // Precision becomes a zero-padded minimum width in upper-case hex: "%.4x" of 255 gives
      // "00FF".
      std::snprintf(buf, sizeof buf, "%0*llX", precision < 0 ? 0 : precision, static_cast<unsigned long long>(v));
      return StrFromAscii(buf);
    }
    case u'f': case u'e': case u'g': case u'n': {
      double v;
      if (const double* d = std::get_if<double>(&arg)) v = *d;
      else if (const Int64* i = std::get_if<Int64>(&arg)) v = static_cast<double>(*i);
      else break;
      char pattern[16];
      // Builds a printf pattern with a default precision of 15 for %g and 2 for the others. %n is
      // printed as %f, so "%n" of 1234.5 gives "1234.50" with no thousands separator.
      std::snprintf(pattern, sizeof pattern, "%%.%d%c", precision < 0 ? (conv == u'g' ? 15 : 2) : precision,
                    conv == u'n' ? 'f' : static_cast<char>(conv));
      std::snprintf(buf, sizeof buf, pattern, v);
      String text = StrFromAscii(buf);
      for (auto& c : text) {
        // Every '.' that printf wrote becomes FormatSettings.DecimalSeparator.
        if (c == u'.') c = FormatSettings.DecimalSeparator;
      }
      return text;
    }
    default: break;
  }
  throw EConvertError(u"Format '%" + String(1, conv) + u"' invalid or incompatible with argument");
}

}  // namespace

// Copies fmt, replacing each specifier with the next argument as formatted by FormatOne. An "N:"
// index resets the argument counter, so later specifiers continue from N+1. "%%" writes one '%', a
// specifier cut off by the end of fmt is dropped, and running past the arguments raises
// EConvertError.
String Format(StringView fmt, std::initializer_list<FormatArg> args) {
  String out;
  size_t next = 0;
  const FormatArg* argv = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char16_t c = fmt[i];
    if (c != u'%') { out += c; continue; }
    if (++i >= fmt.size()) break;
    if (fmt[i] == u'%') { out += u'%'; continue; }
    // %[index:][-][width][.prec]type
    size_t start = i;
    int number = -1;
    auto readNumber = [&]() {
      int n = -1;
      while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') n = (n < 0 ? 0 : n * 10) + (fmt[i++] - u'0');
      return n;
    };
    number = readNumber();
    // Digits without a ':' after them were a width, so the scan restarts at start to read them
    // again as one.
    if (i < fmt.size() && fmt[i] == u':') { next = number < 0 ? 0 : static_cast<size_t>(number); ++i; number = -1; }
    else i = start;
    bool left = false;
    if (i < fmt.size() && fmt[i] == u'-') { left = true; ++i; }
    // readNumber gives -1 when there are no digits, so an absent width pads nothing.
    int width = readNumber();
    int precision = -1;
    // A '.' without digits means precision 0.
    if (i < fmt.size() && fmt[i] == u'.') { ++i; precision = readNumber(); if (precision < 0) precision = 0; }
    if (i >= fmt.size()) break;
    char16_t conv = fmt[i];
    // Conversion letters are case-insensitive, so "%S" acts as "%s".
    if (conv >= u'A' && conv <= u'Z') conv = conv - u'A' + u'a';
    if (next >= args.size()) throw EConvertError(u"Format '" + String(fmt) + u"' invalid or incompatible with argument");
    String piece = FormatOne(argv[next++], conv, precision);
    // Width pads with spaces, on the right when '-' is given: "%-5s" of "ab" gives "ab   " and
    // "%5s" gives "   ab". A longer piece is never cut.
    if (width > 0 && piece.size() < static_cast<size_t>(width)) {
      String pad(static_cast<size_t>(width) - piece.size(), u' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

String UpperCase(StringView s) {
  String r(s);
  for (auto& c : r) if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  return r;
}

String LowerCase(StringView s) {
  String r(s);
  for (auto& c : r) if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  return r;
}

// Each CR, LF or CR LF ends a line, and consecutive breaks give empty lines, so "a\n\nb" gives
// "a", "", "b". Text after the last break becomes a final line only when it is not empty.
std::vector<String> SplitLines(StringView text) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as a single break.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Trims every unit up to U+0020, so tabs and control characters go too, while U+00A0 stays.
String Trim(StringView s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return String(s.substr(b, e - b));
}

String TrimRight(StringView s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ') --e;
  return String(s.substr(0, e));
}

String TrimLeft(StringView s) {
  size_t b = 0;
  while (b < s.size() && s[b] <= u' ') ++b;
  return String(s.substr(b));
}

// Texts of unequal length differ at once. Only a to z are folded, so U+00C9 and U+00E9 still
// differ.
bool SameText(StringView a, StringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = x - u'a' + u'A';
    if (y >= u'a' && y <= u'z') y = y - u'a' + u'A';
    if (x != y) return false;
  }
  return true;
}

// Ordinal comparison of UTF-16 units through compare, clamped to -1, 0 or 1.
int CompareStr(StringView a, StringView b) {
  int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
