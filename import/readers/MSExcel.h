// TMSExcel: the XLS reader. It reads the BIFF record formats of Excel 2 to
// Excel 2003, from a compound file (the "Workbook" stream of BIFF8, the
// "Book" stream of BIFF5/7) or from a plain record stream (BIFF2 to BIFF4),
// and fires the reader notifications. Formulas yield the result the file
// stores; dates are told from numbers by the cell's number format.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "import/readers/MSExcelBase.h"
#include "platform/rtl/ByteReader.h"
#include "platform/win/CompoundFile.h"

class TMSExcel : public TCustomMSExcel {
 public:
  explicit TMSExcel(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TMSExcel"; }

  bool IsEncrypted() override { return FIsEncrypted; }
  void ApplyEvents() override;
  void LoadFromFile(const String& fileName) override;
  // A compound file or a plain BIFF stream, from the stream's position.
  void LoadFromStream(TStream& stream) override;

  // With RowsOnDemand, a sheet whose cells come in row order is read as far
  // as the rows asked for (one without its DIMENSIONS record takes the size
  // its cells give); any other sheet is read whole.
  void LoadRowsThrough(Integer row) override;
  bool RowsToCome() const override { return FRowsOnDemandSheet && FWalk != nullptr; }
  // The rows read directly (DirectRows) answer from the reader's own store.
  bool CellValue(Integer sheetNo, Integer col, Integer row, Variant& value) override;
  bool ShownText(Integer sheetNo, Integer col, Integer row, String& text) override;
  // BIFF2 cells name their number format itself, not a cell format.
  bool FormatShowsPercent(Integer formatIndex) override;
  bool ElapsedFormatOf(Integer formatIndex, String& format) override;

  Word XLSBuildNo = 0;
  Word XLSBuildYear = 0;

 private:
  struct TRecordWalk;
  // Reads the file (file != nullptr, kept by the walk) or the bytes.
  void Load(std::unique_ptr<TStream> file, TFileBytes bytes);
  // Opens the workbook stream (and reads the document properties); false
  // when the cells are not wanted.
  bool ImportFromCompoundFile(TRecordWalk& walk);
  // Walks the records of a workbook stream (or a plain BIFF file).
  void ImportFromStream(std::unique_ptr<TRecordWalk> walk);
  // The walk from where it stands, until the end or a pause.
  void WalkRecords();
  // Whether the cells of the rest of the sheet, from the stream's position,
  // come in row order from `row` on, and the size (rows, columns) its
  // cells that hold a value give; the position stays where it is.
  bool RestInRowOrder(TByteReader& stream, Integer row, Integer& rows, Integer& columns) const;
  // Follows the rows of the sheet read on demand (a walk that pauses); asks
  // for a pause past the rows asked for.
  void FollowRow(Integer row);
  // Hands one record to the reader of its kind; `stream` gives the records
  // after it (the shared strings' CONTINUE records).
  void ProcessBIFFRecord(Word type, TByteReader& data, TByteReader& stream);
  void ReadSST(TByteReader& data, TByteReader& stream);
  // The readers of the record kinds; those of several kinds take the type.
  void ReadCodePage(TByteReader& data);
  void ReadOldFormat(TByteReader& data);
  void ReadFormat(TByteReader& data);
  void ReadXF(Word type, TByteReader& data);
  // The palette index of a BIFF5 or BIFF8 cell format's fill colour, -1
  // for no fill.
  static Integer FillColorIndex(TByteReader& data);
  // Fonts and cell formats whose colour is a palette index take the
  // palette's colour.
  void ResolveColors();
  void ReadFont(Word type, TByteReader& data);
  void ReadFontFields(Word type, TByteReader& data, TXLSFont& font);
  void ReadPalette(TByteReader& data);
  // Pictures and notes (MSExcelDrawing.cpp). A drawing record with the
  // CONTINUE records after it; the text object record of a note with its
  // text; the note record naming its cell and author.
  void ReadDrawing(Word type, TByteReader& data, TByteReader& stream);
  void ReadStoredPicture(TByteReader& atom);
  void AddPicture(Word verInstance, TByteReader& blip);
  void ReadTextObject(TByteReader& data, TByteReader& stream);
  void ReadNote(TByteReader& data);
  void ReadBoundSheet(TByteReader& data);
  void ReadName(TByteReader& data);
  void ReadNameFields(TByteReader& data);
  void ReadLabelSST(TByteReader& data);
  void ReadLabel(TByteReader& data);
  void ReadOldLabel(TByteReader& data);
  void ReadNumber(TByteReader& data);
  void ReadOldNumber(Word type, TByteReader& data);
  void ReadRK(TByteReader& data);
  void ReadMulRK(TByteReader& data);
  void ReadBlank(Word type, TByteReader& data);
  void ReadMulBlank(TByteReader& data);
  void ReadBoolErr(Word type, TByteReader& data);
  void ReadFormula(TByteReader& data);
  void ReadFormulaString(Word type, TByteReader& data);
  void ReadDimensions(Word type, TByteReader& data);
  void ReadColInfo(TByteReader& data);
  void ReadColWidth(TByteReader& data);
  void ReadRowHeight(TByteReader& data);
  // A cell as its record gives it: what its value is made of, before it is
  // made.
  struct TBIFFCell {
    enum TKind : Byte {
      ckShared,         // Code: the index of a shared string
      ckText,           // *Text
      ckNumber,         // Number, as the cell format shows it
      ckFormulaNumber,  // Number, a formula's result: a percent stays a fraction
      ckRK,             // Code: an RK number
      ckOldNumber,      // Number of a BIFF2 record, XF naming its number format
      ckOldInteger,     // the same, of an INTEGER record
      ckOldFormula,     // a BIFF2 formula's Number
      ckBoolean,        // Code: 0 or 1
      ckError,          // Code: the error code
      ckBlank
    };
    Integer Row = 0, Col = 0, XF = -1;
    Cardinal Code = 0;
    double Number = 0;
    // Apart: a text in the record itself is rare, and the cells kept for
    // the rows read directly stay small.
    std::unique_ptr<String> Text;
    TKind Kind = ckBlank;
    // BIFF2 records give the alignment in their attributes; the others
    // take it from the cell format.
    bool OwnAlignment = false;
    TAlignment Alignment = taLeftJustify;
    // The alignment from a BIFF2 record's cell attributes.
    void SetAttributes(Byte attribute);
  };
  // A cell of the kind, at the row and column the record begins with.
  static TBIFFCell CellAt(TBIFFCell::TKind kind, TByteReader& data);
  // Every cell of the records comes here: its value is made and handed on,
  // or, for a row read directly, the cell is kept as it is.
  void Cell(TBIFFCell& cell);
  // The value the cell stands for, and its type.
  void MakeValue(const TBIFFCell& cell, Variant& value, TSMICellType& type);
  // How a cell's number shows: as a percent whose figure is the value (the
  // number rule scaled it), as one whose value is the fraction, or not.
  enum class TPercentKind : Byte { None, Figure, Fraction };
  TPercentKind PercentKindOf(const TBIFFCell& cell);
  // The cell of a row read directly, or nullptr.
  const TBIFFCell* DirectCell(Integer sheetNo, Integer col, Integer row) const;
  TAlignment AlignmentOfFormat(Integer xf) const;
  // An 8-bit text in the workbook's code page.
  String ByteText(std::span<const Byte> bytes) const;
  // A BIFF8 string with its option byte (characters count given), or the
  // byte string of the earlier versions.
  String ReadString(TByteReader& r, size_t count);
  bool IsBIFF8() const { return FVersion >= SMI::evExcel8; }

  Integer FCodePage = 0;  // 0: the system ANSI code page
  Integer FFormatCount = 0;
  // Pictures met in the drawing group (a shape names its picture by this
  // number), and the object (ID and kind) of each anchor in
  // ObjectsInSheet.
  Integer FPictureNumber = 0;
  struct TAnchorObject {
    Word ID = 0, Kind = 0;  // 0: no object record read
  };
  std::vector<TAnchorObject> FAnchorObjects;  // FORMAT records met (BIFF2 to BIFF4 number them by order)
  // A formula whose string result follows in a STRING record.
  bool FPendingString = false;
  Integer FPendingRow = 0, FPendingCol = 0, FPendingXF = 0;
  // Sheet walking.
  Integer FWorksheetsSeen = 0;
  std::vector<String> FWorksheetNames;
  // The record walk, kept while a sheet is read on demand.
  struct TRecordWalk {
    // The source: a file read as needed, or its bytes in memory; the
    // workbook stream of a compound file is read through a window, never
    // gathered whole.
    std::unique_ptr<TStream> File;
    TFileBytes Bytes;
    std::unique_ptr<TCompoundFile> Compound;
    std::unique_ptr<TStream> Stream;
    std::unique_ptr<TByteReader> Reader;
    bool Plain = false;
    int Depth = 0;
    int SkipFrom = 0;
    bool InWorksheet = false;
    bool PartsOpened = false;  // a BOF has come: at depth 0 only BOFs may follow
    bool GlobalsVersion = false;  // the workbook globals' BOF has set the version
    Integer PauseAfter = -1;  // -1: never pause
    Integer LastRow = -1;     // the highest row delivered
    bool PauseAsked = false;
    bool Paused = false;
    bool OrderChecked = false;  // the rest of the sheet is known to be in row order
  };
  std::unique_ptr<TRecordWalk> FWalk;
  bool FRowsOnDemandSheet = false;

  // The rows read directly: the cells of the rows from the one read last
  // on, by row in a ring of kDirectRows rows; a cell further ahead takes
  // the road through Sheets.
  static constexpr Integer kDirectRows = 16;
  struct TDirectRow {
    Integer Row = -1;
    std::vector<TBIFFCell> Cells;  // as they came: a later one of a column wins
    // Each cell's column lies beyond the one before (as writers put them):
    // a column is then found by its place, and no later cell overrides it.
    bool Ascending = true;
  };
  // Keeps a cell of the sheet read directly; false when it takes the road
  // through Sheets instead.
  bool KeepDirect(TBIFFCell& cell);
  bool FDirect = false;
  Integer FDirectSheet = -1;
  TSpreadSheetCells* FDirectCells = nullptr;  // of that sheet
  Integer FDirectFrom = 0;  // the row read last: the rows before it are done
  std::vector<TDirectRow> FDirectRows;
};
