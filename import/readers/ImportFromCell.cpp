#include "import/readers/ImportFromCell.h"

#include <algorithm>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/SpreadSheetReaders.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

// The column type a value reads as, or none for an empty one.
enum class TScanType { None, Integer, Float, Time, DateTime, Boolean, Text };

TScanType ScanTypeOf(const Variant& value) {
  switch (value.VarType()) {
    case varEmpty:
    case varNull: return TScanType::None;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: return TScanType::Integer;
    case varSingle:
    case varDouble:
    case varCurrency: return TScanType::Float;
    case varDate: {
      // A time of day alone (no day before it) is a time, not a date of
      // 30 December 1899.
      const double v = value.AsDouble();
      return v >= 0 && v < 1 ? TScanType::Time : TScanType::DateTime;
    }
    case varBoolean: return TScanType::Boolean;
    default: return TScanType::Text;
  }
}

// The scan only loosens: integers and floats give floats, times and
// date-times give date-times, any other mix gives text.
TScanType Widen(TScanType have, TScanType seen) {
  if (seen == TScanType::None || have == seen) return have;
  if (have == TScanType::None) return seen;
  const auto either = [&](TScanType a, TScanType b) { return (have == a || have == b) && (seen == a || seen == b); };
  if (either(TScanType::Integer, TScanType::Float)) return TScanType::Float;
  if (either(TScanType::Time, TScanType::DateTime)) return TScanType::DateTime;
  return TScanType::Text;
}

TSMIDataType DataTypeOf(TScanType t) {
  switch (t) {
    case TScanType::Integer: return itInteger;
    case TScanType::Float: return itFloat;
    case TScanType::Time: return itTime;
    case TScanType::DateTime: return itDateTime;
    case TScanType::Boolean: return itBoolean;
    default: return itString;
  }
}

}  // namespace

TRADerevuFromCell::TRADerevuFromCell(TComponent* owner) : TRADerevuBaseComponent(owner) {}
TRADerevuFromCell::~TRADerevuFromCell() = default;

void TRADerevuFromCell::SetSheetIndex(Integer value) {
  FSheetIndex = value;
  if (value != -1) FSheetName.clear();
}

void TRADerevuFromCell::SetSheetName(const String& value) {
  FSheetName = value;
  if (!value.empty()) FSheetIndex = -1;
}

TSpreadSheet* TRADerevuFromCell::CurrentSheet() const {
  if (!FWorkBook) return nullptr;
  const Integer index = std::max(FSheetIndex, 0);
  if (index >= FWorkBook->Sheets.Count()) return nullptr;
  return &FWorkBook->Sheets[index];
}

void TRADerevuFromCell::BeforeImport() {
  TRADerevuBaseComponent::BeforeImport();
  FColumnsFound.clear();
  if (!FWorkBook) FWorkBook = WorkBookCreation();
  if (!FWorkBook) return;
  try {
    FWorkBook->SetSheetIndex(FSheetIndex);
    // The rows are read in order and once: a reader that can keeps only
    // the rows still to come, after the first ones the column detection
    // looks at (the names row and the rows scanned for types).
    if (!FWorkBook->IsIncrementalLoad) {
      const Int64 head = Int64{std::max(RowFieldNames(), 0)} + (ProcessRowsForColumnTypes() ? std::max(MaxScanRows(), 0) : 0) + 1;
      FWorkBook->RowsOnDemand = static_cast<Integer>(std::min<Int64>(head, kMaxSheetRows));
      // Every value of the sheet is read through CellValue (GetFieldValue).
      FWorkBook->DirectRows = true;
    }
    row = std::make_unique<TSpreadSheetRow>();
    if (FWorkBook->IsIncrementalLoad)
      FWorkBook->OnCellValue = [this](TComponent*, Integer, Integer r, Integer c, Integer format, const Variant& v,
                                      TAlignment alignment, TSMICellType type) {
        FCCellValue(r, c, format, v, alignment, type);
      };
    if (DataStream != nullptr) {
      FWorkBook->LoadFromStream(*DataStream);
    } else if (FWorkBook->IsIncrementalLoad) {
      FWorkBook->SetFileName(SourceFileName());
      fStream = std::make_unique<TFileStream>(SourceFileName(), fmOpenRead | fmShareDenyNone);
      FWorkBook->LoadFromStream(*fStream);
    } else {
      FWorkBook->LoadFromFile(SourceFileName());
    }
    if (!FSheetName.empty() && FSheetIndex < 0) {
      FSheetIndex = FWorkBook->Sheets.SheetIndexByName(FSheetName);
      FWorkBook->SetSheetIndex(FSheetIndex);
    }
  } catch (...) {
    // A source that cannot be read is the run's failure, reported to the
    // caller; it never ends as a successful import of no rows.
    AfterImport();
    throw;
  }
}

