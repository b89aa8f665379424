#include "platform/rtl/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <tuple>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Separates a name's namespace, local part and prefix in what the parser
// hands over; no XML name or namespace holds it.
constexpr char NamespaceSeparator = '\x01';
constexpr int CP_UTF16BE = 1201;
// A declaration longer than this is no declaration the program reads.
constexpr size_t MaxDeclarationBytes = 4096;

constexpr char16_t SNotWellFormed[] = u"The XML document is not well formed at line %d, column %d: %s";
constexpr char16_t SUnknownCharset[] = u"The XML document is written in the character set '%s', which cannot be read";
constexpr char16_t SCharsetContradicts[] =
    u"The XML document is written in %s but its declaration names the character set '%s'";
constexpr char16_t SNotInCharset[] =
    u"The XML document holds a byte that is no character of its character set '%s' (line %d)";
constexpr char16_t SCutCharacter[] = u"The XML document in UTF-16 ends inside a character";
constexpr char16_t STooDeep[] = u"The elements at line %d, column %d are nested deeper than %d levels";
constexpr char16_t STooLong[] = u"A value at line %d, column %d is longer than %d bytes";

// Most names and values are ASCII: their bytes are their units. Checked
// eight bytes at a time, then widened in a loop the compiler vectorises.
void AssignUtf8(String& out, std::string_view s) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const size_t size = s.size();
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < size; ++i) {
    if (bytes[i] >= 0x80) {
      out = Utf8ToString(s);
      return;
    }
  }
  out.resize(size);
  char16_t* units = out.data();
  for (i = 0; i < size; ++i) units[i] = bytes[i];
}

bool IsUtf16Name(StringView upper) {
  return upper == u"UTF-16" || upper == u"UTF-16LE" || upper == u"UTF-16BE" || upper == u"UCS-2" ||
         upper == u"ISO-10646-UCS-2";
}

// Code pages whose bytes mean what earlier shifts said: read whole, as a
// piece cut anywhere could start in the wrong state.
bool IsStatefulCodePage(int page) { return (page >= 50220 && page <= 50229) || page == 52936 || page == 65000; }

}  // namespace

String XmlDeclaredEncoding(StringView text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  if (!text.starts_with(u"<?xml") || text.size() < 6 || !blank(text[5])) return String();
  const StringView decl = text.substr(0, text.find(u"?>"));
  const size_t at = decl.find(u"encoding");
  if (at == StringView::npos) return String();
  size_t i = at + 8;
  auto blanks = [&] {
    while (i < decl.size() && blank(decl[i])) ++i;
  };
  blanks();
  if (i >= decl.size() || decl[i] != u'=') return String();
  ++i;
  blanks();
  if (i >= decl.size() || (decl[i] != u'"' && decl[i] != u'\'')) return String();
  const size_t end = decl.find(decl[i], i + 1);
  if (end == StringView::npos) return String();
  return String(decl.substr(i + 1, end - i - 1));
}

// The document's bytes as UTF-8, piece by piece: passed through when they
// are UTF-8, else decoded by the platform's tables.
struct TXmlReader::TInput {
  TByteReader& Reader;
  size_t Block;
  int CodePage = CP_UTF8;
  std::string Raw;  // read and not yet handed on (or decoded)
  std::string Out;  // the last decoded piece
  String Declared;  // the set's name as the declaration gives it
  Int64 LinesBefore = 0;
  Int64 SkippedLines = 0, SkippedColumns = 0;  // blanks left out before the declaration
  bool RawPending = false;

  TInput(TByteReader& reader, size_t block) : Reader(reader), Block(std::max<size_t>(block, 1)) {}

