// The SQL script writer: the statements it writes for each setting, and
// scripts that sqlite and PostgreSQL run, giving back every value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "export/ExportText.h"
#include "export/writers/ExportToSQL.h"
#include "platform/rtl/Streams.h"
#include "tests/export/number_locales.h"
#include "tests/export/closing_messages.h"
#include "tests/export/export_fixture.h"
#include "tests/export/markup_fixture.h"
#include "tests/support/postgres_server.h"
#include "tests/support/exception_message.h"

using namespace SME;

namespace {

using namespace markup;

class SqlWriterTest : public MarkupTest {
 protected:
  // The rows of ds as a script of table `table` for sqlite (UTF-8, texts in
  // apostrophes, with its CREATE TABLE, no commits); `setup` may change
  // more settings. Returns the script.
  std::string SqliteScript(TTestDataSet& ds, const fs::path& file, const String& table,
                           const std::function<void(TRODirezaToSQL&)>& setup = {}) {
    TRODirezaToSQL writer;
    PrepareWriter(writer, ds, file);
    writer.CharacterSet = csUTF8;
    writer.SQLOptions.SQLQuote = u'\'';
    writer.SQLOptions.AddCreateTable = true;
    writer.SQLOptions.CommitTerm.clear();
    writer.TableName = table;
    if (setup) setup(writer);
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return ReadBytes(file);
  }
};

TEST_F(SqlWriterTest, StatementsForEachSetting) {
  const std::string head = "INSERT INTO out\r\n  (ID, NAME, PRICE, BORN)\r\nVALUES\r\n";
  struct Case {
    const char* name;
    std::function<void(TRODirezaToSQL&)> setup;
    std::string expected;
  };
  const Case cases[] = {
      {"defaults: one statement per row, one commit at the end", [](TRODirezaToSQL&) {},
       head + "  (1, \"a\", 1.5, \"2024-01-02\");\r\n" + head + "  (2, \"b\"\"q\", 2, NULL);\r\n" + head +
           "  (3, NULL, 0, \"1970-01-01\");\r\n" + "\r\nCOMMIT;\r\n\r\n"},
      {"a commit after every second row",
       [](TRODirezaToSQL& w) { w.SQLOptions.BatchRecCount = 2; },
       head + "  (1, \"a\", 1.5, \"2024-01-02\");\r\n" + head + "  (2, \"b\"\"q\", 2, NULL);\r\nCOMMIT;\r\n\r\n" +
           head + "  (3, NULL, 0, \"1970-01-01\");\r\n" + "\r\nCOMMIT;\r\n\r\n"},
      {"multi-row insert closed at the end of the data",
       [](TRODirezaToSQL& w) { w.SQLOptions.MultiRowInsert = true; },
       head + "  (1, \"a\", 1.5, \"2024-01-02\"), \r\n  (2, \"b\"\"q\", 2, NULL), \r\n  (3, NULL, 0, \"1970-01-01\");\r\n" +
           "\r\nCOMMIT;\r\n\r\n"},
      {"multi-row insert in batches of two",
       [](TRODirezaToSQL& w) {
         w.SQLOptions.MultiRowInsert = true;
         w.SQLOptions.BatchRecCount = 2;
       },
       head + "  (1, \"a\", 1.5, \"2024-01-02\"), \r\n  (2, \"b\"\"q\", 2, NULL);\r\nCOMMIT;\r\n\r\n" + head +
           "  (3, NULL, 0, \"1970-01-01\");\r\n" + "\r\nCOMMIT;\r\n\r\n"},
      {"no quote character: texts take the apostrophe",
       [](TRODirezaToSQL& w) { w.SQLOptions.SQLQuote = 0; },
       head + "  (1, 'a', 1.5, '2024-01-02');\r\n" + head + "  (2, 'b\"q', 2, NULL);\r\n" + head +
           "  (3, NULL, 0, '1970-01-01');\r\n" + "\r\nCOMMIT;\r\n\r\n"},
      {"lower-case names, own terminators and null text, header and footer as comments",
       [](TRODirezaToSQL& w) {
         w.SQLOptions.FieldNameCharCase = ecLowerCase;
         w.SQLOptions.SQLTerm = u" GO";
         w.SQLOptions.CommitTerm = u"COMMIT WORK";
         w.SQLOptions.SQLNULL = u"null";
         w.TableName = u"My Table";
         w.Header = {u"made by */ a test"};
         w.Footer = {u"end"};
       },
       "/* made by * / a test */\r\nINSERT INTO \"my table\"\r\n  (id, name, price, born)\r\nVALUES\r\n"
       "  (1, \"a\", 1.5, \"2024-01-02\") GO\r\nINSERT INTO \"my table\"\r\n  (id, name, price, born)\r\nVALUES\r\n"
       "  (2, \"b\"\"q\", 2, null) GO\r\nINSERT INTO \"my table\"\r\n  (id, name, price, born)\r\nVALUES\r\n"
       "  (3, null, 0, \"1970-01-01\") GO\r\n/* end */\r\n\r\nCOMMIT WORK\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet ds;
    FillExportDataSet(ds, {{1, u"a", 1.5, EncodeDate(2024, 1, 2)},
                           {2, u"b\"q", 2, 0},
                           {3, u"", 0, EncodeDate(1970, 1, 1)}});
    // Row 2 has no date and row 3 no name: nulls.
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName(u"BORN")->Clear();
    ds.Post();
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName(u"NAME")->Clear();
    ds.Post();
    ds.First();
    TRODirezaToSQL writer;
    PrepareWriter(writer, ds, dir / "out.sql");
    writer.CharacterSet = csANSI_WINDOWS;
    c.setup(writer);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(dir / "out.sql"), c.expected);
  }
}

TEST_F(SqlWriterTest, CreateTableTypesKeysAndQuotedNames) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger, 0, true);
  ds.FieldDefs().Add(u"Full Name", ftString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  TRODirezaToSQL writer;
  PrepareWriter(writer, ds, dir / "t.sql");
  writer.CharacterSet = csANSI_WINDOWS;
  writer.SQLOptions.AddCreateTable = true;
  writer.SQLOptions.SQLTypes.AddPrimaryKey = true;
  writer.SQLOptions.SQLTypes.ftFloat = u"FLOAT(%d)";
  writer.OnGetCreateTable = [](TRODirezaToSQL*, String&, String& prefix, String& suffix) {
    prefix = u"BEGIN;\r\n";
    suffix = u" -- made";
  };
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(ReadBytes(dir / "t.sql"),
            "BEGIN;\r\nCREATE TABLE t (\r\n   ID INTEGER NOT NULL, \r\n   \"Full Name\" CHAR(20) NULL, \r\n"
            "   PRICE FLOAT(8) NULL, \r\n   NOTE BLOB NULL, \r\n   PRIMARY KEY (ID)); -- made\r\n\r\n"
            "\r\nCOMMIT;\r\n\r\n");
}

