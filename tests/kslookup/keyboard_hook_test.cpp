// The keyboard hook: modifier broadcasts to every live combo box, global
// shortcuts for the focused combo box on press and auto-repeat only, the
// control-menu button on Ctrl+Shift, and combo boxes joining and leaving
// the list of live ones.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "ksLookup/KyLookupComboBox.h"
#include "tests/kslookup/kslookup_fixture.h"

using namespace kslookuptest;

namespace {

// Collects, in order, every shift state broadcast to it; a step expects an empty list when no
// broadcast should reach the listeners.
struct Recorder : IKyShiftStateListener {
  std::vector<TKyShiftState> States;
  void ShiftStateChanged(Word state) override { States.push_back(state); }
};

// Sends a key event the way the window system delivers it: through the
// application, so filters and propagation to the parents take part.
void Key(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool autoRepeat = false) {
  QKeyEvent event(type, key, mods, QString(), autoRepeat);
  QApplication::sendEvent(to, &event);
}

// Catches global shortcut calls in Calls for the life of the object, so each test sees only the
// calls its own keys caused.
struct ShortCuts {
  std::vector<std::pair<TKyCustomLookupComboBox*, TShortCut>> Calls;
  ShortCuts() {
    KyGlobalEventHandlerRegistry().RegisterHandler_PropertiesOnGlobalShortCut(
        [this](TKyCustomLookupComboBox* c, TShortCut s) { Calls.emplace_back(c, s); });
  }
  // The handler captures this, so it has to leave the registry before the object dies; a later
  // shortcut would otherwise call into a dead object.
  ~ShortCuts() { KyGlobalEventHandlerRegistry().UnregisterHandler(gehOnGlobalShortCut); }
};

}  // namespace

TEST(KeyboardHookTest, ModifierChangesAreBroadcastOncePerKeyAndNotWhilePopupShows) {
  ASSERT_TRUE(TKyKeyboardHook::Installed());
  Form form;
  auto* edit = new QLineEdit(&form);
  form.ShowActive();
  edit->setFocus();
  Recorder first, second;
  KyGlobalLookupComboBoxList().RegisterControl(&first);
  KyGlobalLookupComboBoxList().RegisterControl(&second);
  // Registering the same listener again must not add it twice: every step below expects exactly
  // one state per change, which a second entry would double.
  KyGlobalLookupComboBoxList().RegisterControl(&first);  // once only

  struct Step {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    bool popup;
    // Each listener gets these states for the step, in order; empty means no broadcast. For
    // example, releasing Shift while Ctrl and Shift are down gives {ssCtrl}, the state with the
    // released key dropped.
    std::vector<TKyShiftState> expected;
    bool repeat = false;
  };
  const Step steps[] = {
      {QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, false, {ssCtrl}},
      {QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, false, {ssShift | ssCtrl}},
      // Auto-repeat of a held modifier changes nothing.
      {QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, false, {}, true},
      // The release reports the modifiers as they were before it.
      {QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, false, {ssCtrl}},
      {QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier, true, {}},
      {QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, false, {ssCtrl}},
      // Ctrl went up while another program had the keyboard: the next
      // event's own modifiers tell.
      {QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, false, {ssShift}},
      {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, false, {0}},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    first.States.clear();
    second.States.clear();
    // The popup flag is set for this one event and cleared straight after, so only the Alt press
    // with a popup showing is silenced, and later steps, and later tests, run with it off.
    KyGlobalPopupShowing = step.popup;
    Key(edit, step.type, step.key, step.mods, step.repeat);
    KyGlobalPopupShowing = false;
    EXPECT_EQ(first.States, step.expected);
    EXPECT_EQ(second.States, step.expected);
  }
  // The recorders live on the stack; left in the global list they would be dangling pointers for
  // later tests.
  KyGlobalLookupComboBoxList().UnregisterControl(&first);
  KyGlobalLookupComboBoxList().UnregisterControl(&second);
}

