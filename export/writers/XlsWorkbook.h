// The workbook level of the XLS writer, for sheets of more rows than a
// worksheet file holds (16,384): a compound file whose "Workbook" stream
// holds the workbook's globals (fonts, number formats, format entries with
// 2-byte indexes, the sheet's entry, the shared strings) and one sheet of
// up to 65,536 rows.
//
// The XLS writer makes the cells of every sheet as worksheet records
// (BLANK, NUMBER, LABEL, BOOLERR, with DIMENSIONS and COLWIDTH); the cells
// of these records are the same at both levels but for the label, whose
// 8-bit text becomes a Unicode text. A sheet's records are collected at the
// worksheet level until its first cell past the worksheet's rows; then what
// was collected is moved to the workbook level once, and every later record
// is written there as it comes. So a sheet is written at the level its row
// count needs without deciding that before the rows are known, a sheet
// that fits a worksheet file keeps its bytes, and a long sheet costs per
// cell what a short one does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

struct TXlsFont {
  String Name;
  Word Height = 160;  // twips
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  Word Color = 0x7FFF;  // palette index; 0x7FFF the automatic colour
};

// A cell's format entry; the fixed style entries come before these.
struct TXlsCellFormat {
  Word Font = 0;       // position in the font list
  Word NumFormat = 0;  // number format index
  Byte Alignment = 1;  // horizontal: left 1, centre 2, right 3
  Integer Fill = -1;   // palette index of a solid background; -1 none
};

// A sheet's cells at the workbook level, with its bounds and column widths.
class TXlsWorkbookCells {
 public:
  // The records go to a temporary file when `large`, else to memory.
  explicit TXlsWorkbookCells(bool large);
  // Worksheet records, from the stream's start or from the bytes given.
  void AddWorksheetRecords(TStream& from);
  void AddWorksheetRecords(std::string_view records);
  // One worksheet record: its id and its data.
  void Add(Word id, std::string_view data);

 private:
  friend struct TXlsWorkbook;
  void AddFrom(TByteReader& in);
  void Flush();

  std::unique_ptr<TStream> FRecords;
  std::string FBlock;  // records on their way to FRecords
  std::vector<std::string> FColumnInfo;
  bool FAny = false;
  Cardinal FFirstRow = 0, FLastRow = 0;  // the last row holding a cell
  Word FFirstColumn = 0, FLastColumn = 0;
};

struct TXlsWorkbook {
  String SheetName;
  std::vector<std::pair<Word, String>> NumberFormats;
  std::vector<TXlsFont> Fonts;  // at least one
  std::vector<TXlsCellFormat> CellFormats;
  String PageHeader, PageFooter;  // empty: none
  std::string DrawingGroup;       // the pictures' drawing group, or empty
  std::string SheetDrawing;       // the records placing them on the sheet

  // Writes the compound file with the sheet's cells to `out`.
  void Write(TXlsWorkbookCells& cells, TStream& out) const;
};
