// Text documents with a table, made by the office suite through its
// automation ("com.sun.star.ServiceManager") and stored through one of its
// export filters. Header and footer lines become paragraphs before and
// after the table.
#pragma once

#include <memory>
#include <vector>

#include "export/writers/CellFileWriter.h"
#include "export/writers/OfficeAutomationSupport.h"

// The suite's OpenDocument text filter: what the default extension names.
inline constexpr char16_t defOOFilterName[] = u"writer8";

class TRODirezaToOpenOffice : public TRODirezaToCellFile {
 public:
  explicit TRODirezaToOpenOffice(TComponent* owner = nullptr);
  ~TRODirezaToOpenOffice() override;
  const char* ClassName() const override { return "TRODirezaToOpenOffice"; }

  bool UseCurrentInstance = false;
  String FilterName = defOOFilterName;

  String Extension() const override { return u".ODT"; }
  void Assign(const TComponent* source) override;

  // The suite's export filters the wizard offers, in its order.
  static void GetFilterNames(std::vector<String>& list);

 protected:
  void InternalFileCreate(const String& fileName) override;
  void CloseFileStream() override;
  void WriteDimensions(Integer rowCount, Integer colCount) override;
  void WriteDataBegin() override;
  void WriteDataEnd() override;
  void WriteColWidth(Integer column, Integer width) override;
  void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

  bool IsNewestCom = false;
  String strLastFileName;
  TOfficeTableShape FShape;  // the widths (collected, not applied) and dimensions received
  Integer intTotalMergedCols = 0;
  Variant StarDesktop, StarOffice, Document, Table;
  std::unique_ptr<TOfficeOutput> FOutput;  // where the suite stores the file being written

 private:
  // A cursor at the end of the document's text, where the next paragraph
  // or the table goes.
  Variant EndCursor(const Variant& text);
  void ApplyFont(const Variant& cursor, const TFont& font);
  // A sequence holding one property value.
  Variant OneProperty(const String& name, const Variant& value);
  // Hands the gathered cell texts to the table a block of rows a call,
  // then inserts the pictures, which a text set after them would remove.
  void FlushTableCells();

  // Without fonts and colours the table's texts are gathered here (by
  // table row, then column) and set through the table's data array: a few
  // calls for the whole table instead of three a cell.
  bool FGatherCells = false;
  std::vector<std::vector<String>> FTableCells;
  struct TPendingPicture {
    Integer Column = 0, Row = 0;
    String File;
  };
  std::vector<TPendingPicture> FPictures;
};
