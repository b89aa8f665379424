/*
 * Drives the data-bound grid view through a virtual table in memory. GridTest builds that table,
 * binds it through a data source to a view with one column per field and multi-select on, and its
 * helpers read the first column as shown and set the selection through the site's selection model.
 * The tests cover delete confirmations and which rows a delete takes after keys, clicks and
 * navigator buttons, replaceable texts, inserts, typed cell edits and in-place editors, null
 * handling, date-format translation, editing after a click, and the frame drawn on the current
 * cell. Messages records each confirmation asked and gives the answer the test sets in Answer.
 */
#include <QDate>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/DatePopupEdit.h"
#include "platform/gui/GridCellEditors.h"
#include "platform/gui/GridNavigator.h"
#include "platform/gui/GridView.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/gui/gui_fixture.h"

using namespace guitest;

namespace {

// A table of names shown by a view whose columns follow its fields.
struct GridTest : testing::Test {
  // Members are destroyed in reverse order, so Messages, declared first, outlives the table,
  // source and view below it.
  MessageLog Messages;
  TVirtualTable Table;
  TDataSource Source;
  TcxGridDBTableView View;
  // A reference bound at construction to the view's own controller, so it stays valid for exactly
  // as long as View.
  TcxGridDataController& Grid = *View.DataController();

