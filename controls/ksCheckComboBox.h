// The check combo: picks several codes of a key list in one editor. Its
// value is the checked keys joined by the delimiter; typed keys check
// themselves, typed LIKE patterns narrow the list (and check what they
// match with AutoCheckOnPattern), and a caption label sits beside it. A
// dataset larger than MaxDataCount puts a labeled lookup combo with
// incremental filtering in its place.
#pragma once

#include <QListWidget>
#include <memory>

#include "controls/core/ksCheckComboModel.h"
#include "controls/ksLabels.h"
#include "platform/gui/PopupEdit.h"

class TDataSource;
class TField;
class TkscxLabeledLookupComboBox;

class TksCheckComboBox : public TPopupEdit {
  Q_OBJECT

 public:
  explicit TksCheckComboBox(QWidget* parent = nullptr);
  ~TksCheckComboBox() override;

  TksCheckComboModel& Properties() { return FProperties; }
  // Whether focusing selects the text; off, a "," is added to a text that
  // does not end in one, ready for the next key.
  bool AutoSelect = false;
  // A double click in the editor.
  std::function<void(void* sender)> OnDblClick;

  void AddItem(const String& key, const String& displayValue) { FProperties.AddItem(key, displayValue, String()); }
  void LoadData(TDataSet& dataset, const String& keyFieldName, const String& displayFieldNames,
                const String& columnWidths);
  void SetupComponentForLargeData(TDataSet& dataset, const String& keyFieldName, const String& descriptionFieldName);

  // The control's text: checks what it names, shows the whole list. A
  // change of the checked keys is the user's or the host's edit (the
  // data-aware variant edits its record).
  void SetText(const String& text);
  // The checked keys joined by the delimiter.
  const String& EditValue() const { return FEditValue; }
  void SetEditValue(const String& value) { SetText(value); }
  // In a grid cell the checked keys are the field's value. While the
  // checked keys are those the cell started with, the cell's own value is
  // given back as it was, so a value that names no key, or a key in other
  // letter case, is not rewritten by an editor that changed nothing.
  Variant EditingValue() const override;
  void SetEditingValue(const Variant& value) override;
  // The user's clear key empties the checked keys.
  void ClearValue() override;
  void SelectAllItems() { SetText(u"*"); }
  void SelectNone() { SetText(String()); }
  void SelectInverse();
  String QuotedText() const;
  String LongText() const;
  // Shows every key again.
  void UnFilterlist();
  void FixEmptyEntry() { FProperties.FixEmptyEntry(); }

  QString Caption() const { return FEditLabelHelper->GetCaption(); }
  void SetCaption(const QString& value) { FEditLabelHelper->SetCaption(value); }
  TkscxLabelPosition LabelPosition() const { return FEditLabelHelper->LabelPosition(); }
  void SetLabelPosition(TkscxLabelPosition value) { FEditLabelHelper->SetLabelPosition(value); }
  int LabelSpacing() const { return FEditLabelHelper->LabelSpacing(); }
  void SetLabelSpacing(int value) { FEditLabelHelper->SetLabelSpacing(value); }
  TEditLabelHelper* LabelHelper() const { return FEditLabelHelper; }
  QListWidget* ListBox() const { return FListBox; }
  TkscxLabeledLookupComboBox* BigDataCombo() const { return FBigDataCombo; }
  bool BigDataCount() const { return FBigDataCount; }

 protected:
  void ChangeHandler(const QString& text) override;
  // The checked items changed by a click, a key or the host's call (not by
  // showing a value read from elsewhere).
  virtual void CheckedItemsChanged() {}
  // Shows the text's checked keys as the value read from elsewhere: no
  // edit of anyone's.
  void ShowText(const String& text);
  void DoInitPopup() override;
  // As high as the rows, up to twelve of them.
  QSize PopupSize() const override;
  bool FilterEvent(QObject* watched, QEvent* event) override;

 private:
  // The list box shows the model's items with these states.
  void FillListBox(const TcxCheckStates& states);
  TcxCheckStates ListStates() const;
  void ListItemChanged(QListWidgetItem* item);
  void CheckSelectedItemCheck();
  void FocusChanged(bool focused);
  // The large-data combo's value changed.
  void BigDataEditValueChanged();
  // Sets the text; whether the checked keys changed.
  bool ApplyText(const String& text);
  // The text of the checked keys and, after them, what was typed that is
  // no key.
  void ShowCheckedText(const TcxCheckStates& states, const QString& typed);

  TEditLabelHelper* FEditLabelHelper;
  TksCheckComboModel FProperties;
  QListWidget* FListBox;
  String FEditValue;
  String FCellValue, FCellEditValue;
  bool FInternalUpdate = false;
  // Enter, Tab and leaving check the highlighted row only when the user
  // moved the highlight (keys, a letter, a press on a row) since the list was
  // filled or a box last toggled: after a click on a box they keep what the
  // boxes show.
  bool FCheckHighlighted = false;
  std::unique_ptr<TDataSource> FListSource;
  TkscxLabeledLookupComboBox* FBigDataCombo = nullptr;
  bool FBigDataCount = false;
};

// The check combo's settings apart from any one editor: what a grid column
// keeps to make the check combo that edits its cells (keys, display values,
// descriptions and flags) and to show the checked keys of a stored value.
class TksCheckComboBoxProperties : public TcxCustomEditProperties {
 public:
  TksCheckComboModel& Model() { return FModel; }
  const TksCheckComboModel& Model() const { return FModel; }
  // The stored keys as the combo shows them (quoted with QuotedItems),
  // followed by the values that name no key, as the editor shows them.
  String GetDisplayText(const Variant& value, const TField* field) const override;
  TPopupEdit* CreateEditor(QWidget* parent) const override;

 private:
  TksCheckComboModel FModel;
};

// The descriptions the check combo's properties are registered under for
// form designers. The data-aware combo binds a field of its own, so a grid
// cell (whose field the grid writes) gets the plain one either way; its
// entry tells designers not to choose it.
inline constexpr char16_t SCheckComboBoxDescription[] = u"ksCheckComboBox|Kestrum Check ComboBox Control";
inline constexpr char16_t SDoNotUse[] = u"DO NOT USE: ";
void CheckComboBoxUnitInitialize();
void CheckComboBoxUnitFinalize();
