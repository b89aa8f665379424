// What the XLS and XLSX writers share: the font table and the style entries
// of a run, the number formats by cell type, the colour palette, the page
// header and footer, and the row limit.
#pragma once

#include <memory>
#include <vector>

#include "export/writers/CellFileWriter.h"
#include "export/writers/OfficeArtDrawingGroup.h"

class TMemoryStream;

RTL_DECLARE_EXCEPTION(ESMEMaxRowCountException, Exception)

// The serial number of a date-time in the 1900 date system, which counts a
// 29 February 1900 that never was: the days of January and February 1900
// are one lower than their count from 30 December 1899.
inline double SpreadsheetSerial(TDateTime value) { return value >= 1 && value < 61 ? value - 1 : value; }

// One style entry: background, font, number format, alignment, wrapping.
struct TXLSFormat {
  TColor FColor = clWhite;
  Integer FFontIndex = 0;   // position in the font table; -1 when the table was full
  Integer FNumFormat = -1;  // -1 in the XLS writer's entries
  TAlignment FAlignment = taLeftJustify;
  bool FWrapText = false;

  bool operator==(const TXLSFormat&) const = default;
};

class TRODirezaToCustomXLS : public TRODirezaToCellFile {
 public:
  explicit TRODirezaToCustomXLS(TComponent* owner = nullptr);
  ~TRODirezaToCustomXLS() override;
  const char* ClassName() const override { return "TRODirezaToCustomXLS"; }
  String Extension() const override { return u".XLS"; }

  String UserName;  // the logged-on user; no record holds it
  std::vector<String> PageHeader;
  std::vector<String> PageFooter;

  // The palette index of a colour in the format's default 56 colours; a
  // colour not among the 40 known ones takes index 8 (black).
  static Integer GetXLSIndexByColor(TColor color);
  // 0x00RRGGBB of a colour, system colours resolved.
  static Cardinal ColorToRGB(TColor color);

 protected:
  void InternalBeforeProcess() override;
  void InternalAfterProcess() override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteRowStart() override;
  void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

  virtual void WriteBuffer(const void* /*buffer*/, Int64 /*count*/) {}
  virtual void WriteStringValue(StringView /*text*/, bool /*withLength*/) {}
  virtual void ApplyDefaultFont(TFont& font);
  virtual Word GetDefaultNumFormat(TCellType cellType);
  virtual Integer GetMaxFontCount() { return 4; }
  virtual Integer GetMaxRowCount() { return 65536; }
  virtual void WriteRecordHeader(Int64 /*recType*/, Int64 /*size*/) {}
  virtual void WriteFontStream() {}
  virtual void WriteFont(const TFont& font);
  virtual void WriteFormat(Integer /*index*/, StringView /*format*/, bool /*isFormat*/) {}
  virtual void WriteXF(const TXLSFormat& fmt, Integer index);
  // Writes the cell records collected so far, between the format entries
  // and the end of the file.
  virtual void WriteCellRecords() {}
  // One cell record of the worksheet level: its id and data (row, column,
  // format entry, value).
  virtual void WriteCellRecord(Word id, std::string_view data);

  // The style entry for the look, found or appended; -1 without a list.
  Integer GetXF(const TFont* font, TColor color, Integer numFormat, TAlignment alignment, bool wrapText);
  // The font's position in the table, appended when new and there is room;
  // -1 when the table is full or there is no font.
  Integer GetFontFromTable(const TFont* font);
  // The picture of a graphic cell: the field's value, or without a field
  // the cell text taken as bytes; false when it cannot be read (the picture
  // is then left out and the run goes on).
  static bool LoadCellPicture(TField* field, StringView text, TXLSPicture& picture);
  // The ANSI bytes of a text, cut to 255 without splitting a character;
  // `cut` tells whether it was.
  static AnsiString AnsiCut255(StringView text, bool* cut = nullptr);
  // Words of a record's data, little-endian.
  void WriteWords(std::initializer_list<Word> words);
  // A cell whose row passed the limit after the limit was reported: the
  // rows that still come (the footer) are left out, so the file still ends
  // completely.
  bool RowDropped() const { return FRowDropped; }
  // The highest row a cell record of the file names; -1 before the first.
  Integer HighestCellRow() const { return FHighestCellRow; }

  // The format entry (XF) of a cell: fifteen style entries and the default
  // cell entry come first, then one per number format, style entry and
  // alignment that cells name.
  static constexpr Integer kFixedXFCount = 16;
  struct TCellXF {
    Word NumFormat;
    Integer StyleEntry;  // -1 without soColorsFonts
    TAlignment Alignment;
    bool operator==(const TCellXF&) const = default;
  };
  Integer CellXF(Word numFormat, Integer styleEntry, TAlignment alignment);
  void WriteXFRecord(Byte font, Byte numFormat, Word type, Byte alignment, TColor color);
  std::vector<TCellXF> FCellXFs;

  std::unique_ptr<TMemoryStream> FTempFontStream;
  std::vector<TFont> lstFonts;
  std::vector<TXLSPicture> lstObjects;
  std::unique_ptr<std::vector<TXLSFormat>> lstFormats;
  Byte FVersion = 2;
  // Each column's width in characters as the file declares it; 0 the default.
  std::vector<Integer> FColumnWidths;

 private:
  // The records that draw each collected picture over its cell, and the
  // drawing-group record of them, into the records that go to the end of
  // the file.
  void PlacePictures();
  void DeferDrawingGroup();
  // A picture that cannot be written, counted and its cell kept for the
  // closing text.
  void NotePictureLeftOut(Integer row, Integer column);
  void AddWriterNotes(TRunNotes& notes) const override;
  std::vector<String> FOmittedPictureCells;

  bool FLimitReported = false;
  bool FRowDropped = false;
  Integer FHighestCellRow = -1;
};
