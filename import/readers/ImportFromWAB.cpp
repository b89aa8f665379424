/*
 * Builds the address-book source on the cell component over a TSMIWAB workbook. Its columns come
 * from the fixed tag table rather than from the file.
 */
#include "import/readers/ImportFromWAB.h"

#include "import/ImportMessages.h"
#include "import/readers/WAB.h"

using namespace SMI;

TRADerevuFromWAB::TRADerevuFromWAB(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teWAB); }

String TRADerevuFromWAB::FillFileFilters() const {
  // vCard files first: the book's own format is the one it cannot read.
  return String(strFormatL2) + u"|*.VCF|" + strFormatL + u"|*.WAB|" + strAllFiles;
}

void TRADerevuFromWAB::DetectAutoMapping() {
  // A workbook that is not a TSMIWAB, or no workbook at all, falls back to the cell component's
  // mapping.
  if (dynamic_cast<const TSMIWAB*>(WorkBook()) == nullptr) {
    TRADerevuFromCell::DetectAutoMapping();
    return;
  }
  // Each of the WABTagCount tags becomes a string column with no size or precision, named and
  // captioned from WABTagNames.
  for (Integer i = 0; i < WABTagCount; ++i) {
    TSMIColumn& column = *Columns().Add();
    column.FieldName = WABTagNames()[i].Name;
    column.Caption = WABTagNames()[i].Caption;
    column.Size = 0;
    column.Precision = 0;
    column.DataType = itString;
  }
}
