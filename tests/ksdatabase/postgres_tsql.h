// PostgreSQL standing in for SQL Server: the statements the components send
// rewritten where the dialects differ (the test-only rewrite hook).
#pragma once

#include <regex>

#include "platform/rtl/Strings.h"

inline String PostgresDialect(const String& sql) {
  std::string text = StringToUtf8(sql);
  static const std::regex lockTimeout(R"(^SET LOCK_TIMEOUT (\d+)$)", std::regex::icase);
  text = std::regex_replace(text, lockTimeout, "SET lock_timeout = $1");
  if (text.rfind("if object_id('[dbo].[tVN_SetSubjContact]')", 0) == 0) text = "SELECT 0";
  static const std::regex spid(R"(@@SPID)", std::regex::icase);
  text = std::regex_replace(text, spid, "pg_backend_pid()");
  return Utf8ToString(text);
}
