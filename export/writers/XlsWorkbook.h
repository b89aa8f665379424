// The workbook level of the XLS writer, for sheets of more rows than a
// worksheet file holds (16,384): a compound file whose "Workbook" stream
// holds the workbook's globals (fonts, number formats, format entries with
// 2-byte indexes, the sheet's entry, the shared strings) and one sheet of
// up to 65,536 rows.
//
// The XLS writer collects the cells of every sheet as worksheet records
// (BLANK, NUMBER, LABEL, BOOLERR, with DIMENSIONS and COLWIDTH); the cells
// of these records are the same at both levels but for the label, whose
// 8-bit text becomes a shared string. So a sheet is written at the level
// its row count needs without deciding that before the rows are known, and
// a sheet that fits a worksheet file keeps its bytes.
#pragma once

#include <string>
#include <vector>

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

struct TXlsWorkbook {
  String SheetName;
  std::vector<std::pair<Word, String>> NumberFormats;
  std::vector<TXlsFont> Fonts;  // at least one
  std::vector<TXlsCellFormat> CellFormats;
  String PageHeader, PageFooter;  // empty: none
  std::string DrawingGroup;       // the pictures' drawing group, or empty

  // Writes the compound file to `out`, the sheet's cells read from
  // `sheetRecords`, worksheet records whose labels are 8-bit texts of the
  // ANSI code page, from its start.
  void Write(TStream& sheetRecords, TStream& out) const;
};
