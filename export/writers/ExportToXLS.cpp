/*
 * Writes a worksheet file of little-endian records, holding the base class's record bytes in
 * FRecords and sending them on by phase. Head records, meaning BOF, code page, country, number
 * formats and page header and footer, collect in FHead. Cell records collect in a part stream,
 * FCells, and records after the cells go straight to OutputStream. WriteFileEnd writes FHead and
 * lets the base class finish, while WriteCellRecords copies FCells to the output. Once a cell row
 * reaches kWorksheetRows, StartWorkbookCells moves all cells into a TXlsWorkbookCells, and
 * WriteWorkbook then writes the whole file from the collected fonts, formats, page text and
 * pictures.
 */
#include "export/writers/ExportToXLS.h"

#include "export/ExportText.h"
#include "export/writers/OfficeArtDrawingGroup.h"
#include "export/writers/TemporaryFile.h"
#include "export/writers/XlsPictureObjects.h"
#include "export/writers/XlsRecords.h"
#include "export/writers/XlsWorkbook.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Bytes held before FlushRecords passes them on, which bounds FRecords at about 64 KiB.
constexpr size_t kFlushAt = 1 << 16;

// A format string with its "." turned into the decimal separator, then its
// "," into the thousand separator.
String Localized(StringView format, const TSMEDataFormats& formats) {
  String out(format);
  for (char16_t& c : out)
    if (c == u'.') c = formats.DecimalSeparator;
  String result;
  for (char16_t c : out) {
    if (c == u',') {
      // A zero thousand separator drops the comma, and a space makes "#,##0.00" into "# ##0.00".
      if (formats.ThousandSeparator != 0) result += formats.ThousandSeparator;
    } else {
      result += c;
    }
  }
  return result;
}

// The system short time format with "AMPM" written as "AM/PM".
String TimeFormatWithAmPm(String format) {
  // The search ignores case, and "/" goes after the first two letters, so "h:mm ampm" becomes
  // "h:mm am/pm".
  const String upper = UpperCase(format);
  const size_t at = upper.find(u"AMPM");
  if (at != String::npos) return format.substr(0, at + 2) + u"/" + format.substr(at + 2);
  return format;
}

// The page header's or footer's text: each line followed by CR LF.
String PageText(const std::vector<String>& lines) {
  String text;
  // Every line, the last too, ends in CR LF; no lines give an empty text.
  for (const String& line : lines) text += line + u"\r\n";
  return text;
}

// A sheet named as its file, without folder and extension, cut to the 31
// characters a name holds and without the characters a name may not hold.
String SheetNameOf(const String& fileName) {
  // With no "/" the npos + 1 wraps to 0 and the whole name is kept; a dot at position 0 is not
  // taken as an extension, so "/out/a.b.xls" gives "a.b".
  String name = fileName.substr(fileName.find_last_of(u'/') + 1);
  if (const size_t dot = name.find_last_of(u'.'); dot != String::npos && dot > 0) name.resize(dot);
  for (char16_t& c : name)
    if (String(u"[]:*?/\\").find(c) != String::npos) c = u'_';
  while (!name.empty() && name.front() == u'\'') name.erase(name.begin());
  // Leading apostrophes go before the cut and trailing ones after it, so the cut cannot leave one
  // at the end; a name left empty becomes "Sheet1".
  if (name.size() > 31) name.resize(31);
  while (!name.empty() && name.back() == u'\'') name.pop_back();
  return name.empty() ? String(u"Sheet1") : name;
}

}  // namespace

void TRODirezaToXLS::WriteBuffer(const void* buffer, Int64 count) {
  // Nothing is held without an output stream, so every write path is silent then.
  if (count <= 0 || OutputStream == nullptr) return;
  FRecords.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  if (FRecords.size() >= kFlushAt) FlushRecords();
}

