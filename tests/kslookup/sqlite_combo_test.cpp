// The lookup combo box over an SQL data source on SQLite (through its ODBC
// driver and the lookup's pool): the typed search runs as a statement, the
// rows come from the background fetch into the popup's grid through the
// event loop, and the chosen row's value is stored. What the server
// receives is read from the SQLite driver's own trace.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "controls/ksGridPopup.h"
#include "export/writers/ExportToCustomXLS.h"
#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/ScopeGuards.h"
#include "table/VirtualTable.h"
#include "tests/export/run_tool.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/orders_grid.h"
#include "tests/support/capped_child.h"
#include "tests/support/grid_print.h"
#include "tests/kslookup_core/lookup_sqlite.h"

using namespace kslookuptest;

namespace {

class SqliteComboTest : public LookupSqliteFixture {
 protected:
  void SetUp() override {
    LookupSqliteFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(LookupWidgetsSqliteDialect);
    std::string sql = "CREATE TABLE tKraj (Sifra INTEGER PRIMARY KEY, Naziv VARCHAR(40), Posta VARCHAR(10));";
    for (int i = 1; i <= 400; ++i)
      sql += "INSERT INTO tKraj VALUES (" + std::to_string(i) + ", 'Kraj " + std::to_string(1000 + i) + "', '" +
             std::to_string(i * 7) + "');";
    Sqlite(sql);
    SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), nullptr, 0, u"widgets"));
    TKyDataSourceInfo info = NazivSifraSource("ltKrajSql", u"SELECT Sifra, Naziv, Posta FROM tKraj", u"Naziv|Posta|Sifra");
    info.Columns.DisplayNames = u"Naziv|Pošta|Šifra";
    info.Columns.Widths = u"140|80|50";
    RegisterDataSource(info);
  }
  void TearDown() override {
    UnregisterDataSource(u"ltKrajSql");
    SetLookupConnectionPool(nullptr);
    LookupSqliteFixture::TearDown();
  }
  // The combo box's filter button clicked, and in the dialog, once all its
  // rows are in (then opened runs), the row chosen with "Potrdi"; its text,
  // empty when the rows did not come.
  static QString ChooseInFilterDialog(TKyLookupComboBox* combo, int row, const std::function<void()>& opened = {}) {
    QString chosen;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TKyFilterDialogForm*>(QApplication::activeModalWidget());
      if (!dialog) return;
      TKyGrid* grid = dialog->SearchPattern()->Lookup().Grid();
      IKyDataProviderEx* provider = dialog->SearchPattern()->Lookup().GetDataProvider();
      const bool filled = QTest::qWaitFor([grid, provider] {
        return !provider->GetIsFetching() && grid->RowCount() > 0 && grid->GetNodeRecNo(grid->RowCount() - 1) > 0;
      }, 10000);
      if (opened) opened();
      if (filled && row < grid->RowCount()) {
        grid->setCurrentIndex(grid->model()->index(row, 0));
        chosen = ToQString(grid->GetNodeText(row, 0));
      }
      dialog->OkButton()->click();
    });
    combo->Button(combo->GetButtonIndex(cTagCustomButton))->click();
    return chosen;
  }
};

}  // namespace

namespace {

// A combo box over the source on the shown form, with "kraj 11" typed:
// true once the open list holds its 100 rows ("Kraj 1100" to "Kraj 1199",
// the pages after the first arriving through the event loop). The box's
// messages go to messages.
bool TypeKraj11(Form& form, TKyLookupComboBox*& combo, const char* source, std::vector<QString>& messages) {
  combo = new TKyLookupComboBox(&form);
  combo->setGeometry(20, 20, 260, 23);
  combo->Lookup().SetDataSource(source);
  form.ShowActive();
  combo->setFocus();
  combo->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
  QTest::keyClicks(combo->InnerEdit(), QStringLiteral("kraj 11"));
  TKyGrid* grid = combo->Lookup().Grid();
  return QTest::qWaitFor([combo, grid] {
    return combo->DroppedDown() && !combo->Lookup().GetDataProvider()->GetIsFetching() && grid->RowCount() == 100;
  }, 10000);
}

}  // namespace

