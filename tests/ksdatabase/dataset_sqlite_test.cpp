// The database component's dataset on SQLite: rows opened, edited, posted,
// deleted and refreshed through its own statements, posts in their own
// transaction, the numeric text fix, compressed values and the open's
// reports; every write checked with the sqlite3 command.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "runtime/ksLog.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "component/ksdatabase/ksScript.h"
#include "runtime/MeasureTime.h"
#include "runtime/ksLib.h"
#include "table/VirtualTable.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/temp_folder.h"

namespace dataset_sqlite_test {

namespace {

// The server's functions the generated statements call, in SQLite's words.
String DatasetDialect(const String& sql) {
  std::string text = StringToUtf8(SqliteDialect(sql));
  static const std::regex getDate(R"(GetDate\(\))", std::regex::icase);
  static const std::regex identity(R"(@@IDENTITY)", std::regex::icase);
  text = std::regex_replace(text, getDate, "CURRENT_TIMESTAMP");
  text = std::regex_replace(text, identity, "last_insert_rowid()");
  // A server too old for the key-change procedures.
  if (text.find("serverproperty('ProductVersion')") != std::string::npos) text = "SELECT 8";
  return Utf8ToString(text);
}

class DatasetSqliteTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(DatasetDialect);
    Database.ConnectString = ConnectionString() + u";FKSupport=1";
    Database.Connect();
    Database.ExecSQL(
        u"CREATE TABLE T (anQId INTEGER PRIMARY KEY, acKey VARCHAR(10) NOT NULL, acName VARCHAR(40), "
        u"anValue INTEGER, anAmount DOUBLE, adTimeChg TIMESTAMP, anUserChg INTEGER, mNote TEXT, bData LONGVARBINARY)");
    Database.ExecSQL(u"INSERT INTO T (anQId, acKey, acName, anValue) VALUES (1, 'k1', 'one', 10), (2, 'k2', 'two', 20)");
  }

  void OpenSql(TksDataset& dataset, const String& sql) {
    dataset.SetDatabase(&Database);
    dataset.SetSQL(sql);
    dataset.Open();
  }

  void OpenT(TksDataset& dataset) {
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT * FROM T ORDER BY acKey");
    dataset.ViewUpdate().SetTableForUpdate(u"T");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.Open();
  }

  TksDatabase Database{nullptr};
};

TEST_F(DatasetSqliteTest, OpenEditInsertDeleteAndRefreshGoThroughTheGeneratedStatements) {
  TksDataset dataset(nullptr);
  OpenT(dataset);
  ASSERT_EQ(dataset.RecordCount(), 2);
  EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), u"one");

  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"ena");
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT acName, anValue, adTimeChg IS NOT NULL, anUserChg FROM T WHERE acKey = 'k1'"),
            "ena|10|1|0\n");

  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k3");
  dataset.FieldByName(u"anValue")->SetAsInteger(-7);
  dataset.Post();
  EXPECT_EQ(dataset.FieldByName(u"anQId")->AsInteger(), 3);  // filled from the server after the insert
  EXPECT_EQ(Sqlite("SELECT anQId, acName, anValue FROM T WHERE acKey = 'k3'"), "3|NULL|-7\n");

  ASSERT_TRUE(dataset.Locate(u"acKey", Variant(String(u"k2")), 0));
  dataset.Delete();
  EXPECT_EQ(Sqlite("SELECT acKey FROM T ORDER BY acKey"), "k1\nk3\n");

  EXPECT_EQ(Sqlite("UPDATE T SET acName = 'changed' WHERE acKey = 'k3'"), "");
  dataset.Last();
  dataset.RefreshRecord();  // the refresh statement reads the row again
  EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), u"changed");
  Sqlite("INSERT INTO T (acKey) VALUES ('k0')");
  dataset.Refresh();
  EXPECT_EQ(dataset.RecordCount(), 3);
  dataset.First();
  EXPECT_EQ(dataset.FieldByName(u"acKey")->AsString(), u"k0");
}

// With roBeforeEdit an edit starts from the row as the server holds it:
// another session's change shows, survives a post that writes every field,
// and is what a cancel returns to. Without it the edit starts from the row
// as it was read.
TEST_F(DatasetSqliteTest, AnEditReadsTheRowAgainFirstWhenAskedTo) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "roBeforeEdit" : "no refresh option");
    Sqlite("UPDATE T SET acName = 'one', anValue = 10 WHERE acKey = 'k1'");
    TksDataset dataset(nullptr);
    dataset.Options.UpdateAllFields = true;
    if (before) dataset.RefreshOptions = RefreshOptionBit(roBeforeEdit);
    OpenT(dataset);
    Sqlite("UPDATE T SET acName = 'by another session' WHERE acKey = 'k1'");

    dataset.Edit();
    EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), before ? u"by another session" : u"one");
    dataset.Cancel();
    EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), before ? u"by another session" : u"one");

    dataset.Edit();
    dataset.FieldByName(u"anValue")->SetAsInteger(11);
    dataset.Post();
    EXPECT_EQ(Sqlite("SELECT acName, anValue FROM T WHERE acKey = 'k1'"),
              before ? "by another session|11\n" : "one|11\n");
  }
}

