/*
 * Writes an export as a word-processor document by driving the application through OLE automation.
 * InternalFileCreate starts the application or reuses it, opens or adds the document and applies
 * page setup. WriteDimensions and WriteColWidth record the table's shape in FShape, and
 * WriteDataBegin uses that shape to add a bordered, sized table at the document's end. WriteData
 * writes lines outside the data area as paragraphs and data cells into table cells. WriteMergeData
 * merges cells and counts the cells it merges away, so later cells in that row shift left.
 * CloseFileStream hands the document to CloseDocument, which saves only a kept output, then quits
 * the application and clears the word, document and table handles.
 */
#include "export/writers/ExportToWord.h"

#include <exception>

#include "platform/rtl/Streams.h"

using namespace SME;

namespace {

constexpr char16_t WordProgID[] = u"Word.Application";
// Paragraph alignments by TAlignment (left, right, centre).
constexpr Integer ADOCAlignment[] = {0, 2, 1};
// Border indexes passed to the table's Borders property: the first three set group with soColLines
// and the last three with soRowLines.
constexpr Integer wdBorderTop = -1, wdBorderLeft = -2, wdBorderBottom = -3, wdBorderRight = -4,
                  wdBorderHorizontal = -5, wdBorderVertical = -6;
constexpr Integer wdLineStyleNone = 0, wdLineStyleSingle = 1;
// Passed to Close when the document was not saved, so the application does not ask whether to save
// it.
constexpr Integer wdDoNotSaveChanges = 0;

}  // namespace

// The match is exact after ColorToRGB, so a colour one step off any table entry gets 0, and
// callers then leave the property as it is.
Integer WordColorIndex(TColor color) {
  struct Entry {
    TColor Color;
    Integer Index;
  };
  static constexpr Entry table[] = {
      {0x000000, 1},  {0xFF0000, 2},  {0xFFFF00, 3},  {0x00FF00, 4},  {0xFF00FF, 5},  {0x0000FF, 6},
      {0x00FFFF, 7},  {0xFFFFFF, 8},  {0x800000, 9},  {0x808000, 10}, {0x008000, 11}, {0x800080, 12},
      {0x000080, 13}, {0x008080, 14}, {0x808080, 15}, {0xC0C0C0, 16},
  };
  const TColor value = ColorToRGB(color);
  for (const Entry& entry : table)
    if (entry.Color == value) return entry.Index;
  return 0;
}

TRODirezaToWord::TRODirezaToWord(TComponent* owner) : TRODirezaToCellFile(owner) { SetTableType(teWord); }

TRODirezaToWord::~TRODirezaToWord() = default;

// Converts a page-setup length to points by PageSetup.Measure, for example 2 centimetres gives 2 ×
// 28.35 = 56.7 points and 1 inch gives 72; a value in points comes back unchanged. TableWidth goes
// through it as well.
float TRODirezaToWord::MarginPoints(float value) const {
  switch (PageSetup.Measure) {
    case emInch: return value * 72;
    case emCentimeters: return value * 28.35f;
    case emPicas: return value * 12;
    case emPoint: break;
  }
  return value;
}

