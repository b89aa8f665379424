// The ADO writer into SQLite through its ODBC driver, read back with the
// sqlite3 command: every value and null, whole memo texts and blob bytes,
// names with blanks and quotes, appending, queries as targets, and a failed
// run that leaves no table behind.
#include <gtest/gtest.h>

#include "export/WizardDlg.h"
#include "export/writers/ExportToADO.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/run_tool.h"
#include "tests/export/wizard_run.h"
#include "tests/odbc/sqlite_fixture.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/exception_message.h"

using namespace SME;

namespace ado_writer_test {

namespace {

const String kLongMemo = String(5000, u'm') + u" konec Ž";
const std::vector<Byte> kBlob = {0x00, 0x01, 0xFF, 0x00, 0x41};

// ID, "First Name", PRICE, BORN, OK, NOTE (memo), PIC (blob), the column
// named say "hi"; the second row is null in every field but ID.
void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"First Name", ftString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"OK", ftBoolean);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.FieldDefs().Add(u"PIC", ftBlob);
  ds.FieldDefs().Add(u"say \"hi\"", ftWideString, 10);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(1);
  ds.FieldByName(u"First Name")->SetAsString(u"Žiga 'x'");
  ds.FieldByName(u"PRICE")->SetAsFloat(-12.25);
  ds.FieldByName(u"BORN")->SetAsDateTime(EncodeDate(2024, 2, 29));
  ds.FieldByName(u"OK")->SetAsBoolean(true);
  ds.FieldByName(u"NOTE")->SetAsString(kLongMemo);
  ds.FieldByName(u"PIC")->SetAsBytes(kBlob);
  ds.FieldByName(u"say \"hi\"")->SetAsString(u"ŠČ€");
  ds.Post();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(2);
  ds.Post();
  ds.First();
}

class AdoWriterTest : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ShortDateFormat = u"d.M.yyyy";
    FormatSettings.DateSeparator = u'.';
    Fill(Data);
  }

  void Run(TRODirezaToADO& writer, const String& table = u"people", const String& connection = String()) {
    writer.SetDataSet(&Data);
    writer.ColumnSource = csDataSet;
    writer.AnimatedStatus = false;
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.FileName = connection.empty() ? ConnectionString() : connection;
    writer.TableName = table;
    writer.Execute();
  }

  TTestDataSet Data;
};

TEST_F(AdoWriterTest, NewTableHoldsEveryValueNullMemoAndBlob) {
  TRODirezaToADO writer;
  Run(writer);
  EXPECT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(Sqlite("SELECT name || ':' || type || ':' || \\\"notnull\\\" FROM pragma_table_info('people')"),
            "ID:INTEGER:0\nFirst Name:char(20):0\nPRICE:double:0\nBORN:date:0\nOK:INTEGER:0\nNOTE:longvarchar:0\n"
            "PIC:longvarbinary:0\nsay \"hi\":NCHAR(10):0\n");
  EXPECT_EQ(Sqlite("SELECT ID, \\\"First Name\\\", PRICE, typeof(PRICE), BORN, OK, length(NOTE), substr(NOTE, 4990), "
                   "hex(PIC), \\\"say \\\"\\\"hi\\\"\\\"\\\" FROM people ORDER BY ID"),
            "1|Žiga 'x'|-12.25|real|2024-02-29|1|5008|mmmmmmmmmmm konec Ž|0001FF0041|ŠČ€\n"
            "2|NULL|NULL|null|NULL|NULL|NULL|NULL||NULL\n");
}

TEST_F(AdoWriterTest, AnExistingTableReceivesTheRowsByPosition) {
  Sqlite("CREATE TABLE people (a INTEGER, b TEXT, c REAL, d DATE, e INTEGER, f TEXT, g BLOB, h TEXT, extra TEXT)");
  TRODirezaToADO first;
  Run(first);
  Data.First();
  TRODirezaToADO second;
  Run(second, u"PEOPLE");
  EXPECT_EQ(second.Statistic.Result, erCompleted);
  EXPECT_EQ(Sqlite("SELECT a, b, c, d, e, extra FROM people ORDER BY a"),
            "1|Žiga 'x'|-12.25|2024-02-29|1|NULL\n1|Žiga 'x'|-12.25|2024-02-29|1|NULL\n"
            "2|NULL|NULL|NULL|NULL|NULL\n2|NULL|NULL|NULL|NULL|NULL\n");
}