  // Fields are added before the table opens, rows are appended, and the cursor is put back on the
  // first record. Only then is the source bound and one column created per field inside
  // BeginUpdate/EndUpdate, and the source attached to the controller last. Multi-select is turned
  // on for every test that builds through here.
  void Build(const std::vector<TVirtualFieldSpec>& fields, const std::vector<Cells>& rows) {
    for (const TVirtualFieldSpec& f : fields) Table.AddField(f.Name, f.Type, f.Size);
    Table.Open();
    AppendRows(Table, rows);
    Table.First();
    Source.SetDataSet(&Table);
    View.BeginUpdate();
    for (const TVirtualFieldSpec& f : fields) View.CreateColumn()->DataBinding().SetFieldName(f.Name);
    View.EndUpdate();
    View.DataController()->SetDataSource(&Source);
    View.SetMultiSelect(true);
  }
  // One ftString field "Name" of size 20 with a row per name; Names({}) gives an open table with
  // no records.
  void Names(std::initializer_list<const char16_t*> names) {
    std::vector<Cells> rows;
    for (const char16_t* n : names) rows.push_back({String(n)});
    Build({{u"Name", ftString, 20}}, rows);
  }
  // Reads column 0 for each row the controller reports, so an unposted insert shows as an empty
  // string among the names.
  std::vector<String> Shown() {
    std::vector<String> shown;
    for (int r = 0; r < Grid.rowCount(); ++r) shown.push_back(Cell(Grid, r, 0));
    return shown;
  }
  // The selection is cleared first, so only the listed rows end up selected; the Rows flag selects
  // each whole row. The focused row is not moved.
  void Select(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = View.Site()->selectionModel();
    selection->clearSelection();
    for (int r : rows) selection->select(Grid.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

}  // namespace

// FocusRow(1) frames "b". With Answer false the question is asked and nothing goes; with true only
// "b" goes. Then rows 0 and 2 of a, c, d select a and d, the question counts 2, and the
// RecordCount check shows the table itself lost them, not just the view.
TEST_F(GridTest, DeleteAsksFirstWithTheTextForOneOrManyRecords) {
  Names({u"a", u"b", u"c", u"d"});
  Grid.FocusRow(1);
  Messages.Answer = false;
  View.DeleteRecords();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Kind, TMessageKind::Confirmation);
  EXPECT_EQ(Messages.Shown[0].Caption, u"Confirm");
  EXPECT_EQ(Messages.Shown[0].Text, u"Delete record?");
  EXPECT_EQ(Shown(), (std::vector<String>{u"a", u"b", u"c", u"d"}));

  Messages.Answer = true;
  View.DeleteRecords();
  EXPECT_EQ(Shown(), (std::vector<String>{u"a", u"c", u"d"}));

  Select({0, 2});
  View.DeleteRecords();
  EXPECT_EQ(Messages.Shown.back().Text, u"Delete all selected records?\n\n2 records will be deleted.");
  EXPECT_EQ(Shown(), (std::vector<String>{u"c"}));
  EXPECT_EQ(Table.RecordCount(), 1);
}

namespace {

// A user's step in the grid: a key on the grid or a click on a row or on a
// navigator button, with the modifiers held.
struct Step {
  // What Value holds depends on What: a Qt key code, a row index or a navigator button.
  enum Kind { Key, ClickRow, Button } What;
  int Value;  // the key, the row clicked or the button
  Qt::KeyboardModifiers Modifiers = {};
};

struct MoveCase {
  const char* Name;
  std::vector<Step> Steps;
  std::vector<int> Deleted;  // the rows a delete then takes
};

}  // namespace

// However the user moves the current row, a delete takes the row the frame
// shows, or the several rows shown selected, and the question says how
// many. Ctrl with a moving key used to move the frame and leave the
// selection behind, and the delete took the row left behind.
TEST_F(GridTest, ADeleteTakesTheFramedRowOrTheRowsShownSelectedWhateverMovedThem) {
  // Sixty rows do not fit a 300×200 view, so the page keys and Ctrl+End have to scroll.
  constexpr int Rows = 60;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers both = ctrl | shift;
  // Deleted lists rows in ascending order, as ChosenRows gives them, and any negative entry stands
  // for the framed row. Shift+Down twice from row 0 gives 0, 1, 2; Ctrl+Shift+Down gives 0, 1;
  // Right then Ctrl+Tab wraps to row 1; a Ctrl+click that unselects the framed row 2 still leaves
  // 2 as the row a delete takes.
  const MoveCase cases[] = {
      {"Ctrl+End", {{Step::Key, Qt::Key_End, ctrl}}, {Rows - 1}},
      {"Ctrl+End, Ctrl+Home", {{Step::Key, Qt::Key_End, ctrl}, {Step::Key, Qt::Key_Home, ctrl}}, {0}},
      {"Ctrl+Down", {{Step::Key, Qt::Key_Down, ctrl}}, {1}},
      {"Down, Ctrl+Up", {{Step::Key, Qt::Key_Down}, {Step::Key, Qt::Key_Down}, {Step::Key, Qt::Key_Up, ctrl}}, {1}},
      {"Ctrl+Page Down", {{Step::Key, Qt::Key_PageDown, ctrl}}, {-1}},
      {"Page Down, Ctrl+Page Up", {{Step::Key, Qt::Key_PageDown}, {Step::Key, Qt::Key_PageUp, ctrl}}, {-2}},
      {"Page Down", {{Step::Key, Qt::Key_PageDown}}, {-1}},
      {"Ctrl+Tab past the row's end", {{Step::Key, Qt::Key_Right}, {Step::Key, Qt::Key_Tab, ctrl}}, {1}},
      {"a click", {{Step::ClickRow, 4}}, {4}},
      {"Ctrl+Down, a click", {{Step::Key, Qt::Key_Down, ctrl}, {Step::ClickRow, 3}}, {3}},
      {"navigator: last", {{Step::Button, nbLast}}, {Rows - 1}},
      {"navigator: next", {{Step::Key, Qt::Key_Down, ctrl}, {Step::Button, nbNext}}, {2}},
      {"Shift+Down twice", {{Step::Key, Qt::Key_Down, shift}, {Step::Key, Qt::Key_Down, shift}}, {0, 1, 2}},
      {"Ctrl+Shift+Down", {{Step::Key, Qt::Key_Down, both}}, {0, 1}},
      {"Ctrl+End, Ctrl+Shift+Up", {{Step::Key, Qt::Key_End, ctrl}, {Step::Key, Qt::Key_Up, both}}, {Rows - 2, Rows - 1}},
      {"Ctrl+clicks", {{Step::ClickRow, 1}, {Step::ClickRow, 3, ctrl}}, {1, 3}},
      {"Ctrl+click taking the framed row out", {{Step::ClickRow, 2}, {Step::ClickRow, 2, ctrl}}, {2}},
      {"Shift+click", {{Step::ClickRow, 1}, {Step::ClickRow, 3, shift}}, {1, 2, 3}},
  };
  std::vector<Cells> rows;
  for (int r = 0; r < Rows; ++r) rows.push_back({IntToStr(r), String(u"x")});
  Build({{u"Name", ftString, 20}, {u"Other", ftString, 20}}, rows);
  View.resize(300, 200);
  View.show();
  TcxGridSite* site = View.Site();
  // Every case starts with row 0 framed, in both the controller and the site's current index, and
  // with an empty log, so no case carries over state from the one before.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid.FocusRow(0);
    site->setCurrentIndex(Grid.index(0, 0));
    Messages.Shown.clear();
    for (const Step& step : c.Steps) {
      if (step.What == Step::Key) {
        // Keys are sent to the site, the item view inside the grid, where key handling happens.
        QTest::keyClick(site, static_cast<Qt::Key>(step.Value), step.Modifiers);
      } else if (step.What == Step::ClickRow) {
        // Scrolling first puts the row inside the viewport, so the centre of its rectangle is a
        // point the click can actually hit.
        site->scrollTo(Grid.index(step.Value, 0));
        QTest::mouseClick(site->viewport(), Qt::LeftButton, step.Modifiers,
                          site->visualRect(Grid.index(step.Value, 0)).center());
      } else {
        View.Navigator()->Button(static_cast<TcxNavigatorButton>(step.Value))->click();
      }
    }
    const int framed = Grid.FocusedRow();
    // The controller's focused row and the site's current index must agree before the delete is
    // checked against either.
    ASSERT_EQ(site->currentIndex().row(), framed);
    // A negative row is counted from where the frame went: the keys that
    // move a page move as far as the window shows.
    std::vector<int> expected;
    for (int r : c.Deleted) expected.push_back(r >= 0 ? r : framed);
    ASSERT_EQ(View.ChosenRows(), expected) << "framed " << framed;
    Messages.Answer = false;
    // Ctrl+Delete asks from the keyboard; with Answer false every case leaves all sixty rows in
    // place for the next.
    QTest::keyClick(site, Qt::Key_Delete, ctrl);
    ASSERT_EQ(Messages.Shown.size(), 1u);
    // With three rows chosen, for example, the text reads "Delete all selected records?\n\n3
    // records will be deleted."
    const String count = IntToStr(static_cast<Integer>(expected.size()));
    EXPECT_EQ(Messages.Shown[0].Text, expected.size() == 1
                                          ? String(u"Delete record?")
                                          : u"Delete all selected records?\n\n" + count + u" records will be deleted.");
    EXPECT_EQ(Table.RecordCount(), Rows);
  }
  // A yes takes the framed row itself, in a table longer than the window.
  QTest::keyClick(site, Qt::Key_Home, ctrl);
  // Ctrl+Home then Ctrl+End frames row 59. After the yes, 59 records remain, the first still reads
  // "0" and the last shown row 58 reads "58", so the row deleted was the last one, far below the
  // first window.
  QTest::keyClick(site, Qt::Key_End, ctrl);
  Messages.Answer = true;
  QTest::keyClick(site, Qt::Key_Delete, ctrl);
  EXPECT_EQ(Table.RecordCount(), Rows - 1);
  EXPECT_EQ(Cell(Grid, 0, 0), u"0");
  EXPECT_EQ(Cell(Grid, Rows - 2, 0), IntToStr(Rows - 2));
}

TEST_F(GridTest, TheGridTextsCanBeReplacedAtRunTime) {
  Names({u"a"});
  SetResourceString(SMsgDlgConfirm, u"Potrdi");
  SetResourceString(scxGridDeletingFocusedConfirmationText, u"Izbrišem zapis?");
  SetResourceString(cxSNavigatorFirst, u"Prvi");
  // The navigator's button texts are reapplied here before its tooltip is checked.
  View.Navigator()->UpdateButtons();
  Messages.Answer = false;
  View.DeleteRecords();
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Caption, u"Potrdi");
  EXPECT_EQ(Messages.Shown[0].Text, u"Izbrišem zapis?");
  EXPECT_EQ(View.Navigator()->Button(nbFirst)->toolTip(), QStringLiteral("Prvi"));
}

