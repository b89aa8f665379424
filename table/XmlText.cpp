/*
 * Encodes text for XML attribute values and content, and finds where a UTF-16 string holds a code
 * unit that no XML 1.0 document may hold. The writer encodes every attribute value with XMLEncode,
 * and callers run FirstNonXmlCharacter first to refuse such text.
 */
#include "table/XmlText.h"

#include <algorithm>

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";

// Drops leading zero digits and writes at most four, so 0x1 gives "&#x1;" and 0x1F gives "&#x1f;";
// the value must fit in 16 bits.
void AppendHexReference(String& out, unsigned value) {
  out += u"&#x";
  int shift = 12;
  while (shift > 0 && (value >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += HexDigits[(value >> shift) & 0xF];
  out += u';';
}

}  // namespace

String XMLEncode(StringView text) {
  String out;
  out.reserve(text.size());
  for (WideChar c : text) {
    switch (c) {
      case u'&': out += u"&#x26;"; break;
      case u'\'': out += u"&#x27;"; break;
      case u'"': out += u"&#x22;"; break;
      case u'<': out += u"&#x3c;"; break;
      case u'>': out += u"&#x3e;"; break;
      case u'\r': out += u"&#13;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\t': out += u"&#9;"; break;
      default:
        if (c < 0x20) AppendHexReference(out, c);
        else out += c;
    }
  }
  return out;
}

size_t FirstNonXmlCharacter(StringView text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const WideChar c = text[i];
    // Most text leaves at this first test.
    if (c >= 0x20 && c < 0xD800) continue;
    if (c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0xE000 && c < 0xFFFE)) continue;
    // A high surrogate followed by a low one is a valid pair and both are skipped; a lone half of
    // either kind falls through and is reported.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ++i;
      continue;
    }
    return i;
  }
  return StringView::npos;
}
