// The filter dialog over SQLite rows (through its ODBC driver and the
// lookup's pool): the statement's parameters get the criteria's and the
// host's values; a date search field brings the calendar button and the
// hint, a day chosen in the calendar goes into the search line in the
// short date format and finds that day's rows, a cancelled calendar keeps
// the line, partial dates search as dates; under a real X server the
// hint's hold on the mouse and the calendar popup.
#include <QCalendarWidget>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "ksLookup/KyFilterCriteria.h"
#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/gui/DatePopupEdit.h"
#include "platform/gui/QtStrings.h"
#include "platform/db/Field.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksCommon.h"
#include "table/VirtualTable.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup_core/lookup_sqlite.h"
#include "tests/support/build_path.h"

using namespace kslookuptest;

namespace {

// Documents of 2005 and 2006: Naziv "Dokument N", Datum the 1st, 11th and
// 21st of each month. SQLite compares dates as text: they are stored as
// the driver writes a bound date, so that a whole day is found by equality.
class FilterDialogSqliteTest : public LookupSqliteFixture {
 protected:
  void SetUp() override {
    LookupSqliteFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(LookupWidgetsSqliteDialect);
    std::string sql = "CREATE TABLE tDokument (Sifra INTEGER PRIMARY KEY, Naziv VARCHAR(40), Datum DATETIME);";
    int id = 0;
    for (int year : {2005, 2006})
      for (int month = 1; month <= 12; ++month)
        for (int day : {1, 11, 21}) {
          ++id;
          char row[160];
          std::snprintf(row, sizeof row, "INSERT INTO tDokument VALUES (%d, 'Dokument %03d', '%04d-%02d-%02d 00:00:00.000');", id,
                        id, year, month, day);
          sql += row;
        }
    Sqlite(sql);
    SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), nullptr, 0, u"widgets"));
    Source.Name = "ltDokumentSql";
    Source.Source = dsSQL;
    Source.SQL = u"SELECT Sifra, Naziv, Datum FROM tDokument";
    Source.SearchFields = u"Naziv";
    Source.KeyFields = u"Sifra";
    Source.ResultField = u"Sifra";
    Source.Columns.FieldNames = u"Naziv|Datum|Sifra";
    Source.Columns.DisplayNames = u"Naziv|Datum|Šifra";
    Source.Columns.Widths = u"200|110|60";
  }
  void TearDown() override {
    SetLookupConnectionPool(nullptr);
    LookupSqliteFixture::TearDown();
  }

  // The rows have arrived (count of them, or any when -1).
  static bool WaitForRows(TKyFilterDialogForm& dialog, int count = -1) {
    TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
    IKyDataProviderEx* provider = dialog.SearchPattern()->Lookup().GetDataProvider();
    return QTest::qWaitFor([&] {
      const int rows = grid->RowCount();
      return !provider->GetIsFetching() && (count < 0 ? rows > 0 : rows == count) &&
             (rows == 0 || grid->GetNodeRecNo(rows - 1) > 0);
    }, 10000);
  }
  // The Datum column's texts of the rows shown.
  static std::vector<String> ShownDates(TKyFilterDialogForm& dialog) {
    TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
    const int column = grid->GetColumnIndexByFieldName(u"Datum");
    std::vector<String> dates;
    for (int row = 0; row < grid->RowCount(); ++row) dates.push_back(grid->GetNodeText(row, column));
    return dates;
  }
  static void ChooseSearchField(TKyFilterDialogForm& dialog, const QString& caption) {
    dialog.SearchFields()->setCurrentIndex(dialog.SearchFields()->findText(caption));
  }
  static QPoint CenterIn(QWidget* window, QWidget* widget) {
    return widget->mapTo(window, widget->rect().center());
  }

  TKyDataSourceInfo Source;
};

// The same rows for the tests under a real X server.
class FilterDialogXcbSqliteTest : public FilterDialogSqliteTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    FilterDialogSqliteTest::SetUp();
  }
  // The dialog shown and active, its rows in, the user choosing the date
  // field in the field list.
  static void ShowOnDates(TKyFilterDialogForm& dialog) {
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(WaitForRows(dialog, 72));
    dialog.SearchFields()->setFocus();
    ChooseSearchField(dialog, QStringLiteral("Datum"));
    ASSERT_TRUE(WaitForRows(dialog, 72));
  }
};

}  // namespace

