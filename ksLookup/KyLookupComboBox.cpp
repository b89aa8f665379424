/*
 * Builds the control side of the lookup combo box. The constructor wires the lookup's popup window
 * and grid into the popup edit and registers the box for the provider's fetch callbacks and in the
 * global list; the destructor undoes both. Button presses are dispatched by tag, and the host's
 * and registry's handlers run before the filter dialog. BeforeSelectEntry saves the value before a
 * choice, NotifyCloseUp tells the host, and an EAbort or an Undo inside that handler restores the
 * saved value. The caption label and the left-placed control-menu button are laid out again on
 * move, resize, parent and visibility changes.
 */
#include "ksLookup/KyLookupComboBox.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/core/ksLabelGeometry.h"
#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGlyphs.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyPopupWindow.h"
#include "platform/db/Field.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

TKyCustomLookupComboBox::TKyCustomLookupComboBox(QWidget* parent)
    : TPopupEdit(parent), FEditLabelProps(std::make_unique<TKyEditLabel>(this)) {
  // The popup edit's own arrow gives way to the tagged drop-down button the
  // data source asks for.
  SetButtonVisible(0, false);
  resize(width(), 19 + 4);
  FLookup = std::make_unique<TksKyLookup>(this);
  TKyPopupEditPopupWindow* popup = FLookup->PopupWindow();
  SetPopupControl(popup);
  // Keys reaching the open popup come here first: navigation, selection,
  // and typing that goes on in the edit.
  popup->setFocusPolicy(Qt::StrongFocus);
  popup->installEventFilter(this);
  popup->OnRefresh = [this] {
    // A reload failure is told to the user through the editor's guard, not thrown into the event
    // loop; a missing or inactive provider is left alone.
    RunGuarded([&] {
      if (IKyDataProviderEx* provider = FLookup->GetDataProvider(); provider && provider->GetActive()) provider->Reload();
    });
  };
  TKyGrid* grid = FLookup->Grid();
  grid->OnRowClick = [this](TKyGrid*, Int64 recNo) {
    RunGuarded([&] { SelectLookupItem(recNo, dsmMouseSelect); });
  };
  // The sort direction the user gives the key column is kept in KeyOrder.
  grid->OnKeyOrder = [this](TKySortDirection direction) { KeyOrder = direction; };
  grid->OnClickFailed = [this](std::exception_ptr error) { TellFailure(error); };
  grid->OnUserSort = [this](TKyGrid*, Qt::KeyboardModifiers) {
    // Queued so that FitPopup runs from the event loop after the sort handler has returned, and
    // only while the popup is open. With the box as context object, the call is dropped if the box
    // is gone by then.
    if (DroppedDown()) QMetaObject::invokeMethod(this, [this] { FitPopup(); }, Qt::QueuedConnection);
  };
  ConnectGuarded(InnerEdit(), &QLineEdit::textChanged, [this] {
    if (OnChange) OnChange(this);
  });
  SetTypingTimer(std::make_unique<TKyQtTypingTimer>());
  // The QPointer turns null when the box is destroyed, so a fetch callback that reaches this
  // Window afterwards does nothing.
  struct Window : IKyLookupWindow {
    QPointer<TKyCustomLookupComboBox> Box;
    void FetchStopped(Int64 fetched, Int64 total) override {
      if (Box) Box->FetchStopButton(fetched, total);
    }
    void DropDownRowsFetched(Int64, Int64) override {
      if (Box) Box->CalculateSize();
    }
  };
  auto window = std::make_shared<Window>();
  window->Box = this;
  FLookupWindow = window;
  FLookupWindowHandle = KyRegisterLookupWindow(FLookupWindow);
  KyGlobalLookupComboBoxList().RegisterControl(this);
}

TKyCustomLookupComboBox::~TKyCustomLookupComboBox() {
  // The pending typed search is cancelled first, so no timed lookup can fire into a box being torn
  // down.
  CancelTypingTimeout();
  KyUnregisterLookupWindow(FLookupWindowHandle);
  // Destroyed after the library stopped (a host that finalizes before its
  // form goes): there is no list left to leave.
  if (TKyGlobalLookupComboBoxList* list = KyGlobalLookupComboBoxListIfStarted()) list->UnregisterControl(this);
  // A box destroyed while dropped down never reaches DoCloseUp, so the global popup flag is
  // cleared here instead.
  if (DroppedDown()) KyGlobalPopupShowing = false;
  // The label is parented to the box's parent, not to the box, so it is not deleted with the box.
  // The QPointer is null when there is no label or it is already gone.
  delete FEditLabelCtrl.data();
}

