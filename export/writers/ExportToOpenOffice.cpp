/*
 * Builds a text document in an office suite over OLE automation and stores it through one of the
 * suite's export filters. InternalFileCreate starts or reuses the suite, then opens either a new
 * text document or, with soMergeData, the existing file. WriteDataBegin inserts a table at the
 * document's end, sized from what WriteDimensions received. WriteData writes lines outside the
 * data area as paragraphs and data as table cells, either directly with fonts and colours or
 * gathered for FlushTableCells, which WriteDataEnd calls. CloseFileStream stores and closes the
 * document, commits the output and releases every automation object.
 */
#include "export/writers/ExportToOpenOffice.h"

#include <algorithm>
#include <exception>

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Streams.h"
#include "platform/win/OfficeAutomation.h"

using namespace SME;

namespace {

constexpr Integer ParagraphBreak = 0;
// Table rows a data-array call sets: large enough that the calls are few,
// small enough that no one message grows without bound.
constexpr size_t RowsPerCall = 256;
constexpr Integer BoldWeight = 200;

constexpr const char16_t* FilterNames[] = {
    u"AportisDoc Palm DB", u"BMP - MS Windows", u"CGM - Computer Graphics Metafile", u"DIF",
    u"DXF - AutoCAD Interchange", u"DocBook File", u"EMF - MS Windows Metafile", u"EPS - Encapsulated PostScript",
    u"Flat XML File", u"GIF - Graphics Interchange", u"HTML", u"HTML (StarCalc)", u"HTML (StarWriter)",
    u"JPG - JPEG", u"Lotus", u"MS Excel 4.0", u"MS Excel 5.0/95", u"MS Excel 95", u"MS Excel 97",
    u"MS PowerPoint 97", u"MS WinWord 6.0", u"MS Word 95", u"MS Word 97", u"MathML XML (Math)",
    u"MathType 3.x", u"Microsoft Word 2003 XML", u"OpenDocument Text Flat XML", u"PBM - Portable Bitmap", u"PCT - Mac Pict",
    u"PCX - Zsoft Paintbrush", u"PGM - Portable Graymap", u"PNG - Portable Network Graphic",
    u"PPM - Portable Pixelmap", u"PSD - Adobe Photoshop", u"RAS - Sun Rasterfile", u"Rich Text Format",
    u"Rich Text Format (StarCalc)", u"SGF - StarOffice Writer SGF", u"SGV - StarDraw 2.0",
    u"SVM - StarView Metafile", u"SYLK", u"StarCalc 1.0", u"StarCalc 3.0", u"StarCalc 4.0", u"StarCalc 5.0",
    u"StarDraw 3.0", u"StarDraw 3.0 (StarImpress)", u"StarDraw 5.0", u"StarDraw 5.0 (StarImpress)",
    u"StarImpress 4.0", u"StarImpress 5.0", u"StarImpress 5.0 (packed)", u"StarMath 2.0", u"StarMath 3.0",
    u"StarMath 4.0", u"StarMath 5.0", u"StarOffice XML (Calc)", u"StarOffice XML (Chart)",
    u"StarOffice XML (Draw)", u"StarOffice XML (Impress)", u"StarOffice XML (Math)", u"StarOffice XML (Writer)",
    u"StarWriter 1.0", u"StarWriter 2.0", u"StarWriter 3.0", u"StarWriter 4.0", u"StarWriter 5.0",
    u"StarWriter DOS", u"TGA - Truevision TARGA", u"TIF - Tag Image File", u"Text", u"Text (StarWriter/Web)",
    u"Text (encoded)", u"Text - txt - csv (StarCalc)", u"WMF - MS Windows Metafile", u"XBM - X-Consortium",
    u"XHTML File", u"XPM", u"bmp_Export", u"calc_HTML_WebQuery", u"calc_pdf_Export", u"dBase", u"emf_Export",
    u"eps_Export", u"gif_Export", u"impress_StarOffice_XML_Draw", u"impress_flash_Export", u"impress_gif_Export",
    u"impress_html_Export", u"impress_pdf_Export", u"impress_svg_Export", u"jpg_Export", u"math_pdf_Export",
    u"writer8", u"writer8_template", u"writer_StarOffice_XML_Writer_Template", u"writer_pdf_Export", u"writer_web_HTML_help",
    u"writer_web_StarOffice_XML_Writer", u"writer_web_pdf_Export", u"xpm_Export"};

}  // namespace

