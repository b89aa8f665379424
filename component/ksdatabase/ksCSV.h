// The delimited text a dataset's rows are moved to and from files in (the
// file operations themselves are TdbFunctions' in dbFunctions.h).
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TDataSet;
class TField;
class TStream;
class TMemoryStream;
class TStringList;

// What a delimited-text import did: the rows it appended and the lines it
// left out (1-based line numbers of the file, with the first reason).
struct TTextImportResult {
  int Appended = 0;
  std::vector<int> SkippedLines;
  String FirstSkipReason;
  int Skipped() const { return static_cast<int>(SkippedLines.size()); }
};

// The delimited-text file: UTF-8, lines ended by CR LF; the optional first
// line "<header>" followed by the column names in single quotes; then one
// line per row, the record number first and then one item per field. Text
// items are in single quotes with quotes doubled, and may hold the delimiter
// and line breaks; a null is the bare word NULL.
class TksCSV {
 public:
  TksCSV() = default;

  TDataSet* Dataset() const { return FDataset; }
  void SetDataset(TDataSet* value) { FDataset = value; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  WideChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(WideChar value) { FDelimiter = value; }
  bool AddHeader() const { return FAddHeader; }
  void SetAddHeader(bool value) { FAddHeader = value; }

  // Writes through a temporary file: a failure leaves no partial file.
  void ExportDatsetToCSV();
  // Appends the file's rows. With a header the items go to the fields of
  // those names; without one, to the dataset's fields in order. A line with
  // the wrong number of items, or whose columns match no field, or whose
  // value a field refuses, is not appended: it is counted in the result.
  TTextImportResult ImportDatasetFromCSV();

 private:
  TDataSet* FDataset = nullptr;
  String FFileName;
  WideChar FDelimiter = u';';
  bool FAddHeader = false;
};

// The items of delimited text: records end at a line break outside quotes;
// items keep their quotes (so that 'NULL' and NULL stay apart). A record
// whose quote is never closed is reported with complete false. The callback
// gets the 1-based line on which the record starts.
using TDelimitedRecordEvent =
    std::function<void(int line, const std::vector<String>& items, bool complete)>;
void ReadDelimitedRecords(StringView text, WideChar delimiter, WideChar quoteChar,
                          const TDelimitedRecordEvent& onRecord);
// The import of TksCSV over the bytes of a file.
TTextImportResult ImportDelimitedBytes(TDataSet* dataset, std::string_view bytes, WideChar delimiter);
// The text of file bytes: UTF-8 when they are valid UTF-8 (a leading byte
// order mark dropped), else the ANSI code page.
String DelimitedFileText(std::string_view bytes);