void TRODirezaToWord::InternalFileCreate(const String& fileName) {
  // The application is started only while word is empty, and CloseFileStream clears it, so each
  // file gets a fresh instance unless a close failed before clearing.
  if (word.IsEmpty()) word = StartOfficeApplication(WordProgID, UseCurrentInstance, IsNewestCom);
  String name = fileName;
  // The handler may replace the name; the new name is the one opened, remembered in
  // strLastFileName and given to FOutput.
  if (OnGetFileName) OnGetFileName(this, 0, name);
  OlePut(word, u"Visible", false);
  OlePut(word, u"ScreenUpdating", false);
  Variant options = OleGet(word, u"Options");
  OlePut(options, u"CheckSpellingAsYouType", false);
  OlePut(options, u"CheckGrammarAsYouType", false);
  Variant documents = OleGet(word, u"Documents");
  // An existing file is opened to merge into only with soMergeData; otherwise a template, if one
  // is set, is preferred over a blank document.
  if (HasOption(Options, soMergeData) && FileExists(name))
    OleCall(documents, u"Open", {name});
  else if (!TemplateFile.empty())
    OleCall(documents, u"Open", {TemplateFile});
  else
    OleCall(documents, u"Add");
  // The active document is the one just opened or added, and every later call works on it.
  document = OleGet(word, u"ActiveDocument");
  if (!PageSetup.UseDefault) {
    Variant pageSetup = OleGet(document, u"PageSetup");
    const std::pair<const char16_t*, float> margins[] = {{u"TopMargin", PageSetup.TopMargin},
                                                         {u"BottomMargin", PageSetup.BottomMargin},
                                                         {u"LeftMargin", PageSetup.LeftMargin},
                                                         {u"RightMargin", PageSetup.RightMargin}};
    // A margin of zero or below keeps the document's own margin.
    for (const auto& [property, value] : margins)
      if (value > 0) OlePut(pageSetup, property, MarginPoints(value));
    // Orientation 0 is written for portrait and 1 for any other non-default value.
    if (PageSetup.Orientation != emDefault) OlePut(pageSetup, u"Orientation", PageSetup.Orientation == emPortrait ? 0 : 1);
  }
  strLastFileName = name;
  FOutput = std::make_unique<TOfficeOutput>(name);
}

void TRODirezaToWord::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellFile::WriteDimensions(rowCount, colCount);
  FShape.SetDimensions(rowCount, colCount);
}

void TRODirezaToWord::WriteColWidth(Integer column, Integer width) { FShape.SetColWidth(column, width); }

void TRODirezaToWord::WriteDataBegin() {
  TRODirezaToCellFile::WriteDataBegin();
  // Without a document, or when the layout wants no table, table stays empty and WriteData writes
  // every line as a paragraph.
  if (document.IsEmpty() || !FShape.WantsTable(Layout)) return;
  intTotalMergedCols = 0;
  const Integer end = OleGet(OleGet(document, u"Content"), u"End").AsInteger();
  // A collapsed range one position before the content's end, so the table follows the paragraphs
  // already written.
  Variant range = OleCall(document, u"Range", {end - 1, end - 1});
  // The table starts with one row; WriteData adds rows as cells arrive, tracked by intTableRows.
  table = OleCall(OleGet(range, u"Tables"), u"Add", {range, 1, FShape.TableColumns()});
  intTableRows = 1;
  const Integer colLines = HasOption(Options, soColLines) ? wdLineStyleSingle : wdLineStyleNone;
  const Integer rowLines = HasOption(Options, soRowLines) ? wdLineStyleSingle : wdLineStyleNone;
  for (Integer border : {wdBorderLeft, wdBorderRight, wdBorderVertical})
    OlePut(OleGet(table, u"Borders", {border}), u"LineStyle", colLines);
  for (Integer border : {wdBorderTop, wdBorderBottom, wdBorderHorizontal})
    OlePut(OleGet(table, u"Borders", {border}), u"LineStyle", rowLines);
  Variant columns = OleGet(table, u"Columns");
  // A nonzero TableWidth sets every column's width in points before the per-column widths below.
  if (PageSetup.TableWidth != 0) OlePut(columns, u"Width", MarginPoints(PageSetup.TableWidth));
  // The widths of the table's columns: every entry but the extra last one.
  std::vector<Integer> widths(FShape.ColWidths.begin(), FShape.ColWidths.end());
  if (!widths.empty()) widths.pop_back();
  // Widths larger in total than the table are scaled in proportion, for example 100 and 300 in a
  // 200-wide table become 50 and 150. Smaller totals are kept.
  if (AutoFitColumns) {
    Int64 sum = 0;
    for (Integer width : widths) sum += width;
    if (sum != 0) {
      const double tableWidth = OleGet(columns, u"Width").AsDouble();
      if (tableWidth < sum)
        for (Integer& width : widths) width = static_cast<Integer>(width * tableWidth / static_cast<double>(sum));
    }
  }
  const Integer tableColumns = FShape.TableColumns();
  // Columns are numbered from 1 by Item and bounded by both the recorded widths and the table's
  // columns.
  for (Integer i = 0; i < static_cast<Integer>(widths.size()) && i < tableColumns; ++i) {
    // A zero width leaves the column at the width set above.
    if (widths[static_cast<size_t>(i)] == 0) continue;
    try {
      OleCall(OleCall(columns, u"Item", {i + 1}), u"SetWidth", {widths[static_cast<size_t>(i)], 0});
    } catch (const EOleError&) {
      // a column the application will not make that wide keeps its width
    }
  }
}