void TRODirezaToXLS::FlushRecords() {
  if (FRecords.empty()) return;
  // In the cell phase the workbook cells, once started, take the bytes ahead of FCells.
  switch (FPhase) {
    case phHead: FHead += FRecords; break;
    case phCells:
      if (FWorkbookCells)
        FWorkbookCells->AddWorksheetRecords(FRecords);
      else if (FCells)
        FCells->WriteBuffer(FRecords.data(), static_cast<Int64>(FRecords.size()));
      break;
    case phEnd:
      if (OutputStream != nullptr) OutputStream->WriteBuffer(FRecords.data(), static_cast<Int64>(FRecords.size()));
      break;
  }
  FRecords.clear();
}

void TRODirezaToXLS::InternalFileCreate(const String& fileName) {
  TRODirezaToCustomXLS::InternalFileCreate(fileName);
  FRecords.clear();
  FHead.clear();
  FPhase = phHead;
  // A part stream exists only when there is an output; the flag depends on whether more than 10000
  // records are expected.
  FCells = OutputStream != nullptr ? CreatePartStream(FRecordCount > 10000) : nullptr;
  FWorkbookCells.reset();
  FSheetName = SheetNameOf(fileName);
}

void TRODirezaToXLS::InternalFileClose() {
  // Held bytes are passed on before the streams they go to are released.
  FlushRecords();
  FCells.reset();
  FWorkbookCells.reset();
  TRODirezaToCustomXLS::InternalFileClose();
}

void TRODirezaToXLS::WriteFileEnd() {
  // The cells are complete; what follows goes to the file itself.
  FlushRecords();
  FPhase = phEnd;
  // The row count is the larger of the rows counted and the highest cell row + 1, for example a
  // highest row index of 65535 counts as 65536.
  if (!FWorkbookCells && std::max(Statistic.CurrentRow, HighestCellRow() + 1) > kWorksheetRows) StartWorkbookCells();
  if (FWorkbookCells) return WriteWorkbook();
  if (OutputStream != nullptr) OutputStream->WriteBuffer(FHead.data(), static_cast<Int64>(FHead.size()));
  TRODirezaToCustomXLS::WriteFileEnd();
}

void TRODirezaToXLS::WriteCellRecord(Word id, std::string_view data) {
  if (OutputStream == nullptr) return;
  // The record's row is its first two bytes, little-endian: bytes 0x10 and 0x27 give 10000.
  const Cardinal row = static_cast<Byte>(data[0]) | static_cast<Cardinal>(static_cast<Byte>(data[1])) << 8;
  if (!FWorkbookCells && FPhase == phCells && row >= kWorksheetRows) StartWorkbookCells();
  if (!FWorkbookCells) return TRODirezaToCustomXLS::WriteCellRecord(id, data);
  // Held bytes go first, so the workbook cells keep the records in the order written.
  FlushRecords();
  FWorkbookCells->Add(id, data);
}

void TRODirezaToXLS::StartWorkbookCells() {
  const TPhase phase = FPhase;
  // Pending bytes are flushed as cells into FCells, and the phase is restored for what follows.
  FPhase = phCells;
  FlushRecords();
  FPhase = phase;
  FWorkbookCells = std::make_unique<TXlsWorkbookCells>(true);
  if (FCells) FWorkbookCells->AddWorksheetRecords(*FCells);
  // FCells is released once copied, so WriteCellRecords has nothing to copy.
  FCells.reset();
}

