// A stored procedure's rows on PostgreSQL used as a host uses them: shown
// in the library's grid, a name typed into a cell and posted to the table
// through the procedure's update statement, and the rows exported by the
// export wizard's run, read back by openpyxl, and by the exchange's delimited
// text, read back by Python's csv. (SQLite has no procedures.)
#include <QApplication>
#include <QTest>
#include <filesystem>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "controls/ksGrid.h"
#include "export/WizardDlg.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/GridDataController.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/run_program.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/temp_folder.h"

namespace stored_proc_grid_test {

using namespace controlstest;

class StoredProcResult : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(PostgresDialect);
    Database.ConnectString = Server->ConnectionString();
    Database.Connect();
    Database.ExecSQL(
        u"DROP TABLE IF EXISTS fruit CASCADE;"
        u"CREATE TABLE fruit (id INTEGER PRIMARY KEY, name VARCHAR(20), price NUMERIC(19,4));"
        u"INSERT INTO fruit VALUES (1, 'apple', 1.5), (2, 'banana', 1234567.8912), (3, 'cherry', NULL),"
        u" (4, 'date', -0.0001);"
        u"CREATE OR REPLACE FUNCTION fruit_from(first INTEGER) RETURNS TABLE (id INTEGER, name VARCHAR, price NUMERIC)"
        u" AS 'SELECT id, name, price FROM fruit WHERE id >= first ORDER BY id' LANGUAGE sql");
    Proc.reset(CreateStoredProc(Database, nullptr));
    Proc->SetStoredProcName(u"fruit_from");
    Proc->PrepareSQL();
    Proc->ParamByName(u"first").SetAsInteger(2);
  }
  void TearDown() override {
    Proc.reset();
    SetMSSqlRewrite(nullptr);
  }

  TksDatabase Database{nullptr};
  std::unique_ptr<TksStoredProc> Proc;
};

// The procedure's rows in a grid on a form: one column a field.
struct ProcGrid {
  TDataSource Source;
  Form Host;
  TkscxGrid* Grid = new TkscxGrid(&Host);
  TkscxGridDBTableView* View = Grid->CreateView<TkscxGridDBTableView>();

  explicit ProcGrid(TDataSet* rows) {
    Source.SetDataSet(rows);
    View->BeginUpdate();
    for (const char16_t* name : {u"id", u"name", u"price"}) View->CreateColumn()->DataBinding().SetFieldName(name);
    View->Columns(0)->SetWidth(60);
    View->Columns(1)->SetWidth(120);
    View->Columns(2)->SetWidth(170);
    View->EndUpdate();
    View->DataController()->SetDataSource(&Source);
    Host.resize(400, 150);
    Grid->setGeometry(0, 0, 400, 150);
    Host.show();
    QApplication::setActiveWindow(&Host);
  }
  ~ProcGrid() { View->DataController()->SetDataSource(nullptr); }

  TcxGridSite* Site() const { return View->Site(); }
  QModelIndex Cell(int row, int column) const { return Site()->model()->index(row, column); }
  QString Shown(int row, int column) const { return Cell(row, column).data(Qt::DisplayRole).toString(); }
};

