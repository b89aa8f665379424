// The database component's dataset on PostgreSQL through psqlODBC: the same
// generated statements in a real session, the identity of a new row, and a
// commit the server refuses.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "platform/db/DataSource.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/temp_folder.h"

namespace dataset_postgres_test {

namespace {

String DatasetDialect(const String& sql) {
  std::string text = StringToUtf8(PostgresDialect(sql));
  static const std::regex getDate(R"(GetDate\(\))", std::regex::icase);
  static const std::regex identity(R"(@@IDENTITY)", std::regex::icase);
  text = std::regex_replace(text, getDate, "now()");
  text = std::regex_replace(text, identity, "lastval()");
  if (text.find("serverproperty('ProductVersion')") != std::string::npos) text = "SELECT 8";
  return Utf8ToString(text);
}

class DatasetPostgresTest : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(DatasetDialect);
    Database.ConnectString = Server->ConnectionString();
    Database.Connect();
    Database.ExecSQL(
        u"DROP TABLE IF EXISTS c; DROP TABLE IF EXISTS p; DROP TABLE IF EXISTS t; "
        u"CREATE TABLE t (anQId SERIAL, acKey VARCHAR(10) NOT NULL, acName VARCHAR(40), anValue INTEGER, "
        u"adTimeChg TIMESTAMP, anUserChg INTEGER); "
        u"INSERT INTO t (acKey, acName, anValue) VALUES ('k1', 'one', 10), ('k2', 'two', 20)");
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  TksDatabase Database{nullptr};
};

TEST_F(DatasetPostgresTest, OpenEditInsertDeleteAndRefreshInARealSession) {
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT * FROM t ORDER BY acKey");
  dataset.ViewUpdate().SetTableForUpdate(u"t");
  dataset.ViewUpdate().SetPrimaryFields(u"acKey");
  dataset.Open();
  ASSERT_EQ(dataset.RecordCount(), 2);

  dataset.Edit();
  dataset.FieldByName(u"anValue")->SetAsInteger(11);
  dataset.Post();
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k3");
  dataset.FieldByName(u"acName")->SetAsString(u"tri \u010D");
  dataset.Post();
  EXPECT_EQ(dataset.FieldByName(u"anqid")->AsInteger(), 3);
  ASSERT_TRUE(dataset.Locate(u"acKey", Variant(String(u"k2")), 0));
  dataset.Delete();
  EXPECT_EQ(Server->Psql("SELECT anqid, ackey, acname, anvalue, adtimechg IS NOT NULL FROM t ORDER BY ackey"),
            "1|k1|one|11|t\n3|k3|tri \xC4\x8D||t\n");

  Server->Psql("UPDATE t SET acname = 'ena' WHERE ackey = 'k1'");
  dataset.Refresh();
  dataset.First();
  EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), u"ena");
}

TEST_F(DatasetPostgresTest, ARefusedCommitAfterAPostRollsBackAndRaises) {
  Database.ExecSQL(
      u"CREATE TABLE p (id INTEGER PRIMARY KEY); "
      u"CREATE TABLE c (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, pid FROM c");
  dataset.ViewUpdate().SetTableForUpdate(u"c");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.AutoTransactOnPost = true;
  std::vector<bool> reports;
  dataset.AfterPostEx = [&](TDataSet*, bool fromError) { reports.push_back(fromError); };
  dataset.Open();
  dataset.Append();
  dataset.FieldByName(u"id")->SetAsInteger(1);
  dataset.FieldByName(u"pid")->SetAsInteger(99);
  EXPECT_THROW(dataset.Post(), Exception);
  EXPECT_EQ(reports, std::vector<bool>{true});
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM c"), "0\n");
  EXPECT_EQ(dataset.State(), dsInsert);  // the row waits for another try
  // The session goes on: the next post is committed.
  Database.ExecSQL(u"INSERT INTO p VALUES (99)");
  dataset.Post();
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  EXPECT_EQ(Server->Psql("SELECT id, pid FROM c"), "1|99\n");
}

