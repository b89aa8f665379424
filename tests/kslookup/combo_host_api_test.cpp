// What a host's code calls on a lookup combo box besides choosing values:
// setting a value with or without its lookup and close-up, switching
// automatic lookup off, putting a detached grid back, the read-only field
// of a cell, button width and font, the autotest road of the typing timer,
// the free-entry value a key cannot be, and AutoSelect as a user meets it.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "controls/ksCheckComboBox.h"
#include "controls/ksControlsUnit.h"
#include "controls/ksLookupComboBoxProperties.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/KyLookupUnit.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "ksLookup/core/KyCommon.h"
#include "platform/db/Field.h"
#include "platform/gui/QtStrings.h"
#include "runtime/ksCommon.h"
#include "tests/kslookup/combo_fixture.h"

using namespace kslookuptest;

namespace combo_host_api_test {

TEST(LookupComboHostApiTest, SetEditValueExTellsTheHostOnlyWhenAsked) {
  ComboFixture f;
  int closeUps = 0;
  f.Combo->OnCloseUpEvent = [&closeUps](TKyCustomLookupComboBox*) { ++closeUps; };
  struct Case {
    int value;
    bool trigger, lookup;
    TKyLookupValueStatus status;
    const char16_t* text;
    bool rowKept;
  };
  const Case cases[] = {
      {2, false, true, lvsChanged, u"Kovinar", true},
      {2, true, true, lvsNotChanged, u"Kovinar", true},
      {5, true, true, lvsChanged, u"Mercator", true},
      // Without its lookup the value is taken and shown as it is.
      {77, false, false, lvsChanged, u"77", false},
      {77, true, false, lvsNotChanged, u"77", false},
  };
  for (const Case& c : cases) {
    closeUps = 0;
    EXPECT_EQ(f.Combo->SetEditValueEx(Variant(c.value), c.trigger, c.lookup), c.status) << c.value;
    EXPECT_EQ(FromQString(f.Combo->Text()), c.text);
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), IntToStr(c.value));
    EXPECT_EQ(!f.Combo->LookupRecord().empty(), c.rowKept) << c.value;
    EXPECT_EQ(closeUps, c.trigger ? 1 : 0) << c.value;
  }
  // A value not in the list is refused and the old one stays; the host is
  // not told of it unless asked.
  closeUps = 0;
  EXPECT_THROW(f.Combo->SetEditValueEx(Variant(99), false, true), EcxEditValidationError);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"77");
  EXPECT_EQ(closeUps, 0);
  // A read-only box takes no value from code, on either road.
  f.Combo->Properties().ReadOnly = true;
  f.Combo->SetEditValue(Variant(3));
  EXPECT_EQ(f.Combo->SetEditValueEx(Variant(3), false, false), lvsNotChanged);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"77");
}

TEST(LookupComboHostApiTest, WhileAutomaticLookupIsOffTypingSearchesNothing) {
  ComboFixture f;
  f.Combo->DisableAutoLookup();
  f.Combo->DisableAutoLookup();
  f.Combo->EnableAutoLookup();
  EXPECT_FALSE(f.Combo->GetAutoLookupEnabled());  // the calls nest
  f.Type(QStringLiteral("kov"));
  if (f.Timer->Active) f.Timer->Fire();
  EXPECT_EQ(f.Opens(), 0);
  EXPECT_FALSE(f.Combo->DroppedDown());
  // Enter takes the text as typed, as nothing was searched.
  f.Key(Qt::Key_Return);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"kov");
  EXPECT_TRUE(f.Messages.empty());
  EXPECT_FALSE(f.Timer->Active);
  // Never below zero: one more enable than disables leaves it on, and
  // one disable turns it off again.
  f.Combo->EnableAutoLookup();
  f.Combo->EnableAutoLookup();
  EXPECT_TRUE(f.Combo->GetAutoLookupEnabled());
  f.Combo->DisableAutoLookup();
  EXPECT_FALSE(f.Combo->GetAutoLookupEnabled());
  f.Combo->EnableAutoLookup();
  f.Combo->InnerEdit()->selectAll();
  f.Type(QStringLiteral("kob"));
  f.Timer->Fire();
  EXPECT_EQ(f.Opens(), 1);
  EXPECT_EQ(f.Rows(), 1);
}