TEST_F(SqlWriterTest, OptionsSectionRoundTrip) {
  TSMESQLOptions options;
  options.SQLTerm = u" GO";
  options.SQLQuote = u'\'';
  options.BatchRecCount = 500;
  options.AddCreateTable = true;
  options.FieldNameCharCase = ecProper;
  TMemoryStream stream;
  options.SaveToStream(stream);
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  String text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<Byte>(bytes[i]) | static_cast<Byte>(bytes[i + 1]) << 8);
  EXPECT_EQ(text,
            u"[SQL]\r\nSQLTerm= GO\r\nSQLQuote=27\r\nSQLNULL=NULL\r\nCommitTerm=COMMIT;\r\nBatchRecCount=500\r\n"
            u"AddCreateTable=1\r\nMultiRowInsert=0\r\nFieldNameCharCase=3\r\n");

  std::vector<String> lines;
  for (size_t from = 0, at; (at = text.find(u"\r\n", from)) != String::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  TSMESQLOptions back;
  back.LoadFromStrings(lines);
  EXPECT_EQ(back.SQLTerm, u" GO");
  EXPECT_EQ(back.SQLQuote, u'\'');
  EXPECT_EQ(back.BatchRecCount, 500);
  EXPECT_TRUE(back.AddCreateTable);
  EXPECT_FALSE(back.MultiRowInsert);
  EXPECT_EQ(back.FieldNameCharCase, ecProper);

  // Missing or broken numbers keep what was there; no quote keeps the quote.
  TSMESQLOptions kept;
  kept.LoadFromStrings({u"BatchRecCount=many", u"SQLQuote=", u"FieldNameCharCase=9"});
  EXPECT_EQ(kept.BatchRecCount, 2147483647);
  EXPECT_EQ(kept.SQLQuote, u'"');
  EXPECT_EQ(kept.FieldNameCharCase, ecNormal);
  EXPECT_EQ(kept.SQLTerm, u"");
}

