#include "ksLookup/KyKeyboardHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "ksLookup/KyLookupComboBox.h"

namespace {
TKyKeyboardHook* Hook = nullptr;
TKyShiftState HeldShift = 0;
}  // namespace

void TKyKeyboardHook::Init() {
  HeldShift = 0;
  if (Hook || !qApp) return;
  Hook = new TKyKeyboardHook();
  qApp->installEventFilter(Hook);
}

void TKyKeyboardHook::UnInit() {
  if (!Hook) return;
  if (qApp) qApp->removeEventFilter(Hook);
  delete Hook;
  Hook = nullptr;
}

bool TKyKeyboardHook::Installed() { return Hook != nullptr; }

TKyShiftState TKyKeyboardHook::Shift() { return HeldShift; }

bool TKyKeyboardHook::SeenBefore(QObject* watched, QEvent* event) {
  const bool again = [&] {
    if (event != FLastEvent || FLastReceiver.isNull()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    if (auto* last = qobject_cast<QWidget*>(FLastReceiver.data())) return last != widget && widget->isAncestorOf(last);
    if (auto* window = qobject_cast<QWindow*>(FLastReceiver.data())) return widget->window()->windowHandle() == window;
    return false;
  }();
  FLastEvent = event;
  FLastReceiver = watched;
  return again;
}

bool TKyKeyboardHook::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  if (SeenBefore(watched, event)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  if (code == Qt::Key_Shift || code == Qt::Key_Control || code == Qt::Key_Alt) {
    // An auto-repeated modifier changes nothing; its release is the key's.
    if (!key->isAutoRepeat()) ModifierKey(code, type == QEvent::KeyPress, key->modifiers());
  } else if (type == QEvent::KeyPress && ((code >= Qt::Key_0 && code <= Qt::Key_9) || (code >= Qt::Key_A && code <= Qt::Key_Z))) {
    // A shortcut fires on the press and on each auto-repeat, never on the
    // release, which would fire it a second time.
    ShortCutKey(code, key->modifiers());
  }
  return false;
}

void TKyKeyboardHook::ModifierKey(int key, bool pressed, Qt::KeyboardModifiers modifiers) {
  // The event's own modifiers say what else is held (a release missed while
  // another program had the keyboard heals here); the key itself is
  // reported before or after its own change depending on the platform, so
  // its bit follows the press or release.
  const TKyShiftState bit = key == Qt::Key_Shift ? ssShift : key == Qt::Key_Control ? ssCtrl : ssAlt;
  TKyShiftState state = ShiftStateOf(modifiers);
  state = pressed ? TKyShiftState(state | bit) : TKyShiftState(state & ~bit);
  if (state == HeldShift) return;
  HeldShift = state;
  if (!KyGlobalPopupShowing) KyGlobalLookupComboBoxList().BroadcastShiftStateChange(state);
}

void TKyKeyboardHook::ShortCutKey(int key, Qt::KeyboardModifiers modifiers) {
  const TKyShiftState state = ShiftStateOf(modifiers);
  const TKyGlobalShortCutHandler& handler = KyGlobalEventHandlerRegistry().Get(gehOnGlobalShortCut).ShortCut;
  if (state == 0 || !handler) return;
  TShortCut shortCut = TShortCut(key);
  if (state & ssShift) shortCut |= scShift;
  if (state & ssCtrl) shortCut |= scCtrl;
  if (state & ssAlt) shortCut |= scAlt;
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return;
  // The inner edit of a popup edit stands for the edit itself.
  auto* combo = qobject_cast<TKyCustomLookupComboBox*>(focused);
  if (!combo) {
    combo = qobject_cast<TKyCustomLookupComboBox*>(focused->parentWidget());
    if (combo && combo->InnerEdit() != focused) combo = nullptr;
  }
  if (combo) handler(combo, shortCut);
}