void TRODirezaToXLS::WriteWorkbook() {
  TXlsWorkbook book;
  book.SheetName = FSheetName;
  book.NumberFormats = NumberFormats();
  // At least one font is collected, so the workbook always has one.
  if (lstFonts.empty()) GetFontFromTable(nullptr);
  for (const TFont& font : lstFonts) {
    const Integer color = GetXLSIndexByColor(font.Color);
    // Font heights are in twentieths of a point, so a 10-point font gives 200.
    book.Fonts.push_back({font.Name, static_cast<Word>(font.Size * 20), (font.Style & FontStyleBit(fsBold)) != 0,
                          (font.Style & FontStyleBit(fsItalic)) != 0, (font.Style & FontStyleBit(fsUnderline)) != 0,
                          (font.Style & FontStyleBit(fsStrikeOut)) != 0, static_cast<Word>(color == 8 ? 0x7FFF : color)});
  }
  for (const TCellXF& cell : FCellXFs) {
    TXLSFormat look;
    // A style entry outside the list gives the default TXLSFormat.
    if (lstFormats && cell.StyleEntry >= 0 && cell.StyleEntry < static_cast<Integer>(lstFormats->size()))
      look = (*lstFormats)[static_cast<size_t>(cell.StyleEntry)];
    // Right alignment is 3, centre 2 and anything else 1.
    const Byte alignment = cell.Alignment == taRightJustify ? 3 : cell.Alignment == taCenter ? 2 : 1;
    // The workbook's colour index holds the whole palette.
    const Integer fill = ColorToRGB(look.FColor) != 0xFFFFFF ? GetXLSIndexByColor(look.FColor) : -1;
    book.CellFormats.push_back({static_cast<Word>(std::max<Integer>(look.FFontIndex, 0)), cell.NumFormat, alignment, fill});
  }
  book.PageHeader = PageText(PageHeader);
  book.PageFooter = PageText(PageFooter);
  if (!lstObjects.empty()) {
    book.DrawingGroup = OfficeArtDrawingGroup(lstObjects);
    book.SheetDrawing = XlsWorkbookPictureDrawing(lstObjects, FColumnWidths);
  }
  // The collected lists are emptied so they are not written again.
  lstObjects.clear();
  lstFonts.clear();
  FCellXFs.clear();
  if (lstFormats) lstFormats->clear();
  if (OutputStream != nullptr) book.Write(*FWorkbookCells, *OutputStream);
}

void TRODirezaToXLS::WriteCellRecords() {
  FlushRecords();
  // The whole part stream is copied from position 0.
  if (FCells && OutputStream != nullptr && FCells->Size() > 0) OutputStream->CopyFrom(*FCells, 0);
}

