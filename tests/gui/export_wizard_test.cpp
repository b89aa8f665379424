// "Tools > Export data" driven as a user would: the wizard's pages walked
// with its buttons and keys, the file read back by Python's csv module and
// by openpyxl, and a picture of every page written for a look.
#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "app/MainForm.h"
#include "export/ExportMessages.h"
#include "export/forms/ExportForms.h"
#include "export/forms/ZAZProcess.h"
#include "export/forms/ZAZSpecs.h"
#include "export/forms/ZAZWizard.h"
#include "platform/rtl/Picture.h"
#include "tests/gui/gui_fixture.h"

namespace export_wizard_test {

// The editor's tests meet both suites: each file opens its own inside.
using namespace SME;
using namespace guitest;
namespace fs = std::filesystem;

namespace {

const std::vector<TVirtualFieldSpec> Fields = {{u"ID", ftInteger}, {u"NAME", ftString, 20}, {u"NOTE", ftString, 10}};
const std::vector<Cells> Rows = {{u"1", u"Smith, Jr.", u"a"}, {u"2", u"Ana \"Q\"", u"b"}, {u"3", u"\u017Diga", {}}};

// Runs fn on the first visible top-level widget of that name, from inside
// whatever modal loop shows it; a watchdog closes it if fn never came.
void WhenShown(const QString& name, std::function<void(QWidget*)> fn) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, name, fn, tries] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) {
        timer->stop();
        timer->deleteLater();
        fn(w);
        return;
      }
    if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << name.toStdString() << " was never shown";
    }
  });
  timer->start();
}

void Wizard(std::function<void(TfrmZAZWizard&)> fn) {
  WhenShown(QStringLiteral("frmZAZWizard"), [fn](QWidget* w) { fn(*static_cast<TfrmZAZWizard*>(w)); });
}

template <class T>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

void Click(QWidget& form, const char* name) { Child<QAbstractButton>(form, name)->click(); }

// Picks item i of a radio group.
void Pick(QWidget& form, const char* group, int i) {
  Child<QGroupBox>(form, group)->findChild<QButtonGroup*>()->button(i)->click();
}

void Choose(QWidget& form, const char* combo, int i) {
  auto* box = Child<QComboBox>(form, combo);
  box->setCurrentIndex(i);
  emit box->activated(i);
}

void Type(QWidget& form, const char* edit, const String& text) {
  auto* line = Child<QLineEdit>(form, edit);
  line->selectAll();
  QTest::keyClicks(line, ToQString(text));
}

void Grab(TfrmZAZWizard& form) {
  GrabWindow(form, QStringLiteral("export_wizard_step%1").arg(form.Step(), 2, 10, QLatin1Char('0')).toStdString());
}

// Next until the last page; the steps passed through.
std::vector<Integer> WalkToTheEnd(TfrmZAZWizard& form, const std::function<void(TfrmZAZWizard&)>& onPage = {}) {
  std::vector<Integer> steps{form.Step()};
  if (onPage) onPage(form);
  while (form.Step() < WizardStepCount) {
    Click(form, "btnNext");
    if (form.Step() == steps.back()) break;
    steps.push_back(form.Step());
    if (onPage) onPage(form);
  }
  return steps;
}

std::vector<std::string> ReadRows(const String& file, const char* codec = "", const char* delimiter = "") {
  const std::string script = (fs::current_path() / "read_rows.py").string();
  std::string command = "/usr/bin/python3 '" + script + "' '" + FileNameToNative(file) + "' " + codec + " '" +
                        delimiter + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
  pclose(pipe);
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A wizard over a table file as the editor makes one, for the settings the
// editor leaves at their defaults.
struct TableWizard {
  TVirtualTable Data;
  TSMEWizardDlg Wizard;
  explicit TableWizard(const String& file) {
    Data.LoadFromFile(file);
    Data.Open();
    Wizard.SetDataSet(&Data);
    Wizard.ColumnSource = csDataSet;
  }
};

struct ExportWizardTest : testing::Test {
  TempDir Dir;
  MessageLog Messages;
  String Table = Dir.File("table.vtd");
  std::unique_ptr<TMainForm> Form;
  void SetUp() override {
    InstallExportForms();
    MakeVtd(Table, Fields, Rows);
    Form = std::make_unique<TMainForm>(QStringList{ToQString(Table)});
  }
  void TearDown() override {
    Form.reset();
    ExportDisplay() = TExportDisplay{};
    SetZAZWizardFormFactory(nullptr);
    SetZAZSaveSpecDialog(nullptr);
  }
};

}  // namespace

TEST_F(ExportWizardTest, ExportDataBeforeAnyFileWasOpenedShowsNoWizard) {
  TMainForm empty;
  EXPECT_FALSE(ShowsWindow<TfrmZAZWizard>([&] { empty.mnuExport->trigger(); }));
  EXPECT_TRUE(Messages.Shown.empty());
}

TEST_F(ExportWizardTest, ACsvFileWalksTheTextPagesAndReadsBackWithPythonsCsv) {
  const String csv = Dir.File("out.csv");
  std::vector<Integer> steps;
  Wizard([&](TfrmZAZWizard& form) {
    EXPECT_EQ(form.windowTitle(), "Export Wizard");
    // The size it opened with is its least.
    const QSize opened = form.size();
    EXPECT_EQ(form.minimumSize(), opened);
    form.resize(opened / 2);
    EXPECT_EQ(form.size(), opened);
    // The wizard starts on the text target, as the component's default.
    EXPECT_TRUE(Child<QRadioButton>(form, "rbFormat2")->isChecked());
    steps = WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      Grab(f);
      if (f.Step() == 2) {
        Click(f, "cbAddTitle");
        Choose(f, "cbCharacterSet", csUTF8);
      }
      if (f.Step() == 3) {
        Pick(f, "rgSeparator", 3);  // comma
        Choose(f, "cbQualifier", 1);
      }
    });
    // The table's own name, with the target's extension.
    EXPECT_EQ(Child<QLineEdit>(form, "edFileName")->text(), ToQString(Dir.File("table.TXT")));
    EXPECT_EQ(Child<QPushButton>(form, "btnCancel")->text(), "&Execute");
    // A name the file system would refuse is reported, and kept for mending.
    Type(form, "edFileName", u"out|x");
    ASSERT_FALSE(Messages.Shown.empty());
    EXPECT_EQ(Messages.Shown[0].Text, u"File name out| is not valid.");
    EXPECT_EQ(Child<QLineEdit>(form, "edFileName")->text(), "out|x");
    Messages.Shown.clear();
    Type(form, "edFileName", csv);
    // Esc is no cancel on the last page; Enter runs the export.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  // The header and footer page is shown: its check boxes are what adds them.
  EXPECT_EQ(steps, (std::vector<Integer>{1, 2, 3, 5, 6, 7, 9, 10}));
  EXPECT_EQ(ReadRows(csv, "utf-8-sig", ","),
            (std::vector<std::string>{"ID|NAME|NOTE", "1|Smith, Jr.|a", "2|Ana \"Q\"|b", "3|\u017Diga|"}));
  EXPECT_TRUE(Messages.Shown.empty());
}

