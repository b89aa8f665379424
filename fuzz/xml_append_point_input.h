// One fuzz input: the bytes are an XML document an export adds rows to.
// Refusing it (EFCreateError) or a clear read error is a correct outcome;
// anything else escapes and counts as a fault. A place that is found lies
// in the document and starts an end tag. The fuzz target and the corpus
// replay test share this path.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "export/writers/XmlAppendPoint.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

// "" when the input is handled soundly, else what went wrong.
inline std::string CheckXmlAppendPointInput(std::string_view data) {
  for (const auto& [root, inner] : {std::pair{u"", u""}, std::pair{u"RECORDS", u""}, std::pair{u"", u"ROWDATA"}}) {
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
    TXmlAppendPoint point;
    try {
      point = FindXmlAppendPoint(stream, root, inner, u"fuzz.xml");
    } catch (const EFCreateError&) {
      continue;
    } catch (const EReadError&) {
      continue;
    }
    if (point.At + 2 > data.size()) return "the place is past the document";
    const bool wide = point.Encoding == TMarkupOutput::TEncoding::Utf16LE;
    const std::string_view tag = data.substr(point.At, wide ? 4 : 2);
    if (tag != (wide ? std::string_view("<\0/\0", 4) : std::string_view("</"))) return "the place is no end tag";
  }
  return "";
}
