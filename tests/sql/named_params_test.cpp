// ":name" parameters and "&name" macros are found only outside quoted
// texts, quoted and bracketed names and comments.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"

namespace {

// One parse case: the input SQL, the text expected once each marker becomes "?", and the names in
// the order they appear, with a repeated name listed each time it is used.
struct TCase {
  const char16_t* Sql;
  const char16_t* Text;
  std::vector<String> Names;
};

TEST(NamedParams, MarkersReplaceNamesOutsideLiteralsCommentsAndBrackets) {
  const TCase cases[] = {
      {u"select * from t where a = :a and b=:B_2", u"select * from t where a = ? and b=?", {u"a", u"B_2"}},
      {u"update t set x = :v where y = :v", u"update t set x = ? where y = ?", {u"v", u"v"}},
      {u"select ':no', 'it''s :no' from t where c = :yes", u"select ':no', 'it''s :no' from t where c = ?", {u"yes"}},
      {u"select [a:b]]:c], \"q:d\" from t", u"select [a:b]]:c], \"q:d\" from t", {}},
      {u"select 1 -- :gone\nwhere a = :here", u"select 1 -- :gone\nwhere a = ?", {u"here"}},
      {u"/* :x /* :y */ :z */ select :w", u"/* :x /* :y */ :z */ select ?", {u"w"}},
      {u"select * from ::fn_x(:p)", u"select * from ::fn_x(?)", {u"p"}},
      {u"select a:b, ':", u"select a:b, ':", {}},  // an unclosed literal runs to the end
      {u"select :Žiga", u"select ?", {u"Žiga"}},
      // A quoted name may hold anything, its quote doubled.
      {u"update t set [Unit Price]=:\"Unit Price\" where k = :\"OLD_a\"\"b\"", u"update t set [Unit Price]=? where k = ?",
       {u"Unit Price", u"OLD_a\"b"}},
      {u"select :\"open", u"select :\"open", {}},  // unclosed: text
      {u"select x::\"int\"", u"select x::\"int\"", {}},
  };
  // Each failed expectation carries its SQL, so the failing case can be told apart in the output.
  for (const TCase& c : cases) {
    const TNamedParamText parsed = ParseNamedParams(c.Sql);
    EXPECT_EQ(parsed.Text, String(c.Text)) << StringToUtf8(c.Sql);
    EXPECT_EQ(parsed.Names, c.Names) << StringToUtf8(c.Sql);
  }
}

// "&where" is found as a name but left as it is, because the lookup gives nullopt for it. "&tab"
// inside a literal, and a bare "&" followed by a blank, are not macros at all.
TEST(NamedParams, MacrosExpandOnlyWhereSetAndOutsideLiterals) {
  const String sql = u"select * from &tab where a = '&tab' and b & 1 = 1 &where";
  EXPECT_EQ(MacroNames(sql), (std::vector<String>{u"tab", u"where"}));
  const String expanded = ExpandMacros(sql, [](const String& name) -> std::optional<String> {
    if (name == u"tab") return String(u"[dbo].[T]");
    return std::nullopt;
  });
  EXPECT_EQ(expanded, u"select * from [dbo].[T] where a = '&tab' and b & 1 = 1 &where");
}

TEST(NamedParams, BatchesSplitAtSemicolonsOutsideLiteralsAndComments) {
  // The input is split at each ";" outside literals, brackets and comments, and each piece is
  // trimmed. The empty piece between ";;" is dropped. A leading line comment stays with the
  // statement that follows it, and a piece that is only a comment is still kept.
  EXPECT_EQ(SplitStatements(u"insert into t values ('a;b'); -- x;y\n update [c;d] set e = 1 ;; /* ; */"),
            (std::vector<String>{u"insert into t values ('a;b')", u"-- x;y\n update [c;d] set e = 1", u"/* ; */"}));
  // Text made only of blanks and a semicolon gives no statements.
  EXPECT_TRUE(SplitStatements(u" ; ").empty());
}

// A parameter's marker reads back as its name.
TEST(NamedParams, MarkersOfAnyNameReadBackAsTheName) {
  // Each name must round-trip through its marker. IsPlainParamName must hold exactly when the
  // marker is ":" followed by the bare name, so every name here checks whether the marker is
  // quoted or plain.
  for (const char16_t* name : {u"a", u"Unit Price", u"x\"y", u"1st", u"OLD_a;b", u"Žiga"}) {
    const String marker = ParamMarker(name);
    EXPECT_EQ(ParseNamedParams(u"select " + marker).Names, std::vector<String>{name}) << StringToUtf8(marker);
    EXPECT_EQ(IsPlainParamName(name), marker == u":" + String(name)) << StringToUtf8(marker);
  }
}

// A line of GO alone (any case, blanks around, a count, a ";" or a line
// comment after it) ends a batch; a GO
// in a literal, a bracketed name or a comment, or beside other text, does
// not.
TEST(ScriptBatches, GoLinesEndBatchesAndNothingElseDoes) {
  // An expected batch is its text, ending at the newline before its GO line, and the count given
  // after GO, which is 1 when none is given.
  struct TBatchCase {
    const char16_t* Sql;
    std::vector<std::pair<String, Integer>> Batches;
  };
  // Worked example: "select 1\ngo 2; -- twice\nselect 2\nGO--last" gives ("select 1\n", 2) and
  // ("select 2\n", 1). A count of 0, "GO2" and "GO x" leave the line in the text. GO lines with
  // nothing before them give no empty batch.
  const TBatchCase cases[] = {
      {u"select 1", {{u"select 1", 1}}},
      {u"select 1\nGO\nselect 2", {{u"select 1\n", 1}, {u"select 2", 1}}},
      {u"select 1\r\n  go  \r\nselect 2\r\nGo 3\r\n", {{u"select 1\r\n", 1}, {u"select 2\r\n", 3}}},
      {u"GO\nselect 1\nGO\nGO\n", {{u"select 1\n", 1}}},
      {u"\tgO\t2\nselect 1", {{u"select 1", 1}}},
      {u"select 'a\nGO\nb'\nGO", {{u"select 'a\nGO\nb'\n", 1}}},
      {u"select [a\nGO\n]\nGO", {{u"select [a\nGO\n]\n", 1}}},
      {u"/* x\nGO\n*/ select 1\nGO", {{u"/* x\nGO\n*/ select 1\n", 1}}},
      {u"select 1 -- GO\nGO", {{u"select 1 -- GO\n", 1}}},
      {u"select 1\nGO 0\nselect 2", {{u"select 1\nGO 0\nselect 2", 1}}},
      {u"select 1\nGO2\n", {{u"select 1\nGO2\n", 1}}},
      {u"select 1\nGO x\n", {{u"select 1\nGO x\n", 1}}},
      {u"select 1 GO\n", {{u"select 1 GO\n", 1}}},
      {u"select 1\nGOTO x\n", {{u"select 1\nGOTO x\n", 1}}},
      {u"select 1\nGO;\nselect 2", {{u"select 1\n", 1}, {u"select 2", 1}}},
      {u"select 1\nGO -- end of the first\r\nselect 2", {{u"select 1\n", 1}, {u"select 2", 1}}},
      {u"select 1\ngo 2; -- twice\nselect 2\nGO--last", {{u"select 1\n", 2}, {u"select 2\n", 1}}},
      {u"select 1\nGO; x\n", {{u"select 1\nGO; x\n", 1}}},
  };
  // Only the text and the repeat count are compared, as pairs, so a mismatch prints both whole
  // lists.
  for (const TBatchCase& c : cases) {
    std::vector<std::pair<String, Integer>> got;
    for (const TScriptBatch& batch : SplitScriptBatches(c.Sql)) got.emplace_back(batch.Text, batch.Repeat);
    EXPECT_EQ(got, c.Batches) << StringToUtf8(c.Sql);
  }
}

}  // namespace