// Shows the question the wizard asks as the system shows it, grabs it as a
// picture and answers it by its button; every other message is recorded
// and answered Yes as the fixture does.
struct ReplaceQuestion {
  std::vector<String> Asked;
  bool Yes = false;
  std::string Picture;
  ReplaceQuestion() { Install(); }
  ReplaceQuestion(const ReplaceQuestion&) = delete;
  void Install() {
    SetMessageBoxHandler([this](const TMessageRequest& r) -> std::optional<bool> {
      // The handler goes while the system's box is shown: nothing of it is
      // used after that but this copy.
      ReplaceQuestion* self = this;
      self->Asked.push_back(r.Text);
      if (r.Kind != TMessageKind::Confirmation) return true;
      auto* poll = new QTimer(qApp);
      QObject::connect(poll, &QTimer::timeout, [self, poll] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            poll->stop();
            poll->deleteLater();
            if (!self->Picture.empty()) GrabWindow(*box, self->Picture);
            box->button(self->Yes ? QMessageBox::Yes : QMessageBox::No)->click();
            return;
          }
      });
      poll->start(5);
      const TMessageRequest request = r;
      SetMessageBoxHandler(nullptr);
      const bool answer = MessageConfirm(request.Parent, request.Caption, request.Text);
      self->Install();
      return answer;
    });
  }
};

// Waits, from inside the run that shows it, for the export's progress window
// to wait for OK, keeps its text and a picture of it, and presses OK.
struct ClosingWindow {
  QString Status;
  bool Waited = false;
  void Watch(const std::string& picture) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [this, poll, picture] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TfrmZAZProcess*>(w);
            progress && progress->isVisible() && progress->btnCancel->text() == "&OK") {
          poll->stop();
          poll->deleteLater();
          Waited = true;
          Status = progress->lblStatus->text();
          GrabWindow(*progress, picture);
          progress->btnCancel->click();
        }
    });
    poll->start(5);
    QTimer::singleShot(20000, poll, [poll] { poll->deleteLater(); });
  }
};

// In the editor the wizard asks before its run replaces a file that exists,
// whatever the target: a dBase table another program made (Perl's XBase),
// with its memo file, stays as it was when the user says No, the wizard
// waiting on its last page; Yes replaces it, and dbfread reads the new rows.
// A run that adds to its file asks nothing, and a host's wizard keeps the
// component's default, which asks nothing.
TEST_F(ExportWizardTest, TheEditorAsksBeforeItsRunReplacesAFile) {
  const String table = Dir.File("other.dbf"), memo = Dir.File("other.dbt");
  fs::copy_file("fixtures/other.dbf", StringToUtf8(table));
  fs::copy_file("fixtures/other.dbt", StringToUtf8(memo));
  const std::string oldTable = Bytes(table), oldMemo = Bytes(memo);
  ReplaceQuestion question;
  question.Picture = "export_wizard_replace_question";
  bool waited = false;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "rbFormat1");  // dBase
    Click(form, "btnLast");
    Type(form, "edFileName", table);
    question.Yes = false;
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
    waited = form.isVisible() && form.Step() == WizardStepCount;
    question.Picture.clear();
    question.Yes = true;
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  // The table's memo file goes with it: the question names both.
  const String asked = Format(strFilesExist, {2, table + u"\n" + memo});
  EXPECT_EQ(question.Asked, (std::vector<String>{asked, asked}));
  EXPECT_TRUE(waited) << "No did not leave the wizard on its last page";
  EXPECT_EQ(ReadRows(table, "cp1250"),
            (std::vector<std::string>{"1|Smith, Jr.|a", "2|Ana \"Q\"|b", "3|\u017Diga|"}));
  EXPECT_NE(Bytes(table), oldTable);

  // A text file the run adds to is not replaced: nothing is asked.
  const String csv = Dir.File("out.TXT");
  std::ofstream(fs::path(csv)) << "kept\r\n";
  question.Asked.clear();
  ClosingWindow closing;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "btnLast");
    Type(form, "edFileName", csv);
    Click(form, "cbMerged");
    closing.Watch("export_progress_quoted_values");
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_TRUE(question.Asked.empty());
  EXPECT_EQ(Bytes(csv).rfind("kept\r\n", 0), 0u);
  // A value holding a quote is quoted (the defaults choose no qualifier),
  // and the closing text, which waits, says so.
  EXPECT_TRUE(closing.Waited) << "the run closed by itself";
  EXPECT_NE(closing.Status.toStdString().find(
                "1 value held the separator, a line break or a quote: it was written in double quotes."),
            std::string::npos)
      << closing.Status.toStdString();

  // A host's wizard: the component's default asks nothing.
  TableWizard host(Table);
  host.Wizard.SetTableType(teDBase);
  host.Wizard.FileName = table;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "btnLast");
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  fs::copy_file("fixtures/other.dbf", StringToUtf8(table), fs::copy_options::overwrite_existing);
  host.Wizard.Execute();
  EXPECT_TRUE(question.Asked.empty());
  EXPECT_EQ(ReadRows(table, "cp1250").size(), 3u);
}

// The pictures of an HTML page the editor exports go to files of the page's
// own beside it, which a browser finds from the page (Python's urljoin on
// the page's file URL): a user's file of such a name is left alone, and a
// second run replaces only the pictures its page showed.
TEST_F(ExportWizardTest, AnHtmlPagesPicturesAreFilesOfItsOwnFoundFromItsFolder) {
  const String pics = Dir.File("pics.vtd");
  const auto pictureOf = [](Cardinal shade) {
    return TPicture::FromPixels(2, 2, std::vector<Cardinal>{shade, 0x00FF00, 0x0000FF, 0xFFFFFF});
  };
  {
    TVirtualTable table;
    table.AddField(u"ID", ftInteger);
    table.AddField(u"P", ftBlob);
    table.Open();
    for (Cardinal k = 0; k < 2; ++k) {
      table.Append();
      table.FieldByName(u"ID")->SetAsInteger(static_cast<Integer>(k));
      table.FieldByName(u"P")->SetAsBytes(pictureOf(0x100000 * (k + 1)).BmpFile());
      table.Post();
    }
    table.SaveToFile(pics);
  }
  for (const char* own : {"img1.bmp", "pics_img1.bmp"}) std::ofstream(Dir.Path / own) << "the user's " << own;
  Form->LoadFromFile(pics);
  const auto run = [&] {
    Wizard([&](TfrmZAZWizard& form) {
      Click(form, "rbFormat3");  // HTML
      Click(form, "btnLast");
      Grab(form);
      QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
    });
    Form->mnuExport->trigger();
  };
  const auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(Dir.Path)) all[entry.path().filename().string()] = Bytes(Utf8ToString(entry.path().string()));
    return all;
  };
  run();
  const fs::path page = Dir.Path / "pics.HTM";
  FILE* pipe = popen(("/usr/bin/python3 ../export/resolve_img_src.py '" + page.string() + "' 2>&1").c_str(), "r");
  std::string out;
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
  pclose(pipe);
  EXPECT_EQ(out, (Dir.Path / "pics_img2.bmp").string() + "\n" + (Dir.Path / "pics_img3.bmp").string() + "\n");
  EXPECT_EQ(TPicture::FromBytes(Bytes(Dir.File("pics_img2.bmp"))).Rgb24(), pictureOf(0x100000).Rgb24());
  EXPECT_EQ(TPicture::FromBytes(Bytes(Dir.File("pics_img3.bmp"))).Rgb24(), pictureOf(0x200000).Rgb24());
  const auto before = files();
  EXPECT_EQ(before.at("img1.bmp"), "the user's img1.bmp");
  EXPECT_EQ(before.at("pics_img1.bmp"), "the user's pics_img1.bmp");
  run();
  EXPECT_EQ(files(), before);
  // The first run replaced a page it did not write: it asked for the page
  // alone. The second asks for the page and the pictures it wrote.
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Text,
            Format(strFilesExist, {3, Dir.File("pics.HTM") + u"\n" + Dir.File("pics_img2.bmp") + u"\n" +
                                          Dir.File("pics_img3.bmp")}));
}

