// The lookup combo box with its own provider over a host table (a data
// source of the table kind): the typing timer,
// lookups with and without the popup, choosing rows by keys and mouse,
// validation, free entry, values set from code, the fetch-stop button and
// the control menu.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSizeGrip>
#include <QTest>
#include <set>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtStrings.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyFetchThread.h"
#include "tests/kslookup/combo_fixture.h"
#include "tests/kslookup/table_provider.h"

using namespace kslookuptest;

// Each keystroke restarts the hand-fired timer, so typing k, o, v counts three Starts and no
// search. Fire then runs exactly one search (provider fetch id 1). "kov" matches the two Kov-
// partners, the popup opens, and its first row is active.
TEST(LookupComboTest, TypingRestartsTheTimerAndOneLookupOpensThePopup) {
  ComboFixture f;
  f.Type(QStringLiteral("kov"));
  EXPECT_EQ(f.Timer->Starts, 3);
  EXPECT_EQ(f.Timer->Interval, 250);
  EXPECT_EQ(f.Opens(), 0);
  f.Timer->Fire();
  EXPECT_EQ(f.Opens(), 1);
  EXPECT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Combo->Lookup().Grid()->RowCount(), 2);
  EXPECT_EQ(f.Combo->Lookup().Grid()->ActiveNode(), 0);
  SavePicture(*f.Combo->PopupWindow(), "combo_popup_typed");

  // The host's global timeout applies only once it overrides.
  KyGlobalSettings().GlobalTypingTimeout = 200;
  // With only the global timeout set, the next keystroke still starts the timer with the box's own
  // 250.
  f.Type(QStringLiteral("i"));
  EXPECT_EQ(f.Timer->Interval, 250);
  // Naming goTypingTimeout among the overrides is what makes the global 200 win, from the next
  // keystroke on.
  KyGlobalSettings().GlobalOverrides = {goTypingTimeout};
  f.Type(QStringLiteral("n"));
  EXPECT_EQ(f.Timer->Interval, 200);
  // Global settings outlive the fixture, so the override is cleared for the tests that follow.
  KyGlobalSettings().GlobalOverrides.clear();
}

// With a timeout of zero, no timer is started. Each key posts its own lookup to the event queue
// instead, so "k" and "o" search only once events are processed, twice.
TEST(LookupComboTest, ATimeoutOfZeroPostsALookupPerKey) {
  ComboFixture f;
  f.Combo->Lookup().SetTypingTimeout(0);
  f.Type(QStringLiteral("ko"));
  EXPECT_EQ(f.Timer->Starts, 0);
  EXPECT_EQ(f.Opens(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Opens(), 2);
  // Kept before the box is deleted, because the replacement box has a provider of its own that
  // starts from zero.
  const Int64 opens = f.Opens();
  // A combo box that goes away takes its posted lookups with it.
  f.Type(QStringLiteral("v"));
  // The "v" lookup is still posted when the box is closed and deleted. Processing events
  // afterwards must run nothing for it.
  f.Combo->CloseUp(crClose);
  delete f.Combo;
  QCoreApplication::processEvents();
  // The fixture's pointer gets a live box on the same form, because its destructor calls CloseUp
  // and reads the data source name through it.
  f.Combo = new TKyLookupComboBox(&f.form);
  f.Combo->Lookup().SetDataSource("ltPartnerTest");
  EXPECT_EQ(f.Opens(), 0);  // the new box's provider: nothing ran
  EXPECT_EQ(opens, 2);
}

// Enter in the open list takes its first row, Kovač d.o.o., which is 12 characters. Ten backspaces
// then leave "Ko".
TEST(LookupComboTest, BackspaceInAClosedBoxLooksUpWithoutThePopup) {
  ComboFixture f;
  f.Type(QStringLiteral("kov"));
  f.Timer->Fire();
  f.Key(Qt::Key_Return);  // Kovač d.o.o.
  EXPECT_FALSE(f.Combo->DroppedDown());
  for (int i = 0; i < 10; ++i) f.Key(Qt::Key_Backspace);
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Ko"));
  // The search from the backspaces runs with the box closed, and it stays closed. This is the
  // second fetch, and "ko" fills the grid with Kovač, Kovinar and Kobra even though the grid is
  // not shown.
  f.Timer->Fire();
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Opens(), 2);
  EXPECT_EQ(f.Rows(), 3);  // "ko" finds three
}

