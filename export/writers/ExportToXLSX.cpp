/*
 * Writes an .xlsx package straight into the output stream. InternalFileCreate opens the ZIP
 * archive and the worksheet and shared-strings parts, which compress on the archive's pool while
 * rows arrive. WriteFileBegin adds the fixed parts. Rows come through WriteRowStart/WriteRowEnd,
 * and cells come through WriteData (the text road) or WriteCell (the typed road). Both roads pass
 * through StartCellStep and StyleOf, and pictures are kept aside in FPictures. WriteFileEnd adds
 * the finished sheet, the strings, the drawing, the styles and the content types, then closes the
 * archive. ClosePackage drops all package state and runs on create, close, after process and
 * destruction.
 */
#include "export/writers/ExportToXLSX.h"

#include <cmath>
#include <ctime>
#include <thread>

#include "export/ExportMessages.h"
#include "export/writers/XlsxSheet.h"
#include "export/writers/ZipArchiveWriter.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace {

// The widest sheet the format holds.
constexpr Integer kMaxColumns = 16384;

// Now as a TDateTime in UTC.
TDateTime UtcNow() {
  // std::time counts seconds from the Unix epoch, and dividing by 86400 turns them into days. The
  // constant shifts that count onto the TDateTime day count, so now = 86400 gives 25570.0.
  const std::time_t now = std::time(nullptr);
  return 25569.0 + static_cast<double>(now) / 86400.0;
}

// A number text as the run wrote it (its decimal separator) or with ".".
bool ReadNumber(StringView text, double& value) {
  // The first try uses the run's own settings. Only if that fails are commas swapped for dots and
  // the text read with invariant settings, so "1,5" under a dot-separator run reads as 1.5.
  if (TryStrToFloat(text, value)) return true;
  String dotted(text);
  for (char16_t& c : dotted)
    if (c == u',') c = u'.';
  // Built once on first use and then shared by every call.
  static const TFormatSettings invariant = TFormatSettings::Invariant();
  return TryStrToFloat(dotted, value, invariant);
}

}  // namespace

// hardware_concurrency may return 0, so std::max keeps at least one compressing thread.
TRODirezaToXLSX::TRODirezaToXLSX(TComponent* owner)
    : TRODirezaToCustomXLS(owner),
      // Level 5 deflates the parts' XML a third faster than the default 6
      // for a file about 1% larger.
      CompressionLevel(5),
      CompressionThreads(std::max(1u, std::thread::hardware_concurrency())) {
  SetTableType(teExcel2007);
  FVersion = 7;
}

TRODirezaToXLSX::~TRODirezaToXLSX() { ClosePackage(); }

void TRODirezaToXLSX::ApplyDefaultFont(TFont& font) {
  font.Name = u"Calibri";
  font.Size = 11;
}

Word TRODirezaToXLSX::GetDefaultNumFormat(TCellType cellType) {
  return cellType == ctCurrency ? 44 : TRODirezaToCustomXLS::GetDefaultNumFormat(cellType);
}

// Resetting null pointers does nothing, so repeated calls (destructor after InternalAfterProcess
// or InternalFileClose) are harmless.
void TRODirezaToXLSX::ClosePackage() {
  // The parts first: their deflaters wait for blocks on the archive's pool.
  FSheet.reset();
  FStrings.reset();
  fsXLSX.reset();
  FPictures.clear();
  FRowOpen = false;
}

void TRODirezaToXLSX::InternalBeforeProcess() {
  TRODirezaToCustomXLS::InternalBeforeProcess();
  if (HasOption(Options, soColorsFonts)) lstFormats->push_back(TXLSFormat{clWhite, 0, 0, taLeftJustify, false});
}

void TRODirezaToXLSX::InternalAfterProcess() {
  ClosePackage();
  TRODirezaToCustomXLS::InternalAfterProcess();
}

void TRODirezaToXLSX::InternalFileCreate(const String& fileName) {
  ClosePackage();
  TRODirezaToCustomXLS::InternalFileCreate(fileName);
  // Without an output stream no archive or parts exist. The later methods test fsXLSX or FSheet
  // and then write nothing.
  if (OutputStream == nullptr) return;
  fsXLSX = std::make_unique<TZipArchive>(OutputStream, CompressionLevel, CompressionThreads);
  // Large runs keep the two growing parts in temporary files.
  const bool temporary = FRecordCount > 10000;
  // Both growing parts compress on the archive's own pool, which is why ClosePackage must release
  // them before the archive.
  FSheet = std::make_unique<TXlsxWorksheetPart>(temporary, fsXLSX->Pool(), CompressionLevel);
  FStrings = std::make_unique<TXlsxSharedStringsPart>(temporary, fsXLSX->Pool(), CompressionLevel);
}