// With the fields' names upper-cased, the generated statements still name
// each column as the server reported it: PostgreSQL's columns are lower
// case, and a quoted upper-case name names no column there.
TEST_F(DatasetPostgresTest, UpperCasedFieldNamesPostToTheServersColumns) {
  Database.ExecSQL(u"DROP TABLE IF EXISTS t13; CREATE TABLE t13 (id INTEGER PRIMARY KEY, v INTEGER, "
                   u"\"Mixed\" VARCHAR(10)); INSERT INTO t13 VALUES (1, 10, 'a')");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.FieldNamesToUpperCase = true;
  dataset.SetSQL(u"SELECT id, v, \"Mixed\" FROM t13");
  dataset.ViewUpdate().SetTableForUpdate(u"t13");
  dataset.ViewUpdate().SetPrimaryFields(u"ID");
  dataset.Open();
  ASSERT_NE(dataset.FindField(u"MIXED"), nullptr);
  EXPECT_EQ(dataset.Fields()[0]->FieldName(), u"ID");
  dataset.Edit();
  dataset.FieldByName(u"V")->SetAsInteger(11);
  dataset.FieldByName(u"MIXED")->SetAsString(u"b");
  dataset.Post();
  dataset.Append();
  dataset.FieldByName(u"ID")->SetAsInteger(2);
  dataset.FieldByName(u"MIXED")->SetAsString(u"c");
  dataset.Post();
  dataset.First();
  dataset.Delete();
  EXPECT_EQ(Server->Psql("SELECT id, v, \\\"Mixed\\\" FROM t13 ORDER BY id"), "2||c\n");
}

// PostgreSQL keeps no NUL in a text, and its driver ends a text at the
// first one while the post reports success: a memo holding one is refused
// naming its field, and the row on the server stays as it was.
TEST_F(DatasetPostgresTest, AMemoHoldingANulIsRefusedNamingItsField) {
  Database.ExecSQL(u"DROP TABLE IF EXISTS m; CREATE TABLE m (id INTEGER PRIMARY KEY, note TEXT); "
                   u"INSERT INTO m VALUES (1, 'old')");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, note FROM m");
  dataset.ViewUpdate().SetTableForUpdate(u"m");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.Open();
  ASSERT_TRUE(dataset.FieldByName(u"note")->IsBlob());
  dataset.Edit();
  dataset.FieldByName(u"note")->SetAsString(String(u"before\0after", 12));
  try {
    dataset.Post();
    FAIL() << "a memo cut at its NUL was posted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"Field 'note' cannot hold a text with a NUL character (character 7)"), String::npos)
        << e.what();
  }
  dataset.Cancel();
  EXPECT_EQ(Server->Psql("SELECT note FROM m"), "old\n");
}

