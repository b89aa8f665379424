// The text and clipboard source: delimited or fixed-width text from a file,
// a caller's stream or the clipboard, cut into lines (one row each) and each
// line into fields.
//
// Source columns are named "Field1", "Field2", ... (the n-th delimited
// field), "Text<from>-<to>" (characters from .. to of a fixed-width line) and
// "Text" (the whole line).
//
// The rows are read one after the other from the decoded blocks of the
// text (TextLines.h); a run reads the text twice, once to count its rows and
// once to import them, and never holds more than a block and a line.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "import/ImportComponent.h"
#include "import/readers/TextLines.h"
#include "platform/rtl/Types.h"

class TDataSet;

// One field of a line: 1-based character positions, both included; a field
// with Start > End is empty. Positions are not limited in size, so fields of
// any length import whole. Quoted: the field was opened by a qualifier, so
// its doubled qualifiers stand for one each.
struct TFieldBounds {
  Int64 Start = 1;
  Int64 End = 0;
  bool Quoted = false;
};
using TFieldBoundsList = std::vector<TFieldBounds>;

// Splits one line. Delimited: one entry per field, outer qualifiers left
// out, delimiters inside qualifiers kept; a qualifier opens a quoted field
// only at the field's start, and text after its closing qualifier belongs
// to the field. Fixed: the fields of dataSet in order, each as wide as its
// display width (End is what counts; without a dataset the list stays
// empty).
void FillFields(const TDataSet* dataSet, bool fixed, WideChar delimiter, WideChar qualifier, StringView line,
                TFieldBoundsList& list);
// The value of a delimited field: a view into the line, or into scratch
// when a quoted field's doubled qualifiers were read as one.
StringView FieldText(StringView line, const TFieldBounds& bounds, WideChar qualifier, String& scratch);
String ExtractFieldText(StringView line, const TFieldBounds& bounds, WideChar qualifier);
// Characters from .. to (1-based, both included) of a fixed-width line,
// without a trailing delimiter, doubled qualifiers read as one.
String FixedFieldText(StringView line, Int64 from, Int64 to, WideChar delimiter, WideChar qualifier);

class TRADerevuFromText : public TRADerevuBaseComponent {
 public:
  explicit TRADerevuFromText(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromText"; }
  // The lines were counted before the first row (past the run's last row
  // and empty lines "skip empty rows" leaves out, none): a very wide
  // header over them is refused before any row goes in.
  void CheckRowBudget(Int64 rowBytes) override {
    RefuseRowsOverBudget(std::min<Int64>(FLineCount, Int64{RowLast()} - RowFirst() + 1), rowBytes);
  }

  // Record length in characters, used only when the record separator is
  // empty.
  Integer FixedLineLength() const { return FFixedLineLength; }
  void SetFixedLineLength(Integer value) { FFixedLineLength = value; }
  // Bytes of text decoded at a time.
  size_t BlockSize() const { return FBlockSize; }
  void SetBlockSize(size_t value) { FBlockSize = value; }

  void BeforeImport() override;
  void AfterImport() override;
  bool LoadRecord() override;
  void GoFirst() override { MoveToRow(0); }
  void GoNext() override { MoveToRow(intCurRow + 1); }
  bool NeedMore() override;
  Integer GetTotalCount() override;
  void GetFieldValue(const Variant& name, Variant& value) override;
  Integer SourceColumnIndex(const String& name) override;
  bool SourceColumnMissing(const String& name) override;
  StringView SourceColumnText(Integer index, String& scratch) override;
  bool SplitsLines() const override { return !Fixed(); }
  void SplitLine(StringView line, std::vector<StringView>& columns, std::vector<String>& scratch) const override;
  bool TakeLines(String& text, std::vector<size_t>& ends, size_t most) override;
  void UseLine(StringView line) override;
  bool NotDefined(String& propertyName) override;
  bool ProcessRowsForColumnTypes() override { return true; }
  String Extension() const override { return u".CSV"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
  void GetColumnFieldName(Integer index, String& name) override;
  // A text that is UTF-8 but for a few bytes is read in the code page:
  // the closing text says so, naming the page and its first line that is
  // not UTF-8.
  String SourceNotes() const override;

  // The text of line FieldNamesRow of the last load.
  const String& Captions() const { return strCaptions; }

 protected:
  // The options of a run's load, from the settings.
  TTextLoadOptions RunLoadOptions() const;

 private:
  void ScanColumnTypes();
  // Drops the text of a run.
  void CloseText();
  // Makes line row (0: line RowFirst) current; false when there is none.
  bool MoveToRow(Integer row);

  Integer intLenText = 0;
  Integer intLenField = 0;
  // The text being read, its stream when the component opened it, and the
  // number of lines a run imports.
  std::unique_ptr<TStream> FFileStream;
  std::unique_ptr<TTextLineReader> lstFileRows;
  Integer FLineCount = 0;
  // TTextLineReader::FirstLineNotUtf8 of the run's text.
  Int64 FNotUtf8Line = 0;
  // The line strFromFile holds (FHasLine), or where the reader stands.
  Integer FLineIndex = -1;
  bool FHasLine = false;
  TFieldBoundsList lst;
  // The most fields and the most characters a line read on the row road
  // had in this run: a column beyond both was in no line.
  size_t FWidestLine = 0;
  size_t FLongestLine = 0;
  Integer intCurRow = 0;
  // The line a row is read from: the reader's line (FLine) unless
  // UseLine gave another (FUsedLine) since the reader last moved.
  StringView strFromFile;
  StringView FLine;
  bool FUsedLine = false;
  // The delimiter and qualifier of the run, read by SplitLine on other
  // threads.
  WideChar FRunDelimiter = 0;
  WideChar FRunQualifier = 0;
  String strCaptions;
  Integer FFixedLineLength = 0;
  size_t FBlockSize = TTextLoadOptions().BlockSize;
};

// The same source reading the clipboard's text.
class TRADerevuFromClipboard : public TRADerevuFromText {
 public:
  explicit TRADerevuFromClipboard(TComponent* owner = nullptr) : TRADerevuFromText(owner) {}
  ~TRADerevuFromClipboard() override;
  const char* ClassName() const override { return "TRADerevuFromClipboard"; }

  void BeforeImport() override;
  void AfterImport() override;

 private:
  std::unique_ptr<TStream> FClipboardStream;
};