// A dataset that posts its rows to the server gets each imported row
// through its own insert (the import's direct road into the store is not
// for it): the rows are on the server, and a row refused is a skipped line.
TEST_F(DatasetSqliteTest, ImportedDelimitedRowsArePostedToTheServer) {
  TksDataset dataset(nullptr);
  OpenT(dataset);
  TempFolder dir;
  std::ofstream(dir.PathOf("rows.txt"), std::ios::binary) << "<header>;'acKey';'acName';'anValue'\r\n"
                                                             "1;'k3';'three';30\r\n"
                                                             "2;NULL;'none';1\r\n"  // the key may not be null
                                                             "3;'k4';NULL;40\r\n";
  const TTextImportResult result = TdbFunctions::ImportDatasetFromTxt(&dataset, dir.File("rows.txt"), u';');
  EXPECT_EQ(result.Appended, 2);
  EXPECT_EQ(result.SkippedLines, std::vector<int>{3});
  EXPECT_EQ(Sqlite("SELECT acKey, acName, anValue FROM T ORDER BY acKey"), "k1|one|10\nk2|two|20\nk3|three|30\nk4|NULL|40\n");
}

TEST_F(DatasetSqliteTest, APostInItsOwnTransactionReportsItsOutcomeAndAFailedCommitRollsBack) {
  Database.ExecSQL(u"CREATE TABLE P (id INTEGER PRIMARY KEY)");
  Database.ExecSQL(
      u"CREATE TABLE C (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES P(id) DEFERRABLE INITIALLY DEFERRED)");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, pid FROM C");
  dataset.ViewUpdate().SetTableForUpdate(u"C");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.AutoTransactOnPost = true;
  std::vector<bool> reports;
  dataset.AfterPostEx = [&](TDataSet* sender, bool fromError) {
    EXPECT_EQ(sender, &dataset);
    reports.push_back(fromError);
  };
  dataset.Open();

  Database.ExecSQL(u"INSERT INTO P VALUES (1)");
  dataset.Append();
  dataset.FieldByName(u"id")->SetAsInteger(1);
  dataset.FieldByName(u"pid")->SetAsInteger(1);
  dataset.Post();
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(Sqlite("SELECT id, pid FROM C"), "1|1\n");  // committed: seen from another process

  // The row breaks a deferred constraint: the insert runs, the commit is
  // refused; the post is rolled back, reported as failed and raised.
  dataset.Append();
  dataset.FieldByName(u"id")->SetAsInteger(2);
  dataset.FieldByName(u"pid")->SetAsInteger(99);
  EXPECT_THROW(dataset.Post(), Exception);
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(dataset.State(), dsInsert);  // the row waits for another try
  EXPECT_EQ(Sqlite("SELECT count(*) FROM C"), "1\n");

  // A statement the server refuses fails the post in the same way.
  dataset.Cancel();
  dataset.Append();
  dataset.FieldByName(u"id")->SetAsInteger(1);
  EXPECT_THROW(dataset.Post(), Exception);
  EXPECT_EQ(reports, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(dataset.State(), dsInsert);
  EXPECT_EQ(Sqlite("SELECT count(*) FROM C"), "1\n");
}

// The post's own transaction is committed before AfterPost runs: a handler
// that raises fails the call but undid nothing, and AfterPostEx says the
// row is saved.
TEST_F(DatasetSqliteTest, AnAfterPostThatRaisesLeavesTheRowSavedAndSaysSo) {
  TksDataset dataset(nullptr);
  dataset.AutoTransactOnPost = true;
  std::vector<bool> reports;
  dataset.AfterPostEx = [&](TDataSet*, bool fromError) { reports.push_back(fromError); };
  dataset.AfterPost = [](TDataSet*) { throw Exception(u"the host's handler failed"); };
  OpenT(dataset);
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k3");
  EXPECT_THROW(dataset.Post(), Exception);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_EQ(dataset.State(), dsBrowse);
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(Sqlite("SELECT count(*) FROM T WHERE acKey = 'k3'"), "1\n");
}

// A post whose insert ran and whose read-back (the refresh after it) then
// fails. Outside a transaction of its own the row is stored once, as the
// sqlite3 command sees: the post says only the read-back failed and the
// dataset holds the row as posted, with nothing left to post. In its own
// transaction the read-back runs before the commit: its failure leaves
// nothing stored and the row in insert state, and the next try stores it
// once.
TEST_F(DatasetSqliteTest, APostWhoseReadBackFailsStoresItsRowOnce) {
  bool readBackFails = true;
  SetMSSqlRewrite([&readBackFails](const String& sql) {
    // The generated refresh: the row's fields selected by its key.
    if (readBackFails && sql.starts_with(u"select ") && sql.find(u" where ") != String::npos &&
        sql.find(u"acKey") != String::npos)
      return String(u"SELECT * FROM NoSuchTable");
    return DatasetDialect(sql);
  });
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "in its own transaction" : "without one");
    readBackFails = true;
    const String key = own ? u"k4" : u"k3";
    TksDataset dataset(nullptr);
    dataset.AutoTransactOnPost = own;
    dataset.RefreshOptions = RefreshOptionBit(roAfterInsert);
    OpenT(dataset);
    const Integer before = dataset.RecordCount();
    dataset.Append();
    dataset.FieldByName(u"acKey")->SetAsString(key);
    dataset.FieldByName(u"acName")->SetAsString(u"new");
    const std::string message = StringToUtf8([&] {
      try {
        dataset.Post();
      } catch (const EDatabaseError& e) {
        return e.Message();
      }
      return String(u"no error");
    }());
    EXPECT_NE(message.find("NoSuchTable"), std::string::npos) << message;
    const std::string count = "SELECT count(*) FROM T WHERE acKey = '" + StringToUtf8(key) + "'";
    EXPECT_FALSE(Database.InTransaction());
    if (!own) {
      EXPECT_TRUE(message.starts_with("The row was written to the server; only reading it back failed")) << message;
      EXPECT_EQ(dataset.State(), dsBrowse);
      EXPECT_EQ(dataset.RecordCount(), before + 1);
      dataset.Post();
      EXPECT_EQ(Sqlite(count), "1\n");
    } else {
      EXPECT_EQ(dataset.State(), dsInsert);
      EXPECT_EQ(Sqlite(count), "0\n");
      readBackFails = false;
      dataset.Post();
      EXPECT_EQ(dataset.State(), dsBrowse);
      EXPECT_EQ(dataset.RecordCount(), before + 1);
      EXPECT_EQ(Sqlite(count), "1\n");
    }
  }
}

