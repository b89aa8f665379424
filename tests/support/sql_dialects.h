// SQLite and PostgreSQL standing in for SQL Server: the statements the
// components send, rewritten where the dialects differ. Used through the
// connection layer's test-only rewrite hook by the tests and benchmarks.
#pragma once

#include <regex>
#include <string>

#include "platform/rtl/Strings.h"

inline String SqliteDialect(const String& sql) {
  std::string text = StringToUtf8(sql);
  static const std::regex lockTimeout(R"(^SET LOCK_TIMEOUT (\d+)$)", std::regex::icase);
  static const std::regex top(R"(^\s*select\s+top\s*\(?\s*(\d+)\s*\)?\s+(.*)$)",
                              std::regex::icase | std::regex::multiline);
  text = std::regex_replace(text, lockTimeout, "PRAGMA busy_timeout = $1");
  std::smatch m;
  if (std::regex_match(text, m, top)) text = "SELECT " + m[2].str() + " LIMIT " + m[1].str();
  static const std::regex objectId(
      R"(^if Object_ID\('((?:[^']|'')*)'\) is null select 0( Cnt)? else select 1( Cnt)?$)", std::regex::icase);
  if (std::regex_match(text, m, objectId))
    text = "SELECT CASE WHEN EXISTS (SELECT 1 FROM sqlite_master WHERE name = '" + m[1].str() +
           "') THEN 1 ELSE 0 END" + m[2].str();
  // The user table of the server is absent here, as on a bare server.
  if (text.rfind("if object_id('[dbo].[tVN_SetSubjContact]')", 0) == 0) text = "SELECT 0";
  static const std::regex spid(R"(@@SPID)", std::regex::icase);
  text = std::regex_replace(text, spid, "1");
  static const std::regex tranCount(R"(@@TRANCOUNT)", std::regex::icase);
  text = std::regex_replace(text, tranCount, "0");
  return Utf8ToString(text);
}

inline String PostgresDialect(const String& sql) {
  std::string text = StringToUtf8(sql);
  static const std::regex lockTimeout(R"(^SET LOCK_TIMEOUT (\d+)$)", std::regex::icase);
  text = std::regex_replace(text, lockTimeout, "SET lock_timeout = $1");
  if (text.rfind("if object_id('[dbo].[tVN_SetSubjContact]')", 0) == 0) text = "SELECT 0";
  static const std::regex spid(R"(@@SPID)", std::regex::icase);
  text = std::regex_replace(text, spid, "pg_backend_pid()");
  return Utf8ToString(text);
}

// The lookup's statements for PostgreSQL: without the query hint that SQL
// Server's searches end with.
inline String LookupPostgresDialect(const String& sql) {
  static const std::regex fast(R"( option\(fast 100\)$)");
  return Utf8ToString(std::regex_replace(StringToUtf8(PostgresDialect(sql)), fast, ""));
}
