/*
 * Drives the editor's main window through its menu actions, slots and grid, and checks what
 * reaches disk and what the user is told. Covered are opening files from the command line or the
 * Open dialog, column names and widths, null-cell colouring, Save and Save as, the unsaved-changes
 * question, failed opens, write-protected files, copies left by stopped saves, XML rowsets with
 * non-Latin names and the delete question about nested rows. Each test builds its tables in a
 * fresh TempDir with MakeVtd or written XML. DialogAnswer answers the file dialogs and MessageLog
 * collects message-box requests, so most tests compare the kind and text of each message. Where
 * the real QMessageBox must show, a test clears the handler, finds the box from a single-shot
 * timer while the modal call blocks, and then puts a logging handler back.
 */
#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>

#include "app/MainForm.h"
#include "controls/ksSkin.h"
#include "platform/gui/GridDataController.h"
#include "tests/gui/gui_fixture.h"

using namespace guitest;

namespace {

// An integer ID and a 20-character Name, shared by the fixture and several tests; MakeVtd writes a
// whole new file with them each time it is called.
const std::vector<TVirtualFieldSpec> NameFields = {{u"ID", ftInteger}, {u"Name", ftString, 20}};

// Each test starts with a.vtd holding the rows (1, Ann) and (2, Bob). Messages collects the
// message-box requests and answers them with Messages.Answer, as the handler reinstalled by the
// tests below shows.
struct MainFormTest : testing::Test {
  TempDir Dir;
  MessageLog Messages;
  String A = Dir.File("a.vtd");
  void SetUp() override { MakeVtd(A, NameFields, {{u"1", u"Ann"}, {u"2", u"Bob"}}); }
};

// A folder of the test's own as the saves' temporary folder, for the copies
// of old contents that in-place saves keep there.
struct SavesTemporaryFolder {
  // Pointed to by TMPDIR for the object's lifetime, so the saves' copies land where the test can
  // list and check them.
  TempDir Tmp;
  // Empty when TMPDIR was unset before, so the destructor unsets it rather than leaving the
  // deleted folder in the environment.
  std::optional<std::string> Was;
  SavesTemporaryFolder() {
    // The value is copied at once because the setenv below may overwrite the storage getenv
    // returned.
    if (const char* was = std::getenv("TMPDIR")) Was = was;
    ::setenv("TMPDIR", Tmp.Path.c_str(), 1);
  }
  // Restores the environment as it was, so later tests' saves do not write into a folder TempDir
  // has already removed.
  ~SavesTemporaryFolder() {
    if (Was) ::setenv("TMPDIR", Was->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  // The copy of file's old contents a save stopped while it wrote over the
  // file left, holding `contents`: named for the file, by a process that
  // has ended, private as a save makes it.
  std::filesystem::path CopyOf(const String& file, const std::string& contents) {
    // The device and inode of the file itself go into the copy's name, so the copy is tied to this
    // file and not just to its name.
    struct stat st;
    EXPECT_EQ(::stat(StringToUtf8(file).c_str(), &st), 0);
    // The child exits at once and is reaped, which leaves a pid that is known to belong to an
    // ended process. _exit skips the atexit handlers and stream flushes that the child inherited
    // from the test process.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // For a.vtd on device 2049, inode 131, with the ended child's pid 4242, this gives
    // "a.vtd.~2049-131-4242~aB3xYz".
    const std::filesystem::path copy =
        Tmp.Path / (std::filesystem::path(StringToUtf8(file)).filename().string() + ".~" + std::to_string(st.st_dev) +
                    "-" + std::to_string(st.st_ino) + "-" + std::to_string(gone) + "~aB3xYz");
    // The temporary ofstream is flushed and closed at the end of this statement, before chmod
    // runs.
    std::ofstream(copy, std::ios::binary) << contents;
    ::chmod(copy.c_str(), 0600);
    // Returned so that tests can compare it with the path named in the message and check that the
    // copy still exists afterwards.
    return copy;
  }
};

// Builds the argument list that TMainForm's constructor treats as the command line.
QStringList Params(std::initializer_list<String> args) {
  QStringList list;
  for (const String& a : args) list << ToQString(a);
  return list;
}

}  // namespace

// Three cases: no arguments, one file, and the same file twice. Only the single argument opens
// anything, and none of the cases shows a message.
TEST_F(MainFormTest, OpensTheFileOfASingleCommandLineArgument) {
  struct Case {
    QStringList Args;
    bool Opens;
  } cases[] = {{{}, false}, {Params({A}), true}, {Params({A, A}), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(u' ').toStdString());
    TMainForm form(c.Args);
    // Taken before the branch, because the grid must also exist and be empty when nothing opened.
    TcxGridDataController* grid = form.gVTD_View()->DataController();
    if (c.Opens) {
      // The caption is the program's name, then two spaces, a bar and two spaces, then the full
      // path.
      EXPECT_EQ(form.Caption(), u"Folvane  |  " + A);
      EXPECT_EQ(form.FileName(), A);
      ASSERT_EQ(grid->rowCount(), 2);
      EXPECT_EQ(Cell(*grid, 1, 1), u"Bob");
    } else {
      EXPECT_EQ(form.Caption(), u"Folvane");
      EXPECT_FALSE(form.vtd1()->Active());
      EXPECT_EQ(grid->rowCount(), 0);
    }
  }
  EXPECT_TRUE(Messages.Shown.empty());
}

// The expected widths below are 150 for a 200-character string, 30 for a 5-character one, and the
// view's default for a 9-character string, a wide string, a name with a space and a numeric name.
TEST_F(MainFormTest, ColumnsAreNamedAfterTheirFieldsWithWidthsByStringSize) {
  const String file = Dir.File("widths.vtd");
  MakeVtd(file,
          {{u"S200", ftString, 200}, {u"S5", ftString, 5}, {u"S9", ftString, 9}, {u"W", ftWideString, 200},
           {u"First Name", ftString, 30}, {u"1", ftInteger}},
          {{u"a", u"b", u"c", u"d", u"Ann", u"7"}});
  TMainForm form(Params({file}));
  TcxGridDBTableView* view = form.gVTD_View();
  const int def = view->DefaultColumnWidth();
  struct Expect {
    const char16_t* Name;
    int Width;
  } expected[] = {{u"vtdS200", 150}, {u"vtdS5", 30}, {u"vtdS9", def},
                  {u"vtdW", def},    {u"vtdFirst Name", def}, {u"vtd1", def}};
  ASSERT_EQ(view->ColumnCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->Columns(i)->Name(), expected[i].Name);
    EXPECT_EQ(view->Columns(i)->Width(), expected[i].Width);
    // The header's section is checked as well, so the width must have reached the Qt view and not
    // only the column object.
    EXPECT_EQ(view->Site()->horizontalHeader()->sectionSize(i), expected[i].Width);
  }
  EXPECT_EQ(Cell(*view->DataController(), 0, 4), u"Ann");
  EXPECT_TRUE(Messages.Shown.empty());
}

// Row 1's Name is null. The colour is (245, 222, 179) only while cxBarColorNulls is checked; once
// it is unchecked, the null cell matches the filled cell below it.
TEST_F(MainFormTest, NullCellsArePaintedInTheNullColourWhileTheOptionIsChecked) {
  const String file = Dir.File("nulls.vtd");
  MakeVtd(file, NameFields, {{u"1", u"Ann"}, {u"2", std::nullopt}, {u"3", u"Cy"}});
  TMainForm form(Params({file}));
  // Gives the viewport enough size for all three rows to be painted when it is grabbed.
  form.resize(400, 300);
  TcxGridSite* site = form.gVTD_View()->Site();
  QAbstractItemModel* model = site->model();
  auto pixel = [&](int row) {
    const QRect cell = site->visualRect(model->index(row, 1));
    const QImage image = site->viewport()->grab().toImage();
    // Sampled 3 pixels inside the cell's right edge at its vertical centre, away from the
    // left-aligned text.
    return image.pixelColor(cell.right() - 3, cell.center().y());
  };
  const QColor nullColour(245, 222, 179);
  EXPECT_EQ(pixel(1), nullColour);
  EXPECT_NE(pixel(2), nullColour);
  form.cxBarColorNulls->setChecked(false);
  EXPECT_NE(pixel(1), nullColour);
  EXPECT_EQ(pixel(1), pixel(2));
}

// Save as writes a copy but the form keeps A as its file: the later Save writes Eve into A, and b
// keeps Ann and Bob.
TEST_F(MainFormTest, SaveAsLeavesSaveWritingTheOpenedFile) {
  const String b = Dir.File("b.vtd");
  TMainForm form(Params({A}));
  {
    DialogAnswer answer(b);
    form.mnuSaveAsClick();
    // Exactly one file dialog was answered, and it was a save dialog.
    EXPECT_EQ(answer.Opens, std::vector<bool>{false});
  }
  EXPECT_EQ(ColumnOfFile(b, u"Name"), (std::vector<String>{u"Ann", u"Bob"}));
  EXPECT_EQ(form.FileName(), A);
  EXPECT_EQ(form.Caption(), u"Folvane  |  " + A);

  TcxGridDataController* grid = form.gVTD_View()->DataController();
  ASSERT_TRUE(grid->setData(grid->index(0, 1), QStringLiteral("Eve"), Qt::EditRole));
  form.mnuSaveClick();
  EXPECT_EQ(ColumnOfFile(A, u"Name"), (std::vector<String>{u"Eve", u"Bob"}));
  EXPECT_EQ(ColumnOfFile(b, u"Name"), (std::vector<String>{u"Ann", u"Bob"}));
  EXPECT_TRUE(Messages.Shown.empty());
}

// The text is set in the open line editor and never committed by the user, so the save itself must
// take it from the editor.
TEST_F(MainFormTest, AValueStillInTheCellEditorIsSavedAndReopens) {
  TMainForm form(Params({A}));
  form.show();
  TcxGridSite* site = form.gVTD_View()->Site();
  const QModelIndex cell = site->model()->index(1, 1);
  site->setCurrentIndex(cell);
  site->edit(cell);
  // The editor that edit() opened on the cell; the test stops if it is not a line edit.
  auto* editor = qobject_cast<QLineEdit*>(site->indexWidget(cell));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Typed"));
  form.mnuSaveClick();

  {
    DialogAnswer answer(A);
    // Reopening A through the Open dialog shows that "Typed" reached the file itself and not just
    // the grid.
    form.mnuOpenClick();
    EXPECT_EQ(answer.Opens, std::vector<bool>{true});
  }
  EXPECT_EQ(Cell(*site->model(), 1, 1), u"Typed");
  EXPECT_TRUE(Messages.Shown.empty());
}

// Cutting 12 bytes leaves a 68-byte file, so a 4-byte read at byte 66 runs past its end. The
// message must name that and the file once.
TEST_F(MainFormTest, AFailedOpenNamesTheFileClearsTheCaptionAndProtectsTheFile) {
  // A file cut short in its rows: the table reads part of it, then fails.
  const String broken = Dir.File("broken.vtd");
  MakeVtd(broken, NameFields, {{u"1", u"Ann"}, {u"2", u"Bob"}, {u"3", u"Cy"}});
  std::string bytes = Bytes(broken);
  bytes.resize(bytes.size() - 12);
  std::ofstream(std::filesystem::path(broken), std::ios::binary | std::ios::trunc) << bytes;

  // A is open first, so the failure must also close it rather than leave the old table behind.
  TMainForm form(Params({A}));
  {
    DialogAnswer answer(broken);
    form.mnuOpen->trigger();  // through the menu: the error goes to the box
  }
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Error);
  // The box names the file once.
  EXPECT_EQ(Messages.Shown[0].Text, u"Cannot open \"" + broken +
                                        u"\": Stream read error (the file ends at byte 68, inside 4 bytes read "
                                        u"from byte 66)");
  EXPECT_EQ(form.Caption(), u"Folvane");
  // With no data source, no columns and no file name left, the Save below has nothing to write,
  // and the broken file keeps its cut bytes.
  EXPECT_EQ(form.gVTD_View()->DataController()->DataSource(), nullptr);
  EXPECT_EQ(form.gVTD_View()->ColumnCount(), 0);
  EXPECT_TRUE(form.FileName().empty());