TEST_F(DatasetSqliteTest, TypedNumberTextIsFixedAndAnIntegerFieldRefusesAFraction) {
  FixedFormats formats;  // "," decimals, "." thousands
  Lib()->Convert().SetFormatSettings(TFormatSettings::Slovene());
  struct Case {
    const char16_t* Text;
    bool IntegerOnly;
    const char16_t* Fixed;
  };
  for (const Case& c : std::vector<Case>{{u"1.234,56", false, u"1234,56"},
                                         {u"1,234.56", false, u"1234,56"},
                                         {u"1.234", false, u"1234"},
                                         {u"12,5-", false, u"-12,5"},
                                         {u"(12,5)", false, u"-12,5"},
                                         {u" kn 12+", false, u"12"},
                                         {u"-1.000", false, u"-1000"},
                                         {u"abc", false, u"c"},
                                         {u"1.234,5", true, u"12345"},
                                         {u"", false, u""}}) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    EXPECT_EQ(TksDataset::FixFloatText(c.Text, c.IntegerOnly), c.Fixed);
  }
  EXPECT_EQ(TksDataset::StrToFloatFix(u"1.234,5").AsDouble(), 1234.5);
  EXPECT_EQ(TksDataset::StrToIntFix(u"(1.234)").AsInteger(), -1234);
  EXPECT_THROW(TksDataset::StrToIntFix(u"1,5"), EConvertError);

  TksDataset dataset(nullptr);
  OpenT(dataset);
  for (TField* field : dataset.Fields()) {
    EXPECT_FALSE(field->Required());
    EXPECT_FALSE(field->ReadOnly());
  }
  dataset.Edit();
  TField* amount = dataset.FieldByName(u"anAmount");
  TField* value = dataset.FieldByName(u"anValue");
  amount->SetText(u"1.234,56");
  EXPECT_DOUBLE_EQ(amount->AsFloat(), 1234.56);
  value->SetText(u"(5)");
  EXPECT_EQ(value->AsInteger(), -5);
  value->SetText(u"1.234");
  EXPECT_EQ(value->AsInteger(), 1234);
  EXPECT_THROW(value->SetText(u"1,5"), EConvertError);  // never 15
  EXPECT_EQ(value->AsInteger(), 1234);
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT anValue, anAmount FROM T WHERE acKey = 'k1'"), "1234|1234.56\n");
}

TEST_F(DatasetSqliteTest, CompressedValuesAreStoredBehindTheirHeaderAndReadBackWhole) {
  TksDataset dataset(nullptr);
  OpenT(dataset);
  dataset.CompressBlobs = true;
  std::vector<TksCompressionLevel> asked;
  dataset.OnGetCompressionOptions = [&](TField*, bool& compress, TksCompressionAlgorithm& algorithm,
                                        TksCompressionLevel& level) {
    EXPECT_TRUE(compress);
    EXPECT_EQ(algorithm, caZLIB);
    asked.push_back(level);
    level = TksCompressionLevel::clMax;
  };
  String note;
  for (int i = 0; i < 50; ++i) note += u"vrstica " + IntToStr(i) + u" \u010D\u0161\u017E\r\n";
  std::vector<Byte> data(4000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i % 7);
  dataset.Edit();
  TField* memo = dataset.FieldByName(u"mNote");
  TField* blob = dataset.FieldByName(u"bData");
  // SQLite's texts hold any character: its memos are wide, and a wide memo
  // is kept as its text, never compressed.
  ASSERT_EQ(memo->DataType(), ftWideMemo);
  memo->SetAsString(note);
  blob->SetAsBytes(data);
  EXPECT_EQ(memo->AsString(), note);
  EXPECT_EQ(blob->AsBytes().size(), data.size());
  EXPECT_EQ(blob->AsBytes(), data);
  dataset.Post();
  EXPECT_FALSE(asked.empty());
  // The raw blob begins with the header: "PKZ#900" and the algorithm "Z".
  EXPECT_EQ(Sqlite("SELECT typeof(mNote), length(mNote), hex(substr(bData, 1, 8)) FROM T WHERE acKey = 'k1'"),
            "text|" + std::to_string(note.size()) + "|504B5A233930305A\n");
  EXPECT_LT(std::stoi(Sqlite("SELECT length(bData) FROM T WHERE acKey = 'k1'")), 200);

  TksDataset again(nullptr);
  OpenT(again);
  EXPECT_EQ(again.FieldByName(u"bData")->AsBytes(), data);
  EXPECT_EQ(again.FieldByName(u"mNote")->AsString(), note);
  again.Next();  // a value without the header is read as it is
  EXPECT_EQ(again.FieldByName(u"acName")->AsString(), u"two");
  EXPECT_TRUE(again.FieldByName(u"bData")->IsNull());
}

TEST_F(DatasetSqliteTest, ADamagedCompressedValueIsReadAsItIsStored) {
  // The header, an uncompressed size of 100, then bytes that are no zlib stream.
  Sqlite("UPDATE T SET bData = X'504B5A233930305A640000000000000078DADEADBEEF' WHERE acKey = 'k1'");
  TksDataset dataset(nullptr);
  OpenT(dataset);
  EXPECT_EQ(dataset.FieldByName(u"bData")->AsBytes().size(), 22u);
  dataset.Next();
  EXPECT_TRUE(dataset.FieldByName(u"bData")->AsBytes().empty());
}

