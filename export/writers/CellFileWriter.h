// The base of every writer that produces cells: it runs the record loop,
// opens, appends to and splits the output files, places every header, band,
// title and data cell for the three layouts, converts texts to the character
// set, and calls the fixed sequence of steps each format overrides.
//
// Two roads carry a data cell to a writer.
//
// The string road: the value becomes a String (GetFieldStr), OnGetCellParams
// may change its text, type and look, the text is converted to the
// character set (OEM and EBCDIC bytes carried one per character), and
// WriteData receives it. Header, footer, band and title cells always take
// this road, and so does every data cell while OnGetCellParams is set.
//
// The typed cell path: when nothing can see or change a single cell (no
// OnGetCellParams), the base reads each data cell's value straight from the
// record into a TCellValue (CellValue.h) and calls WriteCell with it: the
// cell type WriteData would get, the raw value (Int, Float, Curr, Bool, or a
// view of the text) and the field. No String is made per value.
//
// How a writer takes the typed path:
//  - Override WriteCell. Store numbers, dates and booleans from the raw
//    value (cell.Kind says which member holds it; cell.CellType ctBlank is
//    an empty cell whatever the kind). For the text of a cell, call
//    CellText (a view into a buffer the base reuses, valid until the next
//    call) or AppendCellText (appends to a buffer of your own): it is the
//    text WriteData would have received for the same cell, byte for byte,
//    character-set conversion included.
//  - Keep WriteData for the other cells; for a data cell both must produce
//    the same output (the text writer's tests compare the two roads).
//  - Build what you can per row and write it with one WriteString at
//    WriteRowEnd: a row encoded once costs far less than a call per cell
//    (the text writer does so).
//  - GetFieldStr: on the typed path the base formats values by its own
//    rules (FloatToStr, IntToStr, the date formats, the boolean texts) and
//    asks GetFieldStr only under soFieldMask. A writer that quotes or
//    escapes does that in WriteCell and WriteData, not in GetFieldStr.
// A writer that does not override WriteCell needs nothing: the base's
// WriteCell takes the string road (GetFieldStr, conversion, WriteData).
//
// A format that stores numbers as numbers, for example:
//
//   void TRODirezaToXYZ::WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment,
//                                  const TFont* font, TColor color) {
//     if (cell.CellType == ctBlank || cell.IsNull()) return PutBlank(row, column);
//     if (cell.IsNumber()) return PutNumber(row, column, cell.AsDouble());
//     PutLabel(row, column, CellText(cell));  // dates, booleans and texts as WriteData gets them
//   }
//
// The base sets Statistic.CurrentCol before WriteCell, as WriteData's own
// step does; WriteRowStart and WriteRowEnd come around the cells as ever.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/ExportComponent.h"
#include "export/ExportGraphics.h"
#include "export/writers/CellReader.h"
#include "export/writers/CellValue.h"
#include "platform/rtl/Streams.h"

class TSMEDataLevels;
class TSMEGroupings;

// Size of the output block of the buffered writers.
extern Integer zazDefaultBufferSize;
// The height a row starts with before OnGetRowHeight.
inline constexpr Integer ZAZDefaultRowHeight = 20;

class TRODirezaToCellFile : public TRODirezaBaseComponent {
 public:
  using TRODirezaBaseComponent::TRODirezaBaseComponent;
  ~TRODirezaToCellFile() override;
  const char* ClassName() const override { return "TRODirezaToCellFile"; }

  // A whole export into the given stream; with none, into FileName (and the
  // files a split adds). Errors reach the caller directly.
  void SaveToStream(TStream* stream);
  // Every file of the run by the source's rows: the first and the further
  // files of a split, as OnGetFileName names them, each with what it holds
  // beside it (FilesBeside); a file the run adds to is not replaced.
  std::vector<String> FilesToReplace() override;

 protected:
  void Prepare() override;
  void CreateSourceDataEngine() override;
  void DestroySourceDataEngine() override;

