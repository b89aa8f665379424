// Native spreadsheet files (.xls). A sheet of up to 16,384 rows is a
// worksheet file: a flat little-endian stream of records. A longer one, up
// to 65,536 rows, is a workbook (XlsWorkbook.h). The head and the cell
// records wait in memory and in a part stream (a temporary file for large
// runs) until the end, because the fonts and format entries the cells name
// are known only then and every reader wants those before the cells. The
// first cell past the worksheet's rows moves the cells collected to the
// workbook level, where the rest are written as they come.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/writers/ExportToCustomXLS.h"
#include "export/writers/XlsWorkbook.h"

class TRODirezaToXLS : public TRODirezaToCustomXLS {
 public:
  using TRODirezaToCustomXLS::TRODirezaToCustomXLS;
  const char* ClassName() const override { return "TRODirezaToXLS"; }

 protected:
  // A bitmap in a Blob field is drawn as a picture; other bytes are left out.
  TBinaryCells BinaryCells() const override { return bcPictures; }
  void InternalFileCreate(const String& fileName) override;
  void InternalFileClose() override;
  void WriteFileEnd() override;
  void WriteCellRecords() override;
  void WriteFileBegin() override;
  void WriteDimensions(Integer rowCount, Integer colCount) override;
  void WriteColWidth(Integer column, Integer width) override;
  void WriteBuffer(const void* buffer, Int64 count) override;
  void WriteStringValue(StringView text, bool withLength) override;
  void WriteRecordHeader(Int64 recType, Int64 size) override;
  void WriteFontStream() override;
  void WriteFormat(Integer index, StringView format, bool isFormat) override;
  void WriteCellRecord(Word id, std::string_view data) override;

 private:
  // The most rows a worksheet file holds for its readers.
  static constexpr Integer kWorksheetRows = 16384;
  // The number formats the file declares: index and format string.
  std::vector<std::pair<Word, String>> NumberFormats() const;
  void FlushRecords();
  // From here on the sheet is a workbook: the cells collected so far move
  // to its level.
  void StartWorkbookCells();
  // The sheet as a workbook.
  void WriteWorkbook();

  // Records collect here and go in large blocks to the head, to the cell
  // stream while the cells come, and to the file at the end.
  enum TPhase { phHead, phCells, phEnd };
  std::string FRecords;
  std::string FHead;
  std::unique_ptr<TStream> FCells;
  std::unique_ptr<TXlsWorkbookCells> FWorkbookCells;  // once the sheet is a workbook
  TPhase FPhase = phHead;
  String FSheetName;
};
