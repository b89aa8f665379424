// The code-list combo: a popup edit whose drop-down is a grid over a list
// source. Setting its lookup type binds it to the code list of that type:
// data source, key field, columns, buttons and list style; before each
// drop-down the host is asked whether the list must be read again.
#pragma once

#include <functional>
#include <vector>

#include "controls/core/ksCodeLists.h"
#include "platform/gui/PopupEdit.h"

class TcxGridDBTableView;
class TDataSource;

// Whether the editor takes free text or only the list's values.
enum TcxEditDropDownListStyle { lsEditFixedList, lsEditList, lsFixedList };

// The text of the list field of the source's row whose key field holds the
// key; the key itself when there is no list field, no such row or no list.
String LookupListText(TDataSource* source, const String& keyField, const String& listField, const String& key);

class TkscxLookupComboBoxProperties;

class TkscxLookupComboBox : public TPopupEdit {
  Q_OBJECT

 public:
  explicit TkscxLookupComboBox(QWidget* parent = nullptr);
  ~TkscxLookupComboBox() override;

  TksLookupType LookupType() const { return FLookupType; }
  void SetLookupType(TksLookupType value);
  // With individual settings the combo makes a data source and dataset of
  // its own from the code list, and frees them.
  bool LookupTypeIndividualSettings = false;
  TkscxLookupButtons VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TkscxLookupButtons value);
  // The first column shows the key itself.
  bool ShowFieldNameValue = true;
  TcxEditDropDownListStyle ListStyle = lsEditList;
  bool IncrementalFiltering = false;
  std::function<void(void* sender)> OnEllipsisButtonClick;
  std::function<void(void* sender)> OnDblClick;
  // The edit value changed: a row chosen, free text typed, Undo, the
  // host's SetEditValue.
  std::function<void(TkscxLookupComboBox* sender)> OnEditValueChanged;
  // Called before a button's action (sender, visible index, cancel).
  std::function<void(void* sender, int buttonIndex, bool& cancel)> OnBeforeButtonClick;

  virtual void AssignLookupTypeValues();
  // Opens the list and makes the columns from the code list once.
  virtual void OpenDataset();

  // A list source given by the caller (never freed by the combo), its key
  // field and the fields its columns show (names separated by ";").
  void SetListSource(TDataSource* source, const String& keyFieldNames, const String& listFieldNames);
  TDataSource* ListSource() const { return FListSource; }
  const String& KeyFieldNames() const { return FKeyFieldNames; }
  TcxGridDBTableView* Grid() const { return FGrid; }

  // The key of the chosen row; with a list that takes free text, what was
  // typed. The editor shows the key's text in the first column.
  const String& EditValue() const { return FEditValue; }
  void SetEditValue(const String& value);
  // The settings and list of the properties (which keep the list).
  void SetProperties(const TkscxLookupComboBoxProperties& properties);
  // In a grid cell the key is the field's value.
  Variant EditingValue() const override { return Variant(FEditValue); }
  void SetEditingValue(const Variant& value) override { SetEditValue(VarToStr(value)); }
  // The edit value changed since the popup opened.
  bool Modified() const { return FEditValue != FOldEditValue; }
  // Puts back the edit value the popup opened with; called while Enter or
  // Tab closes the popup in a cell, it keeps the cell in editing.
  void Undo();
  // The texts of the chosen row's columns, by index; empty when absent.
  String SelectedStrValue(int index) const;
  Integer SelectedIntValue(int index) const;

 protected:
  void DoButtonDown(int visibleIndex) override;
  bool FilterEvent(QObject* watched, QEvent* event) override;
  void DoInitPopup() override;
  void DoCloseUp(TcxEditCloseUpReason reason) override;
  // As wide as the columns (at least the editor) and as high as the rows,
  // up to twelve of them.
  QSize PopupSize() const override;
  void ChangeHandler(const QString& text) override;
  // The visible index of the ellipsis button, -1 when it is hidden.
  int EllipsisIndex() const;
  void RunEllipsis();
  // The code list of the lookup type, or none.
  TksCodeList* CodeList() const;
  // Makes the list source for the code list: the combo's own with
  // individual settings, else the code list's.
  void BindCodeListSource(TksCodeList& codeList);
  void MakeColumnsFromCodeList();
  void RefreshOrOpenList();
  // The edit value becomes value; OnEditValueChanged when it differs.
  void ChangeEditValue(const String& value);
  // The list opens on the edit value's row, shown as chosen; with no value,
  // or one the list lacks, no row is chosen.
  void LocateEditValue();
  // The row shown as chosen in the open list, -1 when none is.
  int HighlightedRow() const;
  // Shows the row as chosen and makes it the list's current record; -1
  // chooses none.
  void HighlightRow(int row);
  // Up, Down, PgUp, PgDn, Home, End, Ctrl+Home and Ctrl+End move the
  // chosen row of the open list.
  bool MoveInPopup(int key, Qt::KeyboardModifiers modifiers) override;
  // A typed character chooses the next row whose first column starts with
  // it (with the characters typed just before).
  bool TypeInPopup(const QString& text) override;
  // The drop-down's cells: the code list's paint events first, then the
  // grid's drawing.
  void BeforeDrawCell(TcxGridDBTableView* grid, TcxCanvas& canvas, const TcxGridTableDataCellViewInfo& info);

  TksLookupType FLookupType = ltEmpty;
  TkscxLookupButtons FVisibleButtons = lbBoth;
  bool FCreatedFields = false;
  TDataSource* FListSource = nullptr;
  String FKeyFieldNames;
  TcxGridDBTableView* FGrid;
  String FEditValue;
  String FOldEditValue;

 private:
  friend class TkscxLookupComboBoxProperties;
  void ReleaseOwnedSource();
  // Only a source (and dataset) the combo made itself is freed by it.
  bool FOwnedDataSource = false;
  std::vector<String> FSelValues;
};