// A null parent changes nothing. An open popup is closed first so the grid is not moved while it
// is shown in it. The parent's own layout is reused, or it gets a margin-less vertical one.
void TKyCustomLookupComboBox::DetachGrid(QWidget* parent) {
  if (!parent) return;
  if (DroppedDown()) CloseUp(crClose);
  TKyGrid* grid = FLookup->Grid();
  grid->SetDetached(true);
  if (!parent->layout()) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  parent->layout()->addWidget(grid);
  grid->Setup();
  grid->show();
  // A detached grid leaves nothing to drop down or filter, so both buttons are hidden.
  DeleteTaggedButton(cTagDropDownButton);
  DeleteTaggedButton(cTagCustomButton);
}

// Does nothing unless the grid is detached. The grid leaves its host's layout, goes back into the
// popup as the first widget with stretch 1, and the lookup rebuilds its columns and buttons for
// the data source.
void TKyCustomLookupComboBox::ReattachGrid() {
  TKyGrid* grid = FLookup->Grid();
  if (!grid->Detached()) return;
  TKyPopupEditPopupWindow* popup = FLookup->PopupWindow();
  if (QWidget* host = grid->parentWidget(); host && host->layout()) host->layout()->removeWidget(grid);
  grid->setParent(popup);
  static_cast<QBoxLayout*>(popup->layout())->insertWidget(0, grid, 1);
  grid->SetDetached(false);
  grid->Setup();
  FLookup->RebuildForDataSource();
}

bool TKyCustomLookupComboBox::IsBoundFieldReadOnly() const { return BoundField && BoundField->ReadOnly(); }

void TKyCustomLookupComboBox::StyleFontChanged() { FLookup->Grid()->setFont(font()); }

int TKyCustomLookupComboBox::LookupButtonWidth() const {
  for (int i = 0; i < ButtonCount(); ++i)
    if (ButtonVisible(i)) return Button(i)->width();
  return 0;
}

void TKyCustomLookupComboBox::SetLookupButtonWidth(int value) {
  if (value <= 0) return;
  // Hidden buttons get the width too, so a button shown later matches. The control button is then
  // placed again, because the widths changed the layout.
  for (int i = 0; i < ButtonCount(); ++i) SetButtonWidth(i, value);
  PlaceLeftButtons();
}

void TKyCustomLookupComboBox::DoInitPopup() {
  StyleFontChanged();
  FLookup->Grid()->Setup();
  // Each opening starts with the lookup value counted as unchanged.
  FLookupValueChanged = false;
  KyGlobalPopupShowing = true;
  // Without fetching and without rows, the panel alone shows.
  IKyDataProviderEx* provider = FLookup->GetDataProvider();
  // With no provider the grid is shown. Panel-only needs a provider that has stopped fetching and
  // holds zero rows.
  FLookup->PopupWindow()->SetPanelOnly(provider && !provider->GetIsFetching() && provider->GetRecordCount() == 0);
  if (OnInitPopup) OnInitPopup(this);
}

void TKyCustomLookupComboBox::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TKyCustomLookupComboBox::DoCloseUp(TcxEditCloseUpReason reason) {
  KyGlobalPopupShowing = false;
  // The user closed the list: a search still waiting for the typing delay
  // runs without dropping it down again (it keeps the rows current for an
  // Enter that follows).
  if (reason == crClose || reason == crCancel) FTimerDropsDown = false;
  // Closed without a choice (Escape, F4, the arrow, a click elsewhere):
  // the typed text does not stay to be taken by the next Tab.
  if (FIsEditModified && !FInSelection && !FDontResetEditValue && !FClosingForFocusChange && !FLookup->IsFreeEntry())
    ResetEditValue();
  FLookup->Grid()->DroppedDownByUserTyping = false;
  NotifyCloseUp();
}

void TKyCustomLookupComboBox::focusOutEvent(QFocusEvent* event) { TPopupEdit::focusOutEvent(event); }

void TKyCustomLookupComboBox::DoButtonDown(int visibleIndex) {
  RunGuarded([&] { ButtonDown(visibleIndex); });
}