TEST_F(SqliteComboTest, TypedSearchFillsThePopupFromTheBackgroundFetch) {
  Form form(420, 300);
  TKyLookupComboBox* combo = nullptr;
  std::vector<QString> messages;
  const bool filled = TypeKraj11(form, combo, "ltKrajSql", messages);
  TKyGrid* grid = combo->Lookup().Grid();
  ASSERT_TRUE(filled) << grid->RowCount() << (messages.empty() ? "" : messages.back().toStdString());
  for (int row : {0, 50, 99}) EXPECT_GT(grid->GetNodeRecNo(row), 0) << row;
  EXPECT_EQ(grid->GetNodeText(0, 0), u"Kraj 1100");
  SavePicture(*combo->PopupWindow(), "sqlite_combo_popup");
  QTest::keyClick(combo->PopupWindow(), Qt::Key_Down);
  QTest::keyClick(combo->PopupWindow(), Qt::Key_Return);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), QStringLiteral("Kraj 1101"));
  EXPECT_EQ(VarToStr(combo->EditValue()), u"101");
  // A value set from code is found by a key search on the server.
  combo->SetEditValue(Variant(250));
  EXPECT_EQ(combo->Text(), QStringLiteral("Kraj 1250"));
}

// A search that fails when the user runs it again from the open list, by a
// click on a column's header (a new order) or on the list's refresh
// button (here its table is gone): the user is told why, and the click
// goes no further than the box.
// A source of two selects joined by a UNION: the typed search finds the
// rows of both, in order, and a value set from code finds its row in
// either.
TEST_F(SqliteComboTest, TheSearchesOfASourceOfTwoSelectsReadTheRowsOfBoth) {
  RegisterDataSource(NazivSifraSource("ltKrajUnion",
                                      u"SELECT Sifra, Naziv, Posta FROM tKraj WHERE Sifra <= 150 UNION "
                                      u"SELECT Sifra, Naziv, Posta FROM tKraj WHERE Sifra > 150",
                                      u"Naziv|Posta|Sifra"));
  TScopeExit unregister([] { UnregisterDataSource(u"ltKrajUnion"); });
  Form form(420, 300);
  TKyLookupComboBox* combo = nullptr;
  std::vector<QString> messages;
  const bool filled = TypeKraj11(form, combo, "ltKrajUnion", messages);
  TKyGrid* grid = combo->Lookup().Grid();
  ASSERT_TRUE(filled) << grid->RowCount() << (messages.empty() ? "" : messages.back().toStdString());
  EXPECT_EQ(grid->GetNodeText(0, 0), u"Kraj 1100");
  EXPECT_EQ(grid->GetNodeText(99, 0), u"Kraj 1199");
  QTest::keyClick(combo->PopupWindow(), Qt::Key_Escape);
  for (const int key : {250, 7, 151}) {
    combo->SetEditValue(Variant(key));
    EXPECT_EQ(combo->Text(), QStringLiteral("Kraj %1").arg(1000 + key));
  }
  EXPECT_EQ(messages, std::vector<QString>());
}

TEST_F(SqliteComboTest, ASearchRunAgainFromTheOpenListThatFailsIsTold) {
  for (const bool header : {true, false}) {
    SCOPED_TRACE(header ? "a header click" : "the refresh button");
    Sqlite("CREATE TABLE IF NOT EXISTS tKraj2 AS SELECT * FROM tKraj;");
    TKyDataSourceInfo info = NazivSifraSource("ltKrajGone", u"SELECT Sifra, Naziv, Posta FROM tKraj2", u"Naziv|Posta|Sifra");
    RegisterDataSource(info);
    TScopeExit unregister([] { UnregisterDataSource(u"ltKrajGone"); });
    Form form(420, 300);
    TKyLookupComboBox* combo = nullptr;
    std::vector<QString> messages;
    ASSERT_TRUE(TypeKraj11(form, combo, "ltKrajGone", messages));
    TKyGrid* grid = combo->Lookup().Grid();
    Sqlite("DROP TABLE tKraj2;");
    if (header) {
      QHeaderView* top = grid->horizontalHeader();
      QTest::mouseClick(top->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(top->sectionViewportPosition(1) + top->sectionSize(1) / 2, top->height() / 2));
    } else {
      QWidget* panel = combo->Lookup().PopupWindow()->Panel();
      QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(panel->height() / 2, panel->height() / 2));
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].indexOf(QStringLiteral("tKraj2")), -1) << messages[0].toStdString();
  }
}

