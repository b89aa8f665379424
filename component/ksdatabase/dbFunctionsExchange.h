// Moving the rows of any dataset to and from files: INSERT scripts,
// delimited text, VTD tables, XML rowsets and dBase files; single field
// values and whole rows as text, blob values as Base64 of their bytes.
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

class TdbFunctions {
 public:
  TdbFunctions() = delete;

  static String DatasetColumnNamesToText(TDataSet* dataset, WideChar delimiter);
  static String DatasetFieldToText(TField* field, WideChar quoteChar);
  static String DatasetRowToText(TDataSet* dataset, WideChar delimiter);
  // Empty text or NULL clears the field; a quoted text has its quotes
  // removed; blob fields take the Base64-decoded bytes.
  static void TextToDatasetField(StringView text, TField* field, WideChar quoteChar);
  // Appends one row from the items of text in the order of columns; false
  // (nothing appended) when the item count differs or no column is a field.
  static bool TextToDatasetRow(StringView text, TDataSet* dataset, WideChar delimiter, const TStringList& columns);

  static String StreamToUUEncodedString(TStream& value);
  static void UUEncodedStringToStream(StringView text, TMemoryStream& value);

  // The scripts and files are written through a temporary file; true when
  // written. Failures raise.
  static bool ExportDatasetToSQL(TDataSet* dataset, const String& fileName, const String& tableName);
  static bool ExportDatasetToTXT(TDataSet* dataset, const String& fileName, WideChar delimiter);
  // False on any failure, true when the file was written.
  static bool ExportDatasetToVTD(TDataSet* dataset, const String& fileName);
  static bool ExportDatasetToXML(TDataSet* dataset, const String& fileName, const String& rootName);

  // A dBase IV file (and its memo file) written beside the target and moved
  // into place when whole; a float column is wide enough for its values.
  static bool ExportDatasetToDBF(TDataSet* dataset, const String& fileName);

  static TTextImportResult ImportDatasetFromTxt(TDataSet* dataset, const String& fileName, WideChar delimiter);
  // Rows are appended in the file's order; fields are matched by name.
  static void ImportDatasetFromVTD(TDataSet* dataset, const String& fileName);
  static void ImportDatasetFromXML(TDataSet* dataset, const String& fileName);
  // Creates the dataset's structure from the file's columns when it has
  // none; the rows are appended. True when every row went in.
  static bool ImportDatasetFromDBF(TDataSet* dataset, const String& fileName);
};
