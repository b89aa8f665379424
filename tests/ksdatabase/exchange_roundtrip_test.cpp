// Every exchange format written from a table on PostgreSQL, on SQLite and in
// memory, read back into a table of the same columns and compared value by
// value; each file also read by an independent program. The rows hold what
// files lose first: NULL beside an empty text, empty and large blobs,
// milliseconds, the extremes of numeric(19,4), a comma in a number, and
// column names with quotes, brackets and a semicolon.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/run_program.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/temp_folder.h"

namespace exchange_roundtrip_test {

namespace {

const char16_t kOdd[] = u"a\"b[c]d;e'f";                             // quotes, brackets, semicolon
const char16_t kInjection[] = u"x) VALUES (1,'a'); DROP TABLE victim; --";  // a name that is a statement

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

// A megabyte of every byte value.
std::string Megabyte() {
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Every value of every row as comparable text; blobs by size and their
// first bytes, and compared whole apart.
// A decimal's every digit, whatever class of field holds it.
std::string Amount(TField* f, WideChar separator) {
  if (f->DataType() == ftFMTBcd || f->DataType() == ftBCD) return StringToUtf8(BcdToStr(f->AsBCD(), separator));
  String text = f->AsString();
  for (char16_t& c : text)
    if (c == FormatSettings.DecimalSeparator) c = separator;
  return StringToUtf8(text);
}

// With emptyBlobsAsNull an empty memo or blob is shown as null, as a VTD
// file (whose value of no bytes is null) brings it back.
std::vector<std::string> Dump(TDataSet& t, bool emptyBlobsAsNull = false) {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (TField* f : t.Fields()) {
      row += StringToUtf8(f->FieldName()) + "=";
      if (f->IsNull() || (emptyBlobsAsNull && f->IsBlob() && f->AsBytes().empty())) {
        row += "<null>";
      } else if (f->DataType() == ftBlob) {
        const auto b = f->AsBytes();
        const std::string bytes(b.begin(), b.end());
        row += "blob[" + std::to_string(bytes.size()) + "]" + Hex(bytes.substr(0, 8)) +
               std::to_string(std::hash<std::string>()(bytes));
      } else if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp) {
        row += StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", f->AsDateTime()));
      } else if (f->DataType() == ftFMTBcd || f->DataType() == ftBCD) {
        row += Amount(f, u'.');
      } else {
        row += "'" + StringToUtf8(f->AsString()) + "'";
      }
      row += "|";
    }
    out.push_back(row);
  }
  return out;
}

// A table in memory that, like the SQL datasets, keeps an empty memo or
// blob apart from null (a host's table in memory makes it null).
class TKeepingTable : public TksVirtualTable {
 public:
  bool KeepsEmptyBlobs() const override { return true; }
};

// A table in memory with the fields of the source, by type and size.
void DefineLike(TDataSet& source, TksVirtualTable& target) {
  for (TField* f : source.Fields()) {
    target.AddField(f->FieldName(), f->DataType(), f->Size());
    if (const auto* bcd = dynamic_cast<const TFMTBCDField*>(f))
      target.FieldDefs()[target.FieldDefs().Count() - 1]->SetPrecision(bcd->Precision());
  }
  target.Open();
}

// The Slovene settings: a decimal comma, which "," as the delimiter meets
// in numbers.
using ExchangeRoundTrip = FixedFormats;

// A Python script run by Debian's python3 on a file; its output.
ProgramResult Python(const std::string& script, const std::string& file) {
  return RunProgram({"/usr/bin/python3", "-c", script, file});
}

// The rows every format must carry: an empty text, memo and blob beside
// nulls, a megabyte blob, the last millisecond of the calendar, the
// extremes of numeric(19,4) and texts and numbers that hold the delimiter.
void FillMemory(TksVirtualTable& t) {
  t.AddField(u"ID", ftInteger);
  t.AddField(u"NAME", ftWideString, 20);
  t.AddField(u"NOTE", ftWideMemo);
  t.AddField(u"DATA", ftBlob);
  t.AddField(u"AT", ftDateTime);
  t.AddField(u"AMOUNT", ftFMTBcd, 4);
  t.FieldDefs()[t.FieldDefs().Count() - 1]->SetPrecision(19);
  t.AddField(kOdd, ftWideString, 10);
  t.AddField(kInjection, ftInteger);
  t.Open();
  TDateTime last = 0, leap = 0;
  EXPECT_TRUE(TryEncodeDateTime(9999, 12, 31, 23, 59, 59, 997, last));
  EXPECT_TRUE(TryEncodeDateTime(2024, 2, 29, 13, 45, 10, 250, leap));
  const std::string big = Megabyte();
  struct Row {
    const char16_t* name;  // nullptr: null
    const char16_t* note;
    const std::string* data;
    TDateTime at;  // 0: null
    const char16_t* amount;
    const char16_t* odd;
  };
  const std::string none;
  const Row rows[] = {
      {u"", u"", &none, last, u"999999999999999.9999", u"'x'"},
      {nullptr, nullptr, nullptr, 0, u"-999999999999999.9999", nullptr},
      {u"a,b", u"1,5; \"two\"\r\nlines", &big, leap, u"1234.5678", u"[;]"},
      {u"NULL", u"NULL", nullptr, leap, u"-0.0001", u""},
  };
  int id = 0;
  for (const Row& r : rows) {
    t.Append();
    t.FieldByName(u"ID")->SetAsInteger(++id);
    if (r.name) t.FieldByName(u"NAME")->SetAsString(r.name);
    if (r.note) t.FieldByName(u"NOTE")->SetAsString(r.note);
    if (r.data) t.FieldByName(u"DATA")->SetAsBytes(std::vector<Byte>(r.data->begin(), r.data->end()));
    if (r.at != 0) t.FieldByName(u"AT")->SetAsDateTime(r.at);
    t.FieldByName(u"AMOUNT")->SetAsBCD(StrToBcd(r.amount));
    if (r.odd) t.FieldByName(kOdd)->SetAsString(r.odd);
    t.FieldByName(kInjection)->SetAsInteger(id * 10);
    t.Post();
  }
}

using Export = bool (*)(TDataSet*, const String&);
using Import = void (*)(TDataSet*, const String&);

struct Format {
  const char* file;
  Export save;
  Import load;
};

const Format kFormats[] = {
    {"rows.txt", [](TDataSet* d, const String& f) { return TdbFunctions::ExportDatasetToTXT(d, f, u','); },
     [](TDataSet* d, const String& f) {
       const TTextImportResult r = TdbFunctions::ImportDatasetFromTxt(d, f, u',');
       EXPECT_EQ(r.Skipped(), 0) << StringToUtf8(r.FirstSkipReason);
     }},
    {"rows.vtd", [](TDataSet* d, const String& f) { return TdbFunctions::ExportDatasetToVTD(d, f); },
     [](TDataSet* d, const String& f) { TdbFunctions::ImportDatasetFromVTD(d, f); }},
    {"rows.xml", [](TDataSet* d, const String& f) { return TdbFunctions::ExportDatasetToXML(d, f, u"ROWS"); },
     [](TDataSet* d, const String& f) { TdbFunctions::ImportDatasetFromXML(d, f); }},
};

// Each format written from source and read back into a table of its
// columns gives the same values; a VTD file, which has no empty memo or
// blob, brings them back null and says so when it is written.
void ExpectEveryFormatRoundTrips(TDataSet& source, const TempFolder& dir) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.file);
    const bool vtd = std::string_view(format.file).ends_with(".vtd");
    const std::vector<std::string> want = Dump(source, vtd);
    const String file = dir.File(format.file);
    ASSERT_TRUE(format.save(&source, file)) << StringToUtf8(TdbFunctions::LastExchangeError());
    const bool emptyBlobs = want != Dump(source);
    EXPECT_EQ(TdbFunctions::LastExchangeError().find(u"written as null") != String::npos, vtd && emptyBlobs)
        << StringToUtf8(TdbFunctions::LastExchangeError());
    TKeepingTable target;
    DefineLike(source, target);
    format.load(&target, file);
    EXPECT_EQ(Dump(target), want);
  }
}


