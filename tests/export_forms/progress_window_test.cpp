#include <gtest/gtest.h>

#include <cstdlib>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "export/forms/ExportForms.h"
#include "platform/gui/FileCopyAnimation.h"
#include "export/forms/ZAZProcess.h"

TEST(ProgressWindow, ShowsTextsAndHidesTheBarWithoutARange) {
  struct Case {
    Integer minimum, maximum;
    bool barVisible;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0, 10, true}, Case{5, 0, true}}) {
    SCOPED_TRACE(c.maximum);
    TfrmZAZProcess window;
    window.Show(u"RODireza 4.99", u"Exporting...", u"&Cancel", c.minimum, c.maximum, 0);
    EXPECT_EQ(window.windowTitle(), "RODireza 4.99");
    EXPECT_EQ(window.lblStatus->text(), "Exporting...");
    EXPECT_EQ(window.btnCancel->text(), "&Cancel");
    EXPECT_EQ(window.ProgressBar->isVisible(), c.barVisible);
    EXPECT_TRUE(window.Animate->Active());
  }
}

TEST(ProgressWindow, RedrawMovesTheBar) {
  TfrmZAZProcess window;
  window.Show(u"c", u"s", u"b", 0, 200, 0);
  window.Redraw(u"Exporting... (150/200)", 150);
  EXPECT_EQ(window.Position(), 150);
  EXPECT_EQ(window.Maximum(), 200);
  EXPECT_EQ(window.lblStatus->text(), "Exporting... (150/200)");
}

// A closing text that tells what could not be written runs over several
// lines: the window grows until it shows whole, the bar below it; a text of
// one line keeps the window's size.
TEST(ProgressWindow, ALongClosingTextShowsWhole) {
  TfrmZAZProcess window;
  window.Show(u"RODireza 4.99", u"Exporting...", u"&Cancel", 0, 2, 0);
  EXPECT_EQ(window.size(), QSize(442, 87));
  const String closing =
      u"The /tmp/t.dbf file was successfully generated. 3 texts or pictures were longer than the file holds in a "
      u"cell: only their beginning was written. 2 date-times were written without their time of day: the field "
      u"holds dates only. (2/2)";
  window.Redraw(closing, 2);
  const QRect label = window.lblStatus->geometry();
  EXPECT_GE(label.height(), window.lblStatus->heightForWidth(label.width()));
  EXPECT_GT(window.height(), 87);
  EXPECT_GE(window.ProgressBar->y(), label.bottom());
  EXPECT_LE(window.ProgressBar->geometry().bottom(), window.height());
  if (const char* keep = std::getenv("FOLVANE_GRAB")) window.grab().save(keep);
  window.Redraw(u"Exporting... (1/2)", 1);
  EXPECT_EQ(window.size(), QSize(442, 87));
}

// The button, Escape, a stray Return and the close box each ask the run to
// stop; the window stays, to say that it stopped and wait for OK.
TEST(ProgressWindow, ButtonKeysAndCloseEachRequestCancellingAndTheWindowStays) {
  const std::function<void(TfrmZAZProcess&)> actions[] = {
      [](TfrmZAZProcess& w) { QTest::mouseClick(w.btnCancel, Qt::LeftButton); },
      [](TfrmZAZProcess& w) { QTest::keyClick(&w, Qt::Key_Escape); },
      [](TfrmZAZProcess& w) { QTest::keyClick(w.btnCancel, Qt::Key_Return); },
      [](TfrmZAZProcess& w) { w.close(); },
  };
  for (const auto& act : actions) {
    TfrmZAZProcess window;
    window.Show(u"c", u"s", u"&Cancel", 0, 10, 0);
    EXPECT_FALSE(window.CancelPressed());
    act(window);
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_TRUE(window.isVisible());
    // Once the run is over the close box ends the wait as OK does.
    QTimer::singleShot(20, &window, [&] { window.close(); });
    window.WaitForClose(u"&OK");
    EXPECT_FALSE(window.isVisible());
  }
}

TEST(ProgressWindow, WaitForCloseReturnsWhenTheButtonIsPressed) {
  TfrmZAZProcess window;
  window.Show(u"c", u"s", u"&Cancel", 0, 10, 10);
  window.StopAnimation();
  EXPECT_FALSE(window.Animate->Active());
  EXPECT_EQ(window.Animate->Frame(), TFileCopyAnimation::StopFrame);
  QTimer::singleShot(20, &window, [&] {
    EXPECT_EQ(window.btnCancel->text(), "&OK");
    window.btnCancel->click();
  });
  window.WaitForClose(u"&OK");
  SUCCEED();
}

TEST(ProgressWindow, InstalledHooksMakeTheWindow) {
  InstallExportForms();
  auto window = ExportDisplay().CreateProgressWindow();
  EXPECT_NE(dynamic_cast<TfrmZAZProcess*>(window.get()), nullptr);
  ExportDisplay() = TExportDisplay{};
}