TEST(LookupComboHostApiTest, ADetachedGridComesBackIntoThePopup) {
  ComboFixture f;
  TKyGrid* grid = f.Combo->Lookup().Grid();
  QWidget panel(&f.form);
  panel.setGeometry(20, 100, 380, 120);
  f.Combo->DetachGrid(&panel);
  EXPECT_TRUE(grid->Detached());
  EXPECT_LT(f.Combo->GetButtonIndex(cTagDropDownButton), 0);
  f.Combo->ReattachGrid();
  EXPECT_FALSE(grid->Detached());
  EXPECT_EQ(grid->parentWidget(), f.Combo->Lookup().PopupWindow());
  EXPECT_GE(f.Combo->GetButtonIndex(cTagDropDownButton), 0);
  EXPECT_GE(f.Combo->GetButtonIndex(cTagCustomButton), 0);
  EXPECT_EQ(grid->ColumnCount(), 3);
  f.Type(QStringLiteral("kov"));
  f.Timer->Fire();
  ASSERT_TRUE(f.Combo->DroppedDown());
  EXPECT_TRUE(grid->isVisible());
  EXPECT_EQ(f.Rows(), 2);
  SavePicture(*f.Combo->PopupWindow(), "combo_popup_reattached");
  // A grid that was never detached stays where it is.
  f.Combo->CloseUp(crClose);
  f.Combo->ReattachGrid();
  EXPECT_EQ(grid->parentWidget(), f.Combo->Lookup().PopupWindow());
}

TEST(LookupComboHostApiTest, TheReadOnlyFieldOfACellRefusesTheUsersChoice) {
  ComboFixture f;
  TField* field = f.Table->FieldByName(u"Sifra");
  f.Combo->BoundField = field;
  EXPECT_FALSE(f.Combo->IsBoundFieldReadOnly());
  field->SetReadOnly(true);
  EXPECT_TRUE(f.Combo->IsBoundFieldReadOnly());
  // The cell's own data still shows.
  f.Combo->SetEditingValue(Variant(3));
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Kobra"));
  f.Combo->InnerEdit()->selectAll();
  f.Type(QStringLiteral("lesn"));
  f.Timer->Fire();
  f.Key(Qt::Key_Return);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"3");
  f.Combo->SetEditValue(Variant(4));
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"3");
  field->SetReadOnly(false);
  f.Combo->SetEditValue(Variant(4));
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Lesnina"));
}

TEST(LookupComboHostApiTest, ButtonWidthAndFontReachTheButtonsAndTheGrid) {
  ComboFixture f;
  TKyLookupComboBox bare(&f.form);
  EXPECT_EQ(bare.LookupButtonWidth(), 0);
  EXPECT_GT(f.Combo->LookupButtonWidth(), 0);
  f.Combo->SetLookupButtonWidth(31);
  f.Combo->SetLookupButtonWidth(0);  // ignored
  int shown = 0;
  for (int i = 0; i < f.Combo->ButtonCount(); ++i) {
    if (!f.Combo->ButtonVisible(i)) continue;
    ++shown;
    EXPECT_EQ(f.Combo->Button(i)->width(), 31) << i;
    EXPECT_LE(f.Combo->InnerEdit()->geometry().right(), f.Combo->Button(i)->x());
  }
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(f.Combo->LookupButtonWidth(), 31);
  SavePicture(*f.Combo, "combo_wide_buttons");
  QFont big = f.Combo->font();
  big.setPointSize(big.pointSize() + 5);
  f.Combo->setFont(big);
  EXPECT_EQ(f.Combo->Lookup().Grid()->font().pointSize(), big.pointSize());
}

TEST(LookupComboHostApiTest, UnderAutomatedTestingEachKeySearchesWithoutTheDelay) {
  ComboFixture f;
  Redirected().WriteIsAutotest([] { return true; });
  struct Restore {
    ~Restore() { Redirected().WriteIsAutotest(nullptr); }
  } restore;
  f.Type(QStringLiteral("kov"));
  EXPECT_EQ(f.Timer->Starts, 0);
  EXPECT_EQ(f.Opens(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Opens(), 3);
  EXPECT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Rows(), 2);
}

