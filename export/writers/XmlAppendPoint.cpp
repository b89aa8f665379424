#include "export/writers/XmlAppendPoint.h"

#include <algorithm>

#include "export/ExportMessages.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/XmlReader.h"

using namespace SME;

namespace {

// The head and the tail of a document are read this far: an export's own
// prolog and closing tags take a few hundred bytes.
constexpr UInt64 kSpan = 1 << 16;

using TEncoding = TMarkupOutput::TEncoding;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsNameUnit(char16_t c) { return !IsSpace(c) && c != u'/' && c != u'>' && c != u'<' && c != u'=' && c != 0; }
bool At(const String& text, size_t p, StringView what) { return text.compare(p, what.size(), what) == 0; }

// The bytes of the document as code units: one byte each, or one UTF-16LE
// pair each. Every byte the markup is cut at is ASCII in each encoding
// written here, and no byte of a multi-byte character is one of them.
String Units(std::span<const Byte> bytes, size_t unit) {
  String out;
  out.reserve(bytes.size() / unit);
  for (size_t i = 0; i + unit <= bytes.size(); i += unit)
    out += unit == 1 ? static_cast<char16_t>(bytes[i]) : static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return out;
}

// Past a comment or processing instruction at p; npos when none is there or
// it does not end. A comment holds no "--".
size_t SkipCommentOrInstruction(const String& text, size_t p) {
  if (At(text, p, u"<!--")) {
    const size_t dashes = text.find(u"--", p + 4);
    return dashes != String::npos && At(text, dashes, u"-->") ? dashes + 3 : String::npos;
  }
  if (At(text, p, u"<?") && p + 2 < text.size() && IsNameUnit(text[p + 2])) {
    const size_t end = text.find(u"?>", p + 2);
    return end == String::npos ? end : end + 2;
  }
  return String::npos;
}

// Past a document type declaration at p, its internal subset with its
// quoted texts and comments included; npos when it does not end.
size_t SkipDoctype(const String& text, size_t p) {
  bool subset = false;
  for (p += 9; p < text.size(); ++p) {
    const char16_t c = text[p];
    if (c == u'"' || c == u'\'') {
      p = text.find(c, p + 1);
      if (p == String::npos) return p;
    } else if (subset && c == u'<' && (At(text, p, u"<!--") || At(text, p, u"<?"))) {
      p = SkipCommentOrInstruction(text, p);
      if (p == String::npos) return p;
      --p;
    } else if (c == u'[') {
      subset = true;
    } else if (c == u']') {
      subset = false;
    } else if (c == u'>' && !subset) {
      return p + 1;
    }
  }
  return String::npos;
}

// The root element's name, from the head of the document; empty when the
// head holds no start tag after the prolog.
String RootName(const String& head) {
  size_t p = 0;
  while (p < head.size()) {
    if (IsSpace(head[p])) {
      ++p;
    } else if (At(head, p, u"<!--") || At(head, p, u"<?")) {
      p = SkipCommentOrInstruction(head, p);
    } else if (At(head, p, u"<!DOCTYPE")) {
      p = SkipDoctype(head, p);
    } else if (head[p] == u'<') {
      size_t end = p + 1;
      while (end < head.size() && IsNameUnit(head[end])) ++end;
      return end < head.size() ? head.substr(p + 1, end - p - 1) : String();
    } else {
      return {};
    }
  }
  return {};
}

// Whether an end tag of the name starts at p, and where it ends.
size_t EndTagEnd(const String& text, size_t p, StringView name) {
  if (!At(text, p, u"</") || !At(text, p + 2, name)) return String::npos;
  size_t q = p + 2 + name.size();
  while (q < text.size() && IsSpace(text[q])) ++q;
  return q < text.size() && text[q] == u'>' ? q + 1 : String::npos;
}

// Whether only white space, comments and processing instructions stand
// from p to the end.
bool OnlyMiscFrom(const String& text, size_t p) {
  while (p < text.size()) {
    if (IsSpace(text[p])) ++p;
    else if ((p = SkipCommentOrInstruction(text, p)) == String::npos) return false;
  }
  return true;
}

}  // namespace

TXmlAppendPoint FindXmlAppendPoint(TStream& stream, StringView rootTag, StringView innerTag, const String& fileName) {
  stream.SetPosition(0);
  TByteReader reader(stream);
  const UInt64 size = reader.Size();
  TXmlAppendPoint point;
  const TByteOrderMark mark = ReadByteOrderMark(reader);
  const UInt64 start = reader.Position();
  if (mark == TByteOrderMark::Utf16BE)
    throw EFCreateError(Format(strMergeEncoding, {fileName, String(u"UTF-16 big-endian")}));
  const size_t unit = mark == TByteOrderMark::Utf16LE ? 2 : 1;
  const String head = Units(reader.Bytes(static_cast<size_t>(std::min(kSpan, size - start))), unit);
  if (mark == TByteOrderMark::Utf16LE) {
    point.Encoding = TEncoding::Utf16LE;
  } else if (mark == TByteOrderMark::None) {
    const String name = XmlDeclaredEncoding(head);
    const String upper = UpperCase(name);
    if (!name.empty() && upper != u"UTF-8" && upper != u"UTF8") {
      point.CodePage = CodePageOfEncodingName(StringView(name));
      if (point.CodePage == 0) throw EFCreateError(Format(strMergeEncoding, {fileName, name}));
      point.Encoding = TEncoding::CodePage;
    }
  }

  const String root = RootName(head);
  if (root.empty()) throw EFCreateError(Format(strMergeNoEndTag, {fileName}));
  if (!rootTag.empty() && root != rootTag)
    throw EFCreateError(Format(strMergeOtherRoot, {fileName, root, String(rootTag)}));
  // The tail, from a whole code unit.
  UInt64 tailStart = size - std::min(kSpan, size - start);
  tailStart += (tailStart - start) % unit;
  reader.Seek(tailStart);
  const String tail = Units(reader.Bytes(static_cast<size_t>(size - tailStart)), unit);
  // The root's end tag: the last one followed by nothing but comments,
  // instructions and white space (an end tag inside a trailing comment is
  // followed by the comment's rest).
  size_t end = String::npos;
  for (size_t p = tail.rfind(u"</"); p != String::npos; p = p == 0 ? String::npos : tail.rfind(u"</", p - 1)) {
    const size_t after = EndTagEnd(tail, p, root);
    if (after != String::npos && OnlyMiscFrom(tail, after)) {
      end = p;
      break;
    }
  }
  if (end != String::npos && !innerTag.empty()) {
    // The records element closes right before the root.
    size_t close = end;
    while (close > 0 && IsSpace(tail[close - 1])) --close;
    const size_t open = close == 0 ? String::npos : tail.rfind(u'<', close - 1);
    end = open != String::npos && EndTagEnd(tail, open, innerTag) == close ? open : String::npos;
  }
  if (end == String::npos) throw EFCreateError(Format(strMergeNoEndTag, {fileName}));
  point.At = tailStart + end * unit;
  return point;
}
