/*
 * Builds the Lotus source on the cell component, with its workbook made by the shared reader
 * factory. SourceNotes reports two things for the current sheet: cells whose numbers lie beyond a
 * double's range, and formulas whose results were not read.
 */
#include "import/readers/ImportFromWKS.h"

#include <algorithm>

#include "import/ImportMessages.h"
#include "import/readers/Lotus123.h"
#include "import/readers/SpreadSheetReaders.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

TRADerevuFromWKS::TRADerevuFromWKS(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teWKS); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromWKS::WorkBookCreation() {
  return CreateSpreadSheetReader(teWKS, SourceFileName());
}

String TRADerevuFromWKS::SourceNotes() const {
  const auto* worksheet = dynamic_cast<const TLotus123*>(WorkBook());
  const TSpreadSheet* sheet = CurrentSheet();
  // There is no note without a TLotus123 workbook and a current sheet.
  if (worksheet == nullptr || sheet == nullptr) return {};
  // A negative SheetIndex is read as sheet 0.
  const Integer index = std::max(SheetIndex(), 0);
  String notes;
  // Each note after the first starts on a new line. It names the sheet caption, the count, and a
  // cell position made 1-based: a Column of 2 and a Row of 4 become column ID 3 and row number 5.
  const auto note = [&](const TLotus123::TCountedCells* counted, StringView text) {
    // A null count adds no note.
    if (counted == nullptr) return;
    notes += (notes.empty() ? u"" : u"\r\n") +
             Format(CountedForm(TTextLanguage::English, text, counted->Cells),
                    {sheet->Caption, counted->Cells,
                     GetSpreadSheetColByID(counted->Column + 1) + IntToStr(Int64{counted->Row} + 1)});
  };
  note(worksheet->NumbersBeyondDouble(index), strNumbersBeyondDouble);
  note(worksheet->FormulaResultsNotRead(index), strFormulaResultsNotRead);
  return notes;
}

String TRADerevuFromWKS::FillFileFilters() const {
  return FileFilterList({
      {u"Lotus 1-2-3 file (*.wk1)", u"*.WK1"},     {u"Lotus 1-2-3 file (*.wk2)", u"*.WK2"},
      {u"Lotus Symphony file (*.wr1)", u"*.WR1"},  {u"Lotus 1-2-3/98 file (*.123)", u"*.123"},
      {u"Lotus 1-2-3 file (*.wk3)", u"*.WK3"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WK4"},
      {u"Lotus 1-2-3 file (*.wk4)", u"*.WKS"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WKE"}});
}
