// The OpenDocument spreadsheet source's import component: the workbook of
// TSMIOpenOfficeSpreadsheet, its columns typed by a scan of its rows.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromOpenOfficeCalc : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromOpenOfficeCalc(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromOpenOfficeCalc"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  bool ProcessRowsForColumnTypes() override { return true; }
  String Extension() const override { return u".ODS"; }
  String FillFileFilters() const override;
  // A value repeated past the last column a sheet holds fills no column
  // beyond it: the closing text says how many cells were left out.
  String SourceNotes() const override;
};
