// The lookup combo box: a popup edit that searches a lookup data source
// while the user types and shows the rows in a drop-down grid. Each
// keystroke restarts the typing timer; when it expires the provider opens
// a search and streams the rows into the grid. Choosing a row (mouse,
// Enter, Tab, leaving the control) makes its result value the edit value
// and shows its display value; a free-entry source takes typed text as it
// is. KyLookupComboBox.cpp holds the control, its caption and buttons;
// KyLookupSearch.cpp the typing, the lookups and the selection.
#pragma once

#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include "ksLookup/KyEditLabel.h"
#include "ksLookup/KyKeyboardHook.h"
#include "ksLookup/ksKyLookup.h"
#include "ksLookup/KyTypingTimer.h"
#include "platform/gui/PopupEdit.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

class TKyLookupColumnProperties;

// The tags of the buttons the lookup gives a combo box.
inline constexpr int cTagControlButton = 42;
inline constexpr int cTagDropDownButton = 43;
inline constexpr int cTagCustomButton = 44;
inline constexpr int cTagFetchStopButton = 45;

inline constexpr char16_t SNotInList[] = u"Vnešene vrednosti ni v seznamu!";
inline constexpr char16_t SNotRegistered[] = u"Vir podatkov '%s' ni globalno registriran.";
inline constexpr char16_t SFetchStopped[] = u"Prikazanih je samo %s zapisov!\r\nUporabite dodatni filter!";

RTL_DECLARE_EXCEPTION(EcxEditValidationError, Exception)

enum TKySelectionMethod { dsmNone, dsmExternal, dsmDataHost, dsmEnter, dsmTab, dsmShiftTab, dsmMouseSelect, dsmFocusChange };
// Whether a value set from code changed the chosen value or row.
enum TKyLookupValueStatus { lvsChanged, lvsNotChanged };

struct TKyLookupResult {
  Variant ResultValue;
  String DisplayValue;
  bool IsSameValue = false;
};

// The settings of the editor a combo box reads (its own, or those of the
// grid column it edits in).
struct TKyLookupComboBoxProperties {
  int DropDownRows = 8;
  int PopupMinHeight = 0;
  int PopupMinWidth = 0;
  int PopupWidth = 0;
  int PopupHeight = 0;
  bool ValidateOnEnter = true;
  bool BeepOnError = true;
  bool ReadOnly = false;
  bool UnderscoreIsWildcard = false;
  bool SelectAllOnMouseActivate = true;
  // Rows fetched when the provider stopped at its limit, -1 when it did not.
  Int64 FetchStopRecord = -1;
  Int64 FetchStopRecordAll = 0;
  TKySelectionMethod SelectionMethod = dsmNone;
};

class TKyCustomLookupComboBox : public TPopupEdit, public IKyShiftStateListener {
  Q_OBJECT

 public:
  explicit TKyCustomLookupComboBox(QWidget* parent = nullptr);
  ~TKyCustomLookupComboBox() override;

  TksKyLookup& Lookup() { return *FLookup; }
  TKyLookupComboBoxProperties& Properties() { return FProperties; }
  // The value: the chosen row's result value, or free-entry text. A
  // free-entry text that cannot be a key of a source with a display value
  // (no wildcard in it, and the key is not a number) is null.
  Variant EditValue() const;
  // The value as it was taken, without that rule.
  const Variant& GetRealEditValue() const { return FEditValue; }
  // As a grid cell's editor: the value the cell's field stores.
  Variant EditingValue() const override { return EditValue(); }
  void SetEditingValue(const Variant& value) override;
  // Sets the value from code: it is looked up to find its row and display
  // text; a value not in the list raises EcxEditValidationError and keeps
  // the old one.
  void SetEditValue(const Variant& value);
  // Sets the value from code without telling the close-up handler unless
  // asked; without a lookup the value is taken and shown as it is. Tells
  // whether the chosen value or row changed.
  TKyLookupValueStatus SetEditValueEx(const Variant& value, bool triggerOnCloseUp, bool performLookup);
  // The chosen row's field values (one element for a free-entry value).
  const std::vector<Variant>& LookupRecord() const { return FLookupRecord; }
  bool LookupValueChanged() const { return FLookupValueChanged; }
  void ResetLookupValueChanged() { FLookupValueChanged = false; }
  TKySortDirection KeyOrder = dsdAscending;