// The independent readers: Python's csv reads each delimited row as one
// item per field with '' apart from NULL and the decimal comma whole; lxml
// finds the rowset under the caller's root with its milliseconds; sqlite3
// runs the INSERT script, whose odd names neither break nor inject.
void ExpectIndependentReadersAgree(TDataSet& source, const TempFolder& dir) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  ASSERT_TRUE(TdbFunctions::ExportDatasetToTXT(&source, dir.File("rows.txt"), u','));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToXML(&source, dir.File("rows.xml"), u"ROWS"));
  const ProgramResult csv = Python(
       "import csv,sys\n"
       "csv.field_size_limit(sys.maxsize)\n"
       "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline=''),delimiter=',',quotechar=\"'\"))\n"
       "print(len(rows), sorted(set(len(r) for r in rows)))\n"
       "for r in rows[1:]: print(repr(r[2]), repr(r[3]), r[5], r[6])",
       dir.PathOf("rows.txt"));
  ASSERT_TRUE(csv.Ok()) << csv.Output;
  // The first row's empty name and memo are empty items, the second's
  // nulls NULL; a date-time keeps its milliseconds and a number its
  // decimal comma.
  std::istringstream lines(csv.Output);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 5u) << csv.Output;
  EXPECT_EQ(got[0], "5 [" + std::to_string(source.FieldCount() + 1) + "]");
  // (A table in memory holds no empty memo: its first NOTE is null.)
  source.First();
  const std::string note = source.FieldByName(u"NOTE")->IsNull() ? "'NULL'" : "''";
  EXPECT_TRUE(got[1].starts_with("'' " + note + " 31.12.9999 23:59:59,997 ")) << got[1];
  EXPECT_TRUE(got[2].starts_with("'NULL' 'NULL' NULL ")) << got[2];
  EXPECT_TRUE(got[3].starts_with("'a,b' '")) << got[3];
  EXPECT_TRUE(got[3].ends_with("' 29.2.2024 13:45:10,250 1234,5678")) << got[3];
  if (source.FieldByName(u"AMOUNT")->DataType() == ftFMTBcd) {
    EXPECT_TRUE(got[1].ends_with(" 999999999999999,9999")) << got[1];
    EXPECT_TRUE(got[2].ends_with(" -999999999999999,9999")) << got[2];
  }

  const ProgramResult xml = Python(
       "import sys\nfrom lxml import etree\n"
       "root=etree.parse(sys.argv[1]).getroot()\n"
       "rows=root.findall('{urn:schemas-microsoft-com:rowset}data/{#RowsetSchema}row')\n"
       "print(root.tag, len(rows), rows[0].get('AT'))\n"
       "for c in ('NAME','NOTE','DATA'): print(c, repr(rows[0].get(c)), repr(rows[1].get(c)))",
       dir.PathOf("rows.xml"));
  ASSERT_TRUE(xml.Ok()) << xml.Output;
  // An empty value is an empty attribute, a null none.
  source.First();
  const auto empty = [&source](const char16_t* name) { return source.FieldByName(name)->IsNull() ? "None" : "''"; };
  EXPECT_EQ(xml.Output, std::string("ROWS 4 9999-12-31T23:59:59.997\nNAME '' None\nNOTE ") + empty(u"NOTE") +
                            " None\nDATA " + empty(u"DATA") + " None\n");
}