void TRODirezaToXLSX::InternalFileClose() {
  ClosePackage();
  TRODirezaToCustomXLS::InternalFileClose();
}

// Only the parts known before any row are written here. The data worksheet (sheet1), shared
// strings, styles and content types follow in WriteFileEnd, although the workbook relationships
// already name them.
void TRODirezaToXLSX::WriteFileBegin() {
  TRODirezaToCustomXLS::WriteFileBegin();
  if (!fsXLSX) return;
  TZipArchive& zip = *fsXLSX;
  const std::string relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  zip.AddFolder("_rels");
  TXlsxRelationshipsPart package;
  package.Items = {
      {"rId3", relationship + "extended-properties", "docProps/app.xml"},
      {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
       "docProps/core.xml"},
      {"rId1", relationship + "officeDocument", "xl/workbook.xml"}};
  zip.AddFile("_rels/.rels", RenderXlsxPart(package));
  zip.AddFolder("docProps");
  TXlsxAppPart app;
  app.Company = KeyGenerator;
  zip.AddFile("docProps/app.xml", RenderXlsxPart(app));
  TXlsxCorePart core;
  core.CreatedUtc = UtcNow();
  zip.AddFile("docProps/core.xml", RenderXlsxPart(core));
  zip.AddFolder("xl");
  zip.AddFolder("xl/_rels");
  TXlsxRelationshipsPart workbook;
  workbook.Items = {{"rId3", relationship + "worksheet", "worksheets/sheet3.xml"},
                    {"rId2", relationship + "worksheet", "worksheets/sheet2.xml"},
                    {"rId1", relationship + "worksheet", "worksheets/sheet1.xml"},
                    {"rId6", relationship + "sharedStrings", "sharedStrings.xml"},
                    {"rId5", relationship + "styles", "styles.xml"},
                    {"rId4", relationship + "theme", "theme/theme1.xml"}};
  zip.AddFile("xl/_rels/workbook.xml.rels", RenderXlsxPart(workbook));
  zip.AddFolder("xl/theme");
  zip.AddFile("xl/theme/theme1.xml", RenderXlsxPart(TXlsxThemePart()));
  zip.AddFolder("xl/worksheets");
  // One rendering serves both placeholder sheets that the workbook relationships list.
  const std::string empty = RenderXlsxPart(TXlsxEmptySheetPart());
  zip.AddFile("xl/worksheets/sheet2.xml", empty);
  zip.AddFile("xl/worksheets/sheet3.xml", empty);
  zip.AddFile("xl/workbook.xml", RenderXlsxPart(TXlsxWorkbookPart()));
}

void TRODirezaToXLSX::WriteColWidth(Integer column, Integer width) {
  TRODirezaToCustomXLS::WriteColWidth(column, width);
  // Widths for columns past the format's limit are skipped quietly; a cell in such a column throws
  // in CheckColumn instead.
  if (FSheet && column < kMaxColumns) FSheet->AddColumnWidth(column, width);
}

void TRODirezaToXLSX::WriteRowStart() {
  // Cleared before the base call, so a dropped row leaves no open row, and StartCellStep then
  // refuses every cell of it.
  FRowOpen = false;
  TRODirezaToCustomXLS::WriteRowStart();
  if (!FSheet || RowDropped()) return;
  FSheet->StartRow(Statistic.CurrentRow, Statistic.CurrentRowHeight);
  FRowOpen = true;
}

void TRODirezaToXLSX::WriteRowEnd() {
  // EndRow is called only for a row that StartRow actually opened.
  if (FRowOpen) FSheet->EndRow();
  FRowOpen = false;
  TRODirezaToCustomXLS::WriteRowEnd();
}

void TRODirezaToXLSX::CheckColumn(Integer column) {
  if (column >= kMaxColumns)
    throw ESMEMaxRowCountException(Format(u"MS Excel spreadsheet can not contain more than %d columns", {kMaxColumns}));
}

Integer TRODirezaToXLSX::StyleOf(TCellType type, const TFont* font, TColor color, TAlignment alignment) {
  // With colors and fonts, each cell gets a style entry from GetXF, flagged when the row height is
  // not 20; a negative result falls back to style 0. Otherwise the style is a fixed index per cell
  // type.
  if (HasOption(Options, soColorsFonts))
    return std::max<Integer>(0, GetXF(font, color, GetDefaultNumFormat(type), alignment, Statistic.CurrentRowHeight != 20));
  switch (type) {
    case ctInteger: return 7;
    case ctDouble: return 4;
    case ctDateTime: return 5;
    case ctDate: return 1;
    case ctCurrency: return 2;
    case ctTime: return 6;
    default: return 0;
  }
}