TRODirezaToOpenOffice::TRODirezaToOpenOffice(TComponent* owner) : TRODirezaToCellFile(owner) {
  SetTableType(teOpenOffice);
}

TRODirezaToOpenOffice::~TRODirezaToOpenOffice() = default;

// The base class copies the shared settings; the filter and instance choice are copied only from
// another writer of this type.
void TRODirezaToOpenOffice::Assign(const TComponent* source) {
  TRODirezaToCellFile::Assign(source);
  if (const auto* other = dynamic_cast<const TRODirezaToOpenOffice*>(source)) {
    FilterName = other->FilterName;
    UseCurrentInstance = other->UseCurrentInstance;
  }
}

void TRODirezaToOpenOffice::GetFilterNames(std::vector<String>& list) {
  // Replaces whatever the list held with the filter names, in the table's order.
  list.assign(std::begin(FilterNames), std::end(FilterNames));
}

// Builds a PropertyValue struct through the bridge and wraps it in a one-element array, the
// argument form that LoadComponentFromURL and StoreToURL take.
Variant TRODirezaToOpenOffice::OneProperty(const String& name, const Variant& value) {
  Variant property = OleCall(StarOffice, u"Bridge_GetStruct", {u"com.sun.star.beans.PropertyValue"});
  OlePut(property, u"Name", name);
  OlePut(property, u"Value", value);
  return Variant::ArrayOf({property});
}

Variant TRODirezaToOpenOffice::EndCursor(const Variant& text) {
  Variant cursor = OleCall(text, u"CreateTextCursor");
  // Moving to the end without selecting makes the next insertion append rather than replace text.
  OleCall(cursor, u"GotoEnd", {false});
  return cursor;
}

void TRODirezaToOpenOffice::InternalFileCreate(const String& fileName) {
  // An automation object already held is reused; a new one is started only when none is held.
  if (StarOffice.IsEmpty()) StarOffice = StartOfficeApplication(OpenOfficeProgID, UseCurrentInstance, IsNewestCom);
  String name = fileName;
  // The handler may change the name. The changed name is the one loaded for merging, remembered in
  // strLastFileName and given to the output.
  if (OnGetFileName) OnGetFileName(this, 0, name);
  StarDesktop = OleCall(StarOffice, u"CreateInstance", {u"com.sun.star.frame.Desktop"});
  if (HasOption(Options, soMergeData) && FileExists(name)) {
    // The file is read back with the filter it is stored with.
    Document = OleCall(StarDesktop, u"LoadComponentFromURL",
                       {FileNameToURL(name), u"_blank", 0, OneProperty(u"FilterName", FilterName)});
  } else {
    // A new, empty text document from the suite's factory, opened with no properties.
    Document = OleCall(StarDesktop, u"LoadComponentFromURL",
                       {u"private:factory/swriter", u"_blank", 0, Variant::ArrayOf({})});
  }
  Variant window = OleGet(OleGet(OleGet(Document, u"GetCurrentController"), u"GetFrame"), u"GetContainerWindow");
  // The document's window stays hidden while it is filled.
  OleCall(window, u"SetVisible", {false});
  strLastFileName = name;
  // CloseFileStream stores to this output's StoreName and calls Commit only after storing and
  // closing succeed.
  FOutput = std::make_unique<TOfficeOutput>(name);
}

void TRODirezaToOpenOffice::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellFile::WriteDimensions(rowCount, colCount);
  FShape.SetDimensions(rowCount, colCount);
}

void TRODirezaToOpenOffice::WriteColWidth(Integer column, Integer width) { FShape.SetColWidth(column, width); }

