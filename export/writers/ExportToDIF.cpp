/*
 * Writes a table as DIF text. Each hook first lets the 8-bit text base do its part, then appends
 * DIF keyword and value pairs: a header carrying KeyGenerator as the title, the VECTORS, TUPLES
 * and DATA counts, a BOT marker before each row, one quoted string item per cell, and EOD at the
 * end.
 */
#include "export/writers/ExportToDIF.h"

#include "platform/rtl/Strings.h"

using namespace SME;

TRODirezaToDIF::TRODirezaToDIF(TComponent* owner) : TRODirezaTo8BitText(owner) { SetTableType(teDIF); }

void TRODirezaToDIF::WriteFileBegin() {
  TRODirezaTo8BitText::WriteFileBegin();
  WriteString(u"TABLE\r\n0,1\r\n\"" + KeyGenerator + u"\"\r\n");
}

void TRODirezaToDIF::WriteFileEnd() {
  TRODirezaTo8BitText::WriteFileEnd();
  WriteString(u"-1,0\r\nEOD\r\n");
}

void TRODirezaToDIF::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaTo8BitText::WriteDimensions(rowCount, colCount);
  // Both counts are written one above the values passed in, so a rowCount of 9 gives "0,10".
  WriteString(u"VECTORS\r\n0," + IntToStr(rowCount + 1) + u"\r\n\"\"\r\n");
  WriteString(u"TUPLES\r\n0," + IntToStr(colCount + 1) + u"\r\n\"\"\r\n");
  WriteString(u"DATA\r\n0,0\r\n\"\"\r\n");
}

void TRODirezaToDIF::WriteRowStart() {
  TRODirezaTo8BitText::WriteRowStart();
  WriteString(u"-1,0\r\nBOT\r\n");
}

void TRODirezaToDIF::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                               TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaTo8BitText::WriteData(field, cellType, row, column, text, alignment, font, color);
  // Every cell becomes a type-1 string item with its text between quotes, whatever its cell type;
  // FLine is a member reused from cell to cell.
  FLine = u"1,0\r\n\"";
  FLine += text;
  FLine += u"\"\r\n";
  WriteString(FLine);
}
