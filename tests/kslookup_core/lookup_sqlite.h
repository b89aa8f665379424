// A SQLite database standing in for SQL Server behind the lookup pool: every
// pooled connection is pointed at the test's database file, and statements
// are rewritten to SQLite's dialect where they differ.
#pragma once

#include "ksLookup/core/KyConnectionPool.h"
#include "tests/odbc/sqlite_fixture.h"
#include "tests/support/sql_dialects.h"

class LookupSqliteFixture : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(SqliteDialect);
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  // Points a new pooled connection at the database.
  TKyConnectionEvent InitToDatabase() {
    return [this](TKyConnection& connection) { connection.Native().Component().ConnectString = ConnectionString(); };
  }
};
