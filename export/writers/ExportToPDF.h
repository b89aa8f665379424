// PDF reports: the rows laid out top to bottom on pages, each cell a text
// run at its column's left edge, with grid lines, backgrounds and font
// colours. The document is written strictly forward: one page's content is
// held at a time, and fonts are written once at the end.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "export/writers/CellFileWriter.h"
#include "export/writers/PdfFonts.h"
#include "platform/rtl/Picture.h"

enum TPDFCompressionMethod : Byte { cmFastest, cmNormal, cmMaxCompress };
enum TSMEViewerPreference : Byte { evpHideToolBar, evpHideMenuBar, evpHideWindowUI, evpFitWindow, evpCenterWindow };
using TSMEViewerPreferences = Byte;  // bits of TSMEViewerPreference
enum TSMEPDFPageLayout : Byte {
  eplDefault, eplSinglePage, eplOneColumn, eplTwoColumnLeft, eplTwoColumnRight, eplTwoPageLeft, eplTwoPageRight
};
enum TPDFFilterDecode : Byte { fdASCIIHex, fdASCII85, fdLZW, fdDCT, fdFlate };

class TRODirezaToPDF : public TRODirezaToCellBufferedFile {
 public:
  explicit TRODirezaToPDF(TComponent* owner = nullptr);
  ~TRODirezaToPDF() override;
  const char* ClassName() const override { return "TRODirezaToPDF"; }
  String Extension() const override { return u".PDF"; }

  // A4 in points, portrait.
  static constexpr Integer A4PageWidth = 595;
  static constexpr Integer A4PageHeight = 842;
  static constexpr Integer RowHeight = 20;
  // Room left blank on every side of a page (half an inch): a table drawn
  // from the paper's very edge is cut off by printers and viewers.
  static constexpr Integer PageMargin = 36;
  // A row's text line lies this far below the row's top edge.
  static constexpr Integer BaseLineDepth = 15;

  TSMEViewerPreferences ViewerPreferences = 0;
  TSMEPDFPageLayout PageLayout = eplDefault;
  TPDFCompressionMethod CompressionMethod = cmNormal;
  TPDFFilterDecode FontDecode = fdASCIIHex;
  TPDFFilterDecode ImageDecode = fdFlate;

  void Assign(const TComponent* source) override;

  // The data as a stream filter gives it, and the filter's name; a filter
  // this writer does not encode (LZW, DCT) leaves the data plain and names
  // none.
  static std::string EncodeString(const std::string& data, TPDFFilterDecode decode, TPDFCompressionMethod method);
  static const char* FilterName(TPDFFilterDecode decode);
  // A text as a PDF string literal holds it: backslash, parentheses and
  // line breaks escaped.
  static std::string EscapeText(std::string_view text);
  static void AppendEscaped(std::string& out, std::string_view text);

 protected:
  // A bitmap in a Blob field is drawn as a picture; other bytes are left out.
  TBinaryCells BinaryCells() const override { return bcPictures; }
  virtual void WritePageBegin();
  virtual void WritePageEnd();

