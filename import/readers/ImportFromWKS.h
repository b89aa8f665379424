// The Lotus 1-2-3 and Symphony source's import component.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromWKS : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromWKS(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromWKS"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return u".WK1"; }
  String FillFileFilters() const override;
};