TEST_F(SqliteComboTest, TheFilterButtonOpensTheDialogAndTheBoxMovesToTheChosenRow) {
  Form form(420, 300);
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(20, 20, 260, 23);
  combo->Lookup().SetDataSource("ltKrajSql");
  form.ShowActive();
  int closeUps = 0;
  combo->OnCloseUpEvent = [&closeUps](TKyCustomLookupComboBox*) { ++closeUps; };
  const QString chosen = ChooseInFilterDialog(combo, 42);
  ASSERT_FALSE(chosen.isEmpty()) << "the dialog did not show its rows";
  EXPECT_EQ(combo->Text(), chosen);
  EXPECT_EQ(VarToStr(combo->EditValue()), IntToStr(chosen.mid(5).toInt() - 1000));
  // The box's own provider stands on the row: its record is the chosen one.
  IKyDataProviderEx* provider = combo->Lookup().GetDataProvider();
  EXPECT_EQ(ToQString(provider->FieldByName(u"Naziv")->DisplayText()), chosen);
  EXPECT_GE(closeUps, 1);
  EXPECT_TRUE(combo->LookupValueChanged());
}

TEST_F(SqliteComboTest, TheFilterDialogTellsTheRowTheUserRestsOn) {
  TKyFilter filter(u"", u"");
  filter.DataSource = *FindDataSource(u"ltKrajSql");
  TKyFilterDialogForm dialog(nullptr, &filter, nullptr, true);
  std::vector<QString> heard;
  dialog.SyncEvent = [&heard](IKyRecord* record) {
    heard.push_back(record ? ToQString(VarToStr(record->FieldValueByName(u"Naziv"))) : QStringLiteral("none"));
  };
  TKyGrid* grid = dialog.SearchPattern()->Lookup().Grid();
  ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->RowCount() > 6 && grid->GetNodeRecNo(6) > 0; }, 10000));
  const int wait = dialog.SearchPattern()->Lookup().GetTypingTimeout() + 300;
  // Rows passed over quickly are not heard; the one rested on is.
  grid->setCurrentIndex(grid->model()->index(5, 0));
  grid->setCurrentIndex(grid->model()->index(6, 0));
  QTest::qWait(wait);
  EXPECT_EQ(heard, std::vector<QString>{ToQString(grid->GetNodeText(6, 0))});
  grid->setCurrentIndex(QModelIndex());
  QTest::qWait(wait);
  EXPECT_EQ(heard.back(), QStringLiteral("none"));
}

// A grid column over the column's own definition, as a host sets it up:
// the cells show the names the statement finds, and the column's editor
// searches the same definition, its field-mapping event with it.
TEST_F(SqliteComboTest, AColumnsOwnDefinitionSearchesWithItsFieldMappingEvent) {
  TKyLookupColumnProperties column;
  TKyCustomDataSourceDef& def = column.CustomDataSourceDefs().Add(u"Kraji");
  def.SetSQL(u"SELECT k.Sifra, k.Naziv, k.Posta FROM tKraj k");
  def.SetSearchFields(u"Naziv");
  def.SetKeyFields(u"Sifra");
  def.SetResultField(u"Sifra");
  def.SetDisplayValue(u"[Naziv] ([Posta])");
  def.SetColumnFieldName(0, u"Naziv");
  def.SetSQLFieldMappings(u"Naziv=k.Naziv");
  std::vector<String> heard;
  def.SetOnSQLFieldMapping([&heard](const String& field, const String& expression, Variant& value) {
    heard.push_back(field + u" " + expression + u" " + VarToStr(value));
  });
  EXPECT_THROW(column.SetCustomDataSourceDef(u"Mesta"), EKyError);
  column.SetCustomDataSourceDef(u"kraji");
  EXPECT_EQ(column.DataSource, "Custom");
  EXPECT_EQ(column.CustomDataSource(), u"Kraji");
  std::vector<String> errors;
  column.OnError = [&errors](TKyConnection*, Int64, const Exception& error, bool&) { errors.push_back(error.Message()); };
  EXPECT_EQ(column.GetDisplayText(Variant(5), nullptr), u"Kraj 1005 (35)");
  Form form;
  std::unique_ptr<TPopupEdit> editor(column.CreateEditor(&form));
  auto* combo = qobject_cast<TKyLookupComboBox*>(editor.get());
  editor->SetEditingValue(Variant(7));
  EXPECT_EQ(editor->Text(), QStringLiteral("Kraj 1007 (49)"));
  EXPECT_TRUE(heard.empty());
  editor->InnerEdit()->selectAll();
  QTest::keyClicks(editor->InnerEdit(), QStringLiteral("Kraj 139"));
  combo->PerformLookup(false, -1);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0].substr(0, 22), u"Naziv k.Naziv Kraj 139");
  EXPECT_EQ(errors, std::vector<String>());
}

