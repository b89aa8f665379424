// A new table's memo or BLOB file is its own name's: one of another case
// beside it (another program's orders.dbt beside orders.dbf, a new
// orders.DBF) belongs to another table, is never replaced or removed, and a
// new table that would need it is refused, naming it; so is a new table
// that would take over the companion another table pairs with
// (orders.dbf with ORDERS.DBT, a new ORDERS.DBF), with memos or without. The wizard names a
// new table in small letters, as the programs that pair the files do.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "export/ExportTargets.h"
#include "export/writers/ExportToBDE.h"
#include "export/writers/ExportToDBF.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"

using namespace SME;

namespace new_table_companion_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

// The other program's table: a dBase III table by Python's dbf module, a
// Paradox table by pxlib.
const fs::path kDbf = "fixtures/append/db3.dbf", kDbt = "fixtures/append/db3.dbt";
const fs::path kParadox = "../import/fixtures/paradox/types.db", kBlobs = "../import/fixtures/paradox/types.mb";

void Fill(TTestDataSet& ds, bool memo, int rows = 1) {
  ds.FieldDefs().Add(u"NAME", ftString, 10);
  if (memo) ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (int r = 0; r < rows; ++r) {
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(u"new");
    if (memo) ds.FieldByName(u"NOTE")->SetAsString(String(600, u'n'));
    ds.Post();
  }
  ds.First();
}

template <class TWriter>
void Prepare(TWriter& writer, TDataSet& ds, const fs::path& file) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(file.string());
}

// Runs the export of a new table; the refusal's text, or "" when it ran.
std::string NewTable(const fs::path& file, bool paradox, bool memo) {
  TTestDataSet ds;
  Fill(ds, memo);
  try {
    if (paradox) {
      TRODirezaToBDE writer;
      Prepare(writer, ds, file);
      writer.SetBDETableType(ttParadox);
      writer.Execute();
    } else {
      TRODirezaToDBF writer;
      Prepare(writer, ds, file);
      writer.Execute();
    }
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
  return "";
}

class NewTableCompanionTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("new_companion"); }
  void TearDown() override { interop::RemoveTempDir(dir); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir;
};

TEST_F(NewTableCompanionTest, ACompanionOfAnotherCaseIsNeverTaken) {
  const struct {
    const char* Name;
    fs::path Table, Companion;
    const char *TableAs, *CompanionAs, *NewTable;
    bool Paradox, Memo;
    const char* Refusal;  // "" for a table that is made
  } cases[] = {
      {"dBase, with memos", kDbf, kDbt, "orders.dbf", "orders.dbt", "orders.DBF", false, true,
       "orders.dbt belongs to another table: a new table cannot take orders.DBT as its memo or BLOB file"},
      {"dBase, no memos", kDbf, kDbt, "orders.dbf", "orders.dbt", "orders.DBF", false, false, ""},
      {"Paradox, with memos", kParadox, kBlobs, "p.db", "p.mb", "p.DB", true, true,
       "p.mb belongs to another table: a new table cannot take p.MB as its memo or BLOB file"},
      {"Paradox, no memos", kParadox, kBlobs, "p.db", "p.mb", "p.DB", true, false, ""},
      // The other table pairs with a companion in capitals: a new table of
      // that companion's name would replace it, remove it or, made without
      // memos, be paired with it by its name in its place.
      {"dBase, the other's in capitals, with memos", kDbf, kDbt, "orders.dbf", "ORDERS.DBT", "ORDERS.DBF", false,
       true, "ORDERS.DBT is the memo or BLOB file of the table orders.dbf beside it: a new table ORDERS.DBF would take"},
      {"dBase, the other's in capitals, no memos", kDbf, kDbt, "orders.dbf", "ORDERS.DBT", "ORDERS.DBF", false, false,
       "ORDERS.DBT is the memo or BLOB file of the table orders.dbf beside it: a new table ORDERS.DBF would take"},
      {"Paradox, the other's in capitals, with memos", kParadox, kBlobs, "o.db", "O.MB", "O.DB", true, true,
       "O.MB is the memo or BLOB file of the table o.db beside it: a new table O.DB would take"},
      {"Paradox, the other's in capitals, no memos", kParadox, kBlobs, "o.db", "O.MB", "O.DB", true, false,
       "O.MB is the memo or BLOB file of the table o.db beside it: a new table O.DB would take"},
      // The user's own table replaced, whose memo file is in another case
      // than the one a new table gives it: said as what it is.
      {"dBase, the replaced table's own in capitals", kDbf, kDbt, "orders.dbf", "ORDERS.DBT", "orders.dbf", false,
       true, "ORDERS.DBT is the memo or BLOB file of the table orders.dbf that this run replaces: a new table names it "
             "orders.dbt"},
      {"Paradox, the replaced table's own in capitals", kParadox, kBlobs, "o.db", "O.MB", "o.db", true, true,
       "O.MB is the memo or BLOB file of the table o.db that this run replaces: a new table names it o.mb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(c.Table, dir / c.TableAs);
    fs::copy_file(c.Companion, dir / c.CompanionAs);
    const std::string table = ReadBytes(dir / c.TableAs), companion = ReadBytes(dir / c.CompanionAs);
    const std::string refusal = NewTable(dir / c.NewTable, c.Paradox, c.Memo);
    if (*c.Refusal != '\0') {
      EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
      EXPECT_EQ(Files(), (std::set<std::string>{c.TableAs, c.CompanionAs}));
    } else {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(Files(), (std::set<std::string>{c.TableAs, c.CompanionAs, c.NewTable}));
    }
    EXPECT_EQ(ReadBytes(dir / c.TableAs), table);
    EXPECT_EQ(ReadBytes(dir / c.CompanionAs), companion);
  }
}

// A split whose later part would take another table's memo file (t001.dbf
// with T001.DBT, a part T001.DBF) is refused before its first part is
// written, and the question before the run does not list that file as one
// it replaces.
TEST_F(NewTableCompanionTest, ASplitMeetsALaterPartsRefusalBeforeItsFirstPart) {
  for (const bool memo : {true, false}) {
    SCOPED_TRACE(memo ? "with memos" : "no memos");
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(kDbf, dir / "t001.dbf");
    fs::copy_file(kDbt, dir / "T001.DBT");
    TTestDataSet ds;
    Fill(ds, memo, 3);
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "T.DBF");
    writer.RowsPerFile = 2;
    for (const String& file : writer.FilesToReplace()) EXPECT_FALSE(file.ends_with(u"T001.DBT")) << StringToUtf8(file);
    try {
      writer.Execute();
      ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
      EXPECT_NE(StringToUtf8(e.Message()).find("T001.DBT is the memo or BLOB file of the table t001.dbf beside it"),
                std::string::npos)
          << StringToUtf8(e.Message());
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"t001.dbf", "T001.DBT"}));
    EXPECT_EQ(ReadBytes(dir / "T001.DBT"), ReadBytes(kDbt));
  }
}

