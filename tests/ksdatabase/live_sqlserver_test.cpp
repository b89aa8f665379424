// The components on a real SQL Server through FreeTDS, run only where the
// environment variable FOLVANE_SQLSERVER names one, as
//   server=HOST[,PORT];database=NAME;user=LOGIN;password=SECRET
// (the login needs rights to create tables and procedures in the database).
#include <gtest/gtest.h>

#include <cstdlib>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"

namespace {

// Each test gets a fresh connection made in SetUp from the variable's settings. The test is
// skipped instead when the variable is unset or empty.
class LiveSqlServerTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* setting = std::getenv("FOLVANE_SQLSERVER");
    if (setting == nullptr || *setting == 0) GTEST_SKIP() << "FOLVANE_SQLSERVER names no SQL Server";
    const String text = Utf8ToString(setting);
    // The text is split at each ';' and every piece at its first '='. The key is trimmed and
    // lowercased, while the value is kept exactly, so a password may hold '=' but not ';'. Pieces
    // without '=' and unknown keys are ignored: "Server = h,1433;user=sa" sets Server to "h,1433"
    // and Username to "sa".
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find(u';', start);
      if (end == String::npos) end = text.size();
      const String pair = text.substr(start, end - start);
      const size_t equals = pair.find(u'=');
      if (equals != String::npos) {
        const String key = LowerCase(Trim(pair.substr(0, equals)));
        const String value = pair.substr(equals + 1);
        if (key == u"server") Database.Server = value;
        if (key == u"database") Database.DatabaseName = value;
        if (key == u"user") Database.Username = value;
        if (key == u"password") Database.Password = value;
      }
      // On the last piece end equals the text's size, so start passes it and the loop ends. A
      // trailing ';' also ends it without an empty piece.
      start = end + 1;
    }
    // Fields whose keys were not given keep their defaults.
    Database.Connect();
  }

  TksDatabase Database{nullptr};
};

TEST_F(LiveSqlServerTest, SessionsValuesAndTransactions) {
  EXPECT_GT(Database.ConnectionSPID(), 0);
  EXPECT_FALSE(Database.ServerVersion().empty());
  // A #t table belongs to this session, so ObjectExists finds it only on the same connection.
  Database.ExecSQL(u"CREATE TABLE #t (d DECIMAL(19,4), m MONEY)");
  EXPECT_TRUE(Database.ObjectExists(u"#t"));
  TksDataset insert(nullptr);
  insert.SetDatabase(&Database);
  insert.SetSQL(u"INSERT INTO #t VALUES (:d, :m)");
  insert.ParamByName(u"d").SetAsBCD(StrToBcd(u"922337203685477.5807"));
  // The lowest scaled value reads back below as -922337203685477.5808, the bottom of MONEY's
  // range, just as the DECIMAL above sits at its top.
  insert.ParamByName(u"m").SetAsCurrency(Currency::FromScaled(INT64_MIN));
  insert.Execute();
  TksDataset read(nullptr);
  read.SetDatabase(&Database);
  read.SetSQL(u"SELECT d, m FROM #t");
  read.Open();
  ASSERT_EQ(read.RecordCount(), 1);
  EXPECT_EQ(BcdToStr(read.Value(0).AsBcd()), u"922337203685477.5807");
  EXPECT_EQ(BcdToStr(read.Value(1).AsBcd()), u"-922337203685477.5808");

  Database.StartTransact();
  EXPECT_EQ(Database.GetTranCount(), 1);
  Database.ExecSQL(u"DELETE FROM #t");
  Database.RollBack();
  // The rollback undoes the DELETE, so the one inserted row is still counted; -1 would show the
  // query gave no value.
  EXPECT_EQ(Database.GetIntValue(u"SELECT COUNT(*) FROM #t", -1), 1);
}

TEST_F(LiveSqlServerTest, ProceduresGiveOutputAndReturnValues) {
  // A procedure left by an earlier run that ended before its DROP would otherwise make the CREATE
  // fail.
  Database.ExecSQL(u"IF OBJECT_ID('dbo.folvane_double') IS NOT NULL DROP PROCEDURE dbo.folvane_double");
  Database.ExecSQL(u"CREATE PROCEDURE dbo.folvane_double @a INT, @b INT OUTPUT AS BEGIN SET @b = @a * 2; RETURN 7 END");
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"dbo.folvane_double");
  // PrepareSQL runs before any ParamByName call, and the three parameters below are only read
  // after it.
  proc->PrepareSQL();
  proc->ParamByName(u"a").SetAsInteger(21);
  proc->ExecProc();
  // 21 * 2 comes back through the OUTPUT parameter, and the procedure's RETURN 7 comes back under
  // RETURN_VALUE.
  EXPECT_EQ(proc->ParamByName(u"b").AsInteger(), 42);
  EXPECT_EQ(proc->ParamByName(u"RETURN_VALUE").AsInteger(), 7);
  Database.ExecSQL(u"DROP PROCEDURE dbo.folvane_double");
}

}  // namespace
