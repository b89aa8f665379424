// A lookup as a grid column's editor: the column's properties make a
// lookup combo box for the edited cell and give each cell the display
// text of the key its field stores.
#pragma once

#include <cstdint>
#include <deque>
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
  // A source with a display value shows names, read from the left whatever
  // the key's type.
  std::optional<TAlignment> DisplayAlignment() const override;
  // How many keys' texts are remembered (at most cMaxTexts).
  size_t RememberedTexts() const { return FTexts.size(); }
  static constexpr size_t cMaxTexts = 1024;

 private:
  // What the remembered texts were read under: the source's definition,
  // the rows of a table-kind source, and the rows of the grid's own table
  // (a posted row may follow a change of the lookup's rows). When any of
  // them changed, the texts are read anew.
  struct TTextsStamp {
    TKyDataSourceInfo Source;
    const TDataSet* SourceRows = nullptr;
    bool SourceActive = false;
    uint64_t SourceChanges = 0;
    const TDataSet* GridRows = nullptr;
    uint64_t GridChanges = 0;
  };
  // The stamp of the rows; the source's definition is compared apart.
  TTextsStamp StampOf(const TKyDataSourceInfo* source, const TField* field) const;
  void Remember(const String& key, const String& text) const;
  std::unique_ptr<TKyDataProvider> FProvider;
  mutable std::map<String, String> FTexts;
  // The keys in the order they were remembered: the oldest goes first.
  mutable std::deque<String> FTextOrder;
  mutable TTextsStamp FTextsStamp;
};