  bool Take() {
    if (Reader.AtEnd()) return false;
    const auto bytes = Reader.Bytes(static_cast<size_t>(std::min<UInt64>(Reader.Remaining(), Block)));
    Raw.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

  // Reads enough to tell the character set and sets CodePage; the bytes
  // read stay to be handed on, without the byte-order mark.
  void Detect() {
    while (Raw.size() < 4 && Take()) {
    }
    size_t markLength = 0;
    const TByteOrderMark mark = DetectByteOrderMark(Raw.data(), Raw.size(), &markLength);
    TByteOrderMark order = mark;
    // Without a mark, a document in UTF-16 starts with "<" (the declaration's
    // or the root's) as one of its first two bytes, the other zero: UTF-8
    // holds no zero byte.
    if (mark == TByteOrderMark::None && Raw.size() >= 2) {
      if (Raw[0] != 0 && Raw[1] == 0) order = TByteOrderMark::Utf16LE;
      else if (Raw[0] == 0 && Raw[1] != 0) order = TByteOrderMark::Utf16BE;
    }
    Raw.erase(0, markLength);
    const bool wide = order == TByteOrderMark::Utf16LE || order == TByteOrderMark::Utf16BE;
    SkipBlanksBeforeDeclaration(wide ? (order == TByteOrderMark::Utf16LE ? 1 : 2) : 0);
    // The declaration's text, read as far as its end; its markup is ASCII.
    String decl;
    for (;;) {
      const std::string_view head = std::string_view(Raw).substr(0, MaxDeclarationBytes);
      decl = wide ? Utf16Text(head, order) : String(head.begin(), head.end());
      const bool more = Raw.size() <= MaxDeclarationBytes && !Reader.AtEnd();
      if (decl.size() < 5 && StringView(u"<?xml").starts_with(decl) && more) {
        Take();
        continue;
      }
      if (!decl.starts_with(u"<?xml")) {
        decl.clear();
        break;
      }
      const size_t end = decl.find(u"?>");
      if (end != String::npos) {
        decl.resize(end);
        break;
      }
      if (!more) break;
      Take();
    }
    const String declared = XmlDeclaredEncoding(decl);
    const String upper = UpperCase(declared);
    if (wide) {
      if (!declared.empty() && !IsUtf16Name(upper))
        throw XmlException(Format(SCharsetContradicts, {u"UTF-16", declared}), -1, 1, 1);
      CodePage = order == TByteOrderMark::Utf16LE ? CP_UTF16LE : CP_UTF16BE;
      return;
    }
    if (declared.empty()) return;  // UTF-8
    if (IsUtf16Name(upper)) throw XmlException(Format(SCharsetContradicts, {u"8-bit characters", declared}), -1, 1, 1);
    const int page = CodePageOfEncodingName(StringView(declared));
    if (page == 0) throw XmlException(Format(SUnknownCharset, {declared}), -1, 1, 1);
    if (mark == TByteOrderMark::Utf8 && page != CP_UTF8)
      throw XmlException(Format(SCharsetContradicts, {u"UTF-8", declared}), -1, 1, 1);
    CodePage = page;
    Declared = declared;
  }

  // Blank lines before a declaration: the parser takes a declaration only
  // as the document's very first characters. wide: 0 for 8-bit units, 1
  // for UTF-16 little-endian, 2 big-endian. What is left out is counted
  // for the lines and columns told.
  void SkipBlanksBeforeDeclaration(int wide) {
    const size_t unit = wide == 0 ? 1 : 2;
    auto unitAt = [&](size_t at) -> char16_t {
      const auto b0 = static_cast<unsigned char>(Raw[at]);
      if (wide == 0) return b0;
      const auto b1 = static_cast<unsigned char>(Raw[at + 1]);
      return static_cast<char16_t>(wide == 1 ? b0 | b1 << 8 : b0 << 8 | b1);
    };
    auto have = [&](size_t bytes) {
      while (Raw.size() < bytes && Take()) {
      }
      return Raw.size() >= bytes;
    };
    size_t at = 0;
    Int64 lines = 0, column = 0;
    for (; have(at + unit); at += unit) {
      const char16_t c = unitAt(at);
      if (c == u'\n') {
        ++lines;
        column = 0;
      } else if (c == u' ' || c == u'\t' || c == u'\r') {
        ++column;
      } else {
        break;
      }
    }
    if (at == 0 || !have(at + 5 * unit)) return;
    for (size_t i = 0; i < 5; ++i) {
      if (unitAt(at + i * unit) != u"<?xml"[i]) return;
    }
    Raw.erase(0, at);
    SkippedLines = lines;
    SkippedColumns = column;
  }

  // The next piece, valid until the next call; false after the last.
  bool Next(std::string_view& piece) {
    if (CodePage == CP_UTF8) {
      if (!RawPending) {
        RawPending = true;
        if (!Raw.empty()) {
          piece = Raw;
          return true;
        }
      }
      Raw.clear();
      if (Reader.AtEnd()) return false;
      const auto bytes = Reader.Bytes(static_cast<size_t>(std::min<UInt64>(Reader.Remaining(), Block)));
      piece = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return true;
    }
    if (Raw.empty() && !Take()) return false;
    const bool wide = CodePage == CP_UTF16LE || CodePage == CP_UTF16BE;
    if (IsStatefulCodePage(CodePage)) {
      while (Take()) {
      }
    }
    size_t cut = 0;
    for (;;) {
      cut = Raw.size();
      if (Reader.AtEnd()) break;
      if (wide) {
        // Whole units, and a pair of surrogates together.
        cut &= ~size_t{1};
        if (cut >= 2) {
          const auto high = static_cast<unsigned char>(Raw[cut - (CodePage == CP_UTF16LE ? 1 : 2)]);
          if (high >= 0xD8 && high <= 0xDB) cut -= 2;
        }
      } else {
        // After a ">": in every page read here that byte is a character of
        // its own, never the second byte of one.
        const size_t gt = Raw.rfind('>');
        cut = gt == std::string::npos ? 0 : gt + 1;
      }
      if (cut > 0) break;
      Take();
    }
    if (wide && cut % 2 != 0) {
      // The whole characters before the cut one go to the parser first, as
      // they do when the bytes come in smaller blocks: its refusal of them,
      // if any, is the one told.
      if (cut == 1) throw XmlException(SCutCharacter, -1);
      --cut;
    }
    const std::string_view bytes = std::string_view(Raw).substr(0, cut);
    String text;
    if (wide) {
      text = Utf16Text(bytes, CodePage == CP_UTF16LE ? TByteOrderMark::Utf16LE : TByteOrderMark::Utf16BE);
    } else {
      try {
        text = CodePageToString(bytes, CodePage);
      } catch (const Exception&) {
        const Int64 line = LinesBefore + 1 + LineOfBadByte(bytes);
        throw XmlException(Format(SNotInCharset, {Declared, line}), -1, line, 0);
      }
      LinesBefore += static_cast<Int64>(std::count(bytes.begin(), bytes.end(), '\n'));
    }
    Out = StringToUtf8(text);
    Raw.erase(0, cut);
    piece = Out;
    return true;
  }

  // The line (from 0, within bytes) of the first byte the page does not
  // map, when bytes map one by one.
  Int64 LineOfBadByte(std::string_view bytes) const {
    Int64 line = 0;
    for (char c : bytes) {
      try {
        CodePageToString(std::string_view(&c, 1), CodePage);
      } catch (const Exception&) {
        return line;
      }
      if (c == '\n') ++line;
    }
    return 0;
  }
};

// The parser and what its handlers gather between two nodes.
struct TXmlReader::TParser {
  XML_Parser Parser = nullptr;
  int Depth = 0;
  std::string Text;  // text since the last markup
  Int64 TextLine = 0, TextColumn = 0;
  bool LastWasStart = false;
  Int64 OffsetShift = 0;  // bytes left out before the parser's first (-1: not in the input's bytes)
  // Where the nodes stand, counted here: the parser's own count of lines
  // and columns reads every byte again for each node, a fifth of a
  // rowset's load. The offsets of the line breaks handed to the parser
  // that no node has passed yet; the lines passed and where the last began.
  std::deque<Int64> Breaks;
  Int64 Fed = 0;
  Int64 Lines = 0;
  Int64 LineStart = 0;