// A free-entry text is the value only where it can be one: a source whose
// key is a number ("an...") with a display value gets null for a plain
// name, which its key field could not store.
TEST(LookupComboHostApiTest, AFreeEntryTextThatCannotBeAKeyIsNull) {
  TVirtualTable table;
  table.AddField(u"anSifra", ftInteger);
  table.AddField(u"Naziv", ftString, 40);
  table.Open();
  table.Append();
  table.FieldByName(u"anSifra")->SetAsString(u"1");
  table.FieldByName(u"Naziv")->SetAsString(u"Kovinar");
  table.Post();
  TKyDataSourceInfo info = TableDataSource("ltNumericKey", &table);
  info.KeyFields = info.ResultField = u"anSifra";
  info.Columns.FieldNames = u"Naziv|anSifra";
  info.Columns.DisplayNames = u"Naziv|Šifra";
  info.Columns.Widths = u"140|50";
  info.FreeEntryModes = {feUnbound};
  RegisterDataSource(info);
  Form form;
  auto* combo = new TKyLookupComboBox(&form);
  combo->SetTypingTimer(std::make_unique<ManualTimer>());
  combo->Lookup().SetDataSource("ltNumericKey");
  form.ShowActive();
  combo->setFocus();
  struct Case {
    const char* typed;
    bool null;
  };
  for (const Case c : {Case{"Novak", true}, Case{"No%", false}, Case{"No_v", false}, Case{"[N]", false}, Case{"42", false}}) {
    combo->InnerEdit()->selectAll();
    QTest::keyClicks(combo->InnerEdit(), QString::fromLatin1(c.typed));
    QTest::keyClick(combo->InnerEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->GetRealEditValue().AsString(), StrFromAscii(c.typed));
    EXPECT_EQ(combo->EditValue().IsNull(), c.null) << c.typed;
    EXPECT_EQ(combo->EditingValue().IsNull(), c.null) << c.typed;
  }
  delete combo;
  UnregisterDataSource(u"ltNumericKey");
}

// AutoSelect as the user meets it: tabbing into the box selects its text
// (so typing replaces it) only when on; off, typing goes on after it.
TEST(LookupComboHostApiTest, AutoSelectDecidesWhetherTabbingInSelectsTheText) {
  for (const bool autoSelect : {true, false}) {
    ComboFixture f;
    f.Combo->AutoSelect = autoSelect;
    f.Combo->SetEditValue(Variant(3));
    f.Next->setFocus();
    QTest::keyClick(f.Next, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), f.Combo->InnerEdit()) << autoSelect;
    EXPECT_EQ(f.Combo->InnerEdit()->selectedText(), autoSelect ? QStringLiteral("Kobra") : QString()) << autoSelect;
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("L"));
    EXPECT_EQ(f.Combo->Text(), autoSelect ? QStringLiteral("L") : QStringLiteral("KobraL")) << autoSelect;
  }
}

// A grid column's cells show the display text of the key's row as the
// lookup's rows are now: a renamed row, a source registered anew and a
// post in the grid's own table each make the texts read again; and no
// more keys are remembered than the bound, however many are shown.
TEST(LookupComboHostApiTest, ACellShowsTheTextOfItsKeysRowAsItIsNow) {
  std::unique_ptr<TVirtualTable> table = MakeTable(kPartners);
  TKyDataSourceInfo info = TableDataSource("ltPartnerTexts", table.get());
  RegisterDataSource(info);
  TKyLookupColumnProperties properties;
  properties.DataSource = "ltPartnerTexts";
  const auto text = [&properties](int key, const TField* field = nullptr) {
    return properties.GetDisplayText(Variant(key), field);
  };
  EXPECT_EQ(text(2), u"Kovinar");
  table->First();
  table->Next();
  table->Edit();
  table->FieldByName(u"Naziv")->SetAsString(u"Kovinar Plus");
  table->Post();
  EXPECT_EQ(text(2), u"Kovinar Plus");
  info.DisplayValue = u"[Kraj]";
  RegisterDataSource(info);
  EXPECT_EQ(text(2), u"Maribor");
  // The grid's own table: a post there forgets what was read.
  std::unique_ptr<TVirtualTable> grid = MakeTable({{u"Koper", u"6000"}});
  TField* key = grid->FieldByName(u"Sifra");
  text(2, key);
  text(3, key);
  EXPECT_EQ(properties.RememberedTexts(), 2u);
  grid->Edit();
  grid->FieldByName(u"Kraj")->SetAsString(u"6001");
  grid->Post();
  EXPECT_EQ(text(3, key), u"Celje");
  EXPECT_EQ(properties.RememberedTexts(), 1u);
  for (int k = 1; k <= int(TKyLookupColumnProperties::cMaxTexts) + 50; ++k) text(k, key);
  EXPECT_EQ(properties.RememberedTexts(), TKyLookupColumnProperties::cMaxTexts);
  EXPECT_EQ(text(1, key), u"Ljubljana");
  UnregisterDataSource(u"ltPartnerTexts");
}