// A memo file with no table beside it: the question before the run lists
// it only where the run writes or removes it, the new table's own name
// (orders.dbt); one of another case (ORDERS.DBT) the run never touches: a
// new table with memos is refused, one without is made beside it.
TEST_F(NewTableCompanionTest, AnOrphanMemoFileIsListedOnlyWhereTheRunReplacesIt) {
  const struct {
    const char* Orphan;
    bool Memo;
    bool Listed;
    const char* Refusal;  // "" for a table that is made
  } cases[] = {
      {"ORDERS.DBT", true, false, "ORDERS.DBT belongs to another table"},
      {"ORDERS.DBT", false, false, ""},
      {"orders.dbt", true, true, ""},
      {"orders.dbt", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Orphan) + (c.Memo ? ", with memos" : ", no memos"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(kDbt, dir / c.Orphan);
    TTestDataSet ds;
    Fill(ds, c.Memo);
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "orders.dbf");
    const std::vector<String> listed = writer.FilesToReplace();
    EXPECT_EQ(listed, c.Listed ? std::vector<String>{Utf8ToString((dir / c.Orphan).string())} : std::vector<String>{});
    std::string refusal;
    try {
      writer.Execute();
    } catch (const Exception& e) {
      refusal = StringToUtf8(e.Message());
    }
    if (*c.Refusal != '\0') {
      EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
      EXPECT_EQ(Files(), (std::set<std::string>{c.Orphan}));
    } else {
      EXPECT_EQ(refusal, "");
      // What the question named is what the run wrote over or removed.
      EXPECT_EQ(Files().count(c.Orphan) == 0 || ReadBytes(dir / c.Orphan) != ReadBytes(kDbt), c.Listed);
    }
  }
}

// A new table named by the wizard is in small letters, and so is its
// companion; a name the user typed keeps its case.
TEST_F(NewTableCompanionTest, TheWizardNamesANewTableInSmallLetters) {
  EXPECT_EQ(FileNameForTarget(u"/data/orders", teDBase), u"/data/orders.dbf");
  EXPECT_EQ(FileNameForTarget(u"/data/orders.txt", teParadox), u"/data/orders.db");
  EXPECT_EQ(FileNameForTarget(u"/data/ORDERS.DBF", teDBase), u"/data/ORDERS.DBF");
  EXPECT_EQ(FileNameForTarget(u"/data/orders", teText), u"/data/orders.TXT");
  EXPECT_EQ(NewTable(dir / "orders", false, true), "");
  EXPECT_EQ(Files(), (std::set<std::string>{"orders.dbf", "orders.dbt"}));
}

}  // namespace

}  // namespace new_table_companion_test