// The user dismisses the list of a typed text, or a list opened with F4
// with the pointer resting on another row, without choosing, by each way
// there is: the box shows its value again, and neither the next Tab nor
// leaving the box takes the row the list stood on.
TEST(LookupComboTest, AListClosedWithoutAChoiceLeavesTheValueAsItWas) {
  // EscapeClosed presses Escape while the typed text's search is still waiting, so no list was
  // ever open.
  enum Way { Escape, F4, AltUp, ArrowButton, ClickElsewhere, EscapeClosed };
  const struct {
    const char* name;
    Way way;
  } ways[] = {{"Escape", Escape},           {"F4", F4},
              {"Alt+Up", AltUp},            {"the arrow button", ArrowButton},
              {"a click elsewhere", ClickElsewhere}, {"Escape in the closed box", EscapeClosed}};
  for (const auto& w : ways) {
    for (const bool thenTab : {true, false}) {
      for (const bool hovered : {false, true}) {
        // A list opened by F4 is already open, so Escape on it is the plain Escape case and the
        // closed-box variant is skipped.
        if (hovered && w.way == EscapeClosed) continue;
        SCOPED_TRACE(std::string(w.name) + (thenTab ? ", then Tab" : ", then the focus moves") +
                     (hovered ? ", the list opened by F4 and a row under the pointer" : ""));
        ComboFixture f;
        int closeUps = 0;
        f.Combo->SetEditValue(Variant(String(u"5")));
        ASSERT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
        // Clears the changed flag left by setting Mercator, so the final check sees only what this
        // round's closing did.
        f.Combo->ResetLookupValueChanged();
        f.Combo->OnCloseUpEvent = [&closeUps](TKyCustomLookupComboBox*) { ++closeUps; };
        f.Combo->InnerEdit()->selectAll();
        TKyGrid* grid = f.Combo->Lookup().Grid();
        // F4 opens the whole list without typing. The pointer goes to row 0 first and then to row
        // 1, so that the second move is a real move and makes row 1 active.
        if (hovered) {
          f.Key(Qt::Key_F4);
          ASSERT_TRUE(f.Combo->DroppedDown());
          ASSERT_GE(grid->RowCount(), 2);
          // From a row to the next: a pointer already where it goes moves nothing.
          QTest::mouseMove(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
          QTest::mouseMove(grid->viewport(), grid->visualRect(grid->model()->index(1, 0)).center());
          ASSERT_EQ(grid->ActiveNode(), 1);
        } else {
          f.Type(QStringLiteral("ko"));
        }
        // Typed text: firing the waiting search opens the list with row 0 active. EscapeClosed
        // leaves the timer running, so its Escape reaches a box that is still closed.
        if (!hovered && w.way != EscapeClosed) {
          f.Timer->Fire();
          ASSERT_TRUE(f.Combo->DroppedDown());
          ASSERT_EQ(grid->ActiveNode(), 0);  // Kovač d.o.o., the first
        }
        QWidget* popup = f.Combo->PopupWindow();
        switch (w.way) {
          case Escape:
          case EscapeClosed:
            f.Key(Qt::Key_Escape);
            break;
          case F4:
            f.Key(Qt::Key_F4);
            break;
          case AltUp:
            f.Key(Qt::Key_Up, Qt::AltModifier);
            break;
          case ArrowButton:
            f.Combo->Button(f.Combo->GetButtonIndex(cTagDropDownButton))->click();
            break;
          case ClickElsewhere:
            // What a click outside does to a popup (the X server's road is
            // in the xcb tests): the window goes without a key.
            popup->hide();
            break;
        }
        // Hiding the popup from outside may close the box only after events are handled, so this
        // waits up to two seconds rather than checking at once.
        ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.Combo->DroppedDown(); }, 2000));
        EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
        EXPECT_FALSE(f.Timer->Active);  // the typed text's search is dropped with it
        // Both ways of leaving are tried, because the row the list stood on must be taken neither
        // by Tab nor by a plain focus change.
        if (thenTab)
          f.Key(Qt::Key_Tab);
        else
          f.Next->setFocus();
        EXPECT_TRUE(f.Next->hasFocus());
        // Whether row 0 was active or row 1 was hovered, the value is still key 5 and the changed
        // flag stays false.
        EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
        EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
        EXPECT_FALSE(f.Combo->LookupValueChanged());
        EXPECT_TRUE(f.Messages.empty());
        // The closing was heard, nothing more: no choice told as a close-up.
        EXPECT_EQ(closeUps, w.way == EscapeClosed ? 0 : 1);
      }
    }
  }
}

// Enter while the timer is pending stops it and searches at once (one fetch), then takes the first
// row. "lesn" finds only Lesnina, key 4. Its record holds three fields, with the town Kranj last.
TEST(LookupComboTest, EnterBeforeTheTimerLooksUpAtOnceAndTakesTheFirstRow) {
  ComboFixture f;
  f.Type(QStringLiteral("lesn"));
  f.Key(Qt::Key_Return);
  EXPECT_FALSE(f.Timer->Active);
  EXPECT_EQ(f.Opens(), 1);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"4");
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Lesnina"));
  ASSERT_EQ(f.Combo->LookupRecord().size(), 3u);
  EXPECT_EQ(VarToStr(f.Combo->LookupRecord()[2]), u"Kranj");
  EXPECT_TRUE(f.Combo->LookupValueChanged());
}

// "ko" gives three rows. Down moves 0 to 1 to 2 and stops at the last row. Ctrl+Home and Ctrl+End
// jump to 0 and 2. PageUp, with fewer rows than a page, lands on 0.
TEST(LookupComboTest, KeysInTheOpenPopupMoveAndChoose) {
  ComboFixture f;
  f.Type(QStringLiteral("ko"));
  f.Timer->Fire();
  TKyGrid* grid = f.Combo->Lookup().Grid();
  ASSERT_EQ(grid->RowCount(), 3);
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    int row;
  };
  const Step steps[] = {{Qt::Key_Down, Qt::NoModifier, 1}, {Qt::Key_Down, Qt::NoModifier, 2},
                        {Qt::Key_Down, Qt::NoModifier, 2}, {Qt::Key_Home, Qt::ControlModifier, 0},
                        {Qt::Key_End, Qt::ControlModifier, 2}, {Qt::Key_PageUp, Qt::NoModifier, 0},
                        {Qt::Key_Down, Qt::NoModifier, 1}};
  for (const Step& s : steps) {
    f.Key(s.key, s.mods);
    EXPECT_EQ(grid->ActiveNode(), s.row);
  }
  // Typing goes on in the edit while the popup is open.
  f.Key(Qt::Key_B);
  // The fixture sent B to the open popup, yet it lands in the edit's text as "kob". The next
  // search narrows the list to Kobra, and Enter takes it.
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("kob"));
  f.Timer->Fire();
  f.Key(Qt::Key_Return);
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Kobra"));
}

// "k" lists the Ko- partners, and row 1 is Kovinar, key 2. The pointer hovers the row before the
// click, as a real click would.
TEST(LookupComboTest, ClickingARowChoosesIt) {
  ComboFixture f;
  f.Type(QStringLiteral("k"));
  f.Timer->Fire();
  TKyGrid* grid = f.Combo->Lookup().Grid();
  const QRect row = grid->visualRect(grid->model()->index(1, 0));
  QTest::mouseMove(grid->viewport(), row.center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Kovinar"));
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"2");
  EXPECT_FALSE(f.Combo->DroppedDown());
}