void TRADerevuFromCell::AfterImport() {
  FPlannedRows = -1;
  FCurSheetRow = nullptr;
  FColumnsFound.clear();
  fStream.reset();
  row.reset();
  FWorkBook.reset();
  TRADerevuBaseComponent::AfterImport();
}

void TRADerevuFromCell::FCCellValue(Integer r, Integer column, Integer formatIndex, const Variant& value,
                                    TAlignment alignment, TSMICellType cellType) {
  if (!row || !FWorkBook || column < 0 || column >= kMaxSheetColumns) return;
  const TSMRange& range = FWorkBook->LoadRange();
  if (r < range.FirstRow - 1 || r > range.LastRow) return;
  TSMICell& cell = row->Cols.Ensure(column);
  cell.Value = value;
  cell.Alignment = alignment;
  cell.FormatIndex = formatIndex;
  cell.CellType = cellType;
}

void TRADerevuFromCell::GoFirst() {
  if (FWorkBook) FWorkBook->BeforeLoad();
  intCurRow = RowFirst() - 1;
}

bool TRADerevuFromCell::NeedMore() {
  bool more = FWorkBook != nullptr && intCurRow < RowLast();
  if (more) {
    if (FWorkBook->IsIncrementalLoad) {
      more = intCurRow < GetTotalCount();
    } else {
      if (intCurRow >= 0) FWorkBook->LoadRowsThrough(intCurRow);
      if (FPlannedRows >= 0 && Int64{Statistic().TotalAdded} >= FPlannedRows) CheckRowsBeyondPlan();
      const TSpreadSheet* sheet = CurrentSheet();
      more = sheet != nullptr && intCurRow < sheet->Cells.UsedRowCount && intCurRow < sheet->Cells.Count();
    }
  }
  if (!more && FWorkBook) FWorkBook->AfterLoad();
  return more;
}

TRADerevuFromCell::TSheetShape TRADerevuFromCell::KnownShape(const TSpreadSheet& sheet, bool valueRows,
                                                             const std::vector<Integer>* columns) const {
  const TSpreadSheetCells& cells = sheet.Cells;
  TSheetShape shape;
  shape.Cells = cells.CellsHeld();
  shape.Cols = std::max(cells.UsedColCount, cells.CellCols());
  shape.Lowest = cells.LowestCell();
  shape.Widest = cells.WidestCell();
  if (FWorkBook->RowsToCome()) {
    // Until the rest is read, the announced rows stand for the sheet; one
    // that announces none may be as long as a workbook's sheet can be.
    const Integer read = std::max(cells.UsedRowCount, cells.CellRows());
    shape.Rows = cells.RowCount > read ? cells.RowCount : std::max(read, kUnannouncedRows);
    return shape;
  }
  shape.Rows = std::max(cells.UsedRowCount, cells.CellRows());
  if (!valueRows) return shape;
  shape.ValueRows = 0;
  const Integer end = std::min({RowLast(), shape.Rows, cells.Count()});
  for (Integer r = std::max(RowFirst() - 1, 0); r < end; ++r) {
    const TSpreadSheetRow* row = cells.Rows(r);
    if (row == nullptr || row->Cols.CellCount() == 0) continue;
    bool held = columns == nullptr;
    for (size_t i = 0; !held && i < columns->size(); ++i) {
      const TSMICell* cell = row->Cols.GetCell((*columns)[i]);
      held = cell != nullptr && !cell->Value.IsNull() && !cell->Value.IsEmpty();
    }
    if (held) ++shape.ValueRows;
  }
  return shape;
}