// A post the server refuses and a delete it refuses reach the dataset's
// error events with the server's own message; the answer decides: retry
// (after the cause is mended), abort silently, or let the failure pass on.
// Inside the host's transaction, a read-back that fails takes the write
// with it only when it ends the transaction: a refused statement does not
// (the driver rolls back that statement alone), so the post says the row
// is written and the commit keeps it once; a link that breaks does, so the
// post fails with the row still in insert state, and after the host's
// rollback the next post writes it once.
TEST_F(DatasetPostgresTest, APostWhoseReadBackFailsInTheHostsTransactionTellsWhetherTheRowIsWritten) {
  for (const bool linkBreaks : {false, true}) {
    SCOPED_TRACE(linkBreaks ? "the link breaks" : "the statement is refused");
    bool readBackFails = true;
    SetMSSqlRewrite([&](const String& sql) {
      if (!readBackFails || !sql.starts_with(u"select ") || sql.find(u" where ") == String::npos)
        return DatasetDialect(sql);
      if (!linkBreaks) return String(u"SELECT * FROM NoSuchTable");
      Server->Stop();
      return DatasetDialect(sql);
    });
    const String key = linkBreaks ? u"k4" : u"k3";
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT acKey, acName FROM t ORDER BY acKey");
    dataset.ViewUpdate().SetTableForUpdate(u"t");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.RefreshOptions = RefreshOptionBit(roAfterInsert);
    dataset.Open();
    const Integer before = dataset.RecordCount();
    Database.StartTransact();
    dataset.Append();
    dataset.FieldByName(u"acKey")->SetAsString(key);
    String message = u"no error";
    try {
      dataset.Post();
    } catch (const EDatabaseError& e) {
      message = e.Message();
    }
    readBackFails = false;
    EXPECT_EQ(message.starts_with(u"The row was written"), !linkBreaks) << StringToUtf8(message);
    if (!linkBreaks) {
      EXPECT_EQ(dataset.State(), dsBrowse);
      Database.Commit();
    } else {
      ASSERT_TRUE(Server->Start());
      EXPECT_EQ(dataset.State(), dsInsert);
      Database.RollBack();
      dataset.Post();
    }
    EXPECT_EQ(dataset.RecordCount(), before + 1);
    EXPECT_EQ(Server->Psql("SELECT count(*) FROM t WHERE ackey = '" + StringToUtf8(key) + "'"), "1\n");
  }
}

TEST_F(DatasetPostgresTest, RefusedPostsAndDeletesReachTheErrorEvents) {
  Database.ExecSQL(
      u"CREATE TABLE p (id INTEGER PRIMARY KEY, name VARCHAR(10) NOT NULL); "
      u"CREATE TABLE c (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES p(id)); "
      u"INSERT INTO p VALUES (1, 'one'), (2, 'two'); INSERT INTO c VALUES (10, 1)");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, name FROM p ORDER BY id");
  dataset.ViewUpdate().SetTableForUpdate(u"p");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.Open();
  std::vector<std::string> heard;
  TDataAction answer = daFail;
  std::function<void()> mend;
  auto listen = [&](TDataSet* sender, EDatabaseError& error, TDataAction& action) {
    EXPECT_EQ(sender, &dataset);
    EXPECT_EQ(action, daFail);
    heard.push_back(StringToUtf8(error.Message()));
    action = answer;
    if (mend) mend();
  };
  dataset.OnPostError = listen;
  dataset.OnDeleteError = listen;
  const auto contains = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };

  // A name the column refuses (null): failed, aborted, then retried once mended.
  dataset.Edit();
  dataset.FieldByName(u"name")->Clear();
  EXPECT_THROW(dataset.Post(), EDatabaseError);
  answer = daAbort;
  EXPECT_THROW(dataset.Post(), EAbort);
  EXPECT_EQ(dataset.State(), dsEdit);
  answer = daRetry;
  mend = [&] { dataset.FieldByName(u"name")->SetAsString(u"uno"); };
  dataset.Post();
  EXPECT_EQ(dataset.State(), dsBrowse);
  ASSERT_EQ(heard.size(), 3u);
  for (const std::string& message : heard) EXPECT_TRUE(contains(message, "null")) << message;
  EXPECT_EQ(Server->Psql("SELECT name FROM p ORDER BY id"), "uno\ntwo\n");

  // A parent row its child still names: aborted (the row stays), then
  // retried once the child is gone.
  heard.clear();
  mend = nullptr;
  answer = daAbort;
  dataset.First();
  EXPECT_THROW(dataset.Delete(), EAbort);
  EXPECT_EQ(dataset.RecordCount(), 2);
  answer = daRetry;
  mend = [&] { Server->Psql("DELETE FROM c"); };
  dataset.Delete();
  ASSERT_EQ(heard.size(), 2u);
  for (const std::string& message : heard) EXPECT_TRUE(contains(message, "foreign key")) << message;
  EXPECT_EQ(dataset.RecordCount(), 1);
  EXPECT_EQ(Server->Psql("SELECT id FROM p"), "2\n");
}

}  // namespace