// A confirmation in the program's language is answered in it too.
TEST(ConfirmationBox, ButtonsFollowTheReplacedTexts) {
  // The ampersands mark the mnemonic letters and must reach the button texts unchanged.
  SetResourceString(SMsgDlgYes, u"&Da");
  SetResourceString(SMsgDlgNo, u"&Ne");
  QStringList buttons;
  QTimer timer;
  // MessageConfirm shows a real modal box; the timer finds it among the visible top-level widgets,
  // records every button's text, answers No and stops.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->button(QMessageBox::No)->click();
      timer.stop();
    }
  });
  timer.start(10);
  const bool answer = MessageConfirm(nullptr, u"Potrdi", u"Izbrišem zapis?");
  // Reset right after the box closes, so the replaced Yes/No texts do not reach later tests.
  ResetResourceStrings();
  EXPECT_FALSE(answer);
  // Sorted because the test does not fix the order in which the box lists its buttons.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Da"), QStringLiteral("&Ne")}));
}

TEST_F(GridTest, AnInsertedRecordShowsWhereItWillStay) {
  Names({u"a", u"b", u"c"});
  Grid.FocusRow(1);
  // The new empty record takes row 1 and keeps the focus, pushing "b" and "c" down to rows 2 and
  // 3.
  View.InsertRecord();
  EXPECT_EQ(Grid.rowCount(), 4);
  EXPECT_EQ(Grid.FocusedRow(), 1);
  EXPECT_EQ(Shown(), (std::vector<String>{u"a", u"", u"b", u"c"}));

  // Leaving an untouched insert drops it; the clicked record is the one focused.
  Grid.FocusRow(3);
  EXPECT_EQ(Shown(), (std::vector<String>{u"a", u"b", u"c"}));
  EXPECT_EQ(Table.FieldByName(u"Name")->AsString(), u"c");

  Grid.FocusRow(1);
  View.InsertRecord();
  ASSERT_TRUE(Grid.setData(Grid.index(1, 0), QStringLiteral("new"), Qt::EditRole));
  // Once it holds a value, leaving the row keeps the insert at row 1, and the cursor still lands
  // on "c".
  Grid.FocusRow(3);  // posts the insert
  EXPECT_EQ(Shown(), (std::vector<String>{u"a", u"new", u"b", u"c"}));
  EXPECT_EQ(Table.FieldByName(u"Name")->AsString(), u"c");
}