TEST(LookupComboTest, TextWithoutARowIsRefusedOrTakenAsFreeEntry) {
  {
    // "zzz" matches nothing, so the popup shows only its panel. Enter then refuses the text with
    // the not-in-list message, and the value stays empty.
    ComboFixture f;
    f.Type(QStringLiteral("zzz"));
    f.Timer->Fire();
    EXPECT_TRUE(f.Combo->Lookup().PopupWindow()->PanelOnly());
    SavePicture(*f.Combo->PopupWindow(), "combo_popup_no_rows");
    f.Key(Qt::Key_Return);
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0], QStringLiteral("Vnešene vrednosti ni v seznamu!"));
    EXPECT_TRUE(f.Combo->EditValue().IsEmpty());
    // Leaving the box puts back the value's text.
    f.Next->setFocus();
    // Leaving the box puts back the empty value's text, so the refused "zzz" does not stay on
    // screen.
    EXPECT_EQ(f.Combo->Text(), QString());
  }
  {
    // A second source name registered with feUnbound makes the box free-entry. The typed text
    // itself becomes the value, and the record is that one text.
    ComboFixture f(true, "ltPartnerFree");
    f.Type(QStringLiteral("Nov partner"));
    f.Timer->Fire();
    f.Key(Qt::Key_Return);
    EXPECT_TRUE(f.Messages.empty());
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"Nov partner");
    ASSERT_EQ(f.Combo->LookupRecord().size(), 1u);
    // Escape in the open popup of a free-entry box keeps the text.
    f.Type(QStringLiteral("x"));
    f.Timer->Fire();
    f.Key(Qt::Key_Escape);
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(f.Combo->Text(), QStringLiteral("Nov partnerx"));
  }
}

// A value from code is looked up by its key. The provider then holds just the one row of key 5,
// and no popup opens.
TEST(LookupComboTest, ValuesSetFromCodeAreLookedUpByValue) {
  ComboFixture f;
  f.Combo->SetEditValue(Variant(String(u"5")));
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
  EXPECT_EQ(f.Rows(), 1);  // the one row of the value
  EXPECT_FALSE(f.Combo->DroppedDown());
  // An unknown key raises EcxEditValidationError with the same message the user sees. The earlier
  // value and its text survive the refusal.
  try {
    f.Combo->SetEditValue(Variant(String(u"99")));
    FAIL() << "no error";
  } catch (const EcxEditValidationError& e) {
    EXPECT_EQ(e.Message(), u"Vnešene vrednosti ni v seznamu!");
  }
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
  // A null value clears the text and needs no row.
  f.Combo->SetEditValue(Variant::Null());
  EXPECT_EQ(f.Combo->Text(), QString());
}

// Down and Enter choose Kovinar from the three "ko" rows. Leaving the box hibernates the provider,
// which then keeps only that chosen row in memory while the text stays.
TEST(LookupComboTest, ALeftBoxKeepsOnlyItsRowUntilTheNextSearch) {
  ComboFixture f;
  f.Type(QStringLiteral("ko"));
  f.Timer->Fire();
  ASSERT_EQ(f.Rows(), 3);
  f.Key(Qt::Key_Down);
  f.Key(Qt::Key_Return);
  const QString chosen = f.Combo->Text();
  IKyDataProviderEx* provider = f.Combo->Lookup().GetDataProvider();
  EXPECT_FALSE(provider->GetIsHibernating());
  f.Next->setFocus();
  EXPECT_TRUE(provider->GetIsHibernating());
  EXPECT_EQ(f.Combo->Lookup().OwnDataProvider()->GetMemoryDataSet()->RecordCount(), 1);  // the chosen row
  EXPECT_EQ(f.Combo->Text(), chosen);
  // Back in the box, the drop-down searches again.
  f.Combo->setFocus();
  // Back in the box, the drop-down button searches anew, and without a typed filter all six
  // partners come back.
  f.Combo->Button(f.Combo->GetButtonIndex(cTagDropDownButton))->click();
  EXPECT_EQ(f.Rows(), 6);
}

TEST(LookupComboTest, ADoubleClickAsksTheHostToEditTheLookup) {
  // Chained, the box's own lookup-edit handler runs before the global one. Overriding, the global
  // handler runs alone.
  for (const bool override : {false, true}) {
    ComboFixture f;
    std::vector<std::string> calls;
    f.Combo->OnLookupEdit = [&calls](TKyCustomLookupComboBox*, TKyDataSourceInfo* source) {
      calls.push_back("own " + StringToUtf8(StrFromAscii(source->Name)));
    };
    KyGlobalEventHandlerRegistry().RegisterHandler_PropertiesOnLookupEdit(
        [&calls](TKyCustomLookupComboBox*, TKyDataSourceInfo*) { calls.push_back("global"); },
        override ? ghmOverride : ghmChain);
    QTest::mouseDClick(f.Combo->InnerEdit(), Qt::LeftButton);
    // The registry is global, so the handler is removed right after the double-click, before the
    // next round registers its own.
    KyGlobalEventHandlerRegistry().UnregisterHandler(gehPropertiesOnLookupEdit);
    const std::vector<std::string> expected =
        override ? std::vector<std::string>{"global"} : std::vector<std::string>{"own ltPartnerTest", "global"};
    EXPECT_EQ(calls, expected);
  }
}

// The whole list (6 rows) was fetched last. A double-click must look the value up again, so a
// handler reading the provider finds exactly one record, Mercator.
TEST(LookupComboTest, ADoubleClickLooksTheValueUpBeforeTheHostsHandler) {
  // The host's lookup-edit handler, or its own double-click handler, reads
  // the row of the value from the provider; the whole list was open last.
  for (const bool ownDblClick : {false, true}) {
    SCOPED_TRACE(ownDblClick ? "OnDblClick" : "OnLookupEdit");
    ComboFixture f;
    f.Combo->SetEditValue(Variant(String(u"5")));
    f.Combo->Button(f.Combo->GetButtonIndex(cTagDropDownButton))->click();
    ASSERT_EQ(f.Rows(), 6);
    f.Key(Qt::Key_Escape);
    ASSERT_FALSE(f.Combo->DroppedDown());
    std::vector<QString> seen;
    const auto read = [&seen](TKyCustomLookupComboBox* box) {
      IKyDataProviderEx* provider = box->Lookup().GetDataProvider();
      seen.push_back(QString::number(provider->GetRecordCount()) + QLatin1Char(' ') +
                     ToQString(provider->FieldByName(u"Naziv")->AsString()));
    };
    int lookupEdits = 0;
    f.Combo->OnLookupEdit = [&](TKyCustomLookupComboBox* box, TKyDataSourceInfo*) {
      ++lookupEdits;
      read(box);
    };
    // With its own OnDblClick set, the host's handler replaces the lookup edit. The count below
    // expects zero lookup edits then.
    if (ownDblClick) f.Combo->OnDblClick = read;
    QTest::mouseDClick(f.Combo->InnerEdit(), Qt::LeftButton);
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("1 Mercator")});
    // The host's own double click replaces the lookup edit.
    EXPECT_EQ(lookupEdits, ownDblClick ? 0 : 1);
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
    EXPECT_EQ(f.Combo->Text(), QStringLiteral("Mercator"));
  }
}

