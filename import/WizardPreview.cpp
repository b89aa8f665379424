/*
 * Fills the wizard's preview grids and keeps the mapping lines in step with the source's columns.
 * TPreviewGrid is a plain table: row 0 holds column headers, column 0 holds row numbers, and in
 * the file preview the source's rows start at row 2. TWizardPreview reads the source chosen in the
 * shared form state (text lines, HTML or XML records, or sheet cells) into that grid and collects
 * the column names in FieldList. BuildDefaultMappings then matches the state's mapping lines
 * against the FieldList that the last file or sheet load left. TBreakEditor edits the fixed-width
 * breaks in the same state, and BuildPreviewGrid combines the file preview with the mapping rows
 * to show what the run would write.
 */
#include "import/WizardPreview.h"

#include <algorithm>
#include <memory>

#include "import/ExpressionLexer.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/ImportWizard.h"
#include "import/MappingLines.h"
#include "import/SMIParser.h"
#include "import/VODUtils.h"
#include "import/ValueConversion.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXML.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

// ---- TPreviewGrid ----

void TPreviewGrid::SetRowCount(Integer rows) {
  // New rows are created already FColCount wide, so every row keeps the same width; a negative
  // count empties the grid.
  FCells.resize(static_cast<size_t>(std::max(rows, 0)), std::vector<String>(static_cast<size_t>(FColCount)));
}

// A negative count becomes 0, and every existing row is cut or padded to the new width.
void TPreviewGrid::SetColCount(Integer columns) {
  FColCount = std::max(columns, 0);
  for (auto& row : FCells) row.resize(static_cast<size_t>(FColCount));
}

// Out-of-range coordinates return an empty text instead of failing, so callers can probe any
// header or cell.
String TPreviewGrid::Cell(Integer column, Integer row) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= FColCount) return {};
  return FCells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// Writing past the edge grows the grid to fit, which lets callers append a column by writing at