// A form designer lists the code-list, lookup and check combos for grid
// columns and makes their properties by the description; the units take
// their entries with them when they stop.
TEST(LookupComboHostApiTest, FormDesignersFindTheEditorsRegistered) {
  const String codeList = u"ksLookupComboBox|Represents a kestrum lookup combo box control";
  const String check = u"ksCheckComboBox|Kestrum Check ComboBox Control";
  const String lookup = u"KyLookupComboBox|Kestrum Lookup ComboBox Control";
  const std::vector<String> expected = {codeList, u"DO NOT USE: " + check, check, lookup};
  const auto ours = [&] {
    std::vector<String> found;
    for (const String& name : RegisteredEditPropertiesClasses())
      if (std::find(expected.begin(), expected.end(), name) != expected.end()) found.push_back(name);
    return found;
  };
  EXPECT_EQ(ours(), expected);
  for (const String& name : {expected[1], expected[2]})
    EXPECT_NE(dynamic_cast<TksCheckComboBoxProperties*>(CreateRegisteredEditProperties(name).get()), nullptr);
  {
    TcxEditPropertiesRef codeListProperties = CreateRegisteredEditProperties(codeList);
    ASSERT_NE(dynamic_cast<TkscxLookupComboBoxProperties*>(codeListProperties.get()), nullptr);
    Form form;
    std::unique_ptr<TPopupEdit> editor(codeListProperties->CreateEditor(&form));
    EXPECT_NE(dynamic_cast<TkscxLookupComboBox*>(editor.get()), nullptr);
  }
  TcxEditPropertiesRef properties = CreateRegisteredEditProperties(lookup);
  ASSERT_NE(dynamic_cast<TKyLookupColumnProperties*>(properties.get()), nullptr);
  Form form;
  std::unique_ptr<TPopupEdit> editor(properties->CreateEditor(&form));
  EXPECT_NE(qobject_cast<TKyLookupComboBox*>(editor.get()), nullptr);
  editor.reset();
  EXPECT_EQ(CreateRegisteredEditProperties(u"KyLookupComboBox"), nullptr);
  KyLookupComboBoxFinalize();
  ControlsFinalize();
  EXPECT_TRUE(ours().empty());
  ControlsInitialize();
  KyLookupComboBoxInitialize();
  EXPECT_EQ(ours(), expected);
}

// A host's close-up handler that refuses a choice by raising EAbort gets
// the value before it back, its text and its row with it, on every road a
// choice reaches the handler; calling Undo itself first undoes once. A
// close without a choice, refused, keeps the value the box had.
TEST(LookupComboHostApiTest, AnAbortFromTheCloseUpHandlerUndoesTheChoice) {
  enum Road { PopupEnter, PopupClick, EnterOnTypedText, SetEditValueExTold, CloseWithoutChoice };
  const struct {
    const char* name;
    Road road;
    bool undoFirst;
  } roads[] = {{"Enter in the open list", PopupEnter, false},
               {"a click on a row", PopupClick, false},
               {"Enter on typed text", EnterOnTypedText, false},
               {"SetEditValueEx telling the host", SetEditValueExTold, false},
               {"the handler's own Undo, then EAbort", PopupEnter, true},
               {"Escape, no choice", CloseWithoutChoice, false}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    ComboFixture f;
    f.Combo->SetEditValue(Variant(String(u"5")));
    ASSERT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
    const std::vector<Variant> mercator = f.Combo->LookupRecord();
    int heard = 0, valueChanges = 0;
    f.Combo->OnEditValueChanged = [&valueChanges](TKyCustomLookupComboBox*) { ++valueChanges; };
    f.Combo->OnCloseUpEvent = [&heard, undoFirst = r.undoFirst](TKyCustomLookupComboBox* box) {
      ++heard;
      if (undoFirst) box->Undo();
      throw EAbort(u"refused");
    };
    f.Combo->InnerEdit()->selectAll();
    switch (r.road) {
      case PopupEnter:
      case PopupClick:
      case CloseWithoutChoice: {
        f.Type(QStringLiteral("ko"));
        f.Timer->Fire();
        ASSERT_TRUE(f.Combo->DroppedDown());
        TKyGrid* grid = f.Combo->Lookup().Grid();
        if (r.road == PopupEnter) {
          f.Key(Qt::Key_Down);
          f.Key(Qt::Key_Return);
        } else if (r.road == PopupClick) {
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                            grid->visualRect(grid->model()->index(1, 0)).center());
        } else {
          f.Key(Qt::Key_Escape);
        }
        break;
      }
      case EnterOnTypedText:
        f.Type(QStringLiteral("Kobra"));
        f.Key(Qt::Key_Return);
        break;
      case SetEditValueExTold:
        f.Combo->SetEditValueEx(Variant(String(u"2")), true, true);
        break;
    }
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
    ASSERT_EQ(f.Combo->LookupRecord().size(), mercator.size());
    for (size_t i = 0; i < mercator.size(); ++i) EXPECT_TRUE(IsVarSameValue(f.Combo->LookupRecord()[i], mercator[i])) << i;
    EXPECT_FALSE(f.Combo->LookupValueChanged());
    // Taken and given back, or never taken.
    EXPECT_EQ(valueChanges, r.road == CloseWithoutChoice ? 0 : 2);
    EXPECT_TRUE(f.Messages.empty());
  }
}

