/*
 * Parses XML bytes into a tree of TSMXMLItem, and broken markup never raises. Parse resets the
 * tree and the encoding state, then Continue walks the document tag by tag. Each step reads a
 * name, the raw attribute text and the text up to the next '<', then closes one item for each '/'
 * that follows. The bytes come whole (LoadFromBytes, LoadFromStream, LoadFromFile, a UTF-16
 * source) or are pulled through FIn, which drops consumed bytes past kCompactAt. OnTag may refuse
 * an element, which SkipElement passes over; OnAfterTag sees each item as it closes and may stop
 * the parse.
 */
#include "import/readers/SMXMLEngine.h"

#include <algorithm>
#include <cstring>

#include "import/ImportExceptions.h"
#include "import/VODUtils.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// A byte of a tag's name: XML names take letters and digits of every
// script, so every byte past ASCII (a part of a UTF-8 character, or a letter
// of an 8-bit page) belongs to the name, as do ".", "-", "_" and ":"; "!"
// and "?" start declarations, comments and processing instructions.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
         c == '-' || c == '.' || c == '!' || c == '?' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Appends a code point as one or two UTF-16 units.
void AppendCodePoint(String& out, char32_t cp) {
  // E.g. U+1F600: after the subtraction 0xF600 gives the high unit 0xD800 + 0x3D = 0xD83D and the
  // low unit 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Appends UTF-8 bytes as UTF-16; a byte that starts no valid sequence is
// taken as the character of that code.
void AppendUtf8(String& out, const char* p, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The lead byte picks how many continuation bytes follow: C2..DF one, E0..EF two, F0..F7
    // three. 80..C1 get none. F8 and above also pass the E0 test, so the next line clears them.
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF8) extra = 0;
    // Keeps the lead's payload bits, masked by 0x1F, 0x0F or 0x07. E.g. C3 A9 gives 0x03, then
    // (0x03 << 6) | 0x29 = 0xE9, which is 'é'.
    char32_t cp = c & (0x3F >> extra);
    // A sequence cut off by the end of the range is invalid, so its lead byte becomes one
    // character on its own.
    bool valid = extra > 0 && i + static_cast<size_t>(extra) < n;
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char d = s[i + static_cast<size_t>(k)];
      if ((d & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Past U+10FFFF or a surrogate half is refused too. Only the lead byte is taken, and its
    // continuation bytes are each tried as leads on the following steps.
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(c);
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

constexpr size_t kSourceBlock = TPullBuffer::kBlock;
// Once the parse stands past this many bytes (1 MiB) of a pulled source, Continue erases what lies
// behind it.
constexpr size_t kCompactAt = 1 << 20;

}  // namespace

// ---- items --------------------------------------------------------------------

TSMXMLItem::TSMXMLItem(TSMXMLItem* parent) : FParent(parent) {
  // The root is level 0 and each child is one deeper; Continue checks this against MaxDepth.
  if (parent != nullptr) Level = parent->Level + 1;
}

TSMXMLItem* TSMXMLItem::AddItem() {
  Items.push_back(std::make_unique<TSMXMLItem>(this));
  return Items.back().get();
}

void TSMXMLItem::Free() {
  if (FParent == nullptr) {
    Items.clear();
    return;
  }
  auto& siblings = FParent->Items;
  // Searched from the back, where an item just closed by the parse stands. After the erase this
  // object no longer exists, so nothing may follow it.
  for (size_t i = siblings.size(); i-- > 0;) {
    if (siblings[i].get() == this) {
      siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));  // destroys this
      return;
    }
  }
}

// The match is case-sensitive, unlike GetItemByTag. The second argument is unused, so every level
// is searched.
TSMXMLItem* TSMXMLItem::GetChild(StringView tag, bool /*expandAllLevels*/) {
  if (TagName == tag) return this;
  for (auto& item : Items)
    if (TSMXMLItem* found = item->GetChild(tag)) return found;
  return nullptr;
}