void TRODirezaToWord::WriteRowStart() {
  TRODirezaToCellFile::WriteRowStart();
  // Merges shift cell numbers only within their own row, so the count starts again each row.
  intTotalMergedCols = 0;
}

void TRODirezaToWord::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  // A column past what a table holds is left out, and told at the run's end.
  if (column > TOfficeTableShape::MaxColumns - 1) return NoteColumnLeftOut(column, FShape.TableColumns());
  TRODirezaToCellFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  // Without a document only the base class's bookkeeping happens.
  if (document.IsEmpty()) return;
  // With no table, or outside the data area, the text becomes a new aligned paragraph appended to
  // the whole document.
  if (!IsDataArea || table.IsEmpty()) {
    Variant range = OleCall(document, u"Range");
    OlePut(OleGet(range, u"ParagraphFormat"), u"Alignment", ADOCAlignment[alignment]);
    OleCall(range, u"InsertAfter", {text});
    OleCall(range, u"InsertParagraphAfter");
    return;
  }
  // Nothing past the table's last column, nor outside its rows.
  const Integer tableRow = TableRow(row);
  // Cells merged earlier in the row shift this one left, for example column 4 after a three-cell
  // merge (intTotalMergedCols 2) is table cell 3.
  const Integer tableColumn = column - intTotalMergedCols + 1;
  // The limit is checked on the output column, not the shifted one.
  if (column >= FShape.TableColumns()) return NoteColumnLeftOut(column, FShape.TableColumns());
  // Rows before the table, such as header lines, give a row below 1 and are skipped.
  if (tableRow < 1) return;
  // Rows are added before the empty-text check, so a row of empty cells still appears in the
  // table.
  while (intTableRows < tableRow) {
    OleCall(OleGet(table, u"Rows"), u"Add");
    ++intTableRows;
  }
  if (text.empty()) return;
  Variant cell = OleCall(table, u"Cell", {tableRow, tableColumn});
  Variant range = OleGet(cell, u"Range");
  // A picture is saved to a file, embedded (not linked) into the cell's range, and the file is
  // deleted; if no file was saved nothing goes into the cell.
  if (IsPictureCell(field, cellType, text)) {
    const String picture = SavePictureFile(field, text);
    if (picture.empty()) return;
    OleCall(OleGet(document, u"InlineShapes"), u"AddPicture", {picture, false, true, range});
    DeleteFile(picture);
    return;
  }
  // Styles are only turned on, never off; name and size are read first and written only when they
  // differ; the cell colour becomes a highlight only when it has an index.
  if (HasOption(Options, soColorsFonts) && font != nullptr) {
    if (font->Style & FontStyleBit(fsBold)) OlePut(range, u"Bold", 1);
    if (font->Style & FontStyleBit(fsItalic)) OlePut(range, u"Italic", 1);
    if (font->Style & FontStyleBit(fsUnderline)) OlePut(range, u"Underline", 1);
    Variant rangeFont = OleGet(range, u"Font");
    if (const Integer index = WordColorIndex(font->Color); index != 0) OlePut(rangeFont, u"ColorIndex", index);
    if (OleGet(rangeFont, u"Name").AsString() != font->Name) OlePut(rangeFont, u"Name", font->Name);
    if (OleGet(rangeFont, u"Size").AsInteger() != font->Size) OlePut(rangeFont, u"Size", font->Size);
    if (const Integer index = WordColorIndex(color); index != 0) OlePut(range, u"HighlightColorIndex", index);
  }
  Variant paragraph = OleGet(range, u"ParagraphFormat");
  if (OleGet(paragraph, u"Alignment").AsInteger() != ADOCAlignment[alignment])
    OlePut(paragraph, u"Alignment", ADOCAlignment[alignment]);
  // The text goes in after the cell's formatting is set.
  OleCall(range, u"InsertAfter", {text});
}

