// Rows read in blocks (row arrays) against SQLite's driver: the same values
// as rows read one at a time, at every block size, across block edges and
// across runs of one prepared statement; long columns, values longer than
// their column's declared size, and bytes and numbers SQLite keeps as text.
#include <gtest/gtest.h>

#include "platform/odbc/Odbc.h"
#include "tests/odbc/sqlite_fixture.h"

namespace {

class OdbcBlockFetchTest : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    Db.Open(ConnectionString());
  }

  // Every value of a result as text with its variant type, row by row.
  static std::vector<std::string> Render(const std::vector<std::vector<Variant>>& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) {
      std::string line;
      for (const Variant& v : row) {
        line += std::to_string(v.VarType()) + ":";
        if (v.ByteArray() != nullptr)
          for (Byte b : *v.ByteArray()) line += "0123456789ABCDEF"[b >> 4], line += "0123456789ABCDEF"[b & 15];
        else if (!v.IsNull())
          line += StringToUtf8(v.AsString());
        line += "|";
      }
      lines.push_back(line);
    }
    return lines;
  }

  static std::vector<std::vector<Variant>> OneByOne(TOdbcQuery& query) {
    std::vector<std::vector<Variant>> rows;
    while (query.Next()) {
      rows.emplace_back();
      for (Integer i = 0; i < query.FieldCount(); ++i) rows.back().push_back(query.Value(i));
    }
    return rows;
  }

  // All rows in blocks of at most size, checking each block's count.
  static std::vector<std::vector<Variant>> InBlocks(TOdbcQuery& query, Integer size) {
    std::vector<std::vector<Variant>> rows;
    for (;;) {
      const Integer got = query.FetchRows(rows, size);
      EXPECT_LE(got, size);
      if (got == 0) break;
    }
    EXPECT_EQ(query.FetchRows(rows, size), 0);
    return rows;
  }

  TOdbcConnection Db;
};

TEST_F(OdbcBlockFetchTest, BlocksOfEverySizeGiveTheRowsReadOneByOne) {
  Db.Execute(u"CREATE TABLE t (i INTEGER, s VARCHAR(20), f DOUBLE, p DECIMAL(19,4), ts TIMESTAMP, b VARBINARY(8))");
  // 1100 rows: more than one block of the largest size; nulls here and there.
  Sqlite("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1100) "
         "INSERT INTO t SELECT k, CASE WHEN k % 7 = 0 THEN NULL ELSE 'Žiga ' || k END, k * 0.25, "
         "CASE WHEN k % 5 = 0 THEN NULL ELSE '1234.' || substr('000' || k, -4) END, "
         "'2024-02-29 12:34:56.' || substr('00' || (k % 1000), -3), CASE WHEN k % 3 = 0 THEN x'00ff10' END FROM n");
  const String sql = u"SELECT i, s, f, p, ts, b FROM t ORDER BY i";
  const std::vector<std::string> expected = Render(OneByOne(*Db.Query(sql)));
  ASSERT_EQ(expected.size(), 1100u);
  EXPECT_NE(expected[5].find("1234.0006"), std::string::npos) << expected[5];
  for (Integer size : {1, 7, 511, 512, 513, 5000}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Render(InBlocks(*Db.Query(sql), size)), expected);
  }
  // A prepared statement run again binds afresh for its new result.
  auto statement = Db.Prepare(u"SELECT i, s FROM t WHERE i > ? ORDER BY i");
  for (Int64 from : {1000, 1090}) {
    statement->SetInteger(0, from);
    const auto rows = InBlocks(*statement->ExecuteQuery(), 4);
    ASSERT_EQ(rows.size(), static_cast<size_t>(1100 - from));
    EXPECT_EQ(rows.back()[1].AsString(), u"Žiga 1100");
  }
}

TEST_F(OdbcBlockFetchTest, LongColumnsAreReadWholeOneRowAtATime) {
  Db.Execute(u"CREATE TABLE l (i INTEGER, memo TEXT, blob BLOB)");
  Sqlite("INSERT INTO l VALUES (1, printf('%.*c', 100000, 'm'), zeroblob(70000)), (2, NULL, NULL), (3, 'x', x'01')");
  auto query = Db.Query(u"SELECT i, memo, blob FROM l ORDER BY i");
  std::vector<std::vector<Variant>> rows;
  EXPECT_EQ(query->FetchRows(rows, 2), 2);
  EXPECT_EQ(query->FetchRows(rows, 2), 1);
  EXPECT_EQ(query->FetchRows(rows, 2), 0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1].AsString(), String(100000, u'm'));
  EXPECT_EQ(rows[0][2].ByteArray()->size(), 70000u);
  EXPECT_TRUE(rows[1][1].IsNull());
  EXPECT_TRUE(rows[1][2].IsNull());
  EXPECT_EQ(rows[2][2].AsBytes(), std::vector<Byte>{1});
}

