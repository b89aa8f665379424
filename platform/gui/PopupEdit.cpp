/*
 * Implements the popup edit: a frameless QLineEdit and a row of tool buttons drawn inside one
 * line-edit frame, plus a Qt::Popup frame that hosts a control under the editor. Events of the
 * inner editor, the popup and the popup control's widgets all reach eventFilter, which runs
 * FilterEvent inside RunGuarded, so what a handler raises is shown and stops there. Keys go by
 * state: with the popup open PopupKey may close or move it, and with it closed the clear key, F4
 * or Alt+Down and the in-place keys act. DropDown and CloseUp bracket the virtual hooks
 * DoInitPopup, DoPopup and DoCloseUp. A registry of edit-properties factories closes the file.
 */
#include "platform/gui/PopupEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NamedFactories.h"

// The focus proxy hands focus given to the widget on to the line edit, and the two filters make
// FilterEvent see the inner editor's and the popup's events; the popup's 1-pixel margins keep its
// box frame visible around the control.
TPopupEdit::TPopupEdit(QWidget* parent)
    : QWidget(parent), FInnerEdit(new QLineEdit(this)), FPopup(new QFrame(this, Qt::Popup)) {
  setFocusProxy(FInnerEdit);
  FInnerEdit->setFrame(false);
  setFocusPolicy(Qt::StrongFocus);
  FInnerEdit->installEventFilter(this);
  FPopup->setFrameShape(QFrame::Box);
  FPopup->installEventFilter(this);
  auto* layout = new QVBoxLayout(FPopup);
  layout->setContentsMargins(1, 1, 1, 1);
  // textEdited fires only for typing, never for setText, so the recasing below does not call
  // itself again. With ecUpperCase, typing "abc" with the cursor at 3 sets "ABC" and puts the
  // cursor back at 3, since setText would move it to the end; ChangeHandler then gets the cased
  // text.
  ConnectGuarded(FInnerEdit, &QLineEdit::textEdited, [this](const QString& text) {
    if (CharCase == TEditCharCase::ecNormal) {
      ChangeHandler(text);
      return;
    }
    const QString cased = CharCase == TEditCharCase::ecUpperCase ? text.toUpper() : text.toLower();
    if (cased != text) {
      const int cursor = FInnerEdit->cursorPosition();
      FInnerEdit->setText(cased);
      FInnerEdit->setCursorPosition(cursor);
    }
    ChangeHandler(cased);
  });
  // Added first, so it is button 0, which DoButtonDown treats as the drop-down arrow.
  AddButton(bkDown);
  resize(160, 24);
}

TPopupEdit::~TPopupEdit() = default;

void TPopupEdit::SetText(const QString& text) {
  // The comparison leaves an unchanged text alone, so its cursor stays where it is.
  if (FInnerEdit->text() != text) FInnerEdit->setText(text);
}

int TPopupEdit::AddButton(TcxEditButtonKind kind, int tag) {
  auto* button = new QToolButton(this);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  if (kind == bkDown) button->setArrowType(Qt::DownArrow);
  if (kind == bkEllipsis) button->setText(QStringLiteral("..."));
  const int index = int(FButtons.size());
  // The visible index is worked out at click time, because hiding buttons shifts it: with buttons
  // 0, 1 and 2 and button 1 hidden, a click on button 2 passes visible index 1.
  ConnectGuarded(button, &QToolButton::clicked, [this, index] {
    const int visible = VisibleIndexOf(index);
    if (visible >= 0) DoButtonDown(visible);
  });
  FButtons.push_back(button);
  FTags.push_back(tag);
  LayoutButtons();
  return index;
}

void TPopupEdit::SetButtonVisible(int index, bool visible) {
  FButtons.at(size_t(index))->setVisible(visible);
  // The flag is read by ButtonVisible, since isVisible is false for every button until the editor
  // itself shows.
  FButtons.at(size_t(index))->setProperty("shown", visible);
  LayoutButtons();
}

void TPopupEdit::SetButtonGlyph(int index, const QIcon& glyph) {
  QToolButton* button = FButtons.at(size_t(index));
  button->setText(QString());
  button->setIcon(glyph);
}