bool TRADerevuFromCell::MeasureSheet(bool valueRows, const std::vector<Integer>* columns, TSheetShape& shape) {
  if (DataStream != nullptr) return false;
  std::unique_ptr<TSpreadSheetFile> reader = WorkBookCreation();
  if (!reader) return false;
  const Integer sheetNo = std::max(FSheetIndex, 0);
  reader->SetSheetIndex(sheetNo);
  const Integer first = std::max(RowFirst() - 1, 0);
  const Integer end = RowLast();
  std::vector<bool> wanted;
  if (columns != nullptr)
    for (const Integer c : *columns)
      if (c >= 0) {
        if (static_cast<size_t>(c) >= wanted.size()) wanted.resize(static_cast<size_t>(c) + 1);
        wanted[static_cast<size_t>(c)] = true;
      }
  std::vector<bool> seen;  // the run's rows holding a value, from its first
  TSheetShape found;
  found.ValueRows = valueRows ? 0 : -1;
  const TSpreadSheetFile& measuring = *reader;
  reader->OnCellValue = [&](TComponent*, Integer s, Integer r, Integer c, Integer, const Variant& value, TAlignment,
                            TSMICellType) {
    if (s != sheetNo || !measuring.KeepsCell(r, c, value)) return;
    ++found.Cells;
    if (r >= found.Rows) {
      found.Rows = r + 1;
      found.Lowest = {c, r};
    }
    if (c >= found.Cols) {
      found.Cols = c + 1;
      found.Widest = {c, r};
    }
    if (!valueRows || r < first || r >= end) return;
    if (columns != nullptr && (static_cast<size_t>(c) >= wanted.size() || !wanted[static_cast<size_t>(c)])) return;
    const size_t at = static_cast<size_t>(r - first);
    if (at >= seen.size()) seen.resize(std::max(at + 1, seen.size() * 2));
    if (!seen[at]) {
      seen[at] = true;
      ++found.ValueRows;
    }
  };
  reader->LoadFromFile(SourceFileName());
  shape = found;
  return true;
}

Int64 TRADerevuFromCell::RowsToAdd(const TSheetShape& shape) const {
  const Int64 first = std::max(RowFirst() - 1, 0);
  const Int64 rows = std::max<Int64>(std::min<Int64>(RowLast(), shape.Rows) - first, 0);
  return HasOption(soSkipEmptyRow) && shape.ValueRows >= 0 ? std::min(rows, shape.ValueRows) : rows;
}

void TRADerevuFromCell::CheckRowBudget(Int64 rowBytes) {
  FPlannedRows = -1;
  if (!FWorkBook || FWorkBook->IsIncrementalLoad) return;
  const TSpreadSheet* sheet = CurrentSheet();
  if (sheet == nullptr) return;
  FRowBytes = std::max<Int64>(rowBytes, 1);
  FBudget = MemoryBudget();
  // Rows "skip empty rows" leaves out cost nothing: those without a value
  // in a column the run reads (in any column, when an expression reads).
  const bool skipEmpty = HasOption(soSkipEmptyRow);
  std::vector<Integer> mapped;
  const std::vector<Integer>* columns = skipEmpty && MappedSourceFields(mapped) ? &mapped : nullptr;
  TSheetShape shape = KnownShape(*sheet, skipEmpty, columns);
  Int64 rows = RowsToAdd(shape);
  // The size a sheet read in part announces may count formatted empty
  // rows; the cells holding values decide.
  if (rows > FBudget / FRowBytes && FWorkBook->RowsToCome() && MeasureSheet(skipEmpty, columns, shape))
    rows = RowsToAdd(shape);
  if (rows > FBudget / FRowBytes) RefuseOverBudget(shape, rows, true);
  FPlannedRows = rows;
}

