// Where an export adds rows to an XML document that is already there: the
// document's encoding, which the added rows must share, and the place of
// its records element's end tag, before which they go.
#pragma once

#include "export/writers/MarkupOutput.h"
#include "platform/rtl/Types.h"

class TStream;

struct TXmlAppendPoint {
  TMarkupOutput::TEncoding Encoding = TMarkupOutput::TEncoding::Utf8;
  int CodePage = 0;  // with TEncoding::CodePage
  // Offset of the records element's end tag; what follows from there is
  // written again after the new rows.
  UInt64 At = 0;
};

// Reads the document in the stream, through the checked byte reader: its
// encoding by its byte-order mark, else by its XML declaration, else UTF-8
// (XML's default); its records element is the root element, which must be
// named rootTag (any name when it is empty), or with innerTag the element
// of that name whose end tag comes right before the root's (white space
// between). Only white space, comments and processing
// instructions may follow the root's end tag. A document in an encoding
// the export does not write, or without that end tag where it belongs, is
// refused with EFCreateError naming fileName: nothing is written to it.
TXmlAppendPoint FindXmlAppendPoint(TStream& stream, StringView rootTag, StringView innerTag, const String& fileName);