// SQLite keeps a text's NULs, and its driver sends the memo whole: the
// post stores every character after the NUL too.
TEST_F(DatasetSqliteTest, AMemoHoldingANulArrivesWhole) {
  TksDataset dataset(nullptr);
  OpenT(dataset);
  dataset.Edit();
  dataset.FieldByName(u"mNote")->SetAsString(String(u"before\0after", 12));
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT length(CAST(mNote AS BLOB)), hex(mNote) FROM T WHERE acKey = 'k1'"),
            "12|6265666F7265006166746572\n");
}

TEST_F(DatasetSqliteTest, AChangeWithoutAStatementToWriteItIsRefused) {
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT acKey, acName FROM T ORDER BY acKey");
  dataset.Open();
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"lost");
  EXPECT_THROW(dataset.Post(), EDatabaseError);
  EXPECT_EQ(dataset.State(), dsEdit);
  dataset.Cancel();
  EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), u"one");
  EXPECT_EQ(Sqlite("SELECT acName FROM T WHERE acKey = 'k1'"), "one\n");
}

// A condition of FilterSQL is the server's: it joins the statement's own
// WHERE clause (an OR there keeps its meaning), its parameters are the
// dataset's, an open dataset reads its rows again, and SQL keeps its text.
TEST_F(DatasetSqliteTest, FilterSqlNarrowsTheStatementTheServerRuns) {
  Database.ExecSQL(u"INSERT INTO T (anQId, acKey, acName, anValue) VALUES (3, 'k3', 'three', 30), (4, 'k4', 'four', 40)");
  const String sql = u"SELECT acKey FROM T WHERE acKey = 'k1' OR anValue >= 20 ORDER BY acKey";
  TksDataset dataset(nullptr);
  OpenSql(dataset, sql);
  auto keys = [&dataset] {
    std::string seen;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) seen += StringToUtf8(dataset.Fields()[0]->AsString()) + " ";
    return seen;
  };
  EXPECT_EQ(keys(), "k1 k2 k3 k4 ");
  struct Case {
    const char16_t* Filter;
    const char* Keys;
  } cases[] = {
      {u"anValue > 10", "k2 k3 k4 "},
      {u"acKey <> 'k2' OR anValue IS NULL", "k1 k3 k4 "},
      {u"anValue < :top", "k1 k2 "},
      {u"", "k1 k2 k3 k4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    dataset.SetFilterSQL(c.Filter);
    if (TParam* top = dataset.Params().FindParam(u"top")) {
      top->SetAsInteger(30);
      dataset.Close();
      dataset.Open();
    }
    EXPECT_TRUE(dataset.Active());
    EXPECT_EQ(keys(), c.Keys);
    EXPECT_EQ(dataset.SQL(), sql);
  }
}

// An update object's statements write the changes in place of the
// dataset's own; once it is freed the dataset's own are run again.
TEST_F(DatasetSqliteTest, AnUpdateObjectsStatementsWriteTheChanges) {
  TksDataset dataset(nullptr);
  auto shared = std::make_unique<TMSUpdateSQL>(nullptr);
  shared->ModifySQL = u"UPDATE T SET acName = upper(:acName) WHERE acKey = :OLD_acKey";
  shared->DeleteSQL = u"UPDATE T SET anValue = -1 WHERE acKey = :OLD_acKey";
  dataset.SetUpdateObject(shared.get());
  OpenT(dataset);  // the dataset's own statements are generated too
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"ena");
  dataset.Post();
  dataset.Last();
  dataset.Delete();
  EXPECT_EQ(Sqlite("SELECT acKey, acName, anValue FROM T ORDER BY acKey"), "k1|ENA|10\nk2|two|-1\n");
  shared.reset();
  EXPECT_EQ(dataset.UpdateObject(), nullptr);
  dataset.First();
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"one");
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT acName FROM T WHERE acKey = 'k1'"), "one\n");
}

TEST_F(DatasetSqliteTest, IgnoredStatementsAreNotRun) {
  TksDataset dataset(nullptr);
  dataset.SetIgnoreSQL(StatementTypeBit(stDelete) | StatementTypeBit(stInsert));
  EXPECT_NE(dataset.RefreshOptions & RefreshOptionBit(roAfterInsert), 0u);
  OpenT(dataset);
  dataset.Delete();
  EXPECT_EQ(dataset.RecordCount(), 1);
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k9");
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT acKey FROM T ORDER BY acKey"), "k1\nk2\n");
}

TEST_F(DatasetSqliteTest, EachOpenIsReportedInPairsAndTheDefaultsHold) {
  TksDataset dataset(nullptr);
  EXPECT_TRUE(dataset.FetchAll());
  EXPECT_EQ(dataset.FetchRows, 25);
  EXPECT_EQ(dataset.CompressionLevel, TksCompressionLevel::clNormal);
  EXPECT_TRUE(dataset.Options.TrimFixedChar && dataset.Options.TrimVarChar);
  dataset.SetQueryRecCount(true);
  EXPECT_FALSE(dataset.QueryRecCount());
  dataset.SetFetchAll(false);  // no database that allows it
  EXPECT_TRUE(dataset.FetchAll());
  Database.SetAllowFetchAllFalse(true);
  dataset.SetDatabase(&Database);
  dataset.SetFetchAll(false);
  EXPECT_FALSE(dataset.FetchAll());

  std::vector<String> heard;
  Word stamps[2] = {1, 2};
  Database.LogProcedure = [&](TComponent* sender, const String& operation, const String& text, Word, Word stamp) {
    EXPECT_EQ(sender, &dataset);
    stamps[heard.size() % 2] = stamp;
    heard.push_back(operation + u"|" + text);
  };
  dataset.SetSQL(u"SELECT acKey FROM T");
  dataset.Open();
  EXPECT_EQ(heard, (std::vector<String>{u"Before Open|SELECT acKey FROM T", u"After Open|Records: 2"}));
  EXPECT_EQ(stamps[0], stamps[1]);
  dataset.Close();
  dataset.SetSQL(u"SELECT nothing FROM nowhere");
  EXPECT_THROW(dataset.Open(), Exception);
  EXPECT_FALSE(dataset.ControlsDisabled());  // enabled again after the failure
  Database.LogProcedure = nullptr;
}

