// The lookup combo box's searching side: the typing timer, the lookup
// itself, the keys of the edit and of the open popup, and the selection
// of a row or of typed text.
#include <QApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLayout>
#include <QMessageBox>
#include <QScrollBar>

#include "ksLookup/KyGlyphs.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KySearchSQL.h"
#include "runtime/ksCommon.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

bool IsEmptyValue(const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return true;
  const String* text = value.StringValue();
  return text && Trim(*text).empty();
}

bool IsWildcardText(const QString& text) { return text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')); }

}  // namespace

void TKyCustomLookupComboBox::TellFailure(std::exception_ptr error) { ShowMessage(ToQString(ExceptionText(error))); }

void TKyCustomLookupComboBox::TimedLookup(bool dropDown) {
  RunGuarded([&] {
    if (dropDown)
      DropDownLookup();
    else
      PerformLookup(false, -1);
  });
}

void TKyCustomLookupComboBox::SetTypingTimer(std::unique_ptr<TKyTypingTimer> timer) {
  FTypingTimer = std::move(timer);
  FTypingTimer->OnTimeout = [this] { TimedLookup(FTimerDropsDown); };
}

void TKyCustomLookupComboBox::TriggerLookupTimeout(bool dropDown) {
  const int timeout = FLookup->GetTypingTimeout();
  FTimerDropsDown = dropDown;
  if (timeout == 0) {
    // Posted, with the combo box as the call's context: a box that goes
    // away before the call runs takes the call with it. A close by the
    // user before it runs still keeps the list closed.
    QMetaObject::invokeMethod(this, [this] { TimedLookup(FTimerDropsDown); }, Qt::QueuedConnection);
    return;
  }
  FInTypingTimeout = true;
  // Under automated testing the search runs as soon as the loop is free:
  // a recorded script does not wait for the typing delay.
  if (Redirected().IsAutotest()) {
    FTypingTimer->Stop();
    QMetaObject::invokeMethod(this, [this] { TimedLookup(FTimerDropsDown); }, Qt::QueuedConnection);
    return;
  }
  FTypingTimer->Start(timeout);
}

void TKyCustomLookupComboBox::CancelTypingTimeout() {
  if (FTypingTimer) FTypingTimer->Stop();
  FInTypingTimeout = false;
}

bool TKyCustomLookupComboBox::CanPerformLookup() const {
  return FLookup->DataSource() != cUnassignedDataSource && FLookup->GetDataProvider() != nullptr &&
         GetAutoLookupEnabled();
}

