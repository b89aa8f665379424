// The HTML table source: every row (TR) of every table of a page, in
// document order, is one source row, and its cells (TD, TH) its columns,
// named "Field1", "Field2", ... A small tag scanner of its own reads the
// page once; each row is kept as a short normalized string of its tags and
// cell texts ("<TD>text</TD>...", tag names as written, no attributes).
#pragma once

#include <memory>
#include <vector>

#include "import/ImportComponent.h"
#include "import/WideStrings.h"
#include "import/readers/MarkupText.h"
#include "platform/db/NameIndex.h"

enum TSMIExtTag : Byte { etImage, etURL };
// One bit per TSMIExtTag.
using TSMIExtTags = Byte;
inline constexpr TSMIExtTags ExtTagBit(TSMIExtTag tag) { return static_cast<TSMIExtTags>(1u << tag); }
// The extra tags a new HTML source reads; none unless a host sets them.
extern TSMIExtTags DefExtTags;

// What one load of a page gives.
struct THTMLLoad {
  // The normalized field-name row ("" when none was read).
  String CaptionRow;
  // One identifier per cell of the naming row: "Field1", "Field2", ...
  TWideStrings* Captions = nullptr;
  // The normalized rows from the first to the last row.
  std::vector<String>* Rows = nullptr;
};

// Reads the page from the stream's position. Rows are counted from 1 over
// all tables; those from firstRow to lastRow are kept (in preview mode at
// most previewRows of them). fieldNamesRow names the columns (0 or less:
// row 1 gives the identifiers, no names).
void LoadHTMLFromStream(bool preview, THTMLLoad& load, TStream& stream, Integer firstRow, Integer lastRow,
                        Integer previewRows, Integer fieldNamesRow, TSMIExtTags extTags);
void LoadHTMLFile(bool preview, THTMLLoad& load, const String& fileName, Integer firstRow, Integer lastRow,
                  Integer previewRows, Integer fieldNamesRow, TSMIExtTags extTags);
// Where a cell's raw text lies in a normalized row.
struct THtmlCellSpan {
  size_t From = 0, To = 0;
  StringView Of(StringView row) const { return row.substr(From, To - From); }
};
// The cells of a normalized row in order: cell k (from 1) is the k-th
// "<TD>" or "<TH>" and ends at the first "</TD>" or "</TH>" after it, or
// at the row's end.
void CellSpans(StringView row, std::vector<THtmlCellSpan>& spans);
// Without a list: the raw text of cell index (1-based) of the row, empty
// when it has fewer cells. With a list: appends one identifier per cell
// of the row to it (index is then -1).
void GetValue(TWideStrings* list, Integer index, StringView row, String& value);
// A cell's raw text as the import reads it: characters and entities
// decoded, a lone no-break space empty.
String HTMLCellText(StringView raw);
// Loads the file in preview mode and hands each row (from 1) to the
// callback, one raw value per column: the columns of the field list (";"
// separated) when it is given, else those the page names (columns is
// filled with them).
void LoadHTMLPreview(void* grid, const String& fieldList, const String& fileName, const String& unused,
                     Integer firstRow, Integer lastRow, Integer fieldNamesRow, Integer previewRows, bool flag,
                     TWideStrings& columns, const TMarkupPreviewCallback& callback, TSMIExtTags extTags);

class THtmlRowReader;

// Reads the page as the run takes its rows: only the rows not yet taken (a
// bounded number of bytes of them) are held.
class TRADerevuFromHTML : public TRADerevuBaseComponent {
 public:
  explicit TRADerevuFromHTML(TComponent* owner = nullptr);
  ~TRADerevuFromHTML() override;
  const char* ClassName() const override { return "TRADerevuFromHTML"; }

  // Only etImage has an effect: an image cell reads as its source.
  TSMIExtTags ExtTagsParse() const { return FExtTagsParse; }
  void SetExtTagsParse(TSMIExtTags value) { FExtTagsParse = value; }

  void BeforeImport() override;
  void AfterImport() override;
  bool LoadRecord() override;
  void GoFirst() override { intCurRow = 0; }
  void GoNext() override;
  bool NeedMore() override;
  Integer GetTotalCount() override;
  void GetFieldValue(const Variant& name, Variant& value) override;
  bool KnowsSourceColumn(const String& name) override { return CaptionIndex(name) >= 0; }
  // A column (by its caption or "FieldN") past the cells of every row read.
  bool SourceColumnMissing(const String& name) override;
  bool NotDefined(String& propertyName) override;
  String Extension() const override { return u".HTML"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
  // The rows of a page read whole before the first row are counted; a
  // longer page is bounded by its bytes, and counted when that bound
  // passes the budget.
  void CheckRowBudget(Int64 rowBytes) override;
  // A mapping reads a column by its identifier ("Field2"), whatever the
  // column's name.
  void GetColumnFieldName(Integer index, String& name) override;

 private:
  // The position of a column identifier among the captions, -1 when none.
  Integer CaptionIndex(const String& name) const;
  // The cell a column identifier reads from 1: its caption's position, else
  // N of "FieldN"; 0 when it names no cell (the identifier is its own text).
  Integer CellNumber(const String& id) const;

  // Reads rows into FRows until it holds its bound; false once the page
  // has no more rows the run needs.
  bool ReadRows();
  void ClosePage();

  // The file when the source is no stream; the reader reads from it.
  std::unique_ptr<TStream> FFile;
  std::unique_ptr<THtmlRowReader> FReader;
  // The rows read and not yet passed; the front is the current one.
  TQueuedRows FRows;
  // The rows read so far, counted from 1 over all tables.
  Int64 FRowNumber = 0;
  TWideStrings lstCaptions;
  TNameIndex FCaptionIndex;  // the captions' positions, from the load on
  std::vector<THtmlCellSpan> FCells;  // the current row's cells
  size_t FWidestRow = 0;              // the most cells a row of the run had
  Integer intCurRow = 0;
  String strCaptionRow;
  String strFromFile;
  TSMIExtTags FExtTagsParse;
};