// Rows into an existing table: where every exported column's name is a
// column of the table (in any case and order), each fills its own; else
// they fill the table's columns in their order, and the closing text, which
// then waits for the user, says which went where.
TEST_F(AdoWriterTest, AnExistingTableIsFilledByNamesOrTellsWhichColumnWentWhere) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.Open();
  for (const auto& [id, name] : {std::pair{1, u"Ana"}, std::pair{2, u"Bor"}}) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.Post();
  }
  Sqlite("CREATE TABLE named (Name TEXT, id INTEGER, extra TEXT)");
  Sqlite("CREATE TABLE placed (Label TEXT, Code INTEGER)");
  struct Case {
    const char16_t* table;
    const char* select;
    const char* rows;
    std::string message;
  };
  const std::string exported = "The rows were exported to the table %s of " + StringToUtf8(ConnectionString()) + ".";
  const auto text = [&exported](const std::string& table) {
    return exported.substr(0, exported.find("%s")) + table + exported.substr(exported.find("%s") + 2);
  };
  for (const Case& c :
       {Case{u"named", "SELECT Name, id, typeof(id), extra FROM named ORDER BY id", "Ana|1|integer|NULL\nBor|2|integer|NULL\n",
             text("named")},
        Case{u"placed", "SELECT Label, Code FROM placed ORDER BY Label", "1|Ana\n2|Bor\n",
             text("placed") + " Not every exported column is a column of the table placed, so the columns were filled "
                              "in their order: ID into Label, NAME into Code."}}) {
    SCOPED_TRACE(StringToUtf8(c.table));
    TClosingMessages messages;
    TSMEWizardDlg wizard;
    PrepareWizard(wizard, ds, teADO, std::filesystem::path(), true);
    wizard.FileName = ConnectionString();
    wizard.TableName = c.table;
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
    EXPECT_EQ(messages.Only(), c.message);
    EXPECT_EQ(Sqlite(c.select), c.rows);
  }
}

// An existing table's date column holds the day: a date-time with a time
// of day keeps its day there, and the run counts it and tells it.
TEST_F(AdoWriterTest, ADateTimeIntoADateColumnIsToldItsTimeIsNotKept) {
  Sqlite("CREATE TABLE stamps (at DATE)");
  TTestDataSet ds;
  ds.FieldDefs().Add(u"AT", ftDateTime);
  ds.Open();
  for (const TDateTime at : {EncodeDate(2024, 2, 29), EncodeDateTime(2024, 2, 29, 13, 45, 0, 0)}) {
    ds.Append();
    ds.FieldByName(u"AT")->SetAsDateTime(at);
    ds.Post();
  }
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, ds, teADO, std::filesystem::path(), true);
  wizard.FileName = ConnectionString();
  wizard.TableName = u"stamps";
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  EXPECT_EQ(wizard.Statistic.DroppedTimes, 1);
  EXPECT_NE(messages.Only().find("1 date-time was written without its time of day"), std::string::npos)
      << messages.Only();
  EXPECT_EQ(Sqlite("SELECT at FROM stamps"), "2024-02-29\n2024-02-29\n");
}

// The closing text names the table and the data source, never calls the
// connection string a file, and shows no password or key in it.
TEST_F(AdoWriterTest, TheClosingTextNamesTheDataSourceWithoutItsSecrets) {
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, Data, teADO, std::filesystem::path(), true);
  wizard.FileName = ConnectionString() + u";PWD={s3;cret};AuthKey=k3y";
  wizard.TableName = u"people";
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  EXPECT_EQ(messages.Only(), "The rows were exported to the table people of " + StringToUtf8(ConnectionString()) + ".");
}

TEST_F(AdoWriterTest, AQueryAsTableNameAddsToTheTableItReads) {
  Sqlite("CREATE TABLE t (a INTEGER, b TEXT)");
  TRODirezaToADO writer;
  writer.Columns.Add().FieldName = u"ID";
  writer.Columns.Add().FieldName = u"First Name";
  Run(writer, u"select a, b from t");
  EXPECT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(Sqlite("SELECT * FROM t"), "1|Žiga 'x'\n2|NULL\n");
}

TEST_F(AdoWriterTest, AFailedRunLeavesNoTable) {
  TRODirezaToADO writer;
  writer.OnAfterRecord = [](TSMECustomBaseComponent*, bool&) { throw EDatabaseError(u"stop"); };
  EXPECT_THROW(Run(writer), EDatabaseError);
  EXPECT_EQ(writer.Statistic.Result, erFailed);
  EXPECT_EQ(Sqlite("SELECT count(*) FROM sqlite_master"), "0\n");

  // An existing table keeps the rows it had.
  Sqlite("CREATE TABLE people (a INTEGER); INSERT INTO people VALUES (7)");
  Data.First();
  TRODirezaToADO again;
  again.OnAfterRecord = writer.OnAfterRecord;
  EXPECT_THROW(Run(again), EDatabaseError);
  EXPECT_EQ(Sqlite("SELECT * FROM people"), "7\n");
}

TEST_F(AdoWriterTest, ErrorsNameWhatIsMissingOrCarryTheDriversMessage) {
  TRODirezaToADO writer;
  ExpectError<ESMEInvalidPropertyException>([&] { Run(writer, u""); }, u"Property TableName is not specified.");
  TRODirezaToADO broken;
  EXPECT_THROW(Run(broken, u"people", u"Driver=NoSuchDriver"), EOdbcError);
  Sqlite("CREATE TABLE people (a INTEGER)");
  Data.First();
  TRODirezaToADO narrow;
  // The column with no place in the table is named.
  EXPECT_NE(ExceptionMessage<EOdbcError>([&] { Run(narrow); }).find("has no column for the exported column First Name."),
            std::string::npos);
}