// The visible index is mapped to a real button index. For example, with button 0 hidden and
// buttons 1 and 2 shown, visibleIndex 1 gives index 2. An index past the shown buttons does
// nothing.
void TKyCustomLookupComboBox::ButtonDown(int visibleIndex) {
  int index = -1;
  for (int i = 0, visible = 0; i < ButtonCount(); ++i) {
    if (!ButtonVisible(i)) continue;
    if (visible++ == visibleIndex) index = i;
  }
  if (index < 0) return;
  switch (ButtonTag(index)) {
    case cTagDropDownButton:
      if (DroppedDown()) {
        CloseUp(crClose);
      } else {
        InnerEdit()->setFocus();
        DropDownLookup();
      }
      return;
    case cTagControlButton:
      ShowControlMenu(true);
      return;
    case cTagFetchStopButton: {
      // FetchStopRecord is shown with thousands grouping, for example 1500 as 1,500.
      const String count = FormatFloat(u"#,##0", double(FProperties.FetchStopRecord));
      ShowMessage(ToQString(Format(SFetchStopped, {count})));
      return;
    }
    default:
      break;
  }
  // The host's veto and handlers receive the visible index, not the real one.
  bool allowDefault = true;
  if (OnBeforeButtonClick) OnBeforeButtonClick(this, visibleIndex, allowDefault);
  if (!allowDefault) return;
  const TKyGlobalEventHandlerRegistry::TEventHandler& global = KyGlobalEventHandlerRegistry().Get(gehPropertiesOnButtonClick);
  // An overriding registry handler replaces the box's own handler and the filter dialog.
  if (global.Assigned() && global.Mode == ghmOverride) {
    global.ButtonClick(this, visibleIndex);
    return;
  }
  bool handled = false;
  if (OnButtonClick) {
    OnButtonClick(this, visibleIndex);
    handled = true;
  }
  if (global.Assigned()) {
    global.ButtonClick(this, visibleIndex);
    handled = true;
  }
  // The filter dialog opens only for the custom button, and only when no handler ran.
  if (!handled && ButtonTag(index) == cTagCustomButton) EditFilter();
}

void TKyCustomLookupComboBox::EditFilter() {
  const TKyDataSourceInfo* dataSource = FLookup->GetActiveDataSource();
  if (!dataSource) return;
  // The dialog starts on the active source's definition and the current value as its key.
  TKyFilter filter(u"", u"");
  filter.DataSource = *dataSource;
  filter.Key.Value = FEditValue;
  bool takeKey = false;
  try {
    takeKey = TKyFilterDialogForm::EditFilter(window(), filter, &font(), true, nullptr, this);
  } catch (const Exception& e) {
    // A source the dialog cannot filter: the user hears why.
    ShowMessage(ToQString(e.Message()));
    return;
  }
  if (!takeKey) return;
  // The combo box could not find the chosen row itself: the key is the value.
  try {
    SetEditValue(filter.Key.Value);
  } catch (const EcxEditValidationError&) {
    // Not in this box's list: the value stays as it was.
  }
}

// Handlers get a copy of the active source, so what they change in it does not reach the lookup.
void TKyCustomLookupComboBox::DoLookupEdit() {
  const TKyDataSourceInfo* active = FLookup->GetActiveDataSource();
  if (!active) return;
  TKyDataSourceInfo dataSource = *active;
  const TKyGlobalEventHandlerRegistry::TEventHandler& global = KyGlobalEventHandlerRegistry().Get(gehPropertiesOnLookupEdit);
  if (global.Assigned() && global.Mode == ghmOverride) {
    global.LookupEdit(this, &dataSource);
    return;
  }
  if (OnLookupEdit) OnLookupEdit(this, &dataSource);
  if (global.Assigned()) global.LookupEdit(this, &dataSource);
}

void TKyCustomLookupComboBox::DoFakeCloseUp(bool forceLookupValueChanged) {
  // With no handler the choice counts as told, so the next choice saves the value again.
  if (!OnCloseUpEvent) {
    FChoiceUntold = false;  // nobody to refuse it
    return;
  }
  if (forceLookupValueChanged) FLookupValueChanged = true;
  NotifyCloseUp();
}

void TKyCustomLookupComboBox::NotifyCloseUp() {
  // The host has heard of the choice, also when its handler failed: a
  // later refusal goes back to this one, not past it.
  TScopeExit told([this] { FChoiceUntold = false; });
  if (!OnCloseUpEvent) return;
  // While the handler runs, Undo knows it is inside it. The flag records whether the handler
  // already undid, so a handler that calls Undo and then raises EAbort does not undo twice. Other
  // exceptions pass on to the caller.
  TRestoreValue<bool> inside(FInCloseUpEvent, true);
  FUndoCalledDuringCloseUp = false;
  try {
    OnCloseUpEvent(this);
  } catch (const EAbort&) {
    // The host refused the choice.
    if (!FUndoCalledDuringCloseUp) Undo();
  }
}

