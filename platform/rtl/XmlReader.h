// The one reader of XML documents: a forward-only pull reader over a
// conforming XML 1.0 parser with namespaces, one node per Read, without a
// tree. Every road that reads XML (the table's rowsets, the XML import)
// reads through it and keeps its own rules above it.
//
// Use:
//     TXmlReader reader(stream);          // from the stream's position
//     // or TXmlReader reader(bytes);     // the bytes of a whole document
//     reader.MapNamespace(u"urn:x", u"x"); // optional, before the first Read
//     while (reader.Read()) {
//       switch (reader.NodeType()) {
//         case ntElement:     // Name(), attributes by index or name,
//                             // IsEmptyElement(): no ntEndElement follows
//         case ntEndElement:  // Name()
//         case ntText:        // Value(): the text up to the next markup, CDATA
//                             // and references resolved, blanks included
//         case ntComment:     // Value()
//       }
//     }
//
// Character set: the document is read in the set its byte-order mark
// names (UTF-8, UTF-16 in either order), else the one its declaration names
// (UTF-8, UTF-16, or any code page the platform reads:
// CodePageOfEncodingName), else UTF-8. A set named but not known is refused,
// naming it. Texts come out as String whatever the set.
//
// Failures: a document that is not well formed (a duplicate attribute, an
// unclosed or mismatched tag, an undefined entity, text after the root, a
// byte that is not a character of its set, elements nested deeper than
// MaxDepth, a single value above kMaxValueBytes) raises XmlException with
// the line and column and the parser's own words; the nodes before the fault
// are read first. After a failure every Read raises the same failure.
//
// Names: with namespaces (the default), Name() is the qualified name as the
// document wrote it ("s:Schema"), LocalName() the part after the colon,
// NamespaceURI() the namespace the prefix stands for. A prefix that no
// declaration binds is refused as XML with namespaces says. MapNamespace
// makes Name() give a namespace's names with the caller's own prefix,
// whatever prefix the document chose (or none, for a default namespace);
// a name of another namespace that the document wrote with one of those
// prefixes is given as "{namespace}local", with no prefix.
// Attribute names are matched exactly (case counts) by FindAttribute and
// without regard to case by MoveToAttribute(name).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/rtl/XmlException.h"

class TStream;
class TByteReader;

enum XmlNodeType : Byte { ntNone = 0, ntElement = 1, ntEndElement = 3, ntComment = 4, ntText = 7 };

struct TXmlReaderOptions {
  // Resolve prefixes to namespaces (XML with namespaces). Without, a name is
  // read as written, colon and all, and no prefix needs a declaration.
  bool Namespaces = true;
  // Bytes handed to the parser at a time; a test sets it small.
  size_t BlockSize = 64 * 1024;
  // Text of blanks alone (between tags, say) is told as a node; without,
  // it is passed over.
  bool BlankText = true;
};

class TXmlReader {
 public:
  // Elements may nest this deep; a deeper document is refused.
  static constexpr int MaxDepth = 1024;

  // Reads the stream from its position to its end. The stream is not owned.
  explicit TXmlReader(TStream& stream, TXmlReaderOptions options = {});
  // Reads the bytes of a document, which must outlive the reader.
  explicit TXmlReader(std::string_view bytes, TXmlReaderOptions options = {});
  TXmlReader(const TXmlReader&) = delete;
  TXmlReader& operator=(const TXmlReader&) = delete;
  ~TXmlReader();

  // Names of namespace uri are given with prefix (empty: the local name
  // alone). Call before the first Read.
  void MapNamespace(StringView uri, StringView prefix);

  // Moves to the next node; false at the end of the document.
  bool Read();

