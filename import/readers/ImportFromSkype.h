// The Skype log source's import component: the reader's fixed list of
// fields as its columns.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromSkype : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromSkype(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromSkype"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return u".DBB"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
};