// A fetch that does not hit the limit shows no stop button, so its index is -1.
TEST(LookupComboTest, TheFetchStopButtonComesAtTheLimitAndGoesWithTheNextLookup) {
  ComboFixture f;
  f.Type(QStringLiteral("k"));
  f.Timer->Fire();
  EXPECT_EQ(f.Combo->GetButtonIndex(cTagFetchStopButton), -1);
  // The fetch names the box by its handle when it stops at the limit.
  std::shared_ptr<IKyLookupWindow> window = KyFindLookupWindow(f.Combo->LookupWindowHandle());
  ASSERT_TRUE(window);
  // Acts as the fetch would when stopped at its limit, here 2 records shown of 3. The box stores
  // both counts and shows the stop button.
  window->FetchStopped(2, 3);
  const int index = f.Combo->GetButtonIndex(cTagFetchStopButton);
  ASSERT_GE(index, 0);
  EXPECT_EQ(f.Combo->Properties().FetchStopRecord, 2);
  EXPECT_EQ(f.Combo->Properties().FetchStopRecordAll, 3);
  // Clicking the stop button reports the shown count, 2, through the box's message handler.
  f.Combo->Button(index)->click();
  ASSERT_EQ(f.Messages.size(), 1u);
  EXPECT_EQ(f.Messages[0], QStringLiteral("Prikazanih je samo 2 zapisov!\r\nUporabite dodatni filter!"));
  // The next search clears the stop state: the button goes and FetchStopRecord is back at -1.
  f.Type(QStringLiteral("o"));
  f.Timer->Fire();
  EXPECT_EQ(f.Combo->GetButtonIndex(cTagFetchStopButton), -1);
  EXPECT_EQ(f.Combo->Properties().FetchStopRecord, -1);
}

TEST(LookupComboTest, ButtonsFollowTheDataSource) {
  ComboFixture f;
  EXPECT_GE(f.Combo->GetButtonIndex(cTagDropDownButton), 0);
  EXPECT_GE(f.Combo->GetButtonIndex(cTagCustomButton), 0);
  // A source with btCustom hidden, set as the box's custom source, reports its name as "Custom"
  // and rebuilds the buttons so that only the drop-down button stays visible.
  TKyDataSourceInfo info = TableDataSource("ltNoFilter", f.Table.get());
  info.HiddenButtons = {btCustom};
  f.Combo->Lookup().SetCustomDataSource(info);
  EXPECT_EQ(f.Combo->Lookup().DataSource(), "Custom");
  EXPECT_GE(f.Combo->GetButtonIndex(cTagDropDownButton), 0);
  EXPECT_EQ(f.Combo->GetButtonIndex(cTagCustomButton), -1);
  EXPECT_EQ(f.Combo->VisibleButtonCount(), 1);
  // The drop-down button opens the whole list.
  f.Combo->Button(f.Combo->GetButtonIndex(cTagDropDownButton))->click();
  EXPECT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Combo->Lookup().Grid()->RowCount(), 6);
}