// Every move is timed around the base's after-scroll step: one entry
// before the AfterScroll event, one after it with the row it reached.
TEST_F(DatasetSqliteTest, MovesAddTimingEntriesAroundAfterScroll) {
  TMeasureTime collector(mtkMeasure);
  auto scrollEntries = [&] {
    std::vector<String> got;
    for (const TMeasureTimeRecord& entry : collector.ListData())
      if (entry->MessageStr().starts_with(u"(DoAfterScroll)"))
        got.push_back(entry->MessageStr() + u"|" + entry->MessageDetail());
    return got;
  };
  TksDataset dataset(nullptr);
  std::vector<size_t> seenInEvent;
  dataset.AfterScroll = [&](TDataSet*) { seenInEvent.push_back(scrollEntries().size()); };
  OpenT(dataset);
  EXPECT_TRUE(scrollEntries().empty());
  dataset.Next();
  dataset.Next();  // meets the end: a scroll that stays on the last row
  dataset.First();
  dataset.SetRecNo(2);
  EXPECT_EQ(scrollEntries(), (std::vector<String>{
                                 u"(DoAfterScroll) |inherited", u"(DoAfterScroll) |RecNo=2/2",
                                 u"(DoAfterScroll) |inherited", u"(DoAfterScroll) |RecNo=2/2",
                                 u"(DoAfterScroll) |inherited", u"(DoAfterScroll) |RecNo=1/2",
                                 u"(DoAfterScroll) |inherited", u"(DoAfterScroll) |RecNo=2/2",
                             }));
  EXPECT_EQ(seenInEvent, (std::vector<size_t>{1, 3, 5, 7}));
}

TEST_F(DatasetSqliteTest, NamedDatasetsAreRegisteredUntilTheyGo) {
  auto named = std::make_unique<TksDataset>(nullptr);
  TksDataset unnamed(nullptr);
  named->SetName(u"qOrders");
  auto& list = DSetsList();
  EXPECT_NE(std::find(list.begin(), list.end(), named.get()), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), &unnamed), list.end());
  TDataSet* gone = named.get();
  named.reset();
  EXPECT_EQ(std::find(list.begin(), list.end(), gone), list.end());
  // A dataset of another kind leaves the registry when it is freed.
  auto table = std::make_unique<TVirtualTable>(nullptr);
  table->SetName(u"vtOther");
  RegisterExternalDataSet(table.get());
  EXPECT_NE(std::find(list.begin(), list.end(), table.get()), list.end());
  gone = table.get();
  table.reset();
  EXPECT_EQ(std::find(list.begin(), list.end(), gone), list.end());
}

TEST_F(DatasetSqliteTest, RebuiltFieldsKeepTheirSettingsAndFollowTheServer) {
  TksDataset dataset(nullptr);
  dataset.SetName(u"qT");
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT acKey, acName FROM T ORDER BY acKey");
  dataset.RebuildFields();
  ASSERT_EQ(dataset.FieldCount(), 2);
  dataset.FieldByName(u"acName")->SetDisplayLabel(u"Naziv");
  dataset.SetSQL(u"SELECT acKey, acName, anValue FROM T ORDER BY acKey");
  dataset.FieldNamesToUpperCase = true;
  dataset.RebuildFieldsBeforeOpen = true;
  dataset.Open();
  ASSERT_EQ(dataset.FieldCount(), 3);
  EXPECT_EQ(dataset.Fields()[2]->FieldName(), u"ANVALUE");
  EXPECT_EQ(dataset.Fields()[2]->Name(), u"qTANVALUE");
  EXPECT_EQ(dataset.FieldByName(u"ACNAME")->DisplayLabel(), u"Naziv");
  EXPECT_EQ(dataset.FieldByName(u"ANVALUE")->AsInteger(), 10);
}

TEST_F(DatasetSqliteTest, ADeleteTheServerRefusesGoesThroughTheProcessWideHook) {
  Database.ExecSQL(u"CREATE TABLE P (id INTEGER PRIMARY KEY)");
  Database.ExecSQL(u"CREATE TABLE C (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES P(id))");
  Database.ExecSQL(u"INSERT INTO P VALUES (1), (2)");
  Database.ExecSQL(u"INSERT INTO C VALUES (1, 1), (2, 2)");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id FROM P ORDER BY id");
  dataset.ViewUpdate().SetTableForUpdate(u"P");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.Open();
  EXPECT_THROW(dataset.Delete(), EDatabaseError);  // no hook: the error passes on

  TDataAction answer = daRetry;
  int asked = 0;
  TksDataset::DeleteErrorCheck = [&](TDataSet* sender, EDatabaseError&, TDataAction& action, bool, const String&) {
    EXPECT_EQ(sender, &dataset);
    EXPECT_EQ(action, daFail);
    action = answer;
    ++asked;
  };
  dataset.Delete();  // swallowed
  answer = daAbort;
  EXPECT_THROW(dataset.Delete(), EAbort);
  TksDataset::DeleteErrorCheckSuspended = true;
  EXPECT_THROW(dataset.Delete(), EDatabaseError);
  TksDataset::DeleteErrorCheckSuspended = false;
  TksDataset::DeleteErrorCheck = nullptr;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Sqlite("SELECT count(*) FROM P"), "2\n");
}

