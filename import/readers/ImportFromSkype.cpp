/*
 * The Skype log source's component: a teSkype reader built from the source file is its workbook,
 * and its columns come from the fixed arrSkypeNames list.
 */
#include "import/readers/ImportFromSkype.h"

#include "import/ImportMessages.h"
#include "import/readers/Skype.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromSkype::TRADerevuFromSkype(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teSkype); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromSkype::WorkBookCreation() {
  return CreateSpreadSheetReader(teSkype, SourceFileName());
}

String TRADerevuFromSkype::FillFileFilters() const { return String(strFormatP) + u"|*.DBB|" + strAllFiles; }

void TRADerevuFromSkype::DetectAutoMapping() {
  // With any workbook other than a TSMISkype, the base class maps the columns.
  if (dynamic_cast<const TSMISkype*>(WorkBook()) == nullptr) {
    TRADerevuFromCell::DetectAutoMapping();
    return;
  }
  // One column is added per entry, in the list's order, and each is typed from the entry's cell
  // type.
  for (const TSMISkypeField& field : arrSkypeNames) {
    TSMIColumn& column = *Columns().Add();
    column.FieldName = field.Name;
    column.Caption = field.Caption;
    column.DataType = VODCellType2VODDataType(field.FieldType);
    column.Size = field.Width;
  }
}
