/*
 * Creates, prints and parses identifiers. CreateGUID draws two 64-bit words from one shared,
 * mutex-guarded generator, lays their bits into the four fields, and forces the version and
 * variant bits. GUIDToString and StringToGUID convert between the fields and the braced
 * 38-character form, writing D1 to D3 as big-endian hex and D4 byte by byte.
 */
#include "platform/rtl/Guid.h"

#include <mutex>
#include <random>

#include "platform/rtl/Exceptions.h"

namespace {

UInt64 RandomWord() {
  // One generator seeded from the system's entropy; drawing is serialised
  // so threads never share a half-updated state.
  static std::mutex lock;
  // Static locals are initialised once and thread-safely, so the random device seeds the engine
  // only on the first call.
  static std::mt19937_64 engine{std::random_device{}()};
  const std::lock_guard guard(lock);
  return engine();
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

TGUID CreateGUID() {
  const UInt64 high = RandomWord();
  const UInt64 low = RandomWord();
  TGUID guid;
  // D1 takes the top 32 bits of high and D2 bits 16 to 31. D3 keeps the low 12 bits and gets 4 as
  // its top nibble, so it always prints as 4xxx.
  guid.D1 = static_cast<LongWord>(high >> 32);
  guid.D2 = static_cast<Word>(high >> 16);
  guid.D3 = static_cast<Word>((high & 0x0FFF) | 0x4000);  // version 4
  for (int k = 0; k < 8; ++k) guid.D4[k] = static_cast<Byte>(low >> (8 * (7 - k)));
  // The top two bits of D4[0] become 10, so the fourth group always starts with 8, 9, A or B.
  guid.D4[0] = static_cast<Byte>((guid.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

String GUIDToString(const TGUID& guid) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  String text = u"{";
  auto put = [&](UInt64 value, int digits) {
    // Digits come out most significant first: put(0x2A, 4) gives "002A".
    for (int k = digits - 1; k >= 0; --k) text.push_back(static_cast<char16_t>(Hex[(value >> (4 * k)) & 0xF]));
  };
  put(guid.D1, 8);
  text.push_back(u'-');
  put(guid.D2, 4);
  text.push_back(u'-');
  put(guid.D3, 4);
  text.push_back(u'-');
  put(guid.D4[0], 2);
  put(guid.D4[1], 2);
  text.push_back(u'-');
  for (int k = 2; k < 8; ++k) put(guid.D4[k], 2);
  text.push_back(u'}');
  return text;
}

TGUID StringToGUID(StringView text) {
  // Positions of the 32 digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  static constexpr size_t Dashes[] = {9, 14, 19, 24};
  // Only the exact braced form passes: 38 units, braces at both ends, and dashes at 9, 14, 19 and
  // 24.
  bool ok = text.size() == 38 && text.front() == u'{' && text.back() == u'}';
  for (size_t d : Dashes) ok = ok && text[d] == u'-';
  Byte bytes[16] = {};
  int n = 0;
  // Walks the digits two at a time and skips the dash positions. i stops before the closing brace,
  // so exactly 16 bytes are filled when every pair is hex; for example, "3F" at 1 and 2 gives
  // bytes[0] = 0x3F.
  for (size_t i = 1; ok && i + 1 < text.size(); ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    ok = hi >= 0 && lo >= 0;
    if (ok) bytes[n++] = static_cast<Byte>(hi * 16 + lo);
    ++i;
  }
  // Any failure (length, brace, dash or non-hex digit) raises the same EConvertError quoting the
  // whole text.
  if (!ok) throw EConvertError(u"'" + String(text) + u"' is not a valid GUID value");
  TGUID guid;
  // Bytes are reassembled big-endian, in GUIDToString's output order, so
  // StringToGUID(GUIDToString(g)) == g.
  guid.D1 = (LongWord{bytes[0]} << 24) | (LongWord{bytes[1]} << 16) | (LongWord{bytes[2]} << 8) | bytes[3];
  guid.D2 = static_cast<Word>((bytes[4] << 8) | bytes[5]);
  guid.D3 = static_cast<Word>((bytes[6] << 8) | bytes[7]);
  for (int k = 0; k < 8; ++k) guid.D4[k] = bytes[8 + k];
  return guid;
}

String CreateGUIDStr() { return GUIDToString(CreateGUID()); }