String TSMXMLItem::GetTagXMLValue() const {
  String s = Value.IsEmpty() || Value.IsNull() ? String() : Value.AsString();
  // An attribute's value is held with the quotes it was written in;
  // element text is the text, quotes and all.
  if (Kind == ikAttribute && !s.empty() && s[0] == u'"') {
    s.erase(0, 1);
    if (!s.empty() && s.back() == u'"') s.pop_back();
  }
  return s;
}

String TSMXMLItem::GetTagValue() const {
  String s = GetTagXMLValue();
  if (!s.empty()) ReplaceHTMLChars(s);
  return s;
}

void TSMXMLItem::ProcessAttributes() {
  if (Attributes.empty()) return;
  String name, value;
  bool inQuotes = false, inValue = false;
  // E.g. for a="1" b="2" the quotes toggle inQuotes and are kept in the value. The blank then adds
  // an item a with the value "1" in its quotes, and the last character closes b the same way;
  // blanks inside quotes stay in the value.
  for (size_t i = 0; i < Attributes.size(); ++i) {
    const char16_t c = Attributes[i];
    const bool last = i + 1 == Attributes.size();
    if (c == u'"') {
      inQuotes = !inQuotes;
      (inValue ? value : name).push_back(c);
    } else if (!inQuotes && c == u'=' && !inValue) {
      inValue = true;
    } else if (inQuotes || !IsBlank(c)) {
      (inValue ? value : name).push_back(c);
    }
    // A pair ends at an unquoted blank or at the last character. While no '=' has come, a blank
    // drops the name read so far.
    if (!inQuotes && (IsBlank(c) || last)) {
      if (!name.empty() && !value.empty()) {
        TSMXMLItem* item = AddItem();
        item->Kind = ikAttribute;
        item->TagName = name;
        item->Value = Variant(value);
      }
      if (!name.empty() && !value.empty()) name.clear(), value.clear(), inValue = false;
      else if (IsBlank(c) && !inValue) name.clear();
    }
  }
  // Cleared so a second call adds no items.
  Attributes.clear();
}

bool FindAttribute(StringView attributes, StringView name, String& value) {
  size_t i = 0;
  const size_t n = attributes.size();
  while (i < n) {
    while (i < n && (IsBlank(attributes[i]) || attributes[i] == u'/' || attributes[i] == u'?')) ++i;
    const size_t nameStart = i;
    while (i < n && !IsBlank(attributes[i]) && attributes[i] != u'=') ++i;
    const StringView found = attributes.substr(nameStart, i - nameStart);
    while (i < n && IsBlank(attributes[i])) ++i;
    if (i >= n || attributes[i] != u'=') {
      // A character that starts no name, such as a stray '=', is stepped over so the loop always
      // advances.
      if (i == nameStart) ++i;
      continue;
    }
    ++i;
    while (i < n && IsBlank(attributes[i])) ++i;
    if (i >= n) return false;
    const char16_t quote = attributes[i];
    size_t start = i, end;
    if (quote == u'"' || quote == u'\'') {
      start = i + 1;
      end = attributes.find(quote, start);
      // An unclosed quote runs to the end; i then passes n and the loop ends.
      if (end == StringView::npos) end = n;
      i = end + 1;
    } else {
      while (i < n && !IsBlank(attributes[i])) ++i;
      end = i;
    }
    if (found == name) {
      value.assign(attributes.substr(start, end - start));
      return true;
    }
  }
  return false;
}