// Several choices made before the host hears of them save only the first old value. For example,
// with A chosen, then B, then C, an Undo returns to A.
void TKyCustomLookupComboBox::BeforeSelectEntry() {
  // Choices the host has not heard of yet go back together: Undo returns
  // to the value it last heard of.
  if (FChoiceUntold) return;
  FOldLookupValue = {FEditValue, FromQString(FValueText), false};
  FOldLookupRecord = FLookupRecord;
  FChoiceUntold = true;
}

void TKyCustomLookupComboBox::Undo() {
  if (!FInCloseUpEvent) {
    InnerEdit()->undo();
    return;
  }
  FUndoCalledDuringCloseUp = true;
  // A close without a choice has nothing to take back.
  if (!FChoiceUntold) return;
  // The pending typed search is cancelled so it cannot overwrite the restored text. Row, text and
  // value are restored in that order; TakeEditValue tells OnEditValueChanged only when the value
  // differs.
  CancelTypingTimeout();
  FLookupRecord = FOldLookupRecord;
  ShowValueText(ToQString(FOldLookupValue.DisplayValue));
  TakeEditValue(FOldLookupValue.ResultValue);
  FIsEditModified = false;
  FLookupValueChanged = false;
}

void TKyCustomLookupComboBox::SetEditLabel(const TKyEditLabel* value) {
  if (value) FEditLabelProps->Assign(value);
}

// Caption layout held back while loading is done now.
void TKyCustomLookupComboBox::Loaded() {
  FLoading = false;
  if (FEditLabelProps->Visible()) EditLabelChanged();
}

void TKyCustomLookupComboBox::Assign(const TKyCustomLookupComboBox* source) {
  if (!source) return;
  FFocusNextOnEnter = source->FFocusNextOnEnter;
  FEditLabelProps->Assign(source->FEditLabelProps.get());
}

void TKyCustomLookupComboBox::EditLabelChanged() {
  if (FLoading || !FEditLabelProps) return;
  // No label control is made until the caption is visible. Once made, it is kept and only hidden.
  if (!FEditLabelProps->Visible() && !FEditLabelCtrl) return;
  if (!FEditLabelCtrl) {
    FEditLabelCtrl = new TKycxLabel(parentWidget());
    FEditLabelCtrl->setLayoutDirection(layoutDirection());
    FEditLabelCtrl->setEnabled(isEnabled());
    FEditLabelCtrl->resize(FEditLabelCtrl->width(), height());
  }
  TKycxLabel* label = FEditLabelCtrl;
  // The label is a sibling of the box, so it follows the box to a new parent.
  if (label->parentWidget() != parentWidget()) label->setParent(parentWidget());
  label->setBuddy(this);
  label->setVisible(FEditLabelProps->Visible() && !isHidden());
  if (FEditLabelProps->Color() == clDefault) {
    label->setAutoFillBackground(false);
    label->setPalette(QPalette());
  } else {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ToQColor(FEditLabelProps->Color()));
    label->setPalette(palette);
  }
  // A label of its own colour paints it unless it is transparent.
  label->setAutoFillBackground(FEditLabelProps->Color() != clDefault && !FEditLabelProps->Transparent());
  label->setFont(FEditLabelProps->Font());
  label->SetCaption(FEditLabelProps->Caption());
  label->SetAutoSize(FEditLabelProps->AutoSize());
  // The gap is always three pixels: Spacing is kept for the form only.
  PositionLabel(label, FEditLabelProps->Position(), 3);
  label->update();
}

void TKyCustomLookupComboBox::PositionLabel(QLabel* label, TKyEditLabelPosition position, int spacing) {
  // The position's value indexes this table, so the enum's order is taken as left, above, right,
  // below.
  static constexpr TkscxLabelPosition sides[] = {lpoLeft, lpoAbove, lpoRight, lpoBelow};
  const QRect r = geometry();
  const TksPoint at = EditLabelPlace(sides[position], spacing, TksBounds{r.x(), r.y(), r.width(), r.height()},
                                     label->width(), label->height());
  label->move(at.X, at.Y);
}

void TKyCustomLookupComboBox::LayOutLabelIfVisible() {
  if (FEditLabelProps && FEditLabelProps->Visible()) EditLabelChanged();
}

void TKyCustomLookupComboBox::moveEvent(QMoveEvent* event) {
  TPopupEdit::moveEvent(event);
  LayOutLabelIfVisible();
}

