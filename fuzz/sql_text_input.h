// One fuzz input: the bytes (each one character) are a statement, run
// through the lexer, the clause functions and every text edit of TksSQL and
// the toolbox, cut into a script's batches and its parameters read. No
// input may crash, raise or yield tokens that overlap, leave the text or
// skip anything but blanks. The fuzz target and the corpus replay test
// share this path.
#pragma once

#include <string>
#include <string_view>

#include "platform/sql/NamedParams.h"
#include "platform/sql/SqlClauses.h"
#include "runtime/dbFunctionsSQL.h"
#include "runtime/ksSQL.h"

// "" when the input is handled soundly, else what went wrong.
inline std::string CheckSqlTextInput(std::string_view data) {
  String sql;
  for (char c : data) sql.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  size_t at = 0;
  for (const TSqlToken& token : SqlTokenize(sql, true)) {
    if (token.Start < at || token.End <= token.Start || token.End > sql.size()) return "tokens overlap or leave the text";
    for (size_t i = at; i < token.Start; ++i)
      if (!SqlIsBlank(sql[i]) && sql[i] != u'\f' && sql[i] != u'\v') return "a character outside every token";
    if (token.Depth < 0) return "a negative depth";
    at = token.End;
  }
  const TSqlSelectText text(sql);
  for (size_t c = 0; c < SqlClauseCount; ++c) {
    const auto clause = static_cast<TSqlClause>(c);
    const TSqlClauseSpan& span = text.Span(clause);
    if (span.Found && (span.KeywordStart > span.KeywordEnd || span.KeywordEnd > span.BodyStart ||
                       span.BodyStart > span.BodyEnd || span.BodyEnd > sql.size()))
      return "a clause span out of order";
    text.Get(clause, true);
    text.Set(clause, u"x = 1");
    text.Set(clause, u"");
  }
  TksSQL q;
  String copy = sql;
  q.GetFieldsInSelect(sql);
  q.AddFieldsToSelect(copy, u"a, b", false, false);
  q.LimitResultRowsTo(copy, 10, false);
  q.AddOrderBy(sql, u"a, b DESC");
  q.GetTableName(sql);
  for (const TSqlToken& token : SqlTokenize(SqlGetWhere(sql, false))) {
    if (token.Kind != TSqlTokenKind::Name) continue;
    const String where = SqlGetWhere(sql, false);
    const String field(token.Text(where));
    q.ReplaceWhereCriterion(copy, field, u"", false);
    q.ReplaceWhereCriterion(copy, field, u"y = 2", false);
    sqlRemoveWhereCondition(sql, field);
    sqlExtractWhereCondition(sql, field, true);
    break;
  }
  sqlGetSelectFromSQL(sql);
  sqlGetTableNameFromSQL(sql);
  sqlMakeTopQuery(sql, 5);
  sqlSetOrder(sql, sqlGetOrderList(sql, u"id"));
  sqlSetOrderInvert(sql, u"id");
  // A script's batches are parts of its text, each run at least once; a
  // parameter's marker reads back as its name.
  for (const TScriptBatch& batch : SplitScriptBatches(sql)) {
    if (batch.Repeat < 1) return "a batch run no times";
    if (sql.find(batch.Text) == String::npos) return "a batch that is not part of the script";
  }
  for (const String& name : ParseNamedParams(sql).Names)
    if (ParseNamedParams(ParamMarker(name)).Names != std::vector<String>{name}) return "a marker that names another";
  return "";
}
