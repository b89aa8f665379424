// A SQLite database standing in for SQL Server behind the lookup pool: every
// pooled connection is pointed at the test's database file, and statements
// are rewritten to SQLite's dialect where they differ.
#pragma once

#include <regex>

#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyDataSource.h"
#include "tests/odbc/sqlite_fixture.h"
#include "tests/support/sql_dialects.h"

// The lookup widgets' statements for SQLite: no table hints, and a date
// written as yyyymmdd with strftime.
inline String LookupWidgetsSqliteDialect(const String& sql) {
  static const std::regex convert(R"(CONVERT\(VARCHAR, ([^,()]+), 112\))", std::regex::icase);
  String text = Utf8ToString(std::regex_replace(StringToUtf8(SqliteDialect(sql)), convert, "strftime('%Y%m%d', $1)"));
  const String hint = u" option(fast 100)";
  const size_t at = text.rfind(hint);
  if (at != String::npos && at + hint.size() == text.size()) text.erase(at);
  return text;
}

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

// An SQL data source over the test's database as the lookup widgets use
// one: searched by Naziv, its key Sifra the result, Naziv shown for it.
inline TKyDataSourceInfo NazivSifraSource(const char* name, const String& sql, const String& columns) {
  TKyDataSourceInfo info;
  info.Name = name;
  info.Source = dsSQL;
  info.SQL = sql;
  info.SearchFields = u"Naziv";
  info.KeyFields = u"Sifra";
  info.ResultField = u"Sifra";
  info.DisplayValue = u"[Naziv]";
  info.Columns.FieldNames = columns;
  return info;
}