TEST_F(DatasetSqliteTest, AFieldsOwnTextHandlerReceivesTheFixedTextAndIsGivenBack) {
  FixedFormats formats;
  Lib()->Convert().SetFormatSettings(TFormatSettings::Slovene());
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT acKey, anAmount FROM T ORDER BY acKey");
  dataset.RebuildFields();  // persistent fields, which keep a handler of their own
  TField* amount = dataset.FieldByName(u"anAmount");
  std::vector<String> heard;
  amount->OnSetText = [&](TField*, const String& text) { heard.push_back(text); };
  dataset.Open();
  dataset.Edit();
  amount->SetText(u"(1.234,5)");
  EXPECT_EQ(heard, std::vector<String>{u"-1234,5"});
  dataset.Cancel();
  dataset.Close();
  amount->SetText(u"7");  // closed: the field's own handler again, unfixed
  EXPECT_EQ(heard, (std::vector<String>{u"-1234,5", u"7"}));
}

}  // namespace

// SQLite's driver reports a blob column as binary of 255 bytes: its values
// are read whole, past the first rows and in the blocks after them.
TEST_F(DatasetSqliteTest, ABlobColumnIsReadWholeWhateverSizeTheDriverReports) {
  Database.ExecSQL(u"CREATE TABLE B (id INTEGER, b blob, v varbinary(4))");
  EXPECT_EQ(Sqlite("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                   "INSERT INTO B SELECT i, randomblob(i * 20), x'0102' FROM n"),
            "");
  TksDataset dataset(nullptr);
  OpenSql(dataset, u"SELECT id, b, v FROM B ORDER BY id");
  EXPECT_EQ(dataset.FieldByName(u"b")->DataType(), ftBlob);
  EXPECT_EQ(dataset.FieldByName(u"v")->DataType(), ftVarBytes);
  std::string got;
  for (; !dataset.Eof(); dataset.Next()) {
    for (Byte b : dataset.FieldByName(u"b")->AsBytes()) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      got += hex;
    }
    got += "|" + std::to_string(dataset.FieldByName(u"v")->AsBytes().size()) + "\n";
  }
  EXPECT_EQ(got, Sqlite("SELECT hex(b) || '|' || length(v) FROM B ORDER BY id"));

  // A declared width the driver holds the column to stays a width: a longer
  // value stops the open with a clear error, never cut.
  EXPECT_EQ(Sqlite("UPDATE B SET v = x'0102030405' WHERE id = 30"), "");
  dataset.Close();
  try {
    dataset.Open();
    ADD_FAILURE() << "a value longer than its column was taken";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"longer than its"), String::npos) << StringToUtf8(e.Message());
  }
}

// A worker thread's connection of the pool is connected by the dataset's
// first use, for an open and for an execute alike.
TEST_F(DatasetSqliteTest, ADatasetOnAWorkerThreadConnectsItsThreadsConnection) {
  Integer rows = -1;
  std::string failure;
  std::thread([&] {
    try {
      TksDataset change(nullptr);
      change.SetDatabase(&Database);
      change.SetSQL(u"UPDATE T SET anValue = 11 WHERE acKey = 'k1'");
      change.Execute();
      TksDataset dataset(nullptr);
      dataset.SetDatabase(&Database);
      dataset.SetSQL(u"SELECT anValue FROM T ORDER BY acKey");
      dataset.Open();
      rows = dataset.RecordCount();
      if (dataset.Fields()[0]->AsInteger() != 11) failure = "the worker's change is not read";
    } catch (const Exception& e) {
      failure = StringToUtf8(e.Message());
    }
  }).join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(rows, 2);
}

// Rows past the first few come in blocks and go straight into the record
// store: every kind of column keeps its value exactly, SQLite's UTF-8
// texts whatever their characters, and nulls stay null. (SQLite's driver
// reports its decimals as VARCHAR; the PostgreSQL suite reads those.)
TEST_F(DatasetSqliteTest, EveryKindOfColumnReadInBlocksKeepsItsValue) {
  Database.ExecSQL(
      u"CREATE TABLE K (n INTEGER, i INTEGER, s SMALLINT, b BIGINT, f BIT, d DOUBLE, m DECIMAL(19,4), "
      u"day DATE, at TIMESTAMP, a VARCHAR(20), w VARCHAR(20))");
  EXPECT_EQ(Sqlite("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                   "INSERT INTO K SELECT i, -5 * i, 300, 9007199254740993, 1, 2.5, '12345.6789', '2024-02-29', "
                   "'2024-02-29 13:45:10.250', 'Žabe čez cesto', 'Ωμέγα €' FROM n; "
                   "INSERT INTO K (n) VALUES (31)"),
            "");
  TksDataset dataset(nullptr);
  OpenSql(dataset, u"SELECT * FROM K ORDER BY n");
  ASSERT_EQ(dataset.RecordCount(), 31);
  TDateTime at = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 2, 29, 13, 45, 10, 250, at));
  for (; !dataset.Eof(); dataset.Next()) {
    SCOPED_TRACE(dataset.RecNo());
    auto field = [&](const char16_t* name) { return dataset.FieldByName(name); };
    if (dataset.RecNo() == 31) {
      for (TField* f : dataset.Fields())
        if (f->FieldName() != u"n") {
          EXPECT_TRUE(f->IsNull()) << StringToUtf8(f->FieldName());
        }
      continue;
    }
    EXPECT_EQ(field(u"i")->AsInteger(), -5 * dataset.RecNo());
    EXPECT_EQ(field(u"s")->AsInteger(), 300);
    EXPECT_EQ(field(u"b")->AsLargeInt(), 9007199254740993LL);
    EXPECT_TRUE(field(u"f")->AsBoolean());
    EXPECT_EQ(field(u"d")->AsFloat(), 2.5);
    EXPECT_EQ(field(u"m")->AsString(), u"12345.6789");
    EXPECT_EQ(field(u"day")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(field(u"at")->AsDateTime(), at);
    EXPECT_EQ(field(u"a")->AsString(), u"Žabe čez cesto");
    EXPECT_EQ(field(u"w")->AsString(), u"Ωμέγα €");
  }
}