// Decimals and wide texts in the blocks after the first rows go straight
// into the store exactly; a null stays null.
TEST_F(DatasetPostgresTest, DecimalsAndWideTextsReadInBlocksKeepTheirValues) {
  Database.ExecSQL(
      u"DROP TABLE IF EXISTS k; CREATE TABLE k (n INTEGER, m NUMERIC(19,4), w VARCHAR(20)); "
      u"INSERT INTO k SELECT i, -123456789012345 - i / 10000.0, 'Ωμέγα € ' || i FROM generate_series(1, 30) AS s(i); "
      u"INSERT INTO k (n) VALUES (31)");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT n, m, w FROM k ORDER BY n");
  dataset.Open();
  ASSERT_EQ(dataset.RecordCount(), 31);
  EXPECT_EQ(dataset.FieldByName(u"m")->DataType(), ftFMTBcd);
  EXPECT_EQ(dataset.FieldByName(u"w")->DataType(), ftWideString);
  for (; !dataset.Eof(); dataset.Next()) {
    const Integer n = dataset.RecNo();
    SCOPED_TRACE(n);
    if (n == 31) {
      EXPECT_TRUE(dataset.FieldByName(u"m")->IsNull());
      EXPECT_TRUE(dataset.FieldByName(u"w")->IsNull());
      continue;
    }
    const String digits = IntToStr(10000 + n).substr(1);
    EXPECT_EQ(BcdToStr(dataset.FieldByName(u"m")->AsVariant().AsBcd()),
              BcdToStr(StrToBcd(u"-123456789012345." + digits)));
    EXPECT_EQ(dataset.FieldByName(u"w")->AsString(), u"Ωμέγα € " + IntToStr(n));
  }
}

// A detail follows its master row through the parameter its statement
// names: the server gives the rows of each master row; with a delay the
// statement runs when the timer fires; with LocalMasterDetail all rows are
// read once and filtered here.
TEST_F(DatasetPostgresTest, ADetailFollowsItsMasterRowThroughItsParameter) {
  Database.ExecSQL(
      u"CREATE TABLE p (id INTEGER PRIMARY KEY, name VARCHAR(10)); "
      u"CREATE TABLE c (id INTEGER PRIMARY KEY, pid INTEGER, note VARCHAR(10)); "
      u"INSERT INTO p VALUES (1, 'one'), (2, 'two'), (3, 'three'); "
      u"INSERT INTO c VALUES (10, 1, 'a'), (11, 1, 'b'), (20, 2, 'c')");
  TksDataset master(nullptr);
  master.SetDatabase(&Database);
  master.SetSQL(u"SELECT * FROM p ORDER BY id");
  master.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&master);
  auto notes = [](TksDataset& detail) {
    std::string text;
    for (detail.First(); !detail.Eof(); detail.Next()) text += StringToUtf8(detail.FieldByName(u"note")->AsString());
    return text;
  };

  TksDataset detail(nullptr);
  detail.SetDatabase(&Database);
  detail.SetSQL(u"SELECT * FROM c WHERE pid = :pid ORDER BY id");
  detail.SetMasterSource(&source);
  detail.SetMasterFields(u"id");
  detail.SetDetailFields(u"pid");
  detail.Open();
  EXPECT_FALSE(detail.UseLocalMasterDetailFilter());
  EXPECT_EQ(notes(detail), "ab");
  master.Next();
  EXPECT_EQ(notes(detail), "c");
  master.Next();
  EXPECT_EQ(notes(detail), "");
  EXPECT_TRUE(detail.Active());

  detail.SetDetailDelay(200);
  master.First();
  EXPECT_TRUE(detail.DetailRefreshTimer()->Enabled());
  EXPECT_EQ(notes(detail), "");  // still the rows of the row before
  detail.RefreshDetail();         // what the timer does when it fires
  EXPECT_EQ(notes(detail), "ab");

  TksDataset local(nullptr);
  local.SetDatabase(&Database);
  local.SetSQL(u"SELECT * FROM c ORDER BY id");
  local.LocalMasterDetail = true;
  local.SetMasterSource(&source);
  local.SetMasterFields(u"id");
  local.SetDetailFields(u"pid");
  local.Open();
  EXPECT_TRUE(local.UseLocalMasterDetailFilter());
  EXPECT_EQ(notes(local), "ab");
  master.Next();
  EXPECT_EQ(notes(local), "c");
  detail.SetMasterSource(nullptr);
  local.SetMasterSource(nullptr);
}

