// The bridge between the import engine and the readers built on
// TSpreadSheetFile: TRADerevuFromCell creates its reader (WorkBookCreation),
// makes it load the source, and walks the rows of one sheet for the engine;
// an incremental reader (the database tables) fills a single row per
// record instead. Each source's own component derives from it in a file of
// its own (ImportFrom<Source>.h). The unit also holds the wizard's preview
// loader.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "import/ImportComponent.h"
#include "import/readers/SpreadSheetFile.h"

class TRADerevuFromCell : public TRADerevuBaseComponent {
 public:
  explicit TRADerevuFromCell(TComponent* owner = nullptr);
  ~TRADerevuFromCell() override;
  const char* ClassName() const override { return "TRADerevuFromCell"; }

  Integer SheetIndex() const { return FSheetIndex; }
  // Any value but -1 clears SheetName.
  void SetSheetIndex(Integer value);
  const String& SheetName() const { return FSheetName; }
  // A non-empty name sets SheetIndex to -1; the name is resolved at load.
  void SetSheetName(const String& value);
  // The reader of the current run (nullptr outside a run).
  TSpreadSheetFile* WorkBook() const { return FWorkBook.get(); }

  void BeforeImport() override;
  void AfterImport() override;
  bool LoadRecord() override;
  void GoFirst() override;
  void GoNext() override { ++intCurRow; }
  bool NeedMore() override;
  Integer GetTotalCount() override;
  void GetFieldValue(const Variant& name, Variant& value) override;
  // The reader's columns by number, resolved once per run.
  Integer SourceFieldIndex(const String& name) override;
  void SourceFieldValue(Integer index, Variant& value) override;
  // Also a table whose fields are read by name on every row.
  bool KnowsSourceColumn(const String& name) override { return FWorkBook && FWorkBook->FindColumn(name) >= 0; }
  // The sheet's columns only grow while it is read: a name not found once
  // the run has read its rows named no column in any of them.
  bool SourceColumnMissing(const String& name) override { return FWorkBook && FWorkBook->FindColumn(name) < 0; }
  bool NotDefined(String& propertyName) override;
  void DetectAutoMapping() override;
  // Refuses (ESMISheetTooSparse) a run whose rows, from its first row to
  // its last and the sheet's last row holding a value, would pass the
  // memory budget in the table as it is built; rows "skip empty rows"
  // leaves out cost nothing. The sheet is measured first where its
  // announced size may count formatted empty rows.
  void CheckRowBudget(Int64 rowBytes) override;
  void GetColumnFieldName(Integer index, String& name) override;
  void LoadSpecificationFromStrings(const TWideStrings& list) override;
  void SaveSpecificationToStringList(TWideStrings& list, const String& specName) override;

  // Creates the reader; each source overrides it.
  virtual std::unique_ptr<TSpreadSheetFile> WorkBookCreation() { return nullptr; }

 protected:
  // The sheet rows are read from.
  TSpreadSheet* CurrentSheet() const;
  Integer intCurRow = 0;

 private:
  void FCCellValue(Integer row, Integer column, Integer formatIndex, const Variant& value, TAlignment alignment,
                   TSMICellType cellType);
  // The reader's column for a source name (FindColumn), remembered.
  Integer ColumnOf(const Variant& name);
  // The current row's value of the reader's column `column` (null when
  // the row has none).
  void ColumnValue(Integer column, Variant& value);
  // What a sheet holds, by its cells that hold values: how many, one past
  // the last row and column, the cells that reach them (the first of each
  // that got there), and the rows holding a value among those the run
  // reads (-1: not counted).
  struct TSheetShape {
    Int64 Cells = 0;
    Integer Rows = 0;
    Integer Cols = 0;
    TSpreadSheetCells::TCellPlace Lowest, Widest;
    Int64 ValueRows = -1;
  };
  // The shape as far as the reader has read the sheet; rows holding a
  // value are counted when valueRows is set and the sheet is read whole.
  TSheetShape KnownShape(const TSpreadSheet& sheet, bool valueRows, const std::vector<Integer>* columns) const;
  // Reads the sheet once more, with a reader of its own that keeps no
  // cell, for its whole shape; rows holding a value count by the given
  // columns only (every column for nullptr). False for a source that
  // cannot be read twice (a stream).
  bool MeasureSheet(bool valueRows, const std::vector<Integer>* columns, TSheetShape& shape);
  // The rows the run adds for a sheet of this shape.
  Int64 RowsToAdd(const TSheetShape& shape) const;
  // The refusal of a run whose rows pass the budget, naming the cell that
  // makes the table large: the one in the last column when the columns
  // outgrow the cells a row holds more than the rows outgrow the cells,
  // else the one in the last row.
  [[noreturn]] void RefuseOverBudget(const TSheetShape& shape, Int64 rows, bool beforeFirstRow) const;
  // After the rows planned, a sheet longer than it announced: the rows
  // added so far and the next are weighed again.
  void CheckRowsBeyondPlan() const;

  static constexpr Integer kUnannouncedRows = 1 << 20;
  Int64 FRowBytes = 0;
  Int64 FBudget = 0;
  Int64 FPlannedRows = -1;  // -1: no budget decided in this run

  Integer FSheetIndex = 0;
  String FSheetName;
  TSpreadSheetRow* FCurSheetRow = nullptr;
  std::unique_ptr<TFileStream> fStream;
  std::unique_ptr<TSpreadSheetRow> row;
  std::unique_ptr<TSpreadSheetFile> FWorkBook;
  TColumnList FColumnsFound;
  size_t FLastColumnFound = 0;
};

// The dBase and FoxPro source: columns from the field descriptors, the row
// One entry of a file dialog's filter.
struct TFileFilterEntry {
  const char16_t* Description;
  const char16_t* Pattern;
};
// The entries as "description|pattern|" each, then the filter of all files.
String FileFilterList(std::initializer_list<TFileFilterEntry> entries);

// A reader's cell type as a column type.
TSMIDataType VODCellType2VODDataType(TSMICellType cellType);

// One preview value: the column's name and index and the cell's value.
struct TPreviewValue {
  String Name;
  Integer Column = -1;
  Variant Value;
};
using TPreviewRowCallback =
    std::function<void(void* grid, Integer columnCount, Integer rowNumber, bool isOEM, std::vector<TPreviewValue>& values)>;
using TPreviewProgressCallback = std::function<void(Int64 position, Int64 total)>;

// Loads the file with the type's reader and hands the rows from firstRow
// (1-based) on, at most rowCount of them and not past lastRow, to the row
// callback; the sheet captions go into sheets. The reader's errors reach
// the caller.
void LoadSpreadSheetPreview(TTableTypeImport importType, void* grid, const String& fileName,
                            const String& fieldList, Integer sheetIndex, Integer firstRow, Integer rowCount,
                            Integer lastRow, TColumnList& columns, bool isOEM, std::vector<String>& sheets,
                            const TPreviewRowCallback& rowCallback, const TPreviewProgressCallback& progress);
// Fills the values from one row (nullptr: all Null) by the columns' names.
void FillArrayValue(Integer columnCount, const TSpreadSheetRow* row, TSMIColumnNameKind nameKind,
                    std::vector<TPreviewValue>& values, const TColumnList& columns);