// "Records per each file" writes parts beside the file typed: the editor's
// question names every existing file the run would replace, the user's own
// part among them, and No leaves them all as they were with the wizard on
// its last page; Yes writes every part, and the window that closes the run
// waits with the names of the files it wrote. Python's csv reads each part.
TEST_F(ExportWizardTest, TheEditorAsksBeforeEveryFileASplitRunReplaces) {
  const String first = Dir.File("table.TXT"), part = Dir.File("table001.TXT");
  std::ofstream(fs::path(StringToUtf8(first))) << "the user's rows 1 and 2\r\n";
  std::ofstream(fs::path(StringToUtf8(part))) << "the user's rows 3 and 4\r\n";
  ReplaceQuestion question;
  question.Picture = "export_wizard_split_question";
  ClosingWindow closing;
  bool waited = false;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "btnLast");
    Click(form, "cbRowsPerFile");
    Type(form, "edRowsPerFile", u"2");
    Grab(form);
    question.Yes = false;
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
    waited = form.isVisible() && form.Step() == WizardStepCount;
    EXPECT_EQ(Bytes(part), "the user's rows 3 and 4\r\n");
    question.Picture.clear();
    question.Yes = true;
    closing.Watch("export_progress_split_files");
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  const String asked = Format(strFilesExist, {2, first + u"\n" + part});
  EXPECT_EQ(question.Asked, (std::vector<String>{asked, asked}));
  EXPECT_TRUE(waited) << "No did not leave the wizard on its last page";
  EXPECT_EQ(ReadRows(first, "utf-16", "\t"), (std::vector<std::string>{"1|Smith, Jr.|a", "2|Ana \"Q\"|b"}));
  EXPECT_EQ(ReadRows(part, "utf-16", "\t"), (std::vector<std::string>{"3|\u017Diga|"}));
  EXPECT_TRUE(closing.Waited) << "the run closed by itself";
  EXPECT_EQ(closing.Status.toStdString(), "The " + StringToUtf8(first) + " file was successfully generated. 1 value "
                                          "held the separator, a line break or a quote: it was written in double "
                                          "quotes. The records went into 2 files: " + StringToUtf8(first) + ", " +
                                          StringToUtf8(part) + ". (3/3)");
}

// A dBase split whose second part would take another table's memo file
// (t001.dbf with T001.DBT, a part T001.DBF): the run refuses before its
// first part, the wizard comes back on its last page, both old files stay
// as they were, and the next run goes where the user points it.
TEST_F(ExportWizardTest, ASplitRefusedAtALaterPartWritesNoPart) {
  const String other = Dir.File("t001.dbf"), otherMemo = Dir.File("T001.DBT"), first = Dir.File("T.DBF");
  fs::copy_file("fixtures/other.dbf", StringToUtf8(other));
  fs::copy_file("fixtures/other.dbt", StringToUtf8(otherMemo));
  const std::string oldTable = Bytes(other), oldMemo = Bytes(otherMemo);
  const String fresh = Dir.File("fresh.dbf");
  ReplaceQuestion question;
  question.Yes = true;
  ClosingWindow closing;
  Integer stepAfter = 0;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "rbFormat1");  // dBase
    Click(form, "btnLast");
    Click(form, "cbRowsPerFile");
    Type(form, "edRowsPerFile", u"2");
    Type(form, "edFileName", first);
    Wizard([&](TfrmZAZWizard& again) {
      stepAfter = again.Step();
      GrabWindow(again, "export_wizard_split_refused");
      Type(again, "edFileName", fresh);
      closing.Watch("export_progress_split_after_refusal");
      QTest::keyClick(Child<QLineEdit>(again, "edFileName"), Qt::Key_Return);
    });
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(stepAfter, WizardStepCount);
  ASSERT_FALSE(question.Asked.empty());
  EXPECT_NE(question.Asked.front().find(u"T001.DBT is the memo or BLOB file of the table t001.dbf beside it"),
            String::npos)
      << StringToUtf8(question.Asked.front());
  EXPECT_FALSE(fs::exists(fs::path(StringToUtf8(first))));
  EXPECT_EQ(Bytes(other), oldTable);
  EXPECT_EQ(Bytes(otherMemo), oldMemo);
  EXPECT_EQ(ReadRows(fresh, "cp1250").size() + ReadRows(Dir.File("fresh001.dbf"), "cp1250").size(), 3u);
}

// A page the user wrote by hand, showing his own picture under the name
// the export's first picture takes: the question names the page alone, the
// picture stays his, and the export's pictures take the next names (found
// from the page by Python's urljoin).
TEST_F(ExportWizardTest, AHandWrittenPagesPicturesAreNotTheExportsToReplace) {
  const String pics = Dir.File("album.vtd");
  {
    TVirtualTable table;
    table.AddField(u"P", ftBlob);
    table.Open();
    table.Append();
    table.FieldByName(u"P")->SetAsBytes(TPicture::FromPixels(2, 1, std::vector<Cardinal>{0xFF0000, 0x00FF00}).BmpFile());
    table.Post();
    table.SaveToFile(pics);
  }
  const String page = Dir.File("album.HTM"), own = Dir.File("album_img1.bmp");
  std::ofstream(fs::path(StringToUtf8(page))) << "<html><body><p>My album</p><img src=\"album_img1.bmp\"></body></html>";
  std::ofstream(fs::path(StringToUtf8(own))) << "the user's own picture";
  Form->LoadFromFile(pics);
  ReplaceQuestion question;
  question.Yes = true;
  question.Picture = "export_wizard_page_question";
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "rbFormat3");  // HTML
    Click(form, "btnLast");
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(question.Asked, std::vector<String>{Format(strFileExists, {page})});
  EXPECT_EQ(Bytes(own), "the user's own picture");
  FILE* pipe = popen(("/usr/bin/python3 ../export/resolve_img_src.py '" + StringToUtf8(page) + "' 2>&1").c_str(), "r");
  std::string out;
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
  pclose(pipe);
  EXPECT_EQ(out, StringToUtf8(Dir.File("album_img2.bmp")) + "\n");
}