TEST(LookupComboTest, ButtonClicksGoToTheHandlersInTheirOrder) {
  enum Global { None, Chain, Override };
  struct Case {
    const char* name;
    bool allow;
    bool own;
    Global global;
    std::vector<std::string> calls;
  };
  // The before-handler decides whether anything else runs. Chained, the own handler runs and then
  // the global one. Overriding, the global one replaces the own handler.
  const Case cases[] = {
      {"the before-handler forbids", false, true, Chain, {"before"}},
      {"own handler", true, true, None, {"before", "own"}},
      {"own then the chained global", true, true, Chain, {"before", "own", "global"}},
      {"the overriding global alone", true, true, Override, {"before", "global"}},
      // No handler: the filter dialog, which refuses a table-kind source.
      {"no handler", true, false, None, {"before"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComboFixture f;
    // Handlers receive the index counted among visible buttons only. The example counts the shown
    // buttons that stand before the filter button's own index.
    int custom = 0;  // the filter button's index among the visible buttons
    for (int i = 0; i < f.Combo->GetButtonIndex(cTagCustomButton); ++i) custom += f.Combo->ButtonVisible(i) ? 1 : 0;
    std::vector<std::string> calls;
    f.Combo->OnBeforeButtonClick = [&](TKyCustomLookupComboBox*, int index, bool& allow) {
      EXPECT_EQ(index, custom);
      calls.push_back("before");
      allow = c.allow;
    };
    if (c.own)
      f.Combo->OnButtonClick = [&](TKyCustomLookupComboBox*, int index) {
        EXPECT_EQ(index, custom);
        calls.push_back("own");
      };
    if (c.global != None)
      KyGlobalEventHandlerRegistry().RegisterHandler_PropertiesOnButtonClick(
          [&](TKyCustomLookupComboBox* sender, Integer index) {
            EXPECT_EQ(sender, f.Combo);
            EXPECT_EQ(index, custom);
            calls.push_back("global");
          },
          c.global == Chain ? ghmChain : ghmOverride);
    f.Combo->Button(f.Combo->GetButtonIndex(cTagCustomButton))->click();
    // Removed before the checks, so no later case or test meets this round's global handler.
    KyGlobalEventHandlerRegistry().UnregisterHandler(gehPropertiesOnButtonClick);
    EXPECT_EQ(calls, c.calls);
    // With neither an own nor a global handler, the default filter dialog is reached, and it
    // reports that it cannot filter a table-kind source.
    if (!c.own && c.global == None) {
      ASSERT_EQ(f.Messages.size(), 1u);
      EXPECT_EQ(f.Messages[0], QStringLiteral("TDataSet based data sources are not yet supported by the filter dialog."));
    } else {
      EXPECT_TRUE(f.Messages.empty());
    }
  }
}

TEST(LookupComboTest, ControlMenuShowsAndSetsTheMatchSettings) {
  ComboFixture f;
  QMenu* menu = f.Combo->ShowControlMenu(false);
  const QList<QAction*> items = menu->actions();
  // Eight actions, with the empty captions being separators: two match modes, highlighting, source
  // settings and free entry.
  ASSERT_EQ(items.size(), 8);
  const char* captions[] = {"Išči na začetku polja", "Išči kjerkoli v polju", "", "Označi najdeni niz", "",
                            "Pokaži nastavitve vira podatkov", "", "Prosti vnos in wildcardi dopuščeni"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[i]->text().toStdString(), captions[i]);
  EXPECT_TRUE(items[0]->isChecked());
  // Highlighting needs the "anywhere" mode, and the free-entry item is shown disabled for this
  // source.
  EXPECT_FALSE(items[3]->isEnabled());  // highlighting needs "anywhere"
  EXPECT_FALSE(items[7]->isEnabled());
  items[1]->trigger();
  EXPECT_EQ(f.Combo->Lookup().GetMatchMode(), mmAnywhere);
  // Showing the menu again updates the same action objects, so items 3 and 5 from the first list
  // now reflect the new mode.
  menu = f.Combo->ShowControlMenu(false);
  EXPECT_TRUE(items[3]->isEnabled());
  items[3]->trigger();
  EXPECT_TRUE(f.Combo->Lookup().MatchHighlight());
  items[5]->trigger();
  ASSERT_EQ(f.Messages.size(), 1u);
  // The info item posts a description of the box through the message handler. A standalone box
  // reports that it is not in-place.
  EXPECT_TRUE(f.Messages[0].startsWith(QStringLiteral("ComboBox info:\r\n{\r\n  Name: ''\r\n  ClassName: 'TKyLookupComboBox'")));
  EXPECT_TRUE(f.Messages[0].contains(QStringLiteral("In-place: False")));
  // Typing now highlights the match in the popup.
  f.Type(QStringLiteral("ovi"));
  f.Timer->Fire();
  EXPECT_EQ(f.Combo->Lookup().Grid()->HighlightText, QStringLiteral("ovi"));
  SavePicture(*f.Combo->PopupWindow(), "combo_popup_highlight");
}

TEST(LookupComboTest, AsAGridColumnsEditor) {
  std::unique_ptr<TVirtualTable> table = MakeTable(kPartners);
  RegisterDataSource(TableDataSource("ltPartnerColumn", table.get()));
  auto properties = std::make_shared<TKyLookupColumnProperties>();
  properties->DataSource = "ltPartnerColumn";
  // Cells show the display value of the stored key; an unknown key as it is.
  EXPECT_EQ(properties->GetDisplayText(Variant(2), nullptr), u"Kovinar");
  EXPECT_EQ(properties->GetDisplayText(Variant(77), nullptr), u"77");
  EXPECT_EQ(properties->GetDisplayText(Variant::Null(), nullptr), u"");
  Form form;
  std::unique_ptr<TPopupEdit> editor(properties->CreateEditor(&form));
  auto* combo = qobject_cast<TKyLookupComboBox*>(editor.get());
  ASSERT_NE(combo, nullptr);
  std::vector<TcxInPlaceExit> exits;
  editor->OnInPlaceExit = [&exits](TPopupEdit*, TcxInPlaceExit exit) { exits.push_back(exit); };
  // The editing value 3 shows as Kobra before the form is shown.
  editor->SetEditingValue(Variant(3));
  EXPECT_EQ(editor->Text(), QStringLiteral("Kobra"));
  form.ShowActive();
  editor->setFocus();
  // This timer is never fired here: Enter searches at once and takes the one "lesn" row, Lesnina,
  // key 4.
  combo->SetTypingTimer(std::make_unique<ManualTimer>());
  std::vector<QString> messages;
  combo->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
  editor->InnerEdit()->selectAll();
  QTest::keyClicks(editor->InnerEdit(), QStringLiteral("lesn"));
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Return);
  EXPECT_EQ(VarToStr(editor->EditingValue()), u"4");
  EXPECT_EQ(exits, std::vector<TcxInPlaceExit>{ieEnter});
  // Tab and Escape end the editing as the grid's own editors do.
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Tab);
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Escape);
  EXPECT_EQ(exits, (std::vector<TcxInPlaceExit>{ieEnter, ieTab, ieEscape}));
  EXPECT_TRUE(messages.empty());
  // The control menu of the cell's editor: it says so, and its match
  // settings go to the column for the next editors.
  QMenu* menu = combo->ShowControlMenu(false);
  menu->actions()[1]->trigger();
  combo->ShowControlMenu(false);
  menu->actions()[3]->trigger();
  EXPECT_EQ(properties->MatchMode, mmAnywhere);
  EXPECT_TRUE(properties->MatchHighlight);
  menu->actions()[5]->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("In-place: True")));
  editor.reset();
  // A fresh editor from the same properties starts with the settings the previous editor's menu
  // chose.
  std::unique_ptr<TPopupEdit> next(properties->CreateEditor(&form));
  auto* nextCombo = qobject_cast<TKyLookupComboBox*>(next.get());
  EXPECT_EQ(nextCombo->Lookup().GetMatchMode(), mmAnywhere);
  EXPECT_TRUE(nextCombo->Lookup().MatchHighlight());
  next.reset();
  UnregisterDataSource(u"ltPartnerColumn");
}