void TRODirezaToXLSX::CollectPicture(TField* field, StringView text, Integer column) {
  TXLSPicture picture;
  if (!LoadCellPicture(field, text, picture)) return;
  // The picture is kept as BMP bytes, anchored at its column and the current row, until
  // AddPictures writes it as media.
  const std::vector<Byte> bmp = picture.FPicture.BmpFile();
  FPictures.push_back(TXlsxPicture{column, Statistic.CurrentRow, picture.FPicture.Width(), picture.FPicture.Height(),
                                   std::string(bmp.begin(), bmp.end())});
}

// The steps run in order. A currency with no currency symbol becomes a double, and a double from
// an ftFloat field of precision 0 becomes an integer. A blank cell is written only with
// soExportBlankValues.
bool TRODirezaToXLSX::StartCellStep(TField* field, TCellType cellType, Integer column, StringView text, bool empty,
                                    TCellType& type) {
  if (!FRowOpen) return false;
  CheckColumn(column);
  // Pictures get no cell: they are placed over it by the drawing.
  if (cellType == ctGraphic) {
    if (IsPictureCell(field, cellType, text)) CollectPicture(field, text, column);
    return false;
  }
  type = cellType;
  if (HasOption(Options, soFieldMask)) {
    type = ctString;
  } else if (empty) {
    type = ctBlank;
  } else {
    if (type == ctCurrency && DataFormats.CurrencyString.empty()) type = ctDouble;
    if (type == ctDouble && field != nullptr && field->DataType() == ftFloat)
      if (const auto* real = dynamic_cast<const TFloatField*>(field); real != nullptr && real->Precision() == 0)
        type = ctInteger;
  }
  return type != ctBlank || HasOption(Options, soExportBlankValues);
}

void TRODirezaToXLSX::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCustomXLS::WriteData(field, cellType, row, column, text, alignment, font, color);
  // The base class sees the cell first; the sheet cell is written afterwards.
  PutCell(field, cellType, column, text, alignment, font, color);
}

void TRODirezaToXLSX::PutCell(TField* field, TCellType cellType, Integer column, StringView text,
                              TAlignment alignment, const TFont* font, TColor color) {
  TCellType type;
  // Empty text is what marks the cell blank on this road.
  if (!StartCellStep(field, cellType, column, text, text.empty(), type)) return;
  const Integer style = StyleOf(type, font, color, alignment);
  double number = 0;
  switch (type) {
    case ctBlank:
      return FSheet->BlankCell(column, style);
    case ctInteger: {
      Int64 whole = 0;
      // "12" parses as Int64 directly. "12.0" fails that, is read by ReadNumber and written as a
      // number cell. Text that fails both drops through to a shared string.
      if (TryStrToInt64(text, whole)) return WholeNumberCell(column, style, whole);
      if (ReadNumber(text, number)) return FSheet->NumberCell(column, style, DecimalAsNumber(text, number));
      break;
    }
    case ctDouble:
    case ctCurrency:
      if (ReadNumber(text, number)) return FSheet->NumberCell(column, style, DecimalAsNumber(text, number));
      break;
    case ctDate:
      // A date keeps only the whole day, so a serial of 45000.75 is written as the integer 45000.
      return FSheet->IntegerCell(column, style, static_cast<Int64>(std::floor(SpreadsheetSerial(StrToDate(text)))));
    case ctDateTime:
      return FSheet->NumberCell(column, style, SpreadsheetSerial(StrToDateTime(text)));
    case ctTime:
      return FSheet->NumberCell(column, style, StrToTime(text));
    case ctBoolean:
      // Either the run's boolean texts or the literal "True"/"False" are accepted; any other text
      // becomes a shared string.
      if (text == DataFormats.BooleanTrue || text == u"True") return FSheet->BooleanCell(column, style, true);
      if (text == DataFormats.BooleanFalse || text == u"False") return FSheet->BooleanCell(column, style, false);
      break;
    default:
      break;
  }
  // Texts, and values whose text reads as no number, are shared strings.
  FSheet->SharedStringCell(column, type == ctString ? style : 0, FStrings->Add(text));
}

