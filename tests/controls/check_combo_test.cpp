// The check combo on a form: typing checks and narrows, the list's check
// boxes write the text back, large tables switch to the lookup combo, and
// pictures of it for a look.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <functional>
#include <optional>
#include <vector>

#include "controls/ksCheckComboBox.h"
#include "controls/ksDBCheckComboBox.h"
#include "platform/db/DataSource.h"
#include "controls/ksLabeledLookupComboBox.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/controls/controls_fixture.h"

namespace check_combo_test {

using namespace controlstest;

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

void Countries(TksCheckComboBox& combo) {
  const std::pair<const char16_t*, const char16_t*> rows[] = {
      {u"SI", u"Slovenija"}, {u"AT", u"Avstrija"}, {u"HR", u"Hrvaška"}, {u"IT", u"Italija"}, {u"HU", u"Madžarska"}};
  for (const auto& [key, name] : rows) combo.AddItem(key, name);
  combo.UnFilterlist();
}

QStringList Listed(TksCheckComboBox& combo) {
  QStringList keys;
  for (int i = 0; i < combo.ListBox()->count(); ++i) keys << combo.ListBox()->item(i)->text().section(' ', 0, 0);
  return keys;
}

// A shown form with a check combo over the countries and a line edit the
// focus can go to.
struct ComboAndEdit {
  Form form;
  TksCheckComboBox* combo = new TksCheckComboBox(&form);
  QLineEdit* other = new QLineEdit(&form);

  ComboAndEdit() {
    combo->setGeometry(110, 30, 200, 24);
    Countries(*combo);
    other->setGeometry(110, 80, 100, 24);
    form.show();
  }
};

}  // namespace

TEST(CheckComboBox, TypingChecksKeysAndPatternsNarrowTheList) {
  Form form;
  auto* combo = new TksCheckComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  combo->SetCaption(QStringLiteral("Države"));
  combo->Properties().AutoCheckOnPattern = true;
  Countries(*combo);
  form.show();
  combo->InnerEdit()->setFocus();

  QTest::keyClicks(combo->InnerEdit(), QStringLiteral("at,h%"));
  EXPECT_EQ(Utf8(combo->EditValue()), "AT,HR,HU");
  EXPECT_EQ(Listed(*combo), (QStringList{QStringLiteral("AT"), QStringLiteral("HR"), QStringLiteral("HU")}));

  // Unchecking a row writes the checked keys back, the typed pattern after them.
  combo->DropDown();
  ASSERT_TRUE(combo->DroppedDown());
  combo->ListBox()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(Utf8(combo->EditValue()), "AT,HU");
  EXPECT_EQ(combo->Text(), QStringLiteral("AT,HU,h%"));
  SavePicture(*combo->PopupWindow(), "check_combo_popup");
  combo->CloseUp(crClose);

  combo->SelectAllItems();
  EXPECT_EQ(Utf8(combo->EditValue()), "SI,AT,HR,IT,HU");
  EXPECT_EQ(Listed(*combo).size(), 5);
  combo->SetText(u"si,it");
  combo->SelectInverse();
  EXPECT_EQ(Utf8(combo->EditValue()), "AT,HR,HU");
  EXPECT_EQ(Utf8(combo->QuotedText()), "'AT','HR','HU'");
  combo->SelectNone();
  EXPECT_EQ(Utf8(combo->EditValue()), "");

  combo->SetText(u"si");
  SavePicture(form, "check_combo");
  ASSERT_NE(combo->LabelHelper()->EditLabel(), nullptr);
  EXPECT_TRUE(combo->LabelHelper()->EditLabel()->isVisible());
}

TEST(CheckComboBox, EnterChecksTheHighlightedRowAndFocusAddsAComma) {
  ComboAndEdit shown;
  TksCheckComboBox* combo = shown.combo;
  combo->SetText(u"si");
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(combo->InnerEdit(), &focusIn);
  EXPECT_EQ(combo->Text(), QStringLiteral("SI,"));

  combo->DropDown();
  // The user highlights HR with the keys.
  for (int i = 0; i < 5 && combo->ListBox()->currentRow() != 2; ++i) KeyInList(combo, Qt::Key_Down);
  ASSERT_EQ(combo->ListBox()->currentRow(), 2);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Return);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(Utf8(combo->EditValue()), "SI,HR");
}