// A file the run may not write is refused before anything is asked, and
// the wizard stays on its last page with every setting; a file the run
// itself refuses (rows cannot be added to a file in UTF-16 big-endian)
// gives the wizard back on that page too, settings as they were, and the
// next run goes where the user points it.
TEST_F(ExportWizardTest, ARefusedFileKeepsTheWizardOnItsLastPage) {
  const String locked = Dir.File("locked.TXT");
  std::ofstream(fs::path(StringToUtf8(locked))) << "kept\r\n";
  ::chmod(StringToUtf8(locked).c_str(), 0444);
  const String be = Dir.File("be.TXT");
  std::ofstream(fs::path(StringToUtf8(be)), std::ios::binary) << std::string("\xFE\xFF\0k\0\r\0\n", 8);
  const String fresh = Dir.File("fresh.TXT");
  ReplaceQuestion question;
  question.Yes = true;
  std::vector<Integer> stepsAfter;
  std::vector<bool> titlesAfter;
  ClosingWindow closing;
  Wizard([&](TfrmZAZWizard& form) {
    WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() == 2) Click(f, "cbAddTitle");
    });
    Type(form, "edFileName", locked);
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
    stepsAfter.push_back(form.isVisible() ? form.Step() : 0);
    titlesAfter.push_back(Child<QCheckBox>(form, "cbAddTitle")->isChecked());
    question.Picture.clear();
    Type(form, "edFileName", be);
    Click(form, "cbMerged");
    // The run refuses the file and closes the form; it comes back.
    Wizard([&](TfrmZAZWizard& again) {
      stepsAfter.push_back(again.Step());
      titlesAfter.push_back(Child<QCheckBox>(again, "cbAddTitle")->isChecked());
      EXPECT_TRUE(Child<QCheckBox>(again, "cbMerged")->isChecked());
      EXPECT_EQ(Child<QLineEdit>(again, "edFileName")->text(), ToQString(be));
      Grab(again);
      Type(again, "edFileName", fresh);
      closing.Watch("export_progress_fresh_file");
      QTest::keyClick(Child<QLineEdit>(again, "edFileName"), Qt::Key_Return);
    });
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(stepsAfter, (std::vector<Integer>{WizardStepCount, WizardStepCount}));
  EXPECT_EQ(titlesAfter, (std::vector<bool>{true, true}));
  EXPECT_EQ(question.Asked,
            (std::vector<String>{u"Error in data export.: Cannot create file \"" + locked + u"\". Permission denied",
                                 u"Error in data export.: " + Format(strMergeEncoding, {be, u"UTF-16 big-endian"})}));
  EXPECT_EQ(Bytes(locked), "kept\r\n");
  EXPECT_EQ(Bytes(be), std::string("\xFE\xFF\0k\0\r\0\n", 8));
  EXPECT_EQ(ReadRows(fresh, "utf-16", "\t"),
            (std::vector<std::string>{"ID|NAME|NOTE", "1|Smith, Jr.|a", "2|Ana \"Q\"|b", "3|\u017Diga|"}));
}

// Python's output for a script given its arguments on the command line.
std::string Python(const std::string& script, const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  for (const std::string& arg : args) command += " '" + arg + "'";
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
  pclose(pipe);
  return out;
}

// A database table that cannot take the export (it has no column for
// NOTE) is refused before a row is written: the wizard comes back on its
// last page with the connection and the table as they were, and the next
// run goes into the table then named. Both tables are read back by
// Python's sqlite3 through no driver of ours.
TEST_F(ExportWizardTest, ARefusedDatabaseTableKeepsTheWizardOnItsLastPage) {
  FILE* drivers = popen("odbcinst -q -d 2>/dev/null", "r");
  std::string listed;
  char block[1024];
  for (size_t got; (got = fread(block, 1, sizeof block, drivers)) > 0;) listed.append(block, got);
  pclose(drivers);
  if (listed.find("[SQLite3]") == std::string::npos)
    GTEST_SKIP() << "SQLite's ODBC driver is not registered (package libsqliteodbc)";
  const String db = Dir.File("target.db");
  const std::string dbPath = FileNameToNative(db);
  ASSERT_EQ(Python("import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                   "c.execute('CREATE TABLE narrow (ID INTEGER, NAME TEXT)'); c.commit()",
                   {dbPath}),
            "");
  const String connection = u"Driver=SQLite3;Database=" + db;
  const auto setTable = [](TfrmZAZWizard& form, const char* name) {
    QLineEdit* line = Child<QComboBox>(form, "cbTableNames")->lineEdit();
    line->selectAll();
    QTest::keyClicks(line, QString::fromLatin1(name));
  };
  ReplaceQuestion question;
  std::vector<Integer> stepsAfter;
  QString connectionAfter, tableAfter;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, ("rbFormat" + std::to_string(teADO)).c_str());
    Click(form, "btnLast");
    Type(form, "edFileName", connection);
    setTable(form, "narrow");
    Wizard([&](TfrmZAZWizard& again) {
      stepsAfter.push_back(again.Step());
      connectionAfter = Child<QLineEdit>(again, "edFileName")->text();
      tableAfter = Child<QComboBox>(again, "cbTableNames")->currentText();
      GrabWindow(again, "export_wizard_database_refused");
      setTable(again, "people");
      QTest::keyClick(Child<QLineEdit>(again, "edFileName"), Qt::Key_Return);
    });
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(stepsAfter, std::vector<Integer>{WizardStepCount});
  EXPECT_EQ(connectionAfter, ToQString(connection));
  EXPECT_EQ(tableAfter, QStringLiteral("narrow"));
  ASSERT_FALSE(question.Asked.empty());
  EXPECT_EQ(question.Asked.front(),
            u"Error in data export.: The table narrow has no column for the exported column NOTE.");
  const std::string read = "import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                           "print([list(r) for r in c.execute('SELECT * FROM ' + sys.argv[2])])";
  EXPECT_EQ(Python(read, {dbPath, "narrow"}), "[]\n");
  EXPECT_EQ(Python(read, {dbPath, "people"}),
            "[[1, 'Smith, Jr.', 'a'], [2, 'Ana \"Q\"', 'b'], [3, '\u017Diga', None]]\n");
}

// Runs fn when the wizard, closed for its run, is shown again; a question
// the run asks before it starts comes while the wizard is still shown. The
// wizard's hiding is caught as it happens: a run that fails at once may give
// no poll the chance to see it hidden. A wizard that never comes back is
// closed, so that the test fails rather than waits.
void WhenShownAgain(TfrmZAZWizard& form, std::function<void(TfrmZAZWizard&)> fn) {
  struct HideSeen : QObject {
    bool Seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide) Seen = true;
      return false;
    }
  };
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  auto* hidden = new HideSeen;
  hidden->setParent(timer);
  form.installEventFilter(hidden);
  auto tries = std::make_shared<int>(0);
  QPointer<TfrmZAZWizard> shown(&form);
  QObject::connect(timer, &QTimer::timeout, [timer, shown, fn, hidden, tries] {
    if (shown && shown->isVisible() && hidden->Seen) {
      timer->stop();
      shown->removeEventFilter(hidden);
      timer->deleteLater();
      fn(*shown);
      return;
    }
    if (!shown || ++*tries > 12000) {
      timer->stop();
      if (shown) shown->removeEventFilter(hidden);
      timer->deleteLater();
      ADD_FAILURE() << "the wizard was never shown again";
      if (shown) shown->close();
    }
  });
  timer->start();
}