TEST_F(FilterDialogSqliteTest, TheStatementsParametersGetTheHostsValues) {
  // The host's fixed parameters, and a name nobody gives, which is told.
  Source.SQL = u"SELECT Sifra, Naziv, Datum FROM tDokument WHERE Sifra <= :MaxSifra";
  struct Case {
    const char* fixedName;
    int rows;
    const char* warning;
  };
  for (const Case& c : {Case{"MaxSifra", 10, ""}, Case{"Other", 0, "Unknown parameter in SQL: MaxSifra"}}) {
    SCOPED_TRACE(c.fixedName);
    TKyFilter filter(u"", u"");
    filter.DataSource = Source;
    filter.FixedParams.AddField(Utf8ToString(c.fixedName), Variant(10));
    std::vector<QString> warnings;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&warnings] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warnings.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
        box->accept();
      }
    });
    answer.start(20);
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
    ASSERT_TRUE(WaitForRows(dialog, c.rows));
    if (*c.warning) {
      ASSERT_FALSE(warnings.empty());
      EXPECT_EQ(warnings.front(), QStringLiteral("Warning|") + QString::fromUtf8(c.warning));
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST_F(FilterDialogSqliteTest, ADateFieldBringsTheCalendarAndTheHint) {
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  dialog.show();
  ASSERT_TRUE(WaitForRows(dialog, 72));
  TKyLookupComboBox* pattern = dialog.SearchPattern();
  EXPECT_LT(pattern->GetButtonIndex(cTagDateSearchButton), 0);
  struct Step {
    const char* field;
    bool calendar;  // the button and the hint
  };
  for (const Step& step : {Step{"Datum", true}, Step{"Šifra", false}, Step{"Datum", true}, Step{"Naziv", false}}) {
    SCOPED_TRACE(step.field);
    ChooseSearchField(dialog, QString::fromUtf8(step.field));
    ASSERT_TRUE(WaitForRows(dialog, 72));
    EXPECT_EQ(pattern->GetButtonIndex(cTagDateSearchButton) >= 0, step.calendar);
    EXPECT_EQ(dialog.DateSearchHint() != nullptr, step.calendar);
    EXPECT_EQ(QWidget::mouseGrabber() == &dialog, step.calendar);
    // The list is sorted by the search field.
    const TKyGridSortColumns& sort = pattern->Lookup().Grid()->SortColumns();
    ASSERT_EQ(sort.Count(), 1);
    EXPECT_EQ(ToQString(sort.Columns().front().FieldName), dialog.SearchFields()->currentText().replace(QStringLiteral("Š"), QStringLiteral("S")));
  }
  // Escape in the search line hides the hint and leaves the dialog open.
  ChooseSearchField(dialog, QStringLiteral("Datum"));
  ASSERT_NE(dialog.DateSearchHint(), nullptr);
  QTest::keyClick(pattern->InnerEdit(), Qt::Key_Escape);
  EXPECT_EQ(dialog.DateSearchHint(), nullptr);
  EXPECT_NE(QWidget::mouseGrabber(), &dialog);
  EXPECT_TRUE(dialog.isVisible());
  // A dialog closed while the hint shows lets the mouse go.
  ChooseSearchField(dialog, QStringLiteral("Naziv"));
  ChooseSearchField(dialog, QStringLiteral("Datum"));
  ASSERT_EQ(QWidget::mouseGrabber(), &dialog);
  dialog.hide();
  EXPECT_EQ(dialog.DateSearchHint(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(FilterDialogSqliteTest, TheListOpensOnTheHostsCurrentValue) {
  // The data source's own search field: the key's row first and chosen,
  // the rows after it in the key's order below it.
  {
    TKyFilter filter(u"", u"");
    filter.DataSource = Source;
    filter.Key.Value = Variant(7);
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
    ASSERT_TRUE(WaitForRows(dialog));
    TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
    const int key = grid->GetColumnIndexByFieldName(u"Sifra");
    ASSERT_EQ(grid->RowCount(), 66);
    EXPECT_EQ(grid->GetNodeText(0, key), u"7");
    EXPECT_EQ(grid->GetNodeText(65, key), u"72");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(dialog.SearchPattern()->InnerEdit()->text(), QStringLiteral("7"));  // the source shows its key
    dialog.show();
    SavePicture(dialog, "filter_dialog_on_current_key");
  }
  // A stored filter that chose another search field: the list is searched
  // for the host's current row's value of that field.
  TStringList lines;
  lines.SetValues(u"Filter", u"");
  lines.SetValues(u"SearchField", u"Šifra");
  Redirected().WriteFilterGet([text = lines.CommaText()](TComponent*, String& stored, bool& success) {
    stored = text;
    success = true;
  });
  TVirtualTable current;
  current.AddField(u"Sifra", ftInteger);
  current.Open();
  current.Append();
  current.FieldByName(u"Sifra")->SetAsInteger(7);
  current.Post();
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  filter.DataSet = &current;
  filter.Key.Value = Variant(3);
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  Redirected().WriteFilterGet(nullptr);
  EXPECT_EQ(VarToStr(filter.Key.Value), u"3");  // the dialog works on its own copy
  EXPECT_EQ(dialog.SearchFields()->currentText(), QStringLiteral("Šifra"));
  EXPECT_EQ(dialog.SearchPattern()->InnerEdit()->text(), QStringLiteral("7"));
  ASSERT_TRUE(WaitForRows(dialog));
  TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
  std::vector<String> keys;
  for (int row = 0; row < grid->RowCount(); ++row) keys.push_back(grid->GetNodeText(row, grid->GetColumnIndexByFieldName(u"Sifra")));
  EXPECT_EQ(keys, (std::vector<String>{u"7", u"70", u"71", u"72"}));
}

TEST_F(FilterDialogSqliteTest, TheChosenDayGoesIntoTheSearchLineAndCancelKeepsIt) {
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  dialog.show();
  ASSERT_TRUE(WaitForRows(dialog, 72));
  ChooseSearchField(dialog, QStringLiteral("Datum"));
  ASSERT_TRUE(WaitForRows(dialog, 72));
  TKyLookupComboBox* pattern = dialog.SearchPattern();
  std::vector<QString> messages;
  pattern->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
  TDatePopupEdit* date = dialog.DateSearch();
  const QColor plain = pattern->palette().color(QPalette::Base);

  pattern->Button(pattern->GetButtonIndex(cTagDateSearchButton))->click();
  ASSERT_TRUE(date->DroppedDown());
  EXPECT_EQ(date->geometry(), pattern->geometry());  // laid over the line
  EXPECT_EQ(pattern->palette().color(QPalette::Base), QColor(0xEF, 0xEE, 0xDA));
  date->Calendar()->setSelectedDate(QDate(2006, 3, 11));
  QTest::keyClick(date->Calendar(), Qt::Key_Return);
  EXPECT_FALSE(date->DroppedDown());
  EXPECT_TRUE(date->isHidden());
  EXPECT_EQ(pattern->palette().color(QPalette::Base), plain);
  // The short date format, which the date search reads back as that day.
  const String expected = DateToStr(EncodeDate(2006, 3, 11));
  EXPECT_EQ(pattern->Text(), ToQString(expected));
  if (FormatSettings.ShortDateFormat == u"d.M.yyyy") {
    EXPECT_EQ(pattern->Text(), QStringLiteral("11.3.2006"));
  }
  EXPECT_EQ(pattern->InnerEdit()->selectedText(), pattern->Text());
  ASSERT_TRUE(WaitForRows(dialog, 1)) << pattern->Lookup().Grid()->RowCount() << " " << StringToUtf8(ShownDates(dialog).empty() ? String() : ShownDates(dialog)[0]);
  EXPECT_EQ(ShownDates(dialog), std::vector<String>{expected});

  // A cancelled calendar leaves the line as it was.
  pattern->SetText(QStringLiteral("2005-%"));
  pattern->Button(pattern->GetButtonIndex(cTagDateSearchButton))->click();
  ASSERT_TRUE(date->DroppedDown());
  QTest::keyClick(date->Calendar(), Qt::Key_Escape);
  EXPECT_FALSE(date->DroppedDown());
  EXPECT_EQ(pattern->Text(), QStringLiteral("2005-%"));
  EXPECT_EQ(ShownDates(dialog), std::vector<String>{expected});

  // The hint's partial forms search the dates.
  struct Partial {
    const char* typed;
    int rows;
  };
  for (const Partial& p : {Partial{"2005-03-%", 3}, Partial{"%-%-01", 24}, Partial{"2006-%-21", 12}}) {
    SCOPED_TRACE(p.typed);
    pattern->InnerEdit()->setFocus();
    pattern->InnerEdit()->clear();
    QTest::keyClicks(pattern->InnerEdit(), QString::fromUtf8(p.typed));
    ASSERT_TRUE(WaitForRows(dialog, p.rows))
        << pattern->Lookup().Grid()->RowCount() << (messages.empty() ? "" : messages.back().toStdString());
  }
  // A dropped cell adds its criterion beside the date search.
  TKyGrid* grid = pattern->Lookup().Grid();
  grid->setCurrentIndex(grid->model()->index(2, grid->GetColumnIndexByFieldName(u"Naziv")));
  dialog.HandleDrop(grid);
  ASSERT_EQ(dialog.DropZone()->GetFilterCriteriaCount(), 1);
  pattern->InnerEdit()->setFocus();
  QTest::keyClicks(pattern->InnerEdit(), QStringLiteral("2006-03-%"));
  ASSERT_TRUE(WaitForRows(dialog, 1)) << grid->RowCount() << pattern->Text().toStdString() << " "
                                      << (messages.empty() ? "" : messages.back().toStdString()) << " "
                                      << StringToUtf8(pattern->Lookup().GetActiveDataSource()->GetWhere());
  EXPECT_EQ(grid->GetNodeText(0, grid->GetColumnIndexByFieldName(u"Naziv")), u"Dokument 045");
  EXPECT_TRUE(messages.empty());
  SavePicture(dialog, "filter_dialog_date_search");
}

TEST_F(FilterDialogXcbSqliteTest, TheHintHoldsTheMouseAndHandsTheFirstPressOn) {
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  ASSERT_NO_FATAL_FAILURE(ShowOnDates(dialog));
  QWidget* hint = dialog.DateSearchHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(hint));
  EXPECT_EQ(QWidget::mouseGrabber(), &dialog);
  EXPECT_TRUE(dialog.SearchPattern()->InnerEdit()->hasFocus());
  // Below the search line, at least as wide.
  const QPoint below = dialog.SearchPattern()->mapToGlobal(QPoint(0, dialog.SearchPattern()->height()));
  EXPECT_EQ(hint->geometry().topLeft(), below);
  EXPECT_GE(hint->width(), std::max(dialog.SearchPattern()->width(), 250));
  QTest::qWait(100);
  const QString dir = QString::fromStdString(BesideTestExecutable(KSLOOKUP_ARTEFACTS));
  QDir().mkpath(dir);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/xcb_filter_dialog_date_hint.png")));

  // The first press hides the hint and still clicks the button under it.
  QPushButton* cancel = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
  QSignalSpy clicked(cancel, &QPushButton::clicked);
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, CenterIn(&dialog, cancel));
  EXPECT_EQ(dialog.DateSearchHint(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(clicked.count(), 1);
}

// The filter dialog a combo box opens from its filter button, the user
// standing on another row of the list: Cancel (the button, or Escape)
// leaves the box's value and its host unbothered; OK takes that row, and
// the host hears of it once.
TEST_F(FilterDialogXcbSqliteTest, TheBoxsValueChangesOnlyWhenTheDialogsRowIsConfirmed) {
  RegisterDataSource(Source);
  TScopeExit unregister([] { UnregisterDataSource(u"ltDokumentSql"); });
  enum End { CancelButton, EscapeKey, OkButton };
  for (const End end : {CancelButton, EscapeKey, OkButton}) {
    SCOPED_TRACE(int(end));
    Form form;
    auto* combo = new TKyLookupComboBox(&form);
    combo->setGeometry(20, 20, 240, 23);
    combo->Lookup().SetDataSource("ltDokumentSql");
    std::vector<QString> messages;
    combo->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
    combo->SetEditValue(Variant(5));
    ASSERT_EQ(VarToStr(combo->EditValue()), u"5");
    form.ShowActive();
    int closeUps = 0;
    combo->OnCloseUpEvent = [&closeUps](TKyCustomLookupComboBox*) { ++closeUps; };
    combo->ResetLookupValueChanged();
    const QString before = combo->Text();
    bool sawDialog = false;
    QTimer::singleShot(300, [&] {
      auto* dialog = qobject_cast<TKyFilterDialogForm*>(QApplication::activeModalWidget());
      sawDialog = dialog != nullptr;
      if (!dialog) return;
      WaitForRows(*dialog);
      TKyGrid* grid = dialog->SearchPattern()->Lookup().Grid();
      grid->setFocus();
      grid->setCurrentIndex(grid->model()->index(std::min(9, grid->RowCount() - 1), 0));
      if (end == CancelButton) dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
      if (end == EscapeKey) QTest::keyClick(grid, Qt::Key_Escape);
      if (end == OkButton) dialog->OkButton()->click();
      // A dialog the keys did not close goes anyway, failing the test.
      if (dialog->isVisible()) dialog->reject();
    });
    combo->Button(combo->GetButtonIndex(cTagCustomButton))->click();
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].toStdString());
    if (end == OkButton) {
      EXPECT_NE(VarToStr(combo->EditValue()), u"5");
      EXPECT_EQ(closeUps, 1);
      EXPECT_TRUE(combo->LookupValueChanged());
    } else {
      EXPECT_EQ(VarToStr(combo->EditValue()), u"5");
      EXPECT_EQ(combo->Text(), before);
      EXPECT_EQ(closeUps, 0);
      EXPECT_FALSE(combo->LookupValueChanged());
    }
  }
}

TEST_F(FilterDialogXcbSqliteTest, TheCalendarDropsFromTheSearchLine) {
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  ASSERT_NO_FATAL_FAILURE(ShowOnDates(dialog));
  TKyLookupComboBox* pattern = dialog.SearchPattern();
  // A click on the calendar button: the hint's press goes on to the button.
  QToolButton* button = pattern->Button(pattern->GetButtonIndex(cTagDateSearchButton));
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, CenterIn(&dialog, button));
  EXPECT_EQ(dialog.DateSearchHint(), nullptr);
  TDatePopupEdit* date = dialog.DateSearch();
  ASSERT_TRUE(QTest::qWaitFor([date] { return date->DroppedDown(); }, 2000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(date->PopupWindow()));
  // Its right edge lines up with the search line's.
  const QRect popup = date->PopupWindow()->geometry();
  EXPECT_EQ(popup.right(), pattern->mapToGlobal(QPoint(pattern->width() - 1, 0)).x());
  EXPECT_EQ(popup.top(), pattern->mapToGlobal(QPoint(0, pattern->height())).y());
  date->Calendar()->setSelectedDate(QDate(2005, 7, 21));
  QTest::qWait(100);
  const QString dir = QString::fromStdString(BesideTestExecutable(KSLOOKUP_ARTEFACTS));
  QDir().mkpath(dir);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/xcb_filter_dialog_calendar.png")));
  QTest::keyClick(date->Calendar(), Qt::Key_Return);
  ASSERT_TRUE(WaitForRows(dialog, 1));
  EXPECT_EQ(ShownDates(dialog), std::vector<String>{DateToStr(EncodeDate(2005, 7, 21))});
  EXPECT_TRUE(pattern->InnerEdit()->hasFocus());
  QTest::qWait(100);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/xcb_filter_dialog_date_found.png")));
}

// The filter dialog shown and active with its rows in.
static void ShowWithRows(TKyFilterDialogForm& dialog) {
  dialog.resize(700, 420);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_TRUE(QTest::qWaitFor([&dialog] {
    TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
    return !dialog.SearchPattern()->Lookup().GetDataProvider()->GetIsFetching() && grid->RowCount() == 72 &&
           grid->GetNodeRecNo(71) > 0;
  }, 10000));
}

// While the list has the focus it shows the row Enter and "Potrdi" take:
// highlighted, with a focus rectangle along it, and the cell a drag takes
// as a cursor inside the row.
TEST_F(FilterDialogSqliteTest, TheFocusedListShowsItsRowAndCell) {
  TKyFilter filter(u"", u"");
  filter.DataSource = Source;
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  ShowWithRows(dialog);
  TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
  const int naziv = grid->GetColumnIndexByFieldName(u"Naziv");
  const int datum = grid->GetColumnIndexByFieldName(u"Datum");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->model()->index(3, naziv)).center());
  ASSERT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->currentIndex().row(), 3);
  SavePicture(dialog, "filter_dialog_focused_list");
  const QImage shot = grid->viewport()->grab().toImage();
  const QRect cursor = grid->visualRect(grid->model()->index(3, naziv));
  const QRect inRow = grid->visualRect(grid->model()->index(3, datum));
  const QRect otherRow = grid->visualRect(grid->model()->index(5, datum));
  const QColor rowColour = shot.pixelColor(inRow.center().x(), inRow.top() + 3);
  EXPECT_NE(rowColour, shot.pixelColor(otherRow.center().x(), otherRow.top() + 3));
  EXPECT_NE(rowColour, shot.pixelColor(cursor.right() - 3, cursor.top() + 3));
  int dots = 0;
  for (int x = inRow.left() + 2; x < inRow.right() - 2; ++x) dots += shot.pixelColor(x, inRow.top()).lightness() < 60;
  EXPECT_GT(dots, inRow.width() / 4);
  // Enter takes that row.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(VarToStr(filter.Key.Value), u"4");
}

