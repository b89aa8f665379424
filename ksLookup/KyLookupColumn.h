// A lookup as a grid column's editor: the column's properties make a
// lookup combo box for the edited cell and give each cell the display
// text of the key its field stores.
#pragma once

#include <map>
#include <memory>

#include "ksLookup/KyLookupComboBox.h"
#include "platform/gui/PopupEdit.h"

class TKyLookupColumnProperties : public TcxCustomEditProperties {
 public:
  TKyLookupColumnProperties();
  ~TKyLookupColumnProperties() override;
  // The registered data source the column's editors search.
  AnsiString DataSource;
  TKyLookupComboBoxProperties Settings;
  // The match settings the column's editors start with; the control menu
  // of an editor changes them here too.
  TKyMatchMode MatchMode = mmBeginning;
  bool MatchHighlight = false;
  TPopupEdit* CreateEditor(QWidget* parent) const override;
  // The display value of the key's row (a key search, remembered per key);
  // a key without a row shows as it is.
  String GetDisplayText(const Variant& value, const TField* field) const override;

 private:
  std::unique_ptr<TKyDataProvider> FProvider;
  mutable std::map<String, String> FTexts;
};