  form.mnuSaveClick();
  EXPECT_EQ(Bytes(broken), bytes);
}

TEST_F(MainFormTest, AFileThatIsNoTableSaysSoAndWhereItIsRead) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool ImportHint;
  };
  // A CSV text, a zip header, an empty .vtd and a one-byte text file. Every case except the .vtd
  // gets the pointer to Import data.
  const Case cases[] = {
      {"names.csv", "ID,Name\r\n1,Ann\r\n", true},
      {"book.xlsx", std::string("PK\x03\x04\x14\x00\x06\x00", 8), true},
      {"empty.vtd", "", false},
      {"notes.txt", "x", true},
  };
  // A single form serves all four cases. Messages is cleared each time, so each open must give
  // exactly one message.
  TMainForm form;
  for (const Case& c : cases) {
    const String file = Dir.File(c.Name);
    std::ofstream(std::filesystem::path(file), std::ios::binary) << c.Bytes;
    Messages.Shown.clear();
    {
      DialogAnswer answer(file);
      form.mnuOpen->trigger();
    }
    ASSERT_EQ(Messages.Shown.size(), 1u);
    const String hint = c.ImportHint ? u" To read its data into a table, open the table and use Tools > Import data."
                                     : u"";
    EXPECT_EQ(Messages.Shown[0].Text,
              u"Cannot open \"" + file + u"\": it is not a VTD table or an XML rowset." + hint);
  }
}