  bool MergeIsSupported() override { return false; }
  void WriteString(const String& text) override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteHeader() override;
  void WriteDimensions(Integer rowCount, Integer colCount) override;
  void WriteColWidth(Integer column, Integer width) override;
  void WriteRowStart() override;
  void WriteRowEnd() override;
  void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteMergeData(TCellType cellType, Integer row, Integer column, Integer count, const String& text,
                      TAlignment alignment, const TFont* font, TColor color) override;
  void WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment, const TFont* font,
                 TColor color) override;

 private:
  struct TPageNode {
    Integer Ref = 0;
    std::string Kids;  // "n 0 R " for each of its pages
    Integer Count = 0;
  };

  void WriteLine8(const std::string& bytes);  // one line of the document
  void WriteRaw(const std::string& bytes);
  void AddRef(Integer ref);
  Integer GetNextRefIndex() { return FLastUsedRefIndex++; }
  // The colour operator line ("r g b RG" or "rg", with its end of line).
  const std::string& PDFColor(TColor color, bool stroking);
  void WriteRect(Integer left, Integer top, Integer width, Integer height, TColor foreColor, TColor backColor);
  void WriteFonts();
  void WriteCompositeFont(Integer index, const TPDFFont& font);
  // A stream object of the data through the filter; `entries` are further
  // ones of its dictionary, each with its leading blank.
  void WriteStreamObject(Integer object, const std::string& data, TPDFFilterDecode decode, const std::string& entries);
  // A cell of the current row, drawn when the row ends and its height,
  // that of its tallest cell, is known.
  struct TPendingCell {
    Integer Row = 0, Column = 0, Span = 1;
    TColor Color = clWhite;
    bool Clipped = false;
    bool HasPicture = false;
    Integer Image = 0;  // its number among the document's images
    Integer Width = 0, Height = 0;
    bool HasText = false;
    Integer FontIndex = -1, FontSize = 0;
    TColor FontColor = clBlack;
    // The text in the file's bytes, its line breaks made LF alone, in the
    // row's text; how many lines it has.
    size_t TextAt = 0, TextLength = 0;
    Integer Lines = 1;
    // The text is the hexadecimal two-byte codes of a composite font (one
    // line to a line of the text, LF between).
    bool Wide = false;
  };
  // One cell's background, text or picture and column line, on either road:
  // kept for the row's end.
  void DrawCell(TField* field, TCellType cellType, Integer row, Integer column, StringView text, const TFont* font,
                TColor color);
  // The row's cells drawn at the height of its tallest; a new page first
  // when the row would reach into the bottom margin.
  void FlushRow(bool rowEnds);
  // Under a Unicode character set, a text the code page cannot hold is
  // put in the row's text as the codes of the cell font's composite font;
  // false when the code page holds it or the font has none. `converted`
  // tells that FLine then holds the text in the code page, counted.
  bool AppendGlyphCodes(StringView text, const TFont& font, TPendingCell& cell, bool& converted);
  // Draws the cell; true when its text is wider than the room its clip
  // leaves it, so that only its beginning shows.
  bool PaintCell(const TPendingCell& cell, Integer rowHeight);
  // The width of the cell's widest line, in thousandths of a point.
  Int64 TextWidth(const TPendingCell& cell) const;
  // The widest glyph of an 8-bit font (thousandths of its size), known
  // once per font; a font whose file gave no widths is measured at an
  // average glyph's.
  Integer WidestGlyph(Integer fontIndex);
  static constexpr Integer kUnknownGlyphWidth = 500;
  std::vector<Integer> FWidestGlyphs;
  // Places the cell's picture at the top of the row.
  void DrawPicture(const TPendingCell& cell, Integer left, Integer y, Integer rowHeight, std::string& out);
  // The page a column is drawn on, beside the others of its band, and its
  // left edge there.
  Integer BandOf(Integer column) const;
  Integer LeftOnPage(Integer column) const;
  void PlaceColumns();
  // Every picture's image object, at the end of the document.
  void WriteImages();

  std::vector<Integer> arrColWidths;
  Integer MaxKids = 10;
  Integer FLastUsedRefIndex = 4;
  std::vector<std::pair<Integer, Int64>> CrossRef;
  TPDFFonts tblFont;
  struct TImage {
    Integer Ref = 0;
    TPicture Picture;
  };
  std::vector<TImage> tblImage;
  std::vector<TPageNode> lstPages;
  Integer intTotalPages = 0;
  Int64 FilePos = 0;  // bytes written to the document so far
  Integer intLastMergeCol = -1;
  Integer StreamRefIndex = 0, LengthRefIndex = 0, ProcRefIndex = 0, ResRefIndex = 0;
  Integer intCurRowHeight = RowHeight;
  Integer intCurYPos = 10;
  std::vector<TPendingCell> FPending;
  std::string FRowText;  // the texts of the row's cells
  // Columns that do not fit beside the others on a page continue on
  // further pages: the first column of each band of columns that fits.
  std::vector<Integer> FBands;
  std::vector<Integer> FColumnBand, FColumnLeft;
  // The content of the current page of each band.
  std::vector<std::string> FBandContent;
  bool FPageHasRows = false;
  // Whether the open page holds a data row, not only header lines and titles.
  bool FPageHasData = false;
  Integer FOneSheetWidth = A4PageWidth, PageWidth = A4PageWidth, PageHeight = A4PageHeight;
  bool IsMemStream = false;
  bool FPageOpen = false;
  std::string MemStream;  // the current page's content (of the band being drawn)
  std::string FLine;      // reused per line
  TFont FLastFont;        // the font of the last text cell, and its entry
  Integer FLastFontIndex = -1;
  std::unordered_map<UInt64, std::string> FColors;
};