void TRADerevuFromCell::CheckRowsBeyondPlan() const {
  const Int64 rows = Int64{Statistic().TotalAdded} + 1;
  if (rows <= FBudget / FRowBytes) return;
  const TSpreadSheet* sheet = CurrentSheet();
  if (sheet == nullptr) return;
  RefuseOverBudget(KnownShape(*sheet, false, nullptr), rows, false);
}

void TRADerevuFromCell::RefuseOverBudget(const TSheetShape& shape, Int64 rows, bool beforeFirstRow) const {
  const Int64 held = shape.Cells;
  const double rowsPast = double(shape.Rows) / double(held + 1);
  const double colsPast = double(shape.Cols) / (double(held) / std::max(shape.Rows, 1) + 1);
  const TSpreadSheetCells::TCellPlace far = colsPast > rowsPast ? shape.Widest : shape.Lowest;
  const TSpreadSheet* sheet = CurrentSheet();
  constexpr Int64 MB = Int64{1} << 20;
  // A sheet whose values fill at least half of its rows and columns is no
  // sheet with a far cell: it is too large as it is.
  const bool dense = held * 2 >= Int64{shape.Rows} * shape.Cols;
  const String caption = sheet != nullptr ? sheet->Caption : String();
  const Int64 fields = DataSet()->Fields().Count();
  const Int64 needed = (rows * FRowBytes + MB - 1) / MB;
  String text = dense ? Format(strESheetTooLarge, {caption, rows, fields, needed, FBudget / MB})
                      : Format(strESheetTooSparse, {GetSpreadSheetColByID(far.Col + 1) + IntToStr(Int64{far.Row} + 1),
                                                    caption, rows, fields, needed, held, FBudget / MB});
  if (beforeFirstRow) text += u" " + String(strSheetNotImported);
  throw ESMISheetTooSparse(text);
}

Integer TRADerevuFromCell::GetTotalCount() {
  if (!FWorkBook) return TRADerevuBaseComponent::GetTotalCount();
  const TSpreadSheet* sheet = CurrentSheet();
  if (sheet == nullptr) return 0;
  return std::max(sheet->Cells.UsedRowCount, sheet->Cells.Count());
}

bool TRADerevuFromCell::LoadRecord() {
  if (!FWorkBook) {
    FCurSheetRow = nullptr;
  } else if (FWorkBook->IsIncrementalLoad) {
    if (row) row->ClearValues();
    if (!FWorkBook->LoadRecord(intCurRow)) return false;
    FCurSheetRow = row.get();
  } else {
    const TSpreadSheet* sheet = CurrentSheet();
    FCurSheetRow = sheet != nullptr ? sheet->Cells.Rows(intCurRow) : nullptr;
  }
  return TRADerevuBaseComponent::LoadRecord();
}

Integer TRADerevuFromCell::ColumnOf(const Variant& name) {
  const String* text = name.StringValue();
  if (text == nullptr) return FWorkBook->FindColumn(VarToStr(name));
  // The same few names come for every row, in the same order: each found
  // column is kept for the run (a sheet's columns only grow while it is
  // read), and the search begins after the name found last.
  const size_t count = FColumnsFound.size();
  size_t at = FLastColumnFound + 1;
  for (size_t i = 0; i < count; ++i, ++at) {
    if (at >= count) at = 0;
    if (FColumnsFound[at].Name == *text) {
      FLastColumnFound = at;
      return FColumnsFound[at].Column;
    }
  }
  const Integer column = FWorkBook->FindColumn(*text);
  if (column >= 0) {
    FLastColumnFound = count;
    FColumnsFound.push_back({*text, column});
  }
  return column;
}

void TRADerevuFromCell::GetFieldValue(const Variant& name, Variant& value) {
  if (!FWorkBook) {
    value = Variant::Null();
    return;
  }
  ColumnValue(ColumnOf(name), value);
}

Integer TRADerevuFromCell::SourceFieldIndex(const String& name) {
  // A column found stays found for the run (ColumnOf keeps it too); a name
  // not among the columns yet is asked for by name on every row, as the
  // sheet's columns may still grow.
  return FWorkBook ? FWorkBook->FindColumn(name) : -1;
}

