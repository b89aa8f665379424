// The lookup combo boxes' keyboard hook: an application event filter on the
// GUI thread that tracks Shift, Ctrl and Alt for every live combo box and
// turns Shift/Ctrl/Alt with a letter or digit into a global shortcut for
// the focused combo box. The combo boxes hear of a modifier change through
// a TKyShiftStateEvent sent to each of them in turn.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

// The modifier keys, as the bits of a 16-bit set.
using TKyShiftState = std::uint16_t;
inline constexpr TKyShiftState ssShift = 1;
inline constexpr TKyShiftState ssAlt = 2;
inline constexpr TKyShiftState ssCtrl = 4;

// A key code ("0".."9", "A".."Z") with the modifiers held.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The modifiers of a Qt modifier set that a lookup tracks.
TKyShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// Sent to every registered combo box when the modifiers held change.
class TKyShiftStateEvent : public QEvent {
 public:
  explicit TKyShiftStateEvent(TKyShiftState state) : QEvent(EventType()), State(state) {}
  static QEvent::Type EventType();
  TKyShiftState State;
};

// Every combo box that has a window, in order of registration, without
// duplicates. A combo box that goes away is dropped by itself.
class TKyGlobalLookupComboBoxList {
 public:
  void RegisterControl(QObject* control);
  void UnregisterControl(QObject* control);
  int Count() const;
  // Sends the state to every registered combo box in list order, each
  // handling it before the next hears of it.
  void BroadcastShiftStateChange(TKyShiftState state);

 private:
  std::vector<QPointer<QObject>> List;
};

// True while any lookup popup shows; the modifier broadcasts pause then.
extern bool KyGlobalPopupShowing;
extern TKyGlobalLookupComboBoxList* KyGlobalLookupComboBoxList;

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
  // The host's shortcut handler: the focused combo box and the shortcut.
  static std::function<void(TKyCustomLookupComboBox*, TShortCut)> OnGlobalShortCut;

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
