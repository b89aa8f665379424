// A lookup column over PostgreSQL (psqlODBC with its cursor fetch): the
// names its export writes are those its cells show, where the server takes
// keys as equal that differ by more than letter case (a nondeterministic,
// accent-insensitive collation). What the server receives is read from its
// own log of statements.
#include <fstream>
#include <string>
#include <vector>

#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/rtl/ScopeGuards.h"
#include "tests/kslookup/orders_grid.h"
#include "tests/kslookup_core/lookup_sqlite.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/temp_folder.h"

namespace postgres_lookup_column_test {

using namespace kslookuptest;

namespace {

class PostgresLookupColumnTest : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    // Level 1 of the root locale: letter case and accents make no
    // difference, so Cebela, CEBELA and Čebela are one key to the server.
    ASSERT_EQ(Server->Psql("SET client_min_messages = warning; DROP TABLE IF EXISTS tBesede;"
                           " DROP COLLATION IF EXISTS brez_naglasov;"
                           " CREATE COLLATION brez_naglasov (provider = icu, locale = 'und-u-ks-level1',"
                           " deterministic = false);"
                           " CREATE TABLE tBesede (Sifra VARCHAR(20) COLLATE brez_naglasov, Naziv VARCHAR(40));"
                           " INSERT INTO tBesede VALUES ('Cebela', 'ime Cebela'), ('CEBELA', 'ime CEBELA'),"
                           " ('Čebela', 'ime Čebela');"
                           " INSERT INTO tBesede SELECT 'B' || i, 'Beseda ' || i FROM generate_series(1, 40) AS i;"
                           " ALTER DATABASE postgres SET log_statement = 'all'"),
              "");
    SetMSSqlRewrite(LookupPostgresDialect);
    const String connect = Server->ConnectionString();
    SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(
        ctMSSQL, [connect](TKyConnection& c) { c.Native().Component().ConnectString = connect; }, nullptr, 0,
        u"pg-column"));
    RegisterDataSource(NazivSifraSource("ltBesede", u"SELECT Sifra, Naziv FROM tBesede", u"Naziv|Sifra"));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    UnregisterDataSource(u"ltBesede");
    SetLookupConnectionPool(nullptr);
    SetMSSqlRewrite(nullptr);
    Server->Psql("ALTER DATABASE postgres RESET log_statement");
  }
  // The statements over tBesede that the server logged since the last call.
  std::vector<std::string> NewStatements() {
    std::ifstream log(Server->LogFile());
    std::vector<std::string> statements;
    size_t n = 0;
    for (std::string line; std::getline(log, line); ++n)
      if (n >= Seen && line.find("LOG:") != std::string::npos && line.find("tBesede") != std::string::npos)
        statements.push_back(line);
    Seen = n;
    return statements;
  }
  size_t Seen = 0;
  TempFolder Folder;
};

}  // namespace

// Keys the server takes as equal, each with a row of its own and a name:
// a statement of many keys gives all their rows to the first of them, so
// each is searched as its cell searches it, and the export writes what the
// cells show. The ordinary keys still share statements of many keys, and
// a key without a row costs no statement of its own. The workbook is read
// by xlrd.
TEST_F(PostgresLookupColumnTest, KeysAnAccentInsensitiveCollationTakesAsEqualAreExportedAsTheirCellsShowThem) {
  OrdersGrid g(ftString, 20);
  // More ordinary keys than a grid shows and than are searched one by one.
  for (int i = 1; i <= 30; ++i) g.Add(Variant(String(u"B" + IntToStr(i))));
  const std::vector<const char16_t*> keys = {u"Cebela", u"CEBELA", u"Čebela", u"Osa"};
  for (const char16_t* key : keys) g.Add(Variant(String(key)));
  g.Show("ltBesede");
  (void)NewStatements();
  const std::string file = StringToUtf8(Folder.File("besede.xls"));
  ExportGridToExcel(Utf8ToString(file), g.Grid, false, true, true, u"xls");
  const std::vector<std::string> statements = NewStatements();
  std::string listed;
  for (const std::string& s : statements) listed += s + "\n";
  const auto batches = std::count_if(statements.begin(), statements.end(),
                                     [](const std::string& s) { return s.find("KyKeyIndex") != std::string::npos; });
  EXPECT_LE(batches, 4) << listed;
  // Cebela, CEBELA and Čebela; Osa, without a row, is known so from a
  // statement that read none.
  EXPECT_EQ(int(statements.size() - size_t(batches)), 3) << listed;

  const std::vector<std::string> shown = g.Shown();
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(keys[i]));
    const std::string& text = shown[30 + i];
    // The cell finds a row for each of the three: the server takes them as
    // one key.
    EXPECT_EQ(text.rfind("ime ", 0) == 0, i < 3) << text;
  }
  EXPECT_EQ(shown[33], "Osa");
  if (HasPythonModule("xlrd")) {
    EXPECT_EQ(XlsFirstColumn(file), shown);
  }
}

}  // namespace postgres_lookup_column_test