void TRADerevuFromCell::SourceFieldValue(Integer index, Variant& value) {
  if (!FWorkBook) {
    value = Variant::Null();
    return;
  }
  ColumnValue(index, value);
  // A percent cell in a text column reads as it shows ("97,4%"), not as
  // the figure alone. Only a plain source comes here: an expression's
  // operands stay numbers.
  if (index >= 0 && VarIsNumeric(value) && ParsedFieldIsText()) {
    String text;
    if (FWorkBook->ShownText(std::max(FSheetIndex, 0), index, intCurRow, text)) value = Variant(std::move(text));
  }
}

void TRADerevuFromCell::ColumnValue(Integer column, Variant& value) {
  if (column < 0) {
    value = Variant::Null();
    return;
  }
  if (FWorkBook->NameKind() == nkFieldName) {
    const TSMICell* cell = FCurSheetRow != nullptr ? FCurSheetRow->Cols.GetCell(column) : nullptr;
    if (cell != nullptr) value = cell->Value;
    else value = Variant::Null();
    return;
  }
  const Integer sheet = std::max(FSheetIndex, 0);
  if (sheet >= FWorkBook->Sheets.Count()) {
    value = Variant::Null();
    return;
  }
  // The reader fills the value held from the last row where it can.
  if (!FWorkBook->CellValue(sheet, column, intCurRow, value)) value = Variant::Null();
}

bool TRADerevuFromCell::NotDefined(String& propertyName) {
  if (TRADerevuBaseComponent::NotDefined(propertyName)) return true;
  if (SourceFileName().empty() && DataStream == nullptr) {
    propertyName = u"SourceFileName";
    return true;
  }
  return false;
}

void TRADerevuFromCell::DetectAutoMapping() {
  const TSpreadSheet* sheet = CurrentSheet();
  if (sheet == nullptr) return;
  const TSpreadSheetCells& cells = sheet->Cells;
  const Integer namesRow = RowFieldNames();
  const bool hasNames = namesRow > 0 && (namesRow < cells.RowCount || namesRow <= cells.UsedRowCount);
  for (Integer c = 0; c < cells.UsedColCount; ++c) {
    TSMIColumn& column = *Columns().Add();
    const TSMICell* nameCell = hasNames ? cells.GetCell(c, namesRow - 1) : nullptr;
    if (nameCell != nullptr) {
      column.FieldName = column.Caption = VarToStr(nameCell->Value);
      column.Alignment = nameCell->Alignment;
    }
    if (column.FieldName.empty()) column.FieldName = GetSpreadSheetColByID(c + 1);
    column.DataType = itString;
    if (ProcessRowsForColumnTypes() && MaxScanRows() > 0) {
      TScanType scanned = TScanType::None;
      const Integer first = std::max(namesRow, 0);
      const Integer last = static_cast<Integer>(std::min<Int64>(Int64{first} + MaxScanRows(), cells.Count() - 1));
      for (Integer r = first; r <= last; ++r)
        if (const TSMICell* cell = cells.GetCell(c, r)) scanned = Widen(scanned, ScanTypeOf(cell->Value));
      column.DataType = DataTypeOf(scanned);
    }
    if (c < static_cast<Integer>(sheet->ColWidths.size())) column.Size = sheet->ColWidths[static_cast<size_t>(c)] / 230;
  }
  // A first row of equal values (numbers, a formula copied along it) or a
  // name equal to a column's letter would name two columns alike. (The
  // sources that read by field name keep their names: they find the
  // column by it.)
  if (FWorkBook == nullptr || FWorkBook->NameKind() != nkFieldName) Columns().MakeFieldNamesUnique();
}

void TRADerevuFromCell::GetColumnFieldName(Integer index, String& name) {
  if (FWorkBook && FWorkBook->NameKind() == nkFieldName) {
    TRADerevuBaseComponent::GetColumnFieldName(index, name);
    return;
  }
  // Letters such as OR, AND and NOT are words of the expression language.
  name = MappedSourceName(GetSpreadSheetColByID(index + 1));
}

