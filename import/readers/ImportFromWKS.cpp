#include "import/readers/ImportFromWKS.h"

#include "import/ImportMessages.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromWKS::TRADerevuFromWKS(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teWKS); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromWKS::WorkBookCreation() {
  return CreateSpreadSheetReader(teWKS, SourceFileName());
}

String TRADerevuFromWKS::FillFileFilters() const {
  return FileFilterList({
      {u"Lotus 1-2-3 file (*.wk1)", u"*.WK1"},     {u"Lotus 1-2-3 file (*.wk2)", u"*.WK2"},
      {u"Lotus Symphony file (*.wr1)", u"*.WR1"},  {u"Lotus 1-2-3/98 file (*.123)", u"*.123"},
      {u"Lotus 1-2-3 file (*.wk3)", u"*.WK3"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WK4"},
      {u"Lotus 1-2-3 file (*.wk4)", u"*.WKS"},     {u"Lotus 1-2-3 file (*.wk4)", u"*.WKE"}});
}