void DecodeXmlEntities(String& text) {
  size_t amp = text.find(u'&');
  if (amp == String::npos) return;
  String out(text, 0, amp);
  size_t i = amp;
  while (i < text.size()) {
    if (text[i] != u'&') {
      out.push_back(text[i++]);
      continue;
    }
    const size_t semi = text.find(u';', i + 1);
    // An '&' with no ';' within 12 characters is copied as it stands, e.g. in "AT&T".
    if (semi == String::npos || semi - i > 12) {
      out.push_back(text[i++]);
      continue;
    }
    const StringView name = StringView(text).substr(i + 1, semi - i - 1);
    char32_t cp = 0;
    bool ok = true;
    if (name == u"amp") cp = u'&';
    else if (name == u"lt") cp = u'<';
    else if (name == u"gt") cp = u'>';
    else if (name == u"quot") cp = u'"';
    else if (name == u"apos") cp = u'\'';
    else if (name.size() > 1 && name[0] == u'#') {
      const bool hex = name[1] == u'x' || name[1] == u'X';
      const StringView digits = name.substr(hex ? 2 : 1);
      ok = !digits.empty();
      for (char16_t c : digits) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        // Checked before each multiply, so cp cannot overflow: at most 0x10FFFF times 16 plus 15
        // fits in 32 bits.
        if (d < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
      }
      // &#0;, surrogates and values past U+10FFFF are refused. E.g. "&#x41;" and "&#65;" both give
      // 'A'.
      ok = ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    } else {
      ok = false;
    }
    // Only the '&' is copied; the rest of the would-be reference follows unchanged on the next
    // steps.
    if (!ok) {
      out.push_back(text[i++]);
      continue;
    }
    AppendCodePoint(out, cp);
    i = semi + 1;
  }
  text = std::move(out);
}

// ---- the engine ---------------------------------------------------------------

TSMXMLEngine::TSMXMLEngine(TComponent* owner) : TComponent(owner), FRoot(std::make_unique<TSMXMLItem>()) {
  // The buffer holds what came before the compaction point, the token
  // before and the one being read: beyond that a single token is past the
  // bound, refused before it is read whole.
  FIn.BeforePull = [](size_t held) {
    if (held > kCompactAt + 2 * kMaxValueBytes) RaiseValueTooLarge(String());
  };
}
TSMXMLEngine::~TSMXMLEngine() = default;

std::string NormalizeXmlBytes(std::string bytes, bool& utf8) {
  size_t markLength = 0;
  const TByteOrderMark mark = DetectByteOrderMark(bytes.data(), bytes.size(), &markLength);
  // Any mark sets utf8, since UTF-16 is turned into UTF-8 as well. Without a mark the bytes are
  // unchanged, and Decode settles their encoding from the declaration or ForceUtf8.
  utf8 = mark != TByteOrderMark::None;
  if (mark == TByteOrderMark::Utf8) return bytes.substr(markLength);
  if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE)
    return StringToUtf8(Utf16Text(std::string_view(bytes).substr(markLength), mark));
  return bytes;
}

void TSMXMLEngine::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(0, stream);
}

void TSMXMLEngine::LoadFromStream(Int64 size, TStream& stream) {
  const Int64 available = stream.Size() - stream.Position();
  // size is used as the stream position where reading stops. E.g. at position 100 with size 500
  // and 1000 bytes left, 400 are read; a size at or before the position reads nothing.
  const Int64 wanted = size != 0 ? std::min(size - stream.Position(), available) : available;
  std::string bytes(static_cast<size_t>(std::max<Int64>(wanted, 0)), '\0');
  // A short read shrinks the buffer to what was actually read.
  if (!bytes.empty()) bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<Int64>(bytes.size()))));
  LoadFromBytes(bytes);
}

void TSMXMLEngine::LoadFromBytes(std::string_view bytes) {
  FIn.Bytes = NormalizeXmlBytes(std::string(bytes), FUtf8);
  // No source is attached, so Has and Find see only these bytes and the buffer is never compacted.
  FIn.Close();
  Parse();
}