// ColCount(); negative coordinates are ignored.
void TPreviewGrid::SetCell(Integer column, Integer row, const String& text) {
  if (row < 0 || column < 0) return;
  if (column >= FColCount) SetColCount(column + 1);
  if (row >= RowCount()) SetRowCount(row + 1);
  FCells[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

// Only the texts are blanked; the row and column counts stay as they were.
void TPreviewGrid::ClearRows(Integer firstRow) {
  for (Integer r = std::max(firstRow, 0); r < RowCount(); ++r)
    std::fill(FCells[static_cast<size_t>(r)].begin(), FCells[static_cast<size_t>(r)].end(), String());
}

// ---- TWizardPreview ----

namespace {

// The destination half of a mapping line, the part that names the field.
String LineName(const String& line) { return MappingDestination(line); }

}  // namespace

// With "Show file header" the header rows above the first row are also fixed: FirstRow 3 gives 4
// fixed rows (rows 0 and 1 plus the two file rows above row 3). Grids with fewer than 3 rows are
// left unchanged.
void TWizardPreview::ApplyPreviewGridStyle() {
  if (Grid.RowCount() >= 3) Grid.FixedRows = FState.ShowFileHeader ? FState.FirstRow() + 1 : 2;
}

void TWizardPreview::LoadTxt() {
  TTextLoadOptions options;
  options.Preview = true;
  options.SkipEmpty = true;
  // "CR" and "LF" choose a single character; any other text, "CRLF" included, reads as CR LF.
  options.RecordSeparator = FState.RecordSeparatorText == u"CR"   ? u"\r"
                            : FState.RecordSeparatorText == u"LF" ? u"\n"
                                                                   : u"\r\n";
  options.TextQualifier = FState.Qualifier();
  options.FieldDelimiter = FState.Delimiter();
  options.FirstRow = FState.TopRow(false);
  options.LastRow = FState.LastRow();
  // Without a wizard the preview reads 20 rows.
  options.PreviewRows = FWizard != nullptr ? FWizard->PreviewRowCount : 20;
  options.FieldNamesRow = FState.FieldNameRow();
  String captions;
  Sample.Clear();
  if (ImportSourceOf(FState.TableType()).Origin == TSourceOrigin::Clipboard)
    LoadClipboard(options, captions, Sample);
  else
    LoadTextFile(options, captions, Sample, FState.FileName);
  // Origin "ASCII (MS-DOS)" makes every line pass through the OEM decoding before it is split or
  // shown.
  const bool oem = FState.OriginIndex == csiASCII_MSDOS;
  const Integer first = FState.FirstRow();
  // The sample line used to guess widths is taken only when FirstRow is at least 1 and falls below
  // the last sample line; otherwise it is empty.
  const String sampleLine =
      first >= 1 && first < Sample.Count() - 1 ? ImportText::UECode(oem, String(Sample.Line(first))) : String();
  // Two rows come before the sample rows: the header row and row 1.
  Grid.SetRowCount(Sample.Count() + 2);
  ApplyPreviewGridStyle();
  // A fixed layout with no breaks yet takes the field ends found in the sample line as its breaks,
  // so the user starts from a guess.
  if (FState.Fixed && FState.Breaks.empty()) {
    TFieldBoundsList bounds;
    FillFields(FWizard != nullptr ? FWizard->DataSet() : nullptr, true, FState.Delimiter(), FState.Qualifier(),
               sampleLine, bounds);
    for (const TFieldBounds& b : bounds) FState.Breaks.push_back(static_cast<Integer>(b.End));
  }
  // A delimited layout gets one grid column per field of its widest line, plus the row-number
  // column.
  if (!FState.Fixed) {
    Grid.SetColCount(1);
    TFieldBoundsList bounds;
    for (Integer i = 0; i < Sample.Count(); ++i) {
      const String line = ImportText::UECode(oem, String(Sample.Line(i)));
      FillFields(nullptr, false, FState.Delimiter(), FState.Qualifier(), line, bounds);
      if (Grid.ColCount() < static_cast<Integer>(bounds.size()) + 1)
        Grid.SetColCount(static_cast<Integer>(bounds.size()) + 1);
      Grid.SetCell(0, i + 2, IntToStr(i + 1));
      for (size_t c = 1; c <= bounds.size(); ++c) {
        const Integer column = static_cast<Integer>(c);
        // On the first line every header is rewritten, replacing the mapping captions that
        // LoadFileToGrid placed in row 0; later lines name only the columns that are still
        // unnamed.
        if (i == 0 || Grid.Cell(column, 0).empty()) Grid.SetCell(column, 0, strField + IntToStr(column));
        Grid.SetCell(column, i + 2,
                     ExtractFieldText(line, bounds[c - 1], FState.Qualifier()));
      }
    }
  }
  // The text has now been read for the current settings, and anything built on the breaks must be
  // built again.
  FState.TextChanged = false;
  FState.BreaksChanged = true;
}

void TWizardPreview::PreviewCallBack(Integer columnCount, Integer rowIndex, bool isOEM,
                                     const std::vector<TPreviewValue>& values) {
  // The grid only grows here, so a short row never removes columns that a longer row added.
  if (Grid.ColCount() < columnCount + 1) Grid.SetColCount(columnCount + 1);
  if (Grid.RowCount() < rowIndex + 2) Grid.SetRowCount(rowIndex + 2);
  if (Grid.RowCount() > 2) Grid.FixedRows = 2;
  // A reader's row rowIndex goes to grid row rowIndex + 1 and is labelled rowIndex.
  Grid.SetCell(0, rowIndex + 1, IntToStr(rowIndex));
  for (size_t i = 0; i < values.size(); ++i) {
    const Variant& value = values[i].Value;
    // A null value leaves its cell as it was, which is empty after the grid was cleared.
    if (value.IsNull()) continue;
    // Booleans are shown as True or False; other values go through VarToStr, then through the OEM
    // decoding when the reader asks for it.
    String text = value.VarType() == varBoolean ? String(value.AsBoolean() ? u"True" : u"False") : VarToStr(value);
    Grid.SetCell(static_cast<Integer>(i) + 1, rowIndex + 1, ImportText::UECode(isOEM, text));
  }
}

void TWizardPreview::LoadSheet(Integer sheet) {
  TColumnList columns;
  std::vector<String> sheets;
  LoadSpreadSheetPreview(
      FState.TableType(), nullptr, FState.FileName, {}, sheet, FState.TopRow(true),
      FWizard != nullptr ? FWizard->PreviewRowCount : 20, FState.LastRow(), columns,
      FState.OriginIndex == csiASCII_MSDOS, sheets,
      [this](void*, Integer count, Integer row, bool oem, std::vector<TPreviewValue>& values) {
        PreviewCallBack(count, row, oem, values);
      },
      nullptr);
  // The sheet's column names are appended to FieldList in the order the reader gives them.
  for (const TColumnEntry& column : columns) FieldList.push_back(column.Name);
  FState.Sheets = sheets;
}

void TWizardPreview::LoadMarkup() {
  // Both HTML tables and XML records come here; the flag picks the reader and the cell decoding.
  const bool html = ImportSourceOf(FState.TableType()).Preview == TSourcePreview::HtmlTables;
  const Integer rows = FWizard != nullptr ? FWizard->PreviewRowCount : 20;
  // Each cell's text decoded as the import reads it.
  auto row = [this, html](void*, Integer count, Integer number, bool oem, const std::vector<Variant>& values) {
    // Only string values are decoded; any other value passes through unchanged.
    std::vector<TPreviewValue> cells(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (!VarIsStr(values[i])) {
        cells[i].Value = values[i];
      } else if (html) {
        cells[i].Value = Variant(HTMLCellText(values[i].AsString()));
      } else {
        String text = values[i].AsString();
        ReplaceHTMLChars(text);
        cells[i].Value = Variant(std::move(text));
      }
    }
    PreviewCallBack(count, number, oem, cells);
  };
  const bool oem = FState.OriginIndex == csiASCII_MSDOS;
  if (html) {
    TWideStrings columns;
    LoadHTMLPreview(nullptr, String(), FState.FileName, String(), FState.TopRow(true), FState.LastRow(),
                    FState.FieldNameRow(), rows, oem, columns, row, DefExtTags);
    for (Integer c = 0; c < columns.Count(); ++c) FieldList.push_back(columns.Get(c));
  } else {
    std::vector<String> names;
    // Used when there is no wizard to supply its XML tags.
    static const TSMIXMLTags defaultTags;
    const TSMIXMLTags& tags = FWizard != nullptr ? FWizard->XMLTags() : defaultTags;
    LoadXMLPreview(nullptr, String(), FState.FileName, FState.TableName, FState.TopRow(true), FState.LastRow(), rows,
                   oem, names, row, tags);
    FieldList.insert(FieldList.end(), names.begin(), names.end());
  }
}

// Reads the current source again and rebuilds the file preview together with FieldList. A read
// failure leaves the rows read so far and stores its message in LoadError. On return FieldList[k]
// names grid column k, because index 0 holds an empty entry that matches the row-number column.
void TWizardPreview::LoadFileToGrid() {
  FieldList.clear();
  LoadError.clear();
  FState.TextChanged = false;
  Grid.ClearRows(2);
  Grid.SetColCount(1);
  // Before reading, row 0 shows the caption of each mapped field, one per column from column 1;
  // the headers read from the source replace them below.
  for (const TMappingRow& row : FState.MappingRows)
    if (!row.Source.empty()) Grid.SetCell(Grid.ColCount(), 0, row.Caption);
  FState.Sheets.clear();
  Grid.SetRowCount(2);
  const TSourcePreview preview = ImportSourceOf(FState.TableType()).Preview;
  try {
    if (preview == TSourcePreview::Lines) {
      LoadTxt();
      if (!FState.Fixed) {
        // Delimited text takes its column names from the headers that LoadTxt wrote into row 0.
        for (Integer c = 1; c < Grid.ColCount(); ++c) FieldList.push_back(Grid.Cell(c, 0));
      } else {
        // Breaks can arrive in click order from the break editor; the field bounds need them
        // ascending.
        std::sort(FState.Breaks.begin(), FState.Breaks.end());
        const String prefix = strTextFieldName;
        if (FState.Breaks.empty()) {
          // With no breaks the whole line is a single field, shown unsplit in column 1.
          FieldList.push_back(prefix + u"1-2147483647");
          for (Integer i = 0; i < Sample.Count(); ++i) Grid.SetCell(1, i + 2, String(Sample.Line(i)));
        } else {
          Integer previous = 1;
          Integer column = 1;
          for (Integer b : FState.Breaks) {
            // Break b ends a field that starts just after the previous break. Breaks {5, 12} give
            // fields 1-5 and 6-12, which are characters 0-4 and 5-11 of each line. Text after the
            // last break gets no column.
            FieldList.push_back(prefix + IntToStr(previous) + u"-" + IntToStr(b));
            for (Integer i = 0; i < Sample.Count(); ++i) {
              const StringView line = Sample.Line(i);
              const size_t from = static_cast<size_t>(previous - 1);
              // A line that ends before the field starts shows an empty cell; a shorter remainder
              // is cut where the line ends.
              const String part = from < line.size() ? String(line.substr(from, static_cast<size_t>(b - previous + 1)))
                                                     : String();
              Grid.SetCell(column, i + 2, part);
            }
            previous = b + 1;
            ++column;
          }
        }
      }
    } else if (preview == TSourcePreview::HtmlTables || preview == TSourcePreview::XmlRecords) {
      LoadMarkup();
    } else if (preview == TSourcePreview::Cells) {
      // The wizard's sheet is read, or the first sheet when the wizard has none or its index is
      // negative.
      const Integer sheet = FWizard == nullptr || FWizard->SheetIndex < 0 ? 0 : FWizard->SheetIndex;
      LoadSheet(sheet);
      const Integer count = static_cast<Integer>(FState.Sheets.size());
      // An index past the file's sheets falls back to the first sheet, or to -1 when the file has
      // no sheets.
      FState.SheetIndex = sheet < count ? sheet : (count > 0 ? 0 : -1);
    }
  } catch (const Exception& error) {
    // The page shows what was read before the reader failed, and why.
    LoadError = error.Message();
  }
  ApplyPreviewGridStyle();
  if (!FieldList.empty()) {
    // The source's own column names replace the captions and fix the column count, dropping any
    // columns left over from the captions.
    Grid.SetColCount(static_cast<Integer>(FieldList.size()) + 1);
    for (size_t c = 0; c < FieldList.size(); ++c) Grid.SetCell(static_cast<Integer>(c) + 1, 0, FieldList[c]);
  }
  FieldList.insert(FieldList.begin(), String());
}

// Reads another sheet of the same workbook into the grid, with the same error handling and the
// same FieldList layout as LoadFileToGrid.
void TWizardPreview::SheetChanged(Integer sheet) {
  FieldList.clear();
  Grid.ClearRows(2);
  Grid.SetRowCount(2);
  LoadError.clear();
  try {
    LoadSheet(sheet);
  } catch (const Exception& error) {
    LoadError = error.Message();
  }
  // The chosen sheet is recorded even when reading it failed.
  FState.SheetIndex = sheet;
  // At least one data column is kept, even for a sheet with no columns.
  Grid.SetColCount(std::max<Integer>(static_cast<Integer>(FieldList.size()) + 1, 2));
  for (size_t c = 0; c < FieldList.size(); ++c) Grid.SetCell(static_cast<Integer>(c) + 1, 0, FieldList[c]);
  FieldList.insert(FieldList.begin(), String());
  ApplyPreviewGridStyle();
}

// Brings FState.Mappings up to date with the loaded source. It restarts after row changes, remaps
// column letters for a new workbook, lets the wizard's events or the detected columns supply the
// lines, and then gives each non-text line a source column that matches its name.
void TWizardPreview::BuildDefaultMappings(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent) {
  const TTableTypeImport type = FState.TableType();
  // Mappings made from other rows name the wrong header: start again from
  // the destination's fields, as on the first visit with these rows.
  if (FWizard != nullptr && FState.MappingRowsChanged) {
    FState.Mappings.Clear();
    FWizard->Mappings().Clear();
  }
  // The flag is cleared even without a wizard, so the next call keeps the lines it finds.
  FState.MappingRowsChanged = false;
  MappingNote.clear();
  // Letter sources written for another workbook are moved to this workbook's headers; this applies
  // only to cell sources and only after a first file has been recorded.
  if (!FState.MappingsFileName.empty() && FState.MappingsFileName != FState.FileName && FState.Mappings.Count() > 0 &&
      ImportSourceOf(type).Preview == TSourcePreview::Cells)
    RemapColumnLetters(controlsToComponent);
  FState.MappingsFileName = FState.FileName;
  // Detection runs when the wizard builds the structure itself, or when there are no lines and the
  // data starts at row 2 or below, so that a header row can name the columns.
  if (FWizard != nullptr && (FWizard->OnCreateStructure || (FState.Mappings.Count() == 0 && FState.TopRow(false) >= 2))) {
    DetectColumns(controlsToComponent, [this](TRADerevuBaseComponent& component) {
      if (FWizard->OnCreateStructure)
        FWizard->OnCreateStructure(&component, component.Columns());
      else
        component.Columns2Mapping();
      FWizard->SetMappings(component.Mappings());
    });
  }
  if (FWizard != nullptr && FWizard->OnGetFieldList) {
    FWizard->OnGetFieldList(FWizard, FState.Mappings);
  } else if (FWizard != nullptr && (FWizard->OnCreateStructure || FState.Mappings.Count() == 0)) {
    FState.Mappings.Clear();
    if (FWizard->Mappings().Count() > 0) {
      FState.Mappings = FWizard->Mappings();
    } else if (TDataSet* dataSet = FWizard->DataSet()) {
      for (TField* field : dataSet->Fields())
        if (field->FieldKind() == fkData) FState.Mappings.Add(MappingLine(field->FieldName(), String()));
    }
  }
  if (FState.IsTextSource()) FState.BreaksChanged = false;
  if (FState.RebuildMappings || FState.TextChanged) {
    // The loop exits at once for text sources, whose lines are left as they are.
    for (int i = 0; i < FState.Mappings.Count(); ++i) {
      if (FState.IsTextSource()) break;
      const String line = FState.Mappings.Get(i);
      const String name = LineName(line);
      auto find = [&](const String& wanted) -> Integer {
        for (size_t k = 0; k < FieldList.size(); ++k)
          if (SameText(FieldList[k], wanted)) return static_cast<Integer>(k);
        return -1;
      };
      // A line that reads a column the source has keeps it: the default
      // mapping found that column by its name, which wins over a column
      // form that merely spells the destination (a page's heading "Field1"
      // over its first column, "Field1").
      if (const String source = GetNormalizedFieldName(Trim(MappingSource(line)), false);
          !source.empty() && find(source) > 0)
        continue;
      // The match is tried against the exact name, then the trimmed name, then the caption. An
      // index of 0 is the empty first entry and never counts, so only a real column (index above
      // 0) sets the source.
      Integer hit = find(name);
      if (hit < 0) hit = find(Trim(name));
      if (hit < 0) hit = find(GetFieldCaption(FWizard, name));
      if (hit > 0)
        FState.Mappings.Put(i, MappingLine(name, GetNormalizedFieldName(FieldList[static_cast<size_t>(hit)], true)));
    }
  }
}

// Builds a temporary import component of the chosen type from the wizard and the form, and runs
// the automatic column detection over 11 rows starting at the top row. It then passes the
// component to use. FWizard must be set. No component for the type means nothing happens.
void TWizardPreview::DetectColumns(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent,
                                   const std::function<void(TRADerevuBaseComponent&)>& use) {
  std::unique_ptr<TRADerevuBaseComponent> component(
      GetImportComponentByType(nullptr, FState.TableType(), FState.TableName));
  if (component == nullptr) return;
  component->Assign(*FWizard);
  if (controlsToComponent) controlsToComponent(*component);
  component->SetDataSet(FWizard->DataSet());
  component->SetUseDisplayNames(FWizard->UseDisplayNames());
  component->SetRowFirst(FState.TopRow(false));
  component->SetRowLast(component->RowFirst() + 10);
  try {
    component->BeforeImport();
    component->Columns().Clear();
    if (FWizard->OnBeforeAutoMapping) FWizard->OnBeforeAutoMapping(component.get());
    component->DetectAutoMapping();
    use(*component);
  } catch (...) {
    component->AfterImport();
    throw;
  }
  component->AfterImport();
}

namespace {

// A source that reads a workbook's column by its letters ("B", "AA").
bool IsColumnLetters(const String& source) {
  // From one to three capital ASCII letters, so "b" or "B1" is not a column.
  return !source.empty() && source.size() <= 3 &&
         std::all_of(source.begin(), source.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
}

}  // namespace

// For each line whose source is column letters, the source is rewritten to the new workbook column
// whose header names the line's field, or cleared. MappingNote then lists the fields that lost
// their source.
void TWizardPreview::RemapColumnLetters(const std::function<void(TRADerevuBaseComponent&)>& controlsToComponent) {
  if (FWizard == nullptr) return;
  // The new file's headers, by column; a column without one is named by
  // its letters.
  std::vector<String> headers;
  DetectColumns(controlsToComponent, [&](TRADerevuBaseComponent& component) {
    for (int c = 0; c < component.Columns().Count(); ++c) headers.push_back(component.Columns().Columns(c).FieldName);
  });
  String dropped;
  Integer droppedCount = 0;
  for (int i = 0; i < FState.Mappings.Count(); ++i) {
    const String line = FState.Mappings.Get(i);
    const String source = GetNormalizedFieldName(Trim(MappingSource(line)), false);
    if (!IsColumnLetters(source)) continue;
    const String name = LineName(line);
    // The header that names the field exactly, else without its end
    // blanks or by its caption.
    Integer column = -1;
    // The name takes priority over the trimmed name, and that over the caption, because the inner
    // loop stops once a column is found. A header equal to its own letters marks a column without
    // a header and never matches.
    for (const String& wanted : {name, Trim(name), GetFieldCaption(FWizard, name)}) {
      for (size_t c = 0; column < 0 && c < headers.size(); ++c)
        if (headers[c] != GetSpreadSheetColByID(static_cast<Integer>(c) + 1) && SameText(headers[c], wanted))
          column = static_cast<Integer>(c);
    }
    if (column >= 0) {
      // Column index 1 becomes letters for column 2 ("B"), written as a mapped source name.
      FState.Mappings.Put(
          i, MappingLine(name, TRADerevuBaseComponent::MappedSourceName(GetSpreadSheetColByID(column + 1))));
      continue;
    }
    FState.Mappings.Put(i, MappingLine(name, String()));
    dropped += (dropped.empty() ? u"" : u", ") + GetFieldCaption(FWizard, name);
    ++droppedCount;
  }
  // The note's wording follows the count (one field or several) and lists the fields' captions.
  if (droppedCount > 0)
    MappingNote = Format(CountedForm(TTextLanguage::English, strLetterMappingsDropped, droppedCount),
                         {Int64{droppedCount}, dropped});
}

// Makes grid column column the source of mapping line line. The line that read that header before
// is cleared first, so this path leaves at most one line reading the column. An out-of-range line
// only clears.
void TWizardPreview::MapColumn(Integer column, Integer line) {
  const String header = Grid.Cell(column, 0);
  if (header.empty()) return;
  const Integer previous = GetMapIndex(FState.Mappings, header, false, FWizard);
  if (previous >= 0) FState.Mappings.Put(previous, MappingLine(LineName(FState.Mappings.Get(previous)), String()));
  if (line >= 0 && line < FState.Mappings.Count())
    FState.Mappings.Put(line, MappingLine(LineName(FState.Mappings.Get(line)), GetNormalizedFieldName(header, true)));
}

void TWizardPreview::AutoMapColumns() {
  // Column c goes to line c - 1, stopping at whichever runs out first, columns or lines.
  for (Integer c = 1; c < Grid.ColCount() && c <= FState.Mappings.Count(); ++c) MapColumn(c, c - 1);
}

// ---- TBreakEditor ----

Integer TBreakEditor::VisibleColumns(Integer width) const { return CharWidth > 0 ? width / CharWidth : 0; }

// A click on a break selects it for dragging, and a double click removes it. A click elsewhere,
// other than in the first visible column, adds a break there. With CharWidth 8, x 42 and
// HorzOffset 10, the column is 5 and the break is 15. New breaks are appended unsorted.
void TBreakEditor::MouseDown(Integer x, bool doubleClick) {
  // Set before the width check, so the previews rebuild even when the click does nothing.
  FState.BreaksChanged = true;
  if (CharWidth <= 0) return;
  const Integer column = x / CharWidth;
  auto& breaks = FState.Breaks;
  const auto found = std::find(breaks.begin(), breaks.end(), HorzOffset + column);
  Dragged = found == breaks.end() ? -1 : static_cast<Integer>(found - breaks.begin());
  Pressed = true;
  if (doubleClick) {
    if (Dragged >= 0) breaks.erase(breaks.begin() + Dragged);
    Dragged = -1;
  } else if (Dragged < 0 && column != 0) {
    breaks.push_back(HorzOffset + column);
  }
}

void TBreakEditor::MouseMove(Integer x) {
  // Only a press that started on an existing break moves anything; the index is checked again in
  // case the breaks changed since the press.
  if (!Pressed || Dragged < 0 || CharWidth <= 0 || Dragged >= static_cast<Integer>(FState.Breaks.size())) return;
  const Integer column = x / CharWidth;
  // The first visible column never takes a break, as in MouseDown.
  if (column == 0) return;
  FState.Breaks[static_cast<size_t>(Dragged)] = HorzOffset + column;
}

// ---- The data preview ----

Variant GetEvalValue(const TPreviewGrid& filePreview, const String& expression, Integer rowIndex) {
  TSMIParser parser;
  // The tag carries the row; each name is read from grid row tag + 1, so callers pass the grid row
  // minus one.
  parser.SetTag(rowIndex);
  parser.OnEvaluate = [&](TComponent*, const String& eval, const std::vector<Variant>&, int, bool, Variant& value,
                          bool& done) {
    // A name no column has is left to a user function of that name, as on
    // the run's road.
    done = false;
    // A name its bracket closes arrives read whole; any other name loses
    // its brackets once more, as on the run's road.
    const String written = VarIsStr(value) ? value.AsString() : eval;
    String bracketed;
    // A name read whole from its brackets is kept as written. Any other name loses a further layer
    // of brackets or quotes before it is compared with the headers.
    const bool whole = ReadBracketedName(eval, bracketed) && written == bracketed;
    const String name = whole ? written : GetNormalizedFieldName(written, false);
    for (Integer c = 1; c < filePreview.ColCount(); ++c) {
      if (SameText(filePreview.Cell(c, 0), name)) {
        value = Variant(filePreview.Cell(c, parser.Tag() + 1));
        done = true;
        return;
      }
    }
    // An unresolved name stands for its own text, and done stays false so a user function of that
    // name can still answer.
    value = Variant(name);
  };
  parser.SetText(expression);
  return parser.GetValue();
}

// Builds the data preview: one column for each mapped row and one row for each file preview row
// that the run would import. Each cell is read from the column the row names, or evaluated as an
// expression, and then checked against the destination field's type.
void BuildPreviewGrid(const TWizardFormState& state, const TPreviewGrid& filePreview, TPreviewGrid& grid,
                      const TDataSet* destination) {
  grid = TPreviewGrid();
  grid.SetColCount(1);
  const bool trimmed = state.IsTextSource();
  // The file preview of a sheet may start above the first row the run
  // reads (to show the file's header); the rows the run never reads, and
  // those past its last row, are no part of what it imports.
  const Integer top = trimmed ? state.FirstRow() : state.TopRow(true);
  std::vector<Integer> rows;
  for (Integer r = 2; r < filePreview.RowCount(); ++r) {
    const Integer sourceRow = top + (r - 2);
    if (sourceRow >= state.FirstRow() && sourceRow <= state.LastRow()) rows.push_back(r);
  }
  grid.SetRowCount(static_cast<Integer>(rows.size()) + 1);
  TSMIDataFormats formats;
  DataFormatsFromControls(state, formats);
  const String dateTimeMask = formats.BuildDTFormat(false), timeMask = formats.BuildTimeFormat(false);
  Integer k = 0;
  for (const TMappingRow& row : state.MappingRows) {
    if (row.Source.empty()) continue;
    ++k;
    grid.SetCell(k, 0, row.Caption);
    const String source = GetNormalizedFieldName(Trim(row.Source), false);
    Integer column = -1;
    for (Integer c = 1; c < filePreview.ColCount() && column < 0; ++c)
      if (filePreview.Cell(c, 0) == source) column = c;
    const TField* field = destination != nullptr ? destination->FindField(row.Name) : nullptr;
    for (size_t n = 0; n < rows.size(); ++n) {
      const Integer r = rows[n];
      String text;
      if (column >= 0) {
        text = filePreview.Cell(column, r);
        // The trim choice applies only to text sources: 1 trims right, 2 trims left, 3 trims both
        // sides, and any other value leaves the text as it is.
        if (trimmed) {
          switch (state.TrimIndex) {
            case 1: text = TrimRight(text); break;
            case 2: text = TrimLeft(text); break;
            case 3: text = Trim(text); break;
            default: break;
          }
        }
      } else {
        // An expression, or a name no column has: the parser resolves the
        // names it knows and leaves the others as their own text.
        text = VarToStr(GetEvalValue(filePreview, Trim(row.Source), r - 1));
      }
      // Empty texts and mappings with no destination field are shown unconverted.
      if (field != nullptr && !text.empty()) {
        Variant value(text);
        ConvertValueForField(value, *field, {formats, dateTimeMask, timeMask, false});
        // A text the field cannot read is shown as the run will refuse it,
        // not as a value the run would take.
        if (ValueRefusedByKind(value, field->DataType()))
          text = Format(strPreviewRefused, {text, RefusalKindText(field->DataType(), formats)});
        else if (const String reason = ValueNotHeldWhole(*field, value); !reason.empty())
          text = Format(strPreviewRefused, {text, reason});
        else
          text = value.VarType() == varBoolean ? String(value.AsBoolean() ? u"True" : u"False") : VarToStr(value);
      }
      grid.SetCell(k, static_cast<Integer>(n) + 1, text);
    }
  }
  // Data rows are numbered from 1 in column 0; row 0 stays the header and is fixed only when there
  // is at least one data row.
  for (Integer r = 1; r < grid.RowCount(); ++r) grid.SetCell(0, r, IntToStr(r));
  grid.FixedRows = grid.RowCount() > 1 ? 1 : 0;
}
