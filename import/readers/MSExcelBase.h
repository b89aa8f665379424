// TCustomMSExcel: what the XLS reader and the XLSX/XLSB reader share: cell
// formats and number formats with the date and percent tests, fonts,
// names, sheet names, shared strings, error texts, the password event and
// the summary information.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "import/readers/MSExcelObjects.h"
#include "import/readers/SharedStrings.h"
#include "import/readers/SpreadSheetFile.h"
#include "import/readers/SummaryInformation.h"

namespace SMI {

enum TExcelVersion : Byte {
  evUnknown, evExcel2, evExcel3, evExcel4, evExcel5, evExcel7, evExcel8, evExcel9, evExcel12, evExcel12Bin
};

}  // namespace SMI
using SMI::TExcelVersion;

enum TSMIVerAlignment : Byte { ivaTop, ivaCenter, ivaBottom, ivaJustify };

// A workbook stream that cannot be processed.
RTL_DECLARE_EXCEPTION(ESMIExcelException, Exception)

// The export suite has cell-format records of the same names; the reader's
// live in the import suite's own namespace.
namespace smi {

struct TXLSFormat {
  String Name;
  Integer NumberFormatIndex = -1;
  Integer FontIndex = 0;
  bool IsDateTime = false;
  Byte HorAlignment = 0;  // 0 general, 1 left, 2 centre, 3 right
  TSMIVerAlignment VerAlignment = ivaTop;
  // The fill colour (a TColor), -1 for a cell without a fill.
  Integer Background = -1;
  // The palette index the file gives for the fill colour until it is
  // resolved to Background; -1 when there is none, or once resolved.
  Integer BackgroundIndex = -1;
};

struct TXLSFont {
  String Name;
  Integer Size = 10;
  // A TColor (blue in the high byte), once the palette is known.
  Integer Color = 0;
  // The palette index the file gives for the colour until it is resolved
  // to Color; -1 when the colour is given as it is, or resolved.
  Integer ColorIndex = -1;
  Byte Charset = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

struct TXLSName {
  String Name;
  String Formula;
  Integer Options = 0;
};

}  // namespace smi

// A file's bytes read whole, without first clearing the memory they fill.
struct TFileBytes {
  std::unique_ptr<Byte[]> Data;
  size_t Size = 0;
  std::span<const Byte> View() const { return {Data.get(), Size}; }
};
// The rest of the stream from its position.
TFileBytes ReadFileBytes(TStream& stream);

class TCustomMSExcel : public TSpreadSheetFile {
 public:
  explicit TCustomMSExcel(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TCustomMSExcel"; }
  using TXLSFormat = smi::TXLSFormat;
  using TXLSFont = smi::TXLSFont;
  using TXLSName = smi::TXLSName;
  using TXLSSharedObjects = smi::TXLSSharedObjects;
  using TXLSObjectsInSheet = smi::TXLSObjectsInSheet;
  using TVBAProjectItem = smi::TVBAProjectItem;

  TExcelVersion Version() const { return FVersion; }
  const TSMISummaryInformation& SummaryInformation() const { return FSummaryInformation; }
  void SetSummaryInformation(const TSMISummaryInformation& value) { FSummaryInformation.Assign(value); }
  const String& Password() const { return FPassword; }
  void SetPassword(const String& value) { FPassword = value; }
  TSMIOnPasswordEvent OnPassword;
  // The position of the worksheet being read (-1 before the first); the
  // SheetNo of every notification. Not the sheet to load (SheetIndex).
  Integer CurrentSheetIndex() const { return FCurSheet; }
  // 0, or 1462 (1 January 1904) for the 1904 date system.
  double BaseDate() const { return FBaseDate; }

  std::vector<TXLSFont> Fonts;
  // The workbook's own palette (TColor values), empty when it has none.
  const std::vector<Integer>& ColorPalette() const { return FColorPalette; }
  Word ColorPaletteCount() const { return static_cast<Word>(FColorPalette.size()); }
  // The colour (a TColor) of a palette index: the workbook's palette when
  // it has one, else the built-in one.
  Integer GetXLSColorByIndex(Integer index) const;
  // Read only when ParseItems asks for them (pictures, comments, VBA).
  TXLSSharedObjects SharedObjects;
  TXLSObjectsInSheet ObjectsInSheet;
  std::vector<TVBAProjectItem> VBAProjectItems;
  // The VBA project's description stream ("PROJECT") as its bytes, and the
  // source of all its modules, each under a heading naming it. The source
  // is kept once, in the items: the whole text is made when asked for.
  const std::string& VBAProject() const { return FVBAProject; }
  String VBAMacroSource() const;
  std::vector<TXLSFormat> Formats;
  std::vector<String> NumericFormats;
  std::vector<TXLSName> Names;
  // Range names that could not be read and were left out of Names (the
  // cells are read all the same); the import's report tells them.
  Integer DroppedNames = 0;
  // Sheet names with the stream position of each sheet's beginning.
  std::vector<std::pair<String, Int64>> SheetNames;
  TSharedStrings SST;

  void ApplyEvents() override;

  // A number format (numberFormat: text at index) or a cell format (the
  // text or index of its number format, its font, alignment -1 for none).
  void AddFormat(bool numberFormat, const String& formatText, Integer index, Integer fontIndex, Integer alignment,
                 Integer background);
  bool ValueIsDateTime(Integer formatIndex);
  bool ValueIsPercent(Integer formatIndex);
  // A number cell of a percent format: its figure with the sign. The
  // number rule gives the figure; the cells that keep the fraction (an XLS
  // formula's result) are marked by the reader.
  bool ShownText(Integer sheetNo, Integer col, Integer row, String& text) override;
  // Whether a number under the cell format shows as a percent (not a date).
  virtual bool FormatShowsPercent(Integer formatIndex);
  static bool StringIsDateTimeFormat(StringView lowerCaseFormat);
  // Whether a date-time format counts elapsed time ("[h]:mm:ss", "[mm]:ss"):
  // its number is a span of days, not a moment.
  static bool StringIsElapsedTimeFormat(StringView lowerCaseFormat);
  // The text an elapsed-time format shows for a span of days: "[h]:mm:ss"
  // and 1.25 give "30:00:00".
  static String ElapsedTimeText(StringView format, double days);
  // The format text of a cell of an elapsed-time format, and true; false
  // for any other cell.
  virtual bool ElapsedFormatOf(Integer formatIndex, String& format);
  // The same tests for a number format index itself (the cell records of
  // BIFF2 name their number format, not a cell format).
  bool NumberFormatIsDateTime(Integer numberFormat) { return FormatClass(numberFormat) == 1; }
  bool NumberFormatIsPercent(Integer numberFormat) { return FormatClass(numberFormat) == 2; }
  bool NumberFormatIsElapsed(Integer numberFormat) { return FormatClass(numberFormat) == 4; }
  String GetFormatString(Integer formatIndex) const;
  const TXLSFormat* GetXLSFormat(Integer index) const;
  static String GetErrorText(Integer code);
  // An RK number: a 30-bit integer or the upper half of a double, either
  // maybe divided by 100.
  static Variant RKValue(Cardinal rk);
  // Always false: encrypted workbooks are not decrypted.
  bool AskValidPassword();
  // Excel's cell reference: "$B$12" → row 11, column 1.
  static void ParseCellRef(StringView value, Integer& row, Integer& col);
  // The same over the UTF-8 bytes of a package part.
  static void ParseCellRef(std::string_view value, Integer& row, Integer& col);

 protected:
  // The built-in number formats (index 8 differs in the package formats).
  void PutBuiltInFormats(bool package);
  // The number rule: a span of days as it is for an elapsed-time format, a
  // date-time when the format says so (plus the base date), a percent times
  // 100, else a decimal.
  void NumberValue(double number, Integer format, bool scalePercent, Variant& value, TSMICellType& type);
  // What ValueIsDateTime (kClassDateTime) and ValueIsPercent
  // (kClassPercent) answer for a cell format, in one look.
  // kClassElapsed: an elapsed-time format, which is no date.
  static constexpr Byte kClassKnown = 1, kClassDateTime = 2, kClassPercent = 4, kClassElapsed = 8;
  Byte ClassOf(Integer formatIndex);
  // A serial of the workbook's date system as a date-time; a time of day
  // alone (below 1) stays a time in both systems, as other readers take it.
  double DateSerial(double number) const {
    if (number >= 0 && number < 1) return number;
    return FBaseDate == 0 ? Serial1900ToDateTime(number) : number + FBaseDate;
  }
  // Fires OnCellValue for the current sheet and follows the used range.
  // The value is taken over.
  void DeliverCell(Integer row, Integer col, Integer format, Variant&& value, TAlignment alignment,
                   TSMICellType type);
  // Raises "Unknown encryption for data file." after asking for a password.
  [[noreturn]] void RefuseEncrypted();
  // Fonts whose colour is a palette index take the palette's colour.
  void ResolveFontColors();
  // The palette's entries, as TColor values, from the index firstIndex on
  // (8 in the BIFF records, whose eight fixed colours come first; 0 in a
  // package).
  void SetColorPalette(std::vector<Integer> colors, Integer firstIndex);
  // Reads the VBA project of a compound file (the storage holding the
  // "PROJECT" stream and the "VBA" storage) into VBAProject and
  // VBAProjectItems.
  void ReadVBAProject(const class TCompoundFile& file, Integer storage);

  TExcelVersion FVersion = SMI::evUnknown;
  TSMISummaryInformation FSummaryInformation;
  bool FIsEncrypted = false;
  String FPassword;
  double FBaseDate = 0;
  std::vector<Integer> FColorPalette;
  Integer FPaletteFirstIndex = 8;
  // The largest ID a picture or note has or is referred to by.
  Integer FLastObjectID = 0;
  std::string FVBAProject;
  Integer FCurSheet = -1;
  Integer intRowCount = -1;
  Integer intColCount = -1;
  bool CountIsDefined = false;
  Integer intXLSRowCount = 0;
  Integer intXLSColCount = 0;

 private:
  // Per number format: 0 unknown, 1 date-time, 2 percent, 3 neither, 4
  // elapsed time.
  Byte FormatClass(Integer numberFormat);
  Integer NumberFormatOf(Integer formatIndex) const;
  // Per cell format index (0..0xFFFF): what ValueIsDateTime and
  // ValueIsPercent answer, kept once asked; a workbook has a few hundred
  // formats and cells by the million.
  Byte CellFormatClass(Integer formatIndex);
  // The class worked out from the formats, not kept.
  Byte ClassFromFormats(Integer formatIndex);
  bool PercentOfFormat(Integer formatIndex);
  // The formats changed: every class is asked anew.
  void ForgetFormatClasses();
  std::vector<Byte> FFormatClass;
  std::vector<Byte> FCellFormatClass;
};