// A lookup that cannot show names says why through its error event, once,
// and shows the keys: a server without the statement rewrite refuses the
// statements, a name nobody registered has no rows. The column's editor
// hears its own failed search too.
TEST_F(SqliteComboTest, ACellThatCannotShowANameTellsTheHostWhyOnce) {
  struct Case {
    const char* name;
    const char* dataSource;
    bool rewrite;
    const char16_t* reason;  // null: the server's own words
  };
  const Case cases[] = {
      {"no rewrite into the server's dialect", "ltKrajSql", false, nullptr},
      {"a name nobody registered", "ltNowhere", true, u"Vir podatkov 'ltNowhere' ni globalno registriran."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMSSqlRewrite(c.rewrite ? TMSSqlRewrite(LookupWidgetsSqliteDialect) : TMSSqlRewrite());
    TKyLookupColumnProperties column;
    column.DataSource = c.dataSource;
    std::vector<String> errors;
    column.OnError = [&errors](TKyConnection*, Int64, const Exception& error, bool& handled) {
      errors.push_back(error.Message());
      handled = true;
    };
    EXPECT_EQ(column.GetDisplayText(Variant(5), nullptr), u"5");
    EXPECT_EQ(column.GetDisplayText(Variant(6), nullptr), u"6");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    if (c.reason) {
      EXPECT_EQ(errors[0], c.reason);
    }
    if (!c.rewrite) {
      Form form;
      std::unique_ptr<TPopupEdit> editor(column.CreateEditor(&form));
      editor->SetEditingValue(Variant(8));
      EXPECT_EQ(editor->Text(), QStringLiteral("8"));
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[1], errors[0]);
    }
  }
  SetMSSqlRewrite(LookupWidgetsSqliteDialect);
}

// What the server receives, read from the SQLite driver's own trace of each
// pooled connection (one file per connection): the statements run since
// the last call, each with the connection it ran on.
class SqliteTraceComboTest : public SqliteComboTest {
 protected:
  void SetUp() override {
    SqliteComboTest::SetUp();
    if (IsSkipped()) return;
    SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(ctMSSQL, [this](TKyConnection& connection) {
      connection.Native().Component().ConnectString =
          ConnectionString() + u";Tracefile=" + Folder.File("trace" + std::to_string(++Connections) + ".sql");
    }, nullptr, 0, u"widgets"));
  }
  struct Statement {
    int Connection;
    std::string Sql;
  };
  std::vector<Statement> NewStatements() {
    std::vector<Statement> statements;
    for (int i = 1; i <= Connections; ++i) {
      std::ifstream in(Folder.PathOf("trace" + std::to_string(i) + ".sql"));
      std::string line;
      size_t n = 0;
      size_t& seen = Seen[i];
      while (std::getline(in, line))
        if (n++ >= seen && line.rfind("SELECT", 0) == 0) statements.push_back({i, line});
      seen = n;
    }
    return statements;
  }
  static int Count(const std::vector<Statement>& statements, const char* part) {
    return int(std::count_if(statements.begin(), statements.end(),
                             [part](const Statement& s) { return s.Sql.find(part) != std::string::npos; }));
  }
  static std::string Listed(const std::vector<Statement>& statements) {
    std::string text;
    for (const Statement& s : statements) text += std::to_string(s.Connection) + ": " + s.Sql + "\n";
    return text;
  }
  int Connections = 0;
  std::map<int, size_t> Seen;
};

