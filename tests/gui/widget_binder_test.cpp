// The binder both wizard forms show their state through: a user's change
// reaches the state and the handlers once, a refresh reaches neither, and a
// radio group box follows its items.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <vector>

#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"

namespace {

// Holds what the bound widgets show. Choice 1 picks "Two" out of Items, and ThirdEnabled decides
// whether item 2 of the radio group can be chosen.
struct State {
  String Name = u"a";
  bool On = false;
  Integer Choice = 1;
  std::vector<String> Items = {u"One", u"Two", u"Three"};
  bool ThirdEnabled = true;
};

class WidgetBinderTest : public testing::Test {
 protected:
  // The binder gets a callback that runs after a user's change. It calls that binding's handler if
  // it has one, counts the form refresh and refreshes the binder. So refreshes counts only
  // user-driven refreshes, and a direct binder.Refresh() leaves it unchanged.
  WidgetBinderTest()
      : binder(&form, [this](const std::function<void()>& handler) {
          if (handler) handler();
          ++refreshes;
          binder.Refresh();
        }) {}

  QWidget form;
  State state;
  int refreshes = 0;
  int handled = 0;
  // Declared last, so it is built after form, state and the counters. The constructor hands it
  // &form, and its callback uses refreshes.
  TWidgetBinder binder;
};

TEST_F(WidgetBinderTest, UserChangesReachTheStateAndRefreshesDoNot) {
  auto* edit = new QLineEdit(&form);
  auto* check = new QCheckBox(&form);
  auto* combo = new QComboBox(&form);
  combo->setEditable(true);
  TBoundState name;
  name.Text = [this] { return state.Name; };
  name.SetText = [this](const String& text) { state.Name = text; };
  binder.Bind(edit, name, [this] { ++handled; });
  TBoundState on;
  on.Checked = [this] { return state.On; };
  on.SetChecked = [this](bool value) { state.On = value; };
  on.Enabled = [this] { return !state.Name.empty(); };
  binder.Bind(check, on);
  TBoundState choice;
  choice.Items = [this] { return state.Items; };
  choice.Index = [this] { return state.Choice; };
  choice.SetIndex = [this](Integer index) { state.Choice = index; };
  // With Choice 1 this reads Items[1], "Two", which is what the combo must show after the first
  // Refresh.
  choice.Text = [this] { return state.Items[static_cast<size_t>(state.Choice)]; };
  // Ignores the text. Typing "Three" below still moves Choice to 2, so the text typed into the
  // combo picks the matching item's index.
  choice.SetText = [](const String&) {};
  binder.Bind(combo, choice);

  binder.Refresh();
  EXPECT_EQ(edit->text(), QStringLiteral("a"));
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Two"));
  EXPECT_EQ(refreshes, 0);  // the widgets changed, but not by a user

  // Appends to "a", giving "ab". The one change runs the edit's handler once and refreshes the
  // form once.
  QTest::keyClicks(edit, QStringLiteral("b"));
  EXPECT_EQ(state.Name, u"ab");
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(refreshes, 1);
  edit->selectAll();
  // Emptying Name makes on.Enabled return false, and the refresh that follows the change disables
  // the check box.
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(state.Name, u"");
  EXPECT_FALSE(check->isEnabled());  // the form's refresh after the change

  state.On = true;
  binder.Refresh();
  EXPECT_TRUE(check->isChecked());
  // Both counted refreshes come from the two edits. The direct Refresh just above added none,
  // though it did check the box.
  EXPECT_EQ(refreshes, 2);
  // Re-enabled by hand because the empty Name keeps it disabled. The click turns On from true to
  // false and counts as the third user change.
  check->setEnabled(true);
  check->click();
  EXPECT_FALSE(state.On);
  EXPECT_EQ(refreshes, 3);

  // Typing into an editable box without a handler of its own writes the
  // state and leaves the form alone.
  combo->setEditText(QStringLiteral("Three"));
  EXPECT_EQ(state.Choice, 2);
  EXPECT_EQ(refreshes, 3);
}

TEST_F(WidgetBinderTest, ARadioGroupBoxMakesItsButtonsAndMayClearThemAll) {
  // Built empty: its radio buttons appear on Refresh, one per item.
  QGroupBox* group = TWidgetBinder::RadioGroupBox(&form);
  TBoundState choice;
  choice.Items = [this] { return state.Items; };
  choice.Index = [this] { return state.Choice; };
  choice.SetIndex = [this](Integer index) { state.Choice = index; };
  // Disables item 2 only while ThirdEnabled is false.
  choice.ItemEnabled = [this](Integer index) { return index != 2 || state.ThirdEnabled; };
  choice.Columns = [] { return 2; };
  TWidgetBinding& binding = binder.Bind(group, choice);
  binder.Refresh();
  QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 3);
  // Button ids are item indexes, so Choice 1 checks button(1).
  EXPECT_TRUE(binding.Buttons->button(1)->isChecked());
  state.ThirdEnabled = false;
  binder.Refresh();
  EXPECT_FALSE(binding.Buttons->button(2)->isEnabled());

  // A click is a user change: it writes index 0 and refreshes the form once.
  binding.Buttons->button(0)->click();
  EXPECT_EQ(state.Choice, 0);
  EXPECT_EQ(refreshes, 1);
  // An index of -1 matches no button, so the refresh unchecks them all.
  state.Choice = -1;
  binder.Refresh();
  for (QAbstractButton* button : binding.Buttons->buttons()) EXPECT_FALSE(button->isChecked());

  // New captions make new buttons.
  state.Items = {u"Left", u"Right"};
  binder.Refresh();
  ASSERT_EQ(binding.Buttons->buttons().size(), 2);
  EXPECT_EQ(binding.Buttons->button(1)->text(), QStringLiteral("Right"));
}

}  // namespace