// The user makes a criterion as the dialog offers it: a cell of the list
// dragged with the mouse onto the drop zone. The X server's own pointer
// moves (xdotool), so the drag runs as a user's does. A text cell's
// criterion starts with its text, a number's and a date's equal it: the
// list is searched with it (Dokument 004 alone). A click into the
// criterion's editor and back on the list changes nothing: the statement is
// not sent again (a number's editor sent it whenever it lost the focus).
TEST_F(FilterDialogXcbSqliteTest, ACellDraggedWithTheMouseOntoTheDropZoneBecomesACriterion) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool";
  auto at = [](const QPoint& p) { return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; };
  const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.3")};
  auto drive = [&xdotool](const QStringList& steps) {
    QProcess driver;
    driver.start(xdotool, steps);
    ASSERT_TRUE(driver.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&driver] { return driver.state() == QProcess::NotRunning; }, 8000));
  };
  for (const char16_t* field : {u"Naziv", u"Sifra", u"Datum"}) {
    SCOPED_TRACE(StringToUtf8(field));
    TKyFilter filter(u"", u"");
    filter.DataSource = Source;
    TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
    ShowWithRows(dialog);
    TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
    const int naziv = grid->GetColumnIndexByFieldName(u"Naziv");
    const int column = grid->GetColumnIndexByFieldName(field);
    const QPoint from = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(3, column)).center());
    const QPoint to = dialog.DropZone()->mapToGlobal(dialog.DropZone()->rect().center());
    QStringList steps = at(from) + pause + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + pause;
    for (const QPoint& p : {from + QPoint(20, 6), from + QPoint(40, 12), to + QPoint(-10, 0), to}) steps += at(p) + pause;
    steps += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
    drive(steps);
    ASSERT_EQ(dialog.DropZone()->GetFilterCriteriaCount(), 1);
    ASSERT_TRUE(WaitForRows(dialog, 1));
    EXPECT_EQ(grid->GetNodeText(0, naziv), u"Dokument 004");
    if (field == std::u16string_view(u"Naziv")) SavePicture(dialog, "filter_dialog_criterion_dragged");
    TKyDataProvider* provider = dialog.SearchPattern()->Lookup().OwnDataProvider();
    ASSERT_NE(provider, nullptr);
    // The user clicks into the criterion's editor, changes nothing and
    // clicks on the list.
    QWidget* editor = nullptr;
    for (QWidget* child : dialog.DropZone()->GetFilterCriterion(0)->findChildren<QWidget*>())
      if (qobject_cast<QLineEdit*>(child) != nullptr && child->isVisible()) editor = child;
    ASSERT_NE(editor, nullptr);
    drive(at(editor->mapToGlobal(editor->rect().center())) + pause + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([grid] { return QApplication::focusWidget() != grid; }, 2000));
    const Int64 opens = provider->LastFetchId();
    const QPoint row = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(0, naziv)).center());
    drive(at(row) + pause + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->hasFocus(); }, 2000));
    QTest::qWait(300);
    EXPECT_EQ(provider->LastFetchId(), opens);
    EXPECT_EQ(grid->RowCount(), 1);
  }
}
