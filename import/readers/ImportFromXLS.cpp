/*
 * Builds the Excel source on the cell component, with its workbook made by the shared reader
 * factory. SourceNotes reports how many range names the workbook dropped, naming the file without
 * its folder.
 */
#include "import/readers/ImportFromXLS.h"

#include "import/ImportMessages.h"
#include "import/readers/MSExcelBase.h"
#include "import/readers/SpreadSheetReaders.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

TRADerevuFromXLS::TRADerevuFromXLS(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teXLS); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromXLS::WorkBookCreation() {
  return CreateSpreadSheetReader(teXLS, SourceFileName());
}

String TRADerevuFromXLS::SourceNotes() const {
  const auto* workbook = dynamic_cast<const TCustomMSExcel*>(WorkBook());
  // There is no note when the workbook is not a TCustomMSExcel or when it dropped no names.
  if (workbook == nullptr || workbook->DroppedNames == 0) return {};
  const String& path = SourceFileName();
  // Both slash kinds count as separators, so "C:\data\book.xls" gives "book.xls". A path with
  // neither slash is used whole.
  const size_t slash = path.find_last_of(u"/\\");
  const Int64 dropped = workbook->DroppedNames;
  return Format(CountedForm(TTextLanguage::English, strNamesDropped, dropped),
                {slash == String::npos ? path : path.substr(slash + 1), dropped});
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
