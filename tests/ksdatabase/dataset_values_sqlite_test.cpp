// What a user types reaches SQLite as typed, through the database
// component's dataset: an empty text is not null, a write that meets no row
// is not a success, and fixed-width texts are trimmed as set. Every write
// is read back with the sqlite3 command.
#include <gtest/gtest.h>

#include "tests/ksdatabase/dataset_values_cases.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace dataset_values_sqlite_test {

namespace {

using namespace dataset_values;

String Dialect(const String& sql) {
  String text = SqliteDialect(sql);
  for (size_t at = text.find(u"GetDate()"); at != String::npos; at = text.find(u"GetDate()", at))
    text.replace(at, 9, u"CURRENT_TIMESTAMP");
  if (text.find(u"serverproperty('ProductVersion')") != String::npos) return u"SELECT 8";
  return text;
}

class DatasetValuesSqliteTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(Dialect);
    Database.ConnectString = ConnectionString();
    Database.Connect();
    Database.ExecSQL(TableDefinition);
    Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k1', 'one')");
  }

  TServerSide Side() const { return {[this](const std::string& sql) { return Sqlite(sql); }, "quote"}; }

  TksDatabase Database{nullptr};
};

TEST_F(DatasetValuesSqliteTest, AnEmptyTextAndNullAreDifferentValuesBothWaysOnTextAndMemo) {
  ExpectEmptyTextAndNullApart(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, AnUpdateOrDeleteThatMeetsNoRowRaisesWithStrictUpdateAndTheRowStaysInEdit) {
  ExpectLostUpdateAndDeleteRaise(Database, Side());
}

TEST_F(DatasetValuesSqliteTest, FixedAndVariableTextsAreTrimmedAsTheOptionsSay) {
  ExpectTrimmingAsTheOptionsSay(Database, Side());
}

}  // namespace

}  // namespace dataset_values_sqlite_test
