// TQuattroPro: the Quattro and Quattro Pro notebook reader (WQ1, WQ2, WKQ,
// WB1 to WB3, QPW). A compound file is read from its stream whose name
// holds "_MAIN"; any other file is a plain stream of records. Cells, sheet
// names, column widths and sheet dimensions go out through the reader
// notifications; the notebook's authors and its shared strings are kept.
#pragma once

#include <memory>
#include <vector>

#include "import/WideStrings.h"
#include "import/readers/SpreadSheetFile.h"
#include "import/readers/SummaryInformation.h"
#include "import/readers/WorksheetRecords.h"

enum TWQVersion : Byte { qvUnknown, qvWQ1, qvWQ2, qvWKQ, qvWB2, qvWB3, qvQP9 };

class TQuattroPro : public TSpreadSheetFile {
 public:
  explicit TQuattroPro(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TQuattroPro"; }

  TWQVersion Version() const { return FVersion; }
  const TSMISummaryInformation& SummaryInformation() const { return FSummaryInformation; }
  void SetSummaryInformation(const TSMISummaryInformation& value) { FSummaryInformation.Assign(value); }
  // The shared strings of a QPW notebook.
  const TWideStrings& SST() const { return FSST; }

  void ApplyEvents() override;
  void LoadFromFile(const String& fileName) override;
  // A compound file or a plain record stream, from the stream's position.
  void LoadFromStream(TStream& stream) override;
  // With RowsOnDemand, a sheet of a plain record file whose cells come in
  // row order is read as far as the rows asked for; any other sheet is read
  // whole.
  void LoadRowsThrough(Integer row) override;
  bool RowsToCome() const override { return FWalk != nullptr && FWalk->Paused; }

  // A number of the cell list: bit 1 set, the rest is an integer times 4;
  // clear, the upper half of a double. Bit 0 set divides by 100.
  static double GetIEEEValue(Cardinal v);

 private:
  // Reads the plain file (file != nullptr, kept by the walk) or the bytes
  // (a compound file's or a plain notebook's).
  void Load(std::unique_ptr<TStream> file, std::vector<Byte> bytes);
  // The stream of a compound file whose name holds "_MAIN".
  static std::vector<Byte> MainStream(std::vector<Byte> bytes);
  // The walk from where it stands, until the end or a pause.
  void WalkRecords(bool compound);
  // The place of a record of a cell that holds a value (its page as the
  // walk stands).
  bool CellPlace(Word id, TByteReader& data, Integer& sheet, Integer& row, Integer& column) const;
  // True when the record is one the processor interprets.
  bool ProcessBIFFRecord(Word id, TByteReader& data);
  bool ProcessBIFFRecord9(Word id, TByteReader& data);
  void UpdateCellValue(TByteReader& data, const Variant& value, TAlignment alignment, TSMICellType cellType);
  // A cell record's place and format by the version's layout (the sheet
  // stays as given where the record holds none); a column past the sheet
  // of a format of 256 columns is refused, in the walk's look ahead as in
  // the load.
  void CellAt(TByteReader& data, Integer& sheet, Integer& row, Integer& column, Integer& format) const;
  // A cell of the older records holding a number: a date-time where its
  // format shows a date or a time of day.
  void NumberCell(TByteReader& data, Variant value, TAlignment alignment, TSMICellType type);
  void GenericCell(TByteReader& data, const Variant& value, TAlignment alignment, TSMICellType cellType);
  void ReadCellList(TByteReader& data);
  void Cell(Integer sheet, Int64 row, Int64 column, Integer formatIndex, const Variant& value, TAlignment alignment,
            TSMICellType cellType);
  // A counted string at p; `next` receives where the string after it begins.
  String ReadString(TByteReader& data, UInt64 p, UInt64& next);
  String SharedString(Cardinal index) const;

  TWQVersion FVersion = qvUnknown;
  Integer intSheet = 0;
  Integer intCol9 = -1;
  TSMISummaryInformation FSummaryInformation;
  TWideStrings FSST;
  // The record walk, kept while a sheet is read on demand.
  std::unique_ptr<TWorksheetWalk> FWalk;
};
