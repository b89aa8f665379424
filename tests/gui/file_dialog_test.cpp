// The Qt file dialog the editor shows where the desktop offers none: its
// detail columns show whole sizes and dates, and a picture is kept for a look.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "platform/gui/FileDialogs.h"
#include "runtime/ksDialogs.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/build_path.h"

using namespace guitest;

// Each case pairs a pipe-separated filter of alternating captions and patterns with the Qt name
// filter expected. Semicolons between patterns become spaces and pairs are joined by ";;", so
// "Text|*.txt;*.csv|All files|*" gives "Text (*.txt *.csv);;All files (*)". A caption that already
// ends in exactly its patterns is kept as it is. An empty filter, or a caption with no pattern
// after it, gives an empty string.
TEST(FileDialogTest, FiltersNameTheirPatternsOnce) {
  const struct {
    const char16_t* Filter;
    const char* Qt;
  } cases[] = {
      {u"Text file (*.csv)|*.csv", "Text file (*.csv)"},
      {u"All files (*.*)|*.*", "All files (*.*)"},
      {u"Text|*.txt", "Text (*.txt)"},
      {u"Text|*.txt;*.csv|All files|*", "Text (*.txt *.csv);;All files (*)"},
      {u"Texts (*.txt *.csv)|*.txt;*.csv", "Texts (*.txt *.csv)"},
      // Other patterns, or commas Qt would not read, get Qt's form behind.
      {u"Text file (*.txt)|*.csv", "Text file (*.txt) (*.csv)"},
      {u"MS Access database (*.mdb, *.accdb)|*.mdb;*.accdb",
       "MS Access database (*.mdb, *.accdb) (*.mdb *.accdb)"},
      {u"(*.csv)|*.csv", "(*.csv)"},
      {u"", ""},
      {u"Lone caption", ""},
  };
  // The message names the filter in play, since a table loop otherwise gives no hint of which case
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(QtFilter(c.Filter).toStdString(), c.Qt) << QString::fromUtf16(c.Filter).toStdString();
}

TEST(FileDialogTest, DetailColumnsFitTheirTexts) {
  TempDir dir;
  std::ofstream(dir.Path / "people with a long name.csv") << std::string(769, 'x');
  // This makes ShowFileDialog use the Qt dialog; the test clears the handler again at its end so
  // later tests do not inherit it.
  InstallQtFileDialogs();
  int checkedColumns = 0;
  QTimer poll;
  // ShowFileDialog blocks in the modal dialog's own event loop, so the checks run from a timer
  // that fires inside that loop. It polls every 10 ms until a QFileDialog is the active modal
  // widget, then stops so the checks run once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    dialog->setViewMode(QFileDialog::Detail);
    QTest::qWait(300);  // the folder is read in the background
    for (QTreeView* view : dialog->findChildren<QTreeView*>()) {
      // Only a visible tree with at least four header sections is taken as the detail list; any
      // other tree view in the dialog is skipped.
      if (!view->isVisible() || view->header()->count() < 4) continue;
      const QModelIndex root = view->rootIndex();
      ASSERT_GT(view->model()->rowCount(root), 0);
      // Column 0, the name, is left out; every other column of the first row must be at least as
      // wide as its text's advance in the view's font, so no size or date is cut short.
      for (int column = 1; column < view->header()->count(); ++column) {
        const QString text = view->model()->index(0, column, root).data().toString();
        EXPECT_GE(view->header()->sectionSize(column), view->fontMetrics().horizontalAdvance(text))
            << text.toStdString();
        ++checkedColumns;
      }
    }
    // The picture is only saved for a person to look at; nothing compares it.
    const std::filesystem::path artefacts = BesideTestExecutable(GUI_TEST_ARTEFACTS);
    std::filesystem::create_directories(artefacts);
    dialog->grab().save(QString::fromStdString((artefacts / "file_dialog.png").string()));
    // Rejecting closes the dialog, which is why ShowFileDialog returns false below.
    dialog->reject();
  });
  poll.start(10);
  TFileDialogRequest request;
  request.Open = true;
  request.InitialDir = dir.Path.u16string();
  request.Filter = u"Text file (*.csv)|*.csv";
  EXPECT_FALSE(ShowFileDialog(request));
  // Without this count, a dialog where no tree matched would pass with nothing measured.
  EXPECT_GE(checkedColumns, 3);
  SetFileDialogHandler(nullptr);
}

// The facade's open dialog with the multi-select option takes every file the
// user names, and gives them back comma-separated without quotes.
TEST(FileDialogTest, OpenOptionsLetTheUserChooseSeveralFiles) {
  TempDir dir;
  // The space in "second one.csv" is why the names typed below are quoted: unquoted, the dialog
  // would split it into two names.
  for (const char* name : {"first.csv", "second one.csv", "third.csv"}) std::ofstream(dir.Path / name) << "x";
  InstallQtFileDialogs();
  // Starting from AnyFile means the ExistingFiles check below passes only if the dialog was really
  // switched.
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    mode = dialog->fileMode();
    QTest::qWait(200);  // the folder is read in the background
    // The keys go to the dialog's focused file-name box; two quoted names followed by Return
    // accept both files at once.
    QTest::keyClicks(QApplication::focusWidget(), "\"first.csv\" \"second one.csv\"");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  poll.start(10);
  TksFileOpenOptions options;
  options.InitialDir = dir.Path.u16string();
  options.Filter = u"Text|*.csv";
  options.OpenOptions = OpenOptionsOf({ofAllowMultiSelect, ofFileMustExist});
  String chosen;
  ASSERT_TRUE(TksDialogs::OpenFile(chosen, options));
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  const std::string base = dir.Path.string() + "/";
  // Both full paths come back joined by a single comma, with no quotes even around the name
  // holding a space.
  EXPECT_EQ(StringToUtf8(chosen), base + "first.csv," + base + "second one.csv");

  // Cleared options give the plain dialog: one file, which need not exist.
  options.Clear();
  options.InitialDir = dir.Path.u16string();
  // This removes the first lambda from the timer; left connected, both lambdas would run on every
  // tick of the second dialog.
  poll.disconnect();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    mode = dialog->fileMode();
    QTest::qWait(200);
    QTest::keyClicks(QApplication::focusWidget(), "new.csv");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  poll.start(10);
  ASSERT_TRUE(TksDialogs::OpenFile(chosen, options));
  EXPECT_EQ(mode, QFileDialog::AnyFile);
  EXPECT_EQ(StringToUtf8(chosen), base + "new.csv");
  SetFileDialogHandler(nullptr);
}
