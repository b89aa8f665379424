// FreeTDS's ODBC driver logging in to a fake TDS listener: what the
// connection's settings make it send, and the error a refused login gives.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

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

// A server that takes connections and never answers holds up its own
// logins alone. Four threads log in to it at once, each giving up after
// its own timeout (not one after the other); meanwhile a login to a
// healthy server, and closing a connection to it, end at once. The bounds
// are wide: measured, the healthy login takes milliseconds, and under a
// process-wide lock held through the logins it waited for them.
TEST(FreeTdsLogin, AServerThatNeverAnswersHoldsUpOnlyItsOwnLogins) {
  if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  constexpr Integer Timeout = 4;
  FakeTdsListener silent;
  silent.SetSilent(true);
  FakeTdsListener healthy;
  TMSConnection open(nullptr);
  PointAt(open, healthy);
  open.Connect();

  const Clock::time_point start = Clock::now();
  std::vector<std::future<double>> stalled;
  for (int i = 0; i < 4; ++i)
    stalled.push_back(std::async(std::launch::async, [&] {
      TMSConnection connection(nullptr);
      PointAt(connection, silent);
      connection.ConnectionTimeout = Timeout;
      EXPECT_THROW(connection.Connect(), EOdbcError);
      return seconds(Clock::now() - start);
    }));
  while (silent.Accepted() < 4 && Clock::now() - start < std::chrono::seconds(Timeout / 2))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(silent.Accepted(), 4);

  const Clock::time_point other = Clock::now();
  TMSConnection connection(nullptr);
  PointAt(connection, healthy);
  connection.Connect();
  open.Disconnect();
  const double healthyTook = seconds(Clock::now() - other);
  EXPECT_TRUE(connection.Connected());
  EXPECT_LT(healthyTook, Timeout / 2.0) << "a login to a healthy server waited for the silent one's";
  for (auto& thread : stalled) {
    const double took = thread.get();
    EXPECT_GE(took, Timeout - 1.0);
    EXPECT_LT(took, 2.0 * Timeout) << "the silent server's logins ran one after another";
  }
}

}  // namespace
