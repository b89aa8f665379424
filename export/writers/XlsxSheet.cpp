/*
 * Streams an XLSX sheet and its shared strings into a zip entry while the cells come.
 * TXlsxGrowingPart deflates a part's body as it is written. At the end it puts a separately
 * deflated head before the body, because the head holds what only the last row tells: the used
 * range and the columns. TXlsxWorksheetPart writes each row's markup into a byte buffer with
 * fixed-size copies and hands it to the body on the next StartRow or EndRow. AddTo closes the part
 * and adds it to the zip.
 */
#include "export/writers/XlsxSheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/ShortestDecimal.h"
#include "export/writers/TemporaryFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kMain = XlsxMainNamespace;
constexpr const char* kRelationships = XlsxRelationshipsNamespace;

}  // namespace

// ---------------------------------------------------------------------------

TXlsxGrowingPart::TXlsxGrowingPart(bool temporaryFile, TDeflatePool* pool, int level)
    : FSink(CreatePartStream(temporaryFile)),
      FDeflater(std::make_unique<TZipDeflater>(FSink.get(), pool, level)),
      FLevel(level),
      FXml(FDeflater.get(), XmlEscapesSpreadsheet) {}

TXlsxGrowingPart::~TXlsxGrowingPart() = default;

// Every byte written must reach the deflater before it finishes. The head, made last, is deflated
// alone and listed before the body, so the entry reads head then body.
void TXlsxGrowingPart::AddTo(TZipArchive& zip, std::string_view name, std::string_view head) {
  FXml.Flush();
  const TZipData body = FDeflater->Finish(true);
  TMemoryStream headData;
  TZipDeflater headDeflater(&headData, nullptr, FLevel);
  headDeflater.Write(head);
  const TZipData headInfo = headDeflater.Finish(false);
  zip.AddCompressed(name, {{&headData, headInfo}, {FSink.get(), body}});
}

// ---------------------------------------------------------------------------

TXlsxWorksheetPart::TXlsxWorksheetPart(bool temporaryFile, TDeflatePool* pool, int level)
    : FPart(temporaryFile, pool, level) {}

