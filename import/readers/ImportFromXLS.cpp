#include "import/readers/ImportFromXLS.h"

#include "import/ImportMessages.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromXLS::TRADerevuFromXLS(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teXLS); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromXLS::WorkBookCreation() {
  return CreateSpreadSheetReader(teXLS, SourceFileName());
}

String TRADerevuFromXLS::FillFileFilters() const {
  return FileFilterList({
      {u"Excel spreadsheet (*.xls)", u"*.XLS"},
      {u"Excel file (*.xls)", u"*.XLS"},
      {u"Excel 12 Workbook (*.xlsx)", u"*.XLSX"},
      {u"Excel 12 Macro-Enabled Workbook (*.xlsm)", u"*.XLSM"},
      {u"Excel 12 Binary Workbook (*.xlsb)", u"*.XLSB"},
      {u"Excel 12 Template (*.xltx)", u"*.XLTX"},
      {u"Excel 12  Macro-Enabled Template (*.xltm)", u"*.XLTM"}});
}