TEST(AdoWriterSql, ColumnTypes) {
  const struct {
    TFieldType Type;
    Integer Width, Precision;
    bool Required;
    const char16_t* Expected;
  } cases[] = {
      {ftString, 20, 0, false, u"CHAR(20) "},     {ftString, 20, 0, true, u"CHAR(20) NOT NULL"},
      {ftWideString, 8, 0, false, u"NCHAR(8) "},  {ftFloat, 10, 2, false, u"DECIMAL(10,2) "},
      {ftBCD, 10, 0, false, u"NUMBER "},          {ftLargeint, 0, 0, false, u"INTEGER "},
      {ftCurrency, 0, 0, false, u"MONEY "},       {ftDateTime, 0, 0, false, u"DATETIME "},
      {ftAutoInc, 0, 0, false, u"IDENTITY "},     {ftWideMemo, 0, 0, false, u"TEXT "},
      {ftGraphic, 0, 0, false, u"IMAGE "},        {ftGuid, 38, 0, false, u"CHAR(38) "},
      {ftBytes, 4, 0, false, u"BLOB "},           {ftVarBytes, 4, 0, false, u"BLOB "},
      {ftVariant, 0, 0, false, u"TEXT "},         {ftTimeStamp, 0, 0, false, u"DATETIME "},
      {ftFMTBcd, 12, 3, false, u"DECIMAL(12,3) "}, {ftLongWord, 0, 0, false, u"INTEGER "},
      {ftShortint, 0, 0, false, u"INTEGER "},     {ftByte, 0, 0, false, u"INTEGER "},
      {ftExtended, 0, 0, false, u"NUMBER "},      {ftSingle, 0, 0, true, u"NUMBER NOT NULL"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TRODirezaToADO::FieldType2SSQL(c.Type, c.Width, c.Precision, c.Required), c.Expected);
  // A driver's type: the first one the database does not fill itself, with
  // the width (and scale) its definition takes.
  const struct {
    std::vector<TOdbcTypeInfo> Types;
    Integer Width, Scale;
    const char16_t* Expected;
  } driverCases[] = {
      {{{u"varchar", u"max. length", false}}, 20, 0, u"varchar(20)"},
      {{{u"numeric", u"precision, scale", false}}, 19, 4, u"numeric(19,4)"},
      {{{u"serial", u"", true}, {u"int4", u"", false}}, 0, 0, u"int4"},
      {{{u"char", u"length", false}}, 0, 0, u"char"},
      {{{u"bigserial", u"", true}}, 0, 0, u""},
      {{}, 10, 0, u""},
  };
  for (const auto& c : driverCases) EXPECT_EQ(TRODirezaToADO::DriverColumnType(c.Types, c.Width, c.Scale), c.Expected);
  EXPECT_TRUE(TRODirezaToADO::IsQuery(u"SeLeCt * from x"));
  EXPECT_FALSE(TRODirezaToADO::IsQuery(u"selection"));
}

// One field of every type the table has, the first row holding a value in
// each, the second null in all but the auto-increment.
struct TypedField {
  const char16_t* Name;
  TFieldType Type;
  Integer Size;
};

constexpr TypedField kEveryType[] = {
    {u"S", ftString, 12},   {u"FC", ftFixedChar, 6},  {u"WS", ftWideString, 12}, {u"SI", ftSmallint, 0},
    {u"I", ftInteger, 0},   {u"W", ftWord, 0},        {u"SH", ftShortint, 0},    {u"BY", ftByte, 0},
    {u"LW", ftLongWord, 0}, {u"LI", ftLargeint, 0},   {u"AI", ftAutoInc, 0},     {u"BO", ftBoolean, 0},
    {u"F", ftFloat, 0},     {u"SG", ftSingle, 0},     {u"X", ftExtended, 0},     {u"CU", ftCurrency, 0},
    {u"BC", ftBCD, 2},      {u"FB", ftFMTBcd, 3},     {u"D", ftDate, 0},         {u"T", ftTime, 0},
    {u"DT", ftDateTime, 0}, {u"TS", ftTimeStamp, 0},  {u"M", ftMemo, 0},         {u"WM", ftWideMemo, 0},
    {u"BL", ftBlob, 0},     {u"GR", ftGraphic, 0},    {u"B", ftBytes, 4},        {u"VB", ftVarBytes, 8},
    {u"V", ftVariant, 0},   {u"G", ftGuid, 38},
};

void FillEveryType(TTestDataSet& ds) {
  for (const TypedField& f : kEveryType) ds.FieldDefs().Add(f.Name, f.Type, f.Size);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"S")->SetAsString(u"\u010Ce\u0161 'q'");
  ds.FieldByName(u"FC")->SetAsString(u"ab");
  ds.FieldByName(u"WS")->SetAsString(u"\u017Eaba \U0001F600");
  ds.FieldByName(u"SI")->SetAsInteger(-32768);
  ds.FieldByName(u"I")->SetAsInteger(2147483647);
  ds.FieldByName(u"W")->SetAsInteger(65535);
  ds.FieldByName(u"SH")->SetAsInteger(-128);
  ds.FieldByName(u"BY")->SetAsInteger(255);
  ds.FieldByName(u"LW")->SetAsLargeInt(4294967295LL);
  ds.FieldByName(u"LI")->SetAsLargeInt(-9223372036854775807LL);
  ds.FieldByName(u"AI")->SetAsInteger(7);
  ds.FieldByName(u"BO")->SetAsBoolean(true);
  ds.FieldByName(u"F")->SetAsFloat(-1234.5678);
  ds.FieldByName(u"SG")->SetAsFloat(0.5);
  ds.FieldByName(u"X")->SetAsFloat(1e300);
  ds.FieldByName(u"CU")->SetAsCurrency(Currency::FromScaled(-1234567891234LL));
  ds.FieldByName(u"BC")->SetAsFloat(12.25);
  ds.FieldByName(u"FB")->SetAsFloat(-0.125);
  ds.FieldByName(u"D")->SetAsDateTime(EncodeDate(2024, 2, 29));
  ds.FieldByName(u"T")->SetAsDateTime(EncodeTime(13, 45, 30, 0));
  ds.FieldByName(u"DT")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  ds.FieldByName(u"TS")->SetAsDateTime(EncodeDate(2001, 1, 2) + EncodeTime(3, 4, 5, 0));
  ds.FieldByName(u"M")->SetAsString(u"memo \u010D\r\nline");
  ds.FieldByName(u"WM")->SetAsString(u"wide \u20AC \U0001F600");
  ds.FieldByName(u"BL")->SetAsBytes({0x00, 0x01, 0xFF});
  ds.FieldByName(u"GR")->SetAsBytes({0x42, 0x4D, 0x00});
  ds.FieldByName(u"B")->SetAsBytes({0x00, 0xFF, 0x10, 0x7F});
  ds.FieldByName(u"VB")->SetAsBytes({0xCA, 0xFE});
  ds.FieldByName(u"V")->SetAsVariant(Variant(u"any"));
  ds.FieldByName(u"G")->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  ds.Post();
  ds.Append();
  ds.FieldByName(u"AI")->SetAsInteger(8);
  ds.Post();
  ds.First();
}