// A column's own definitions, chosen by name or handed over whole: the
// cells show their names, and the column's editors carry the definition's
// paint hook and the column's button event.
TEST(LookupComboTest, AGridColumnsOwnDefinitionAndHostEventsReachItsEditors) {
  std::unique_ptr<TVirtualTable> table = MakeTable(kPartners);
  const TKyDataSourceInfo partners = TableDataSource("Partnerji", table.get());
  auto properties = std::make_shared<TKyLookupColumnProperties>();
  // A whole source handed to the column shows key 2 by that source's display value.
  properties->SetCustomDataSource(partners);
  EXPECT_EQ(properties->GetDisplayText(Variant(2), nullptr), u"Kovinar");
  TKyCustomDataSourceDef& def = properties->CustomDataSourceDefs().Add(u"Partnerji");
  def.SetSource(dsDataSet);
  def.SetDataSet(table.get());
  def.SetSearchFields(partners.SearchFields);
  def.SetKeyFields(partners.KeyFields);
  def.SetResultField(partners.ResultField);
  // The column's own definition shows two fields, so key 2 reads "Kovinar, Maribor" once it is
  // chosen by name.
  def.SetDisplayValue(u"[Naziv], [Kraj]");
  def.Columns() = partners.Columns;
  std::set<String> painted;
  def.SetOnBeforeGridCellPaint([&painted](TComponent*, IKyRecord* record, TKyGridCellPaintInfo&) {
    painted.insert(VarToStr(record->FieldValueByName(u"Naziv")));
  });
  properties->SetCustomDataSourceDef(u"Partnerji");
  EXPECT_EQ(properties->GetDisplayText(Variant(2), nullptr), u"Kovinar, Maribor");
  std::vector<int> before;
  properties->OnBeforeButtonClick = [&before](TKyCustomLookupComboBox*, int index, bool& allowDefault) {
    before.push_back(index);
    allowDefault = false;
  };
  Form form;
  std::unique_ptr<TPopupEdit> editor(properties->CreateEditor(&form));
  auto* combo = qobject_cast<TKyLookupComboBox*>(editor.get());
  std::vector<QString> messages;
  combo->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
  editor->setGeometry(10, 10, 240, 23);
  form.ShowActive();
  editor->SetEditingValue(Variant(3));
  EXPECT_EQ(editor->Text(), QStringLiteral("Kobra, Celje"));
  // Opens the list of all rows directly, without typing. Grabbing the viewport then forces a
  // paint, so the definition's paint hook runs.
  combo->PerformLookup(true, -1);
  ASSERT_TRUE(combo->DroppedDown());
  combo->Lookup().Grid()->viewport()->grab();
  EXPECT_FALSE(painted.empty());
  combo->CloseUp(crClose);
  // The filter button asks the column's handler, which keeps the dialog shut.
  combo->Button(combo->GetButtonIndex(cTagCustomButton))->click();
  EXPECT_EQ(before.size(), 1u);
  EXPECT_TRUE(messages.empty());
}

TEST(LookupComboTest, FreeEntryFollowsTheBindingOfTheEditor) {
  std::unique_ptr<TVirtualTable> table = MakeTable(kPartners);
  struct Case {
    std::set<TKyFreeEntryMode> modes;
    bool standalone, column;
  };
  // feUnbound gives free entry to a standalone box only, and feBound to a grid column's editor
  // only. Both modes give it to each.
  const Case cases[] = {{{}, false, false}, {{feUnbound}, true, false}, {{feBound}, false, true}, {{feUnbound, feBound}, true, true}};
  for (const Case& c : cases) {
    TKyDataSourceInfo info = TableDataSource("ltPartnerBinding", table.get());
    info.FreeEntryModes = c.modes;
    // Registering the same name again replaces the last round's source. It is unregistered at the
    // end of each round.
    RegisterDataSource(info);
    Form form;
    auto* standalone = new TKyLookupComboBox(&form);
    standalone->Lookup().SetDataSource("ltPartnerBinding");
    TKyLookupColumnProperties properties;
    properties.DataSource = "ltPartnerBinding";
    std::unique_ptr<TPopupEdit> editor(properties.CreateEditor(&form));
    EXPECT_EQ(standalone->Lookup().IsFreeEntry(), c.standalone) << c.modes.size();
    EXPECT_EQ(qobject_cast<TKyLookupComboBox*>(editor.get())->Lookup().IsFreeEntry(), c.column) << c.modes.size();
    editor.reset();
    UnregisterDataSource(u"ltPartnerBinding");
  }
}

// Every road of a choice tells the host: the close-up handler (the popup's
// own close, or DoFakeCloseUp when the value was chosen without it), the
// value's change, the validation, and the popup's events where a popup or
// a waiting search was.
TEST(LookupComboTest, EveryRoadOfAChoiceFiresTheEvents) {
  struct Counts {
    int CloseUps = 0, ValueChanges = 0, Validates = 0, InitPopups = 0, Popups = 0, Changes = 0;
    QString TextOnValueChange;  // what a host's change handler reads
  };
  // Each case records how many times each event fires.
  enum Road { PopupEnter, PopupTab, PopupClick, EnterBeforeDelay, TabBeforeDelay, FocusLeaves, SetFromCode };
  struct Case {
    const char* name;
    Road road;
    int closeUps, validates, initPopups, popups;
  };
  // The popup's own events come only where a popup opened. Typing that is cut short still
  // initialises a popup. A value from code initialises none.
  const Case cases[] = {
      {"Enter in the open popup", PopupEnter, 1, 1, 1, 1},
      {"Tab in the open popup", PopupTab, 1, 1, 1, 1},
      {"a click on a row", PopupClick, 1, 1, 1, 1},
      {"Enter before the typing delay", EnterBeforeDelay, 1, 1, 1, 0},
      {"Tab before the typing delay", TabBeforeDelay, 1, 1, 1, 0},
      {"the focus leaving a closed box", FocusLeaves, 1, 1, 1, 0},
      {"SetEditValue", SetFromCode, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComboFixture f;
    Counts n;
    f.Combo->OnCloseUpEvent = [&n](TKyCustomLookupComboBox*) { ++n.CloseUps; };
    f.Combo->OnEditValueChanged = [&n](TKyCustomLookupComboBox* box) {
      ++n.ValueChanges;
      // The change handler reads the text, which must already show Kovinar, not the typed "kovi".
      n.TextOnValueChange = box->Text();
    };
    f.Combo->OnValidate = [&n](TKyCustomLookupComboBox*, Variant&, QString&, bool&) { ++n.Validates; };
    f.Combo->OnInitPopup = [&n](TKyCustomLookupComboBox*) { ++n.InitPopups; };
    f.Combo->OnPopup = [&n](TKyCustomLookupComboBox*) { ++n.Popups; };
    f.Combo->OnChange = [&n](TKyCustomLookupComboBox*) { ++n.Changes; };
    switch (c.road) {
      case PopupEnter:
      case PopupTab:
      case PopupClick:
        // "kovi" matches only Kovinar, key 2, so every road ends on the same value.
        f.Type(QStringLiteral("kovi"));
        f.Timer->Fire();
        ASSERT_TRUE(f.Combo->DroppedDown());
        if (c.road == PopupClick) {
          TKyGrid* grid = f.Combo->Lookup().Grid();
          const QRect row = grid->visualRect(grid->model()->index(0, 0));
          QTest::mouseMove(grid->viewport(), row.center());
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        } else {
          f.Key(c.road == PopupEnter ? Qt::Key_Return : Qt::Key_Tab);
        }
        break;
      case EnterBeforeDelay:
      case TabBeforeDelay:
        f.Type(QStringLiteral("kovi"));
        f.Key(c.road == EnterBeforeDelay ? Qt::Key_Return : Qt::Key_Tab);
        break;
      case FocusLeaves:
        f.Type(QStringLiteral("kovi"));
        f.Next->setFocus();
        break;
      case SetFromCode:
        f.Combo->SetEditValue(Variant(String(u"2")));
        break;
    }
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(f.Combo->Text(), QStringLiteral("Kovinar"));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"2");
    EXPECT_EQ(n.CloseUps, c.closeUps);
    EXPECT_EQ(n.ValueChanges, 1);
    EXPECT_EQ(n.TextOnValueChange, QStringLiteral("Kovinar"));
    EXPECT_EQ(n.Validates, c.validates);
    EXPECT_EQ(n.InitPopups, c.initPopups);
    EXPECT_EQ(n.Popups, c.popups);
    // Typing fires OnChange per key, so only a lower bound is checked.
    EXPECT_GE(n.Changes, 1);
  }
}

