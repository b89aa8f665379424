// The cases of what a user types reaching a server, shared by the dataset
// tests on SQLite and on PostgreSQL: each server's test opens the table
// below and reads its rows back with the server's own command-line tool.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "tests/support/exception_message.h"

namespace dataset_values {

inline constexpr char16_t TableDefinition[] =
    u"CREATE TABLE t (acKey VARCHAR(10) NOT NULL PRIMARY KEY, acName VARCHAR(40), acCode CHAR(10), "
    u"mNote TEXT, anPrice NUMERIC(19,4))";

// A server's side: its tool's output for a query, and the name of its
// function that writes a value as a literal ('' or NULL).
struct TServerSide {
  std::function<std::string(const std::string& sql)> Query;
  std::string Quote;
};

inline void OpenT(TksDataset& dataset, TksDatabase& database) {
  dataset.SetDatabase(&database);
  dataset.SetSQL(u"SELECT * FROM t ORDER BY acKey");
  dataset.ViewUpdate().SetTableForUpdate(u"t");
  dataset.ViewUpdate().SetPrimaryFields(u"acKey");
  dataset.Open();
}

// Columns named by keywords (Order, Key, User, Group), in a table the host
// names in another case than the server may keep it: every statement the
// dataset writes quotes its names as the server knows them, so the rows are
// posted, refreshed and deleted.
inline void ExpectColumnsNamedByKeywordsWork(TksDatabase& database, const TServerSide& server) {
  database.ExecSQL(u"CREATE TABLE orders (id INTEGER PRIMARY KEY, \"order\" INTEGER, \"key\" VARCHAR(10), "
                   u"\"user\" VARCHAR(10), \"group\" VARCHAR(10), note VARCHAR(10))");
  database.ExecSQL(u"INSERT INTO orders VALUES (1, 10, 'a', 'u1', 'g1', 'n1')");
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&database);
  dataset.SetSQL(u"SELECT * FROM Orders ORDER BY id");
  dataset.ViewUpdate().SetTableForUpdate(u"Orders");
  dataset.ViewUpdate().SetPrimaryFields(u"Id;Key");
  dataset.Open();
  dataset.Edit();
  dataset.FieldByName(u"order")->SetAsInteger(11);
  dataset.FieldByName(u"group")->SetAsString(u"g2");
  dataset.Post();
  dataset.Append();
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"id", u"2"}, {u"order", u"20"}, {u"key", u"b"}, {u"user", u"u2"}, {u"group", u"g3"}, {u"note", u"n2"}};
  for (const auto& [name, value] : values) dataset.FieldByName(name)->SetAsString(value);
  dataset.Post();
  EXPECT_EQ(server.Query("SELECT * FROM orders ORDER BY id"), "1|11|a|u1|g2|n1\n2|20|b|u2|g3|n2\n");
  server.Query("UPDATE orders SET note = 'n9' WHERE id = 2");
  dataset.Last();
  dataset.RefreshRecord();
  EXPECT_EQ(dataset.FieldByName(u"note")->AsString(), u"n9");
  dataset.First();
  dataset.Delete();
  EXPECT_EQ(server.Query("SELECT id FROM orders"), "2\n");
}

// Each step posts one change of k1's name and memo; the server must hold
// exactly the value set, '' and NULL told apart both ways. A new row names
// the fields set to '' and sends ''; a NOT NULL column takes it.
inline void ExpectEmptyTextAndNullApart(TksDatabase& database, const TServerSide& server) {
  TksDataset dataset(nullptr);
  OpenT(dataset, database);
  const std::string& q = server.Quote;
  for (const char* stored : {"''", "NULL", "''", "NULL"}) {
    SCOPED_TRACE(stored);
    const bool null = std::string(stored) == "NULL";
    dataset.Edit();
    for (const char16_t* name : {u"acName", u"mNote"}) {
      if (null) dataset.FieldByName(name)->Clear();
      else dataset.FieldByName(name)->SetAsString(u"");
    }
    dataset.Post();
    EXPECT_EQ(server.Query("SELECT " + q + "(acname), " + q + "(mnote) FROM t WHERE ackey = 'k1'"),
              std::string(stored) + "|" + stored + "\n");
  }
  dataset.Append();
  for (const char16_t* name : {u"acKey", u"acName", u"mNote"}) dataset.FieldByName(name)->SetAsString(u"");
  dataset.Post();
  EXPECT_EQ(server.Query("SELECT " + q + "(ackey), " + q + "(acname), " + q + "(mnote), " + q +
                         "(accode) FROM t WHERE ackey = ''"),
            "''|''|''|NULL\n");
  // Read back, the empty values are empty, not null.
  dataset.Refresh();
  dataset.First();
  EXPECT_FALSE(dataset.FieldByName(u"acName")->IsNull());
  EXPECT_TRUE(dataset.FieldByName(u"acCode")->IsNull());
}