// A folder on a small file system of its own that can be filled to its
// last byte, taken away again at the end. Mounting needs the superuser.
// The mount is made in a mount namespace of this thread's own, so the
// kernel takes it away with the process however the process ends: a run
// killed on its way leaves no full disk mounted on the machine. The
// export's workers are started by this thread during the run, so they see
// the disk too.
struct SmallDisk {
  fs::path Folder;
  bool Mounted = false;
  explicit SmallDisk(fs::path folder) : Folder(std::move(folder)) {
    fs::create_directories(Folder);
    Mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (Mounted) ::umount2(Folder.c_str(), MNT_DETACH);
  }
  void Fill() const {
    const int fd = ::open((Folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
};

// A disk that fills up under the run stops it before the old file is
// replaced: the wizard comes back on its last page with every setting,
// the old file is as it was and nothing of the run is left on the disk,
// and the next run goes where the user points it.
TEST_F(ExportWizardTest, ARunThatFailedOnAFullDiskGivesTheWizardBack) {
  SmallDisk disk(Dir.Path / "disk");
  if (!disk.Mounted) GTEST_SKIP() << "no small file system can be mounted here (the superuser can)";
  const String full = Utf8ToString((disk.Folder / "full.TXT").string());
  std::ofstream(disk.Folder / "full.TXT") << "kept\r\n";
  disk.Fill();
  const String fresh = Dir.File("fresh.TXT");
  ReplaceQuestion question;
  question.Yes = true;
  std::vector<Integer> stepsAfter;
  bool titleAfter = false;
  QString nameAfter;
  std::string oldAfter;
  std::set<std::string> filesAfter;
  ClosingWindow closing;
  Wizard([&](TfrmZAZWizard& form) {
    WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() == 2) Click(f, "cbAddTitle");
    });
    Type(form, "edFileName", full);
    WhenShownAgain(form, [&](TfrmZAZWizard& again) {
      stepsAfter.push_back(again.Step());
      titleAfter = Child<QCheckBox>(again, "cbAddTitle")->isChecked();
      nameAfter = Child<QLineEdit>(again, "edFileName")->text();
      oldAfter = Bytes(full);
      filesAfter = FilesIn(disk.Folder);
      GrabWindow(again, "export_wizard_full_disk");
      Type(again, "edFileName", fresh);
      closing.Watch("export_progress_after_full_disk");
      QTest::keyClick(Child<QLineEdit>(again, "edFileName"), Qt::Key_Return);
    });
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(stepsAfter, std::vector<Integer>{WizardStepCount});
  EXPECT_TRUE(titleAfter);
  EXPECT_EQ(nameAfter, ToQString(full));
  EXPECT_EQ(oldAfter, "kept\r\n");
  EXPECT_EQ(filesAfter, (std::set<std::string>{"filler", "full.TXT"}));
  std::string asked;
  for (const String& text : question.Asked) asked += StringToUtf8(text) + "\n";
  ASSERT_FALSE(question.Asked.empty());
  const String& told = question.Asked.back();
  EXPECT_EQ(told.rfind(u"Error in data export.: ", 0), 0u) << asked;
  EXPECT_NE(told.find(u"No space left on device"), String::npos) << asked;
  EXPECT_EQ(Bytes(full), "kept\r\n");
  EXPECT_EQ(ReadRows(fresh, "utf-16", "\t"),
            (std::vector<std::string>{"ID|NAME|NOTE", "1|Smith, Jr.|a", "2|Ana \"Q\"|b", "3|\u017Diga|"}));
}

// An XLS sheet holds 65,536 rows: a run over 70,000 stops at the limit,
// the old file stays, and the wizard comes back with the target and the
// file as they were, so that the user splits the run ("Records per each
// file") without walking the wizard again; xlrd reads both parts.
TEST_F(ExportWizardTest, ARunThatFailedAtTheSheetsRowLimitGivesTheWizardBack) {
  const String big = Dir.File("big.vtd");
  {
    std::vector<Cells> rows;
    for (int i = 1; i <= 70000; ++i) rows.push_back({Utf8ToString(std::to_string(i))});
    MakeVtd(big, {{u"ID", ftInteger}}, rows);
  }
  Form->LoadFromFile(big);
  const String xls = Dir.File("big.XLS"), part = Dir.File("big001.XLS");
  std::ofstream(fs::path(StringToUtf8(xls))) << "old sheet";
  ReplaceQuestion question;
  question.Yes = true;
  std::vector<Integer> stepsAfter;
  bool xlsAfter = false;
  QString nameAfter;
  std::string oldAfter;
  ClosingWindow closing;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, ("rbFormat" + std::to_string(teXLS)).c_str());
    Click(form, "btnLast");
    Type(form, "edFileName", xls);
    WhenShownAgain(form, [&](TfrmZAZWizard& again) {
      stepsAfter.push_back(again.Step());
      xlsAfter = Child<QRadioButton>(again, ("rbFormat" + std::to_string(teXLS)).c_str())->isChecked();
      nameAfter = Child<QLineEdit>(again, "edFileName")->text();
      oldAfter = Bytes(xls);
      GrabWindow(again, "export_wizard_row_limit");
      Click(again, "cbRowsPerFile");
      Type(again, "edRowsPerFile", u"40000");
      closing.Watch("export_progress_after_row_limit");
      QTest::keyClick(Child<QLineEdit>(again, "edFileName"), Qt::Key_Return);
    });
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(stepsAfter, std::vector<Integer>{WizardStepCount});
  EXPECT_TRUE(xlsAfter);
  EXPECT_EQ(nameAfter, ToQString(xls));
  EXPECT_EQ(oldAfter, "old sheet");
  EXPECT_NE(std::find(question.Asked.begin(), question.Asked.end(),
                      u"Error in data export.: MS Excel spreadsheet can not contain more than 65536 rows"),
            question.Asked.end());
  const std::string count = "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                            "print(s.nrows, s.cell_value(0, 0), s.cell_value(s.nrows - 1, 0))";
  EXPECT_EQ(Python(count, {StringToUtf8(xls)}), "40000 1.0 40000.0\n");
  EXPECT_EQ(Python(count, {StringToUtf8(part)}), "30000 40001.0 70000.0\n");
}

TEST_F(ExportWizardTest, AnXlsxFileLeavesOutAnUncheckedColumnAndReadsBackWithOpenpyxl) {
  std::vector<Integer> steps;
  String shownName;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "rbFormat21");
    steps = WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      Grab(f);
      if (f.Step() == 2 && !Child<QCheckBox>(f, "cbAddTitle")->isChecked()) Click(f, "cbAddTitle");
      if (f.Step() == 6) {
        auto* list = Child<QListWidget>(f, "clbFields");
        ASSERT_EQ(list->count(), 3);
        list->item(2)->setCheckState(Qt::Unchecked);
        // Leaving the caption edit renames the column.
        list->setCurrentRow(1);
        Type(f, "edTitleCaption", u"Full name");
        emit Child<QLineEdit>(f, "edTitleCaption")->editingFinished();
        EXPECT_TRUE(list->item(1)->text().contains("Full name"));
      }
    });
    shownName = FromQString(Child<QLineEdit>(form, "edFileName")->text());
    Click(form, "btnCancel");
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(steps, (std::vector<Integer>{1, 2, 5, 6, 7, 9, 10}));
  EXPECT_EQ(shownName, Dir.File("table.XLSX"));
  EXPECT_EQ(ReadRows(shownName),
            (std::vector<std::string>{"ID|Full name", "1|Smith, Jr.", "2|Ana \"Q\"", "3|\u017Diga"}));
}