// A row chosen in the filter dialog: the list runs its statement once, on
// one connection, when the dialog opens; the box then searches its key
// once, finds the row among its own, and the host's close-up handler
// hears of the choice once.
TEST_F(SqliteTraceComboTest, AChoiceInTheFilterDialogRunsOneSearchEachAndTellsTheHostOnce) {
  Form form(420, 300);
  auto* combo = new TKyLookupComboBox(&form);
  combo->setGeometry(20, 20, 260, 23);
  combo->Lookup().SetDataSource("ltKrajSql");
  form.ShowActive();
  combo->SetEditValue(Variant(7));
  ASSERT_EQ(combo->Text(), QStringLiteral("Kraj 1007"));
  (void)NewStatements();
  int closeUps = 0;
  combo->OnCloseUpEvent = [&closeUps](TKyCustomLookupComboBox*) { ++closeUps; };
  std::vector<Statement> opening;
  const QString chosen = ChooseInFilterDialog(combo, 42, [&] {
    QTest::qWait(200);  // anything late would reach the server meanwhile
    opening = NewStatements();
  });
  ASSERT_FALSE(chosen.isEmpty()) << "the dialog did not show its rows";
  QTest::qWait(200);
  const std::vector<Statement> choosing = NewStatements();

  ASSERT_EQ(opening.size(), 1u) << Listed(opening);
  EXPECT_EQ(Count(opening, "KyKeyOrderHelper"), 1);  // the list, the box's row first
  ASSERT_EQ(choosing.size(), 1u) << Listed(choosing);
  EXPECT_EQ(Count(choosing, "WHERE (Sifra = ?)"), 1);  // the box's key search
  EXPECT_EQ(closeUps, 1);
  EXPECT_EQ(combo->Text(), chosen);
  EXPECT_TRUE(combo->LookupValueChanged());
  IKyDataProviderEx* provider = combo->Lookup().GetDataProvider();
  EXPECT_EQ(ToQString(provider->FieldByName(u"Naziv")->DisplayText()), chosen);
}

// "Export to Excel" of a grid whose column is a lookup: the names of all its
// keys come from one statement, where a statement a row kept the form
// waiting; a grid of more rows than a sheet holds (65,536 with the caption
// row) is refused before any name is read, raised to the host's code that
// called the export (no message box), and the host lives on. The workbook is read by xlrd.
TEST_F(SqliteTraceComboTest, AnExportedLookupColumnReadsItsNamesOnceAndAGridTooLongIsTold) {
  struct Case {
    int Rows;
    bool Fits;
  };
  for (const Case c : {Case{3000, true}, Case{65536, false}}) {
    SCOPED_TRACE(c.Rows);
    OrdersGrid g(ftInteger, 0);
    for (int i = 0; i < c.Rows; ++i) {
      g.Orders.Append();
      g.Orders.FieldByName(u"Kraj")->SetAsInteger(i % 400 + 1);
      g.Orders.FieldByName(u"Stevilka")->SetAsInteger(i + 1);
      g.Orders.Post();
    }
    g.Show("ltKrajSql");
    TcxGrid* grid = g.Grid;
    (void)NewStatements();
    std::vector<QString> told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&told] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        told.push_back(box->text());
        box->accept();
      }
    });
    answer.start(20);
    const String file = Folder.File("orders" + std::to_string(c.Rows) + ".xls");
    const auto start = std::chrono::steady_clock::now();
    String raised;
    try {
      ExportGridToExcel(file, grid, false, true, true, u"xls");
    } catch (const ESMEMaxRowCountException& e) {
      raised = e.Message();
    }
    answer.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<Statement> statements = NewStatements();
    EXPECT_EQ(Count(statements, "tKraj"), c.Fits ? 1 : 0) << Listed(statements) << seconds << " s";
    EXPECT_EQ(told, std::vector<QString>());
    const std::string path = StringToUtf8(file);
    if (c.Fits) {
      EXPECT_EQ(raised, u"");
      EXPECT_EQ(told, std::vector<QString>());
      if (HasPythonModule("xlrd")) {
        const ToolResult read = RunTool("/usr/bin/python3 ../export/read_xls.py '" + path + "' 2>&1");
        ASSERT_EQ(read.ExitCode, 0) << read.Output;
        std::vector<std::string> rows;
        std::istringstream lines(read.Output);
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        ASSERT_EQ(rows.size(), size_t(c.Rows) + 1);
        EXPECT_EQ(rows[1], R"([["text", "Kraj 1001"], ["number", 1.0]])");
        EXPECT_EQ(rows[400], R"([["text", "Kraj 1400"], ["number", 400.0]])");
        EXPECT_EQ(rows[401], R"([["text", "Kraj 1001"], ["number", 401.0]])");
      }
      // The print finds the names as the export does: one statement for
      // the 400 keys, where it ran one a key.
      if (HasProgram("pdftotext")) {
        PrintGridToPdf(grid, path + ".pdf");
        const std::vector<Statement> printing = NewStatements();
        EXPECT_EQ(Count(printing, "tKraj"), 1) << Listed(printing);
        const std::string text = RunTool("pdftotext -layout '" + path + ".pdf' - | head -c 4000").Output;
        EXPECT_NE(text.find("Kraj 1001"), std::string::npos) << text;
        EXPECT_NE(text.find("Kraj 1002"), std::string::npos) << text;
      }
    } else {
      EXPECT_EQ(raised, u"MS Excel spreadsheet can not contain more than 65536 rows");
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

namespace {

// Peak and current resident memory of this process, in bytes.
size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  return 0;
}

// While it lives, the process may map at most extra bytes more than it
// maps now: a road that read a whole source of a million rows would fail
// against it rather than take the machine's memory.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(rlim_t extra) {
    ::getrlimit(RLIMIT_AS, &FOld);
    rlimit cap = FOld;
    cap.rlim_cur = std::min(FOld.rlim_max, AddressSpaceInUse() + extra + kSanitizerQuarantine);
    ::setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &FOld); }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  rlimit FOld{};
};