// A table opened from an XML rowset must be saved in the same format, and the result must be
// well-formed.
TEST_F(MainFormTest, ATableOpenedFromAnXmlRowsetIsSavedAsOne) {
  const String xml = Dir.File("names.xml");
  {
    TVirtualTable table;
    table.LoadFromFile(A);
    table.Open();
    table.SaveToXML(xml);
  }
  TMainForm form(Params({xml}));
  EXPECT_EQ(form.FileFormat(), ffXML);
  TcxGridDataController* grid = form.gVTD_View()->DataController();
  ASSERT_TRUE(grid->setData(grid->index(0, 1), QStringLiteral("Eve"), Qt::EditRole));
  form.mnuSaveClick();

  const std::string saved = Bytes(xml);
  EXPECT_EQ(DetectFileFormat(reinterpret_cast<const Byte*>(saved.data()), saved.size()), ffXML);
  const std::string check = "xmllint --noout '" + StringToUtf8(xml) + "'";
  // Runs the xmllint tool through the shell; std::system returns 0 only when the check passed.
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_EQ(ColumnOfFile(xml, u"Name"), (std::vector<String>{u"Eve", u"Bob"}));
  // After the save the form no longer reports unsaved changes.
  EXPECT_FALSE(form.HasUnsavedChanges());

  // A VTD file stays VTD.
  TMainForm vtd(Params({A}));
  EXPECT_EQ(vtd.FileFormat(), ffVTD);
  EXPECT_TRUE(Messages.Shown.empty());
}