// A click on a box, then Return, Tab or leaving the editor: the boxes stay
// as shown, though the user had highlighted another row before the click.
TEST(CheckComboBox, AClickOnABoxThenReturnTabOrLeavingKeepsWhatTheBoxesShow) {
  struct Case {
    const char* Name;
    std::function<void(TksCheckComboBox&)> Then;
  };
  const Case cases[] = {
      {"Return", [](TksCheckComboBox& combo) { KeyInList(&combo, Qt::Key_Return); }},
      {"Tab", [](TksCheckComboBox& combo) { KeyInList(&combo, Qt::Key_Tab); }},
      {"leaving",
       [](TksCheckComboBox& combo) {
         QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QApplication::sendEvent(combo.InnerEdit(), &focusOut);
         combo.CloseUp(crClose);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ComboAndEdit shown;
    TksCheckComboBox* combo = shown.combo;
    combo->InnerEdit()->setFocus();
    combo->DropDown();
    ASSERT_TRUE(combo->DroppedDown());
    KeyInList(combo, Qt::Key_Down);  // a row highlighted
    const int highlighted = combo->ListBox()->currentRow();
    ASSERT_GE(highlighted, 0);
    const int clicked = highlighted == 1 ? 2 : 1;
    const QString key = Listed(*combo)[clicked];
    ClickCheckBox(combo->ListBox(), clicked);
    EXPECT_EQ(combo->Text(), key);
    c.Then(*combo);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(ToQString(combo->EditValue()), key);
    EXPECT_TRUE(combo->Text().startsWith(key)) << combo->Text().toStdString();
  }
}

TEST(CheckComboBox, LargeTablesPutALookupComboInItsPlace) {
  Form form;
  auto* combo = new TksCheckComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  combo->SetCaption(QStringLiteral("Artikli"));
  combo->Properties().MaxDataCount = 3;
  TVirtualTable table;
  table.AddField(u"Code", ftString, 10);
  table.AddField(u"Name", ftString, 20);
  table.Open();
  for (int i = 1; i <= 4; ++i) {
    table.Append();
    table.FieldByName(u"Code")->SetAsString(u"A" + IntToStr(i));
    table.FieldByName(u"Name")->SetAsString(u"Article " + IntToStr(i));
    table.Post();
  }
  form.show();
  combo->LoadData(table, u"Code", u"Name", u"");
  ASSERT_TRUE(combo->BigDataCount());
  TkscxLabeledLookupComboBox* big = combo->BigDataCombo();
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(combo->isVisible());
  EXPECT_TRUE(big->isVisible());
  EXPECT_EQ(big->geometry(), combo->geometry());
  EXPECT_EQ(big->Caption(), QStringLiteral("Artikli"));
  EXPECT_EQ(Utf8(big->KeyFieldNames()), "Code");
  // Without a description field the list shows the key alone.
  EXPECT_EQ(big->Grid()->ColumnCount(), 1);

  big->InnerEdit()->setFocus();
  QTest::keyClicks(big->InnerEdit(), QStringLiteral("a3"));
  EXPECT_EQ(Utf8(table.FieldByName(u"Code")->AsString()), "A3");
  big->CloseUp(crEnter);
  EXPECT_EQ(Utf8(big->EditValue()), "A3");
  EXPECT_EQ(Utf8(combo->QuotedText()), "'A3'");
  EXPECT_EQ(Utf8(combo->LongText()), "A3");
  SavePicture(form, "check_combo_large");
}

// A data-aware check combo over the countries, bound to a table of one
// record whose field holds the value given (none is NULL).
struct BoundCombo {
  TVirtualTable table;
  TDataSource source;
  Form form;
  TksDBCheckComboBox* combo = new TksDBCheckComboBox(&form);

  explicit BoundCombo(std::optional<const char16_t*> value) {
    table.AddField(u"Countries", ftString, 40);
    table.Open();
    table.Append();
    if (value) table.FieldByName(u"Countries")->SetAsString(*value);
    table.Post();
    source.SetDataSet(&table);
    combo->setGeometry(110, 30, 200, 24);
    Countries(*combo);
    combo->SetDataBinding(&source, u"Countries");
  }
};

TEST(DBCheckComboBox, TypedKeysBecomeTheFieldsValueWhenPosted) {
  BoundCombo bound(u"SI,AT");
  TVirtualTable& table = bound.table;
  TksDBCheckComboBox* combo = bound.combo;
  EXPECT_EQ(Utf8(combo->EditValue()), "SI,AT");
  combo->Properties().CreateItems(u"zz%");  // no placeholder item in the data-aware variant
  EXPECT_TRUE(combo->Properties().Items().empty());
  combo->UnFilterlist();

  combo->InnerEdit()->clear();
  QTest::keyClicks(combo->InnerEdit(), QStringLiteral("hr,it"));
  EXPECT_EQ(table.State(), dsEdit);
  table.Post();
  EXPECT_EQ(Utf8(table.FieldByName(u"Countries")->AsString()), "HR,IT");
  table.Edit();
  table.FieldByName(u"Countries")->SetAsString(u"HU");
  EXPECT_EQ(Utf8(combo->EditValue()), "HU");
  table.Cancel();
}

// Whatever changes the checked items (a click on a box, Space in the list,
// the clear key, the host's calls) puts the record in edit mode, and the
// checked keys are the field's value once it is posted; the box then shows
// what was posted.
TEST(DBCheckComboBox, EveryChangeOfTheCheckedItemsReachesTheField) {
  struct Case {
    const char* Name;
    std::optional<const char16_t*> Start;  // the field's value before; none is NULL
    std::function<void(TksDBCheckComboBox&)> Change;
    const char* Stored;
  };
  const auto open = [](TksDBCheckComboBox& combo) {
    combo.InnerEdit()->setFocus();
    combo.DropDown();
    ASSERT_TRUE(combo.DroppedDown());
  };
  // Clicks on the boxes of the rows, then the list closed.
  const auto clicking = [&](std::vector<int> rows) {
    return [&open, rows](TksDBCheckComboBox& combo) {
      open(combo);
      for (int row : rows) ClickCheckBox(combo.ListBox(), row);
      combo.CloseUp(crClose);
    };
  };
  const Case cases[] = {
      {"clicks on two boxes", std::nullopt, clicking({1, 0}), "SI,AT"},
      {"a click beside a value that names no key, which stays", u"SI,ZZ", clicking({1}), "SI,AT,ZZ"},
      {"a click that unchecks", u"SI,AT", clicking({0}), "AT"},
      {"Space on the highlighted row", std::nullopt,
       [&](TksDBCheckComboBox& combo) {
         open(combo);
         for (int i = 0; i < 5 && combo.ListBox()->currentRow() != 2; ++i) KeyInList(&combo, Qt::Key_Down);
         ASSERT_EQ(combo.ListBox()->currentRow(), 2);
         KeyInList(&combo, Qt::Key_Space);
         KeyInList(&combo, Qt::Key_Escape);
       },
       "HR"},
      {"the clear key", u"SI,AT",
       [](TksDBCheckComboBox& combo) {
         QTest::keyClick(combo.InnerEdit(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
       },
       ""},
      {"SelectAllItems", u"HU", [](TksDBCheckComboBox& combo) { combo.SelectAllItems(); }, "SI,AT,HR,IT,HU"},
      {"SelectInverse", u"SI,AT", [](TksDBCheckComboBox& combo) { combo.SelectInverse(); }, "HR,IT,HU"},
      {"SelectNone", u"SI,AT", [](TksDBCheckComboBox& combo) { combo.SelectNone(); }, ""},
      {"SetText", std::nullopt, [](TksDBCheckComboBox& combo) { combo.SetText(u"it,si"); }, "SI,IT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BoundCombo bound(c.Start);
    TVirtualTable& table = bound.table;
    TksDBCheckComboBox* combo = bound.combo;
    bound.form.show();
    ASSERT_EQ(table.State(), dsBrowse);
    c.Change(*combo);
    EXPECT_EQ(table.State(), dsEdit);
    table.Post();
    EXPECT_EQ(Utf8(table.FieldByName(u"Countries")->AsString()), c.Stored);
    EXPECT_EQ(Utf8(combo->EditValue()), c.Stored);  // the box shows what was posted
    EXPECT_EQ(combo->Text().toStdString(), c.Stored);
    if (std::string(c.Name) == "clicks on two boxes") SavePicture(bound.form, "db_check_combo_after_clicks");
  }
}

TEST(CheckComboBox, CtrlKeypadMinusClearsTheValueAndADoubleClickIsHeard) {
  Form form;
  auto* combo = new TksCheckComboBox(&form);
  Countries(*combo);
  form.show();
  combo->SetText(u"si,hr");
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(Utf8(combo->EditValue()), "");
  EXPECT_EQ(combo->Text(), QString());
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(combo->Text(), QStringLiteral("-"));
  int doubleClicks = 0;
  combo->OnDblClick = [&](void* sender) {
    EXPECT_EQ(sender, combo);
    ++doubleClicks;
  };
  QTest::mouseDClick(combo->InnerEdit(), Qt::LeftButton);
  EXPECT_EQ(doubleClicks, 1);
}

}  // namespace check_combo_test
