/*
 * Builds the vCalendar and iCalendar source on the cell component. The constructor marks the table
 * type as teVCalendar, and WorkBookCreation asks the shared reader factory for a reader of
 * SourceFileName. DetectAutoMapping then turns the parsed calendar's field list into columns.
 */
#include "import/readers/ImportFromVCalendar.h"

#include "import/ImportMessages.h"
#include "import/readers/SpreadSheetReaders.h"
#include "import/readers/VCalendar.h"

using namespace SMI;

TRADerevuFromVCalendar::TRADerevuFromVCalendar(TComponent* owner) : TRADerevuFromCell(owner) {
  SetTableType(teVCalendar);
}

std::unique_ptr<TSpreadSheetFile> TRADerevuFromVCalendar::WorkBookCreation() {
  return CreateSpreadSheetReader(teVCalendar, SourceFileName());
}

String TRADerevuFromVCalendar::FillFileFilters() const {
  return String(strFormatM) + u"|*.VCS|" + strFormatM2 + u"|*.ICS|" + strAllFiles;
}

void TRADerevuFromVCalendar::DetectAutoMapping() {
  // A workbook that is not a TSMIVCalendar, or no workbook at all, falls back to the cell
  // component's own mapping.
  const auto* calendar = dynamic_cast<const TSMIVCalendar*>(WorkBook());
  if (calendar == nullptr) {
    TRADerevuFromCell::DetectAutoMapping();
    return;
  }
  // Adds one column per calendar field, in field-list order, taking its name and length and
  // mapping its cell type to a data type.
  for (Integer i = 0; i < calendar->Fields().Count(); ++i) {
    const TSMIVCField& field = calendar->Fields()[i];
    TSMIColumn& column = *Columns().Add();
    column.FieldName = field.FieldName;
    column.Size = field.Length;
    column.DataType = VODCellType2VODDataType(field.FieldType);
  }
}