// A host's close-up handler that fails with anything but EAbort, while a
// choice closes the list, is told to the user (through the box's message
// handler) and goes no further; the choice stays taken, whole: its value,
// its text and its row, the list closed. The box goes on: the host heard of
// that choice, so a later choice it refuses goes back to it.
TEST(LookupComboHostApiTest, AFailingCloseUpHandlerIsToldAndTheChoiceStays) {
  enum Road { PopupEnter, PopupTab, PopupClick, FocusLeaves, EnterOnTypedText, Escape };
  const struct {
    const char* name;
    Road road;
  } roads[] = {{"Enter in the open list", PopupEnter},
               {"Tab in the open list", PopupTab},
               {"a click on a row", PopupClick},
               {"the focus leaving the open list", FocusLeaves},
               {"Enter on typed text", EnterOnTypedText},
               {"Escape, no choice", Escape}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    ComboFixture f;
    f.Combo->SetEditValue(Variant(String(u"5")));
    ASSERT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
    int heard = 0;
    bool fail = true;
    f.Combo->OnCloseUpEvent = [&heard, &fail](TKyCustomLookupComboBox*) {
      ++heard;
      if (fail) throw Exception(u"The host could not take it.");
    };
    f.Combo->InnerEdit()->selectAll();
    TKyGrid* grid = f.Combo->Lookup().Grid();
    if (r.road == EnterOnTypedText) {
      f.Type(QStringLiteral("Kobra"));
      f.Key(Qt::Key_Return);
    } else {
      f.Type(QStringLiteral("ko"));
      f.Timer->Fire();
      ASSERT_TRUE(f.Combo->DroppedDown());
      if (r.road == PopupClick) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(2, 0)).center());
      } else if (r.road == Escape) {
        f.Key(Qt::Key_Escape);
      } else if (r.road == FocusLeaves) {
        f.Key(Qt::Key_Down);
        f.Key(Qt::Key_Down);
        f.Key(Qt::Key_Down);
        f.Next->setFocus();
      } else {
        f.Key(Qt::Key_Down);
        f.Key(Qt::Key_Down);
        f.Key(Qt::Key_Down);
        f.Key(r.road == PopupTab ? Qt::Key_Tab : Qt::Key_Return);
      }
    }
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(heard, 1);
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0], QStringLiteral("The host could not take it."));
    // Escape chose nothing: the value the box had stays.
    const bool chose = r.road != Escape;
    EXPECT_EQ(f.Combo->Text(), chose ? QStringLiteral("Kobra") : QStringLiteral("Mercator"));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), chose ? u"3" : u"5");
    ASSERT_FALSE(f.Combo->LookupRecord().empty());
    EXPECT_EQ(VarToStr(f.Combo->LookupRecord()[0]), chose ? u"3" : u"5");

    // Leaving the open list closes it first and then chooses: the host
    // heard of the close, not of that choice.
    if (r.road == FocusLeaves) continue;
    // The next choice, refused: back to the one the host heard of.
    fail = false;
    f.Combo->OnCloseUpEvent = [&heard](TKyCustomLookupComboBox*) {
      ++heard;
      throw EAbort(u"refused");
    };
    f.Combo->setFocus();
    f.Combo->InnerEdit()->selectAll();
    f.Type(QStringLiteral("Petrol"));
    f.Key(Qt::Key_Return);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(f.Combo->Text(), chose ? QStringLiteral("Kobra") : QStringLiteral("Mercator"));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), chose ? u"3" : u"5");
    EXPECT_EQ(f.Messages.size(), 1u);
  }
}

// Outside a close-up, Undo is the edit's undo of the typing.
TEST(LookupComboHostApiTest, UndoOutsideACloseUpUndoesTheTyping) {
  ComboFixture f;
  f.Combo->SetEditValue(Variant(String(u"5")));
  f.Combo->InnerEdit()->end(false);
  f.Type(QStringLiteral("x"));
  ASSERT_EQ(f.Combo->Text(), QStringLiteral("Mercatorx"));
  f.Combo->Undo();
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
}

}  // namespace combo_host_api_test
