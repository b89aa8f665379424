// The vCalendar and iCalendar source's import component: the property names
// met in the events as its columns.
#pragma once

#include "import/readers/ImportFromCell.h"

class TRADerevuFromVCalendar : public TRADerevuFromCell {
 public:
  explicit TRADerevuFromVCalendar(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TRADerevuFromVCalendar"; }
  std::unique_ptr<TSpreadSheetFile> WorkBookCreation() override;
  String Extension() const override { return u".VCS"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
};
