// The two XLSX parts that grow with the rows: the data worksheet and the
// shared strings. Each is compressed while it is written, into a temporary
// file for large runs (memory stays a few blocks whatever the row count);
// its head, which holds what is known only at the end (the used range, the
// string count), is compressed on its own and joined in front when the part
// becomes its package entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/writers/XlsxParts.h"
#include "export/writers/XmlStreamWriter.h"
#include "export/writers/ZipArchiveWriter.h"

// A part whose body is compressed as it is written.
class TXlsxGrowingPart {
 public:
  // temporaryFile: the compressed body goes to a file deleted when closed,
  // else to memory.
  TXlsxGrowingPart(bool temporaryFile, TDeflatePool* pool, int level);
  ~TXlsxGrowingPart();

  TXmlStreamWriter& Body() { return FXml; }
  // The entry: the head (a complete XML start), then the body.
  void AddTo(TZipArchive& zip, std::string_view name, std::string_view head);

 private:
  std::unique_ptr<TStream> FSink;
  std::unique_ptr<TZipDeflater> FDeflater;
  int FLevel;
  TXmlStreamWriter FXml;
};

// xl/worksheets/sheet1.xml: rows and cells as they come.
class TXlsxWorksheetPart {
 public:
  TXlsxWorksheetPart(bool temporaryFile, TDeflatePool* pool, int level);

  void StartRow(Integer row, Integer height);  // row from 0; height in the export's units (20 = default)
  void EndRow();
  void NumberCell(Integer column, Integer style, double value);
  void IntegerCell(Integer column, Integer style, Int64 value);
  void SharedStringCell(Integer column, Integer style, Integer index);
  void BooleanCell(Integer column, Integer style, bool value);
  void BlankCell(Integer column, Integer style);
  void AddColumnWidth(Integer column, Integer width);

  String HeaderText, FooterText;  // page header and footer, empty for none
  bool HasDrawing = false;
  void AddTo(TZipArchive& zip);

 private:
  // A column's letters, kept padded so they copy in one fixed-size move.
  struct TColumnLetters {
    char Text[8] = {};
    Byte Length = 0;
  };
  std::string Head() const;
  // Room for `size` more bytes of the open row's markup.
  char* RowRoom(size_t size);
  // A cell's start tag up to its attributes' end: the reference, its style
  // (omitted when 0) and type (0 for a number); `at` from RowRoom.
  char* CellStart(char* at, Integer column, Integer style, char type);
  // Takes the open row's markup written up to `end`.
  void CellEnd(char* end);
  // The row's markup goes to the writer: a closed row with its line end, or
  // (a run that failed inside a row) the row closed where it stopped.
  void FlushRow(bool lineEnd);
  const TColumnLetters& ColumnName(Integer column) {
    if (static_cast<size_t>(column) < FColumnNames.size()) return FColumnNames[static_cast<size_t>(column)];
    return AddColumnNames(column);
  }
  // Names the columns up to `column`; returns its letters.
  const TColumnLetters& AddColumnNames(Integer column);

  TXlsxGrowingPart FPart;
  std::vector<TColumnLetters> FColumnNames;
  std::vector<std::pair<Integer, Integer>> FColWidths;
  Integer FMaxRow = -1, FMaxColumn = -1;
  char FRowDigits[16] = {};
  size_t FRowDigitCount = 0;
  // The open row, written here and handed to the writer whole: a row is
  // references and numbers that need no escaping, and one hand-over a row
  // costs less than one a piece.
  std::vector<char> FRowMarkup;
  size_t FRowUsed = 0;
  bool FRowOpen = false, FRowHasCells = false;
};

// xl/sharedStrings.xml: one item per text cell, in order (equal texts are
// not merged, so nothing of the strings stays in memory).
class TXlsxSharedStringsPart {
 public:
  TXlsxSharedStringsPart(bool temporaryFile, TDeflatePool* pool, int level);
  // The index of the text's item.
  Integer Add(StringView text);
  Integer Count() const { return FCount; }
  void AddTo(TZipArchive& zip);

 private:
  TXlsxGrowingPart FPart;
  Integer FCount = 0;
};