  virtual bool MergeIsSupported() { return false; }
  // The existing files that a run writing `file` replaces beside it (a
  // page's pictures, a table's memo file); `adding` when it adds to `file`.
  virtual void FilesBeside(const String& /*file*/, bool /*adding*/, std::vector<String>& /*files*/) {}
  // Refuses what writing the run's file `file` (of `rows` rows; `adding`
  // when the run adds to it) would meet. Asked of every file of a split
  // before the first is written, so that a split refused at a later file
  // writes none.
  virtual void CheckFileOfRun(const String& /*file*/, Integer /*rows*/, bool /*adding*/) {}
  virtual bool TitleIsSupported() { return true; }
  virtual void InternalFileCreate(const String& fileName);
  virtual void InternalFileClose() {}
  virtual void WriteHeader();
  virtual void WriteFooter();
  virtual void WriteString(const String& text);
  virtual void WriteFileBegin();
  virtual void WriteFileEnd() {}
  virtual void WriteDimensions(Integer /*rowCount*/, Integer /*colCount*/) {}
  virtual void WriteColWidth(Integer /*column*/, Integer /*width*/) {}
  virtual void WriteDataBegin() { IsDataArea = true; }
  virtual void WriteDataEnd();
  virtual void WriteRowStart();
  virtual void WriteRowEnd();
  virtual void WriteDataLevelStart() {}
  virtual void WriteDataLevelEnd() {}
  virtual void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                         TAlignment alignment, const TFont* font, TColor color);
  virtual void WriteMergeData(TCellType cellType, Integer row, Integer column, Integer count, const String& text,
                              TAlignment alignment, const TFont* font, TColor color);
  // A data cell on the typed path, at the same row and column and with the
  // same look as WriteData would get it. The base takes the string road:
  // the text through GetFieldStr, converted, to WriteData.
  virtual void WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment,
                         const TFont* font, TColor color);
  // While the base's WriteCell hands a real number cell to WriteData: its
  // double, which the text holds to 15 significant digits only (0.1 + 0.2
  // reads back as 0.3). A writer that stores doubles takes it from here;
  // none on the string road, and none for a single, whose text has the 7
  // digits it holds.
  const double* TypedNumber() const { return FTypedNumber; }
  // The same for a date-time cell: its value, whose text holds whole
  // seconds only.
  const TDateTime* TypedDateTime() const { return FTypedDateTime; }
  // The same for a whole-number cell: its 64-bit value.
  const Int64* TypedInteger() const { return FTypedInteger; }
  // A whole number as the double a format of doubles stores. A double holds
  // every integer up to 2^53; one beyond that it cannot hold is written as
  // its nearest double and counted as a changed number.
  double IntegerAsNumber(Int64 value) {
    constexpr Int64 kExact = Int64{1} << 53;
    const double number = static_cast<double>(value);
    if ((value > kExact || value < -kExact) && !(number < 0x1p63 && static_cast<Int64>(number) == value))
      ++Statistic.CutNumbers;
    return number;
  }
  // A decimal as the same double. A double shows fifteen significant digits
  // again; a BCD or currency value of more (or such a text from a handler)
  // that the double neither holds exactly nor shows again at its shortest
  // precision is written as its nearest double and counted as a changed
  // number. DecimalAsNumber takes the text and the double read from it.
  double CurrencyAsNumber(Currency value) {
    constexpr Int64 kFifteenDigits = 1000000000000000;
    if (value.Scaled() < kFifteenDigits && value.Scaled() > -kFifteenDigits) return value.ToDouble();
    return WideCurrencyAsNumber(value);
  }
  double DecimalAsNumber(StringView text, double number) {
    return text.size() <= 15 ? number : WideDecimalAsNumber(text, number);
  }
  // A number field's value as the dataset dialects and SQL literals take
  // it, whatever the run's formats: "." before the decimals, no grouping,
  // never in exponent form but for a double: a real as the shortest text
  // that reads back as it, an exact decimal by its own digits, an integer
  // by its digits, and a currency as the currency the field holds, in
  // plain digits with at most four decimals (a double that those do not
  // read back as is counted as a changed number).
  String PointNumber(TField& field);
  virtual void CreateFileStream(const String& fileName, Integer fileNumber);
  virtual void CloseFileStream();

  // The text in the character set as WriteData receives it: OEM or EBCDIC
  // bytes carried one per character, any other set unchanged. Characters
  // the set does not hold are counted for the run.
  String ConvertCharacterSet(StringView text) const;
  // How many characters of the text the conversion wrote as a stand-in.
  Integer CharactersLost(StringView text, StringView converted) const;
  // The same on the text itself; the sets that keep texts cost no copy.
  void ConvertInPlace(String& text) const;
  // The character set an existing file that the run adds to dictates in
  // place of the one asked for, until the run's output is released.
  void AdoptCharacterSet(SME::TCharacterSet set);
  // OEM and EBCDIC: the texts a writer receives are already bytes.
  bool IsByteCharacterSet() const { return CharacterSet == SME::csASCII_MSDOS || CharacterSet == SME::csEBCDIC; }
  // The bytes WriteString puts into the file for the text.
  void EncodeOutput(StringView text, std::string& out) const;
  // Writes bytes to the output stream; nothing without one.
  virtual void WriteBytes(const char* data, size_t length);
  // Whether the file a merge adds to ends its last line: its last character
  // is a line feed or a carriage return, or it ends with `lineEnd` (in the
  // file's character set, as WriteString takes it). True without a merge.
  bool MergedFileEndsLine(StringView lineEnd) const;
  // The line end the file a merge adds to uses last: CR LF, LF or CR; empty
  // without a merge or a line break.
  String MergedFileLineEnd() const;
  // A text file a merge adds to may end with an end-of-file mark
  // (character 26): readers stop there, so added rows go before it. The
  // mark is taken off the file's end; true when there was one, which the
  // writer then puts back after its rows.
  bool DropMergedEndMark();
  // The byte-order mark of the character set (UTF-8 and UTF-16), unless the
  // file is being appended to: its mark is already at its start.
  void WriteByteOrderMark();

  // The text WriteData would receive for a typed cell: GetFieldStr's text
  // of the value, converted to the character set. CellText's view holds
  // until its next call.
  StringView CellText(const TCellValue& cell);
  void AppendCellText(const TCellValue& cell, String& out);
  // What a writer does with a binary value (a Blob or Graphic field's
  // bytes): writes it as it has always been handed over (the formats that
  // store bytes), draws a bitmap as a picture and leaves anything else out,
  // or leaves every one out. Left out, a value is counted: its bytes are
  // never written into a cell of text.
  enum TBinaryCells { bcAsGiven, bcPictures, bcLeftOut };
  virtual TBinaryCells BinaryCells() const { return bcAsGiven; }
  // Whether a data cell is a picture: a Graphic field's value, or a binary
  // value that is a bitmap in a writer that draws pictures (its cell type
  // is then ctGraphic).
  static bool IsPictureCell(const TField* field, TCellType cellType, StringView text);
  // Whether the data cells of this run take the typed path.
  bool TypedCellPath() const { return FTypedCells; }

  // A writer that can write all the data rows of a plain run at once
  // overrides this: a run of one level, in columns, of fields of one
  // dataset walked from its first row to its last, with nothing that sees
  // or changes a single row or cell. It gets the dataset and the exported
  // fields in order, writes every row and returns true; or it returns false,
  // having written nothing, and the row loop writes them.
  virtual bool WriteDataRows(TDataSet& /*dataSet*/, const std::vector<TField*>& /*fields*/) { return false; }
  // Around each block of rows such a writer writes: the progress display
  // before it (false: the run is cancelled, write no more), and the row
  // counters and the disk flush after it.
  bool BeginRowBlock(Integer written);
  void EndRowBlock(Integer rows);

  Integer FRecordCount = 0;
  Integer FCurInBatch = 0;
  TAlignment al = taLeftJustify;
  TCellType ct = SME::ctBlank;
  std::unique_ptr<TFont> fontUser;
  TColor colorUser = clWhite;
  bool IsMyFileStream = false;
  Integer AdditionalHeaderCount = 0;
  bool IsDataArea = false;
  bool FIsMergedFile = false;
  TStream* OutputStream = nullptr;
  // Whether the file being closed is to replace the old one: not after a
  // failure or a cancel.
  bool KeepsOutput() const { return !FRunFailed && !ProgressCanceled(); }
  // Commits the files that belong with the run's own file (a table's memo
  // file), after that file is on disk and right before it replaces the old
  // one: a reader never meets the new file beside the old companions.
  virtual void CommitCompanionFiles() {}

 private:
  const double* FTypedNumber = nullptr;
  const TDateTime* FTypedDateTime = nullptr;
  const Int64* FTypedInteger = nullptr;
  double WideCurrencyAsNumber(Currency value);
  // Applies BinaryCells to a data cell of the field: ctGraphic for a value
  // drawn as a picture, ctBlank for one left out (counted), else the cell
  // type as it was.
  TCellType BinaryCellType(TField* field, TCellType cellType);
  double WideDecimalAsNumber(StringView text, double number);
  void RunIntoOutput(TStream* stream);
  // Lets go of the run's own file: in its place when keep, else removed.
  void ReleaseOutput(bool keep);
  void RunRecordLoop();
  // The character set every part of a merging run is written in where its
  // file does not fix one (FMergedRunSet; none for a run that adds to no
  // file), decided before the first part.
  void DecideMergedCharacterSet();
  void WriteDataSourceHeaders(TSMECustomDataEngine& source, TSMEColumns& columns, TSMEDataLevels& levels);
  void WriteOneRow(TSMECustomDataEngine& source, TSMEColumns& columns, TSMEDataLevels& levels,
                   TSMEGroupings& groupings, Integer recordNumber, Integer& tabularRow);
  void WriteDetailLevels(TSMECustomDataEngine& source, TSMEDataLevels& levels, Integer& tabularRow);
  void WriteTextLines(const std::vector<String>& lines, bool header);
  void WriteBandRow(Integer row);
  bool IsExported(const TSMEColumn& column) const;
  // Rows the file with that number holds: its records and the title block.
  Integer RowsOfFile(Integer fileNumber) const;
  // The files a run of `records` rows writes, from `fileName`: one, or each
  // part of a split as OnGetFileName names it (empty for a part it leaves
  // out), with whether the run adds to it.
  std::vector<std::pair<String, bool>> FilesOfRun(const String& fileName, Integer records);
  // The names of a split's files, asked once before its first is written.
  std::vector<String> FRunFileNames;
  // OnGetCellParams, when set, for a cell of the given column.
  void FireCellParams(TField* field, Integer columnIndex, String& text, TFont& font, TAlignment& alignment,
                      TColor& color, TCellType& cellType);

  // The dataset and exported fields of a run WriteDataRows may write, or none.
  TDataSet* PlainRowRun(TSMECustomDataEngine& source, std::vector<TField*>& fields);
  void FlushToDisk();
  // The cell of a data column on the typed path.
  void ReadCell(TSMECustomDataEngine& source, TSMEColumn& column, TField* field, TCellValue& cell);

  // The file a run writes itself: it replaces the old file only when the run
  // ends well (ReleaseOutput).
  std::unique_ptr<TSafeFileWriter> FOwnedFile;
  bool FRunFailed = false;
  std::unique_ptr<TCellReader> FCellReader;
  bool FTypedCells = false;
  std::string FMergedFileTail;  // the last bytes of the file a merge adds to
  String FCellValueText;  // text of a cell read through the string road
  String FCellText;       // CellText's buffer
  std::string FEncoded;  // reused by WriteString, so a cell costs no allocation
  TCharacterSet FRequestedCharacterSet = SME::csUnicode;
  bool FCharacterSetAdopted = false;
  std::optional<SME::TCharacterSet> FMergedRunSet;
  // The sets DecideMergedCharacterSet found in the run's existing files
  // (none where a file fixes none), with each file's size then: a part
  // opened on a file of that name and size takes the set found.
  struct TFileSet {
    String Name;
    Int64 Size = 0;
    std::optional<SME::TCharacterSet> Set;
  };
  std::vector<TFileSet> FFileSets;
  Integer FTabularRow = 0;
  std::vector<TSMEDataLevel*> FLevelsWithOwnColumns;
};

// A cell-file writer that collects its output in a block and writes the block
// when the next text would not fit.
class TRODirezaToCellBufferedFile : public TRODirezaToCellFile {
 public:
  explicit TRODirezaToCellBufferedFile(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRODirezaToCellBufferedFile"; }

 protected:
  void InternalFileCreate(const String& fileName) override;
  void InternalFileClose() override;
  void WriteBytes(const char* data, size_t length) override;

  Integer FBufferSize;
  Integer posInBuffer = 0;
  std::unique_ptr<char[]> buf;
};
