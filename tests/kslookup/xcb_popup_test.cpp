// What the offscreen platform cannot show, under a real X server (Xvfb,
// the xcb platform): the popup taking and giving back the keyboard, closing
// on a click elsewhere, and Tab and Shift+Tab out of the open popup. Each
// saves a picture of the screen. Skipped on other platforms.
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/table_provider.h"
#include "tests/support/build_path.h"

using namespace kslookuptest;

namespace {

const std::vector<std::pair<String, String>> kCities = {
    {u"Ljubljana", u"1000"}, {u"Maribor", u"2000"}, {u"Celje", u"3000"}, {u"Kranj", u"4000"},
    {u"Koper", u"6000"},     {u"Kamnik", u"1241"},  {u"Koroška Bela", u"4270"}};

void SaveScreen(const char* name) {
  QTest::qWait(150);  // the X server paints what changed
  const QString dir = QString::fromStdString(BesideTestExecutable(KSLOOKUP_ARTEFACTS));
  QDir().mkpath(dir);
  QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_TRUE(screen->grabWindow(0, 0, 0, 520, 320).save(dir + QLatin1Char('/') + QLatin1String(name) +
                                                         QStringLiteral(".png")));
}

struct XcbForm {
  std::unique_ptr<TVirtualTable> Table = MakeTable(kCities);
  Form form{500, 300};
  QLineEdit* Before = new QLineEdit(&form);
  TKyLookupComboBox* Combo = new TKyLookupComboBox(&form);
  QLineEdit* After = new QLineEdit(&form);
  XcbForm() {
    TKyDataSourceInfo info = TableDataSource("ltKrajXcb", Table.get());
    RegisterDataSource(info);
    form.move(0, 0);
    Before->setGeometry(90, 20, 240, 23);
    Combo->setGeometry(90, 60, 240, 23);
    Combo->SetCaption(QStringLiteral("Kraj:"));
    After->setGeometry(90, 230, 240, 23);
    Combo->Lookup().SetDataSource("ltKrajXcb");
    form.ShowActive();
    Combo->setFocus();
    QTest::qWait(50);
  }
  ~XcbForm() {
    Combo->CloseUp(crClose);
    UnregisterDataSource(u"ltKrajXcb");
  }
  // Types and waits for the typing timer (250 ms) to open the popup.
  void TypeAndWait(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Combo->DroppedDown() && Combo->PopupWindow()->isVisible(); }, 2000));
    // Mapped by the X server before a mouse event is sent to it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Combo->PopupWindow()));
    QTest::qWait(50);
  }
  // Until the search of the last key has run, and the events it posted
  // with it.
  void WaitPastTheTypingDelay() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Combo->TypingTimer()->IsActive(); }, 2000));
    QTest::qWait(300);
  }
};

bool OnXcb() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

TEST(LookupXcbTest, PopupTakesTheKeysAndClosesOnAClickElsewhere) {
  if (!OnXcb()) GTEST_SKIP() << "needs the xcb platform (run under xvfb-run)";
  XcbForm f;
  f.TypeAndWait(QStringLiteral("k"));
  EXPECT_TRUE(KyGlobalPopupShowing);
  EXPECT_EQ(QApplication::activePopupWidget(), f.Combo->PopupWindow());
  // Keys go to the popup, and typing goes on in the edit.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("o"));
  EXPECT_EQ(f.Combo->Text(), QStringLiteral("ko"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(f.Combo->Lookup().Grid()->ActiveNode(), 1);
  SaveScreen("xcb_popup_open");
  // A click on the form outside the popup closes it. The popup holds the
  // mouse, so the press reaches it, outside its own rectangle.
  QWidget* popup = f.Combo->PopupWindow();
  const QPoint outside = popup->mapFromGlobal(f.form.mapToGlobal(QPoint(450, 280)));
  QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
  EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.Combo->DroppedDown(); }, 2000));
  // The "o" was typed within the typing delay: its search runs, and the
  // list stays closed.
  f.WaitPastTheTypingDelay();
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_FALSE(KyGlobalPopupShowing);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  SaveScreen("xcb_popup_closed");
}