// The wizard's headless run of the ADO target into a new table "every".
void ExportEveryType(const String& connection) {
  TTestDataSet ds;
  FillEveryType(ds);
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&ds);
  wizard.ColumnSource = csDataSet;
  wizard.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  wizard.AnimatedStatus = false;
  wizard.SetTableType(teADO);
  wizard.FileName = connection;
  wizard.TableName = u"every";
  wizard.ExecuteWithoutDialog();
  EXPECT_EQ(wizard.Statistic.Result, erCompleted);
}

class AdoEveryTypeSqliteTest : public SqliteFixture {};

// The driver's names where it lists a type (the standard's where it lists
// none: SQLite's driver has no integer, decimal or national text of its
// own); every value arrives, bytes as bytes.
TEST_F(AdoEveryTypeSqliteTest, ATableOfEveryFieldTypeIsMadeInTheDriversTypesAndHoldsEveryValue) {
  ExportEveryType(ConnectionString());
  EXPECT_EQ(Sqlite("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('every')"),
            "S char(12), FC char(6), WS NCHAR(12), SI INTEGER, I INTEGER, W INTEGER, SH INTEGER, BY INTEGER, "
            "LW bigint, LI bigint, AI INTEGER, BO INTEGER, F double, SG double, X double, CU NUMERIC(19,4), "
            "BC NUMERIC(17,2), FB NUMERIC(38,3), D date, T time, DT timestamp, TS timestamp, M longvarchar, WM longvarchar, BL longvarbinary, "
            "GR longvarbinary, B longvarbinary, VB longvarbinary, V longvarchar, G char(39)\n");
  EXPECT_EQ(Sqlite("SELECT S, FC, WS, SI, I, W, SH, BY, LW, LI, AI, BO, F, SG, X, CU, BC, FB, D, T, DT, TS, M, WM, "
                   "hex(BL), hex(GR), hex(B), typeof(B), hex(VB), V, G FROM every ORDER BY AI"),
            "\u010Ce\u0161 'q'|ab|\u017Eaba \U0001F600|-32768|2147483647|65535|-128|255|4294967295|"
            "-9223372036854775807|7|1|-1234.5678|0.5|1.0e+300|-123456789.1234|12.25|-0.125|2024-02-29|13:45:30|"
            "1999-12-31 23:59:58.000|2001-01-02 03:04:05.000|memo \u010D\r\nline|wide \u20AC \U0001F600|0001FF|424D00|"
            "00FF107F|blob|CAFE|any|{01234567-89AB-CDEF-0123-456789ABCDEF}\n"
            "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|8|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
            "NULL|NULL|NULL||||null||NULL|NULL\n");
}