// Another program's rowset whose 8-bit text columns hold Cyrillic names
// and values opens with every letter (where each was "?"), saves as XML and
// reopens whole; "Save as" a VTD file, whose names are 8-bit, is refused in
// the error box naming the column (where "Код" and "Тип" both became "??"
// and the saved file did not open again), and no file is written.
TEST_F(MainFormTest, CyrillicNamesAndTextOpenWholeAndAVtdSaveSaysWhyItCannot) {
  const String rowset = Dir.File("cyrillic.xml");
  {
    std::ofstream out(StringToUtf8(rowset));
    out << "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
           "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
           "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
           "<s:AttributeType name='c1' rs:name='\xD0\x9A\xD0\xBE\xD0\xB4'><s:datatype dt:type='string' "
           "rs:dbtype='str' dt:maxLength='10'/></s:AttributeType>"
           "<s:AttributeType name='c2' rs:name='\xD0\xA2\xD0\xB8\xD0\xBF'><s:datatype dt:type='string' "
           "rs:dbtype='str' dt:maxLength='10'/></s:AttributeType>"
           "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>"
           "<z:row c1='\xD0\x9C\xD0\xB8\xD1\x80' c2='\xC5\xA0ola'/></rs:data></xml>";
  }
  // The rowset is written as UTF-8 bytes and must open with no message and both text values
  // intact.
  TMainForm form(Params({rowset}));
  EXPECT_TRUE(Messages.Shown.empty());
  ASSERT_EQ(form.vtd1()->FieldCount(), 2);
  EXPECT_EQ(form.vtd1()->Fields()[0]->AsString(), u"\u041C\u0438\u0440");
  EXPECT_EQ(form.vtd1()->Fields()[1]->AsString(), u"\u0160ola");

  const String vtd = Dir.File("copy.vtd");
  // With no handler the real message box shows, so its text and look can be captured.
  SetMessageBoxHandler(nullptr);
  QString text;
  // The modal box runs its own event loop inside the Save as call, so this timer fires while
  // trigger() is still blocked. Accepting the box lets the call return.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        text = box->text();
        GrabWindow(*box, "vtd_save_refuses_a_cyrillic_name");
        box->accept();
      }
  });
  {
    DialogAnswer answer(vtd);
    form.mnuSaveAs->trigger();
  }
  // Puts the logging handler back so that the checks after this point see messages in Messages
  // again.
  SetMessageBoxHandler([this](const TMessageRequest& r) {
    Messages.Shown.push_back(r);
    return Messages.Answer;
  });
  EXPECT_NE(text.toStdString().find("The name of field '\xD0\x9A\xD0\xBE\xD0\xB4' holds the character "
                                    "'\xD0\x9A' (U+041A), which a VTD file cannot hold"),
            std::string::npos)
      << text.toStdString();
  // The refused save must leave no file behind, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(StringToUtf8(vtd)));

  const String xml = Dir.File("copy.xml");
  {
    DialogAnswer answer(xml);
    form.mnuSaveAs->trigger();
  }
  EXPECT_TRUE(Messages.Shown.empty());
  EXPECT_EQ(ColumnOfFile(xml, u"\u041A\u043E\u0434"), (std::vector<String>{u"\u041C\u0438\u0440"}));
}