void TPopupEdit::SetReadOnly(bool value) {
  // Closing first reports crCancel for an open popup before editing is barred.
  if (value) CloseUp(crCancel);
  FInnerEdit->setReadOnly(value);
  for (QToolButton* button : FButtons) button->setEnabled(!value);
  // Read-only, the value stands on the ground of a disabled editor; else
  // the inner editor takes its colours from the editor again.
  FInnerEdit->setPalette(QPalette());
  update();
  if (value) {
    QPalette palette = FInnerEdit->palette();
    const QBrush ground = palette.brush(QPalette::Disabled, QPalette::Window);
    palette.setBrush(QPalette::Active, QPalette::Base, ground);
    palette.setBrush(QPalette::Inactive, QPalette::Base, ground);
    FInnerEdit->setPalette(palette);
  }
}

void TPopupEdit::SetButtonWidth(int index, int width) {
  (void)FButtons.at(size_t(index));
  if (FWidths.size() <= size_t(index)) FWidths.resize(size_t(index) + 1, 0);
  FWidths[size_t(index)] = std::max(0, width);
  LayoutButtons();
}

bool TPopupEdit::ButtonVisible(int index) const {
  // Asked of the flag, not of the widget, so it holds before the edit shows.
  const QVariant shown = FButtons.at(size_t(index))->property("shown");
  // A button that SetButtonVisible never touched has no property, an invalid QVariant, and counts
  // as visible.
  return !shown.isValid() || shown.toBool();
}

int TPopupEdit::ButtonTag(int index) const { return FTags.at(size_t(index)); }

int TPopupEdit::VisibleIndexOf(int index) const {
  if (!ButtonVisible(index)) return -1;
  int visible = 0;
  // Counts the visible buttons before index: with button 0 hidden, button 2 gets 1.
  for (int i = 0; i < index; ++i) visible += ButtonVisible(i) ? 1 : 0;
  return visible;
}

int TPopupEdit::FrameWidth() const { return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this); }

void TPopupEdit::LayoutButtons() {
  // The editor and its buttons share one frame.
  const int f = FrameWidth();
  const int h = qMax(0, height() - 2 * f);
  int right = width() - f;
  // Buttons are placed right to left, so the last added sits at the far right. For a 160 by 24
  // editor with frame 2: h = 20, a default button is max(16, 18) = 18 wide at x 140, and the inner
  // editor gets x 3 and width 140 - 2 - 1 = 137.
  for (int i = int(FButtons.size()) - 1; i >= 0; --i) {
    if (!ButtonVisible(i)) continue;
    const int own = FWidths.size() > size_t(i) ? FWidths[size_t(i)] : 0;
    const int w = own > 0 ? own : qMax(16, h - 2);
    right -= w;
    FButtons[size_t(i)]->setGeometry(right, f, w, h);
  }
  FInnerEdit->setGeometry(f + 1, f, qMax(0, right - f - 1), h);
}

void TPopupEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  // The panel takes the inner editor's palette, so the read-only ground set in SetReadOnly covers
  // the whole frame, buttons included.
  frame.palette = FInnerEdit->palette();
  frame.rect = rect();
  frame.lineWidth = FrameWidth();
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  if (FInnerEdit->hasFocus()) frame.state |= QStyle::State_HasFocus;
  if (ReadOnly()) frame.state |= QStyle::State_ReadOnly;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}

void TPopupEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutButtons();
}