void TKyCustomLookupComboBox::resizeEvent(QResizeEvent* event) {
  TPopupEdit::resizeEvent(event);
  PlaceLeftButtons();
  LayOutLabelIfVisible();
}

void TKyCustomLookupComboBox::changeEvent(QEvent* event) {
  TPopupEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) StyleFontChanged();
  if (!FEditLabelCtrl) return;
  if (event->type() == QEvent::EnabledChange) FEditLabelCtrl->setEnabled(isEnabled());
  if (event->type() == QEvent::LayoutDirectionChange) FEditLabelCtrl->setLayoutDirection(layoutDirection());
}

bool TKyCustomLookupComboBox::event(QEvent* event) {
  const bool result = TPopupEdit::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
      // A caption that follows its parent's font takes the new parent's font.
      if (parentWidget() && FEditLabelProps->ParentFont()) {
        const QFont parentFont = parentWidget()->font();
        FEditLabelProps->FFont = parentFont;
        FEditLabelProps->FParentFont = true;
      }
      if (FEditLabelCtrl) EditLabelChanged();
      break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      // The label is shown or hidden with the box, but only while the caption is visible.
      if (FEditLabelCtrl) FEditLabelCtrl->setVisible(FEditLabelProps->Visible() && !isHidden());
      break;
    default:
      break;
  }
  return result;
}

int TKyCustomLookupComboBox::GetButtonIndex(int tag) const {
  for (int i = 0; i < ButtonCount(); ++i)
    if (ButtonTag(i) == tag && ButtonVisible(i)) return i;
  return -1;
}

int TKyCustomLookupComboBox::VisibleButtonCount() const {
  int count = 0;
  for (int i = 0; i < ButtonCount(); ++i) count += ButtonVisible(i) ? 1 : 0;
  return count;
}

int TKyCustomLookupComboBox::AddTaggedButton(TcxEditButtonKind kind, int tag, const QIcon& glyph) {
  int index = -1;
  // The search starts at 1 because button 0 is the popup edit's own arrow, hidden in the
  // constructor and never reused. A hidden button of the same tag is shown again instead of adding
  // another; the glyph is set only on a new button.
  for (int i = 1; i < ButtonCount() && index < 0; ++i)
    if (ButtonTag(i) == tag && !ButtonVisible(i)) index = i;
  if (index < 0) {
    index = AddButton(kind, tag);
    if (!glyph.isNull()) Button(index)->setIcon(glyph);
  }
  SetButtonVisible(index, true);
  PlaceLeftButtons();
  return index;
}

void TKyCustomLookupComboBox::DeleteTaggedButton(int tag) {
  // Buttons are only hidden, so AddTaggedButton can bring them back.
  for (int i = 1; i < ButtonCount(); ++i)
    if (ButtonTag(i) == tag && ButtonVisible(i)) SetButtonVisible(i, false);
  PlaceLeftButtons();
}

void TKyCustomLookupComboBox::PlaceLeftButtons() {
  const int index = GetButtonIndex(cTagControlButton);
  if (index < 0) return;
  // The popup edit put it among the right-hand buttons: take it out, close
  // the gap it leaves and start the editor right of it, all inside the
  // frame the popup edit draws.
  QToolButton* button = Button(index);
  const int w = button->width();
  const int f = FrameWidth();
  int rightEdge = width() - f;
  for (int i = 0; i < ButtonCount(); ++i) {
    if (i == index || !ButtonVisible(i)) continue;
    QToolButton* other = Button(i);
    if (other->x() < button->x()) other->move(other->x() + w, other->y());
    rightEdge = std::min(rightEdge, other->x());
  }
  const int left = f + w + 1;
  InnerEdit()->setGeometry(left, f, std::max(0, rightEdge - left), std::max(0, height() - 2 * f));
  button->move(f, f);
}

void TKyCustomLookupComboBox::ShiftStateChanged(Word state) {
  // Both Ctrl and Shift must be down. Any other state, or a disabled or open box, hides the
  // control-menu button.
  const bool menuKeys = (state & ssShift) && (state & ssCtrl);
  if (menuKeys && isEnabled() && !DroppedDown()) {
    if (GetButtonIndex(cTagControlButton) < 0) AddTaggedButton(bkGlyph, cTagControlButton, KyGlyph(kgControlButton));
  } else if (GetButtonIndex(cTagControlButton) >= 0) {
    DeleteTaggedButton(cTagControlButton);
  }
}