  void Handing(std::string_view piece) {
    if (piece.empty()) return;  // an empty view may hold no address at all
    for (const char* at = piece.data(); (at = static_cast<const char*>(std::memchr(
                                             at, '\n', static_cast<size_t>(piece.data() + piece.size() - at)))) != nullptr;
         ++at)
      Breaks.push_back(Fed + (at - piece.data()));
    Fed += static_cast<Int64>(piece.size());
  }
  // The line and column (from 1; the column counts the bytes of the line's
  // UTF-8 form) of the parser's current event. Events come in the
  // document's order.
  std::pair<Int64, Int64> Where() {
    const Int64 at = XML_GetCurrentByteIndex(Parser);
    while (!Breaks.empty() && Breaks.front() < at) {
      LineStart = Breaks.front() + 1;
      ++Lines;
      Breaks.pop_front();
    }
    return {Lines + 1, at - LineStart + 1};
  }
  ~TParser() {
    if (Parser != nullptr) XML_ParserFree(Parser);
  }
};

struct TXmlReaderEvents {
  static TXmlReader::TNode& NewNode(TXmlReader& r, XmlNodeType type, int depth, Int64 line, Int64 column) {
    if (r.FNodeCount == r.FNodes.size()) r.FNodes.emplace_back();
    TXmlReader::TNode& n = r.FNodes[r.FNodeCount++];
    n.Type = type;
    n.Depth = depth;
    n.Empty = false;
    n.Line = line;
    n.Column = column;
    n.AttributeCount = 0;
    return n;
  }

