/*
 * Turns a sheet's worksheet-level records into the workbook level and writes the finished compound
 * file. TXlsWorkbookCells::Add checks each record, drops DIMENSIONS, turns COLWIDTH into COLINFO
 * data and copies cell records into FBlock while tracking the cell bounds. It rewrites labels as
 * Unicode texts. FBlock is spilled to FRecords in 64 KiB steps. TXlsWorkbook::Write must come
 * after the last Add: it flushes, builds the globals, the sheet's head and tail around the
 * collected cells, and streams all four into the "Workbook" stream.
 */
#include "export/writers/XlsWorkbook.h"

#include <algorithm>

#include "platform/win/CompoundFileWriter.h"
#include "export/writers/TemporaryFile.h"
#include "export/writers/XlsRecords.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/ByteWriting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// The fixed style entries and the default cell entry before the cells' own.
constexpr int kFixedXFCount = 16;
// The value of the CODEPAGE record at the start of the globals.
constexpr Cardinal kCodePageUtf16 = 1200;

void Record(std::string& out, Word id, std::string_view data) { AppendXlsRecord(out, id, data); }

// A text with its length in `lengthBytes` bytes and its option byte: one
// byte a character when every character fits in one, else UTF-16.
void AppendText(std::string& out, StringView text, int lengthBytes) {
  // The length counts characters, not bytes: "abc" gives 3 whether one or two bytes a character
  // follow.
  if (lengthBytes == 1)
    out += static_cast<char>(text.size());
  else
    AppendLE16(out, static_cast<Cardinal>(text.size()));
  // One character above 0xFF makes every character two bytes, with option byte 1; "é" (0xE9) alone
  // still fits in one byte.
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  out += static_cast<char>(wide ? 1 : 0);
  for (char16_t c : text) {
    if (wide)
      AppendLE16(out, c);
    else
      out += static_cast<char>(c);
  }
}

// Version 0x0600, then the substream type the caller gives: 0x0005 for the globals, 0x0010 for the
// sheet.
void Bof(std::string& out, Word type) {
  std::string data;
  for (Cardinal w : {0x0600u, static_cast<Cardinal>(type), 0x0DBBu, 0x07CCu}) AppendLE16(data, w);
  AppendLE32(data, 0);
  AppendLE32(data, 6);  // the lowest level that reads the file
  Record(out, kXlsBof8, data);
}

// Each value takes two little-endian bytes, so Words({1, 1}) is four bytes of data.
std::string Words(std::initializer_list<Cardinal> words) {
  std::string data;
  for (Cardinal w : words) AppendLE16(data, w);
  return data;
}

// A format entry of 20 bytes.
std::string XF(Word font, Word numFormat, bool style, Byte alignment, Byte usedAttributes, Integer fill) {
  std::string data;
  AppendLE16(data, font);
  AppendLE16(data, numFormat);
  AppendLE16(data, style ? 0xFFF5 : 0x0001);  // locked; a style, or a cell of style 0
  data += static_cast<char>(alignment | 0x20);   // bottom vertical alignment
  data += '\0';                                  // rotation
  data += '\0';                                  // indent
  data += static_cast<char>(usedAttributes);
  AppendLE32(data, 0);  // no borders
  // A fill sets this bit, and the word below takes the fill's palette index in its low 7 bits;
  // without a fill, 0x40 goes there. Fill 10 gives 10 | 0x2080 = 0x208A.
  AppendLE32(data, fill >= 0 ? 1u << 26 : 0u);
  AppendLE16(data, (fill >= 0 ? static_cast<Cardinal>(fill) : 0x40u) | (0x41u << 7));
  return data;
}

}  // namespace

TXlsWorkbookCells::TXlsWorkbookCells(bool large) : FRecords(CreatePartStream(large)) {}

// Rewinds first, so the whole stream is read whatever its position.
void TXlsWorkbookCells::AddWorksheetRecords(TStream& from) {
  from.SetPosition(0);
  TByteReader in(from);
  AddFrom(in);
}

void TXlsWorkbookCells::AddWorksheetRecords(std::string_view records) {
  TByteReader in(records.data(), records.size());
  AddFrom(in);
}

