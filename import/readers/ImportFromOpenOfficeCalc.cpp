/*
 * The OpenDocument spreadsheet source's component: a teODS reader built from the source file is
 * its workbook, and its closing notes report the cells of the current sheet that were left out
 * past the last column kept.
 */
#include "import/readers/ImportFromOpenOfficeCalc.h"

#include "import/ImportMessages.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/SpreadSheetReaders.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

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

String TRADerevuFromOpenOfficeCalc::SourceNotes() const {
  const auto* book = dynamic_cast<const TSMIOpenOfficeSpreadsheet*>(WorkBook());
  const TSpreadSheet* sheet = CurrentSheet();
  if (book == nullptr || sheet == nullptr) return {};
  // A negative sheet index is read as sheet 0; a sheet with no entry, or with a count of 0 or
  // less, gives no note.
  const auto past = book->CellsPastLastColumn.find(std::max(SheetIndex(), 0));
  if (past == book->CellsPastLastColumn.end() || past->second <= 0) return {};
  // The text takes its counted form for that number and is filled with the sheet's caption, the
  // count and kMaxSheetColumns.
  return Format(CountedForm(TTextLanguage::English, strCellsPastLastColumn, past->second),
                {sheet->Caption, past->second, Int64{kMaxSheetColumns}});
}