void TRODirezaToOpenOffice::WriteDataBegin() {
  TRODirezaToCellFile::WriteDataBegin();
  if (Document.IsEmpty() || !FShape.WantsTable(Layout)) return;
  intTotalMergedCols = 0;
  // Cell texts are gathered only when no fonts or colours have to be set cell by cell. The grid is
  // RowCount rows by TableColumns columns, with a negative column count clamped to zero.
  FGatherCells = !HasOption(Options, soColorsFonts);
  FTableCells.assign(FGatherCells ? static_cast<size_t>(FShape.RowCount) : 0,
                     std::vector<String>(static_cast<size_t>(std::max(FShape.TableColumns(), 0))));
  FPictures.clear();
  Table = OleCall(Document, u"CreateInstance", {u"com.sun.star.text.TextTable"});
  // The table gets its size before insertion; it goes after any header paragraphs already written.
  OleCall(Table, u"Initialize", {FShape.RowCount, FShape.TableColumns()});
  Variant text = OleGet(Document, u"GetText");
  OleCall(text, u"InsertTextContent", {EndCursor(text), Table, false});
}

void TRODirezaToOpenOffice::ApplyFont(const Variant& cursor, const TFont& font) {
  // Only bold and underline are set, and only switched on; colour, name and size are always set.
  if (font.Style & FontStyleBit(fsBold)) OlePut(cursor, u"CharWeight", BoldWeight);
  if (font.Style & FontStyleBit(fsUnderline)) OlePut(cursor, u"CharUnderline", true);
  OlePut(cursor, u"CharColor", OfficeRGB(font.Color));
  OlePut(cursor, u"CharFontName", font.Name);
  OlePut(cursor, u"CharHeight", font.Size);
}

void TRODirezaToOpenOffice::WriteData(TField* field, TCellType cellType, Integer row, Integer column,
                                      const String& text, TAlignment alignment, const TFont* font, TColor color) {
  // A column past what a table holds is left out, and told at the run's end.
  if (column > TOfficeTableShape::MaxColumns - 1) return NoteColumnLeftOut(column, FShape.TableColumns());
  TRODirezaToCellFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  if (Document.IsEmpty()) return;
  const bool colorsFonts = HasOption(Options, soColorsFonts) && font != nullptr;
  // Header and footer lines, or data when no table was made, become a paragraph at the document's
  // end, followed by a paragraph break.
  if (!IsDataArea || Table.IsEmpty()) {
    Variant documentText = OleGet(Document, u"GetText");
    Variant cursor = EndCursor(documentText);
    if (colorsFonts) ApplyFont(cursor, *font);
    OleCall(documentText, u"InsertString", {cursor, text, false});
    OleCall(documentText, u"InsertControlCharacter", {cursor, ParagraphBreak, false});
    return;
  }
  // Nothing past the table's last column, nor outside its rows.
  const Integer tableRow = row - static_cast<Integer>(Header.size());
  if (column >= FShape.TableColumns()) return NoteColumnLeftOut(column, FShape.TableColumns());
  // Empty texts leave their cell empty, and rows outside the table are dropped.
  if (text.empty() || tableRow < 0 || tableRow >= FShape.RowCount) return;
  if (FGatherCells) {
    if (!IsPictureCell(field, cellType, text)) {
      FTableCells[static_cast<size_t>(tableRow)][static_cast<size_t>(column)] = text;
    } else if (String picture = SavePictureFile(field, text); !picture.empty()) {
      FPictures.push_back({column, tableRow, std::move(picture)});
    }
    return;
  }
  // The direct path, used when fonts and colours apply: three or more calls for each cell.
  Variant cell = OleCall(Table, u"GetCellByPosition", {column, tableRow});
  Variant cursor = OleCall(cell, u"CreateTextCursor");
  if (colorsFonts) {
    ApplyFont(cursor, *font);
    OlePut(cell, u"BackColor", OfficeRGB(color));
  }
  if (IsPictureCell(field, cellType, text)) {
    const String picture = SavePictureFile(field, text);
    if (picture.empty()) return;
    Variant graphic = OleCall(Document, u"CreateInstance", {u"com.sun.star.text.GraphicObject"});
    OlePut(graphic, u"GraphicURL", FileNameToURL(picture));
    OleCall(cell, u"InsertTextContent", {cursor, graphic, false});
    // The document holds the picture now; its file is not needed any more.
    DeleteFile(picture);
    return;
  }
  OleCall(cell, u"InsertString", {cursor, text, false});
}

