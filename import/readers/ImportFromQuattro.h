// The Quattro and Quattro Pro source's import component.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromQuattro : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromQuattro(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromQuattro"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  // Its cells hold numbers as doubles, as a workbook's do: a scan of up to
  // MaxScanRows rows types a column of numbers as a number, which keeps
  // each value whole instead of its display text.
  bool ProcessRowsForColumnTypes() override { return true; }
  String Extension() const override { return u".WQ1"; }
  String FillFileFilters() const override;
};