class AdoEveryTypePostgresTest : public PostgresSuite {};

// PostgreSQL has none of DATETIME, MONEY's exactness, BLOB, IMAGE or
// NUMBER: each column takes its driver's type, and every value arrives
// (CHAR keeps its blanks up to the width).
TEST_F(AdoEveryTypePostgresTest, ATableOfEveryFieldTypeIsMadeInTheDriversTypesAndHoldsEveryValue) {
  ExportEveryType(Server->ConnectionString());
  EXPECT_EQ(Server->Psql("SELECT string_agg(column_name || ' ' || format_type(atttypid, atttypmod), ', ' "
                         "ORDER BY ordinal_position) FROM information_schema.columns JOIN pg_attribute "
                         "ON attrelid = 'every'::regclass AND attname = column_name WHERE table_name = 'every'"),
            "s character(12), fc character(6), ws character(12), si integer, i integer, w integer, sh integer, "
            "by integer, lw bigint, li bigint, ai integer, bo integer, f double precision, sg double precision, "
            "x double precision, cu numeric(19,4), bc numeric(17,2), fb numeric(38,3), d date, "
            "t time without time zone, dt timestamp with time zone, ts timestamp with time zone, m text, wm text, "
            "bl bytea, gr bytea, b bytea, vb bytea, v text, g character(39)\n");
  // The moments as the session's zone shows them, the zone they were given in.
  EXPECT_EQ(Server->Psql("SELECT s, fc, ws, si, i, w, sh, by, lw, li, ai, bo, f, sg, x, cu, bc, fb, d, t, "
                         "to_char(dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(ts, 'YYYY-MM-DD HH24:MI:SS'), m, wm, bl, gr, "
                         "b, vb, v, g FROM every ORDER BY ai"),
            "\u010Ce\u0161 'q'     |ab    |\u017Eaba \U0001F600      |-32768|2147483647|65535|-128|255|4294967295|"
            "-9223372036854775807|7|1|-1234.5678|0.5|1e+300|-123456789.1234|12.25|-0.125|2024-02-29|13:45:30|"
            "1999-12-31 23:59:58|2001-01-02 03:04:05|memo \u010D\r\nline|wide \u20AC \U0001F600|\\x0001ff|"
            "\\x424d00|\\x00ff107f|\\xcafe|any|{01234567-89AB-CDEF-0123-456789ABCDEF} \n"
            "||||||||||8|||||||||||||||||||\n");
}

// A currency (kept as a double), a BCD and an FMTBcd field whose values
// have more significant digits than 15: the largest of them more than a
// double holds.
void FillDecimals(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.FieldDefs().Add(u"CU", ftCurrency);
  ds.FieldDefs().Add(u"BC", ftBCD, 4)->SetPrecision(18);
  ds.FieldDefs().Add(u"FB", ftFMTBcd, 4)->SetPrecision(18);
  ds.Open();
  const struct {
    Int64 Currency, Bcd;
    const char16_t* FmtBcd;
  } rows[] = {
      {1234567890123456LL, -9223372036854775LL, u"12345678901234.5678"},
      {-9223372036854775LL, 1234567890123456LL, u"-0.0001"},
      {10000, 0, u"99999999999999.9999"},
  };
  Integer n = 0;
  for (const auto& row : rows) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsInteger(++n);
    ds.FieldByName(u"CU")->SetAsCurrency(Currency::FromScaled(row.Currency));
    ds.FieldByName(u"BC")->SetAsCurrency(Currency::FromScaled(row.Bcd));
    ds.FieldByName(u"FB")->SetAsBCD(StrToBcd(row.FmtBcd));
    ds.Post();
  }
  ds.First();
}

// The wizard's run of the ADO target with the rows fill gives, into the
// table, its closing message and count of numbers not kept whole.
void ExportFilled(void (*fill)(TTestDataSet&), const String& connection, const String& table, Integer expectedCut) {
  TTestDataSet ds;
  fill(ds);
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, ds, teADO, std::filesystem::path(), true);
  wizard.FileName = connection;
  wizard.TableName = table;
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  EXPECT_EQ(wizard.Statistic.CutNumbers, expectedCut);
  // The database rounds what its column cannot keep; no stars there.
  const std::string told =
      std::to_string(expectedCut) + " numbers did not fit their column: the database keeps them rounded.";
  EXPECT_EQ(messages.Only().find(told) != std::string::npos, expectedCut > 0) << messages.Only();
  EXPECT_EQ(messages.Only().find("did not fit their field"), std::string::npos) << messages.Only();
}

// The decimals' run into a new table "money".
void ExportDecimals(const String& connection, Integer expectedCut) {
  ExportFilled(FillDecimals, connection, u"money", expectedCut);
}

