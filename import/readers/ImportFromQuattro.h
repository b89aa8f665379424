// The Quattro and Quattro Pro source's import component.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromQuattro : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromQuattro(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromQuattro"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return u".WQ1"; }
  String FillFileFilters() const override;
};