// "Selected records only" on the editor's road writes the rows the grid
// shows selected (the second to the fourth, picked by keys, the cursor on
// the fourth), not the current row alone; the table's cursor stays where
// the user left it.
TEST_F(ExportWizardTest, SelectedRecordsOnlyWritesTheRowsSelectedInTheGrid) {
  const String table = Dir.File("five.vtd");
  MakeVtd(table, Fields,
          {{u"1", u"a", {}}, {u"2", u"b", {}}, {u"3", u"\u017Diga", {}}, {u"4", u"d", {}}, {u"5", u"e", {}}});
  TMainForm editor(QStringList{ToQString(table)});
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  QWidget* grid = editor.gVTD_View()->Site();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(editor.gVTD_View()->SelectedRows(), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(editor.vtd1()->RecNo(), 4);
  GrabWindow(editor, "export_selected_rows_grid");
  const String csv = Dir.File("selected.csv");
  bool offered = false;
  Wizard([&](TfrmZAZWizard& form) {
    WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() == 2) {
        offered = Child<QCheckBox>(f, "cbSelectedRecord")->isEnabled();
        Click(f, "cbSelectedRecord");
        Choose(f, "cbCharacterSet", csUTF8);
        GrabWindow(f, "export_wizard_selected_records");
      }
      if (f.Step() == 3) Pick(f, "rgSeparator", 3);  // comma
    });
    Type(form, "edFileName", csv);
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  editor.mnuExport->trigger();
  EXPECT_TRUE(offered);
  EXPECT_EQ(ReadRows(csv, "utf-8-sig", ","), (std::vector<std::string>{"2|b|", "3|\u017Diga|", "4|d|"}));
  EXPECT_EQ(editor.vtd1()->RecNo(), 4);
  // Without the option every row is written, the selection as it was.
  const String all = Dir.File("all.csv");
  Wizard([&](TfrmZAZWizard& form) {
    WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() == 2) Choose(f, "cbCharacterSet", csUTF8);
      if (f.Step() == 3) Pick(f, "rgSeparator", 3);
    });
    Type(form, "edFileName", all);
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  editor.mnuExport->trigger();
  EXPECT_EQ(ReadRows(all, "utf-8-sig", ","),
            (std::vector<std::string>{"1|a|", "2|b|", "3|\u017Diga|", "4|d|", "5|e|"}));
  EXPECT_EQ(editor.gVTD_View()->SelectedRows(), (std::vector<int>{1, 2, 3}));
  // The framed row Ctrl+clicked out of a selection of two: the one row left
  // highlighted is written, the row a delete would take, not the framed one.
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
  auto* site = editor.gVTD_View()->Site();
  QTest::mouseClick(site->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    site->visualRect(editor.gVTD_View()->DataController()->index(1, 0)).center());
  ASSERT_EQ(editor.vtd1()->RecNo(), 2);
  ASSERT_EQ(editor.gVTD_View()->ChosenRows(), (std::vector<int>{0}));
  const String one = Dir.File("one.csv");
  Wizard([&](TfrmZAZWizard& form) {
    WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() == 2) {
        Click(f, "cbSelectedRecord");
        Choose(f, "cbCharacterSet", csUTF8);
      }
      if (f.Step() == 3) Pick(f, "rgSeparator", 3);
    });
    Type(form, "edFileName", one);
    QTest::keyClick(Child<QLineEdit>(form, "edFileName"), Qt::Key_Return);
  });
  editor.mnuExport->trigger();
  EXPECT_EQ(ReadRows(one, "utf-8-sig", ","), (std::vector<std::string>{"1|a|"}));
  EXPECT_TRUE(Messages.Shown.empty());
}

// A target written through another application can be chosen only where
// that application is installed; here no office suite of the kind answers.
TEST_F(ExportWizardTest, TargetsThatCannotRunHereAreShownDisabled) {
  std::vector<std::pair<int, bool>> seen;
  Wizard([&](TfrmZAZWizard& form) {
    for (const TTableTypeExport target : {teText, teXLS, teExcel, teWord, teAccess, teOpenOffice})
      seen.push_back({target, Child<QRadioButton>(form, ("rbFormat" + std::to_string(target)).c_str())->isEnabled()});
    Messages.Answer = true;
    Click(form, "btnCancel");
  });
  Form->mnuExport->trigger();
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [target, enabled] : seen) {
    SCOPED_TRACE(target);
    EXPECT_EQ(enabled, target == teText || target == teXLS ||
                           ExportTargetInstalled(static_cast<TTableTypeExport>(target)));
  }
  EXPECT_FALSE(seen[2].second);  // the Excel application is not here
}