// The INSERT script run by sqlite3 into a table of the same names: every
// row arrives, blobs whole, and the name that is a statement stays a name.
void ExpectScriptRunsInSqlite(TDataSet& source, const TempFolder& dir) {
  SKIP_UNLESS_INSTALLED("sqlite3", "sqlite3");
  ASSERT_TRUE(TdbFunctions::ExportDatasetToSQL(&source, dir.File("rows.sql"), u"T"));
  const std::string script = ReadFile(dir.PathOf("rows.sql"));
  const ProgramResult r = RunProgram(
      {"sqlite3", "-cmd",
       "CREATE TABLE victim(x); CREATE TABLE \"T\"(\"ID\", \"NAME\", \"NOTE\", \"DATA\", \"AT\", \"AMOUNT\" TEXT, "
       "\"a\"\"b[c]d;e'f\", \"x) VALUES (1,'a'); DROP TABLE victim; --\");",
       "-cmd", ".read '" + dir.PathOf("rows.sql") + "'", dir.PathOf("script.db"),
       "SELECT \"ID\", quote(\"NAME\"), \"NOTE\" IS NOT NULL, length(\"DATA\"), typeof(\"DATA\"), \"AT\", "
       "\"a\"\"b[c]d;e'f\", \"x) VALUES (1,'a'); DROP TABLE victim; --\" FROM \"T\" ORDER BY 1; "
       "SELECT count(*) FROM victim;"});
  ASSERT_TRUE(r.Ok()) << r.Output;
  std::string want;
  for (source.First(); !source.Eof(); source.Next()) {
    TField* data = source.FieldByName(u"DATA");
    TField* name = source.FieldByName(u"NAME");
    TField* at = source.FieldByName(u"AT");
    TField* odd = source.FieldByName(kOdd);
    want += std::to_string(source.FieldByName(u"ID")->AsInteger()) + "|" +
            (name->IsNull() ? "NULL" : "'" + StringToUtf8(name->AsString()) + "'") + "|" +
            (source.FieldByName(u"NOTE")->IsNull() ? "0" : "1") + "|" +
            (data->IsNull() ? std::string("|null") : std::to_string(data->AsBytes().size()) + "|blob") + "|" +
            (at->IsNull() ? "" : StringToUtf8(FormatDateTime(u"yyyymmdd hh:nn:ss.zzz", at->AsDateTime()))) + "|" +
            (odd->IsNull() ? "" : StringToUtf8(odd->AsString())) + "|" +
            std::to_string(source.FieldByName(kInjection)->AsInteger()) + "\n";
  }
  EXPECT_EQ(r.Output, want + "0\n");
  // A decimal's every digit is in the script (SQLite keeps its numerics as
  // doubles: there the source has fewer).
  if (source.FieldByName(u"AMOUNT")->DataType() == ftFMTBcd) {
    EXPECT_NE(script.find("-999999999999999.9999"), std::string::npos);
  }
}