// A text of no bound (TEXT) is bound by its start; a value longer than that
// start, cut inside a character or not, is read again whole from its row.
TEST_F(OdbcBlockFetchTest, UnboundedTextsReadInBlocksAsOneByOne) {
  Db.Execute(u"CREATE TABLE u (i INTEGER, memo TEXT, code VARCHAR(4), f DOUBLE)");
  const char* const memos[] = {
      "printf('%.*c', 255, 'a')", "printf('%.*c', 256, 'a')", "printf('%.*c', 257, 'a')",
      "printf('%.*c', 254, 'a') || 'é'", "printf('%.*c', 253, 'a') || '😀'", "replace(printf('%.*c', 200, 'e'), 'e', 'é')",
      "printf('%.*c', 100000, 'm')", "NULL", "''", "'Žiga'", "x'ff41'", "x'c3'", "printf('%.*c', 254, 'a') || x'c3'",
  };
  // Past the first rows, which come one at a time.
  Sqlite("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 10) "
         "INSERT INTO u SELECT k, 'pad ' || k, 'ab', k * 0.5 FROM n");
  int i = 100;
  for (const char* memo : memos)
    Sqlite("INSERT INTO u VALUES (" + std::to_string(i++) + ", CAST(" + memo + " AS TEXT), 'cd', 1.25)");
  const String sql = u"SELECT i, memo, code, f FROM u ORDER BY i";
  const std::vector<std::vector<Variant>> oneByOne = OneByOne(*Db.Query(sql));
  ASSERT_EQ(oneByOne.size(), 10 + std::size(memos));
  EXPECT_EQ(oneByOne[16][1].AsString(), String(100000, u'm'));
  EXPECT_EQ(oneByOne[13][1].AsString(), String(254, u'a') + u"é");
  const std::vector<std::string> expected = Render(oneByOne);
  for (Integer size : {1, 3, 100}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Render(InBlocks(*Db.Query(sql), size)), expected);
  }
}

TEST_F(OdbcBlockFetchTest, AValueLongerThanItsColumnIsAnErrorNeverACutValue) {
  // SQLite keeps whatever it is given, whatever the declared size.
  Db.Execute(u"CREATE TABLE s (i INTEGER, code VARCHAR(4))");
  // Past the first rows, which come one at a time.
  Sqlite("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 20) "
         "INSERT INTO s SELECT k, CASE WHEN k = 15 THEN 'abcdefgh' ELSE 'ab' END FROM n");
  auto query = Db.Query(u"SELECT i, code FROM s ORDER BY i");
  std::vector<std::vector<Variant>> rows;
  try {
    query->FetchRows(rows, 100);
    FAIL() << "no error";
  } catch (const EOdbcError& e) {
    EXPECT_EQ(e.Message(), u"A value of the column \"code\" is longer than its declared size (4).");
  }
  for (const auto& row : rows) EXPECT_NE(row[1].AsString(), u"abcd");
}

TEST_F(OdbcBlockFetchTest, AValueFitsByItsCharactersNotItsBytes) {
  Db.Execute(u"CREATE TABLE w (i INTEGER, code VARCHAR(4))");
  struct Case {
    const char* Value;     // SQL of the value
    const char16_t* Read;  // nullptr: refused as too long
  } cases[] = {
      {"'éééé'", u"éééé"},        {"'😀😀'", u"😀😀"},      {"'ab'", u"ab"},
      {"'ééééé'", nullptr},       {"'😀😀a'", nullptr},     {"'abcdefghijklmn'", nullptr},
      {"'€€€€€€'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    Sqlite("DELETE FROM w; WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 20) "
           "INSERT INTO w SELECT k, CASE WHEN k = 15 THEN " + std::string(c.Value) + " ELSE 'ab' END FROM n");
    auto query = Db.Query(u"SELECT i, code FROM w ORDER BY i");
    std::vector<std::vector<Variant>> rows;
    try {
      query->FetchRows(rows, 100);
      ASSERT_NE(c.Read, nullptr) << "no error";
      ASSERT_EQ(rows.size(), 20u);
      EXPECT_EQ(rows[14][1].AsString(), c.Read);
    } catch (const EOdbcError& e) {
      EXPECT_EQ(c.Read, nullptr) << StringToUtf8(e.Message());
      EXPECT_EQ(e.Message(), u"A value of the column \"code\" is longer than its declared size (4).");
    }
  }
}

// SQLite keeps any bytes as text and any text in a real column; in blocks
// they read as the driver gives them one row at a time.
TEST_F(OdbcBlockFetchTest, OddTextsAndNumbersReadInBlocksAsOneByOne) {
  Db.Execute(u"CREATE TABLE o (i INTEGER, s VARCHAR(8), f DOUBLE)");
  const char* const texts[] = {
      "'aé€'", "'😀'", "x'ff41'", "x'c0af41'", "x'eda08041'", "x'e28241'", "x'c341'", "x'80'", "x'c2'",
      "x'f4908080'", "x'f8888080'", "x'e0808041'", "x'f080808041'", "x'f04141'", "x'41004242'", "''",
      "'abcdefgh'", "'abcdéfgh'", "x'41424344454647ff'", "x'4142434445464748'",
  };
  const char* const reals[] = {
      "1.5", "'abc'", "'12abc'", "''", "1e308", "-1e308 * 10", "'1,5'", "' 7'", "'0x1p3'", "'inf'",
      "4.9e-324", "1.0 / 3", "-0.0", "12345678901234567890", "'1e400'", "'-.5e-3x'", "' '", "'.'", "'+1.'", "'nan'",
  };
  // Past the first rows, which come one at a time.
  Sqlite("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 10) "
         "INSERT INTO o SELECT k, 'pad', k FROM n");
  int i = 100;
  for (const char* text : texts)
    Sqlite("INSERT INTO o VALUES (" + std::to_string(i++) + ", CAST(" + text + " AS TEXT), 0)");
  for (const char* real : reals) Sqlite("INSERT INTO o VALUES (" + std::to_string(i++) + ", 'x', " + real + ")");
  const String sql = u"SELECT i, s, f FROM o ORDER BY i";
  const std::vector<std::string> expected = Render(OneByOne(*Db.Query(sql)));
  ASSERT_EQ(expected.size(), 10 + std::size(texts) + std::size(reals));
  EXPECT_EQ(Render(InBlocks(*Db.Query(sql), 100)), expected);
  EXPECT_EQ(Render(InBlocks(*Db.Query(sql), 3)), expected);
}

}  // namespace
