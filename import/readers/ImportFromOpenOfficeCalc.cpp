#include "import/readers/ImportFromOpenOfficeCalc.h"

#include "import/ImportMessages.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromOpenOfficeCalc::TRADerevuFromOpenOfficeCalc(TComponent* owner) : TRADerevuFromCell(owner) {
  SetTableType(teODS);
}

std::unique_ptr<TSpreadSheetFile> TRADerevuFromOpenOfficeCalc::WorkBookCreation() {
  // Whatever the file's name, its content decides: a file that is no
  // spreadsheet fails with the reader's error instead of importing nothing.
  return CreateSpreadSheetReader(teODS, SourceFileName());
}

String TRADerevuFromOpenOfficeCalc::FillFileFilters() const {
  return String(strFormatN) + u"|*.ODS|" + strAllFiles;
}