// Answer true saves Eve and closes, false closes without saving, and nullopt cancels the close.
// Each of the three shows exactly one question.
TEST_F(MainFormTest, UnsavedEditsAreOfferedForSavingBeforeTheWindowCloses) {
  struct Case {
    const char* Name;
    std::optional<bool> Answer;
    bool Closes;
    const char16_t* Saved;  // the first name in the file afterwards
  } cases[] = {{"yes", true, true, u"Eve"}, {"no", false, true, u"Ann"}, {"cancel", std::nullopt, false, u"Ann"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rewritten for every case, because the "yes" case saves Eve into A.
    MakeVtd(A, NameFields, {{u"1", u"Ann"}, {u"2", u"Bob"}});
    Messages.Shown.clear();
    Messages.Answer = c.Answer;
    TMainForm form(Params({A}));
    form.show();
    EXPECT_FALSE(form.HasUnsavedChanges());
    TcxGridDataController* grid = form.gVTD_View()->DataController();
    ASSERT_TRUE(grid->setData(grid->index(0, 1), QStringLiteral("Eve"), Qt::EditRole));
    EXPECT_TRUE(form.HasUnsavedChanges());

    EXPECT_EQ(form.close(), c.Closes);
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Question);
    EXPECT_EQ(Messages.Shown[0].Text, u"Save changes to \"" + A + u"\"?");
    EXPECT_EQ(ColumnOfFile(A, u"Name").front(), c.Saved);
  }
}