// Rows written by the text and XML exchange from one table and read into
// another whose key column has a blank in its name: each row is posted
// through the generated statements (the name quoted, its parameter too),
// and '' memos and blobs arrive as '', apart from NULL.
TEST_F(DatasetPostgresTest, ExchangeFilesBringEmptyMemosAndBlobsAndOddNamesToTheServer) {
  Database.ExecSQL(
      u"DROP TABLE IF EXISTS src; DROP TABLE IF EXISTS u; "
      u"CREATE TABLE src (id INTEGER PRIMARY KEY, \"Unit Price\" INTEGER, mnote TEXT, bdata BYTEA); "
      u"INSERT INTO src VALUES (1, 3, '', '\\x'), (2, 4, NULL, NULL), (3, 5, 'x', '\\x0001'); "
      u"CREATE TABLE u (LIKE src)");
  TksDataset source(nullptr);
  source.SetDatabase(&Database);
  source.SetSQL(u"SELECT * FROM src ORDER BY id");
  source.Open();
  TempFolder dir;
  ASSERT_TRUE(TdbFunctions::ExportDatasetToTXT(&source, dir.File("rows.txt"), u';'));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToXML(&source, dir.File("rows.xml"), u"ROWS"))
      << StringToUtf8(TdbFunctions::LastExchangeError());
  // (The psql helper's shell would take a double quote: the odd name is
  // read by the star.)
  const std::string query = "SELECT *, quote_nullable(mnote), quote_nullable(encode(bdata, 'hex')) FROM %s ORDER BY id";
  const std::string want = Server->Psql(std::string(query).replace(query.find("%s"), 2, "src"));
  ASSERT_EQ(want, "1|3||\\x|''|''\n2|4|||NULL|NULL\n3|5|x|\\x0001|'x'|'0001'\n");
  for (const char* file : {"rows.txt", "rows.xml"}) {
    SCOPED_TRACE(file);
    Server->Psql("DELETE FROM u");
    TksDataset target(nullptr);
    target.SetDatabase(&Database);
    target.SetSQL(u"SELECT * FROM u ORDER BY id");
    target.ViewUpdate().SetTableForUpdate(u"u");
    target.ViewUpdate().SetPrimaryFields(u"Unit Price");
    target.Open();
    if (std::string_view(file).ends_with(".txt")) {
      EXPECT_EQ(TdbFunctions::ImportDatasetFromTxt(&target, dir.File(file), u';').Skipped(), 0)
          << StringToUtf8(TdbFunctions::LastExchangeError());
    } else {
      TdbFunctions::ImportDatasetFromXML(&target, dir.File(file));
    }
    EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()), "");
    EXPECT_EQ(Server->Psql(std::string(query).replace(query.find("%s"), 2, "u")), want);
    // An edit and a delete find their row by the key of the odd name.
    ASSERT_TRUE(target.Locate(u"id", Variant(3), 0));
    target.Edit();
    target.FieldByName(u"Unit Price")->SetAsInteger(6);
    target.Post();
    target.First();
    target.Delete();
    EXPECT_EQ(Server->Psql("SELECT * FROM u ORDER BY id"), "2|4||\n3|6|x|\\x0001\n");
  }
}

}  // namespace dataset_postgres_test
