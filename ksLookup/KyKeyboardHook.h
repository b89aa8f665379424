// The lookup combo boxes' keyboard hook: an application event filter on the
// GUI thread that tracks Shift, Ctrl and Alt, tells every live combo box of
// a change (through the list of the lookup's globals), and turns
// Shift/Ctrl/Alt with a letter or digit into a global shortcut for the
// focused combo box (the host's handler in the globals' registry).
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/gui/QtShiftState.h"

class QWidget;

// The modifier keys: the platform's shift-state bits.
using TKyShiftState = TShiftState;

// A key code ("0".."9", "A".."Z") with the modifiers held.
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

class TKyCustomLookupComboBox;

class TKyKeyboardHook : public QObject {
  Q_OBJECT

 public:
  // Installs the filter on the application (once); UnInit removes it.
  static void Init();
  static void UnInit();
  static bool Installed();
  // The modifiers held, as the last modifier key event said.
  static TKyShiftState Shift();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TKyKeyboardHook() = default;
  // A key event travels from the window to the focused widget and up its
  // parents; the filter sees it at each stop but acts on it once.
  bool SeenBefore(QObject* watched, QEvent* event);
  void ModifierKey(int key, bool pressed, Qt::KeyboardModifiers modifiers);
  void ShortCutKey(int key, Qt::KeyboardModifiers modifiers);
  const QEvent* FLastEvent = nullptr;
  QPointer<QObject> FLastReceiver;
};