// The rows of the SQLite database's query as Python's sqlite3 module reads
// them, each value as its repr (a real as the shortest decimal that reads
// back as it; sqlite3 shows 15 digits only).
std::string PythonRows(const std::filesystem::path& file, const std::string& select) {
  return RunPython(file.parent_path(),
                   "import sqlite3, sys\n"
                   "for row in sqlite3.connect(sys.argv[1]).execute('" + select + "'):\n"
                   "    print('|'.join(repr(v) for v in row))\n",
                   file)
      .Output;
}

class AdoDecimalsSqliteTest : public SqliteFixture {};

// SQLite keeps a numeric column's values as 8-byte reals: the values a
// double holds arrive whole, those it cannot hold are counted and told.
TEST_F(AdoDecimalsSqliteTest, DecimalsArriveWholeOrAreCounted) {
  FormatSettings.DecimalSeparator = u',';
  ExportDecimals(ConnectionString(), 2);
  EXPECT_EQ(Sqlite("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('money')"),
            "N INTEGER, CU NUMERIC(19,4), BC NUMERIC(18,4), FB NUMERIC(18,4)\n");
  EXPECT_EQ(PythonRows(Folder.PathOf("test.db"), "SELECT CU, BC, FB FROM money ORDER BY N"),
            "123456789012.3456|-922337203685.4775|12345678901234.568\n"
            "-922337203685.4775|123456789012.3456|-0.0001\n"
            "1|0|100000000000000\n");
}

class AdoDecimalsPostgresTest : public PostgresSuite {};

// Every digit arrives in a numeric column of the field's precision and
// scale; nothing is counted.
TEST_F(AdoDecimalsPostgresTest, DecimalsArriveWithEveryDigit) {
  FormatSettings.DecimalSeparator = u',';
  Server->Psql("DROP TABLE IF EXISTS money");
  ExportDecimals(Server->ConnectionString(), 0);
  EXPECT_EQ(Server->Psql("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' ORDER BY attnum) "
                         "FROM pg_attribute WHERE attrelid = 'money'::regclass AND attnum > 0"),
            "n integer, cu numeric(19,4), bc numeric(18,4), fb numeric(18,4)\n");
  EXPECT_EQ(Server->Psql("SELECT cu, bc, fb FROM money ORDER BY n"),
            "123456789012.3456|-922337203685.4775|12345678901234.5678\n"
            "-922337203685.4775|123456789012.3456|-0.0001\n"
            "1.0000|0.0000|99999999999999.9999\n");
}

// An existing table's columns that cannot keep a decimal whole: fewer
// decimals, a whole number, a real; each such value is counted, a text
// column keeps every digit.
TEST_F(AdoDecimalsPostgresTest, AnExistingTablesNarrowerColumnsAreCounted) {
  Server->Psql("DROP TABLE IF EXISTS money; CREATE TABLE money (n integer, cu numeric(19,2), bc bigint, "
               "fb double precision)");
  ExportDecimals(Server->ConnectionString(), 6);
  EXPECT_EQ(Server->Psql("SELECT cu, bc, fb FROM money ORDER BY n"),
            "123456789012.35|-922337203685|12345678901234.568\n"
            "-922337203685.48|123456789012|-0.0001\n"
            "1.00|0|100000000000000\n");
  Server->Psql("DROP TABLE money; CREATE TABLE money (n integer, cu text, bc varchar(30), fb text)");
  ExportDecimals(Server->ConnectionString(), 0);
  EXPECT_EQ(Server->Psql("SELECT cu, bc, fb FROM money ORDER BY n"),
            "123456789012.3456|-922337203685.4775|12345678901234.5678\n"
            "-922337203685.4775|123456789012.3456|-0.0001\n"
            "1|0|99999999999999.9999\n");
}

// Doubles that need 16 or 17 significant digits to read back as
// themselves, and short ones that must stay short; each as PostgreSQL's
// float8 text and Python's repr show it (both the shortest digits that
// read back as the very double).
const struct {
  double Value;
  const char* Postgres;
  const char* Python;
} kDoubles[] = {
    {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
    {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
    {9007199254740991.0, "9.007199254740991e+15", "9007199254740991.0"},
    {9007199254740993.0, "9.007199254740992e+15", "9007199254740992.0"},
    {1e-7 / 3, "3.3333333333333334e-08", "3.3333333333333334e-08"},
    {1.1 * 1.1, "1.2100000000000002", "1.2100000000000002"},
    {-1.7976931348623157e308, "-1.7976931348623157e+308", "-1.7976931348623157e+308"},
    {4.9406564584124654e-324, "5e-324", "5e-324"},
    {123.456, "123.456", "123.456"},
    {-12.25, "-12.25", "-12.25"},
};

// Each double of kDoubles in a Float and an Extended field.
void FillDoubles(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"X", ftExtended);
  ds.Open();
  Integer n = 0;
  for (const auto& row : kDoubles) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsInteger(++n);
    ds.FieldByName(u"F")->SetAsFloat(row.Value);
    ds.FieldByName(u"X")->SetAsFloat(row.Value);
    ds.Post();
  }
  ds.First();
}

