// A lookup as a grid column's editor: the column's properties make a
// lookup combo box for the edited cell and give each cell the display
// text of the key its field stores.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "ksLookup/KyLookupComboBox.h"
#include "platform/gui/PopupEdit.h"

class TKyLookupColumnProperties : public TcxCustomEditProperties {
 public:
  TKyLookupColumnProperties();
  ~TKyLookupColumnProperties() override;
  // The data source the column's editors search and its cells show: a
  // registered name, or "Custom" with a definition of CustomDataSourceDefs
  // (chosen by SetCustomDataSourceDef) or an ad-hoc one (SetCustomDataSource).
  AnsiString DataSource;
  TKyCustomDataSourceDefs& CustomDataSourceDefs() { return FDefs; }
  const String& CustomDataSource() const { return FCustomDataSource; }
  // A name of the column's definitions makes DataSource "Custom" with it;
  // an unknown name raises EKyError and changes nothing; empty drops the
  // choice (a "Custom" source then becomes "Unassigned").
  void SetCustomDataSourceDef(const String& name);
  // A copy of the definition becomes the "Custom" source in force.
  void SetCustomDataSource(const TKyDataSourceInfo& dataSource);
  // The definition in force, or null (no source, an unknown name, a
  // chosen definition renamed away).
  const TKyDataSourceInfo* GetActiveDataSource() const;
  TKyLookupComboBoxProperties Settings;
  // Every editor of the column gets these host events: a button about to
  // act, and a failed search. OnError also hears why a cell shows its key
  // for want of a name (the source unknown, its statement failed), once
  // until the source is set anew; unhandled, that goes to KyErrorReport.
  std::function<void(TKyCustomLookupComboBox*, int buttonIndex, bool& allowDefault)> OnBeforeButtonClick;
  TKyProviderErrorEvent OnError;
  // The match settings the column's editors start with; the control menu
  // of an editor changes them here too.
  TKyMatchMode MatchMode = mmBeginning;
  bool MatchHighlight = false;
  TPopupEdit* CreateEditor(QWidget* parent) const override;
  // The display value of the key's row (a key search, remembered per key);
  // a key without a row shows as it is.
  String GetDisplayText(const Variant& value, const TField* field) const override;
  // The texts of many keys: those not remembered, when there are more than
  // cKeysSearchedApart and the source runs a statement, are asked of the
  // server in statements of many keys each, the rows of those keys only
  // (not remembered, so the cells on screen keep theirs); each key gets the
  // text its cell shows: one whose rows the statement cannot tell as its
  // cell would (none, or not all of its very value and one text, while
  // the statement read others' rows), and the keys of a statement the
  // server refuses, are searched as the cell searches them.
  std::vector<String> GetDisplayTexts(const std::vector<Variant>& values, const TField* field) const override;
  static constexpr size_t cKeysSearchedApart = 8;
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
  // Why cells show keys, told once for the source in force.
  void TellWhyKeysShow(const Exception& error) const;
  // Why a column without a source in force shows keys, when it names one.
  void TellWhyNoSource() const;
  // The text the key's own search finds, as its cell shows it: the key
  // itself when it has no row, or when the search fails (the host hears
  // why).
  String SearchDisplayText(const Variant& value, const TKyDataSourceInfo& source) const;
  // The text of the row the key's own search finds; none when it finds no
  // row or fails (the host hears why).
  std::optional<String> SearchRowText(const Variant& value, const TKyDataSourceInfo& source) const;
  // The texts of the wanted keys among the values that have a row, each
  // the one its cell shows: read from the source's statement in batches of
  // keys where the batch's answer is the cell's, else by the key's own
  // search.
  std::unordered_map<String, String> ReadNamesOfKeys(const TKyDataSourceInfo& source,
                                                     const std::vector<Variant>& values,
                                                     const std::unordered_set<String>& wanted) const;
  // How many statements of many keys a key goes in before its own search
  // decides (a key without a row in a statement that read some goes again).
  static constexpr size_t cStatementsPerKey = 4;
  // The remembered texts go when what they were read under changed.
  void ForgetTextsIfChanged(const TKyDataSourceInfo* source, const TField* field) const;
  TKyCustomDataSourceDefs FDefs;
  String FCustomDataSource;
  std::optional<TKyDataSourceInfo> FCustomDataSourceInfo;
  // The reason told last; cleared when the source's definition changes.
  mutable String FToldReason;
  std::unique_ptr<TKyDataProvider> FProvider;
  mutable std::map<String, String> FTexts;
  // The keys in the order they were remembered: the oldest goes first.
  mutable std::deque<String> FTextOrder;
  mutable TTextsStamp FTextsStamp;
};