void TPopupEdit::SetPopupControl(QWidget* control) {
  // The previous control is deleted. FPopupControl is a QPointer, so it reads as null if the
  // control is deleted elsewhere.
  if (FPopupControl) delete FPopupControl;
  FPopupControl = control;
  if (!control) return;
  FPopup->layout()->addWidget(control);
  // The popup's keys are seen before its widgets act on them (a list would
  // move its focus on Tab).
  control->installEventFilter(this);
  // Only the children that exist now get the filter; widgets added to the control later are not
  // filtered.
  for (QWidget* child : control->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool TPopupEdit::DroppedDown() const { return FPopup->isVisible(); }

void TPopupEdit::DropDown() {
  if (DroppedDown() || ReadOnly() || !isEnabled()) return;
  // DoInitPopup runs before the size is taken, so content it fills counts in the control's
  // sizeHint. The size grip is created once, the first time a sizeable popup drops down.
  DoInitPopup();
  if (PopupSizeable && !FSizeGrip) {
    FSizeGrip = new QSizeGrip(FPopup);
    FSizeGrip->resize(FSizeGrip->sizeHint());
  }
  if (FSizeGrip) FSizeGrip->setVisible(PopupSizeable);
  FPopup->resize(PopupSize());
  // For a 160-wide editor and a 240-wide popup, taRightJustify gives x = -80, so the popup reaches
  // out to the left while its right edge lines up with the editor's.
  const int x = PopupAlignment == taRightJustify ? width() - FPopup->width()
                : PopupAlignment == taCenter     ? (width() - FPopup->width()) / 2
                                                 : 0;
  FPopup->move(mapToGlobal(QPoint(x, height())));
  FPopup->show();
  if (FPopupControl) FPopupControl->setFocus();
  DoPopup();
}

QSize TPopupEdit::PopupSize() const {
  QSize size(width(), 200);
  if (FPopupControl) {
    const QSize hint = FPopupControl->sizeHint();
    // The content's hint plus 2 for the margins, capped: a hint of 100 gives 102, one of 400 gives
    // 300. Without a control the popup is 200 high.
    size.setHeight(qMin(hint.height() + 2, 300));
    if (DropDownAutoSize) size.setWidth(qMax(width(), hint.width() + 2));
  }
  return size;
}

void TPopupEdit::CloseUp(TcxEditCloseUpReason reason) {
  // hide() sends the popup's Hide event to FilterEvent at once. FClosing tells it this close is
  // already reported, and it also stops a CloseUp called from that event from closing twice.
  if (FClosing) return;
  FClosing = true;
  const bool wasOpen = DroppedDown();
  FPopup->hide();
  FClosing = false;
  // DoCloseUp and OnCloseUp run only when the popup really was open.
  if (!wasOpen) return;
  DoCloseUp(reason);
  if (OnCloseUp) OnCloseUp(this, reason);
}

void TPopupEdit::DoButtonDown(int visibleIndex) {
  // Only button 0 toggles. When it is hidden, VisibleIndexOf(0) is -1 and no click matches.
  if (VisibleIndexOf(0) != visibleIndex) return;
  if (DroppedDown()) {
    CloseUp(crClose);
  } else {
    DropDown();
  }
}

void TPopupEdit::ChangeHandler(const QString& text) {
  if (OnTextEdited) OnTextEdited(this, text);
}

Variant TPopupEdit::EditingValue() const { return Variant(FromQString(Text())); }

void TPopupEdit::SetEditingValue(const Variant& value) { SetText(ToQString(VarToStr(value))); }

bool TPopupEdit::PopupKey(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Escape:
      CloseUp(crCancel);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In a cell the chosen value is taken and the cell's editing ends.
      FUndoCalledDuringKeyDown = false;
      CloseUp(crEnter);
      if (InPlace() && !FUndoCalledDuringKeyDown) OnInPlaceExit(this, ieEnter);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
      FUndoCalledDuringKeyDown = false;
      CloseUp(crTab);
      if (InPlace()) {
        if (!FUndoCalledDuringKeyDown) OnInPlaceExit(this, back ? ieBacktab : ieTab);
      } else {
        // The Tab goes on to the next control.
        FInnerEdit->setFocus(Qt::TabFocusReason);
        focusNextPrevChild(!back);
      }
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Alt or Ctrl with arrows or pages is left to others, such as Alt+Up. Ctrl+Home and Ctrl+End
      // still reach MoveInPopup.
      if (modifiers & (Qt::AltModifier | Qt::ControlModifier)) return false;
      return MoveInPopup(key, modifiers);
    case Qt::Key_Home:
    case Qt::Key_End:
      if (modifiers & Qt::AltModifier) return false;
      return MoveInPopup(key, modifiers);
    default:
      return false;
  }
}

int ListMoveTarget(int key, Qt::KeyboardModifiers modifiers, int current, int rows, int page) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  int target = -2;
  switch (key) {
    case Qt::Key_Down: target = current < 0 ? 0 : current + 1; break;
    case Qt::Key_Up: target = current < 0 ? 0 : current - 1; break;
    case Qt::Key_PageDown: target = std::max(0, current) + page; break;
    case Qt::Key_PageUp: target = std::max(0, current) - page; break;
    case Qt::Key_End: target = control ? rows - 1 : -2; break;
    case Qt::Key_Home: target = control ? 0 : -2; break;
    default: break;
  }
  // With 10 rows, current 8 and page 5, PgDn gives 13, clamped to 9. Up from 0 gives -1, clamped
  // to 0. Home without Ctrl gives -2 and is not clamped.
  return target == -2 ? -2 : std::clamp(target, 0, std::max(rows - 1, 0));
}