  // Typing: each call restarts the wait; at its end the lookup runs,
  // opening the popup when asked.
  void TriggerLookupTimeout(bool dropDown);
  void CancelTypingTimeout();
  void SetTypingTimer(std::unique_ptr<TKyTypingTimer> timer);
  TKyTypingTimer* TypingTimer() const { return FTypingTimer.get(); }
  // Not designing, a data source chosen and automatic lookup enabled.
  bool CanPerformLookup() const;
  // Typing searches nothing while disabled; the calls nest.
  void EnableAutoLookup() { FLookupDisabledCount = std::max(0, FLookupDisabledCount - 1); }
  void DisableAutoLookup() { ++FLookupDisabledCount; }
  bool GetAutoLookupEnabled() const { return FLookupDisabledCount == 0; }
  void PerformLookup(bool dropDown, int initialRowCount);
  // For a detached grid only: a search in the given mode, smFullTextSearch
  // searching the text as typed.
  void PerformLookup(TKySearchMode mode, int initialRowCount);
  bool SelectValue(TKySelectionMethod method, bool wasDroppedDown);
  void SelectLookupItem(Int64 recNo, TKySelectionMethod method);
  void SelectUserEntry(TKySelectionMethod method);
  TKyLookupResult GetLookupResult(Int64 recNo);
  void SetMaxRecordFetch(int value) { FMaxRecordFetch = value; }
  // From the provider: the fetch stopped at its limit after rows of total.
  void FetchStopButton(Int64 rows, Int64 total);
  // From the provider: fetch progress for the popup's line, and a request
  // to fit the popup to the rows.
  void FetchProgress(int current, int total, bool reliable);
  // The handle the provider's fetches name this box by.
  NativeUInt LookupWindowHandle() const { return FLookupWindowHandle; }
  void CalculateSize();
  // Moves the result grid out of the popup onto another widget (the filter
  // dialog), where it stays; the box then has no drop-down.
  void DetachGrid(QWidget* parent);
  // Puts a detached grid back into the popup, with the columns and buttons
  // of the data source.
  void ReattachGrid();
  // The field of the grid cell this box edits is read-only: a choice by
  // the user is not taken.
  bool IsBoundFieldReadOnly() const;
  // The result grid takes the box's font (done whenever the popup opens
  // and whenever the font changes).
  void StyleFontChanged();
  // The width of the first button shown, 0 without buttons; a positive
  // width is given to every button.
  int LookupButtonWidth() const;
  void SetLookupButtonWidth(int value);
  // The shared control menu (made on first use), as shown for this box.
  QMenu* ShowControlMenu(bool exec);
  // The properties of the grid column this box edits a cell of, or null.
  TKyLookupColumnProperties* ColumnProperties = nullptr;
  // A message for the user: the host's handler, else a message box.
  std::function<void(const QString& text)> OnMessage;
  // The popup closed, or a value was chosen without it (DoFakeCloseUp).
  std::function<void(TKyCustomLookupComboBox*)> OnCloseUpEvent;
  // The text changed, by typing or by a choice.
  std::function<void(TKyCustomLookupComboBox*)> OnChange;
  // The value changed, on whichever road it was chosen.
  std::function<void(TKyCustomLookupComboBox*)> OnEditValueChanged;
  // Before a chosen row's value is taken (not for Enter when
  // ValidateOnEnter is off): the handler may change the value, or set
  // error (with a text the user is shown) to refuse it.
  std::function<void(TKyCustomLookupComboBox*, Variant& value, QString& errorText, bool& error)> OnValidate;
  // Before the popup shows (and when Enter or Tab runs a search the typing
  // timer was still waiting for), and after it has shown.
  std::function<void(TKyCustomLookupComboBox*)> OnInitPopup;
  std::function<void(TKyCustomLookupComboBox*)> OnPopup;
  // From the provider: a failed search (handled, it is not reported
  // further) and a parameter of the statement that has no value.
  TKyProviderErrorEvent OnError;
  TKyParamValueRequiredEvent OnParamValueRequired;
  // Before a button's own action: the handler may forbid it. The control
  // menu and fetch-stop buttons act without asking.
  std::function<void(TKyCustomLookupComboBox*, int buttonIndex, bool& allowDefault)> OnBeforeButtonClick;
  // A button's click (index among the visible buttons). When neither this
  // nor the registry's handler runs, the filter button opens the filter
  // dialog.
  std::function<void(TKyCustomLookupComboBox*, int buttonIndex)> OnButtonClick;
  // A double click in the edit first looks the value up, so the provider
  // stands on its row; then OnDblClick runs when set, else the host is
  // asked to edit the lookup's data: OnLookupEdit, then the registry's
  // handler (or the registry's alone when it overrides).
  std::function<void(TKyCustomLookupComboBox*)> OnDblClick;
  std::function<void(TKyCustomLookupComboBox*, TKyDataSourceInfo* dataSource)> OnLookupEdit;
  void DoLookupEdit();
  // Tells the host's close-up handler, as if the popup had closed; forced,
  // the lookup value counts as changed.
  void DoFakeCloseUp(bool forceLookupValueChanged);
  // Inside the close-up handler: the choice being told is taken back (the
  // value, its text and row before it come back, and the lookup value
  // counts as unchanged). A handler that refuses a choice may call it, or
  // raise EAbort, which calls it. Elsewhere: the edit's own undo of typing.
  void Undo();
  // Opens the filter dialog over the active data source; a row chosen
  // there becomes the value.
  void EditFilter();
  // Before a typed text is searched: the handler may change it or call it
  // a date.
  std::function<void(TKyCustomLookupComboBox*, String& editText, TKyDataTypeHint& hint)> OnBeforeEditValueLookup;