TEST_F(StoredProcResult, IsADatasetAGridShowsEditsAndAnExportWrites) {
  Proc->SetSQLUpdate(u"UPDATE fruit SET name = :name WHERE id = :OLD_id");
  Proc->Open();
  TDataSet* rows = Proc->GetResultAsDataset(u"");
  ASSERT_EQ(rows, &Proc->Dataset());
  ASSERT_EQ(Proc->RecordCount(), 3);
  EXPECT_EQ(Proc->FieldCount(), 3);
  EXPECT_EQ(Proc->FieldByName(u"price")->DataType(), ftFMTBcd);
  EXPECT_TRUE(Proc->Bof());

  ProcGrid grid(rows);
  ASSERT_EQ(grid.Site()->model()->rowCount(), 3);
  EXPECT_EQ(grid.Shown(0, 1).toStdString(), "banana");
  EXPECT_EQ(grid.Shown(1, 1).toStdString(), "cherry");
  EXPECT_EQ(grid.Shown(1, 2).toStdString(), "");

  // A name typed into the first row's cell, Enter, and the row left: the
  // procedure's update statement writes it to the table.
  grid.Site()->setCurrentIndex(grid.Cell(0, 1));
  grid.Site()->setFocus();
  QTest::keyClick(grid.Site(), Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("blueberry"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  QTest::keyClick(grid.Site(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(rows->State(), dsBrowse);
  EXPECT_EQ(Server->Psql("SELECT name FROM fruit ORDER BY id"), "apple\nblueberry\ncherry\ndate\n");
  EXPECT_EQ(grid.Shown(0, 1).toStdString(), "blueberry");
  SavePicture(grid.Host, "stored_proc_grid");

  // A read-only procedure refuses the edit.
  Proc->SetReadOnly(true);
  EXPECT_ANY_THROW(rows->Edit());
  Proc->SetReadOnly(false);

  // The export wizard's run over the procedure's rows, read by openpyxl:
  // every row, the edited name, the null and the decimals.
  TempFolder dir;
  TSMEWizardDlg wizard;
  wizard.SetDataSet(rows);
  wizard.ColumnSource = SME::csDataSet;
  wizard.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
  wizard.AnimatedStatus = false;
  wizard.AddTitle = true;
  wizard.SetTableType(SME::teExcel2007);
  wizard.FileName = dir.File("fruit.xlsx");
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, SME::erCompleted);
  const ProgramResult read = RunProgram(
      {"/usr/bin/python3", "-c",
       "import openpyxl,sys\n"
       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
       "for r in ws.iter_rows(values_only=True): print(r)",
       dir.PathOf("fruit.xlsx")});
  ASSERT_TRUE(read.Ok()) << read.Output;
  EXPECT_EQ(read.Output,
            "('id', 'name', 'price')\n(2, 'blueberry', 1234567.8912)\n(3, 'cherry', None)\n(4, 'date', -0.0001)\n");

  // The same rows through the exchange's delimited text, read by Python's
  // csv (the exchange quotes with '): a decimal holding the delimiter stays
  // one item, the null is the exchange's NULL.
  ASSERT_TRUE(TdbFunctions::ExportDatasetToTXT(rows, dir.File("fruit.txt"), u','));
  const ProgramResult csv = RunProgram(
      {"/usr/bin/python3", "-c",
       "import csv,sys\n"
       "for r in csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), quotechar=\"'\"): print('|'.join(r))",
       dir.PathOf("fruit.txt")});
  ASSERT_TRUE(csv.Ok()) << csv.Output;
  EXPECT_EQ(csv.Output, "<header>|id|name|price\n1|2|blueberry|1234567,8912\n2|3|cherry|NULL\n3|4|date|-0,0001\n");
}

// The procedure's own settings are those of its rows: filter, trimming,
// fetching, statements and the read-only descriptions.
TEST_F(StoredProcResult, SettingsAreThoseOfItsRows) {
  Proc->SetFilter(u"name <> 'cherry'");
  Proc->SetFiltered(true);
  Proc->Open();
  std::vector<Integer> ids;
  for (Proc->First(); !Proc->Eof(); Proc->Next()) ids.push_back(Proc->FieldByName(u"id")->AsInteger());
  EXPECT_EQ(ids, (std::vector<Integer>{2, 4}));
  EXPECT_EQ(Proc->RecordCount(), 2);
  EXPECT_TRUE(Proc->Fetched());
  EXPECT_EQ(Proc->FieldList()->Count(), 3);
  EXPECT_EQ(Proc->FieldDefList()->Count(), 3);
  EXPECT_NE(Proc->GetFieldDesc(Proc->FindField(u"price")), nullptr);
  EXPECT_EQ(Proc->FindField(u"weight"), nullptr);
  Proc->SetMSCommandTimeout(7);
  EXPECT_EQ(Proc->CommandTimeout(), 7);
  Proc->SetActive(false);
  EXPECT_FALSE(Proc->Active());
  EXPECT_TRUE(Proc->IsEmpty());
  EXPECT_EQ(Proc->FieldCount(), 0);  // a closed dataset's own fields go with its rows
}

}  // namespace stored_proc_grid_test