void TSMXMLEngine::LoadFromSource(const TXMLSource& source) {
  // A UTF-16 document is read whole and turned into UTF-8; any other is
  // parsed as it arrives.
  FIn.Bytes.assign(4, '\0');
  // Up to four bytes tell any byte order mark; a shorter document yields fewer.
  FIn.Bytes.resize(source(FIn.Bytes.data(), 4));
  size_t markLength = 0;
  const TByteOrderMark mark = DetectByteOrderMark(FIn.Bytes.data(), FIn.Bytes.size(), &markLength);
  if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE) {
    char block[kSourceBlock];
    // UTF-16 cannot be scanned bytewise for '<' and '>', so it is gathered whole and converted
    // before parsing.
    for (size_t got; (got = source(block, sizeof block)) > 0;) FIn.Bytes.append(block, got);
    FIn.Bytes = NormalizeXmlBytes(std::move(FIn.Bytes), FUtf8);
    FIn.Close();
  } else {
    FUtf8 = mark == TByteOrderMark::Utf8;
    if (FUtf8) FIn.Bytes.erase(0, markLength);
    // The first bytes already read stay in the buffer; the rest is pulled as Has and Find ask for
    // it.
    FIn.Open(source);
  }
  Parse();
  FIn.Close();
}

size_t TSMXMLEngine::Find(char c, size_t from) {
  const size_t at = FIn.Find(c, from);
  // npos becomes the buffer's size. Then Find(...) + 1 past the end gives size + 1, which Has
  // rejects, so callers need no special case.
  return at == std::string::npos ? FIn.Bytes.size() : at;
}

size_t TSMXMLEngine::Find(std::string_view text, size_t from) {
  const size_t at = FIn.Find(text, from);
  return at == std::string::npos ? FIn.Bytes.size() : at;
}

namespace {

// An element's text grows by each piece between its inner tags: the whole
// is bounded as one piece is.
void AppendText(TSMXMLItem& item, const String& text) {
  if (item.Value.IsEmpty()) {
    item.Value = Variant(text);
    return;
  }
  const String before = item.Value.AsString();
  if (before.size() + text.size() > kMaxValueBytes) RaiseValueTooLarge(String());
  item.Value = Variant(before + text);
}

}  // namespace

void TSMXMLEngine::Decode(size_t from, size_t to, String& out) const {
  out.clear();
  if (to <= from) return;
  // A single range longer than kMaxValueBytes raises before it is decoded.
  if (to - from > kMaxValueBytes) RaiseValueTooLarge(String());
  const char* p = FIn.Bytes.data() + from;
  const size_t n = to - from;
  // A byte order mark, a declared UTF-8 encoding or ForceUtf8 chooses UTF-8. Otherwise the
  // declared code page is used, and without one the ANSI code page.
  if (FUtf8 || FDeclaredUtf8 || ForceUtf8)
    AppendUtf8(out, p, n);
  else
    out = FCodePage != 0 ? CodePageToString(std::string_view(p, n), FCodePage) : AnsiToString(std::string_view(p, n));
}

size_t TSMXMLEngine::SkipElement(size_t from) {
  // Depth starts at 1 for the refused element. Each opening tag deepens it and each closing tag
  // lowers it, while <!...>, <?...> and self-closing tags leave it alone. E.g. "<b/><c></c></a>"
  // after a: b adds nothing, c goes to 2 and back to 1, and </a> reaches 0.
  int depth = 1;
  size_t pos = from;
  while (Has(pos)) {
    pos = Find('<', pos);
    if (!Has(pos)) return pos;
    const bool closing = Has(pos + 1) && FIn.Bytes[pos + 1] == '/';
    const bool special = Has(pos + 1) && (FIn.Bytes[pos + 1] == '!' || FIn.Bytes[pos + 1] == '?');
    const size_t end = Find('>', pos);
    if (closing) {
      --depth;
    } else if (!special) {
      const bool selfClosing = end < FIn.Bytes.size() && end > pos && FIn.Bytes[end - 1] == '/';
      if (!selfClosing) ++depth;
    }
    pos = end + 1;
    if (depth == 0) break;
  }
  // The text after the element's end up to the next '<' is passed over as well.
  const size_t next = Find('<', pos);
  return next + 1;
}

