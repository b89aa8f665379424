// A SQLite database standing in for SQL Server: the statements the
// database component sends are rewritten to SQLite's dialect where they
// differ (the test-only rewrite hook of the connection layer).
#pragma once

#include "platform/sql/MSConnection.h"
#include "tests/support/sql_dialects.h"
#include "tests/odbc/sqlite_fixture.h"

class SqliteServerFixture : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    SetMSSqlRewrite(SqliteDialect);
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }
};