void TRODirezaToOpenOffice::WriteDataEnd() {
  {
    // The pictures' files go whatever happens: the document holds what it
    // took of them.
    TScopeExit release([this] {
      FTableCells.clear();
      for (const TPendingPicture& picture : FPictures) DeleteFile(picture.File);
      FPictures.clear();
    });
    // A run that failed or was cancelled stores nothing: its cells need not
    // reach the suite.
    if (KeepsOutput()) FlushTableCells();
  }
  TRODirezaToCellFile::WriteDataEnd();
}

void TRODirezaToOpenOffice::FlushTableCells() {
  // Nothing to hand over without a table, without rows, or with zero columns.
  if (Table.IsEmpty() || FTableCells.empty() || FTableCells.front().empty()) return;
  const auto lastColumn = static_cast<Integer>(FTableCells.front().size()) - 1;
  // Rows go in blocks of RowsPerCall. For 600 rows that is three SetDataArray calls, covering rows
  // 0 to 255, 256 to 511 and 512 to 599.
  for (size_t first = 0; first < FTableCells.size(); first += RowsPerCall) {
    const size_t end = std::min(FTableCells.size(), first + RowsPerCall);
    TOleArgs rows;
    rows.reserve(end - first);
    for (size_t r = first; r < end; ++r) {
      TOleArgs cells(FTableCells[r].begin(), FTableCells[r].end());
      rows.push_back(Variant::ArrayOf(std::move(cells)));
      // Each row's texts are freed as soon as they are copied into the call's arguments.
      FTableCells[r].clear();
    }
    Variant range = OleCall(Table, u"GetCellRangeByPosition",
                            {0, static_cast<Integer>(first), lastColumn, static_cast<Integer>(end - 1)});
    OleCall(range, u"SetDataArray", {Variant::ArrayOf(std::move(rows))});
  }
  for (const TPendingPicture& picture : FPictures) {
    Variant cell = OleCall(Table, u"GetCellByPosition", {picture.Column, picture.Row});
    Variant graphic = OleCall(Document, u"CreateInstance", {u"com.sun.star.text.GraphicObject"});
    OlePut(graphic, u"GraphicURL", FileNameToURL(picture.File));
    OleCall(cell, u"InsertTextContent", {OleCall(cell, u"CreateTextCursor"), graphic, false});
  }
}

void TRODirezaToOpenOffice::CloseFileStream() {
  // The suite is let go of whatever failed before; the first failure is the
  // one raised.
  std::exception_ptr failure;
  try {
    TRODirezaToCellFile::CloseFileStream();
  } catch (...) {
    failure = std::current_exception();
  }
  // The table handle goes first. FOutput is moved out, so it is empty afterwards whatever happens
  // below.
  Table.Clear();
  const std::unique_ptr<TOfficeOutput> output = std::move(FOutput);
  // The file is kept only if the base close succeeded, the run keeps its output, and an output
  // exists.
  const bool keep = !failure && KeepsOutput() && output;
  if (!StarOffice.IsEmpty()) {
    try {
      CloseOfficeFile(
          [&] {
            // The document may already be gone, for example when opening it failed.
            if (Document.IsEmpty()) return;
            if (keep)
              OleCall(Document, u"StoreToURL",
                      {FileNameToURL(output->StoreName()), OneProperty(u"FilterName", FilterName)});
            // Document is cleared before Close, so it holds no handle to the closing document even
            // if Close throws.
            Variant closing = Document;
            Document.Clear();
            OleCall(closing, u"Close", {true});
            // Commit follows both the store and the close, so a failure in either leaves the
            // output uncommitted.
            if (keep) output->Commit();
          },
          IsNewestCom, [&] {
            // The second callback, when CloseOfficeFile calls it, ends the suite's desktop.
            if (!StarDesktop.IsEmpty()) OleCall(StarDesktop, u"Terminate");
          });
    } catch (...) {
      // A later failure is dropped when an earlier one is already held.
      if (!failure) failure = std::current_exception();
    }
  }
  // The handles are released in every case before the first failure, if any, is raised again.
  Document.Clear();
  StarDesktop.Clear();
  StarOffice.Clear();
  if (failure) std::rethrow_exception(failure);
}