  // Text and comments have no name.
  static void ClearName(TXmlReader::TName& t) { t.Parts = &TXmlReader::NoName; }

  // A slot that last held this name keeps it; else the name's parts are
  // looked up, split the first time.
  static void SetName(TXmlReader& r, TXmlReader::TName& t, const char* name) {
    const std::string_view held = t.Parts->Source;
    if (!held.empty() && std::strncmp(held.data(), name, held.size()) == 0 && name[held.size()] == '\0') return;
    const std::string_view all(name);
    auto found = r.FNames.find(all);
    if (found == r.FNames.end()) {
      TXmlReader::TNameParts parts;
      SplitName(r, parts, all);
      found = r.FNames.emplace(std::string(all), std::move(parts)).first;
      found->second.Source = found->first;
    }
    t.Parts = &found->second;
  }

  static void SplitName(const TXmlReader& r, TXmlReader::TNameParts& t, std::string_view all) {
    if (!r.FOptions.Namespaces) {
      AssignUtf8(t.Name, all);
      const size_t colon = t.Name.find(u':');
      if (colon == String::npos) {
        t.Prefix.clear();
        t.LocalName = t.Name;
      } else {
        t.Prefix = t.Name.substr(0, colon);
        t.LocalName = t.Name.substr(colon + 1);
      }
      t.NamespaceURI.clear();
      return;
    }
    const size_t first = all.find(NamespaceSeparator);
    if (first == std::string_view::npos) {
      AssignUtf8(t.LocalName, all);
      t.Name = t.LocalName;
      t.Prefix.clear();
      t.NamespaceURI.clear();
      return;
    }
    const std::string_view uri = all.substr(0, first);
    std::string_view local = all.substr(first + 1), prefix;
    const size_t second = local.find(NamespaceSeparator);
    if (second != std::string_view::npos) {
      prefix = local.substr(second + 1);
      local = local.substr(0, second);
    }
    AssignUtf8(t.NamespaceURI, uri);
    AssignUtf8(t.LocalName, local);
    auto mapped = std::find_if(r.FPrefixes.begin(), r.FPrefixes.end(), [&](const auto& m) { return m.first == uri; });
    if (mapped != r.FPrefixes.end()) {
      t.Prefix = mapped->second;
    } else {
      AssignUtf8(t.Prefix, prefix);
      // A mapped prefix stands for its namespace alone.
      if (std::any_of(r.FPrefixes.begin(), r.FPrefixes.end(), [&](const auto& m) { return m.second == t.Prefix; })) {
        t.Prefix.clear();
        t.Name = u'{' + t.NamespaceURI + u'}' + t.LocalName;
        return;
      }
    }
    t.Name = t.Prefix.empty() ? t.LocalName : t.Prefix + u':' + t.LocalName;
  }

  static void Stop(TXmlReader& r, std::exception_ptr failure) {
    if (!r.FFailure) r.FFailure = std::move(failure);
    XML_StopParser(r.FParser->Parser, XML_FALSE);
  }