// The script a database runs: apostrophes for texts, the database's types,
// and a BEGIN before the CREATE TABLE so that the final COMMIT has its
// transaction. Every value comes back: quotes, a name with a space, line
// breaks, nulls, characters beyond the Basic Multilingual Plane.
TEST_F(SqlWriterTest, ScriptRunsInSqliteAndPostgres) {
  const std::vector<Row> rows = HardRows(false);
  Cells expected;
  for (const Row& row : rows) {
    expected.push_back({IntToStr(row.Id), row.Name ? std::optional<String>(row.Name) : std::nullopt,
                        Number(row.Price), row.Born != 0 ? std::optional<String>(IsoDate(row.Born)) : std::nullopt,
                        row.Notes ? std::optional<String>(row.Notes) : std::nullopt});
  }
  for (const char* engine : {"sqlite", "postgres"}) {
    SCOPED_TRACE(engine);
    for (bool multiRow : {false, true}) {
      TTestDataSet ds;
      FillHardTable(ds, rows);
      TRODirezaToSQL writer;
      const fs::path file = dir / "people.sql";
      PrepareWriter(writer, ds, file);
      writer.CharacterSet = csUTF8;
      writer.SQLOptions.SQLQuote = u'\'';
      writer.SQLOptions.AddCreateTable = true;
      writer.SQLOptions.MultiRowInsert = multiRow;
      TSMESQLTypes& types = writer.SQLOptions.SQLTypes;
      types.ftString = u"VARCHAR(%d)";
      types.ftFloat = u"DOUBLE PRECISION";
      types.ftDate = u"DATE";
      types.ftMemo = u"TEXT";
      types.AddPrimaryKey = true;
      writer.OnGetCreateTable = [](TRODirezaToSQL*, String&, String& prefix, String&) { prefix = u"BEGIN;\r\n"; };
      writer.Execute();
      ASSERT_EQ(writer.Statistic.Result, erCompleted);
      const std::string out = RunCommand(std::string("/usr/bin/python3 run_sql.py ") + engine + " '" + file.string() +
                                  "' utf-8-sig people 2>&1");
      if (out.rfind("SKIP:", 0) == 0) GTEST_SKIP() << out;
      EXPECT_EQ(out, Json(expected)) << ReadBytes(file);
    }
  }
}

// Adds the rows to the script's table t, in UTF-8 with '' quotes.
void MergeUtf8Rows(TTestDataSet& ds, const fs::path& file) {
  TRODirezaToSQL writer;
  PrepareWriter(writer, ds, file);
  writer.CharacterSet = csUTF8;
  writer.SQLOptions.SQLQuote = u'\'';
  writer.SQLOptions.CommitTerm.clear();
  writer.TableName = u"t";
  writer.Options |= OptionBit(soMergeData);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
}

// A merge into a script whose last line is a comment without a line break
// starts its statements on a new line: sqlite runs them, where the first
// INSERT would have been part of the comment.
TEST_F(SqlWriterTest, AMergeStartsItsStatementsOnANewLine) {
  RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.Open();
  ds.Append();
  ds.Fields()[0]->SetAsInteger(2);
  ds.Fields()[1]->SetAsString(u"\u010Ceba\u0161ek");
  ds.Fields()[2]->SetAsFloat(2);
  ds.Post();
  ds.First();
  const fs::path file = dir / "open.sql";
  MergeUtf8Rows(ds, file);
  const std::string out = RunCommand("/usr/bin/python3 run_sql.py sqlite '" + file.string() + "' utf-8 t 2>&1");
  EXPECT_EQ(out, Json(Cells{{u"1", u"\u010Cop", u"1"}, {u"2", u"\u010Ceba\u0161ek", u"2"}})) << ReadBytes(file);
}

// A script of ASCII alone takes the added statements in the set the user
// chose: sqlite3, which reads a script as UTF-8, keeps every letter.
TEST_F(SqlWriterTest, AMergeIntoAnAsciiScriptWritesTheChosenSet) {
  if (!HasProgram("sqlite3")) GTEST_SKIP() << "no sqlite3";
  const fs::path file = dir / "ascii.sql";
  std::ofstream(file, std::ios::binary) << "CREATE TABLE t (ID INTEGER, NAME VARCHAR(40));\r\n"
                                           "INSERT INTO t (ID, NAME) VALUES (1, 'Cop');\r\n";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.Open();
  ds.Append();
  ds.Fields()[0]->SetAsInteger(2);
  ds.Fields()[1]->SetAsString(u"Zo\u0161 \u010Cebela");
  ds.Post();
  ds.First();
  MergeUtf8Rows(ds, file);
  EXPECT_EQ(RunTool("sqlite3 :memory: -cmd \".read '" + file.string() + "'\" 'SELECT ID, NAME FROM t ORDER BY ID' 2>&1")
                .Output,
            "1|Cop\n2|Zo\xC5\xA1 \xC4\x8C" "ebela\n")
      << ReadBytes(file);
}