// The peak starts again from what the process holds now; false where the
// kernel does not let it.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

}  // namespace

// A lookup column over a source of a million rows (a memo among its
// columns), with more keys in the grid than are searched one by one: the
// export reads the rows of the grid's own keys only, so it is quick and
// small (timed, its peak memory measured, under a cap of its address
// space; the road that read the whole source took 63 s and 8.5 GB here).
// A key is matched as the server matches it, so every exported
// text is the one the grid's cell shows: with the column's default
// comparison "k7" has no row (as its cell shows it) and "K3 " is "K3"'s;
// with a comparison regardless of letter case "k7" and "K7" are both
// "Kraj 7" (each in a statement of its own, so neither loses its row to
// the other); a key of blanks is searched as no key, as its cell searches
// it. The workbook is read by xlrd.
TEST_F(SqliteTraceComboTest, AnExportedLookupColumnReadsTheRowsOfItsOwnKeysAsItsCellsShowThem) {
  Sqlite("CREATE TABLE tVelik (Sifra VARCHAR(20) PRIMARY KEY, Naziv VARCHAR(40), Opis TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
         "INSERT INTO tVelik SELECT 'K' || i, 'Kraj ' || i, 'opis ' || i FROM n;"
         "CREATE TABLE tMali (Sifra VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Naziv VARCHAR(40));"
         "INSERT INTO tMali SELECT Sifra, Naziv FROM tVelik WHERE rowid <= 40;"
         "INSERT INTO tMali VALUES (NULL, 'Brez');");
  ASSERT_EQ(Sqlite("SELECT COUNT(*) FROM tVelik;"), "1000000\n");
  RegisterDataSource(NazivSifraSource("ltVelik", u"SELECT Sifra, Naziv, Opis FROM tVelik", u"Naziv|Sifra"));
  RegisterDataSource(NazivSifraSource("ltMali", u"SELECT Sifra, Naziv FROM tMali", u"Naziv|Sifra"));
  TScopeExit unregister([] {
    UnregisterDataSource(u"ltVelik");
    UnregisterDataSource(u"ltMali");
  });
  struct Case {
    const char* Source;
    std::vector<std::pair<const char16_t*, const char16_t*>> Keys;  // a row's key and the text shown for it
    int Batches;                                                     // statements of many keys
    int KeySearches;                                                 // statements of one key
  };
  const Case cases[] = {
      {"ltVelik",
       {{u"K7", u"Kraj 7"}, {u"k7", u"k7"}, {u"K3 ", u"Kraj 3"}, {u"X9", u"X9"}, {nullptr, u""},
        {u"K1000000", u"Kraj 1000000"}, {u"K999999", u"Kraj 999999"}},
       3, 0},
      {"ltMali",
       {{u"K7", u"Kraj 7"}, {u"k7", u"Kraj 7"}, {u"k3", u"Kraj 3"}, {u"K3", u"Kraj 3"}, {u"X9", u"X9"},
        {u"  ", u"Brez"}},
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    OrdersGrid g(ftString, 20);
    // First more keys than are searched one by one (those on screen are
    // read by their cells as the grid paints); the case's keys below them.
    constexpr int kFirst = 20;
    for (int i = 0; i < kFirst + static_cast<int>(c.Keys.size()); ++i) {
      g.Orders.Append();
      const char16_t* key = i < kFirst ? nullptr : c.Keys[static_cast<size_t>(i - kFirst)].first;
      if (i < kFirst)
        g.Orders.FieldByName(u"Kraj")->SetAsString(u"K" + IntToStr(i + 11));
      else if (key)
        g.Orders.FieldByName(u"Kraj")->SetAsString(key);
      g.Orders.FieldByName(u"Stevilka")->SetAsInteger(i + 1);
      g.Orders.Post();
    }
    g.Show(c.Source);
    TcxGrid* grid = g.Grid;
    (void)NewStatements();

    const String file = Folder.File(std::string(c.Source) + ".xls");
    const size_t before = StatusBytes("VmRSS:");
    const bool peakKnown = ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    {
      AddressSpaceCap cap(rlim_t{512} << 20);
      ExportGridToExcel(file, grid, false, true, true, u"xls");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t peak = StatusBytes("VmHWM:");
    const std::vector<Statement> statements = NewStatements();
    EXPECT_LT(seconds, 5.0);
    if (peakKnown) {
      EXPECT_LT(peak > before ? peak - before : 0, size_t{100} << 20) << "peak " << peak << ", before " << before;
    }
    // Keys that differ only in letter case go to statements of their own;
    // a key without a row in a statement that read others' goes once more,
    // alone with such keys, and a key whose row is not of its very value
    // ("k7" found as "K7") is searched as its cell searches it.
    EXPECT_EQ(Count(statements, "KyKeyIndex"), c.Batches) << Listed(statements);
    EXPECT_EQ(Count(statements, "WHERE (Sifra = ?)"), c.KeySearches) << Listed(statements);
    EXPECT_EQ(Count(statements, "IN ("), Count(statements, "KyKeyIndex")) << Listed(statements);

    // What the grid's cells show, each from a key search of its own.
    const std::vector<std::string> shown = g.Shown();
    for (size_t i = 0; i < c.Keys.size(); ++i) EXPECT_EQ(shown[kFirst + i], StringToUtf8(c.Keys[i].second)) << i;
    if (HasPythonModule("xlrd")) {
      EXPECT_EQ(XlsFirstColumn(StringToUtf8(file)), shown);
    }
  }
}

// Keys a server takes as equal that differ by more than letter case (a
// text key written as a number another way against a numeric source key:
// "007920", "23758.0", "+39596", a leading blank), a lookup statement with
// a UNION (its keys in both selects; the statement of many keys reads the
// whole, as the cell's own search does, and a UNION ALL keeps its order at
// its end), a result field that is a column alias (SQLite refuses the
// statement of many keys, not the cell's own search), and a statement
// every search fails: every exported name is the one its cell shows. A key the statement of many keys cannot answer for, or whose
// statement failed, is searched as its cell searches it; the others share
// statements of many keys; a failure is told to the host once. Keys that
// differ only in a trailing blank send one search: where it finds no row,
// each shows as it is, not as the first of them.
TEST_F(SqliteTraceComboTest, AnExportedLookupColumnShowsWhatItsCellsShowWhereTheStatementOfManyKeysCannotTell) {
  Sqlite("CREATE TABLE tStevilo (Sifra INTEGER PRIMARY KEY, Naziv VARCHAR(40));"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
         "INSERT INTO tStevilo SELECT i, 'Kraj ' || i FROM n;");
  const String numbers = u"SELECT Sifra, Naziv FROM tStevilo";
  const String unionOfTwo =
      u"SELECT Sifra, Naziv FROM tStevilo WHERE Sifra <= 20000 UNION SELECT Sifra, Naziv FROM tStevilo WHERE Sifra > 20000";
  const String unionAllOrdered = u"SELECT Sifra, Naziv FROM tStevilo WHERE Sifra > 20000 UNION ALL SELECT Sifra, Naziv"
                                 u" FROM tStevilo WHERE Sifra <= 20000 ORDER BY Naziv DESC";
  struct Case {
    const char* Name;
    String SQL;
    const char16_t* Result;                           // the result and key field
    std::vector<const char16_t*> Keys;                // below the ordinary keys
    std::vector<const char16_t*> Names;               // what the cells of some of them show
    int KeySearches;                                  // statements of one key; -1: one a key not remembered
    int Told;                                         // failures the host hears of
  };
  const Case cases[] = {
      {"numbers", numbers, u"Sifra",
       {u"7920", u"007920", u"23758", u"23758.0", u"39596", u"+39596", u"123", u" 123", u"X1"},
       {u"Kraj 7920", u"Kraj 7920", u"Kraj 23758", u"Kraj 23758", u"Kraj 39596", u"Kraj 39596", u"Kraj 123"},
       4, 0},
      {"union", unionOfTwo, u"Sifra", {u"7920", u"23758", u"39596", u"007920"},
       {u"Kraj 7920", u"Kraj 23758", u"Kraj 39596", u"Kraj 7920"}, 1, 0},
      {"union all in its own order", unionAllOrdered, u"Sifra", {u"23758", u"7920", u"39596"},
       {u"Kraj 23758", u"Kraj 7920", u"Kraj 39596"}, 0, 0},
      {"alias", u"SELECT Sifra AS Kod, Naziv FROM tStevilo", u"Kod", {u"7920", u"23758", u"X1 ", u"X1"},
       {u"Kraj 7920", u"Kraj 23758", u"X1 ", u"X1"}, -1, 0},
      {"refused", u"SELECT Sifra, Naziv FROM tNiTabele", u"Sifra", {u"7920", u"X1 ", u"X1"}, {u"7920", u"X1 ", u"X1"},
       0, 1},
  };
  // More ordinary keys than a grid shows and than are searched one by one.
  constexpr int kOrdinary = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TKyDataSourceInfo info = NazivSifraSource("ltStevilo", c.SQL, u"Naziv|Sifra");
    info.ResultField = info.KeyFields = c.Result;
    RegisterDataSource(info);
    TScopeExit unregister([] { UnregisterDataSource(u"ltStevilo"); });
    OrdersGrid g(ftString, 20);
    // The ordinary keys first: those on screen are read by their cells as
    // the grid paints.
    for (int i = 1; i <= kOrdinary; ++i) g.Add(Variant(String(IntToStr(i * 37))));
    for (const char16_t* key : c.Keys) g.Add(Variant(String(key)));
    std::vector<String> told;
    g.Kraj->OnError = [&told](TKyConnection*, Int64, const Exception& error, bool& handled) {
      told.push_back(error.Message());
      handled = true;
    };
    g.Show("ltStevilo");
    (void)NewStatements();
    const int keys = kOrdinary + int(c.Keys.size());
    // Keys that differ only in trailing blanks share one search.
    int sharing = 0;
    for (size_t i = 0; i < c.Keys.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (TrimRight(String(c.Keys[j])) == TrimRight(String(c.Keys[i]))) {
          ++sharing;
          break;
        }
    const int searchedApart =
        c.KeySearches >= 0 ? c.KeySearches : keys - int(g.Kraj->RememberedTexts()) - sharing;
    const std::string file = StringToUtf8(Folder.File(std::string(c.Name) + ".xls"));
    ExportGridToExcel(Utf8ToString(file), g.Grid, false, true, true, u"xls");
    const std::vector<Statement> statements = NewStatements();
    const int batches = Count(statements, "KyKeyIndex");
    EXPECT_LE(batches, 3) << Listed(statements);
    EXPECT_EQ(int(statements.size()) - batches, searchedApart) << Listed(statements);
    EXPECT_EQ(told.size(), size_t(c.Told));

    const std::vector<std::string> shown = g.Shown();
    for (size_t i = 0; i < c.Names.size(); ++i) EXPECT_EQ(shown[kOrdinary + i], StringToUtf8(c.Names[i])) << i;
    if (HasPythonModule("xlrd")) {
      EXPECT_EQ(XlsFirstColumn(file), shown);
    }
    // A cell's own key search, with no statement of many keys before it.
    if (c.Told == 0) {
      TKyLookupColumnProperties cell;
      cell.DataSource = "ltStevilo";
      for (size_t i = 0; i < c.Names.size(); ++i)
        EXPECT_EQ(cell.GetDisplayText(Variant(String(c.Keys[i])), nullptr), c.Names[i]) << i;
    }
    // The print finds its names as the export does.
    if (HasProgram("pdftotext")) {
      PrintGridToPdf(g.Grid, file + ".pdf");
      const std::string text = RunTool("pdftotext -layout '" + file + ".pdf' -").Output;
      for (const std::string& name : shown) EXPECT_NE(text.find(name), std::string::npos) << name;
    }
  }
}