// The dBase file: the decimal column is as wide as dBase holds, the value
// that does not fit is counted and named, and dbfread reads every other
// value to its last decimal; the import says which row it left out.
void ExpectDbfKeepsDecimals(TDataSet& rows, const TempFolder& dir) {
  // dBase names have ten letters: the decimals travel in a table of their own.
  TksVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.AddField(u"AMOUNT", ftFMTBcd, 4);
  source.FieldDefs()[1]->SetPrecision(19);
  source.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    source.Append();
    source.FieldByName(u"ID")->SetAsInteger(rows.FieldByName(u"ID")->AsInteger());
    source.FieldByName(u"AMOUNT")->SetAsString(rows.FieldByName(u"AMOUNT")->AsString());
    source.Post();
  }
  const String file = dir.File("rows.dbf");
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, file));
  EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()),
            "Column AMOUNT: 1 value does not fit N(20,4) and is written as stars");
  if (std::filesystem::exists("/usr/bin/python3") && RunProgram({"/usr/bin/python3", "-c", "import dbfread"}).Ok()) {
    const ProgramResult r = Python(
         "import dbfread,sys\n"
         "t=dbfread.DBF(sys.argv[1], raw=True)\n"
         "f=[x for x in t.fields if x.name=='AMOUNT'][0]\n"
         "print(f.type, f.length, f.decimal_count)\n"
         "for rec in t: print(rec['ID'].strip().decode(), rec['AMOUNT'].strip().decode())",
         dir.PathOf("rows.dbf"));
    ASSERT_TRUE(r.Ok()) << r.Output;
    EXPECT_EQ(r.Output, "N 20 4\n1 999999999999999.9999\n2 ********************\n3 1234.5678\n4 -0.0001\n");
  }
  // The import reads each number as the decimal it is, to its last digit;
  // the stars are no number, and the import says which row it left out.
  TksVirtualTable target;
  EXPECT_FALSE(TdbFunctions::ImportDatasetFromDBF(&target, file));
  EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()),
            "Row 2, column AMOUNT, field AMOUNT, value \"********************\": not a number.");
  TField* amount = target.FieldByName(u"AMOUNT");
  EXPECT_EQ(amount->DataType(), ftFMTBcd);
  std::string amounts;
  for (target.First(); !target.Eof(); target.Next())
    amounts += StringToUtf8(target.FieldByName(u"ID")->AsString()) + " " + Amount(amount, u'.') + "\n";
  EXPECT_EQ(amounts, "1 999999999999999.9999\n3 1234.5678\n4 -0.0001\n");
}

}  // namespace

class ExchangeInMemory : public testing::Test, public ExchangeRoundTrip {
 protected:
  TempFolder FDir;
};

TEST_F(ExchangeInMemory, EveryFormatKeepsEveryValue) {
  TksVirtualTable source;
  FillMemory(source);
  ExpectEveryFormatRoundTrips(source, FDir);
}

