// A SQLite database standing in for SQL Server: the statements the
// database component sends are rewritten to SQLite's dialect where they
// differ (the test-only rewrite hook of the connection layer).
#pragma once

#include "component/ksdatabase/ksDatabase.h"
#include "platform/sql/MSConnection.h"
#include "tests/support/sql_dialects.h"
#include "tests/odbc/sqlite_fixture.h"

// The dataset's statements as well: GetDate() is CURRENT_TIMESTAMP, and
// the server is too old for the key-change procedures.
inline String SqliteDatasetDialect(const String& sql) {
  String text = SqliteDialect(sql);
  for (size_t at = text.find(u"GetDate()"); at != String::npos; at = text.find(u"GetDate()", at))
    text.replace(at, 9, u"CURRENT_TIMESTAMP");
  if (text.find(u"serverproperty('ProductVersion')") != String::npos) return u"SELECT 8";
  return text;
}

class SqliteServerFixture : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    SetMSSqlRewrite(SqliteDialect);
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }
  // The database component connected to this database, the dataset's
  // statements rewritten as well.
  void ConnectDatabase(TksDatabase& database) {
    SetMSSqlRewrite(SqliteDatasetDialect);
    database.ConnectString = ConnectionString();
    database.Connect();
  }
};
