/*
 * Encodes bytes as hexadecimal text, high nibble first; BytesToHex runs AppendBytesAsHex on an
 * empty text.
 */
#include "platform/rtl/HexText.h"

void AppendBytesAsHex(String& out, std::span<const Byte> bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  // Reserves two units per byte up front.
  out.reserve(out.size() + bytes.size() * 2);
  for (Byte b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
}

String BytesToHex(std::span<const Byte> bytes) {
  String out;
  AppendBytesAsHex(out, bytes);
  return out;
}
