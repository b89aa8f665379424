// One fuzz input: the bytes are an XML document, read node by node to the
// end from a stream in whole blocks, again one byte a block, and from the
// bytes in memory, with and without namespaces. XmlException is a correct
// outcome; anything else escapes and counts as a fault, and so does a
// difference between the reads of one mode (block boundaries must not
// change what is read). The fuzz target, the corpus replay test and the
// reader tests share this path.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/XmlReader.h"

// The current node as text: "<name a=v>" ("<name/>" for an empty element),
// "</name>", "T(value)", "C(value)". With details also "@depth:line:column",
// the namespaces ("{uri}") and each attribute visited through
// MoveToAttribute and by index.
inline std::string XmlNodeText(TXmlReader& reader, bool details) {
  auto u8 = [](StringView s) { return StringToUtf8(s); };
  std::string out = details ? "@" + std::to_string(reader.Depth()) + ":" + std::to_string(reader.Line()) + ":" +
                                  std::to_string(reader.Column())
                            : "";
  if (details && !reader.NamespaceURI().empty()) out += "{" + u8(reader.NamespaceURI()) + "}";
  switch (reader.NodeType()) {
    case ntElement: {
      out += "<" + u8(reader.Name());
      for (int i = 0; i < reader.AttributeCount(); ++i) {
        reader.MoveToAttribute(i);  // the node's name and value become the attribute's
        out += " ";
        if (details && !reader.NamespaceURI().empty()) out += "{" + u8(reader.NamespaceURI()) + "}";
        out += u8(reader.Name()) + "=" + u8(reader.Value());
        if (details && reader.FindAttribute(reader.Name()) != i) out += "(found elsewhere)";
      }
      reader.MoveToElement();
      out += reader.IsEmptyElement() ? "/>" : ">";
      break;
    }
    case ntEndElement: out += "</" + u8(reader.Name()) + ">"; break;
    case ntText: out += "T(" + u8(reader.Value()) + ")"; break;
    case ntComment: out += "C(" + u8(reader.Value()) + ")"; break;
    default: out += "?node " + std::to_string(reader.NodeType()); break;
  }
  return out;
}

// Every node to the end, blank-separated; a failure ends the list with
// "ERR:" and its message.
inline std::string ReadXmlNodes(TXmlReader& reader, bool details = false) {
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
  try {
    while (reader.Read()) add(XmlNodeText(reader, details));
  } catch (const XmlException& e) {
    add("ERR:" + StringToUtf8(e.Message()));
  }
  return out;
}

inline std::string ReadXmlStream(std::string_view bytes, size_t blockSize, bool details, bool namespaces = true) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TXmlReader reader(stream, TXmlReaderOptions{.Namespaces = namespaces, .BlockSize = blockSize});
  return ReadXmlNodes(reader, details);
}

// The parser names the first fault it meets, and where a document ends
// in the middle of a fault that may depend on how its bytes came: the
// nodes before and the refusal itself must agree, not the parser's words.
inline std::string WithoutParserWords(std::string nodes) {
  const size_t at = nodes.find("ERR:The XML document is not well formed");
  if (at != std::string::npos) nodes.resize(at + 39);
  return nodes;
}

// Empty when the input reads the same from every source, else what differs.
inline std::string CheckXmlInput(std::string_view bytes) {
  for (bool namespaces : {true, false}) {
    const std::string whole = WithoutParserWords(ReadXmlStream(bytes, TXmlReaderOptions().BlockSize, true, namespaces));
    const std::string byByte = WithoutParserWords(ReadXmlStream(bytes, 1, true, namespaces));
    TXmlReader inMemory(bytes, TXmlReaderOptions{.Namespaces = namespaces});
    const std::string fromBytes = WithoutParserWords(ReadXmlNodes(inMemory, true));
    if (whole != byByte || whole != fromBytes)
      return "whole blocks: " + whole + "\nbyte blocks: " + byByte + "\nin memory: " + fromBytes;
  }
  return {};
}