  static void FlushText(TXmlReader& r) {
    TXmlReader::TParser& p = *r.FParser;
    if (p.Text.empty()) return;
    if (!r.FOptions.BlankText && p.Text.find_first_not_of(" \t\r\n") == std::string::npos) {
      p.Text.clear();
      return;
    }
    TXmlReader::TNode& n = NewNode(r, ntText, p.Depth, p.TextLine, p.TextColumn);
    ClearName(n);
    AssignUtf8(n.Value, p.Text);
    p.Text.clear();
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    auto& r = *static_cast<TXmlReader*>(data);
    TXmlReader::TParser& p = *r.FParser;
    try {
      FlushText(r);
      if (p.Depth >= TXmlReader::MaxDepth) {
        const auto [line, column] = p.Where();
        Stop(r, std::make_exception_ptr(XmlException(
                    Format(STooDeep, {line, column, Int64{TXmlReader::MaxDepth}}), -1, line, column)));
        return;
      }
      const auto [line, column] = p.Where();
      TXmlReader::TNode& n = NewNode(r, ntElement, p.Depth, line, column);
      SetName(r, n, name);
      n.Value.clear();
      size_t count = 0;
      while (atts[count * 2] != nullptr) ++count;
      if (n.Attributes.size() < count) n.Attributes.resize(count);
      for (size_t i = 0; i < count; ++i) {
        SetName(r, n.Attributes[i], atts[i * 2]);
        AssignUtf8(n.Attributes[i].Value, atts[i * 2 + 1]);
      }
      n.AttributeCount = count;
      ++p.Depth;
      p.LastWasStart = true;
    } catch (...) {
      Stop(r, std::current_exception());
    }
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto& r = *static_cast<TXmlReader*>(data);
    TXmlReader::TParser& p = *r.FParser;
    try {
      FlushText(r);
      --p.Depth;
      // "<a/>" (its end comes with no bytes of its own): the element alone,
      // marked empty, as a reader of "<a/>" expects.
      if (p.LastWasStart && XML_GetCurrentByteCount(p.Parser) == 0 && r.FNodeCount > 0) {
        r.FNodes[r.FNodeCount - 1].Empty = true;
        p.LastWasStart = false;
        return;
      }
      const auto [line, column] = p.Where();
      TXmlReader::TNode& n = NewNode(r, ntEndElement, p.Depth, line, column);
      SetName(r, n, name);
      n.Value.clear();
    } catch (...) {
      Stop(r, std::current_exception());
    }
  }

  static void XMLCALL OnText(void* data, const XML_Char* s, int len) {
    auto& r = *static_cast<TXmlReader*>(data);
    TXmlReader::TParser& p = *r.FParser;
    if (len <= 0) return;
    try {
      if (p.Text.empty()) {
        std::tie(p.TextLine, p.TextColumn) = p.Where();
      }
      if (p.Text.size() + static_cast<size_t>(len) > kMaxValueBytes) {
        Stop(r, std::make_exception_ptr(XmlException(
                    Format(STooLong, {p.TextLine, p.TextColumn, static_cast<Int64>(kMaxValueBytes)}), -1, p.TextLine,
                    p.TextColumn)));
        return;
      }
      p.Text.append(s, static_cast<size_t>(len));
      p.LastWasStart = false;
    } catch (...) {
      Stop(r, std::current_exception());
    }
  }