  // The caption.
  TKyEditLabel* EditLabel() const { return FEditLabelProps.get(); }
  // Copies the settings; null is ignored.
  void SetEditLabel(const TKyEditLabel* value);
  QString Caption() const { return FEditLabelProps->Caption(); }
  void SetCaption(const QString& value) { FEditLabelProps->SetCaption(value); }
  TKycxLabel* EditLabelCtrl() const { return FEditLabelCtrl; }
  // Makes, updates and places the caption's label control.
  virtual void EditLabelChanged();
  void PositionLabel(QLabel* label, TKyEditLabelPosition position, int spacing);

  // While a form is being built: no caption layout until Loaded.
  void BeginLoading() { FLoading = true; }
  virtual void Loaded();
  bool IsLoading() const { return FLoading; }

  bool FocusNextOnEnter() const { return FFocusNextOnEnter; }
  void SetFocusNextOnEnter(bool value) { FFocusNextOnEnter = value; }
  // Copies FocusNextOnEnter and the caption settings from another combo box.
  void Assign(const TKyCustomLookupComboBox* source);

  // Buttons by tag: a button that is "deleted" is hidden and comes back
  // when a button of its tag is added again.
  int GetButtonIndex(int tag) const;
  int AddTaggedButton(TcxEditButtonKind kind, int tag, const QIcon& glyph = QIcon());
  void DeleteTaggedButton(int tag);
  int VisibleButtonCount() const;

 protected:
  bool event(QEvent* event) override;
  bool FilterEvent(QObject* watched, QEvent* event) override;
  // A button's click, from the event loop: what its action raises (a
  // search, the host's close-up handler) is told, not thrown on.
  void DoButtonDown(int visibleIndex) override;
  void HibernateOnExit();
  void DoInitPopup() override;
  void DoPopup() override;
  QSize PopupSize() const override;
  void DoCloseUp(TcxEditCloseUpReason reason) override;
  void ChangeHandler(const QString& text) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Keys of the inner edit and of the open popup; true when consumed.
  bool DoEditKeyDown(QKeyEvent* key);
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The keyboard hook's modifier broadcast: Ctrl+Shift on an enabled,
  // closed combo box shows the control-menu button.
  void ShiftStateChanged(Word state) override;
  // Places the left-aligned buttons (the control-menu button) after the
  // popup edit laid out the others.
  void PlaceLeftButtons();