  // The current node; with an attribute chosen by MoveToAttribute, Name,
  // Prefix, LocalName, NamespaceURI and Value are the attribute's.
  XmlNodeType NodeType() const { return FNode == nullptr ? ntNone : FNode->Type; }
  const String& Name() const { return Chosen().Parts->Name; }
  const String& Prefix() const { return Chosen().Parts->Prefix; }
  const String& LocalName() const { return Chosen().Parts->LocalName; }
  const String& NamespaceURI() const { return Chosen().Parts->NamespaceURI; }
  const String& Value() const { return Chosen().Value; }
  // Nesting level: 0 for the root element, 1 for its children and its text.
  int Depth() const { return FNode == nullptr ? 0 : FNode->Depth; }
  // An element written "<name/>": no ntEndElement follows it.
  bool IsEmptyElement() const { return FNode != nullptr && FNode->Empty; }
  // Where the current node starts: line and column from 1, lines ended by
  // LF, the column counting the bytes of the line's UTF-8 form.
  Int64 Line() const { return FNode == nullptr ? 0 : FNode->Line; }
  Int64 Column() const { return FNode == nullptr ? 0 : FNode->Column; }
  // The character set the document is read in: CP_UTF8, CP_UTF16LE, 1201
  // (UTF-16 big-endian) or a code page. Known after the first Read.
  int CodePage() const { return FCodePage; }

  // The current element's attributes, in the order written.
  int AttributeCount() const { return FNode == nullptr ? 0 : static_cast<int>(FNode->AttributeCount); }
  const String& AttributeName(int index) const { return Attribute(index).Parts->Name; }
  const String& AttributeLocalName(int index) const { return Attribute(index).Parts->LocalName; }
  const String& AttributeNamespaceURI(int index) const { return Attribute(index).Parts->NamespaceURI; }
  const String& AttributeValue(int index) const { return Attribute(index).Value; }
  // The index of the attribute of that qualified name (as Name() gives it),
  // or of that namespace and local name; -1 when there is none.
  int FindAttribute(StringView name) const;
  int FindAttribute(StringView namespaceURI, StringView localName) const;
  // Chooses an attribute: XmlException "Attribute not found (%d)" for an
  // index outside the list; false for a name that is not there (looked up
  // without regard to case).
  void MoveToAttribute(int index);
  bool MoveToAttribute(StringView name);
  // Back to the element itself.
  void MoveToElement() { FChosen = nullptr; }

 private:
  // A name's parts, kept once per distinct name: the same names come on
  // every row of a table.
  struct TNameParts {
    std::string_view Source;  // the name as the parser gave it; empty: none
    String Name, Prefix, LocalName, NamespaceURI;
  };
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static inline const TNameParts NoName{};
  static constexpr size_t MaxKeptNames = 4096;
  struct TName {
    const TNameParts* Parts = &NoName;
    String Value;
  };
  struct TNode : TName {
    XmlNodeType Type = ntNone;
    int Depth = 0;
    bool Empty = false;
    Int64 Line = 0, Column = 0;
    size_t AttributeCount = 0;
    std::vector<TName> Attributes;  // the first AttributeCount are the node's
  };
  struct TParser;
  struct TInput;

  static const TName NoNode;  // what a reader on no node gives
  const TName& Chosen() const { return FChosen != nullptr ? *FChosen : FNode != nullptr ? *FNode : NoNode; }
  const TName& Attribute(int index) const;
  void Start();
  bool Feed();
  void ForgetNamesPastBound();
  [[noreturn]] void Fail();

  std::unique_ptr<TByteReader> FOwnReader;
  std::unique_ptr<TInput> FInput;
  std::unique_ptr<TParser> FParser;
  TXmlReaderOptions FOptions;
  std::vector<std::pair<std::string, String>> FPrefixes;  // namespace (UTF-8), prefix
  std::unordered_map<std::string, TNameParts, TNameHash, std::equal_to<>> FNames;
  int FCodePage = 0;
  bool FStarted = false;
  bool FDone = false;
  // Nodes the parser gave for the last block, read one by one.
  std::vector<TNode> FNodes;
  size_t FNodeCount = 0;
  size_t FNext = 0;
  const TNode* FNode = nullptr;
  const TName* FChosen = nullptr;
  std::exception_ptr FFailure;

  friend struct TXmlReaderEvents;
};

inline const TXmlReader::TName TXmlReader::NoNode{};

// The encoding a document's text names in its XML declaration (the text
// from its first character, "<?xml" and a blank, up to "?>"): the value of
// its encoding pseudo-attribute as written, or empty where the text starts
// with no declaration or the declaration names none. Its markup is ASCII,
// so the bytes of any 8-bit text may be given one to a character.
String XmlDeclaredEncoding(StringView text);