void TRADerevuFromCell::LoadSpecificationFromStrings(const TWideStrings& list) {
  TRADerevuBaseComponent::LoadSpecificationFromStrings(list);
  for (int i = 0; i < list.Count(); ++i) {
    const String line = list.Get(i);
    if (line.rfind(u"SheetIndex=", 0) != 0) continue;
    Integer value = 0;
    if (TryStrToInt(Trim(line.substr(11)), value)) SetSheetIndex(value);
  }
}

void TRADerevuFromCell::SaveSpecificationToStringList(TWideStrings& list, const String& specName) {
  TRADerevuBaseComponent::SaveSpecificationToStringList(list, specName);
  list.Add(u"[Sheet]");
  list.Add(u"SheetIndex=" + IntToStr(FSheetIndex));
}

String FileFilterList(std::initializer_list<TFileFilterEntry> entries) {
  String filter;
  for (const TFileFilterEntry& entry : entries) filter += String(entry.Description) + u"|" + entry.Pattern + u"|";
  return filter + strAllFiles;
}

TSMIDataType VODCellType2VODDataType(TSMICellType cellType) {
  switch (static_cast<TSMICellType>(cellType & 0x7F)) {
    case ictInteger: return itInteger;
    case ictDecimal: return itFloat;
    case ictDateTime: return itDateTime;
    case ictBoolean: return itBoolean;
    case ictMemo: return itMEMO;
    default: return itString;
  }
}

void FillArrayValue(Integer columnCount, const TSpreadSheetRow* row, TSMIColumnNameKind nameKind,
                    std::vector<TPreviewValue>& values, const TColumnList& columns) {
  for (TPreviewValue& value : values) {
    value.Value = Variant::Null();
    if (row == nullptr) continue;
    Integer col = -1;
    if (nameKind == nkFieldName) {
      for (const TColumnEntry& entry : columns)
        if (entry.Name == value.Name) {
          col = entry.Column;
          break;
        }
    } else {
      col = GetSpreadSheetColID(value.Name, columnCount);
    }
    if (const TSMICell* cell = row->Cols.GetCell(col)) value.Value = cell->Value;
  }
}

void LoadSpreadSheetPreview(TTableTypeImport importType, void* grid, const String& fileName,
                            const String& fieldList, Integer sheetIndex, Integer firstRow, Integer rowCount,
                            Integer lastRow, TColumnList& columns, bool isOEM, std::vector<String>& sheets,
                            const TPreviewRowCallback& rowCallback, const TPreviewProgressCallback& progress) {
  sheets.clear();
  std::unique_ptr<TSpreadSheetFile> reader = CreateSpreadSheetReader(importType, fileName);
  if (progress) reader->ReadProgressCallback = progress;
  reader->SetSheetIndex(sheetIndex);
  reader->LoadRange().LastRow = static_cast<Integer>(std::min<Int64>(Int64{rowCount} + firstRow, 2147483647));
  reader->IsIncrementalLoad = false;
  reader->LoadFromFile(fileName);
  for (Integer i = 0; i < reader->Sheets.Count(); ++i) sheets.push_back(reader->Sheets[i].Caption);
  reader->FillColumnList(columns, fieldList);
  std::vector<TPreviewValue> values;
  for (const TColumnEntry& entry : columns) values.push_back({entry.Name, entry.Column, Variant::Null()});
  const TSpreadSheet& sheet = reader->Sheets.Spreadsheet(sheetIndex);
  const Integer columnCount = sheet.Cells.UsedColCount;
  for (Int64 r = Int64{firstRow} - 1; r < Int64{rowCount} + firstRow - 1 && r <= sheet.Cells.UsedRowCount && r < lastRow;
       ++r) {
    const TSpreadSheetRow* row = sheet.Cells.Rows(static_cast<Integer>(r));
    if (row == nullptr) continue;
    FillArrayValue(columnCount, row, reader->NameKind(), values, columns);
    if (rowCallback)
      rowCallback(grid, static_cast<Integer>(values.size()), static_cast<Integer>(r - firstRow + 2), isOEM, values);
  }
}