// With the trace on, an open writes its "BeforeOpen" and "AfterOpen" rows;
// an error row of a dataset, a script or a procedure says which table,
// statement or procedure it was; the log's preview is the host's form.
TEST_F(DatasetSqliteTest, TheLogTracesOpensDetailsErrorsAndShowsItsPreview) {
  QZN_LOGNAME = "/tmp/folvane-details-test.log";
  lSQLtrace = true;
  _trace = true;
  TksDataset dataset(nullptr);
  OpenT(dataset);
  _trace = false;
  TksScript script(nullptr);
  script.SetSQL(u"DELETE FROM T");
  TksStoredProc procedure(nullptr);
  procedure.SetStoredProcName(u"pQZ_Move");
  const EDatabaseError failure(u"refused");
  FillError(&failure, &dataset, u"Post", u"");
  FillError(&failure, &script, u"Execute", u"");
  FillError(&failure, &procedure, u"ExecProc", u"seen twice");
  lSQLtrace = false;
  TksLog* log = LogGetActive();
  ASSERT_NE(log, nullptr);
  std::vector<std::string> rows;
  for (const String& row : log->Buffer()) rows.push_back(StringToUtf8(row));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_NE(rows[0].find("'BeforeOpen','SQL --> SELECT * FROM T ORDER BY acKey'"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("'AfterOpen','SQL --> SELECT * FROM T ORDER BY acKey'"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("'refused','TableName --> T\r\nSQL --> SELECT * FROM T ORDER BY acKey'"),
            std::string::npos)
      << rows[2];
  EXPECT_NE(rows[3].find("'SQL --> DELETE FROM T'"), std::string::npos) << rows[3];
  EXPECT_NE(rows[4].find("'SP name --> pQZ_Move\r\nBug Report --> seen twice'"), std::string::npos) << rows[4];

  try {
    log->GetPreviewForm(nullptr);
    ADD_FAILURE() << "a preview without a registered form";
  } catch (const Exception& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Internal error: Log preview form not registered");
  }
  struct Preview : IksLogPreview {
    std::string* Shown;
    explicit Preview(std::string* shown) : Shown(shown) {}
    void SetCaption(const String& caption) override { *Shown += StringToUtf8(caption) + "|"; }
    void Show() override { *Shown += "shown"; }
  };
  std::string shown;
  _LogPreview = [&shown](TComponent*) { return new Preview(&shown); };
  log->Show();
  _LogPreview = nullptr;
  EXPECT_EQ(shown, "/tmp/folvane-details-test.log|shown");
  QZN_LOGNAME.clear();
  ksLogInitialize();
  EXPECT_EQ(LogGetActive(), nullptr);
}

// A script's macros are the "&name" items of its text, found by name
// without regard to case; a value set through one is what the server runs.
TEST_F(DatasetSqliteTest, AScriptsMacrosAreItsTextsAndTheirValuesRun) {
  TksScript script(nullptr);
  script.SetDatabase(&Database);
  script.SetSQL(u"CREATE TABLE &Name (&Cols)");
  TksMacros* macros = script.Macros();
  ASSERT_NE(macros, nullptr);
  ASSERT_EQ(macros->Count(), 2);
  EXPECT_EQ(StringToUtf8(macros->Items(1).Name()), "Cols");
  script.MacroByName(u"name")->SetValue(u"Made");
  script.SetMacro(u"COLS", u"x INTEGER, y TEXT");
  EXPECT_EQ(StringToUtf8(script.FindMacro(u"cols")->Value()), "x INTEGER, y TEXT");
  EXPECT_EQ(script.FindMacro(u"none"), nullptr);
  EXPECT_THROW(script.MacroByName(u"none"), EDatabaseError);
  script.Execute();
  EXPECT_EQ(Sqlite("SELECT sql FROM sqlite_master WHERE name = 'Made'"), "CREATE TABLE Made (x INTEGER, y TEXT)\n");
  EXPECT_FALSE(script.Debug());
  script.SetDebug(true);
  EXPECT_TRUE(script.Debug());

  // A dataset's macros likewise.
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT &What FROM T ORDER BY acKey");
  ASSERT_EQ(dataset.Macros().Count(), 1);
  dataset.MacroByName(u"what").SetValue(u"acName AS n");
  dataset.Open();
  EXPECT_EQ(StringToUtf8(dataset.FieldByName(u"n")->AsString()), "one");
  EXPECT_EQ(StringToUtf8(dataset.FindMacro(u"WHAT")->Value()), "acName AS n");
  EXPECT_THROW(dataset.MacroByName(u"none"), EDatabaseError);

  // A script made for another server has no query: no macros, no debug.
  Database.SetConnectionType(ctOra);
  TksScript* other = CreateScript(Database, nullptr);
  other->SetDebug(true);
  EXPECT_EQ(other->Macros(), nullptr);
  EXPECT_EQ(other->MacroByName(u"x"), nullptr);
  EXPECT_FALSE(other->Debug());
}

}  // namespace dataset_sqlite_test

namespace dataset_sqlite_test {

// A column named with a blank posts through the generated statements (its
// name quoted, its parameter too), and the text and XML exchange files
// bring '' memos and blobs back to the server as '', apart from NULL.
TEST_F(DatasetSqliteTest, ExchangeFilesBringEmptyMemosAndBlobsAndOddNamesToTheServer) {
  Database.ExecSQL(u"CREATE TABLE U (id INTEGER PRIMARY KEY, \"Unit Price\" INTEGER, mNote TEXT, bData BLOB)");
  TksDataset dataset(nullptr);
  auto open = [&] {
    dataset.Close();
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT * FROM U ORDER BY id");
    dataset.ViewUpdate().SetTableForUpdate(u"U");
    dataset.ViewUpdate().SetPrimaryFields(u"id;Unit Price");
    dataset.Open();
  };
  open();
  TempFolder dir;
  std::ofstream(dir.PathOf("rows.txt"), std::ios::binary) << "<header>;'id';'Unit Price';'mNote';'bData'\r\n"
                                                             "1;1;3;'';''\r\n"
                                                             "2;2;4;NULL;NULL\r\n"
                                                             "3;3;5;'eAA=';'AAE='\r\n";  // a memo's UTF-16 and a blob's bytes as Base64
  const TTextImportResult result = TdbFunctions::ImportDatasetFromTxt(&dataset, dir.File("rows.txt"), u';');
  EXPECT_EQ(result.Skipped(), 0) << StringToUtf8(result.FirstSkipReason);
  const std::string want = "1|3|''|X''\n2|4|NULL|NULL\n3|5|'x'|X'0001'\n";
  const std::string query = "SELECT id, [Unit Price], quote(mNote), quote(bData) FROM U ORDER BY id";
  EXPECT_EQ(Sqlite(query), want);

  // An edit and a delete find the row by the odd key.
  open();
  ASSERT_TRUE(dataset.Locate(u"id", Variant(3), 0));
  dataset.Edit();
  dataset.FieldByName(u"Unit Price")->SetAsInteger(6);
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT [Unit Price] FROM U WHERE id = 3"), "6\n");
  dataset.Delete();
  EXPECT_EQ(Sqlite("SELECT count(*) FROM U"), "2\n");

  // The XML file, written from the server's rows and read back into the
  // emptied table.
  const std::string kept = Sqlite(query);
  ASSERT_TRUE(TdbFunctions::ExportDatasetToXML(&dataset, dir.File("rows.xml"), u"ROWS"))
      << StringToUtf8(TdbFunctions::LastExchangeError());
  EXPECT_EQ(Sqlite("DELETE FROM U"), "");
  open();
  TdbFunctions::ImportDatasetFromXML(&dataset, dir.File("rows.xml"));
  EXPECT_EQ(Sqlite(query), kept);
  EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()), "");
}

}  // namespace dataset_sqlite_test