// The lines "F|X" the reader gives for kDoubles, in its own form.
std::string ExpectedDoubles(const char* (*form)(decltype(kDoubles[0])&)) {
  std::string lines;
  for (const auto& row : kDoubles) lines += std::string(form(row)) + "|" + form(row) + "\n";
  return lines;
}

class AdoDoublesSqliteTest : public SqliteFixture {};

// The database holds the very double the field held, not the 15 digits
// its cell shows.
TEST_F(AdoDoublesSqliteTest, DoublesArriveAsTheVeryDouble) {
  FormatSettings.DecimalSeparator = u',';
  ExportFilled(FillDoubles, ConnectionString(), u"reals", 0);
  EXPECT_EQ(PythonRows(Folder.PathOf("test.db"), "SELECT F, X FROM reals ORDER BY N"),
            ExpectedDoubles([](decltype(kDoubles[0])& row) { return row.Python; }));
}

class AdoDoublesPostgresTest : public PostgresSuite {};

TEST_F(AdoDoublesPostgresTest, DoublesArriveAsTheVeryDouble) {
  FormatSettings.DecimalSeparator = u',';
  Server->Psql("DROP TABLE IF EXISTS reals");
  ExportFilled(FillDoubles, Server->ConnectionString(), u"reals", 0);
  EXPECT_EQ(Server->Psql("SET extra_float_digits = 3; SELECT f::text, x::text FROM reals ORDER BY n"),
            ExpectedDoubles([](decltype(kDoubles[0])& row) { return row.Postgres; }));
}

// Doubles whose decimals an existing table's numeric column of scale 2 or
// whole-number column cannot keep: the server rounds them, and the run
// counts each; those the columns keep are not counted.
void FillNarrowDoubles(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"G", ftFloat);
  ds.Open();
  const double rows[][2] = {{1.005, 2}, {1.25, 2.5}, {-3.5, 7}};
  Integer n = 0;
  for (const auto& row : rows) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsInteger(++n);
    ds.FieldByName(u"F")->SetAsFloat(row[0]);
    ds.FieldByName(u"G")->SetAsFloat(row[1]);
    ds.Post();
  }
  ds.First();
}

TEST_F(AdoDoublesPostgresTest, DoublesIntoAnExistingTablesNarrowerColumnsAreCounted) {
  Server->Psql("DROP TABLE IF EXISTS narrow; CREATE TABLE narrow (n integer, f numeric(10,2), g integer)");
  ExportFilled(FillNarrowDoubles, Server->ConnectionString(), u"narrow", 2);
  EXPECT_EQ(Server->Psql("SELECT f, g FROM narrow ORDER BY n"), "1.00|2\n1.25|3\n-3.50|7\n");
}

// SQLite keeps a numeric column's values as reals: every double arrives
// whole, and nothing is counted.
TEST_F(AdoDoublesSqliteTest, DoublesIntoANumericColumnOfScale2ArriveWhole) {
  Sqlite("CREATE TABLE narrow (N INTEGER, F NUMERIC(10,2), G NUMERIC(10,2))");
  ExportFilled(FillNarrowDoubles, ConnectionString(), u"narrow", 0);
  EXPECT_EQ(PythonRows(Folder.PathOf("test.db"), "SELECT F, G FROM narrow ORDER BY N"),
            "1.005|2\n1.25|2.5\n-3.5|7\n");
}

class AdoRoutinesTest : public SqliteFixture {};

TEST_F(AdoRoutinesTest, TableNamesAndSources) {
  Sqlite("CREATE TABLE a (x INTEGER); CREATE VIEW v AS SELECT x FROM a; INSERT INTO a VALUES (3)");
  std::vector<String> names = {u"stale"};
  GetADOTableNames(names, ConnectionString(), false);
  EXPECT_EQ(names, (std::vector<String>{u"a", u"v"}));
  GetADOTableNames(names, u"Driver=NoSuchDriver", false);
  EXPECT_TRUE(names.empty());
  ExpectError<ESMEInvalidPropertyException>([&] { GetADOTableNames(names, u"", false); },
                                            u"Property ConnectionString is not specified.");

  std::unique_ptr<TOdbcConnection> connection;
  std::unique_ptr<TOdbcQuery> rows;
  for (const char16_t* source : {u"a", u"SELECT x FROM a"}) {
    LoadADO(connection, rows, ConnectionString(), source);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->Value(0).AsInteger(), 3);
    UnLoadADO(connection, rows);
    EXPECT_FALSE(connection);
  }
  LoadADO(connection, rows, ConnectionString(), u"missing");
  EXPECT_FALSE(connection);
  EXPECT_FALSE(rows);
}

}  // namespace