  static void XMLCALL OnComment(void* data, const XML_Char* text) {
    auto& r = *static_cast<TXmlReader*>(data);
    TXmlReader::TParser& p = *r.FParser;
    try {
      FlushText(r);
      const auto [line, column] = p.Where();
      TXmlReader::TNode& n = NewNode(r, ntComment, p.Depth, line, column);
      ClearName(n);
      AssignUtf8(n.Value, text);
      p.LastWasStart = false;
    } catch (...) {
      Stop(r, std::current_exception());
    }
  }
};

TXmlReader::TXmlReader(TStream& stream, TXmlReaderOptions options)
    : FOwnReader(std::make_unique<TByteReader>(stream)),
      FInput(std::make_unique<TInput>(*FOwnReader, options.BlockSize)),
      FOptions(options) {}

TXmlReader::TXmlReader(std::string_view bytes, TXmlReaderOptions options)
    : FOwnReader(std::make_unique<TByteReader>(bytes.data(), bytes.size())),
      FInput(std::make_unique<TInput>(*FOwnReader, options.BlockSize)),
      FOptions(options) {}

TXmlReader::~TXmlReader() = default;

void TXmlReader::MapNamespace(StringView uri, StringView prefix) {
  FPrefixes.emplace_back(StringToUtf8(uri), String(prefix));
}

void TXmlReader::Start() {
  FStarted = true;
  FParser = std::make_unique<TParser>();
  try {
    FInput->Detect();
  } catch (...) {
    FFailure = std::current_exception();
    return;
  }
  FCodePage = FInput->CodePage;
  FParser->Lines = FInput->SkippedLines;
  FParser->LineStart = -FInput->SkippedColumns;
  // The parser always reads UTF-8: what the document declares was read above.
  FParser->Parser = FOptions.Namespaces ? XML_ParserCreateNS("UTF-8", NamespaceSeparator) : XML_ParserCreate("UTF-8");
  if (FParser->Parser == nullptr) throw EOutOfMemory(u"Out of memory");
  if (FOptions.Namespaces) XML_SetReturnNSTriplet(FParser->Parser, XML_TRUE);
  XML_SetUserData(FParser->Parser, this);
  XML_SetElementHandler(FParser->Parser, TXmlReaderEvents::OnStart, TXmlReaderEvents::OnEnd);
  XML_SetCharacterDataHandler(FParser->Parser, TXmlReaderEvents::OnText);
  XML_SetCommentHandler(FParser->Parser, TXmlReaderEvents::OnComment);
  // Byte offsets count from the input's first byte, the mark included; a
  // document read in another set has none the parser could tell.
  FParser->OffsetShift = FCodePage == CP_UTF8 ? static_cast<Int64>(FOwnReader->Position() - FInput->Raw.size()) : -1;
}

bool TXmlReader::Feed() {
  std::string_view piece;
  bool last = false;
  try {
    if (!FInput->Next(piece)) {
      piece = std::string_view();
      last = true;
    }
  } catch (...) {
    FFailure = std::current_exception();
    return false;
  }
  XML_Parser p = FParser->Parser;
  FParser->LastWasStart = false;
  FParser->Handing(piece);
  if (XML_Parse(p, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
    if (!FFailure) {
      const Int64 parserLine = static_cast<Int64>(XML_GetCurrentLineNumber(p));
      const Int64 line = parserLine + FInput->SkippedLines;
      const Int64 column =
          static_cast<Int64>(XML_GetCurrentColumnNumber(p)) + 1 + (parserLine == 1 ? FInput->SkippedColumns : 0);
      const Int64 offset = FParser->OffsetShift < 0 ? -1 : FParser->OffsetShift + XML_GetCurrentByteIndex(p);
      FFailure = std::make_exception_ptr(XmlException(
          Format(SNotWellFormed, {line, column, StrFromAscii(XML_ErrorString(XML_GetErrorCode(p)))}), offset, line,
          column));
    }
    return false;
  }
  if (last) FDone = true;
  return true;
}

bool TXmlReader::Read() {
  FChosen = nullptr;
  if (!FStarted) Start();
  while (FNext >= FNodeCount) {
    FNode = nullptr;
    if (FFailure) std::rethrow_exception(FFailure);
    if (FDone) return false;
    FNodeCount = FNext = 0;
    ForgetNamesPastBound();
    Feed();
  }
  FNode = &FNodes[FNext++];
  return true;
}

// A document of ever new names would keep them all: past a bound they are
// forgotten between two blocks, when no node holds one.
void TXmlReader::ForgetNamesPastBound() {
  if (FNames.size() <= MaxKeptNames) return;
  for (TNode& n : FNodes) {
    n.Parts = &NoName;
    for (TName& a : n.Attributes) a.Parts = &NoName;
  }
  FNames.clear();
}

const TXmlReader::TName& TXmlReader::Attribute(int index) const {
  if (index < 0 || index >= AttributeCount()) throw XmlException(Format(u"Attribute not found (%d)", {Int64{index}}));
  return FNode->Attributes[static_cast<size_t>(index)];
}

int TXmlReader::FindAttribute(StringView name) const {
  for (int i = 0; i < AttributeCount(); ++i) {
    if (FNode->Attributes[static_cast<size_t>(i)].Parts->Name == name) return i;
  }
  return -1;
}

int TXmlReader::FindAttribute(StringView namespaceURI, StringView localName) const {
  for (int i = 0; i < AttributeCount(); ++i) {
    const TName& a = FNode->Attributes[static_cast<size_t>(i)];
    if (a.Parts->LocalName == localName && a.Parts->NamespaceURI == namespaceURI) return i;
  }
  return -1;
}

void TXmlReader::MoveToAttribute(int index) { FChosen = &Attribute(index); }

bool TXmlReader::MoveToAttribute(StringView name) {
  for (int i = 0; i < AttributeCount(); ++i) {
    if (CompareTextOrdinal(FNode->Attributes[static_cast<size_t>(i)].Parts->Name, name) == 0) {
      MoveToAttribute(i);
      return true;
    }
  }
  return false;
}