namespace dataset_sqlite_test {

// Settings that act: without ParamCheck a ":x" is text the server gets as it
// is; a unidirectional dataset refuses to go back to its first row; the
// dataset's LocalMasterDetail and its option of that name are one value.
TEST_F(DatasetSqliteTest, ParamCheckUniDirectionalAndLocalMasterDetailAct) {
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT acKey, ':x' || acName AS tagged FROM T WHERE acKey <> :x ORDER BY acKey");
  EXPECT_EQ(dataset.Params().Count(), 1);
  dataset.ParamByName(u"x").SetValue(Variant(String(u"k1")));
  dataset.Open();
  EXPECT_EQ(dataset.RecordCount(), 1);
  dataset.Close();
  dataset.ParamCheck = false;
  // The text reaches SQLite with its ":x", which the driver then finds
  // unbound (what is sent is on the recording driver's record too).
  dataset.SetSQL(u"SELECT count(*) AS n FROM T WHERE :x IS NULL");
  EXPECT_EQ(dataset.Params().Count(), 0);
  EXPECT_THROW(dataset.Open(), Exception);
  // Turned on again, the same text has its parameter back.
  dataset.ParamCheck = true;
  dataset.SetSQL(u"SELECT acKey FROM T WHERE acKey <> :x");
  EXPECT_EQ(dataset.Params().Count(), 1);

  TksDataset forward(nullptr);
  forward.UniDirectional = true;
  OpenSql(forward, u"SELECT acKey FROM T ORDER BY acKey");
  forward.First();  // still on the first row: allowed
  forward.Next();
  EXPECT_EQ(StringToUtf8(forward.FieldByName(u"acKey")->AsString()), "k2");
  EXPECT_THROW(forward.First(), EDatabaseError);
  forward.Close();
  forward.Open();
  forward.Last();
  EXPECT_THROW(forward.First(), EDatabaseError);
  forward.UniDirectional = false;
  forward.First();
  EXPECT_EQ(StringToUtf8(forward.FieldByName(u"acKey")->AsString()), "k1");

  TksDataset detail(nullptr);
  detail.Options.LocalMasterDetail = true;
  EXPECT_TRUE(detail.LocalMasterDetail);
  detail.LocalMasterDetail = false;
  EXPECT_FALSE(detail.Options.LocalMasterDetail);
}

}  // namespace dataset_sqlite_test