void TRODirezaToXLS::WriteStringValue(StringView text, bool withLength) {
  // The length byte is the size of the cut bytes, so it always matches the bytes written.
  const AnsiString bytes = AnsiCut255(text);
  if (withLength) {
    const Byte length = static_cast<Byte>(bytes.size());
    WriteBuffer(&length, 1);
  }
  WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

void TRODirezaToXLS::WriteRecordHeader(Int64 recType, Int64 size) {
  // Both type and size are cut to 16 bits.
  WriteWords({static_cast<Word>(recType), static_cast<Word>(size)});
}

void TRODirezaToXLS::WriteFontStream() {
  if (FTempFontStream && FTempFontStream->Size() > 0) {
    WriteBuffer(FTempFontStream->Memory(), FTempFontStream->Size());
    // The font bytes are cleared once passed on, so they are written only once.
    FTempFontStream->Clear();
  }
}

void TRODirezaToXLS::WriteFormat(Integer index, StringView format, bool) {
  const AnsiString bytes = AnsiCut255(format);
  // The size is a 2-byte index, a length byte and the text, cut the same way WriteStringValue cuts
  // it.
  WriteRecordHeader(kXlsFormat, 3 + static_cast<Int64>(bytes.size()));
  WriteWords({static_cast<Word>(index)});
  WriteStringValue(format, true);
}

std::vector<std::pair<Word, String>> TRODirezaToXLS::NumberFormats() const {
  const TSMEDataFormats& df = DataFormats;
  String currency;
  switch (FormatSettings.CurrencyFormat) {
    // With currency string "$", format 0 gives "$00.00", 2 gives "$ 00.00", 3 gives "00.00 $", and
    // any other value gives "00.00$".
    case 0: currency = FormatSettings.CurrencyString + u"00.00"; break;
    case 2: currency = FormatSettings.CurrencyString + u" 00.00"; break;
    case 3: currency = u"00.00 " + FormatSettings.CurrencyString; break;
    default: currency = u"00.00" + FormatSettings.CurrencyString; break;
  }
  const String formats[] = {
      u"General", u"0", u"0.00", u"#,##0", u"#,##0.00", Localized(u"($#,##0_);($#,##0)", df),
      Localized(u"($#,##0_);[Red]($#,##0)", df), currency, Localized(u"$#,##0.00_);[Red]($#,##0.00)", df), u"0%",
      Localized(u"0.00%", df), u"0.00E+00", u"# ?/?", u"# ?\?/?\?", FormatSettings.ShortDateFormat, u"d-mmm-yy",
      u"d-mmm", u"mmm-yy", TimeFormatWithAmPm(FormatSettings.ShortTimeFormat), u"h:mm:ss AM/PM", u"h:mm",
      u"h:mm:ss", df.CustomDateTimeFormat.empty() ? FormatSettings.ShortDateFormat : df.CustomDateTimeFormat};
  const String more[] = {Localized(u"(#,##0_);(#,##0)", df),
                         Localized(u"(#,##0_);[Red](#,##0)", df),
                         Localized(u"(#,##0.00_);(#,##0.00)", df),
                         Localized(u"(#,##0.00_);[Red](#,##0.00)", df),
                         Localized(u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", df),
                         Localized(u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)", df),
                         Localized(u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", df),
                         Localized(u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", df),
                         u"mm:ss",
                         u"[h]:mm:ss",
                         u"mm:ss.0",
                         u"##0.0E+0",
                         u"@"};
  std::vector<std::pair<Word, String>> list;
  Word index = 0;
  // The 23 entries take indexes 0 to 22 and the 13 entries below take 37 to 49.
  for (const String& format : formats) list.emplace_back(index++, format);
  index = 37;
  for (const String& format : more) list.emplace_back(index++, format);
  return list;
}

void TRODirezaToXLS::WriteFileBegin() {
  TRODirezaToCustomXLS::WriteFileBegin();
  FRecords.clear();
  FHead.clear();
  FPhase = phHead;
  // The head records are written in this order: BOF, code page, country, the number formats, then
  // the page header and footer when they have lines.
  WriteRecordHeader(kXlsBof4, 6);
  WriteWords({0x0000, 0x0010, 0x0DBB});
  WriteRecordHeader(kXlsCodePage, 2);
  WriteWords({static_cast<Word>(AnsiCodePage())});
  WriteRecordHeader(kXlsCountry, 4);
  WriteWords({1, 1});

  for (const auto& [index, format] : NumberFormats()) WriteFormat(index, format, true);

  if (!PageHeader.empty()) {
    const String text = PageText(PageHeader);
    // The size is one length byte plus the text's cut bytes.
    WriteRecordHeader(kXlsHeader, 1 + static_cast<Int64>(AnsiCut255(text).size()));
    WriteStringValue(text, true);
  }
  if (!PageFooter.empty()) {
    const String text = PageText(PageFooter);
    WriteRecordHeader(kXlsFooter, 1 + static_cast<Int64>(AnsiCut255(text).size()));
    WriteStringValue(text, true);
  }
  // The file's head is complete; dimensions, widths and cells follow the
  // fonts and format entries written at the end.
  FlushRecords();
  FPhase = phCells;
}

void TRODirezaToXLS::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCustomXLS::WriteDimensions(rowCount, colCount);
  // Columns are capped at 255, so 100 rows and 300 columns give row count 100 and last column 254.
  const Integer columns = std::min<Integer>(colCount, 255);
  WriteRecordHeader(kXlsDimensions, 10);
  WriteWords({0, static_cast<Word>(rowCount), 0, static_cast<Word>(columns - 1), 0});
}

void TRODirezaToXLS::WriteColWidth(Integer column, Integer width) {
  TRODirezaToCustomXLS::WriteColWidth(column, width);
  // Widths below 1 and columns past 255 are not written, and a width of 10 is written as 12.
  if (width < 1 || column > 255) return;
  if (width == 10) width = 12;
  // Widths are remembered for placing pictures when a workbook is written.
  if (FColumnWidths.size() <= static_cast<size_t>(column)) FColumnWidths.resize(static_cast<size_t>(column) + 1);
  FColumnWidths[static_cast<size_t>(column)] = width;
  WriteRecordHeader(kXlsColWidth, 4);
  const Byte columns[2] = {static_cast<Byte>(column), static_cast<Byte>(column)};
  WriteBuffer(columns, 2);
  // The width is written in 256ths, so 12 is written as 3072.
  WriteWords({static_cast<Word>(width * 256)});
}
