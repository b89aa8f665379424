// The check combo on a form: typing checks and narrows, the list's check
// boxes write the text back, large tables switch to the lookup combo, and
// pictures of it for a look.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>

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
  Form form;
  auto* combo = new TksCheckComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  Countries(*combo);
  auto* other = new QLineEdit(&form);
  other->setGeometry(110, 80, 100, 24);
  form.show();
  combo->SetText(u"si");
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(combo->InnerEdit(), &focusIn);
  EXPECT_EQ(combo->Text(), QStringLiteral("SI,"));

  combo->DropDown();
  combo->ListBox()->setCurrentRow(2);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Return);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(Utf8(combo->EditValue()), "SI,HR");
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

TEST(DBCheckComboBox, TypedKeysBecomeTheFieldsValueWhenPosted) {
  TVirtualTable table;
  table.AddField(u"Countries", ftString, 40);
  table.Open();
  table.Append();
  table.FieldByName(u"Countries")->SetAsString(u"SI,AT");
  table.Post();
  TDataSource source;
  source.SetDataSet(&table);
  Form form;
  auto* combo = new TksDBCheckComboBox(&form);
  combo->setGeometry(110, 30, 200, 24);
  Countries(*combo);
  combo->SetDataBinding(&source, u"Countries");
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
