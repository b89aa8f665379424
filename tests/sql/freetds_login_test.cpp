// FreeTDS's ODBC driver logging in to a fake TDS listener: what the
// connection's settings make it send, and the error a refused login gives.
#include <gtest/gtest.h>

#include "tests/support/fake_tds/freetds_session.h"

namespace {

using namespace fake_tds;

TEST(FreeTdsLogin, SendsTheSettingsAndARefusalReachesTheUserClearly) {
  if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
  FakeTdsListener listener(true);
  TMSConnection connection(nullptr);
  connection.Server = ServerOf(listener);
  connection.Database = u"Sales";
  connection.Username = u"kestrum";
  connection.Password = u"pa;ss}word}";
  connection.Options.ApplicationName = u" kestrum editor";
  connection.ConnectionTimeout = 5;
  String reported;
  connection.OnError = [&](TMSConnection*, const Exception& e) { reported = e.Message(); };
  try {
    connection.Connect();
    FAIL() << "the login was not refused";
  } catch (const EOdbcError& e) {
    EXPECT_NE(e.Message().find(u"Login failed for user 'kestrum'."), String::npos) << e.what();
  }
  EXPECT_NE(reported.find(u"Login failed"), String::npos);
  EXPECT_FALSE(connection.Connected());
  ASSERT_TRUE(listener.SawLogin());
  const TTdsLogin login = listener.Login();
  EXPECT_EQ(login.TdsVersion, 0x74000004u);  // TDS 7.4
  EXPECT_EQ(login.UserName, u"kestrum");
  EXPECT_EQ(login.Password, u"pa;ss}word}");
  EXPECT_EQ(login.AppName, u" kestrum editor");
  EXPECT_EQ(login.Database, u"Sales");

  // A setting holding "};" cannot reach FreeTDS whole (it ends the value
  // there, quoted or not): the connect is refused before any login.
  FakeTdsListener other(true);
  connection.Server = ServerOf(other);
  connection.Password = u"a};Database=master";
  try {
    connection.Connect();
    FAIL() << "the setting was not refused";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()),
              "A connection setting cannot hold \"};\": the FreeTDS driver ends the value there.");
  }
  EXPECT_FALSE(other.SawLogin());
}

}  // namespace