// The question comes before the file dialog. Cancelling it keeps the edit and the file, and "no"
// opens b without writing Eve into A.
TEST_F(MainFormTest, OpeningAnotherFileAsksFirstAndCancelKeepsTheEdits) {
  const String b = Dir.File("b.vtd");
  MakeVtd(b, NameFields, {{u"9", u"Zoe"}});
  TMainForm form(Params({A}));
  TcxGridDataController* grid = form.gVTD_View()->DataController();
  ASSERT_TRUE(grid->setData(grid->index(0, 1), QStringLiteral("Eve"), Qt::EditRole));

  Messages.Answer = std::nullopt;
  {
    DialogAnswer answer(b);
    form.mnuOpenClick();
    EXPECT_TRUE(answer.Opens.empty());  // cancelled before the file dialog
  }
  EXPECT_EQ(form.FileName(), A);
  EXPECT_EQ(Cell(*grid, 0, 1), u"Eve");

  Messages.Answer = false;
  {
    DialogAnswer answer(b);
    form.mnuOpenClick();
  }
  EXPECT_EQ(form.FileName(), b);
  EXPECT_EQ(ColumnOfFile(A, u"Name").front(), u"Ann");
  // One question for each of the two opens.
  EXPECT_EQ(Messages.Shown.size(), 2u);

  // Nothing changed since the open: no question.
  EXPECT_TRUE(form.close());
  EXPECT_EQ(Messages.Shown.size(), 2u);
}

// A missing file gives one message but the window is still built, and Save must not create the
// file.
TEST_F(MainFormTest, AFileThatFailsOnTheCommandLineIsReportedAndTheWindowOpens) {
  const String missing = Dir.File("missing.vtd");
  TMainForm form(Params({missing}));
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(form.Caption(), u"Folvane");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(missing)));
  form.mnuSaveClick();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(missing)));
}

// A save stopped while it wrote over the file in place left the file's old
// contents in the temporary folder: the editor names that copy when it opens
// the file, once, and a later save leaves the copy where it is.
TEST_F(MainFormTest, ACopyLeftByAStoppedSaveIsNamedOnOpening) {
  // The copy exists before the form opens A, so the note appears on opening, as the single
  // Information message.
  SavesTemporaryFolder tmp;
  const std::filesystem::path copy = tmp.CopyOf(A, "old");
  {
    TMainForm form(Params({A}));
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Information);
    EXPECT_EQ(Messages.Shown[0].Text, u"A save of \"" + A +
                                          u"\" was stopped while it wrote over the file, which may be part new and "
                                          u"part old since. Its contents from before that save are kept in \"" +
                                          copy.u16string() + u"\".");
    form.mnuSaveClick();
    // Saving again neither repeats the note nor removes the copy, which the check after the form
    // closes confirms.
    EXPECT_EQ(Messages.Shown.size(), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(copy));
}