 private:
  void LayOutLabelIfVisible();
  // What the event loop asked of the box (a key, a click, the focus
  // leaving, the typing timer) runs through the editor's guard: a failure
  // there, a search's or one a host's handler raised, is told to the user
  // in the box's own way (OnMessage, else a message box).
  void TellFailure(std::exception_ptr error) override;
  void ButtonDown(int visibleIndex);
  void DropDownLookup();
  void DblClick();
  void TimedLookup(bool dropDown);
  void ShowMessage(const QString& text);
  // A choice starts: what Undo brings back if the host refuses it.
  void BeforeSelectEntry();
  void TakeLookupItem(Int64 recNo, TKySelectionMethod method);
  // Ends a choice, also one that failed: the list closes with the method's
  // reason (its close-up handler hears of the choice) and the choice's
  // state clears. Then the first failure, the choice's or the handler's,
  // goes on to the caller.
  void EndSelection(TKySelectionMethod method, std::exception_ptr failure);
  // The host's close-up handler; an EAbort from it undoes the choice.
  void NotifyCloseUp();
  // Shows the text of the value just taken, the text a close without a
  // choice puts back.
  void ShowValueText(const QString& text);
  // Typed text that chose nothing goes: the value's text is shown again,
  // the search it was waiting for is dropped, and the text counts as not
  // typed (a later Tab or focus change then takes no row of a list the
  // user dismissed).
  void ResetEditValue();
  void MoveActiveRow(int row);
  void FitPopup();
  // The value becomes value; OnEditValueChanged hears when it differs.
  void TakeEditValue(const Variant& value);
  // The value set from code (external: the host's road, which tells the
  // close-up handler) or from a grid cell's data.
  void SetEditValueFrom(const Variant& value, bool external);
  // Finds the value's row and takes it; a value not in the list (and not
  // free entry) raises EcxEditValidationError and keeps the old one.
  void LookUpEditValue(const Variant& value);
  std::unique_ptr<TksKyLookup> FLookup;
  // The handle the provider's fetch names this box by; a fetch that ends
  // after the box went finds nothing under it.
  std::shared_ptr<IKyLookupWindow> FLookupWindow;
  NativeUInt FLookupWindowHandle = 0;
  TKyLookupComboBoxProperties FProperties;
  std::unique_ptr<TKyTypingTimer> FTypingTimer;
  bool FTimerDropsDown = false;
  bool FInTypingTimeout = false;
  bool FInPerformLookup = false;
  bool FIsEditModified = false;
  bool FLookupJustRan = false;
  bool FLookupValueChanged = false;
  bool FExternalSetEditValue = false;
  bool FInSelection = false;
  bool FDeletingKey = false;
  // The next lookup finds the rows of the edit value alone, whatever was typed.
  bool FDistinctOnlyNeeded = false;
  // Inside SetEditValueEx: the choice it makes tells the close-up handler
  // only when the caller asks.
  bool FInSetEditValueEx = false;
  int FLookupDisabledCount = 0;
  int FMaxRecordFetch = -1;
  Variant FEditValue;
  QString FValueText;
  // Escape in the open popup of a free-entry box: its close keeps the text.
  bool FDontResetEditValue = false;
  // The popup closes because the focus leaves: the leaving chooses.
  bool FClosingForFocusChange = false;
  std::vector<Variant> FLookupRecord;
  // The value, its text and row before the choices the close-up handler
  // has not been told of yet (FChoiceUntold).
  TKyLookupResult FOldLookupValue;
  std::vector<Variant> FOldLookupRecord;
  bool FChoiceUntold = false;
  bool FInCloseUpEvent = false;
  bool FUndoCalledDuringCloseUp = false;
  bool FFocusNextOnEnter = false;
  bool FLoading = false;
  std::unique_ptr<TKyEditLabel> FEditLabelProps;
  QPointer<TKycxLabel> FEditLabelCtrl;
};

class TKyLookupComboBox : public TKyCustomLookupComboBox {
  Q_OBJECT

 public:
  using TKyCustomLookupComboBox::TKyCustomLookupComboBox;
};