bool TPopupEdit::InPlaceKey(int key, Qt::KeyboardModifiers modifiers) {
  // Ctrl and Alt combinations pass through unhandled, so Ctrl+Enter and the like reach the grid or
  // form.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnInPlaceExit(this, ieEnter);
      return true;
    case Qt::Key_Tab:
      OnInPlaceExit(this, (modifiers & Qt::ShiftModifier) ? ieBacktab : ieTab);
      return true;
    case Qt::Key_Backtab:
      OnInPlaceExit(this, ieBacktab);
      return true;
    case Qt::Key_Escape:
      OnInPlaceExit(this, ieEscape);
      return true;
    default:
      return false;
  }
}

bool TPopupEdit::RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (...) {
    TellFailure(std::current_exception());
    return false;
  }
}

void TPopupEdit::TellFailure(std::exception_ptr error) { ShowException(error); }

bool TPopupEdit::eventFilter(QObject* watched, QEvent* event) {
  bool filtered = false;
  if (RunGuarded([&] { filtered = FilterEvent(watched, event); })) return filtered;
  // After a failure, input events are swallowed so the widget does not act on input whose handling
  // broke; other events go on as usual.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

bool TPopupEdit::FilterEvent(QObject* watched, QEvent* event) {
  // The shared frame shows the focus.
  if (watched == FInnerEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // The line edit selects its text after this filter: undone once it has.
  if (watched == FInnerEdit && event->type() == QEvent::FocusIn && !AutoSelect)
    QMetaObject::invokeMethod(FInnerEdit, &QLineEdit::deselect, Qt::QueuedConnection);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Closing and moving keys come first. Keys that are neither, typed into the inner editor, fall
    // through to it while the popup is open.
    if (DroppedDown()) {
      if (PopupKey(key->key(), key->modifiers())) return true;
      // A character typed in the open popup (not into an editor of its own).
      const QString typed = key->text();
      if (watched != FInnerEdit && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
          !typed.isEmpty() && typed.at(0).isPrint() && TypeInPopup(typed))
        return true;
    } else if (watched == FInnerEdit) {
      if (!ClearKey.isEmpty() && !ReadOnly() &&
          QKeySequence(key->keyCombination()) == ClearKey) {
        ClearValue();
        return true;
      }
      if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
        DropDown();
        return true;
      }
      if (InPlace() && InPlaceKey(key->key(), key->modifiers())) return true;
    }
  }
  if (watched == FPopup && event->type() == QEvent::Resize && FSizeGrip) {
    // Keeps the grip in the popup's bottom-right corner and above the control the layout placed
    // there.
    FSizeGrip->move(FPopup->width() - FSizeGrip->width(), FPopup->height() - FSizeGrip->height());
    FSizeGrip->raise();
  }
  // A hide without FClosing did not come through CloseUp, for instance Qt closing the popup on a
  // click outside it. It is reported as crClose here, without CloseUp's checks.
  if (watched == FPopup && event->type() == QEvent::Hide && !FClosing) {
    // Closed from outside: a click elsewhere.
    DoCloseUp(crClose);
    if (OnCloseUp) OnCloseUp(this, crClose);
  }
  return QWidget::eventFilter(watched, event);
}

String TcxCustomEditProperties::GetDisplayText(const Variant& value, const TField*) const {
  return VarToStr(value);
}

std::vector<String> TcxCustomEditProperties::GetDisplayTexts(const std::vector<Variant>& values,
                                                             const TField* field) const {
  std::vector<String> texts;
  texts.reserve(values.size());
  // One GetDisplayText per value, in input order, so texts[i] belongs to values[i].
  for (const Variant& value : values) texts.push_back(GetDisplayText(value, field));
  return texts;
}

namespace {

TNamedFactories<TcxEditPropertiesFactory>& EditPropertiesClasses() {
  // A function-local static is built on first use, so registrations from other files' static
  // initializers find it ready.
  static TNamedFactories<TcxEditPropertiesFactory> classes;
  return classes;
}

}  // namespace

void RegisterEditPropertiesClass(const String& description, TcxEditPropertiesFactory factory) {
  EditPropertiesClasses().Register(description, std::move(factory));
}

void UnregisterEditPropertiesClass(const String& description) { EditPropertiesClasses().Unregister(description); }

std::vector<String> RegisteredEditPropertiesClasses() { return EditPropertiesClasses().Names(); }

TcxEditPropertiesRef CreateRegisteredEditProperties(const String& description) {
  const TcxEditPropertiesFactory* factory = EditPropertiesClasses().Find(description);
  // An unknown description yields an empty shared_ptr.
  return factory ? (*factory)() : nullptr;
}