// The user closes the list within the typing delay after a key, by each
// way there is; the search of that key must not open it again, also when
// the GUI thread was busy so that the timer is overdue when the close is
// handled. Nothing was chosen: the box shows its value again, and the Tab
// that follows keeps it.
TEST(LookupXcbTest, AListTheUserClosedWithinTheTypingDelayStaysClosed) {
  if (!OnXcb()) GTEST_SKIP() << "needs the xcb platform (run under xvfb-run)";
  enum Kind { ClickElsewhere, F4, AltUp, ArrowButton, Escape };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"click elsewhere", ClickElsewhere}, {"F4", F4},         {"Alt+Up", AltUp},
                        {"arrow button", ArrowButton},       {"Escape", Escape}};
  for (const bool busy : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (busy ? ", GUI thread busy" : ""));
      XcbForm f;
      f.Combo->SetEditValue(Variant(String(u"5")));
      ASSERT_EQ(f.Combo->Text(), QStringLiteral("Koper"));
      f.Combo->InnerEdit()->selectAll();
      f.TypeAndWait(QStringLiteral("k"));
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("o"));
      ASSERT_TRUE(f.Combo->TypingTimer()->IsActive());
      // Busy past the delay: the timer's event waits behind the close.
      if (busy) QThread::msleep(300);
      QWidget* popup = f.Combo->PopupWindow();
      switch (c.kind) {
        case ClickElsewhere:
        case ArrowButton: {
          // The popup holds the mouse: the press reaches it, outside its
          // own rectangle (on the form's bare part, or on the arrow).
          const QPoint at =
              c.kind == ClickElsewhere
                  ? f.form.mapToGlobal(QPoint(450, 280))
                  : f.Combo->mapToGlobal(f.Combo->Button(f.Combo->GetButtonIndex(cTagDropDownButton))->geometry().center());
          QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, Qt::NoModifier, popup->mapFromGlobal(at));
          break;
        }
        case F4:
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
          break;
        case AltUp:
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
          break;
        case Escape:
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
          break;
      }
      EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.Combo->DroppedDown(); }, 2000));
      f.WaitPastTheTypingDelay();
      EXPECT_FALSE(f.Combo->DroppedDown());
      EXPECT_FALSE(popup->isVisible());
      EXPECT_EQ(f.Combo->Text(), QStringLiteral("Koper"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_TRUE(QTest::qWaitFor([&f] { return QApplication::focusWidget() == f.After; }, 2000));
      EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
      EXPECT_EQ(f.Combo->Text(), QStringLiteral("Koper"));
    }
  }
}

TEST(LookupXcbTest, TabAndShiftTabLeaveTheOpenPopupWithTheRowChosen) {
  if (!OnXcb()) GTEST_SKIP() << "needs the xcb platform (run under xvfb-run)";
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    bool forward;
  };
  for (const Case& c : {Case{"Tab", Qt::NoModifier, true}, Case{"Shift+Tab", Qt::ShiftModifier, false}}) {
    SCOPED_TRACE(c.name);
    XcbForm f;
    f.TypeAndWait(QStringLiteral("kop"));
    QTest::keyClick(QApplication::focusWidget(), c.forward ? Qt::Key_Tab : Qt::Key_Backtab, c.mods);
    EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.Combo->DroppedDown(); }, 2000));
    EXPECT_EQ(f.Combo->Text(), QStringLiteral("Koper"));
    EXPECT_EQ(VarToStr(f.Combo->EditValue()), u"5");
    QWidget* expected = c.forward ? f.After : f.Before;
    EXPECT_TRUE(QTest::qWaitFor([expected] { return QApplication::focusWidget() == expected; }, 2000));
    if (c.forward) SaveScreen("xcb_tab_out");
  }
}