TEST(KeyboardHookTest, GlobalShortCutsGoToTheFocusedComboBoxOnPressAndRepeat) {
  Form form;
  auto* combo = new TKyLookupComboBox(&form);
  auto* plain = new QLineEdit(&form);
  plain->move(0, 40);
  form.ShowActive();
  ShortCuts shortCuts;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  struct Case {
    const char* name;
    bool onCombo;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    bool autoRepeat;
    // The key code joined with the scCtrl, scShift and scAlt bits; 'K' | scCtrl | scShift is
    // Ctrl+Shift+K.
    int expected;  // -1: no call
  };
  const Case cases[] = {
      {"Ctrl+Shift+K", true, QEvent::KeyPress, Qt::Key_K, ctrlShift, false, 'K' | scCtrl | scShift},
      {"auto-repeat", true, QEvent::KeyPress, Qt::Key_K, ctrlShift, true, 'K' | scCtrl | scShift},
      {"release", true, QEvent::KeyRelease, Qt::Key_K, ctrlShift, false, -1},
      {"Alt+5", true, QEvent::KeyPress, Qt::Key_5, Qt::AltModifier, false, '5' | scAlt},
      {"K alone", true, QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, false, -1},
      {"F5 is no shortcut", true, QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier, false, -1},
      {"plain edit", false, QEvent::KeyPress, Qt::Key_K, ctrlShift, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys go to the combo box's inner editor, as typing does, and travel up through the combo box
    // and its parents.
    QWidget* target = c.onCombo ? static_cast<QWidget*>(combo->InnerEdit()) : plain;
    target->setFocus();
    // Checking focus first keeps a focus failure from showing up later as a missing or misdirected
    // shortcut call.
    ASSERT_EQ(QApplication::focusWidget(), target);
    shortCuts.Calls.clear();
    Key(target, c.type, c.key, c.mods, c.autoRepeat);
    if (c.expected < 0) {
      EXPECT_TRUE(shortCuts.Calls.empty());
    } else {
      ASSERT_EQ(shortCuts.Calls.size(), 1u);  // once, though the key travels up the parents
      EXPECT_EQ(shortCuts.Calls[0].first, combo);
      EXPECT_EQ(shortCuts.Calls[0].second, TShortCut(c.expected));
    }
  }
}

TEST(KeyboardHookTest, CtrlShiftShowsTheControlMenuButtonOnEnabledClosedComboBoxes) {
  Form form;
  auto* enabled = new TKyLookupComboBox(&form);
  auto* disabled = new TKyLookupComboBox(&form);
  disabled->move(0, 40);
  disabled->setEnabled(false);
  form.ShowActive();
  enabled->setFocus();
  // The editor's place before the button shows, for checking the button's layout and the editor's
  // return to it.
  const QRect editBefore = enabled->InnerEdit()->geometry();
  Key(enabled->InnerEdit(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  // Ctrl alone is not enough; the button needs Ctrl and Shift together.
  EXPECT_EQ(enabled->GetButtonIndex(cTagControlButton), -1);
  Key(enabled->InnerEdit(), QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  const int index = enabled->GetButtonIndex(cTagControlButton);
  ASSERT_GE(index, 0);
  EXPECT_EQ(disabled->GetButtonIndex(cTagControlButton), -1);
  // Left-aligned inside the frame: the editor starts right of it, and
  // both leave the frame's top and bottom showing.
  const QRect button = enabled->Button(index)->geometry();
  const QRect edit = enabled->InnerEdit()->geometry();
  EXPECT_EQ(button.left(), editBefore.left() - 1);
  // right() is the last pixel, so right() + 2 leaves a one-pixel gap between the button and the
  // editor.
  EXPECT_EQ(edit.left(), button.right() + 2);
  EXPECT_EQ(button.top(), editBefore.top());
  EXPECT_EQ(edit.top(), editBefore.top());
  EXPECT_EQ(edit.bottom(), editBefore.bottom());
  EXPECT_EQ(button.bottom(), editBefore.bottom());
  EXPECT_GT(editBefore.top(), 0);
  SavePicture(form, "control_menu_button");
  // Releasing Ctrl while Shift is still down is enough to take the button away and put the editor
  // back exactly where it was.
  Key(enabled->InnerEdit(), QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(enabled->GetButtonIndex(cTagControlButton), -1);
  EXPECT_EQ(enabled->InnerEdit()->geometry(), editBefore);
  // Releasing Shift too leaves the hook's modifier state clear for the tests after this one.
  Key(enabled->InnerEdit(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
}

TEST(KeyboardHookTest, ComboBoxesLeaveTheListWhenTheyGo) {
  // Counted relative to what is already there, so combo boxes registered elsewhere don't affect
  // the result.
  const size_t before = KyGlobalLookupComboBoxList().Count();
  {
    TKyLookupComboBox a, b;
    EXPECT_EQ(KyGlobalLookupComboBoxList().Count(), before + 2);
    KyGlobalLookupComboBoxList().UnregisterControl(&b);
    // Unregistering b a second time leaves the count at before + 1.
    KyGlobalLookupComboBoxList().UnregisterControl(&b);  // absent: nothing
    EXPECT_EQ(KyGlobalLookupComboBoxList().Count(), before + 1);
  }
  // b was already removed, so its destructor must not take another entry; only a's destruction
  // lowers the count, back to before.
  EXPECT_EQ(KyGlobalLookupComboBoxList().Count(), before);
}