TEST_F(ExchangeInMemory, IndependentReadersReadEveryFile) {
  TksVirtualTable source;
  FillMemory(source);
  ExpectScriptRunsInSqlite(source, FDir);
  ExpectDbfKeepsDecimals(source, FDir);
  ExpectIndependentReadersAgree(source, FDir);
}


// The dBase export through a symbolic link writes the file it names and
// keeps the link; no work folder or temporary file stays beside it.
TEST_F(ExchangeInMemory, DbfExportWritesThroughALinkAndLeavesNothingBeside) {
  TksVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.Open();
  source.Append();
  source.Fields()[0]->SetAsInteger(7);
  source.Post();
  std::filesystem::create_directory(FDir.PathOf("real"));
  std::ofstream(FDir.PathOf("real/t.dbf"), std::ios::binary) << "old";
  std::filesystem::create_symlink("real/t.dbf", FDir.PathOf("t.dbf"));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, FDir.File("t.dbf")));
  EXPECT_TRUE(std::filesystem::is_symlink(FDir.PathOf("t.dbf")));
  EXPECT_NE(ReadFile(FDir.PathOf("real/t.dbf")), "old");
  EXPECT_EQ(FDir.EntryCount(), 2);
  int inReal = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FDir.PathOf("real"))) ++inReal;
  EXPECT_EQ(inReal, 1);
  EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()), "");
}

// The VTD and XML exports answer false and say why.
TEST_F(ExchangeInMemory, FailedExportsSayWhy) {
  TksVirtualTable source;
  FillMemory(source);
  EXPECT_FALSE(TdbFunctions::ExportDatasetToVTD(&source, FDir.File("missing/rows.vtd")));
  EXPECT_NE(StringToUtf8(TdbFunctions::LastExchangeError()).find("missing/rows.vtd"), std::string::npos)
      << StringToUtf8(TdbFunctions::LastExchangeError());
  EXPECT_FALSE(TdbFunctions::ExportDatasetToXML(&source, FDir.File("rows.xml"), u"two words"));
  EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()), "'two words' is not a name an XML element can have");
  EXPECT_EQ(FDir.EntryCount(), 0);
}

namespace {

// The same rows kept by a server, each column of its own kind.
std::string ServerTable(const std::string& blob, const std::string& time) {
  return "CREATE TABLE src (\"ID\" INTEGER, \"NAME\" VARCHAR(20), \"NOTE\" TEXT, \"DATA\" " + blob + ", \"AT\" " +
         time +
         ", \"AMOUNT\" NUMERIC(19,4), \"a\"\"b[c]d;e'f\" VARCHAR(10), "
         "\"x) VALUES (1,'a'); DROP TABLE victim; --\" INTEGER)";
}

const char kServerRows[] =
    "INSERT INTO src VALUES (1, '', '', %EMPTY%, '9999-12-31 23:59:59.997', 999999999999999.9999, '''x''', 10), "
    "(2, NULL, NULL, NULL, NULL, -999999999999999.9999, NULL, 20), "
    "(3, 'a,b', '1,5', %BIG%, '2024-02-29 13:45:10.250', 1234.5678, '[;]', 30), "
    "(4, 'NULL', 'NULL', NULL, '2024-02-29 13:45:10.250', -0.0001, '', 40)";

std::string ServerRows(const std::string& empty, const std::string& big) {
  std::string sql = kServerRows;
  sql.replace(sql.find("%EMPTY%"), 7, empty);
  sql.replace(sql.find("%BIG%"), 5, big);
  return sql;
}

}  // namespace

class ExchangeOnSqlite : public SqliteServerFixture, public ExchangeRoundTrip {
 protected:
  // SQL run by sqlite3 as one argument: no shell between.
  std::string Run(const std::string& sql) { return RunProgram({"sqlite3", Folder.PathOf("test.db"), sql}).Output; }
};

TEST_F(ExchangeOnSqlite, EveryFormatKeepsEveryValue) {
  ASSERT_EQ(Run(ServerTable("BLOB", "TIMESTAMP")), "");
  ASSERT_EQ(Run(ServerRows("x''", "zeroblob(1048576)")), "");
  TksDatabase database(nullptr);
  database.ConnectString = ConnectionString();
  database.Connect();
  TksDataset source(nullptr);
  source.SetDatabase(&database);
  source.SetSQL(u"SELECT * FROM src ORDER BY \"ID\"");
  source.Open();
  ASSERT_EQ(source.RecordCount(), 4);
  ExpectEveryFormatRoundTrips(source, Folder);
  ExpectScriptRunsInSqlite(source, Folder);
  ExpectIndependentReadersAgree(source, Folder);
}