void TRODirezaToXLSX::WriteCell(const TCellValue& cell, Integer, Integer column, TAlignment alignment,
                                const TFont* font, TColor color) {
  // Display texts and texts of any kind take the string road's steps.
  if (cell.Formatted != nullptr || cell.Kind == cvText || HasOption(Options, soFieldMask))
    return PutCell(cell.Field, cell.CellType, column, CellText(cell), alignment, font, color);
  TCellType type;
  if (!StartCellStep(cell.Field, cell.CellType, column, cell.Text, cell.IsNull(), type)) return;
  const Integer style = StyleOf(type, font, color, alignment);
  switch (cell.Kind) {
    case cvNull:
      return FSheet->BlankCell(column, style);
    case cvInteger:
      return WholeNumberCell(column, style, cell.Int);
    case cvBoolean:
      return FSheet->BooleanCell(column, style, cell.Bool);
    case cvDateTime:
      if (type == ctDate)
        return FSheet->IntegerCell(column, style, static_cast<Int64>(std::floor(SpreadsheetSerial(cell.Float))));
      return FSheet->NumberCell(column, style, SpreadsheetSerial(cell.Float));
    default: {
      // A currency (a BCD's too) as the double nearest its digits.
      const double value = cell.Kind == cvCurrency ? CurrencyAsNumber(cell.Curr) : cell.AsDouble();
      // Whole values below 9e15 become integer cells, so 3.0 is written as 3 while 3.5 stays a
      // number cell.
      if (type == ctInteger && value == std::floor(value) && std::fabs(value) < 9e15)
        return FSheet->IntegerCell(column, style, static_cast<Int64>(value));
      return FSheet->NumberCell(column, style, value);
    }
  }
}

void TRODirezaToXLSX::WholeNumberCell(Integer column, Integer style, Int64 value) {
  // A spreadsheet's number is a double, which holds every integer up to
  // 2^53: a larger one is its nearest double, counted as changed.
  constexpr Int64 kExact = Int64{1} << 53;
  // 2^53 itself is still written as digits; 2^53 + 1 goes through IntegerAsNumber as its nearest
  // double.
  if (value <= kExact && value >= -kExact) return FSheet->IntegerCell(column, style, value);
  FSheet->NumberCell(column, style, IntegerAsNumber(value));
}

// Picture i is written as image(i+1).bmp and gets relationship rId(i+1), so the drawing's
// references follow the order of FPictures.
void TRODirezaToXLSX::AddPictures(TZipArchive& zip) {
  if (FPictures.empty()) return;
  const std::string relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  zip.AddFolder("xl/worksheets/_rels");
  TXlsxRelationshipsPart sheet;
  sheet.Items = {{"rId1", relationship + "drawing", "../drawing/drawing1.xml"}};
  zip.AddFile("xl/worksheets/_rels/sheet1.xml.rels", RenderXlsxPart(sheet));
  zip.AddFolder("xl/drawing");
  zip.AddFolder("xl/drawing/_rels");
  zip.AddFolder("xl/media");
  TXlsxRelationshipsPart images;
  for (size_t i = 0; i < FPictures.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string file = "image" + n + ".bmp";
    zip.AddFile("xl/media/" + file, FPictures[i].Bmp);
    images.Items.push_back({"rId" + n, relationship + "image", "../media/" + file});
  }
  TXlsxDrawingPart drawing;
  // The drawing reads FPictures by pointer, so it must be rendered before WriteFileEnd clears the
  // list.
  drawing.Pictures = &FPictures;
  zip.AddFile("xl/drawing/drawing1.xml", RenderXlsxPart(drawing));
  zip.AddFile("xl/drawing/_rels/drawing1.xml.rels", RenderXlsxPart(images));
}

void TRODirezaToXLSX::WriteFileEnd() {
  if (fsXLSX) {
    TZipArchive& zip = *fsXLSX;
    const auto lines = [](const std::vector<String>& list) {
      String text;
      // A line break in a page text is LF; a CR would show.
      for (const String& line : list) text += line + u"\n";
      return text;
    };
    // Each header or footer line ends in LF, the last one included.
    FSheet->HeaderText = lines(PageHeader);
    FSheet->FooterText = lines(PageFooter);
    // The sheet's drawing reference, the content types and AddPictures all test the same
    // FPictures, so the three agree on whether a drawing part exists.
    FSheet->HasDrawing = !FPictures.empty();
    FSheet->AddTo(zip);
    FStrings->AddTo(zip);
    TXlsxStylesPart styles;
    styles.Fonts = &lstFonts;
    styles.Formats = lstFormats.get();
    styles.CurrencyString = DataFormats.CurrencyString;
    AddPictures(zip);
    zip.AddFile("xl/styles.xml", RenderXlsxPart(styles));
    TXlsxContentTypesPart types;
    types.HasDrawing = !FPictures.empty();
    zip.AddFile("[Content_Types].xml", RenderXlsxPart(types));
    // The archive is completed before the base class empties lstFonts and lstFormats, which the
    // style sheet has already rendered.
    zip.Close();
    FPictures.clear();
  }
  // Empties the font table and the style list, after the style sheet used them.
  TRODirezaToCustomXLS::WriteFileEnd();
}