TEST(LookupComboTest, ValidationChangesOrRefusesTheChosenValue) {
  {
    ComboFixture f;
    // The validate handler may replace the value: setting 2 ends as 3.
    f.Combo->OnValidate = [](TKyCustomLookupComboBox*, Variant& value, QString&, bool&) { value = Variant(3); };
    f.Combo->SetEditValue(Variant(String(u"2")));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"3");
  }
  ComboFixture f;
  int changes = 0;
  f.Combo->OnEditValueChanged = [&changes](TKyCustomLookupComboBox*) { ++changes; };
  // Setting error with a text refuses the choice. The text is shown, the value stays empty, and no
  // change is announced.
  f.Combo->OnValidate = [](TKyCustomLookupComboBox*, Variant&, QString& text, bool& error) {
    text = QStringLiteral("Ne ta.");
    error = true;
  };
  f.Type(QStringLiteral("kovi"));
  f.Key(Qt::Key_Return);
  EXPECT_TRUE(f.Combo->EditValue().IsEmpty() || f.Combo->EditValue().IsNull());
  EXPECT_EQ(changes, 0);
  ASSERT_FALSE(f.Messages.empty());
  EXPECT_EQ(f.Messages.back(), QStringLiteral("Ne ta."));
  // Enter does not validate when ValidateOnEnter is off.
  f.Combo->Properties().ValidateOnEnter = false;
  f.Type(QStringLiteral("n"));
  f.Key(Qt::Key_Return);
  EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"2");
  EXPECT_EQ(changes, 1);
}

TEST(LookupComboTest, PopupEditSettingsOfTheBox) {
  ComboFixture f;
  f.Combo->CharCase = TEditCharCase::ecUpperCase;
  f.Type(QStringLiteral("kov"));
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("KOV"));
  f.Timer->Fire();
  ASSERT_TRUE(f.Combo->DroppedDown());
  // CharCase changes the text typed into the box. The search still finds the two Kov- partners.
  EXPECT_EQ(f.Combo->Lookup().Grid()->RowCount(), 2);  // the search ignores the case
  f.Combo->CloseUp(crClose);
  // A popup wider than the box lines up by its left or right edge, or
  // centres under it; the sizeable one has its grip.
  f.Combo->Properties().PopupWidth = 400;
  for (const TAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
    f.Combo->PopupAlignment = alignment;
    f.Combo->PopupSizeable = alignment == taCenter;
    f.Type(QStringLiteral("o"));
    f.Timer->Fire();
    ASSERT_TRUE(f.Combo->DroppedDown());
    const int left = f.Combo->mapToGlobal(QPoint(0, 0)).x();
    const int w = f.Combo->PopupWindow()->width(), b = f.Combo->width();
    // If the popup is 400 wide under the 240-wide box, right alignment starts it 160 to the left
    // of the box and centring 80 to the left.
    const int expected = alignment == taLeftJustify ? left : alignment == taRightJustify ? left + b - w : left + (b - w) / 2;
    EXPECT_EQ(f.Combo->PopupWindow()->x(), expected);
    const QSizeGrip* grip = f.Combo->PopupWindow()->findChild<QSizeGrip*>();
    // Only the sizeable popup, the centred one here, shows a size grip.
    EXPECT_EQ(grip && grip->isVisibleTo(f.Combo->PopupWindow()), alignment == taCenter);
    f.Combo->CloseUp(crClose);
  }
}

