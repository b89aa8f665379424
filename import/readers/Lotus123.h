// TLotus123: the Lotus 1-2-3 and Symphony worksheet reader (WKS, WK1, WK2,
// WR1, WK3, WK4, 123). It walks the file's records once, tells the version
// from the first record and delivers cells, sheet names, column widths and
// row heights through the reader notifications. The cell-format records of
// the newer versions are kept so that a cell's number format can become a
// display mask. Password-protected files are refused.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "import/readers/SpreadSheetFile.h"
#include "import/readers/WorksheetRecords.h"

enum TWKSVersion : Byte { wvUnknown, wvWKS1, wvWKS2, wvWR1, wv123, wvWKS3, wvWKS4 };

// One entry of a cell-format record.
struct TWK4Format {
  Integer SheetIndex = 0;
  Integer Row = 0;
  Byte NumberFormat = 0;
  Integer Style = 0;    // 18 bits
  Byte FormatType = 0;  // 0x00, 0x40, 0x80 or 0xC0
  Byte CellNumber = 0;
};

class TLotus123 : public TSpreadSheetFile {
 public:
  explicit TLotus123(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TLotus123"; }

  TWKSVersion Version() const { return FVersion; }
  bool IsEncrypted() override { return FIsEncrypted; }
  void ApplyEvents() override;
  void LoadFromFile(const String& fileName) override;
  // Reads the stream from its position; the events stay as the caller set
  // them.
  void LoadFromStream(TStream& stream) override;
  // With RowsOnDemand, a sheet whose cells come in row order is read as far
  // as the rows asked for; any other sheet is read whole.
  void LoadRowsThrough(Integer row) override;
  bool RowsToCome() const override { return FWalk != nullptr && FWalk->Paused; }

  // The display mask of the cell's number format.
  void FillFormatForCell(const TSMICell& cell, String& formatMask) const {
    formatMask = GetFormatString(cell.FormatIndex);
  }
  String GetFormatString(Integer index) const;
  // The last format entry of the cell's sheet and row that covers its
  // column; 0 when none does.
  Integer GetCellFormatIndex(Integer sheet, Integer row, Integer column) const;
  const TWK4Format* GetWK4Format(Integer index) const;
  void ClearFormats();

  // Cells of a sheet the closing text counts, and the first of them.
  struct TCountedCells {
    Int64 Cells = 0;
    Integer Row = 0, Column = 0;
  };
  // The cells whose 10-byte number lies beyond the range of a double (an
  // infinity or 0 stands for it); nullptr for none.
  const TCountedCells* NumbersBeyondDouble(Integer sheet) const { return Counted(FBeyondDouble, sheet); }
  // The formula cells of a WK1 or WR1 file whose result is marked as no
  // number and no text follows them (an error, such as ERR or NA): 0
  // stands for it; nullptr for none.
  const TCountedCells* FormulaResultsNotRead(Integer sheet) const { return Counted(FResultsNotRead, sheet); }

  // A record longer than this is passed over.
  static constexpr Word MaxRecordLength = 0x7FFF;

 private:
  // Reads the file (file != nullptr, kept by the walk) or the bytes.
  void Load(std::unique_ptr<TStream> file, std::vector<Byte> bytes);
  // The walk from where it stands, until the end or a pause.
  void WalkRecords();
  // The place of a record of a cell that holds a value.
  bool CellPlace(Word id, TByteReader& data, Integer& sheet, Integer& row, Integer& column) const;
  // A cell record's place by the version's layout; a column past the
  // sheet's 256 is refused, in the walk's look ahead as in the load.
  void CellAt(TByteReader& data, Integer& sheet, Integer& row, Integer& column) const;
  // False when the record ends the load.
  bool ProcessRecord(Word id, TByteReader& data);
  bool OldVersion() const { return FVersion == wvWKS1 || FVersion == wvWR1; }
  void UpdateCellValue(TByteReader& data, const Variant& value, TAlignment alignment, TSMICellType cellType);
  // A cell holding a number: a date-time where its format shows a date or
  // a time of day.
  void NumberCell(TByteReader& data, Variant value, TSMICellType type);
  // The 10-byte number of a cell record at byte 4, as the nearest double;
  // one beyond the double's range is counted for its cell.
  double ExtendedCell(TByteReader& data);
  using TCountedSheets = std::unordered_map<Integer, TCountedCells>;
  static const TCountedCells* Counted(const TCountedSheets& counted, Integer sheet);
  static void Count(TCountedSheets& counted, Integer sheet, Integer row, Integer column);
  // A formula of the old versions whose result is marked as no number
  // waits for the record after it: a text record of the same cell is its
  // result; any other leaves it counted.
  void CountResultNotFollowed();
  void ReadCellFormats(TByteReader& data);
  void SheetName(Integer sheet, const String& name);

  TWKSVersion FVersion = wvUnknown;
  bool FIsEncrypted = false;
  // The record walk, kept while a sheet is read on demand.
  std::unique_ptr<TWorksheetWalk> FWalk;
  std::vector<TWK4Format> Formats;
  // Entries of Formats by sheet and row, in file order.
  std::unordered_map<UInt64, std::vector<Integer>> FFormatsByRow;
  TCountedSheets FBeyondDouble;
  TCountedSheets FResultsNotRead;
  struct TCellPlace {
    Integer Sheet, Row, Column;
  };
  std::optional<TCellPlace> FMarkedFormula;
};