// A table file its owner made write-protected is not replaced by Save,
// though the folder would let the save rename over it: the box names it.
TEST_F(MainFormTest, SaveRefusesAWriteProtectedFileNamingIt) {
  // The edit comes before chmod so that Save has something to write. The box must name the file,
  // and its bytes and 0444 mode must stay as they were.
  TMainForm form(Params({A}));
  TcxGridDataController* grid = form.gVTD_View()->DataController();
  ASSERT_TRUE(grid->setData(grid->index(0, 1), QStringLiteral("Eve"), Qt::EditRole));
  ::chmod(StringToUtf8(A).c_str(), 0444);
  const std::string before = Bytes(A);
  form.mnuSave->trigger();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Error);
  EXPECT_EQ(Messages.Shown[0].Text, u"Cannot create file \"" + A + u"\". Permission denied");
  EXPECT_EQ(Bytes(A), before);
  struct stat st;
  ASSERT_EQ(::stat(StringToUtf8(A).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // a.vtd is still the only entry, so the refused save left no temporary file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path), {}), 1);
}

// A file a stopped save wrote over in place goes on past its records: the
// editor names the copy of its old contents the save kept, then refuses the
// file rather than show its rows empty.
TEST_F(MainFormTest, AFileGoingOnPastItsRecordsNamesItsKeptCopyAndIsRefused) {
  // 16 zero bytes are appended after the records. The kept copy holds the file's contents from
  // before they were added.
  SavesTemporaryFolder tmp;
  const std::string whole = Bytes(A);
  std::ofstream(std::filesystem::path(A), std::ios::binary | std::ios::app) << std::string(16, '\0');
  const std::filesystem::path copy = tmp.CopyOf(A, whole);
  TMainForm form;
  {
    DialogAnswer answer(A);
    form.mnuOpen->trigger();
  }
  // First the Information note naming the copy, then the Error refusing the file.
  ASSERT_EQ(Messages.Shown.size(), 2u);
  EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Information);
  EXPECT_NE(Messages.Shown[0].Text.find(u"kept in \"" + copy.u16string() + u"\""), String::npos);
  EXPECT_EQ(Messages.Shown[1].Kind, TMessageKind::Error);
  // The records end at the original size, which is exactly 16 bytes before the end of the grown
  // file.
  EXPECT_EQ(Messages.Shown[1].Text, u"Cannot open \"" + A + u"\": Invalid VTD file: its 2 records end at byte " +
                                        IntToStr(static_cast<Integer>(whole.size())) +
                                        u", 16 bytes before its end (the file)");
  EXPECT_EQ(form.gVTD_View()->ColumnCount(), 0);
}

namespace {

// Three stores: two sales, one sale holding two items, none.
constexpr char StoresRowset[] =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
    " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='id'><s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='4'/></s:AttributeType>"
    "<s:ElementType name='sale' content='eltOnly'>"
    "<s:AttributeType name='n'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>"
    "<s:extends type='rs:rowbase'/></s:ElementType>"
    "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>"
    "<z:row id='a'><sale n='1'/><sale n='2'/></z:row>"
    "<z:row id='b'><sale n='3'><item/><item/></sale></z:row>"
    "<z:row id='c'/>"
    "</rs:data></xml>";

}  // namespace

