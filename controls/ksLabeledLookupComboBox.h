// The labeled code-list combo: a popup edit whose drop-down is a grid over
// a list source, with a caption label kept beside it and the code-list
// binding: setting its lookup type takes the data source, key field,
// columns, buttons and list style from the code-list registry.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "controls/core/ksCodeLists.h"
#include "controls/ksLabels.h"
#include "platform/gui/PopupEdit.h"

class TcxGridDBTableView;
class TDataSource;

// Whether the editor takes free text or only the list's values.
enum TcxEditDropDownListStyle { lsEditFixedList, lsEditList, lsFixedList };

class TkscxLabeledLookupComboBox : public TPopupEdit {
  Q_OBJECT

 public:
  explicit TkscxLabeledLookupComboBox(QWidget* parent = nullptr);
  ~TkscxLabeledLookupComboBox() override;

  // The label's caption follows a rename while it still shows the old name.
  void SetName(const QString& name);

  TkscxBoundLabel* EditLabel() const { return FEditLabel; }
  QString Caption() const { return FEditLabel ? FEditLabel->text() : QString(); }
  void SetCaption(const QString& text);
  TkscxLabelPosition LabelPosition() const { return FLabelPosition; }
  // Stored only: the label moves with the next move, resize or caption.
  void SetLabelPosition(TkscxLabelPosition value) { FLabelPosition = value; }
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int value);
  bool LabelVisible() const { return FEditVisible; }
  void SetLabelVisible(bool value);
  void PlaceLabel();
  TkscxComponentSize ComponentSize = csSmall;
  bool Templatable = false;
  bool ReadOnly() const { return InnerEdit()->isReadOnly(); }
  void SetReadOnly(bool value) { InnerEdit()->setReadOnly(value); }

  // The code-list binding.
  TksLookupType LookupType() const { return FLookupType; }
  void SetLookupType(TksLookupType value);
  bool LookupTypeIndividualSettings = false;
  TkscxLookupButtons VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TkscxLookupButtons value);
  std::function<void(void* sender)> OnEllipsisButtonClick;
  std::function<void(void* sender)> OnDblClick;
  TcxEditDropDownListStyle ListStyle = lsEditList;
  bool IncrementalFiltering = false;
  void AssignLookupTypeValues();
  // Opens the list and makes the columns from the code list once.
  void OpenDataset();

  // A list source given by the caller (never freed by the combo), its key
  // field and the fields its columns show (names separated by ";").
  void SetListSource(TDataSource* source, const String& keyFieldNames, const String& listFieldNames);
  TDataSource* ListSource() const { return FListSource; }
  const String& KeyFieldNames() const { return FKeyFieldNames; }
  TcxGridDBTableView* Grid() const { return FGrid; }

  // The key of the chosen row.
  const String& EditValue() const { return FEditValue; }
  void SetEditValue(const String& value);
  // The edit value changed since the popup opened.
  bool Modified() const { return FEditValue != FOldEditValue; }
  // The texts of the chosen row's columns, by index; empty when absent.
  String SelectedStrValue(int index) const;
  Integer SelectedIntValue(int index) const;

 protected:
  void DoButtonDown(int visibleIndex) override;
  void DoInitPopup() override;
  void DoCloseUp(TcxEditCloseUpReason reason) override;
  void ChangeHandler(const QString& text) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ReleaseOwnedSource();
  void AddColumns(const std::vector<String>& fieldNames);

  QPointer<TkscxBoundLabel> FEditLabel;
  TkscxLabelPosition FLabelPosition = lpoLeft;
  int FLabelSpacing = 3;
  bool FEditVisible = true;
  TksLookupType FLookupType = ltEmpty;
  TkscxLookupButtons FVisibleButtons = lbBoth;
  bool FCreatedFields = false;
  TDataSource* FListSource = nullptr;
  // Only a source (and dataset) the combo made itself is freed by it.
  bool FOwnedDataSource = false;
  String FKeyFieldNames;
  TcxGridDBTableView* FGrid;
  String FEditValue;
  String FOldEditValue;
  std::vector<String> FSelValues;
};