// The connection's own statements in PostgreSQL's words.
String PostgresStatements(const String& sql) {
  const String text = PostgresDialect(sql);
  if (text.find(u"serverproperty('ProductVersion')") != String::npos) return u"SELECT 8";
  return text;
}

class ExchangeOnPostgres : public PostgresSuite, public ExchangeRoundTrip {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (!IsSkipped()) SetMSSqlRewrite(PostgresStatements);
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  TempFolder FDir;
  // SQL (or with file, a script) run by psql, stopping at the first error.
  static ProgramResult Psql(const std::string& sql, const std::string& file = std::string()) {
    const std::string connect = StringToUtf8(Server->ConnectionString());
    const size_t at = connect.find("Servername=") + 11;
    const std::string folder = connect.substr(at, connect.find(';', at) - at);
    std::vector<std::string> args = {"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", folder,
                                     "-U", "postgres", "-d", "postgres"};
    args.insert(args.end(), {file.empty() ? "-c" : "-f", file.empty() ? sql : file});
    return RunProgram(args);
  }
};

TEST_F(ExchangeOnPostgres, EveryFormatKeepsEveryValue) {
  ASSERT_TRUE(Psql("DROP TABLE IF EXISTS src; DROP TABLE IF EXISTS \"T\"; DROP TABLE IF EXISTS victim; " +
                   ServerTable("BYTEA", "TIMESTAMP(3)") + "; " +
                   ServerRows("'\\x'::bytea", "decode(repeat('00', 1048576), 'hex')"))
                  .Ok());
  TksDatabase database(nullptr);
  database.ConnectString = Server->ConnectionString();
  database.Connect();
  TksDataset source(nullptr);
  source.SetDatabase(&database);
  source.SetSQL(u"SELECT * FROM src ORDER BY \"ID\"");
  source.Open();
  ASSERT_EQ(source.RecordCount(), 4);
  EXPECT_EQ(source.FieldByName(u"AMOUNT")->DataType(), ftFMTBcd);
  ExpectEveryFormatRoundTrips(source, FDir);
  ExpectIndependentReadersAgree(source, FDir);
  ExpectDbfKeepsDecimals(source, FDir);

  // The INSERT script run by psql: every digit of the decimals, the
  // milliseconds, '' apart from NULL, the blobs (X'' literals, which
  // PostgreSQL reads as bit strings) and a victim that stays.
  ASSERT_TRUE(TdbFunctions::ExportDatasetToSQL(&source, FDir.File("rows.sql"), u"T"));
  const ProgramResult create = Psql(
      "CREATE TABLE victim(x INTEGER); CREATE TABLE \"T\" (LIKE src); "
      "ALTER TABLE \"T\" ALTER COLUMN \"DATA\" TYPE BIT VARYING USING NULL");
  ASSERT_TRUE(create.Ok()) << create.Output;
  const ProgramResult run = Psql("", FDir.PathOf("rows.sql"));
  ASSERT_TRUE(run.Ok()) << run.Output;
  const ProgramResult back = Psql(
      "SELECT \"ID\", quote_nullable(\"NAME\"), quote_nullable(\"NOTE\"), length(\"DATA\") / 8, \"AT\", \"AMOUNT\", "
      "\"x) VALUES (1,'a'); DROP TABLE victim; --\" FROM \"T\" ORDER BY 1; SELECT count(*) FROM victim");
  ASSERT_TRUE(back.Ok()) << back.Output;
  EXPECT_EQ(back.Output,
            "1|''|''|0|9999-12-31 23:59:59.997|999999999999999.9999|10\n"
            "2|NULL|NULL|||-999999999999999.9999|20\n"
            "3|'a,b'|'1,5'|1048576|2024-02-29 13:45:10.25|1234.5678|30\n"
            "4|'NULL'|'NULL'||2024-02-29 13:45:10.25|-0.0001|40\n"
            "0\n");
}


}  // namespace exchange_roundtrip_test