// The delete question keeps the grid's own text and says, in its language
// (the grid's Slovene), how many nested rows go with the records; what is deleted no longer counts when "Save as"
// asks about a VTD file.
TEST_F(MainFormTest, DeletingRowsSaysWhichNestedRowsGoWithThem) {
  // Store a has 2 sales, b has 1 sale with 2 items (3 nested rows), and c has none, so 5 in all.
  // Deleting a leaves 3, b leaves 2, c leaves 5, a and c leave 3, and all three leave 0.
  const String rowset = Dir.File("stores.xml");
  {
    std::ofstream out(StringToUtf8(rowset));
    out << StoresRowset;
  }
  // The grid speaks the controls' Slovene, as in the editor.
  InitDXResourceStrings();
  // The expected questions begin with the grid's own texts, taken after InitDXResourceStrings has
  // set them.
  const String one = ResourceString(scxGridDeletingFocusedConfirmationText);
  const String many = ResourceString(scxGridDeletingSelectedConfirmationText);
  struct Case {
    const char* Name;
    std::vector<int> Rows;
    String Question;
    int Left;  // nested rows left after the delete
  } cases[] = {
      {"a row with two", {0}, one + u"\n\nZ zapisom bosta izbrisani tudi njegovi 2 vgnezdeni vrstici.", 3},
      {"a row with one holding two", {1}, one + u"\n\nZ zapisom bodo izbrisane tudi njegove 3 vgnezdene vrstice.", 2},
      {"a row without", {2}, one, 5},
      {"two rows", {0, 2}, many + u"\n\nIzbrisana bosta 2 zapisa. Z zapisi bosta izbrisani tudi njihovi 2 vgnezdeni vrstici.", 3},
      {"all rows", {0, 1, 2}, many + u"\n\nIzbrisani bodo 3 zapisi. Z zapisi bo izbrisanih tudi njihovih 5 vgnezdenih vrstic.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.Shown.clear();
    TMainForm form(Params({rowset}));
    // The rowset holds nested rows, so every opening gives that note before any delete.
    ASSERT_EQ(Messages.Shown.size(), 1u);  // the note that the rows hold nested rows
    TcxGridDBTableView* view = form.gVTD_View();
    QItemSelectionModel* selection = view->Site()->selectionModel();
    auto selectRows = [&] {
      // Record numbers start at 1, so this focuses the last row in the selection. The selection
      // itself is then rebuilt row by row.
      form.vtd1()->SetRecNo(c.Rows.back() + 1);
      selection->clearSelection();
      for (int r : c.Rows)
        selection->select(view->DataController()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    selectRows();
    Messages.Answer = false;  // a "no" deletes nothing
    // With the answer "no" the question is asked but the record count stays at 3.
    view->DeleteRecords();
    ASSERT_EQ(Messages.Shown.size(), 2u);
    EXPECT_EQ(Messages.Shown[1].Text, c.Question);
    EXPECT_EQ(form.vtd1()->RecordCount(), 3);
    Messages.Answer = true;
    // The selection is made again before the second delete, this time answered "yes".
    selectRows();
    view->DeleteRecords();
    EXPECT_EQ(form.vtd1()->RecordCount(), 3 - static_cast<int>(c.Rows.size()));
    // "Save as" VTD asks about the nested rows still there, or not at all.
    Messages.Answer = false;
    // Taken before Save as, so the check below counts only a question asked by Save as.
    const size_t before = Messages.Shown.size();
    {
      DialogAnswer answer(Dir.File("copy.vtd"));
      form.mnuSaveAsClick();
    }
    // With no nested rows left, Save as asks nothing; otherwise its one question names the number
    // still present.
    if (c.Left == 0) {
      EXPECT_EQ(Messages.Shown.size(), before);
    } else {
      ASSERT_EQ(Messages.Shown.size(), before + 1);
      EXPECT_NE(Messages.Shown.back().Text.find(u"cannot hold the " + IntToStr(c.Left) + u" nested rows"),
                String::npos)
          << StringToUtf8(Messages.Shown.back().Text);
    }
  }
}

// The real question box, as the user sees it: the grid's Slovene question,
// the Slovene sentence on the nested rows and the buttons "Da" and "Ne".
TEST_F(MainFormTest, TheDeleteQuestionBoxSpeaksOneLanguage) {
  const String rowset = Dir.File("stores.xml");
  {
    std::ofstream out(StringToUtf8(rowset));
    out << StoresRowset;
  }
  InitDXResourceStrings();
  TMainForm form(Params({rowset}));
  // Focuses store a, whose 2 sales give the two-row sentence.
  form.vtd1()->SetRecNo(1);
  SetMessageBoxHandler(nullptr);
  QString text;
  QStringList buttons;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        text = box->text();
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        GrabWindow(*box, "delete_question_nested_rows");
        // Pressing No deletes nothing, so the record count stays at 3.
        box->button(QMessageBox::No)->click();
      }
  });
  form.gVTD_View()->DeleteRecords();
  SetMessageBoxHandler([this](const TMessageRequest& r) {
    Messages.Shown.push_back(r);
    return Messages.Answer;
  });
  EXPECT_EQ(text.toStdString(), "Ste prepričani, da želite izbrisati zapis?\n\n"
                                "Z zapisom bosta izbrisani tudi njegovi 2 vgnezdeni vrstici.");
  // Sorted so that the check does not depend on the order in which the box places its buttons.
  buttons.sort();
  EXPECT_EQ(buttons.join(u'|').toStdString(), "&Da|&Ne");
  EXPECT_EQ(form.vtd1()->RecordCount(), 3);
}