TEST_F(GridTest, CellEditsReachTheFieldsByType) {
  Build({{u"S", ftString, 10}, {u"I", ftInteger}, {u"F", ftFloat}, {u"D", ftDate}, {u"B", ftBoolean}},
        {{u"x", u"1", std::nullopt, std::nullopt, std::nullopt}});
  ASSERT_TRUE(Grid.setData(Grid.index(0, 0), QStringLiteral("text"), Qt::EditRole));
  ASSERT_TRUE(Grid.setData(Grid.index(0, 1), QStringLiteral("42"), Qt::EditRole));
  const TFormatSettings saved = FormatSettings;
  // A comma separator makes "2,5" read as 2.5; the settings are restored straight after so other
  // edits and tests see the usual ones.
  FormatSettings.DecimalSeparator = u',';
  ASSERT_TRUE(Grid.setData(Grid.index(0, 2), QStringLiteral("2,5"), Qt::EditRole));
  FormatSettings = saved;
  // Dates arrive as QDate, while the boolean is set through CheckStateRole rather than EditRole.
  ASSERT_TRUE(Grid.setData(Grid.index(0, 3), QDate(2024, 2, 29), Qt::EditRole));
  ASSERT_TRUE(Grid.setData(Grid.index(0, 4), Qt::Checked, Qt::CheckStateRole));
  // PostEditing ends the edit, so the table is back in dsBrowse and the values are in the fields.
  View.PostEditing();
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.FieldByName(u"S")->AsString(), u"text");
  EXPECT_EQ(Table.FieldByName(u"I")->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(Table.FieldByName(u"F")->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(Table.FieldByName(u"D")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(Table.FieldByName(u"B")->AsBoolean());
  EXPECT_EQ(Grid.data(Grid.index(0, 4), Qt::CheckStateRole).toInt(), Qt::Checked);

  // An emptied number is no value; text a number field cannot take is refused.
  ASSERT_TRUE(Grid.setData(Grid.index(0, 1), QString(), Qt::EditRole));
  EXPECT_TRUE(Table.FieldByName(u"I")->IsNull());
  // Text a number field cannot take makes setData throw instead of returning false.
  EXPECT_THROW(Grid.setData(Grid.index(0, 1), QStringLiteral("abc"), Qt::EditRole), Exception);
}

TEST_F(GridTest, InPlaceEditorsFitTheFieldType) {
  Build({{u"S", ftString, 10}, {u"I", ftInteger}, {u"D", ftDate}, {u"B", ftBoolean}},
        {{u"x", u"1", std::nullopt, std::nullopt}});
  View.show();
  TcxGridSite* site = View.Site();
  // Makes the cell current, starts editing it, and returns the editor widget the site placed
  // there, or nullptr when none opened.
  auto open = [&](int column) {
    const QModelIndex cell = Grid.index(0, column);
    site->setCurrentIndex(cell);
    site->edit(cell);
    return site->indexWidget(cell);
  };
  auto* text = qobject_cast<QLineEdit*>(open(0));
  ASSERT_NE(text, nullptr);
  // The string field's size of 10 becomes the line edit's maximum length.
  EXPECT_EQ(text->maxLength(), 10);
  site->CommitOpenEditor();
  auto* number = qobject_cast<QLineEdit*>(open(1));
  ASSERT_NE(number, nullptr);
  int at = 0;
  QString input = QStringLiteral("abc");
  EXPECT_EQ(number->validator()->validate(input, at), QValidator::Invalid);
  // Each editor is committed before the next one opens, so exactly one editor is open at a time.
  site->CommitOpenEditor();
  auto* date = qobject_cast<TDatePopupEdit*>(open(2));
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->Text().isEmpty());  // a null date
  date->SetDate(QDate(2001, 12, 31));
  View.PostEditing();
  EXPECT_DOUBLE_EQ(Table.FieldByName(u"D")->AsDateTime(), EncodeDate(2001, 12, 31));
  // A boolean opens no editor; its cell is user-checkable and toggles in place instead.
  EXPECT_EQ(open(3), nullptr);  // a boolean toggles as a check box
  EXPECT_TRUE(Grid.flags(Grid.index(0, 3)) & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(Messages.Shown.empty());
}

// Opening a cell's editor and leaving it writes nothing: not a memo's class
// name over its text, not today over a null date; emptying a cell is null.
TEST_F(GridTest, EditorsLeftUnchangedWriteNothingAndEmptiedCellsAreNull) {
  const String memo = u"first line\r\nsecond line";
  // The memo holds a CRLF line break; the grid shows only "first line". The wide memo gets
  // non-ASCII text through the field below, after the rows are built.
  const String wide = u"Příliš žluťoučký kůň\núpěl";
  Build({{u"M", ftMemo}, {u"W", ftWideMemo}, {u"D", ftDate}, {u"T", ftDateTime}, {u"B", ftBoolean},
         {u"I", ftInteger}},
        {{memo, std::nullopt, std::nullopt, std::nullopt, u"True", u"7"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
  Table.First();
  Table.Edit();
  Table.FieldByName(u"W")->SetAsString(wide);
  Table.Post();
  Table.Next();
  Table.Edit();
  Table.FieldByName(u"D")->SetAsDateTime(EncodeDate(2024, 1, 31));
  Table.Post();
  Table.First();
  View.show();
  TcxGridSite* site = View.Site();
  EXPECT_EQ(Grid.data(Grid.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("first line"));
  // Opens a cell's editor and commits it without typing anything, returning the editor so each of
  // the eight passes can prove one opened.
  auto passThrough = [&](int row, int column) {
    const QModelIndex cell = Grid.index(row, column);
    site->setCurrentIndex(cell);
    site->edit(cell);
    QWidget* editor = site->indexWidget(cell);
    site->CommitOpenEditor();
    return editor;
  };
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 2; ++row) ASSERT_NE(passThrough(row, column), nullptr) << row << ", " << column;
  }
  EXPECT_EQ(Table.State(), dsBrowse);
  // Only these four changes are counted, so the eight passes wrote nothing to the table.
  EXPECT_EQ(Table.ChangeCount(), 4u);  // the two rows and the two posts above
  Table.First();
  EXPECT_EQ(Table.FieldByName(u"M")->AsString(), memo);
  EXPECT_EQ(Table.FieldByName(u"W")->AsString(), wide);
  EXPECT_TRUE(Table.FieldByName(u"D")->IsNull());
  EXPECT_TRUE(Table.FieldByName(u"T")->IsNull());
  Table.Next();
  EXPECT_DOUBLE_EQ(Table.FieldByName(u"D")->AsDateTime(), EncodeDate(2024, 1, 31));
  Table.First();

  // The memo's editor holds its whole text; what is typed is added to it.
  QModelIndex cell = Grid.index(0, 1);
  site->setCurrentIndex(cell);
  site->edit(cell);
  auto* edit = qobject_cast<QLineEdit*>(site->indexWidget(cell));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(FromQString(edit->text()), wide);
  // end(false) puts the cursor after the last character without selecting anything, so the insert
  // appends "X" rather than replacing the text.
  edit->end(false);
  edit->insert(QStringLiteral("X"));
  site->CommitOpenEditor();
  View.PostEditing();
  EXPECT_EQ(Table.FieldByName(u"W")->AsString(), wide + u"X");

  // The Delete key empties a check box and a number; an emptied date is null.
  for (int column : {4, 5}) {
    site->setCurrentIndex(Grid.index(0, column));
    QTest::keyClick(site, Qt::Key_Delete);
  }
  View.PostEditing();
  EXPECT_TRUE(Table.FieldByName(u"B")->IsNull());
  EXPECT_TRUE(Table.FieldByName(u"I")->IsNull());
  // Row 1's date holds 31 January 2024, so its editor opens with text; setting empty text must
  // store null.
  cell = Grid.index(1, 2);
  site->setCurrentIndex(cell);
  site->edit(cell);
  auto* date = qobject_cast<TDatePopupEdit*>(site->indexWidget(cell));
  ASSERT_NE(date, nullptr);
  EXPECT_FALSE(date->Text().isEmpty());
  date->SetText(QString());
  site->CommitOpenEditor();
  View.PostEditing();
  Table.Next();
  // Read on the second record, the one whose date was emptied.
  EXPECT_TRUE(Table.FieldByName(u"D")->IsNull());
  EXPECT_TRUE(Messages.Shown.empty());
}

TEST_F(GridTest, DetachedOrEmptyGridShowsNoRows) {
  Names({});
  EXPECT_EQ(Grid.rowCount(), 0);
  // With no data source the controller still reports no rows, and the column is left with no
  // field.
  View.DataController()->SetDataSource(nullptr);
  EXPECT_EQ(Grid.rowCount(), 0);
  EXPECT_EQ(View.Columns(0)->Field(), nullptr);
  // A cell past the end of an empty grid reads as null rather than failing.
  EXPECT_TRUE(Grid.CellIsNull(0, 0));
}

TEST(GridDateFormats, SettingsFormatsBecomeQtEditorFormats) {
  const TFormatSettings saved = FormatSettings;
  // Month "mm" becomes "MM" and minutes "nn" become "mm", while "hh" becomes "HH" and am/pm
  // becomes AP. A "/" or ":" in a format becomes the settings' separator, quoted, so "dd/mm/yy"
  // gives "dd'.'MM'.'yy", but a literal "." in "d.M.yyyy" passes through unquoted.
  FormatSettings.DateSeparator = u'.';
  FormatSettings.TimeSeparator = u':';
  struct Case {
    const char16_t* Settings;
    const char* Qt;
  } cases[] = {
      {u"d.M.yyyy", "d.M.yyyy"},
      {u"dd/mm/yy", "dd'.'MM'.'yy"},
      {u"yyyy-mm-dd", "yyyy-MM-dd"},
      {u"hh:nn:ss", "HH':'mm':'ss"},
      {u"H:mm", "H':'mm"},  // minutes after hours
      {u"h:nn am/pm", "h':'mm AP"},
      {u"dddd, d. mmmm 'at' hh", "dddd, d. MMMM 'at' HH"},
      {u"yyyy'y''clock", "yyyy'y''clock'"},  // an unclosed quote runs to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Qt);
    EXPECT_EQ(QtDateTimeFormat(c.Settings).toStdString(), c.Qt);
  }
  // Restored so the separators set here do not reach later tests.
  FormatSettings = saved;
}

TEST_F(GridTest, AKeyTypedRightAfterClickingTheSelectedCellLandsInIt) {
  Names({u"Ann", u"Bob"});
  View.resize(300, 200);
  View.show();
  TcxGridSite* site = View.Site();
  const QModelIndex cell = Grid.index(1, 0);
  site->setCurrentIndex(cell);
  const QPoint centre = site->visualRect(cell).center();
  // A second click on the selected cell, a key before the double-click
  // time is up, then the time passes.
  QTest::mouseClick(site->viewport(), Qt::LeftButton, {}, centre);
  // The click on the already-current cell opens no editor at once; a key typed within the
  // double-click time opens one and lands in it, in either case, once the time has passed.
  QTest::keyClick(site, Qt::Key_X);
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  auto* editor = qobject_cast<QLineEdit*>(site->indexWidget(cell));
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->text().endsWith(QLatin1Char('x')) || editor->text().endsWith(QLatin1Char('X')))
      << editor->text().toStdString();

  // Without a key, the click alone opens the editor once the time is up.
  site->CommitOpenEditor();
  const QModelIndex other = Grid.index(0, 0);
  site->setCurrentIndex(other);
  QTest::mouseClick(site->viewport(), Qt::LeftButton, {}, site->visualRect(other).center());
  // Right after the click no editor is open yet; it appears only once the double-click time has
  // passed.
  EXPECT_EQ(site->indexWidget(other), nullptr);
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_NE(site->indexWidget(other), nullptr);
}

TEST_F(GridTest, TheCurrentCellIsFramed) {
  Build({{u"A", ftString, 10}, {u"B", ftString, 10}}, {{u"", u""}, {u"", u""}});
  View.resize(300, 200);
  View.show();
  TcxGridSite* site = View.Site();
  site->setCurrentIndex(Grid.index(0, 1));
  const QImage image = site->viewport()->grab().toImage();
  const QRect current = site->visualRect(Grid.index(0, 1));
  const QRect beside = site->visualRect(Grid.index(0, 0));
  const QColor frame = site->palette().color(QPalette::Text);
  // One pixel inside the left edge, at mid height, the current cell shows the palette's text
  // colour as its frame, and the cell beside it does not.
  EXPECT_EQ(QColor(image.pixel(current.left() + 1, current.center().y())), frame);
  EXPECT_NE(QColor(image.pixel(beside.left() + 1, beside.center().y())), frame);
}
