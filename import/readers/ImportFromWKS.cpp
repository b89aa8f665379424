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
  if (worksheet == nullptr || sheet == nullptr) return {};
  const TLotus123::TBeyondDouble* beyond = worksheet->NumbersBeyondDouble(std::max(SheetIndex(), 0));
  if (beyond == nullptr) return {};
  return Format(CountedForm(TTextLanguage::English, strNumbersBeyondDouble, beyond->Cells),
                {sheet->Caption, beyond->Cells,
                 GetSpreadSheetColByID(beyond->Column + 1) + IntToStr(Int64{beyond->Row} + 1)});
}

String TRADerevuFromWKS::FillFileFilters() const {
  return FileFilterList({
      {u"Lotus 1-2-3 file (*.wk1)", u"*.WK1"},     {u"Lotus 1-2-3 file (*.wk2)", u"*.WK2"},
      {u"Lotus Symphony file (*.wr1)", u"*.WR1"},  {u"Lotus 1-2-3/98 file (*.123)", u"*.123"},
      {u"Lotus 1-2-3 file (*.wk3)", u"*.WK3"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WK4"},
      {u"Lotus 1-2-3 file (*.wk4)", u"*.WKS"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WKE"}});
}
