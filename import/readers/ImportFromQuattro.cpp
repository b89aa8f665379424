/*
 * The Quattro source's component: a teQuattro reader built from the source file is its workbook,
 * and its dialog offers five Quattro file kinds.
 */
#include "import/readers/ImportFromQuattro.h"

#include "import/ImportMessages.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromQuattro::TRADerevuFromQuattro(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teQuattro); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromQuattro::WorkBookCreation() {
  return CreateSpreadSheetReader(teQuattro, SourceFileName());
}

String TRADerevuFromQuattro::FillFileFilters() const {
  // Each pair is a description and its pattern.
  return FileFilterList({
      {u"QuattroPro file (*.wq1)", u"*.WQ1"},
      {u"QuattroPro file (*.wq2)", u"*.WQ2"},
      {u"QuattroPro file (*.wkq)", u"*.WKQ"},
      {u"QuattroPro for Windows 7.0 (*.wb3)", u"*.WB3"},
      {u"QuattroPro Project File (*.qpw)", u"*.QPW"}});
}