// A host's Picture takes the drawn strip's place, as wide as it is, and its
// Icon becomes the window's.
TEST_F(ExportWizardTest, PictureAndIconOfTheHost) {
  std::vector<Cardinal> pixels(90 * 300, 0x00204080);
  for (size_t i = 0; i < 90 * 40; ++i) pixels[i] = 0x00FF0000;  // a red top
  TSMEWizardDlg wizard;
  wizard.SetPicture(TPicture::FromPixels(90, 300, pixels));
  QImage iconImage(16, 16, QImage::Format_RGB32);
  iconImage.fill(QColor(0, 200, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  iconImage.save(&buffer, "PNG");
  TSMEIcon icon;
  icon.Data.assign(png.begin(), png.end());
  wizard.SetIcon(icon);
  TfrmZAZWizard form(wizard);
  form.show();
  QApplication::processEvents();
  auto* logo = Child<QWidget>(form, "pbLogo");
  EXPECT_EQ(logo->width(), 90);
  const QImage strip = logo->grab().toImage();
  EXPECT_EQ(strip.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(strip.pixelColor(5, 100), QColor(0x20, 0x40, 0x80));
  EXPECT_EQ(form.windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 200, 0));
  GrabWindow(form, "export_wizard_picture");
}

TEST_F(ExportWizardTest, PagesOfOtherTargetsAreShownAndCancellingWritesNothing) {
  // The SQL and page setup pages, for a look; then Cancel asks before it
  // leaves, and a No keeps the wizard open.
  for (const char* target : {"rbFormat11", "rbFormat17"}) {
    SCOPED_TRACE(target);
    Messages.Answer = false;
    bool stillOpen = false;
    Wizard([&](TfrmZAZWizard& form) {
      Click(form, target);
      WalkToTheEnd(form, [](TfrmZAZWizard& f) {
        if (f.Step() == 4 || f.Step() == 8) Grab(f);
      });
      Click(form, "btnPrev");
      QTest::keyClick(&form, Qt::Key_Escape);
      stillOpen = form.isVisible();
      Messages.Answer = true;
      Click(form, "btnCancel");
    });
    Form->mnuExport->trigger();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(Messages.Shown.size(), 2u);
    EXPECT_EQ(Messages.Shown[1].Text, ExportMessageText(19));
    Messages.Shown.clear();
  }
  EXPECT_EQ(FilesIn(Dir.Path), std::set<std::string>{"table.vtd"});
}

TEST_F(ExportWizardTest, CancellingTheProgressWindowStopsTheExport) {
  std::vector<Cells> many;
  for (int i = 0; i < 20000; ++i) many.push_back({IntToStr(i), u"name", u"x"});
  const String big = Dir.File("big.vtd");
  MakeVtd(big, Fields, many);
  Form->LoadFromFile(big);
  bool pressed = false;
  QString closing;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "btnLast");
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, &pressed, &closing] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<TfrmZAZProcess*>(w);
        if (progress == nullptr || !progress->isVisible()) continue;
        if (!pressed) {
          progress->btnCancel->click();
          pressed = true;
        } else if (progress->btnCancel->text() == QStringLiteral("&OK")) {
          // The run says it was canceled and waits for the user's OK.
          poll->stop();
          poll->deleteLater();
          closing = progress->lblStatus->text();
          GrabWindow(*progress, "export_canceled");
          progress->btnCancel->click();
        }
      }
    });
    poll->start(0);
    Click(form, "btnCancel");
  });
  Form->mnuExport->trigger();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(closing.startsWith(QStringLiteral("Data export was canceled by user."))) << closing.toStdString();
  const String out = Dir.File("big.TXT");
  // The run stops where it was; what it wrote so far stays, as with any
  // cancelled run.
  const std::string text = FileExists(out) ? Bytes(out) : std::string();
  EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 20000);
}

// On the editor's road with its default options (the progress window
// closes by itself): an XLS run that wrote characters as "?" and cut a long
// text waits for OK with its whole closing text; a run with nothing to tell
// closes by itself. The window with its notes is grabbed for a look.
TEST_F(ExportWizardTest, ARunWithNotesWaitsForOkWithItsWholeText) {
  const String notes = Dir.File("notes.vtd");
  const String longText(300, u'x');
  MakeVtd(notes, {{u"ID", ftInteger}, {u"NAME", ftWideString, 20}, {u"NOTE", ftWideMemo}},
          {{u"1", u"Zo\u00EB \U0001F600", u"short"}, {u"2", u"plain", longText}});
  struct Case {
    String Table;
    bool Waits;
  };
  for (const Case& c : {Case{notes, true}, Case{Table, false}}) {
    SCOPED_TRACE(StringToUtf8(c.Table));
    Form->LoadFromFile(c.Table);
    QString status, button;
    bool waited = false;
    Wizard([&](TfrmZAZWizard& form) {
      Click(form, "rbFormat4");  // XLS
      Click(form, "btnLast");
      auto* poll = new QTimer(qApp);
      QObject::connect(poll, &QTimer::timeout, [poll, &status, &button, &waited] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* progress = qobject_cast<TfrmZAZProcess*>(w);
              progress && progress->isVisible() && progress->btnCancel->text() == "&OK") {
            poll->stop();
            poll->deleteLater();
            waited = true;
            status = progress->lblStatus->text();
            button = progress->btnCancel->text();
            GrabWindow(*progress, "export_progress_notes");
            progress->btnCancel->click();
          }
      });
      poll->start(5);
      QTimer::singleShot(20000, poll, [poll] { poll->deleteLater(); });
      Click(form, "btnCancel");
    });
    Form->mnuExport->trigger();
    EXPECT_EQ(waited, c.Waits);
    for (const auto& shown : Messages.Shown) ADD_FAILURE() << StringToUtf8(shown.Text);
    Messages.Shown.clear();
    if (!c.Waits) continue;
    const String xls = c.Table.substr(0, c.Table.size() - 4) + u".XLS";
    EXPECT_EQ(status.toStdString(),
              "The " + StringToUtf8(xls) + " file was successfully generated. 1 character that the file's code page "
              "does not hold was written as \"?\". 1 text or picture was longer than the file holds in a cell: "
              "only its beginning was written. (2/2)");
    EXPECT_EQ(button, "&OK");
    // The status shows whole: the label is as tall as its wrapped text.
    EXPECT_GE(status.size(), 100);
  }
}

TEST_F(ExportWizardTest, AParadoxTargetWritesItsTableBesideTheFile) {
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "rbFormat0");  // Paradox
    Click(form, "btnLast");
    Click(form, "btnCancel");
  });
  Form->mnuExport->trigger();
  for (const auto& shown : Messages.Shown) ADD_FAILURE() << StringToUtf8(shown.Text);
  const std::set<std::string> files = FilesIn(Dir.Path);
  EXPECT_EQ(files.count("table.db"), 1u) << testing::PrintToString(files);
}

