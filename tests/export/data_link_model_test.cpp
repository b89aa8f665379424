// The data-link dialog's model: connection strings taken apart and built
// back, drivers and data sources that exclude each other, and a test
// connection through SQLite's ODBC driver.
#include <gtest/gtest.h>

#include "export/DataLinkModel.h"
#include "platform/rtl/Strings.h"
#include "tests/export/run_tool.h"

// Each string is parsed and rebuilt: spaces around keys and values are trimmed, braces stay only
// where a value holds a ';' (so {SQLite3} becomes SQLite3), a doubled '}' inside braces reads as
// one, a key without '=' is kept, and an unclosed brace takes the rest.
TEST(DataLinkModel, ConnectionStringsRoundTripWithBracedValues) {
  struct TCase {
    const char16_t* Given;
    const char16_t* Built;
    const char16_t* Key;
    const char16_t* Value;
  };
  const TCase cases[] = {
      {u"DSN=people;UID=ana", u"DSN=people;UID=ana", u"uid", u"ana"},
      {u" Driver = {SQLite3} ; Database=/tmp/a b.db;", u"Driver=SQLite3;Database=/tmp/a b.db", u"DRIVER", u"SQLite3"},
      {u"PWD={se;cr}}et};DSN=x", u"PWD={se;cr}}et};DSN=x", u"pwd", u"se;cr}et"},
      {u"Trusted_Connection;DSN=x", u"Trusted_Connection;DSN=x", u"DSN", u"x"},
      {u"", u"", u"DSN", u""},
      {u"PWD={unclosed", u"PWD=unclosed", u"PWD", u"unclosed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Given));
    TDataLinkModel model(c.Given);
    EXPECT_EQ(model.ConnectionString(), c.Built);
    // Keys are looked up whatever their case: "uid" finds UID, and a key that is absent, as in the
    // empty string, gives an empty value.
    EXPECT_EQ(model.Value(c.Key), c.Value);
  }
}

// What a message shows of a data source: every part but a password, key,
// secret or token, whatever its spelling or braces.
TEST(DataLinkModel, TheShownStringHoldsNoSecret) {
  // Each pair is the given string and what ShownConnectionString keeps; PWD, Password, AccountKey,
  // SharedAccessKey, Client_Secret and AccessToken go, and kept values lose their braces.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"DSN=people;UID=ana;PWD={se;cr}}et}", u"DSN=people;UID=ana"},
      {u"Server=db;Password=x;Database=a", u"Server=db;Database=a"},
      {u"Driver={ODBC Driver};pwd=x;AccountKey=k;SharedAccessKey=k;Client_Secret=s;AccessToken=t;Trusted_Connection",
       u"Driver=ODBC Driver;Trusted_Connection"},
      {u"Database=/tmp/a.db", u"Database=/tmp/a.db"},
  };
  for (const auto& [given, shown] : cases) {
    SCOPED_TRACE(StringToUtf8(given));
    EXPECT_EQ(TDataLinkModel(given).ShownConnectionString(), shown);
  }
}

TEST(DataLinkModel, ADriverAndADataSourceExcludeEachOtherAndCredentialsAreKept) {
  TDataLinkModel model(u"DSN=old;Database=a.db");
  model.ChooseDriver(u"SQLite3");
  // Choosing a driver drops DSN and appends DRIVER after the kept keys; choosing a data source
  // below does the reverse, and UID and PWD stay.
  EXPECT_EQ(model.ConnectionString(), u"Database=a.db;DRIVER=SQLite3");
  model.SetUserName(u"ana");
  model.SetPassword(u"p;w");
  EXPECT_EQ(model.ConnectionString(), u"Database=a.db;DRIVER=SQLite3;UID=ana;PWD={p;w}");
  model.ChooseDataSource(u"people");
  EXPECT_EQ(model.ConnectionString(), u"Database=a.db;UID=ana;PWD={p;w};DSN=people");
  // An empty password removes the PWD key rather than writing an empty one.
  model.SetPassword(String());
  EXPECT_EQ(model.Password(), u"");
  EXPECT_EQ(model.ConnectionString(), u"Database=a.db;UID=ana;DSN=people");
}

TEST(DataLinkModel, ListsTheDriversAndTestsAConnection) {
  TDataLinkModel model;
  model.Refresh();
  bool sqlite = false;
  for (const TOdbcSource& driver : model.Drivers()) sqlite = sqlite || driver.Name == u"SQLite3";
  // Without the SQLite3 driver no connection can be tested, so the test is skipped rather than
  // failed.
  if (!sqlite) GTEST_SKIP() << "SQLite's ODBC driver is not installed";
  const auto dir = FreshFolder("data_link");
  model.ChooseDriver(u"SQLite3");
  model.SetValue(u"Database", Utf8ToString((dir / "t.db").string()));
  // TestConnection gives empty text on success and a non-empty message for a driver that is not
  // installed.
  EXPECT_EQ(model.TestConnection(), u"");
  model.ChooseDriver(u"NoSuchDriver");
  EXPECT_NE(model.TestConnection(), u"");
}