// Each record is a 16-bit id, a 16-bit length and that many bytes, read until the reader's end.
void TXlsWorkbookCells::AddFrom(TByteReader& in) {
  while (!in.AtEnd()) {
    const Word id = in.U16();
    const auto data = in.Bytes(in.U16());
    Add(id, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
}

void TXlsWorkbookCells::Add(Word id, std::string_view data) {
  const auto word = [id, &data](size_t at) {
    // A record too short for the word asked for raises instead of reading past its data.
    if (data.size() < at + 2) throw EWriteError(Format(u"A sheet record %d is cut short", {Integer(id)}));
    return static_cast<Word>(static_cast<Byte>(data[at]) | static_cast<Byte>(data[at + 1]) << 8);
  };
  // Write builds DIMENSIONS again from FFirstRow..FLastColumn, so a copied one would be a second.
  if (id == kXlsDimensions) return;  // written again from the cells
  if (id == kXlsColWidth) {
    const Word columns = word(0);
    // The low byte is the first column and the high byte the last: 0x0302 covers columns 2 to 3.
    // The entry points at the default cell format, entry kFixedXFCount - 1.
    FColumnInfo.push_back(Words({columns & 0xFFu, static_cast<Cardinal>(columns >> 8), word(2), kFixedXFCount - 1, 0, 0}));
    return;
  }
  // Only the four cell records have a workbook form here; any other id raises.
  if (id != kXlsBlank && id != kXlsNumber && id != kXlsLabel && id != kXlsBoolErr)
    throw EWriteError(Format(u"A sheet record %d has no form in a workbook", {Integer(id)}));
  const Word row = word(0), column = word(2);
  // Until the first cell FAny is false and the bounds hold nothing, so that cell sets them
  // outright.
  if (!FAny || row < FFirstRow) FFirstRow = row;
  if (!FAny || column < FFirstColumn) FFirstColumn = column;
  FLastRow = std::max<Cardinal>(FLastRow, row);
  FLastColumn = std::max(FLastColumn, column);
  FAny = true;
  // A worksheet label is row, column and format (6 bytes), a 16-bit length at 6 and the text at 8.
  // Those 6 bytes are kept and the text is rewritten behind them.
  if (id == kXlsLabel) {
    // The 8-bit text of the ANSI code page becomes the text it stands for;
    // ASCII is the same at both levels.
    const size_t length = word(6);
    if (data.size() < 8 + length) throw EWriteError(Format(u"A sheet record %d is cut short", {Integer(id)}));
    const std::string_view text = data.substr(8, length);
    const size_t at = FBlock.size();
    Record(FBlock, kXlsLabel, data.substr(0, 6));
    // Pure ASCII is copied as it is, with a 16-bit length and option byte 0.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<Byte>(c) < 0x80; })) {
      AppendLE16(FBlock, static_cast<Cardinal>(text.size()));
      FBlock += '\0';
      FBlock += text;
    } else {
      AppendText(FBlock, AnsiToString(text), 2);
    }
    // The record's length is only known now. For 3 characters: 6 + 2 + 1 + 3 = 12 bytes of data,
    // with the 4-byte header left out.
    PutLE16(&FBlock[at + 2], static_cast<Cardinal>(FBlock.size() - at - 4));
  } else {
    Record(FBlock, id, data);
  }
  // Keeps the memory a long sheet takes to about one block; the rest is in FRecords.
  if (FBlock.size() >= (1u << 16)) Flush();
}

void TXlsWorkbookCells::Flush() {
  if (FBlock.empty()) return;
  FRecords->WriteBuffer(FBlock.data(), static_cast<Int64>(FBlock.size()));
  FBlock.clear();
}

void TXlsWorkbook::Write(TXlsWorkbookCells& cells, TStream& out) const {
  // Every cell must be in FRecords before its size is read for the total below.
  cells.Flush();

  std::string globals;
  Bof(globals, 0x0005);
  Record(globals, kXlsCodePage, Words({kCodePageUtf16}));
  Record(globals, kXlsWindow1, Words({0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258}));
  for (const TXlsFont& font : Fonts) {
    std::string data = Words({font.Height, static_cast<Cardinal>((font.Italic ? 0x02 : 0) | (font.StrikeOut ? 0x08 : 0)),
                              font.Color, font.Bold ? 700u : 400u, 0});
    data += static_cast<char>(font.Underline ? 1 : 0);
    data.append(3, '\0');  // family, character set, reserved
    // The name's length is one byte, so it is cut to 255 characters.
    AppendText(data, StringView(font.Name).substr(0, 255), 1);
    Record(globals, kXlsFont8, data);
  }
  for (const auto& [number, format] : NumberFormats) {
    std::string data = Words({number});
    AppendText(data, StringView(format).substr(0, 255), 2);
    Record(globals, kXlsFormat, data);
  }
  // Entries 0 to 14 are styles, and 15 is the default cell entry that COLINFO names.
  for (int i = 0; i < kFixedXFCount; ++i) {
    const bool style = i < kFixedXFCount - 1;
    Record(globals, kXlsXF8, XF(0, 0, style, 0, style && i > 0 ? 0xF4 : 0x00, -1));
  }
  // So CellFormats[n] is entry kFixedXFCount + n.
  for (const TXlsCellFormat& format : CellFormats)
    Record(globals, kXlsXF8, XF(format.Font, format.NumFormat, false, format.Alignment, 0xFC, format.Fill));
  Record(globals, kXlsStyle, Words({0x8000, 0xFF00}));  // the built-in Normal style on entry 0
  // The BOUNDSHEET's 4-byte position follows the 4-byte record header, at sheetEntry + 4.
  const size_t sheetEntry = globals.size();
  {
    std::string data(4, '\0');  // the sheet's position, known below
    data += '\0';               // visible
    data += '\0';               // a worksheet
    AppendText(data, SheetName, 1);
    Record(globals, kXlsBoundSheet, data);
  }
  Record(globals, kXlsCountry, Words({1, 1}));
  // The drawing group goes on in CONTINUE records of at most kXlsMostRecordData bytes.
  if (!DrawingGroup.empty()) AppendXlsLongRecord(globals, kXlsDrawingGroup, DrawingGroup, kXlsMostRecordData);
  Record(globals, kXlsEof, {});
  // The sheet's BOF comes right after the globals in the stream, so its position is the globals'
  // size.
  PutLE32(&globals[sheetEntry + 4], static_cast<Cardinal>(globals.size()));

  std::string head;
  Bof(head, 0x0010);
  for (const auto& [id, text] : {std::pair{kXlsHeader, &PageHeader}, std::pair{kXlsFooter, &PageFooter}}) {
    if (text->empty()) continue;
    std::string data;
    AppendText(data, StringView(*text).substr(0, 255), 2);
    Record(head, id, data);
  }
  for (const std::string& column : cells.FColumnInfo) Record(head, kXlsColInfo, column);
  {
    std::string data;
    // The ends are one past the last: cells in rows 2 to 9 give 2 and 10. An empty sheet gives all
    // zeros.
    AppendLE32(data, cells.FAny ? cells.FFirstRow : 0);
    AppendLE32(data, cells.FAny ? cells.FLastRow + 1 : 0);
    data += Words({cells.FAny ? cells.FFirstColumn : 0u, cells.FAny ? cells.FLastColumn + 1u : 0u, 0});
    Record(head, kXlsDimensions, data);
  }
  std::string tail = SheetDrawing;
  std::string window = Words({0x06B6, 0, 0});
  AppendLE32(window, 0x40);  // the automatic colour of the headings
  window += Words({0, 0});
  AppendLE32(window, 0);
  Record(tail, kXlsWindow2, window);
  Record(tail, kXlsEof, {});

  // This total must equal what the writer below puts in the stream, in the same order.
  const UInt64 size = globals.size() + head.size() + static_cast<UInt64>(cells.FRecords->Size()) + tail.size();
  WriteCompoundFile(out, u"Workbook", size, [&](TStream& stream) {
    stream.WriteBuffer(globals.data(), static_cast<Int64>(globals.size()));
    stream.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
    if (cells.FRecords->Size() > 0) stream.CopyFrom(*cells.FRecords, 0);
    stream.WriteBuffer(tail.data(), static_cast<Int64>(tail.size()));
  });
}
