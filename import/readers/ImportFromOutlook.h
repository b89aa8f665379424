// The Outlook source's import component: the folder and filters chosen
// (its properties) go to the reader; the columns are the fixed list of the
// folder's item type.
#pragma once

#include "import/readers/ImportFromCell.h"
#include "import/readers/Outlook.h"

class TRADerevuFromOutlook : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromOutlook(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromOutlook"; }
  TSMIOutlookProperties& Properties() { return FProperties; }
  void SetProperties(const TSMIOutlookProperties& value) { FProperties.Assign(value); }

  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return String(); }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;

 private:
  TSMIOutlookProperties FProperties;
};