// The data source's paint hook colours the result cells it chooses, reading
// the painted row through the record it is handed; its sender is the grid.
TEST(LookupComboTest, TheDataSourcesPaintHookColoursResultCells) {
  // The fixture registers this name without a hook. It is then unregistered and registered again
  // with the hook, and set on the box again so the box uses the new entry.
  ComboFixture f(false, "ltPaintHook");
  TKyDataSourceInfo info = TableDataSource("ltPaintHook", f.Table.get());
  std::set<String> seen;
  std::set<TComponent*> senders;
  info.BeforeGridCellPaint = [&seen, &senders](TComponent* sender, IKyRecord* record, TKyGridCellPaintInfo& paint) {
    senders.insert(sender);
    ASSERT_NE(record, nullptr);
    const String town = VarToStr(record->FieldValueByName(u"Kraj"));
    seen.insert(town);
    // Only unselected Celje cells are recoloured, so the active row keeps its selection look.
    if (town == u"Celje" && !paint.IsSelected) {
      paint.BackColor = Integer(RGBToColor(0xFF, 0xC0, 0xC0));
      paint.FontStyle.insert(kfsItalic);
    }
  };
  UnregisterDataSource(u"ltPaintHook");
  RegisterDataSource(info);
  f.Combo->Lookup().SetDataSource("ltPaintHook");
  f.Type(QStringLiteral("ko"));
  f.Timer->Fire();
  TKyGrid* grid = f.Combo->Lookup().Grid();
  ASSERT_EQ(grid->RowCount(), 3);
  // Grabbing forces a paint, which runs the hook for each row of the three "ko" partners.
  const QImage shot = grid->viewport()->grab().toImage();
  SavePicture(*f.Combo->PopupWindow(), "combo_popup_paint_hook");
  EXPECT_EQ(seen, (std::set<String>{u"Ljubljana", u"Maribor", u"Celje"}));
  // The hook hears the grid it paints for.
  EXPECT_EQ(senders, std::set<TComponent*>{grid});
  EXPECT_EQ(dynamic_cast<TKyGrid*>(*senders.begin())->Name(), u"LookupGrid");
  int celje = -1;
  for (int row = 0; row < grid->RowCount(); ++row)
    if (grid->GetNodeText(row, 1) == u"Celje") celje = row;
  ASSERT_GE(celje, 0);
  // The Celje row must not be active, or the hook would leave it uncoloured.
  ASSERT_NE(celje, grid->ActiveNode());
  const QRect cell = grid->visualRect(grid->model()->index(celje, 1));
  // The sample point sits a few pixels inside the cell's top-right corner, where the background
  // shows rather than text or grid lines.
  EXPECT_EQ(shot.pixelColor(cell.right() - 3, cell.top() + 2), QColor(0xFF, 0xC0, 0xC0));
  // Whichever of rows 1 and 2 is not Celje serves as the uncoloured comparison.
  const QRect other = grid->visualRect(grid->model()->index(celje == 1 ? 2 : 1, 1));
  EXPECT_NE(shot.pixelColor(other.right() - 3, other.top() + 2), QColor(0xFF, 0xC0, 0xC0));
}

// Another data source starts over: the provider lets the old rows go.
TEST(LookupComboTest, AnotherDataSourceClosesTheProvider) {
  ComboFixture f;
  f.Type(QStringLiteral("ko"));
  f.Timer->Fire();
  ASSERT_TRUE(f.Combo->Lookup().GetDataProvider()->GetActive());
  // Setting the data source again, even with the same name, closes the list and the provider and
  // drops the typed text.
  f.Combo->Lookup().SetDataSource("ltPartnerTest");
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_FALSE(f.Combo->Lookup().GetDataProvider()->GetActive());
  // The list closed with the change: the typed text went with it.
  EXPECT_EQ(f.Combo->Text(), QString());
  // The next search opens the provider again: "kov" gives two rows.
  f.Type(QStringLiteral("kov"));
  f.Timer->Fire();
  EXPECT_TRUE(f.Combo->Lookup().GetDataProvider()->GetActive());
  EXPECT_EQ(f.Rows(), 2);
}

// A definition of the box's own collection, chosen by name in any letter
// case, is the data source "Custom": its columns and buttons are built and
// typing searches it.
TEST(LookupComboTest, ADefinitionOfTheBoxsOwnCollectionIsItsDataSource) {
  ComboFixture f;
  TksKyLookup& lookup = f.Combo->Lookup();
  TKyCustomDataSourceDef& def = lookup.CustomDataSourceDefs().Add(u"Partnerji");
  const TKyDataSourceInfo table = TableDataSource("unused", f.Table.get());
  def.SetSource(dsDataSet);
  def.SetDataSet(f.Table.get());
  def.SetSearchFields(table.SearchFields);
  def.SetKeyFields(table.KeyFields);
  def.SetResultField(table.ResultField);
  def.SetDisplayValue(table.DisplayValue);
  def.Columns() = table.Columns;
  def.SetHiddenButtons({btCustom});
  // The definition is found by its name in any letter case. The lookup keeps the definition's own
  // spelling as CustomDataSource.
  lookup.SetCustomDataSourceDef(u"partnerji");
  EXPECT_EQ(lookup.DataSource(), "Custom");
  EXPECT_EQ(lookup.CustomDataSource(), u"Partnerji");
  // Ensuring initialisation builds the definition's three columns and its buttons, with the filter
  // button hidden.
  EXPECT_TRUE(lookup.EnsureInitializedForDataSource());
  EXPECT_EQ(lookup.Grid()->ColumnCount(), 3);
  ASSERT_GE(f.Combo->GetButtonIndex(cTagDropDownButton), 0);
  EXPECT_EQ(f.Combo->GetButtonIndex(cTagCustomButton), -1);
  EXPECT_EQ(lookup.GetButtonTypeByIndex(f.Combo->GetButtonIndex(cTagDropDownButton)), ebDropDown);
  // An index beyond the buttons has no type and reads ebUnknown.
  EXPECT_EQ(lookup.GetButtonTypeByIndex(99), ebUnknown);
  TKyDataSourceInfo copy;
  ASSERT_TRUE(lookup.MakeCurrentDataSourceCopy(copy));
  EXPECT_EQ(copy.Name, "Partnerji");
  f.Type(QStringLiteral("kov"));
  f.Timer->Fire();
  EXPECT_EQ(f.Rows(), 2);
  f.Key(Qt::Key_Return);
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("Kovač d.o.o."));
  // A name absent from the collection raises EKyError rather than leaving the box without a
  // source.
  EXPECT_THROW(lookup.SetCustomDataSourceDef(u"Nobeden"), EKyError);
  // Back to a registered source; "Unassigned" makes no copy.
  lookup.SetCustomDataSourceDef(u"");
  EXPECT_EQ(lookup.DataSource(), "Unassigned");
  EXPECT_FALSE(lookup.MakeCurrentDataSourceCopy(copy));
}
