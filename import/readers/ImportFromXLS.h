// The Excel source's import component: the binary workbook's reader or the
// package's, chosen by the file's extension.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromXLS : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromXLS(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromXLS"; }
  // TMSExcelX for the package extensions, TMSExcel for any other.
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  // Its columns are typed by a scan of up to MaxScanRows rows.
  bool ProcessRowsForColumnTypes() override { return true; }
  String Extension() const override { return u".XLS"; }
  String FillFileFilters() const override;
  // The range names the workbook held but could not be read.
  String SourceNotes() const override;
};