void TRODirezaToWord::WriteMergeData(TCellType cellType, Integer row, Integer column, Integer count,
                                     const String& text, TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellFile::WriteMergeData(cellType, row, column, count, text, alignment, font, color);
  // Only a real merge inside the table's columns and rows is made.
  if (table.IsEmpty() || count <= 1 || column >= FShape.TableColumns() || TableRow(row) < 1) return;
  // The merge is cut at the table's last column, for example column 3 with count 4 in a
  // five-column table becomes count 2.
  count = std::min(count, FShape.TableColumns() - column);
  if (count <= 1) return;
  const Integer r = TableRow(row);
  Variant last = OleCall(table, u"Cell", {r, column + count - intTotalMergedCols});
  // For column 1, count 3 and no earlier merge, cells 2 to 4 become one, and intTotalMergedCols
  // becomes 2.
  OleCall(OleCall(table, u"Cell", {r, column - intTotalMergedCols + 1}), u"Merge", {last});
  intTotalMergedCols += count - 1;
}

void TRODirezaToWord::CloseFileStream() {
  // The application is let go of whatever failed before; the first failure
  // is the one raised.
  std::exception_ptr failure;
  try {
    TRODirezaToCellFile::CloseFileStream();
  } catch (...) {
    failure = std::current_exception();
  }
  // FOutput is taken out here, so it is released when this method ends whatever fails.
  const std::unique_ptr<TOfficeOutput> output = std::move(FOutput);
  // The file is saved only when nothing failed, the base class keeps output and an output exists.
  const bool keep = !failure && KeepsOutput() && output;
  if (!word.IsEmpty()) {
    try {
      CloseOfficeFile([&] { CloseDocument(keep ? output.get() : nullptr); }, IsNewestCom,
                      [&] { OleCall(word, u"Quit"); });
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // The handles are cleared even after a failure, so the next file starts the application again.
  table.Clear();
  document.Clear();
  word.Clear();
  if (failure) std::rethrow_exception(failure);
}

void TRODirezaToWord::CloseDocument(TOfficeOutput* output) {
  // Columns are autofitted only for a document being saved.
  if (output != nullptr && !table.IsEmpty() && AutoFitColumns) OleCall(OleGet(table, u"Columns"), u"AutoFit");
  table.Clear();
  if (document.IsEmpty()) return;
  if (output != nullptr) {
    if (!Password.empty()) OleCall(document, u"Protect", {Variant::EmptyParam(), Variant::EmptyParam(), Password});
    Variant format;
    // ewDefault, ewUnicodeText and ewFilteredHTML leave format empty, so SaveAs gets only the file
    // name.
    switch (FileFormat) {
      case ewDefault: break;
      case ewDocument: case ewDocument97: format = 0; break;
      case ewText: format = 2; break;
      case ewDOSText: format = 4; break;
      case ewRTF: format = 6; break;
      case ewHTML: format = 8; break;
      case ewWebArchive: format = 9; break;
      case ewXML: format = 11; break;
      case ewPDF: format = 17; break;
      case ewXPS: format = 18; break;
      case ewODT: format = 23; break;
      case ewUnicodeText: case ewFilteredHTML: format = Variant::EmptyParam(); break;
    }
    if (format.IsEmpty())
      OleCall(document, u"SaveAs", {output->StoreName()});
    else
      OleCall(document, u"SaveAs", {output->StoreName(), format});
  }
  Variant closing = document;
  // The handle is cleared before Close, so it is empty even when Close fails.
  document.Clear();
  // A document not saved is closed without the question whether to save it.
  if (output != nullptr)
    OleCall(closing, u"Close");
  else
    OleCall(closing, u"Close", {wdDoNotSaveChanges});
  OlePut(word, u"ScreenUpdating", true);
  // The saved file is put in place only after the application has closed the document.
  if (output != nullptr) output->Commit();
}
