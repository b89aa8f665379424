// What a user types reaches SQLite as typed, through the database
// component's dataset: an empty text is not null, a write that meets no row
// is not a success, fixed-width texts are trimmed as set, and any character
// goes through. Every write is read back with the sqlite3 command.
#include <gtest/gtest.h>

#include "component/ksdatabase/ksScript.h"
#include "tests/ksdatabase/dataset_values_cases.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace dataset_values_sqlite_test {

namespace {

using namespace dataset_values;

const String Text = u"\u010Ce\u0161tina \u4E2D\u6587 \U0001F600";
const std::string Utf8 = "\xC4\x8C" "e\xC5\xA1tina \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";

class DatasetValuesSqliteTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    ConnectDatabase(Database);
    Database.ExecSQL(TableDefinition);
    Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k1', 'one')");
  }

  TServerSide Side() const { return {[this](const std::string& sql) { return Sqlite(sql); }, "quote"}; }

  TksDatabase Database{nullptr};
};

TEST_F(DatasetValuesSqliteTest, ATextLongerThanItsColumnIsRefusedNamingTheFieldAndItsSize) {
  ExpectATextTooLongRefused(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, ColumnsNamedByKeywordsArePostedRefreshedAndDeleted) {
  ExpectColumnsNamedByKeywordsWork(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, AnEmptyTextAndNullAreDifferentValuesBothWaysOnTextAndMemo) {
  ExpectEmptyTextAndNullApart(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, AnUpdateOrDeleteThatMeetsNoRowRaisesWithStrictUpdateAndTheRowStaysInEdit) {
  ExpectLostUpdateAndDeleteRaise(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, FixedAndVariableTextsAreTrimmedAsTheOptionsSay) {
  ExpectTrimmingAsTheOptionsSay(Database, Side());
}

// Czech, Chinese and emoji through SQLite's driver, which has no
// wide-character entry points: statement texts of ExecSQL and of a script,
// values a dataset posts and the text values it reads keep every
// character. (A memo is 8-bit, as a server's text column.)
TEST_F(DatasetValuesSqliteTest, ExecSqlAScriptAndADatasetKeepEveryCharacter) {
  Database.ExecSQL(u"CREATE TABLE u (id INTEGER PRIMARY KEY, v VARCHAR(40), m TEXT)");
  Database.ExecSQL(u"INSERT INTO u VALUES (1, '" + Text + u"', '" + Text + u"')");
  TksScript script(nullptr);
  script.SetDatabase(&Database);
  script.SetSQL(u"INSERT INTO u VALUES (2, '" + Text + u"', NULL);\r\nINSERT INTO u VALUES (3, '" + Text + u"', NULL);");
  script.Execute();

  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, v, m FROM u ORDER BY id");
  dataset.ViewUpdate().SetTableForUpdate(u"u");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.Open();
  dataset.Append();
  dataset.FieldByName(u"id")->SetAsInteger(4);
  dataset.FieldByName(u"v")->SetAsString(Text);
  dataset.FieldByName(u"m")->SetAsString(Text);
  dataset.Post();
  dataset.First();
  dataset.Next();
  dataset.Edit();  // a memo changed in place
  dataset.FieldByName(u"m")->SetAsVariant(Variant(Text + Text));
  dataset.Post();
  EXPECT_EQ(Sqlite("SELECT id, v, m FROM u ORDER BY id"), "1|" + Utf8 + "|" + Utf8 + "\n2|" + Utf8 + "|" + Utf8 +
                                                             Utf8 + "\n3|" + Utf8 + "|NULL\n4|" + Utf8 + "|" + Utf8 + "\n");

  dataset.Refresh();
  EXPECT_EQ(dataset.FieldByName(u"v")->DataType(), ftWideString);
  EXPECT_EQ(dataset.FieldByName(u"m")->DataType(), ftWideMemo);
  int rows = 0;
  for (dataset.First(); !dataset.Eof(); dataset.Next(), ++rows) {
    SCOPED_TRACE(rows);
    EXPECT_EQ(dataset.FieldByName(u"v")->AsString(), Text);
    EXPECT_EQ(dataset.FieldByName(u"m")->AsString(), rows == 1 ? Text + Text : rows == 2 ? String() : Text);
  }
  EXPECT_EQ(rows, 4);
  EXPECT_TRUE(dataset.Locate(u"v", Variant(Text), 0));
}

}  // namespace

}  // namespace dataset_values_sqlite_test