void TSMXMLEngine::Parse() {
  // The tree and the declared encoding are reset, so one engine can load several documents in
  // turn.
  FRoot->Items.clear();
  FRoot->TagName.clear();
  FRoot->Value = Variant();
  FRoot->Attributes.clear();
  FDeclaredUtf8 = false;
  FCodePage = 0;
  // Anything before the first '<' is ignored, and a document with no '<' leaves the root empty.
  FPos = Find('<', 0);
  if (!Has(FPos)) return;
  ++FPos;
  FCurrent = nullptr;
  FFirst = true;
  Continue();
}

void TSMXMLEngine::Continue() {
  size_t pos = FPos;
  TSMXMLItem* current = FCurrent;
  bool first = FFirst;
  // Stops at the end, when '<' is the last byte, or at a NUL byte.
  while (Has(pos + 1) && FIn.Bytes[pos] != '\0') {
    // Erasing shifts every index. That is sound here because pos is the only index kept from one
    // step to the next.
    if (pos > kCompactAt && FIn.HasSource()) {
      FIn.Bytes.erase(0, pos);
      pos = 0;
    }
    const size_t start = pos;
    bool isComment = false, isCData = false;
    size_t nameEnd = start;
    size_t textFrom = start, textTo = start;
    size_t next;  // the index after the '<' that follows the tag's text
    bool selfClosing = false;
    FAttributes.clear();
    if (Has(start + 7) && FIn.Bytes.compare(start, 8, "![CDATA[") == 0) {
      isCData = true;
      FName = u"![CDATA[";
      textFrom = start + 8;
      textTo = Find("]]>", textFrom);
      // The '>' of "]]>" reads next as a nameless tag whose text joins the
      // section's parent.
      next = textTo + 2 < FIn.Bytes.size() ? textTo + 2 : FIn.Bytes.size();
    } else {
      while (Has(nameEnd) && IsNameChar(FIn.Bytes[nameEnd])) ++nameEnd;
      // Decoded as the document's text is: a name beyond ASCII is read in
      // the document's own character set.
      Decode(start, nameEnd, FName);
      // A name starting with "!--" marks a comment. Its name and value are both the text from
      // "!--" through the closing "--", without the '>'. A following '<' is consumed so the next
      // step starts at a tag.
      if (FIn.Bytes.compare(start, std::min<size_t>(3, nameEnd - start), "!--") == 0 && nameEnd - start >= 3) {
        isComment = true;
        const size_t end = Find("-->", nameEnd);
        Decode(start, std::min(end + 2, FIn.Bytes.size()), FText);
        FName = FText;
        next = std::min(end + 3, FIn.Bytes.size());
        while (Has(next) && IsBlank(static_cast<char16_t>(FIn.Bytes[next]))) ++next;
        if (Has(next) && FIn.Bytes[next] == '<') ++next;
        textFrom = textTo = next;
      } else {
        // Attribute text runs to the '>' or to a '/' outside double quotes, so href="a/b" does not
        // end the tag; single quotes are not tracked.
        size_t a = nameEnd;
        bool quoted = false;
        while (Has(a)) {
          const char c = FIn.Bytes[a];
          if (c == '"') quoted = !quoted;
          if (c == '>' || (c == '/' && !quoted)) break;
          ++a;
        }
        Decode(nameEnd, std::min(a, FIn.Bytes.size()), FAttributes);
        selfClosing = Has(a) && FIn.Bytes[a] == '/';
        if (selfClosing) {
          textFrom = textTo = a;
          next = Find('<', a) + 1;
        } else {
          textFrom = a;
          while (Has(textFrom) && FIn.Bytes[textFrom] == '>') ++textFrom;
          textTo = Find('<', textFrom);
          next = textTo + 1;
        }
      }
    }
    if (!isComment) Decode(textFrom, std::min(textTo, FIn.Bytes.size()), FText);
    if (FName.empty() && !isCData) {
      // A nameless tag only gives its text to the current item.
      if (current != nullptr && !FText.empty()) AppendText(*current, FText);
      // A '<' followed by a blank or a stray '>' yields no name; this keeps the loop from standing
      // still.
      if (next <= pos) next = pos + 1;  // always move on
    } else {
      bool accept = true;
      TSMXMLItem* node = nullptr;
      // The first named tag becomes the root itself, without OnTag. With a "<?xml ...?>"
      // declaration the root is the declaration, and the document element becomes its child.
      if (first) {
        node = FRoot.get();
        first = false;
      } else {
        if (OnTag) OnTag(this, current, FName, FText, FAttributes, accept);
        if (accept) {
          // Items up to level MaxDepth are kept; a child of one at MaxDepth raises.
          if (current != nullptr && current->Level >= MaxDepth)
            throw EXMLNestedTooDeep(Format(u"its elements nest deeper than %d levels", {MaxDepth}));
          // Once every item has closed, current is null, and a further tag is added under the
          // root.
          node = current != nullptr ? current->AddItem() : FRoot->AddItem();
        }
      }
      if (accept) {
        node->TagName = FName;
        if (!FText.empty()) AppendText(*node, FText);
        if (isComment || isCData) {
          node->Kind = isComment ? ikComment : ikCDATA;
        } else {
          node->Kind = ikProperty;
          // Only an element becomes the current item, so the tags after it nest under it; comments
          // and CDATA sections never do.
          current = node;
          if (!FAttributes.empty()) {
            node->Attributes = FAttributes;
            if (AttributesAutoProcess) node->ProcessAttributes();
          }
          if (selfClosing && node != FRoot.get()) {
            // "<a/>" closes at once.
            current = node->ParentItem();
            // current already points at the parent, so the handler may free the node.
            bool cancel = false;
            if (OnAfterTag) OnAfterTag(this, node, cancel);
            if (cancel) return;
          }
          // The encoding affects only the tags after this one; the declaration itself was decoded
          // as before.
          if (SameText(FName, u"?xml")) {
            String encoding;
            if (FindAttribute(FAttributes, u"encoding", encoding)) {
              while (!encoding.empty() && (encoding.back() == u'"' || encoding.back() == u'?')) encoding.pop_back();
              // A name no page is known by leaves the ANSI code page.
              const int page = CodePageOfEncodingName(StringView(encoding));
              if (page == CP_UTF8) FDeclaredUtf8 = true;
              else FCodePage = page;
            }
          }
        }
      } else if (!selfClosing && !isComment && !isCData) {
        // Refused with all its content: OnTag is not called for its descendants and none of them
        // is built.
        next = SkipElement(textTo);
      }
    }
    pos = next;
    // Closing tags: each "/" here closes the current item.
    bool cancel = false;
    // Each '/' right after a '<' closes the innermost open item, whatever name the closing tag
    // gives.
    while (Has(pos) && FIn.Bytes[pos] == '/') {
      if (current == nullptr) {
        // A closing tag with nothing open is passed over.
        pos = Find('<', pos) + 1;
        continue;
      }
      TSMXMLItem* closed = current;
      // The parent is taken before OnAfterTag, so the handler may free the closed item.
      current = current->ParentItem();
      if (OnAfterTag) OnAfterTag(this, closed, cancel);
      if (cancel) return;
      pos = Find('<', pos) + 1;
    }
  }
}

TSMXMLItem* TSMXMLEngine::GetItemByTag(TSMXMLItem* root, StringView tag) const {
  TSMXMLItem* from = root != nullptr ? root : FRoot.get();
  // Case-insensitive, unlike TSMXMLItem::GetChild.
  if (SameText(from->TagName, tag)) return from;
  for (auto& item : from->Items)
    if (TSMXMLItem* found = GetItemByTag(item.get(), tag)) return found;
  return nullptr;
}