// Another session deletes k1 and renames k2 under the dataset: with
// StrictUpdate the update and the delete that meet no row raise, naming
// the table and the key; the post's transaction is rolled back and the row
// stays in edit. Without it the statement's success is reported as before.
inline void ExpectLostUpdateAndDeleteRaise(TksDatabase& database, const TServerSide& server) {
  database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k2', 'two')");
  TksDataset dataset(nullptr);
  dataset.Options.StrictUpdate = true;
  dataset.AutoTransactOnPost = true;
  OpenT(dataset, database);
  server.Query("DELETE FROM t WHERE ackey = 'k1'; UPDATE t SET ackey = 'k9' WHERE ackey = 'k2'");

  dataset.First();
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"ena");
  const std::string message = ExceptionMessage([&] { dataset.Post(); });
  // Named as the server knows them: PostgreSQL folds the names to lower case.
  EXPECT_NE(StringToUtf8(LowerCase(Utf8ToString(message))).find("table t where ackey = 'k1'"), std::string::npos)
      << message;
  EXPECT_EQ(dataset.State(), dsEdit);
  EXPECT_FALSE(database.InTransaction());
  dataset.Cancel();

  dataset.Last();
  ASSERT_EQ(dataset.FieldByName(u"acKey")->AsString(), u"k2");
  EXPECT_THROW(dataset.Delete(), Exception);
  EXPECT_EQ(dataset.RecordCount(), 2);  // the row the server did not delete is still shown
  EXPECT_EQ(server.Query("SELECT ackey, acname FROM t"), "k9|two\n");

  dataset.Options.StrictUpdate = false;
  dataset.First();
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"ena");
  dataset.Post();
  EXPECT_EQ(dataset.State(), dsBrowse);
}

// CHAR(10) 'ab' reads as 'ab' and is found by it while TrimFixedChar is
// set; a varchar's trailing blanks go with TrimVarChar.
inline void ExpectTrimmingAsTheOptionsSay(TksDatabase& database, const TServerSide& server) {
  server.Query("UPDATE t SET accode = 'ab        ', acname = 'cd  '");
  for (bool trim : {true, false}) {
    SCOPED_TRACE(trim);
    TksDataset dataset(nullptr);
    dataset.Options.TrimFixedChar = trim;
    dataset.Options.TrimVarChar = trim;
    OpenT(dataset, database);
    EXPECT_EQ(dataset.FieldByName(u"acCode")->AsString(), trim ? u"ab" : u"ab        ");
    EXPECT_EQ(dataset.FieldByName(u"acName")->AsString(), trim ? u"cd" : u"cd  ");
    EXPECT_EQ(dataset.Locate(u"acCode", Variant(String(u"ab")), 0), trim);
  }
}

// A text longer than its column is refused where it is typed, naming the
// field and its size, and reaches the server neither whole nor cut; a text
// of the column's size is posted whole.
inline void ExpectATextTooLongRefused(TksDatabase& database, const TServerSide& server) {
  TksDataset dataset(nullptr);
  OpenT(dataset, database);
  dataset.Edit();
  const std::string message =
      ExceptionMessage([&] { dataset.FieldByName(u"acKey")->SetAsString(u"abcdefghijkl"); });
  // (PostgreSQL names its columns in lower case.)
  EXPECT_TRUE(message == "Field 'acKey' cannot hold a text of 12 characters: its size is 10" ||
              message == "Field 'ackey' cannot hold a text of 12 characters: its size is 10")
      << message;
  dataset.FieldByName(u"acKey")->SetAsString(u"abcdefghij");
  dataset.Post();
  EXPECT_EQ(server.Query("SELECT ackey FROM t"), "abcdefghij\n");
}

}  // namespace dataset_values
