// ":name" parameters and "&name" macros are found only outside quoted
// texts, quoted and bracketed names and comments.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"

namespace {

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
  };
  for (const TCase& c : cases) {
    const TNamedParamText parsed = ParseNamedParams(c.Sql);
    EXPECT_EQ(parsed.Text, String(c.Text)) << StringToUtf8(c.Sql);
    EXPECT_EQ(parsed.Names, c.Names) << StringToUtf8(c.Sql);
  }
}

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
  EXPECT_EQ(SplitStatements(u"insert into t values ('a;b'); -- x;y\n update [c;d] set e = 1 ;; /* ; */"),
            (std::vector<String>{u"insert into t values ('a;b')", u"-- x;y\n update [c;d] set e = 1", u"/* ; */"}));
  EXPECT_TRUE(SplitStatements(u" ; ").empty());
}

}  // namespace