void TKyCustomLookupComboBox::DropDownLookup() {
  if (!CanPerformLookup()) return;
  if (FLookup->Grid()->Detached()) {
    PerformLookup(false, -1);
    return;
  }
  // Focus went elsewhere while the timer ran: no popup over another control.
  if (!InnerEdit()->hasFocus() && !FExternalSetEditValue && !DroppedDown()) {
    FInTypingTimeout = false;
    return;
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  PerformLookup(true, -1);
}

void TKyCustomLookupComboBox::PerformLookup(bool dropDown, int initialRowCount) {
  if (!CanPerformLookup()) return;
  struct Flags {
    TKyCustomLookupComboBox* box;
    ~Flags() {
      box->FInPerformLookup = false;
      box->FInTypingTimeout = false;
    }
  } flags{this};
  FInPerformLookup = true;
  // A new search: the fetch stop of the last one no longer holds.
  FetchStopButton(0, 0);
  TKyGrid* grid = FLookup->Grid();
  TKyPopupEditPopupWindow* popup = FLookup->PopupWindow();
  if (DroppedDown()) {
    popup->Progress().ProgressStr = QStringLiteral("Prenašam...");
    popup->RefreshPanel();
  }
  if (dropDown && !grid->Detached() && !DroppedDown()) TPopupEdit::DropDown();
  const TKyDataSourceInfo* dataSource = FLookup->GetActiveDataSource();
  if (!dataSource) throw EKyDataSourceError(Format(SNotRegistered, {StrFromAscii(FLookup->DataSource())}));
  dataSource->CheckSanity();

  TKyDataProviderOpenParams params;
  params.SetMaxRecordFetch(FMaxRecordFetch);
  params.ConnectionPool = LookupConnectionPool();
  params.DataSourceInfo = *dataSource;
  params.SetDropDownRows(FProperties.DropDownRows);
  params.Filter.MatchMode = FLookup->GetMatchMode();
  params.IsFreeEntry = FLookup->IsFreeEntry();
  params.UnderscoreIsWildcard = FProperties.UnderscoreIsWildcard;
  params.LookupHandle = FLookupWindowHandle;
  const bool typed = !FDistinctOnlyNeeded && (FInTypingTimeout || FIsEditModified);
  bool wholeList = false;
  if (typed) {
    grid->DroppedDownByUserTyping = true;
    String text = FromQString(Text());
    TKyDataTypeHint hint = dhGeneric;
    if (OnBeforeEditValueLookup) OnBeforeEditValueLookup(this, text, hint);
    params.Filter.Pattern = Variant(text);
    params.Filter.DataTypeHint = hint;
    params.Filter.SearchMode = smFullTextSearch;
    wholeList = text.empty() || (params.IsFreeEntry && IsWildcardText(ToQString(text)));
  } else {
    params.Filter.SearchMode = FExternalSetEditValue || FDistinctOnlyNeeded ? smDistinctOnly : smDistinctWithAll;
    if (IsEmptyValue(FEditValue) || (dropDown && Text().isEmpty() && FLookup->HasDisplayValue())) {
      params.Filter.Pattern = Variant(String());
      params.Filter.SearchMode = smFullTextSearch;
      wholeList = true;
    } else {
      params.Filter.Pattern = FEditValue;
    }
  }
  grid->HighlightText =
      typed && FLookup->MatchHighlight() && params.Filter.MatchMode == mmAnywhere ? Text() : QString();
  const int h = std::max(1, grid->RowHeight());
  params.ReturnRows = initialRowCount >= 0 ? initialRowCount : grid->isVisible() ? grid->height() / h + 1 : 25;
  if (grid->SortColumns().Count() == 0) {
    grid->UseDataSourceDefaultSort();
    params.Sort = dataSource->GetDefaultOrderBy();
  } else {
    params.Sort = grid->SortColumns().ToOrderBy();
  }
  params.DoOpenDataset = true;
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  provider->Open(params);
  FLookupJustRan = true;
  if ((typed || FExternalSetEditValue) && !provider->GetIsFetching() && provider->GetRecordCount() == 0 &&
      FProperties.BeepOnError && !params.IsFreeEntry && InnerEdit()->hasFocus())
    QApplication::beep();
  if (!wholeList) grid->SyncSelectionToRecNo();
  FitPopup();
}

void TKyCustomLookupComboBox::PerformLookup(TKySearchMode mode, int initialRowCount) {
  if (!FLookup->Grid()->Detached()) return;
  struct Typed {
    bool& flag;
    ~Typed() { flag = false; }
  } typed{FInTypingTimeout};
  FInTypingTimeout = mode == smFullTextSearch;
  PerformLookup(false, initialRowCount);
}

void TKyCustomLookupComboBox::FitPopup() {
  if (!DroppedDown()) return;
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  FLookup->PopupWindow()->SetPanelOnly(provider && !provider->GetIsFetching() && provider->GetRecordCount() == 0);
  const QSize size = PopupSize();
  // No room kept for a scroll bar the rows do not need.
  TKyGrid* grid = FLookup->Grid();
  const QMargins margins = PopupWindow()->layout()->contentsMargins();
  const int rowsHeight = size.height() - 2 * PopupWindow()->frameWidth() - margins.top() - margins.bottom() -
                         FLookup->PopupWindow()->PanelHeight() - grid->horizontalHeader()->height();
  const bool allRowsShow = grid->RowCount() * grid->RowHeight() <= rowsHeight;
  grid->setVerticalScrollBarPolicy(allRowsShow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  // The layouts learn first that the grid may be hidden, or they keep the
  // popup as high as the grid needed.
  FLookup->PopupWindow()->layout()->activate();
  PopupWindow()->layout()->activate();
  PopupWindow()->resize(size);
  // The columns take the width the popup gives the grid.
  if (PopupWindow()->layout()) PopupWindow()->layout()->activate();
  FLookup->Grid()->AutoResizeColumns(0);
}

QSize TKyCustomLookupComboBox::PopupSize() const {
  TKyPopupSizeInput input;
  input.DropDownRows = FProperties.DropDownRows;
  input.PopupMinHeight = FProperties.PopupMinHeight;
  input.PopupMinWidth = FProperties.PopupMinWidth;
  input.PopupWidth = FProperties.PopupWidth;
  input.PopupHeight = FProperties.PopupHeight;
  input.ComboWidth = width();
  const QMargins margins = PopupWindow()->layout()->contentsMargins();
  input.Frame = 2 * PopupWindow()->frameWidth() + margins.left() + margins.right();
  return CalculatePopupSize(FLookup->PopupWindow(), input);
}

void TKyCustomLookupComboBox::FetchProgress(int current, int total, bool reliable) {
  TKyPopupEditPopupWindow* popup = FLookup->PopupWindow();
  popup->Progress().Record(current, total, reliable, KyCommon::GetTickCountEx());
  if (current == KyFetchFinished) FLookup->Grid()->SetTotalRowCount(total);
  popup->RefreshPanel();
}

void TKyCustomLookupComboBox::CalculateSize() {
  if (!FLookup->Grid()->Detached()) FitPopup();
}

void TKyCustomLookupComboBox::FetchStopButton(Int64 rows, Int64 total) {
  if (FInPerformLookup) {
    DeleteTaggedButton(cTagFetchStopButton);
    FProperties.FetchStopRecord = -1;
    FProperties.FetchStopRecordAll = 0;
    return;
  }
  if (rows <= 0) return;
  if (GetButtonIndex(cTagFetchStopButton) < 0) AddTaggedButton(bkGlyph, cTagFetchStopButton, KyGlyph(kgFetchStopButton));
  FProperties.FetchStopRecord = rows;
  FProperties.FetchStopRecordAll = total;
}

void TKyCustomLookupComboBox::ChangeHandler(const QString& text) {
  FIsEditModified = true;
  const bool deleting = FDeletingKey;
  FDeletingKey = false;
  if (deleting) {
    TriggerLookupTimeout(DroppedDown());
    if (DroppedDown() && text.isEmpty()) {
      if (IKyDataProviderEx* provider = FLookup->GetDataProvider()) provider->SetRecNo(0);
      FLookup->Grid()->SetActiveNode(-1);
    }
  } else {
    TriggerLookupTimeout(true);
  }
  TPopupEdit::ChangeHandler(text);
}

void TKyCustomLookupComboBox::MoveActiveRow(int row) {
  TKyGrid* grid = FLookup->Grid();
  if (grid->RowCount() == 0) return;
  row = std::clamp(row, 0, grid->RowCount() - 1);
  const int x = grid->horizontalScrollBar()->value();
  grid->SetActiveNode(row);
  grid->scrollTo(grid->model()->index(row, 0), QAbstractItemView::EnsureVisible);
  grid->horizontalScrollBar()->setValue(x);
}

bool TKyCustomLookupComboBox::DoEditKeyDown(QKeyEvent* key) {
  const int code = key->key();
  const Qt::KeyboardModifiers mods = key->modifiers();
  TKyGrid* grid = FLookup->Grid();
  if (code == Qt::Key_F4 || ((code == Qt::Key_Down || code == Qt::Key_Up) && (mods & Qt::AltModifier))) {
    if (DroppedDown())
      CloseUp(crClose);
    else
      DropDownLookup();
    return true;
  }
  if (DroppedDown() || grid->Detached()) {
    const int page = std::max(1, grid->viewport()->height() / std::max(1, grid->RowHeight()));
    const int target = ListMoveTarget(code, mods, grid->ActiveNode(), grid->RowCount(), page);
    if (target != -2) {
      MoveActiveRow(target);
      return true;
    }
  }
  switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const bool ok = SelectValue(dsmEnter, DroppedDown());
      if (!ok && FProperties.ValidateOnEnter) {
        ShowMessage(QString::fromUtf16(SNotInList));
      } else if (ok && InPlace()) {
        OnInPlaceExit(this, ieEnter);  // the grid ends the editing
      } else if (ok && FFocusNextOnEnter) {
        focusNextChild();
      }
      return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = code == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
      const bool wasOpen = DroppedDown();
      SelectValue(back ? dsmShiftTab : dsmTab, wasOpen);
      if (InPlace()) {
        if (wasOpen) CloseUp(crTab);
        OnInPlaceExit(this, back ? ieBacktab : ieTab);
        return true;
      }
      if (wasOpen) {
        CloseUp(crTab);
        // The key reached the popup: move on from the edit as Tab would.
        QKeyEvent again(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(InnerEdit(), &again);
        return true;
      }
      return false;  // the edit moves the focus
    }
    case Qt::Key_Escape:
      CancelTypingTimeout();
      if (!DroppedDown()) {
        if (InPlace()) {
          OnInPlaceExit(this, ieEscape);
          return true;
        }
        // Escape undoes the typing, as in any edit box.
        if (!FIsEditModified) return false;
        ResetEditValue();
        return true;
      }
      if (FLookup->IsFreeEntry()) {
        if (IKyDataProviderEx* provider = FLookup->GetDataProvider()) provider->SetRecNo(0);
        grid->SetActiveNode(-1);
        TRestoreValue<bool> keepText(FDontResetEditValue, true);
        CloseUp(crClose);
      } else {
        CloseUp(crCancel);
      }
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      FDeletingKey = true;
      return false;
    case Qt::Key_X:
      if (mods & Qt::ControlModifier) FDeletingKey = true;
      return false;
    default:
      return false;
  }
}

bool TKyCustomLookupComboBox::FilterEvent(QObject* watched, QEvent* event) {
  const bool fromPopup = watched == PopupWindow() || watched == FLookup->PopupWindow();
  if (event->type() == QEvent::KeyPress && (watched == InnerEdit() || fromPopup)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (DoEditKeyDown(key)) return true;
    if (fromPopup) {
      // Typing goes on in the edit while the list is open.
      QApplication::sendEvent(InnerEdit(), key);
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == InnerEdit()) {
    DblClick();
    if (!OnDblClick && FLookup->Grid()->Detached()) return TPopupEdit::FilterEvent(watched, event);
    return true;
  }
  if (event->type() == QEvent::FocusOut && (watched == InnerEdit() || fromPopup)) {
    // Focus that goes into the own popup, or away with the window, is not
    // a leaving of the control.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    const QWidget* now = QApplication::focusWidget();
    const bool intoPopup = now && (now == InnerEdit() || now == PopupWindow() || PopupWindow()->isAncestorOf(now));
    if (!intoPopup && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      const bool wasOpen = DroppedDown();
      // The leaving chooses even when the close-up handler failed; its
      // failure is told after.
      std::exception_ptr failure;
      if (wasOpen) {
        TRestoreValue<bool> leaving(FClosingForFocusChange, true);
        try {
          CloseUp(crClose);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      // Text that matches nothing goes back to the value's text.
      if (FIsEditModified && !FInSelection && !SelectValue(dsmFocusChange, wasOpen) && !FLookup->IsFreeEntry())
        ResetEditValue();
      HibernateOnExit();
      if (failure) std::rethrow_exception(failure);
    }
  }
  return TPopupEdit::FilterEvent(watched, event);
}

void TKyCustomLookupComboBox::DblClick() {
  // The host's handler reads the provider's row: the value is looked up
  // first, or the handler would see whatever the last search left there
  // (another row, or none after the box hibernated). A detached box's grid
  // is the filter dialog's list and keeps its rows.
  const bool detached = FLookup->Grid()->Detached();
  if (!OnDblClick && detached) return;
  if (!detached && CanPerformLookup()) {
    CancelTypingTimeout();
    struct DistinctOnly {
      bool& flag;
      ~DistinctOnly() { flag = false; }
    } distinctOnly{FDistinctOnlyNeeded};
    FDistinctOnlyNeeded = true;
    // The host's handler does not run on a row that was not found.
    if (!RunGuarded([&] { PerformLookup(false, -1); })) return;
  }
  if (OnDblClick) {
    OnDblClick(this);
    return;
  }
  DoLookupEdit();
}

void TKyCustomLookupComboBox::HibernateOnExit() {
  // A box the user left keeps only its chosen row; the rows come back with
  // the next search.
  TKyGrid* grid = FLookup->Grid();
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  if (grid->Detached() || !provider || !provider->GetActive() || provider->GetIsHibernating()) return;
  const Int64 recNo = grid->GetNodeRecNo(grid->ActiveNode());
  provider->Hibernate(Integer(recNo > 0 ? recNo : 0));
  if (recNo > 0 && grid->RowCount() > 0) grid->SetActiveNode(0);
}

void TKyCustomLookupComboBox::ShowValueText(const QString& text) {
  FValueText = text;
  SetText(text);
}

void TKyCustomLookupComboBox::ResetEditValue() {
  CancelTypingTimeout();
  FIsEditModified = false;
  SetText(FValueText);
  if (InnerEdit()->hasFocus()) InnerEdit()->selectAll();
}

void TKyCustomLookupComboBox::ShowMessage(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
  } else {
    QMessageBox::warning(window(), QString(), text);
  }
}

TKyLookupResult TKyCustomLookupComboBox::GetLookupResult(Int64 recNo) {
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  TKyLookupResult result;
  provider->SetRecNo(Integer(recNo));
  result.ResultValue = provider->GetResultValue(Integer(recNo));
  result.DisplayValue = provider->GetDisplayValue(Integer(recNo));
  result.IsSameValue = IsVarSameValue(result.ResultValue, Variant(result.DisplayValue));
  return result;
}

bool TKyCustomLookupComboBox::SelectValue(TKySelectionMethod method, bool wasDroppedDown) {
  bool afterLookup = false;
  if (FInTypingTimeout || FExternalSetEditValue) {
    // A fast typist: the pending lookup runs now.
    const bool timerWaited = FTypingTimer && FTypingTimer->IsActive();
    if (FTypingTimer) FTypingTimer->Stop();
    if (timerWaited && OnInitPopup) OnInitPopup(this);
    PerformLookup(false, -1);
    FExternalSetEditValue = false;
    afterLookup = true;
  }
  if (method == dsmDataHost) return true;
  if (!(wasDroppedDown || method == dsmNone || method == dsmExternal || method == dsmMouseSelect || FIsEditModified)) {
    FIsEditModified = false;
    return true;
  }
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  TKyGrid* grid = FLookup->Grid();
  const Int64 recNo = grid->GetNodeRecNo(grid->ActiveNode());
  const bool free = FLookup->IsFreeEntry();
  bool selected = false;
  if (provider && provider->GetActive() && (wasDroppedDown || afterLookup || !free) && recNo > 0 &&
      provider->IsRecNoFetched(recNo)) {
    SelectLookupItem(recNo, method);
    selected = true;
  } else if (Text().isEmpty() || free || !GetAutoLookupEnabled()) {
    SelectUserEntry(method);
    selected = true;
  }
  // Chosen without the popup: its close-up handler hears of it as if it
  // had closed (also of a choice that failed). SetEditValueEx tells it
  // itself, when its caller asks.
  if (!wasDroppedDown && !FInSetEditValueEx) DoFakeCloseUp(false);
  // A search that did not run (automatic lookup off) leaves nothing waiting.
  if (selected && FInTypingTimeout) CancelTypingTimeout();
  return selected;
}

static TcxEditCloseUpReason CloseUpReasonOf(TKySelectionMethod method) {
  switch (method) {
    case dsmEnter:
    case dsmMouseSelect:
      return crEnter;
    case dsmTab:
    case dsmShiftTab:
    case dsmFocusChange:
      return crTab;
    default:
      return crClose;
  }
}

void TKyCustomLookupComboBox::EndSelection(TKySelectionMethod method, std::exception_ptr failure) {
  try {
    if (DroppedDown()) CloseUp(CloseUpReasonOf(method));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FIsEditModified = false;
  FInSelection = false;
  FProperties.SelectionMethod = dsmNone;
  if (failure) std::rethrow_exception(failure);
}

void TKyCustomLookupComboBox::SelectLookupItem(Int64 recNo, TKySelectionMethod method) {
  if ((FProperties.ReadOnly || IsBoundFieldReadOnly()) && method != dsmExternal && method != dsmDataHost) return;
  FInSelection = true;
  std::exception_ptr failure;
  try {
    TakeLookupItem(recNo, method);
  } catch (...) {
    failure = std::current_exception();
  }
  EndSelection(method, failure);
}

void TKyCustomLookupComboBox::TakeLookupItem(Int64 recNo, TKySelectionMethod method) {
  BeforeSelectEntry();
  TKyLookupResult result = GetLookupResult(recNo);
  if (OnValidate && !(method == dsmEnter && !FProperties.ValidateOnEnter)) {
    Variant value = result.ResultValue;
    QString errorText;
    bool error = false;
    OnValidate(this, value, errorText, error);
    if (error) {
      // Refused: nothing is taken.
      if (!errorText.isEmpty()) ShowMessage(errorText);
      return;
    }
    if (!IsVarSameValue(value, result.ResultValue)) {
      result.ResultValue = value;
      if (result.IsSameValue) result.DisplayValue = VarToStr(value);
    }
  }
  FProperties.SelectionMethod = method;
  // The text shows the chosen row before the host hears of the new value,
  // so a change handler that reads it reads the row's, not the typing.
  ShowValueText(ToQString(FLookup->HasDisplayValue() ? result.DisplayValue : VarToStr(result.ResultValue)));
  if (!IsVarSameValue(FEditValue, result.ResultValue)) {
    FLookupValueChanged = true;
    TakeEditValue(result.ResultValue);
  }
  if (InnerEdit()->hasFocus()) InnerEdit()->selectAll();
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  provider->SetRecNo(Integer(recNo));
  const Variant copy = provider->CopyRecord();
  std::vector<Variant> record = copy.ArrayItems() ? *copy.ArrayItems() : std::vector<Variant>{copy};
  bool differs = record.size() != FLookupRecord.size();
  for (size_t i = 0; !differs && i < record.size(); ++i) differs = !IsVarSameValue(record[i], FLookupRecord[i]);
  if (differs) FLookupValueChanged = true;
  FLookupRecord = std::move(record);
}

void TKyCustomLookupComboBox::SelectUserEntry(TKySelectionMethod method) {
  FInSelection = true;
  std::exception_ptr failure;
  try {
    BeforeSelectEntry();
    FProperties.SelectionMethod = method;
    const Variant value = Text().isEmpty() ? Variant::Null() : Variant(FromQString(Text()));
    if (!IsVarSameValue(value, FEditValue) || value.VarType() != FEditValue.VarType()) FLookupValueChanged = true;
    FLookupRecord = {value};
    FValueText = Text();
    TakeEditValue(value);
    if (InnerEdit()->hasFocus()) InnerEdit()->selectAll();
  } catch (...) {
    failure = std::current_exception();
  }
  EndSelection(method, failure);
}

void TKyCustomLookupComboBox::TakeEditValue(const Variant& value) {
  const bool changed = !IsVarSameValue(value, FEditValue) || value.VarType() != FEditValue.VarType();
  FEditValue = value;
  if (changed && OnEditValueChanged) OnEditValueChanged(this);
}

void TKyCustomLookupComboBox::SetEditingValue(const Variant& value) {
  // A cell's value not in the list is shown as it is; one whose search
  // failed too, and the host's error event hears why.
  try {
    SetEditValueFrom(value, false);
  } catch (const Exception& error) {
    if (!dynamic_cast<const EcxEditValidationError*>(&error)) KyTellError(OnError, nullptr, 0, error, false);
    FLookupRecord.clear();
    ShowValueText(ToQString(VarToStr(value)));
    TakeEditValue(value);
  }
}

void TKyCustomLookupComboBox::SetEditValue(const Variant& value) { SetEditValueFrom(value, true); }

void TKyCustomLookupComboBox::SetEditValueFrom(const Variant& value, bool external) {
  // Only the cell's own data reaches a read-only box.
  if (external && (FProperties.ReadOnly || IsBoundFieldReadOnly())) return;
  // The host's value is a choice too: its close-up handler hears of it,
  // also of one that is refused (SetEditValueEx tells it only when asked).
  const bool tell = external && !FInSetEditValueEx;
  try {
    LookUpEditValue(value);
  } catch (...) {
    if (tell) DoFakeCloseUp(false);
    throw;
  }
  if (tell) DoFakeCloseUp(false);
}

TKyLookupValueStatus TKyCustomLookupComboBox::SetEditValueEx(const Variant& value, bool triggerOnCloseUp,
                                                             bool performLookup) {
  struct Inside {
    bool& flag;
    ~Inside() { flag = false; }
  } inside{FInSetEditValueEx};
  FInSetEditValueEx = true;
  FLookupValueChanged = false;
  if (performLookup) {
    SetEditValueFrom(value, true);
  } else if (!(FProperties.ReadOnly || IsBoundFieldReadOnly())) {
    // Taken as it is: no row is looked for, so none is remembered.
    BeforeSelectEntry();
    CancelTypingTimeout();
    FIsEditModified = false;
    FLookupRecord.clear();
    FLookupValueChanged = !IsVarSameValue(value, FEditValue) || value.VarType() != FEditValue.VarType();
    ShowValueText(IsEmptyValue(value) ? QString() : ToQString(VarToStr(value)));
    TakeEditValue(value);
  }
  const TKyLookupValueStatus status = FLookupValueChanged ? lvsChanged : lvsNotChanged;
  if (triggerOnCloseUp) DoFakeCloseUp(false);
  return status;
}

Variant TKyCustomLookupComboBox::EditValue() const {
  if (!FLookup->IsFreeEntry() || !FEditValue.StringValue()) return FEditValue;
  const String& text = *FEditValue.StringValue();
  if (text.find_first_of(u"%[]_") != String::npos || !FLookup->HasDisplayValue()) return FEditValue;
  const TKyDataSourceInfo* source = FLookup->GetActiveDataSource();
  return source && !IsDistinctLookupPossible(FEditValue, *source) ? Variant::Null() : FEditValue;
}

void TKyCustomLookupComboBox::LookUpEditValue(const Variant& value) {
  CancelTypingTimeout();
  FIsEditModified = false;
  BeforeSelectEntry();
  if (IsEmptyValue(value)) {
    FLookupRecord.clear();
    ShowValueText(QString());
    TakeEditValue(value);
    return;
  }
  const Variant oldValue = FEditValue;
  const bool oldChanged = FLookupValueChanged;
  // A distinct lookup of the value finds its row.
  FEditValue = value;
  FExternalSetEditValue = true;
  try {
    PerformLookup(false, -1);
  } catch (...) {
    FExternalSetEditValue = false;
    FEditValue = oldValue;
    throw;
  }
  FExternalSetEditValue = false;
  TKyGrid* grid = FLookup->Grid();
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  const Int64 recNo = grid->GetNodeRecNo(grid->ActiveNode());
  if (recNo > 0 && provider && IsVarSameValue(provider->GetResultValue(Integer(recNo)), value)) {
    FEditValue = oldValue;
    SelectLookupItem(recNo, dsmExternal);
    return;
  }
  if (FLookup->IsFreeEntry()) {
    FLookupValueChanged = FLookupValueChanged || !IsVarSameValue(oldValue, value);
    FLookupRecord = {value};
    ShowValueText(ToQString(VarToStr(value)));
    FEditValue = oldValue;
    TakeEditValue(value);
    return;
  }
  FEditValue = oldValue;
  FLookupValueChanged = oldChanged;
  throw EcxEditValidationError(String(SNotInList));
}