// A script another program ended with an end-of-file mark gets the added
// statements before it: the mark stays the file's last character.
TEST_F(SqlWriterTest, AMergeAddsItsStatementsBeforeTheScriptsEndMark) {
  RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.Open();
  ds.Append();
  ds.Fields()[0]->SetAsInteger(2);
  ds.Post();
  ds.First();
  const fs::path file = dir / "ended.sql";
  const std::string before = ReadBytes(file);
  TRODirezaToSQL writer;
  PrepareWriter(writer, ds, file);
  writer.CharacterSet = csUTF8;
  writer.SQLOptions.CommitTerm.clear();
  writer.TableName = u"t";
  writer.Options |= OptionBit(soMergeData);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const std::string after = ReadBytes(file);
  ASSERT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
  EXPECT_EQ(after.find('\x1A'), after.size() - 1) << after;
  EXPECT_NE(after.find("INSERT INTO t\r\n  (ID)\r\nVALUES\r\n  (2);", before.size() - 1), std::string::npos) << after;
}

TEST_F(SqlWriterTest, BlobsAsHexAndKeywordNamesLoadInSqlite) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"AS", ftInteger);
  ds.FieldDefs().Add(u"in", ftString, 10);
  ds.FieldDefs().Add(u"PIC", ftBlob);
  ds.Open();
  const std::vector<std::vector<Byte>> blobs = {{0, 0x81, '\'', 13, 10, 0xFF}, {}, {'A'}};
  for (size_t k = 0; k < blobs.size(); ++k) {
    ds.Append();
    ds.FieldByName(u"AS")->SetAsInteger(static_cast<Integer>(k));
    ds.FieldByName(u"in")->SetAsString(u"x");
    if (!blobs[k].empty()) ds.FieldByName(u"PIC")->SetAsBytes(blobs[k]);
    ds.Post();
  }
  ds.First();
  const fs::path file = dir / "t.sql";
  const std::string script = SqliteScript(ds, file, u"t", [](TRODirezaToSQL& writer) {
    writer.SQLOptions.SQLTypes.ftBlob = u"BLOB";
    writer.SQLOptions.SQLTypes.ftString = u"VARCHAR(%d)";
  });
  EXPECT_NE(script.find("(\"AS\", \"in\", PIC)"), std::string::npos) << script;
  const std::string out = RunCommand("sqlite3 :memory: \".read '" + file.string() +
                                     "'\" 'SELECT \"AS\", \"in\", hex(PIC), typeof(PIC) FROM t' 2>&1");
  EXPECT_EQ(out, "0|x|0081270D0AFF|blob\n1|x||null\n2|x|41|blob") << script;
}

// A script's numbers are SQL literals, "." and no quotes, whatever the
// run's formats: under the program's own (decimal comma, thousands ".")
// sqlite stores a real, currency or BCD with a fraction as a number, where
// "1,5" was a text.
TEST_F(SqlWriterTest, NumbersAreSqlLiteralsUnderTheProgramsFormats) {
  if (!HasProgram("sqlite3")) GTEST_SKIP() << "no sqlite3";
  FormatSettings = TFormatSettings::Slovene();
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"R", ftFloat);
  ds.FieldDefs().Add(u"C", ftCurrency);
  ds.FieldDefs().Add(u"B", ftBCD, 4)->SetPrecision(18);
  ds.Open();
  const struct {
    Integer ID;
    double R;
    double C;
    Int64 B;  // ten-thousandths
  } rows[] = {{1234567, 1.5, 2.5, 15000}, {2, 0.1 + 0.2, 1234567.25, 12345678901234}, {3, -1e-7, 100000, -5}};
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(r.ID);
    ds.FieldByName(u"R")->SetAsFloat(r.R);
    ds.FieldByName(u"C")->SetAsFloat(r.C);
    ds.FieldByName(u"B")->SetAsCurrency(Currency::FromScaled(r.B));
    ds.Post();
  }
  ds.First();
  const fs::path file = dir / "numbers.sql";
  const std::string script = SqliteScript(ds, file, u"t", [](TRODirezaToSQL& writer) {
    writer.DataFormats.LoadRegionalSettings(FormatSettings);
    writer.SQLOptions.SQLQuote = TRODirezaToSQL().SQLOptions.SQLQuote;
  });
  const std::string out = RunCommand("sqlite3 :memory: \".read '" + file.string() +
                                     "'\" 'SELECT ID, typeof(ID), R, typeof(R), C, typeof(C), B, typeof(B) "
                                     "FROM t ORDER BY ID' 2>&1");
  EXPECT_EQ(out,
            "2|integer|0.3|real|1234567.25|real|1234567890.1234|real\n"
            "3|integer|-1.0e-07|real|100000|integer|-0.0005|real\n"
            "1234567|integer|1.5|real|2.5|real|1.5|real")
      << script;
}

