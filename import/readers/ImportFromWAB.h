// The address-book source's import component: one column per known
// address-book property.
#pragma once

#include "import/readers/ImportFromCell.h"
#include "import/readers/WAB.h"

class TRADerevuFromWAB : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromWAB(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromWAB"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override { return std::make_unique<TSMIWAB>(); }
  String Extension() const override { return u".WAB"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
};