namespace {

// The most a cell's markup takes: tags, a reference of 3 letters and 7
// digits, a style, a type and a number of at most 24 characters, with room
// for the fixed-size moves that run past their piece.
constexpr size_t kCellRoom = 160;

// Copies the text without its terminating zero and returns the end: "/>" moves two bytes.
template <size_t N>
char* PutLiteral(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

}  // namespace

// Fills in the names of every column up to `column`: a first call for column 27 computes columns 0
// to 27. Each name is cut to the size of Text.
const TXlsxWorksheetPart::TColumnLetters& TXlsxWorksheetPart::AddColumnNames(Integer column) {
  const size_t from = FColumnNames.size();
  FColumnNames.resize(static_cast<size_t>(column) + 1);
  for (size_t c = from; c < FColumnNames.size(); ++c) {
    const std::string name = XlsxColumnName(static_cast<Integer>(c));
    TColumnLetters& letters = FColumnNames[c];
    letters.Length = static_cast<Byte>(std::min(name.size(), sizeof letters.Text));
    std::memcpy(letters.Text, name.data(), letters.Length);
  }
  return FColumnNames[static_cast<size_t>(column)];
}

char* TXlsxWorksheetPart::RowRoom(size_t size) {
  // Grows to twice the size or to what is needed plus 4096, whichever is more. From empty, 160
  // bytes give 4256. The returned pointer holds only until the next growth.
  if (FRowMarkup.size() < FRowUsed + size) FRowMarkup.resize(std::max(FRowMarkup.size() * 2, FRowUsed + size + 4096));
  return FRowMarkup.data() + FRowUsed;
}

// Must follow each write into the room RowRoom gave, or the bytes are written over.
void TXlsxWorksheetPart::CellEnd(char* end) { FRowUsed = static_cast<size_t>(end - FRowMarkup.data()); }

void TXlsxWorksheetPart::FlushRow(bool lineEnd) {
  if (FRowOpen) {
    char* at = RowRoom(16);
    // With no cell the start tag still lacks its '>', so "/>" closes the row.
    at = FRowHasCells ? PutLiteral(at, "</row>") : PutLiteral(at, "/>");
    if (lineEnd) at = PutLiteral(at, "\r\n");
    CellEnd(at);
    FRowOpen = false;
  }
  if (FRowUsed > 0) FPart.Body().Raw(std::string_view(FRowMarkup.data(), FRowUsed));
  FRowUsed = 0;
}

void TXlsxWorksheetPart::StartRow(Integer row, Integer height) {
  FlushRow(false);
  std::memset(FRowDigits, 0, sizeof FRowDigits);
  // Rows are 1-based in the markup: row 0 is written as "1". Zeroing first means the fixed-size
  // copies below carry no stale digits.
  FRowDigitCount = static_cast<size_t>(std::to_chars(FRowDigits, FRowDigits + sizeof FRowDigits, Int64{row} + 1).ptr - FRowDigits);
  char* at = RowRoom(kCellRoom);
  at = PutLiteral(at, "<row r=\"");
  std::memcpy(at, FRowDigits, sizeof FRowDigits);
  at += FRowDigitCount;
  *at++ = '"';
  if (height != 20) {
    at = PutLiteral(at, " ht=\"");
    // Any height but 20 is written as three quarters of it: 24 becomes 18.
    at = std::to_chars(at, at + 32, height * 3 / 4.0).ptr;
    at = PutLiteral(at, "\" customHeight=\"1\"");
  }
  CellEnd(at);
  FRowOpen = true;
  FRowHasCells = false;
  if (row > FMaxRow) FMaxRow = row;
}

void TXlsxWorksheetPart::EndRow() { FlushRow(true); }

char* TXlsxWorksheetPart::CellStart(char* at, Integer column, Integer style, char type) {
  // The row's start tag ends where its first cell begins.
  if (FRowOpen && !FRowHasCells) *at++ = '>';
  FRowHasCells = true;
  at = PutLiteral(at, "<c r=\"");
  const TColumnLetters& letters = ColumnName(column);
  // The whole Text is copied but the pointer moves by the name's length only; kCellRoom has room
  // for the extra bytes. Column 2 of row 4 gives "C5".
  std::memcpy(at, letters.Text, sizeof letters.Text);
  at += letters.Length;
  std::memcpy(at, FRowDigits, sizeof FRowDigits);
  at += FRowDigitCount;
  *at++ = '"';
  // Style 0 and type 0 are left out of the markup.
  if (style > 0) {
    at = PutLiteral(at, " s=\"");
    at = std::to_chars(at, at + 16, style).ptr;
    *at++ = '"';
  }
  if (type != 0) {
    at = PutLiteral(at, " t=\"");
    *at++ = type;
    *at++ = '"';
  }
  if (column > FMaxColumn) FMaxColumn = column;
  return at;
}

void TXlsxWorksheetPart::NumberCell(Integer column, Integer style, double value) {
  char* at = PutLiteral(CellStart(RowRoom(kCellRoom), column, style, 0), "><v>");
  // A value that is not finite is written as 0.
  at = PutShortestDecimal(at, at + 32, std::isfinite(value) ? value : 0.0);
  CellEnd(PutLiteral(at, "</v></c>"));
}

void TXlsxWorksheetPart::IntegerCell(Integer column, Integer style, Int64 value) {
  char* at = PutLiteral(CellStart(RowRoom(kCellRoom), column, style, 0), "><v>");
  at = std::to_chars(at, at + 24, value).ptr;
  CellEnd(PutLiteral(at, "</v></c>"));
}

void TXlsxWorksheetPart::SharedStringCell(Integer column, Integer style, Integer index) {
  char* at = PutLiteral(CellStart(RowRoom(kCellRoom), column, style, 's'), "><v>");
  at = std::to_chars(at, at + 16, index).ptr;
  CellEnd(PutLiteral(at, "</v></c>"));
}

void TXlsxWorksheetPart::BooleanCell(Integer column, Integer style, bool value) {
  char* at = CellStart(RowRoom(kCellRoom), column, style, 'b');
  CellEnd(value ? PutLiteral(at, "><v>1</v></c>") : PutLiteral(at, "><v>0</v></c>"));
}

void TXlsxWorksheetPart::BlankCell(Integer column, Integer style) {
  CellEnd(PutLiteral(CellStart(RowRoom(kCellRoom), column, style, 0), "/>"));
}

void TXlsxWorksheetPart::AddColumnWidth(Integer column, Integer width) {
  // Width 10, or one below 1, becomes 12.
  if (width == 10 || width < 1) width = 12;
  FColWidths.emplace_back(column, width);
}

// Made only when the part is added, after the last row has set FMaxRow and FMaxColumn.
std::string TXlsxWorksheetPart::Head() const {
  return RenderXml([&](TXmlStreamWriter& xml) {
  xml.Start("worksheet").Attr("xmlns", kMain).Attr("xmlns:r", kRelationships);
  // The range the cells really use, so readers that trust it see every cell.
  std::string range = "A1";
  // Both maxima at 9 and 2 give "A1:C10". Otherwise the range stays "A1".
  if (FMaxRow >= 0 && FMaxColumn >= 0)
    range += ":" + XlsxColumnName(FMaxColumn) + std::to_string(Int64{FMaxRow} + 1);
  xml.Start("dimension").Attr("ref", range).End();
  xml.Start("sheetViews").Start("sheetView").Attr("tabSelected", 1).Attr("workbookViewId", 0);
  xml.Start("selection").Attr("activeCell", "A1").Attr("sqref", "A1").End();
  xml.End().End();
  xml.Start("sheetFormatPr").Attr("defaultRowHeight", 15).End();
  if (!FColWidths.empty()) {
    xml.Start("cols");
    for (const auto& [column, width] : FColWidths)
      xml.Start("col")
          .Attr("min", column + 1)
          .Attr("max", column + 1)
          .Attr("width", width)
          .Attr("customWidth", 1)
          .End();
    xml.End();
  }
  // The start tag stays open here; the rows follow in the body, and AddTo closes it.
  xml.Raw("<sheetData>\r\n");
  });
}

void TXlsxWorksheetPart::AddTo(TZipArchive& zip) {
  // A run that failed inside a row leaves it open.
  FlushRow(false);
  TXmlStreamWriter& xml = FPart.Body();
  while (xml.Depth() > 0) xml.End();
  xml.Raw("</sheetData>");
  XlsxPageMargins(xml);
  if (!HeaderText.empty() || !FooterText.empty()) {
    xml.Start("headerFooter");
    // "&L" puts the text in the header's left section.
    if (!HeaderText.empty()) xml.Element("oddHeader", u"&L" + HeaderText);
    if (!FooterText.empty()) xml.Element("oddFooter", u"&L" + FooterText);
    xml.End();
  }
  // The drawing is named by its relationship id, rId1.
  if (HasDrawing) xml.Start("drawing").Attr("r:id", "rId1").End();
  xml.Raw("</worksheet>");
  FPart.AddTo(zip, "xl/worksheets/sheet1.xml", Head());
}

// ---------------------------------------------------------------------------

TXlsxSharedStringsPart::TXlsxSharedStringsPart(bool temporaryFile, TDeflatePool* pool, int level)
    : FPart(temporaryFile, pool, level) {}

Integer TXlsxSharedStringsPart::Add(StringView text) {
  TXmlStreamWriter& xml = FPart.Body();
  // One item per text cell, by the million: its markup goes in whole pieces
  // rather than element by element.
  // Readers trim the blanks at the ends of a text unless told to keep them.
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  // Only blanks at either end need the attribute: " a" gets it, "a b" does not.
  const bool preserve = !text.empty() && (blank(text.front()) || blank(text.back()));
  xml.Raw(preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>").Text(text).Raw("</t></si>\r\n");
  // Every call adds an item, duplicates too, and returns its position: the count before the
  // increment.
  return FCount++;
}

void TXlsxSharedStringsPart::AddTo(TZipArchive& zip) {
  FPart.Body().Raw("</sst>");
  const std::string head = RenderXml([&](TXmlStreamWriter& xml) {
    // count and uniqueCount are both FCount, since texts are not merged.
    xml.Start("sst").Attr("xmlns", kMain).Attr("count", FCount).Attr("uniqueCount", FCount).NewLine();
  });
  FPart.AddTo(zip, "xl/sharedStrings.xml", head);
}