// With its CREATE TABLE under the default types, a script loads 64-bit and
// unsigned 32-bit integers past 2^31 into PostgreSQL (an INTEGER column
// refused them as "integer out of range") and sqlite exactly; NaN and the
// infinities, for which no literal is a number in every database (a
// quoted "INF" was a text in sqlite and a column's name in PostgreSQL),
// are NULL and told in the closing text. Under the program's own formats
// and English ones alike.
TEST_F(SqlWriterTest, WideIntegersAndNotFiniteRealsLoadInSqliteAndPostgres) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Int64 L;
    Int64 W;
    double R;
  } rows[] = {{INT64_MAX, 4294967295, 0.1 + 0.2}, {INT64_MIN, 2147483648, std::nan("")},
              {9007199254740993, 0, inf}, {-5, 7, -inf}, {1, 1, 1e-7}};
  const std::string sqlite =
      R"([["-9223372036854775808", "2147483648", null], ["-5", "7", null], ["1", "1", "1e-07"], )"
      R"(["9007199254740993", "0", null], ["9223372036854775807", "4294967295", "0.30000000000000004"]])";
  // PostgreSQL's DECIMAL keeps the digits as written.
  const std::string postgres = "-9223372036854775808|2147483648|\n-5|7|\n1|1|0.0000001\n9007199254740993|0|\n"
                               "9223372036854775807|4294967295|0.30000000000000004\n";
  PostgresServer server;
  ForEachNumberLocale([&] {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"L", ftLargeint);
    ds.FieldDefs().Add(u"W", ftLongWord);
    ds.FieldDefs().Add(u"R", ftFloat);
    ds.Open();
    for (const auto& r : rows) {
      ds.Append();
      ds.FieldByName(u"L")->SetAsLargeInt(r.L);
      ds.FieldByName(u"W")->SetAsLargeInt(r.W);
      ds.FieldByName(u"R")->SetAsFloat(r.R);
      ds.Post();
    }
    ds.First();
    const fs::path file = dir / "wide.sql";
    TClosingMessages messages;
    const std::string script = SqliteScript(ds, file, u"t", [](TRODirezaToSQL& writer) {
      writer.DataFormats.LoadRegionalSettings(FormatSettings);
      writer.Options |= OptionBit(soShowMessage);
    });
    EXPECT_NE(script.find("L BIGINT NULL, \r\n   W BIGINT NULL"), std::string::npos) << script;
    EXPECT_NE(messages.Only().find("3 numbers were NaN or infinite, which the file has no number for: they were "
                                   "written as nulls."),
              std::string::npos)
        << messages.Only();
    EXPECT_EQ(RunCommand("/usr/bin/python3 run_sql.py sqlite '" + file.string() + "' utf-8-sig t exact 2>&1"), sqlite)
        << script;
    if (!server.Available()) return;
    server.Psql("DROP TABLE IF EXISTS t");
    EXPECT_EQ(server.PsqlFile(file.string()), "") << script;
    EXPECT_EQ(server.Psql("SELECT L, W, R FROM t ORDER BY L"), postgres);
  });
  if (!server.Available()) GTEST_SKIP() << server.Why();
}

// A table the host names with its schema is that schema's table: each
// part is named on its own, so sqlite makes "My Table" in its main schema,
// never a table literally named "main.My Table".
TEST_F(SqlWriterTest, ASchemaQualifiedTableNameNamesEachPart) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(7);
  ds.Post();
  ds.First();
  const fs::path file = dir / "t.sql";
  const std::string script = SqliteScript(ds, file, u"main.My Table");
  EXPECT_NE(script.find("INSERT INTO main.\"My Table\""), std::string::npos) << script;
  const std::string out = RunCommand("sqlite3 :memory: \".read '" + file.string() +
                                     "'\" 'SELECT name FROM sqlite_master' 'SELECT ID FROM main.\"My Table\"' 2>&1");
  EXPECT_EQ(out, "My Table\n7") << script;
}