TEST_F(ExportWizardTest, SpecificationsAreSavedLoadedAndDeletedFromTheWizard) {
  const String spec = Dir.File("semicolons.zaz");
  TableWizard made(Table);
  TSMEWizardDlg& wizard = made.Wizard;
  wizard.OnGetSpecifications = [&](TSMEWizardDlg*, std::vector<TSMESpecificationFile>& files) {
    files = FindSpecifications(FromQString(QString::fromStdString(Dir.Path.string())));
  };
  const auto specs = [](std::function<void(TfrmZAZSpecs&)> fn) {
    WhenShown(QStringLiteral("frmZAZSpecs"), [fn](QWidget* w) { fn(*static_cast<TfrmZAZSpecs*>(w)); });
  };
  const auto separator = [](TfrmZAZWizard& form) {
    return Child<QGroupBox>(form, "rgSeparator")->findChild<QButtonGroup*>()->checkedId();
  };
  Integer loaded = -1;
  bool listedAfterDelete = true;
  Wizard([&](TfrmZAZWizard& form) {
    Click(form, "btnNext");
    Click(form, "btnNext");
    Pick(form, "rgSeparator", 2);  // semicolon
    specs([&](TfrmZAZSpecs& dialog) {
      // Load opens any file, also when the list is empty.
      EXPECT_TRUE(dialog.btnLoad->isEnabled());
      EXPECT_FALSE(dialog.btnDelete->isEnabled());
      WhenShown(QStringLiteral("frmZAZSaveSpec"), [&](QWidget* save) {
        save->findChild<QLineEdit*>(QStringLiteral("edSpecName"))->setText(QStringLiteral("Semicolons"));
        save->findChild<QLineEdit*>(QStringLiteral("edSpecFile"))->setText(ToQString(spec));
        static_cast<QDialog*>(save)->accept();
      });
      dialog.btnSave->click();
    });
    Click(form, "btnSpecs");
    Pick(form, "rgSeparator", 3);  // comma
    specs([&](TfrmZAZSpecs& dialog) {
      ASSERT_EQ(dialog.lbSpecs->count(), 1);
      EXPECT_EQ(dialog.lbSpecs->item(0)->text(), "Semicolons");
      dialog.btnLoad->click();
    });
    Click(form, "btnSpecs");
    loaded = separator(form);
    specs([&](TfrmZAZSpecs& dialog) {
      dialog.btnDelete->click();
      listedAfterDelete = dialog.lbSpecs->count() > 0 || dialog.btnDelete->isEnabled();
      dialog.btnClose->click();
    });
    Click(form, "btnSpecs");
    Click(form, "btnCancel");
  });
  EXPECT_EQ(wizard.Execute(), mrCancel);
  EXPECT_EQ(loaded, 2);
  EXPECT_FALSE(listedAfterDelete);
  EXPECT_FALSE(FileExists(spec));
  // Asked before the file went, and before the wizard was left.
  ASSERT_EQ(Messages.Shown.size(), 2u);
  EXPECT_EQ(Messages.Shown[0].Text, Format(strEDeleteSpecPrompt, {spec}));
}

// Load with no entry chosen opens any specification file the user picks;
// a picker that is cancelled leaves the pages as they were.
TEST_F(ExportWizardTest, LoadWithoutAnEntryOpensAnyFile) {
  const String spec = Dir.File("elsewhere.zaz");
  {
    TSMEWizardDlg saved;
    saved.Separator = u";";
    saved.SaveSpecification(u"Elsewhere", spec, false);
  }
  for (const String& picked : {String(), spec}) {
    SCOPED_TRACE(StringToUtf8(picked));
    DialogAnswer answer(picked);
    TableWizard made(Table);
    made.Wizard.OnGetSpecifications = [](TSMEWizardDlg*, std::vector<TSMESpecificationFile>&) {};
    Integer separator = -1;
    Wizard([&](TfrmZAZWizard& form) {
      Click(form, "btnNext");
      Click(form, "btnNext");
      Pick(form, "rgSeparator", 3);  // comma
      WhenShown(QStringLiteral("frmZAZSpecs"), [](QWidget* w) {
        auto& dialog = *static_cast<TfrmZAZSpecs*>(w);
        EXPECT_EQ(dialog.lbSpecs->count(), 0);
        dialog.btnLoad->click();
      });
      Click(form, "btnSpecs");
      separator = Child<QGroupBox>(form, "rgSeparator")->findChild<QButtonGroup*>()->checkedId();
      Messages.Answer = true;
      Click(form, "btnCancel");
    });
    EXPECT_EQ(made.Wizard.Execute(), mrCancel);
    EXPECT_EQ(answer.Opens, std::vector<bool>{true});
    EXPECT_EQ(separator, picked.empty() ? 3 : 2);
  }
}

TEST_F(ExportWizardTest, HeaderAndFooterLinesGoBetweenTheSettingsAndTheMemos) {
  TableWizard made(Table);
  TSMEWizardDlg& wizard = made.Wizard;
  wizard.SetupSpecificationOnly = true;
  wizard.Header = {u"Monthly report", u"December"};
  std::vector<Integer> steps;
  QString shown;
  Integer jumped = 0;
  Wizard([&](TfrmZAZWizard& form) {
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    // Alt and a step's digit walks there, passing what Next would pass.
    QTest::keyClick(&form, Qt::Key_8, Qt::AltModifier);
    jumped = form.Step();
    QTest::keyClick(&form, Qt::Key_1, Qt::AltModifier);
    steps = WalkToTheEnd(form, [&](TfrmZAZWizard& f) {
      if (f.Step() != 7) return;
      Grab(f);
      shown = Child<QPlainTextEdit>(f, "memoHeader")->toPlainText();
      EXPECT_FALSE(Child<QPlainTextEdit>(f, "memoFooter")->isEnabled());
      Click(f, "chkFooter");
      QTest::keyClicks(Child<QPlainTextEdit>(f, "memoFooter"), QStringLiteral("Page end"));
    });
    EXPECT_EQ(Child<QPushButton>(form, "btnCancel")->text(), "&OK");
    Click(form, "btnCancel");
  });
  EXPECT_EQ(wizard.Execute(), mrOk);
  EXPECT_EQ(steps, (std::vector<Integer>{1, 2, 3, 5, 6, 7, 9, 10}));
  EXPECT_EQ(jumped, 9);  // the text target has no page 8
  EXPECT_EQ(shown, "Monthly report\nDecember");
  EXPECT_EQ(wizard.Footer, std::vector<String>{u"Page end"});
  EXPECT_EQ(wizard.Header.size(), 2u);
}

TEST_F(ExportWizardTest, AltKeysReachTheWizardBeforeTheTextBoxWithTheCursor) {
  QString name, symbol;
  Integer afterAltN = 0, afterAlt6 = 0, afterAlt2 = 0;
  Wizard([&](TfrmZAZWizard& form) {
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    Click(form, "btnLast");
    auto* edit = Child<QLineEdit>(form, "edFileName");
    edit->setFocus();
    name = edit->text();
    // Next is disabled here, so its mnemonic takes nothing: the letter must
    // not land in the file name either (a key press as X delivers it, text
    // and all).
    QKeyEvent altN(QEvent::KeyPress, Qt::Key_N, Qt::AltModifier, QStringLiteral("n"));
    QApplication::sendEvent(edit, &altN);
    afterAltN = form.Step();
    EXPECT_EQ(edit->text(), name);
    // Plain typing still types.
    QTest::keyClicks(edit, QStringLiteral("x"));
    name += "x";
    EXPECT_EQ(edit->text(), name);
    QTest::keyClick(edit, Qt::Key_6, Qt::AltModifier);
    afterAlt6 = form.Step();
    EXPECT_EQ(edit->text(), name);
    // From inside the caption box of the columns page, back to step 2.
    auto* caption = Child<QLineEdit>(form, "edTitleCaption");
    caption->setFocus();
    const QString before = caption->text();
    QTest::keyClick(caption, Qt::Key_2, Qt::AltModifier);
    afterAlt2 = form.Step();
    symbol = caption->text() == before ? QString() : caption->text();
    Messages.Answer = true;
    Click(form, "btnCancel");
  });
  Form->mnuExport->trigger();
  EXPECT_EQ(afterAltN, 10);
  EXPECT_EQ(afterAlt6, 6);
  EXPECT_EQ(afterAlt2, 2);
  EXPECT_TRUE(symbol.isEmpty()) << symbol.toStdString();
}

}  // namespace export_wizard_test
