/*
 * The Outlook source's component: its properties go to a new TSMIOutlook reader when the workbook
 * is created, and the auto-mapping builds the columns from the fixed field table of the chosen
 * item type.
 */
#include "import/readers/ImportFromOutlook.h"

#include "import/ImportMessages.h"
#include "import/readers/Outlook.h"

using namespace SMI;

TRADerevuFromOutlook::TRADerevuFromOutlook(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teOutlook); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromOutlook::WorkBookCreation() {
  auto reader = std::make_unique<TSMIOutlook>();
  reader->SetProperties(FProperties);
  return reader;
}

String TRADerevuFromOutlook::FillFileFilters() const { return strAllFiles; }

void TRADerevuFromOutlook::DetectAutoMapping() {
  auto* reader = dynamic_cast<TSMIOutlook*>(WorkBook());
  // Any other workbook is mapped by the base class instead.
  if (reader == nullptr) {
    TRADerevuFromCell::DetectAutoMapping();
    return;
  }
  const TSMIOutlookItemType type = reader->Properties().ItemType;
  // Item types past oitPost get no columns.
  if (type > oitPost) return;
  Integer count = 0;
  const TSMIOutlookField* table = OutlookFieldTable(OutlookItemTypeCode(type), count);
  for (Integer r = 0; r < count; ++r) {
    TSMIColumn& column = *Columns().Add();
    column.FieldName = table[r].Name;
    column.Caption = table[r].Caption;
    // The field's cell type becomes the column's data type, and its width becomes the column's
    // size.
    column.DataType = VODCellType2VODDataType(table[r].FieldType);
    column.Size = table[r].Width;
  }
}
