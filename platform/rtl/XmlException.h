// The failure of reading or writing XML.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

// Raised by the XML reader and writer. Offset is the byte of the input where
// the reader met the fault (-1 when it is not about a place in the input or
// the input was read in another character set); Line and Column (from 1)
// say where it lies in the document's text (0 when not known).
class XmlException : public Exception {
 public:
  explicit XmlException(String message, Int64 offset = -1) : Exception(std::move(message)), FOffset(offset) {}
  XmlException(String message, Int64 offset, Int64 line, Int64 column)
      : Exception(std::move(message)), FOffset(offset), FLine(line), FColumn(column) {}
  const char* ClassName() const override { return "XmlException"; }
  Int64 Offset() const { return FOffset; }
  Int64 Line() const { return FLine; }
  Int64 Column() const { return FColumn; }

 private:
  Int64 FOffset;
  Int64 FLine = 0;
  Int64 FColumn = 0;
};