// One row of texts v1, v2, ... in string fields of the given names.
void FillTexts(TTestDataSet& ds, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) ds.FieldDefs().Add(name, ftString, 10);
  ds.Open();
  ds.Append();
  Integer i = 0;
  for (TField* field : ds.Fields()) field->SetAsString(u"v" + IntToStr(++i));
  ds.Post();
  ds.First();
}

// Reserved words of every common database, a plain name, one with a blank
// and one with a quote, as the names of text fields.
void FillReservedNames(TTestDataSet& ds) {
  FillTexts(ds, {u"ID", u"Order", u"Key", u"User", u"Group", u"Select", u"First Name", u"say \"hi\""});
}

class AdoNamesSqliteTest : public SqliteFixture {};

// The table and its columns are made by exactly those names (SQLite keeps
// a name's case), reserved words too.
TEST_F(AdoNamesSqliteTest, ReservedWordsBlanksAndQuotesNameTheirColumns) {
  ExportFilled(FillReservedNames, ConnectionString(), u"Order", 0);
  EXPECT_EQ(Sqlite("SELECT group_concat(name, ',') FROM pragma_table_info('Order')"),
            "ID,Order,Key,User,Group,Select,First Name,say \"hi\"\n");
  EXPECT_EQ(Sqlite("SELECT ID, \\\"Order\\\", \\\"Key\\\", \\\"User\\\", \\\"Group\\\", \\\"Select\\\", "
                   "\\\"First Name\\\", \\\"say \\\"\\\"hi\\\"\\\"\\\" FROM \\\"Order\\\""),
            "v1|v2|v3|v4|v5|v6|v7|v8\n");
}

class AdoNamesPostgresTest : public PostgresSuite {};

// PostgreSQL folds a bare name to lower case: the plain names, reserved or
// not, name the columns a bare name names there; the others are kept.
TEST_F(AdoNamesPostgresTest, ReservedWordsBlanksAndQuotesNameTheirColumns) {
  Server->Psql("DROP TABLE IF EXISTS \\\"order\\\"");
  ExportFilled(FillReservedNames, Server->ConnectionString(), u"Order", 0);
  EXPECT_EQ(Server->Psql("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                         "WHERE attrelid = '\\\"order\\\"'::regclass AND attnum > 0"),
            "id,order,key,user,group,select,First Name,say \"hi\"\n");
  // The texts' columns are CHAR(10), blank-padded.
  EXPECT_EQ(Server->Psql("SELECT concat_ws(',', rtrim(id), rtrim(\\\"order\\\"), rtrim(\\\"key\\\"), "
                         "rtrim(\\\"user\\\"), rtrim(\\\"group\\\"), rtrim(\\\"select\\\"), "
                         "rtrim(\\\"First Name\\\"), rtrim(\\\"say \\\"\\\"hi\\\"\\\"\\\")) FROM \\\"order\\\""),
            "v1,v2,v3,v4,v5,v6,v7,v8\n");
}

// A table with columns "id" and "ID" (and "Note"): a name equal in case wins
// over one equal only without it, and a column equal only without case
// still takes its value.
TEST_F(AdoNamesPostgresTest, ANameEqualInCaseWinsOverOneEqualWithoutIt) {
  Server->Psql("DROP TABLE IF EXISTS twins; "
               "CREATE TABLE twins (\\\"id\\\" varchar(10), \\\"ID\\\" varchar(10), \\\"Note\\\" varchar(10))");
  ExportFilled([](TTestDataSet& ds) { FillTexts(ds, {u"ID", u"note"}); }, Server->ConnectionString(), u"twins", 0);
  ExportFilled([](TTestDataSet& ds) { FillTexts(ds, {u"id", u"Note"}); }, Server->ConnectionString(), u"twins", 0);
  EXPECT_EQ(Server->Psql("SELECT concat_ws(',', coalesce(id, '-'), coalesce(\\\"ID\\\", '-'), "
                         "coalesce(\\\"Note\\\", '-')) FROM twins ORDER BY 1"),
            "-,v1,v2\nv1,-,v2\n");
  Server->Psql("DROP TABLE twins");
}

class AdoSchemaPostgresTest : public PostgresSuite {};

// A table named with its schema is made in that schema, by the rule the
// data layer names a host's tables with, and the next run adds its rows
// to it: never a table of the public schema literally named "s1.t".
TEST_F(AdoSchemaPostgresTest, ASchemaQualifiedNameNamesTheTableInItsSchema) {
  Server->Psql("DROP SCHEMA IF EXISTS s1 CASCADE; CREATE SCHEMA s1");
  for (int run = 0; run < 2; ++run) ExportFilled(FillReservedNames, Server->ConnectionString(), u"s1.t", 0);
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM s1.t"), "2\n");
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM pg_tables WHERE tablename LIKE '%.%'"), "0\n");
  Server->Psql("DROP SCHEMA s1 CASCADE");
}

}  // namespace ado_writer_test