// written raw it cuts the statement short in some of them: the export
// stops at the value, naming its column and row, and leaves no script.
TEST_F(SqlWriterTest, ATextHoldingNulIsRefusedNamingItsColumnAndRow) {
  // (A memo: string fields end their text at a NUL.)
  for (WideChar quote : {u'\'', WideChar{0}}) {
    SCOPED_TRACE(static_cast<int>(quote));
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"NAME", ftMemo);
    ds.Open();
    for (const String& name : {String(u"plain"), String(u"a\0b", 3)}) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(ds.RecordCount());
      ds.FieldByName(u"NAME")->SetAsString(name);
      ds.Post();
    }
    ds.First();
    TRODirezaToSQL writer;
    const fs::path file = dir / "nul.sql";
    PrepareWriter(writer, ds, file);
    writer.SQLOptions.SQLQuote = quote;
    EXPECT_EQ(ExceptionMessage<EConvertError>([&] { writer.Execute(); }),
              "The value of column 'NAME' in row 2 holds a NUL character, which an SQL script cannot carry");
    EXPECT_FALSE(fs::exists(file));
  }
}

// Without a quote character of the user's a text is still a text: one
// that would end the statement and start another stays a value, and a name
// with a space stays one name.
TEST_F(SqlWriterTest, WithoutAQuoteCharacterTextsCannotBecomeStatements) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"FULL NAME", ftString, 40);
  ds.Open();
  const String hostile = u"x'); DROP TABLE t; --";
  for (const String& name : {hostile, String(u"it's")}) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(ds.RecordCount() + 1);
    ds.FieldByName(u"FULL NAME")->SetAsString(name);
    ds.Post();
  }
  ds.First();
  TRODirezaToSQL writer;
  const fs::path file = dir / "t.sql";
  PrepareWriter(writer, ds, file);
  writer.CharacterSet = csUTF8;
  writer.SQLOptions.SQLQuote = 0;
  writer.SQLOptions.AddCreateTable = true;
  writer.SQLOptions.CommitTerm.clear();
  writer.SQLOptions.SQLTypes.ftString = u"VARCHAR(%d)";
  writer.TableName = u"t";
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const std::string out =
      RunCommand("sqlite3 :memory: \".read '" + file.string() + "'\" 'SELECT ID, \"FULL NAME\" FROM t' 2>&1");
  EXPECT_EQ(out, "1|x'); DROP TABLE t; --\n2|it's") << ReadBytes(file);
}

// Every field type a table holds has a column type: a GUID as its text, a
// variant as the text of its value, bytes as a blob, a time stamp as a date
// and time. The script runs in sqlite and gives every value back.
TEST_F(SqlWriterTest, EveryFieldTypeOfATableHasAColumnType) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"G", ftGuid, 38);
  ds.FieldDefs().Add(u"V", ftVariant);
  ds.FieldDefs().Add(u"B", ftBytes, 3);
  ds.FieldDefs().Add(u"VB", ftVarBytes, 8);
  ds.FieldDefs().Add(u"S", ftShortint);
  ds.FieldDefs().Add(u"TS", ftTimeStamp);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(1);
  ds.FieldByName(u"G")->SetAsString(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  ds.FieldByName(u"V")->SetAsString(u"any text");
  ds.FieldByName(u"B")->SetAsBytes({1, 2, 3});
  ds.FieldByName(u"VB")->SetAsBytes({0xAB, 0xCD});
  ds.FieldByName(u"S")->SetAsInteger(-5);
  ds.FieldByName(u"TS")->SetAsDateTime(EncodeDate(2024, 5, 6));
  ds.Post();
  ds.First();
  const fs::path file = dir / "types.sql";
  const std::string script = SqliteScript(ds, file, u"t");
  EXPECT_EQ(script.find("#UNKNOWN#"), std::string::npos) << script;
  const std::string out = RunCommand("sqlite3 :memory: \".read '" + file.string() +
                                     "'\" 'SELECT ID, G, V, hex(B), hex(VB), S, TS IS NOT NULL FROM t' 2>&1");
  EXPECT_EQ(out, "1|{6F9619FF-8B86-D011-B42D-00C04FC964FF}|any text|010203|ABCD|-5|1") << script;
}

}  // namespace
