// Moving a dataset's rows through INSERT scripts, delimited text, VTD and
// XML files and back, checked value by value and by independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "fuzz/delimited_text_input.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

std::string HexOfBytes(const std::vector<Byte>& bytes) {
  std::string out;
  for (Byte c : bytes) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15];
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Exchange : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
    FormatSettings.DateSeparator = u'.';
    FormatSettings.ShortDateFormat = u"d.M.yyyy";
    FormatSettings.TimeSeparator = u':';
    FormatSettings.LongTimeFormat = u"H:mm:ss";
  }
  void TearDown() override { FormatSettings = FSaved; }

  static void Define(TVirtualTable& t) {
    t.AddField(u"ID", ftInteger);
    t.AddField(u"NAME", ftWideString, 60);
    t.AddField(u"AMOUNT", ftFloat);
    t.AddField(u"D", ftDateTime);
    t.AddField(u"BIG", ftLargeint);
    t.AddField(u"M", ftWideMemo);
    t.AddField(u"B", ftBlob);
    t.Open();
  }

  // Quotes, delimiters, line breaks, control characters, Slovene letters,
  // an emoji, the text NULL, an empty text, extreme integers and nulls.
  static void Awkward(TVirtualTable& t) {
    Define(t);
    struct Row {
      int id;
      const char16_t* name;  // nullptr: null
      double amount;
      bool amountNull;
      Int64 big;
      const char16_t* memo;
      std::string blob;
    };
    const Row rows[] = {
        {1, u"O'Neil", 2.5, false, std::numeric_limits<Int64>::min(), u"two\r\nlines", std::string("\0\x01\xFF", 3)},
        {2, u"a;b,c\r\nd\te", 1234.125, false, std::numeric_limits<Int64>::max(), u"čšž ČŠŽ 😀", "x"},
        {3, u"NULL", 0, true, 0, nullptr, ""},
        {4, u"", 0.1 + 0.2, false, -1, u"'quoted'", ""},
        {5, nullptr, 1e-5, false, 42, u"", ""},
        {-2147483647 - 1, u"Čebula 😀 žep", 0, false, 7, u"x", ""},
    };
    for (const Row& r : rows) {
      t.Append();
      t.FieldByName(u"ID")->SetAsInteger(r.id);
      if (r.name) t.FieldByName(u"NAME")->SetAsString(r.name);
      if (!r.amountNull) t.FieldByName(u"AMOUNT")->SetAsFloat(r.amount);
      t.FieldByName(u"D")->SetAsDateTime(45322.5734953703703 + r.id % 7);  // whole seconds
      t.FieldByName(u"BIG")->SetAsLargeInt(r.big);
      if (r.memo) t.FieldByName(u"M")->SetAsString(r.memo);
      if (!r.blob.empty()) t.FieldByName(u"B")->SetAsBytes(std::vector<Byte>(r.blob.begin(), r.blob.end()));
      t.Post();
    }
  }

  // Every value of every row, as comparable text, in the order of the
  // fields of `order` (by default the table's own).
  // Floats with floatDigits significant digits.
  static std::vector<std::string> Dump(TDataSet& t, TDataSet* order = nullptr, int floatDigits = 17) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (TField* named : (order ? order : &t)->Fields()) {
        TField* f = t.FieldByName(named->FieldName());
        if (f->IsNull()) {
          row += "<null>|";
        } else if (f->DataType() == ftBlob) {
          const auto b = f->AsBytes();
          row += std::string(b.begin(), b.end()) + "|";
        } else if (f->DataType() == ftFloat) {
          char digits[32];
          std::snprintf(digits, sizeof digits, "%.*g|", floatDigits, f->AsFloat());
          row += digits;
        } else if (f->DataType() == ftDateTime) {
          row += Utf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", f->AsDateTime())) + "|";
        } else {
          row += Utf8(f->AsString()) + "|";
        }
      }
      out.push_back(row);
    }
    return out;
  }

  TempFolder FDir;

 private:
  TFormatSettings FSaved;
};

}  // namespace

TEST_F(Exchange, FieldTextsAndBack) {
  TksVirtualTable t;
  Define(t);
  t.Append();
  struct Case {
    const char16_t* field;
    const char16_t* text;
    const char16_t* back;  // the field text after reading `text`; nullptr: the same
  } cases[] = {
      {u"AMOUNT", u"2,5", nullptr},
      {u"ID", u"-17", nullptr},
      {u"NAME", u"'O''Neil'", nullptr},
      {u"NAME", u"NULL", nullptr},
      {u"NAME", u"", u"NULL"},
      {u"NAME", u"'NULL'", nullptr},
      {u"B", u"AAH/", nullptr},
      {u"D", u"31.1.2024 13:45:10", nullptr},
  };
  for (const Case& c : cases) {
    TField* f = t.FieldByName(c.field);
    TdbFunctions::TextToDatasetField(c.text, f, u'\'');
    EXPECT_EQ(Utf8(TdbFunctions::DatasetFieldToText(f, u'\'')), Utf8(c.back ? c.back : c.text)) << Utf8(c.text);
  }
  t.Cancel();
}

TEST_F(Exchange, DelimitedTextRoundTripKeepsEveryValue) {
  TksVirtualTable source, target;
  Awkward(source);
  const String file = FDir.File("rows.txt");
  EXPECT_TRUE(TdbFunctions::ExportDatasetToTXT(&source, file, u';'));
  EXPECT_FALSE(source.ControlsDisabled());

  const std::string bytes = ReadFile(FDir.PathOf("rows.txt"));
  EXPECT_TRUE(bytes.starts_with("<header>;'ID';'NAME';'AMOUNT';'D';'BIG';'M';'B'\r\n")) << bytes.substr(0, 80);
  EXPECT_NE(bytes.find("'O''Neil'"), std::string::npos);
  EXPECT_NE(bytes.find(Utf8(u"'Čebula 😀 žep'")), std::string::npos);

  Define(target);
  const TTextImportResult result = TdbFunctions::ImportDatasetFromTxt(&target, file, u';');
  EXPECT_EQ(result.Appended, 6);
  EXPECT_EQ(result.Skipped(), 0) << Utf8(result.FirstSkipReason);
  EXPECT_EQ(Dump(target), Dump(source));
}

TEST_F(Exchange, DelimitedTextReadByPythonCsv) {
  SKIP_UNLESS_INSTALLED("python3", "python3");
  TksVirtualTable source;
  Awkward(source);
  TdbFunctions::ExportDatasetToTXT(&source, FDir.File("rows.txt"), u';');
  const ProgramResult r = RunProgram(
      {"python3", "-c",
       "import csv,sys\n"
       "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline=''),delimiter=';',quotechar=\"'\"))\n"
       "print(len(rows), set(len(r) for r in rows), rows[1][2], repr(rows[2][2]), rows[6][2])",
       FDir.PathOf("rows.txt")});
  ASSERT_TRUE(r.Ok()) << r.Output;
  EXPECT_EQ(r.Output, Utf8(u"7 {8} O'Neil 'a;b,c\\r\\nd\\te' Čebula 😀 žep\n"));
}

TEST_F(Exchange, DelimitedImportWithoutHeaderKeepsTheFirstRow) {
  TksVirtualTable source, target;
  Awkward(source);
  TksCSV csv;
  csv.SetDataset(&source);
  csv.SetFileName(FDir.File("plain.txt"));
  csv.ExportDatsetToCSV();  // no header: ";" and no header on creation
  Define(target);
  csv.SetDataset(&target);
  const TTextImportResult result = csv.ImportDatasetFromCSV();
  EXPECT_EQ(result.Appended, 6);
  EXPECT_EQ(Dump(target), Dump(source));
}

TEST_F(Exchange, DelimitedImportCountsTheLinesItLeavesOut) {
  std::ofstream(FDir.PathOf("bad.txt"), std::ios::binary)
      << "<header>;'ID';'NAME'\r\n"
         "1;10;'ten'\r\n"
         "2;20\r\n"                  // too few items
         "3;abc;'x'\r\n"             // ID refuses the text
         "4;40;'forty'\r\n"
         "5;50;'never closed\r\n";   // the quote runs to the end
  TksVirtualTable target;
  Define(target);
  const TTextImportResult result = TdbFunctions::ImportDatasetFromTxt(&target, FDir.File("bad.txt"), u';');
  EXPECT_EQ(result.Appended, 2);
  EXPECT_EQ(result.SkippedLines, (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(target.RecordCount(), 2);
  EXPECT_FALSE(target.ControlsDisabled());

  // A header naming no field of the dataset appends nothing.
  std::ofstream(FDir.PathOf("other.txt"), std::ios::binary) << "<header>;'X'\r\n1;5\r\n";
  EXPECT_EQ(TdbFunctions::ImportDatasetFromTxt(&target, FDir.File("other.txt"), u';').Skipped(), 1);
  EXPECT_EQ(target.RecordCount(), 2);
}

TEST_F(Exchange, DelimitedImportReadsAnsiFiles) {
  // "Žaba" in code page 1250, which is not valid UTF-8.
  std::ofstream(FDir.PathOf("ansi.txt"), std::ios::binary) << "<header>;'NAME'\r\n1;'\x8E" "aba'\r\n";
  TksVirtualTable target;
  Define(target);
  EXPECT_EQ(TdbFunctions::ImportDatasetFromTxt(&target, FDir.File("ansi.txt"), u';').Appended, 1);
  EXPECT_EQ(Utf8(target.FieldByName(u"NAME")->AsString()), Utf8(u"Žaba"));
}

TEST_F(Exchange, InsertScriptRunBySqlite) {
  SKIP_UNLESS_INSTALLED("sqlite3", "sqlite3");
  TksVirtualTable source;
  Awkward(source);
  const String file = FDir.File("rows.sql");
  EXPECT_TRUE(TdbFunctions::ExportDatasetToSQL(&source, file, u"T"));
  const std::string script = ReadFile(FDir.PathOf("rows.sql"));
  EXPECT_NE(script.find("INSERT INTO \"T\"(\"ID\", \"NAME\", \"AMOUNT\", \"D\", \"BIG\", \"M\", \"B\") VALUES (1, "
                        "'O''Neil', 2.5, '20240201 13:45:50.000', -9223372036854775808, 'two\r\nlines', X'0001FF');\r\n"),
            std::string::npos)
      << script;
  const ProgramResult r = RunProgram(
      // The script as one argument: the shell's line reader would drop the CR
      // of a CR LF inside a text value.
      {"sqlite3", "-cmd", "CREATE TABLE T(ID INTEGER, NAME TEXT, AMOUNT REAL, D TEXT, BIG INTEGER, M TEXT, B BLOB);",
       "-cmd", script, FDir.PathOf("t.db"),
       "SELECT ID, hex(NAME), CASE WHEN AMOUNT IS NULL THEN '' ELSE printf('%.15g', AMOUNT) END, typeof(AMOUNT), "
       "BIG, hex(M), hex(B) FROM T ORDER BY rowid;"});
  ASSERT_TRUE(r.Ok()) << r.Output;
  auto hex = [](const String& s) {
    std::string out;
    for (unsigned char c : StringToUtf8(s)) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15];
    return out;
  };
  std::string expected;
  for (source.First(); !source.Eof(); source.Next()) {
    TField* amount = source.FieldByName(u"AMOUNT");
    TField* name = source.FieldByName(u"NAME");
    TField* memo = source.FieldByName(u"M");
    const std::vector<Byte> blob = source.FieldByName(u"B")->AsBytes();
    char number[40] = "|null";
    if (!amount->IsNull()) std::snprintf(number, sizeof number, "%.15g|real", amount->AsFloat());
    expected += std::to_string(source.FieldByName(u"ID")->AsInteger()) + "|" +
                (name->IsNull() ? "" : hex(name->AsString())) + "|" + number + "|" +
                std::to_string(source.FieldByName(u"BIG")->AsLargeInt()) + "|" +
                (memo->IsNull() ? "" : hex(memo->AsString())) + "|" +
                HexOfBytes(blob) + "\n";
  }
  EXPECT_EQ(r.Output, expected);
}

// A row of nulls has nothing to insert; a blob goes in as a hexadecimal
// literal.
TEST_F(Exchange, ScriptLeavesOutRowsWithNothingToInsert) {
  TksVirtualTable t;
  Define(t);
  t.Append();
  t.Post();
  t.Append();
  t.FieldByName(u"B")->SetAsBytes({1, 0xAB});
  t.Post();
  EXPECT_TRUE(TdbFunctions::ExportDatasetToSQL(&t, FDir.File("empty.sql"), u"T"));
  EXPECT_EQ(ReadFile(FDir.PathOf("empty.sql")), "INSERT INTO \"T\"(\"B\") VALUES (X'01AB');\r\n");
}

TEST_F(Exchange, VtdAndXmlRoundTrips) {
  TksVirtualTable source;
  Awkward(source);
  for (const char* name : {"rows.vtd", "rows.xml"}) {
    const String file = FDir.File(name);
    const bool xml = std::string(name).ends_with("xml");
    EXPECT_TRUE(xml ? TdbFunctions::ExportDatasetToXML(&source, file, u"ROOT") : TdbFunctions::ExportDatasetToVTD(&source, file));
    TksVirtualTable target;
    // The target orders its fields apart from the file: they are matched by name.
    target.AddField(u"B", ftBlob);
    target.AddField(u"M", ftWideMemo);
    target.AddField(u"BIG", ftLargeint);
    target.AddField(u"D", ftDateTime);
    target.AddField(u"AMOUNT", ftFloat);
    target.AddField(u"NAME", ftWideString, 60);
    target.AddField(u"ID", ftInteger);
    target.Open();
    if (xml)
      TdbFunctions::ImportDatasetFromXML(&target, file);
    else
      TdbFunctions::ImportDatasetFromVTD(&target, file);
    // The XML rowset writer keeps 15 significant digits of a float.
    const int digits = xml ? 15 : 17;
    EXPECT_EQ(Dump(target, &source, digits), Dump(source, nullptr, digits)) << name;
  }
  if (ProgramInstalled("xmllint")) {
    const ProgramResult r = RunProgram({"xmllint", "--noout", FDir.PathOf("rows.xml")});
    EXPECT_TRUE(r.Ok()) << r.Output;
  }
}

TEST_F(Exchange, FailedExportsLeaveNoPartialFileAndReport) {
  TksVirtualTable closed;
  Define(closed);
  closed.Close();
  std::ofstream(FDir.PathOf("old.txt"), std::ios::binary) << "old";
  EXPECT_ANY_THROW(TdbFunctions::ExportDatasetToTXT(&closed, FDir.File("old.txt"), u';'));
  EXPECT_ANY_THROW(TdbFunctions::ExportDatasetToSQL(&closed, FDir.File("old.txt"), u"T"));
  EXPECT_EQ(ReadFile(FDir.PathOf("old.txt")), "old");
  EXPECT_FALSE(closed.ControlsDisabled());
  EXPECT_EQ(FDir.EntryCount(), 1);  // no temporary file left behind

  TksVirtualTable t;
  Awkward(t);
  EXPECT_FALSE(TdbFunctions::ExportDatasetToVTD(&t, FDir.File("missing/rows.vtd")));
  EXPECT_FALSE(TdbFunctions::ExportDatasetToXML(&t, FDir.File("missing/rows.xml"), u"R"));
}

TEST_F(Exchange, TextToRowAppendsOnlyMatchingLines) {
  TksVirtualTable t;
  Define(t);
  TStringList columns;
  columns.Add(u"ID");
  columns.Add(u"NAME");
  EXPECT_TRUE(TdbFunctions::TextToDatasetRow(u"7;'a;b'", &t, u';', columns));
  EXPECT_FALSE(TdbFunctions::TextToDatasetRow(u"8", &t, u';', columns));
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(Utf8(t.FieldByName(u"NAME")->AsString()), "a;b");

  TMemoryStream stream;
  TdbFunctions::UUEncodedStringToStream(u"AAH/", stream);
  EXPECT_EQ(Utf8(TdbFunctions::StreamToUUEncodedString(stream)), "AAH/");
}

TEST_F(Exchange, DbfRoundTripAlsoReadByDbfread) {
  TksVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.AddField(u"NAME", ftWideString, 20);
  source.AddField(u"AMOUNT", ftFloat);
  source.AddField(u"NOTE", ftWideMemo);
  source.AddField(u"BMP", ftWideString, 20);
  source.Open();
  const struct {
    const char16_t* name;
    double amount;
    const char16_t* note;
  } rows[] = {{u"O'Neil", 2.5, u"first; note"}, {u"čšž ČŠŽ", 1234.125, u"two\r\nlines"}, {u"x", 1e-5, u"žep"}, {u"-", -98765.4321, u"y"}};
  int id = 0;
  for (const auto& r : rows) {
    source.Append();
    source.FieldByName(u"ID")->SetAsInteger(++id);
    source.FieldByName(u"NAME")->SetAsString(r.name);
    source.FieldByName(u"AMOUNT")->SetAsFloat(r.amount);
    source.FieldByName(u"NOTE")->SetAsString(r.note);
    source.FieldByName(u"BMP")->SetAsString(u"picture " + IntToStr(id));
    source.Post();
  }
  const String file = FDir.File("rows.dbf");
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, file));
  EXPECT_FALSE(source.ControlsDisabled());

  TksVirtualTable target;  // no fields: the import creates them
  ASSERT_TRUE(TdbFunctions::ImportDatasetFromDBF(&target, file));
  ASSERT_EQ(target.RecordCount(), 4);
  EXPECT_EQ(target.FieldByName(u"BMP")->DataType(), ftWideMemo);
  std::vector<std::string> got, want;
  for (target.First(), source.First(); !target.Eof(); target.Next(), source.Next()) {
    // Character fields come back padded to their width, as dBase keeps them.
    auto row = [](TDataSet& t) {
      std::string name = Utf8(t.FieldByName(u"NAME")->AsString());
      name.erase(name.find_last_not_of(' ') + 1);
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.17g", t.FieldByName(u"AMOUNT")->AsFloat());
      return std::to_string(t.FieldByName(u"ID")->AsInteger()) + "|" + name + "|" + amount + "|" +
             Utf8(t.FieldByName(u"NOTE")->AsString()) +
             "|" + Utf8(t.FieldByName(u"BMP")->AsString());
    };
    got.push_back(row(target));
    want.push_back(row(source));
  }
  EXPECT_EQ(got, want);

  // An independent reader sees the same values.
  if (!std::filesystem::exists("/usr/bin/python3") ||
      !RunProgram({"/usr/bin/python3", "-c", "import dbfread"}).Ok())
    GTEST_SKIP() << "dbfread is not installed (python3-dbfread)";
  const ProgramResult r = RunProgram(
      {"/usr/bin/python3", "-c",
       "import dbfread,sys\n"
       "for rec in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
       "  print(rec['ID'], rec['NAME'], repr(rec['AMOUNT']), repr(rec['NOTE']), rec['BMP'])",
       FDir.PathOf("rows.dbf")});
  ASSERT_TRUE(r.Ok()) << r.Output;
  EXPECT_EQ(r.Output, Utf8(u"1 O'Neil 2.5 'first; note' picture 1\n"
                           u"2 čšž ČŠŽ 1234.125 'two\\r\\nlines' picture 2\n"
                           u"3 x 1e-05 'žep' picture 3\n"
                           u"4 - -98765.4321 'y' picture 4\n"));
}

TEST_F(Exchange, DbfImportKeepsExistingDefinitionsAndFailedExportLeavesNothing) {
  TksVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.AddField(u"NAME", ftWideString, 10);
  source.Open();
  source.Append();
  source.FieldByName(u"ID")->SetAsInteger(1);
  source.FieldByName(u"NAME")->SetAsString(u"one");
  source.Post();
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, FDir.File("one.dbf")));
  TksVirtualTable target;
  target.AddField(u"NAME", ftWideString, 40);
  target.AddField(u"EXTRA", ftInteger);
  target.Open();
  TdbFunctions::ImportDatasetFromDBF(&target, FDir.File("one.dbf"));
  EXPECT_EQ(target.FieldCount(), 2);
  EXPECT_EQ(target.RecordCount(), 1);
  EXPECT_EQ(Utf8(target.FieldByName(u"NAME")->AsString()).substr(0, 3), "one");

  // The writer's failure (here: a file where its folder should be) is
  // raised with its reason, which also stays behind.
  EXPECT_ANY_THROW(TdbFunctions::ExportDatasetToDBF(&source, FDir.File("one.dbf/inner.dbf")));
  EXPECT_NE(StringToUtf8(TdbFunctions::LastExchangeError()).find("one.dbf"), std::string::npos)
      << StringToUtf8(TdbFunctions::LastExchangeError());
  EXPECT_EQ(FDir.EntryCount(), 1);
}

// The fuzz target's seeds, and whatever it found, imported without a fault.
TEST(DelimitedCorpus, EveryFileImportsCleanly) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("corpus/delimited")) {
    EXPECT_EQ(CheckDelimitedTextInput(ReadFile(entry.path().string())), "") << entry.path();
    ++files;
  }
  EXPECT_GE(files, 2);
}

// The script's date-times are FormatDateTime's 'yyyymmdd hh:nn:ss.zzz' to
// the millisecond: years below 1000 padded, the last millisecond of a day
// and a fraction that rounds up to the next second.
TEST_F(Exchange, ScriptDateTimesAreWrittenAsTheirFormat) {
  TksVirtualTable source;
  source.AddField(u"D", ftDateTime);
  source.Open();
  TDateTime early = 0, last = 0;
  ASSERT_TRUE(TryEncodeDateTime(999, 1, 2, 3, 4, 5, 6, early));
  ASSERT_TRUE(TryEncodeDateTime(2024, 12, 31, 23, 59, 59, 999, last));
  const TDateTime values[] = {early, last, last + 0.4 / 86400000.0, 45000.5 + 0.9996 / 86400.0, -1.25};
  for (TDateTime value : values) {
    source.Append();
    source.Fields()[0]->SetAsDateTime(value);
    source.Post();
  }
  ASSERT_TRUE(TdbFunctions::ExportDatasetToSQL(&source, FDir.File("dates.sql"), u"T"));
  TFormatSettings colons = FormatSettings;
  colons.TimeSeparator = u':';
  std::string expected;
  for (source.First(); !source.Eof(); source.Next())
    expected += "INSERT INTO \"T\"(\"D\") VALUES ('" +
                Utf8(FormatDateTime(u"yyyymmdd hh:nn:ss.zzz", source.Fields()[0]->AsDateTime(), colons)) + "');\r\n";
  EXPECT_EQ(ReadFile(FDir.PathOf("dates.sql")), expected);
}

TEST_F(Exchange, ScriptCurrenciesAreWrittenAsCurrToStrWritesThem) {
  TksVirtualTable source;
  source.AddField(u"C", ftCurrency);
  source.Open();
  // The record keeps a currency as a double: fifteen digits at the most.
  const Int64 scaled[] = {0, 1, -1, 5000, -5000, 10000, -10000, 123456789, -123400, 100000000,
                          123456789012345, -123456789012345, 999999999999999};
  for (Int64 value : scaled) {
    source.Append();
    source.Fields()[0]->SetAsCurrency(Currency::FromScaled(value));
    source.Post();
  }
  ASSERT_TRUE(TdbFunctions::ExportDatasetToSQL(&source, FDir.File("money.sql"), u"T"));
  TFormatSettings point = FormatSettings;
  point.DecimalSeparator = u'.';
  point.ThousandSeparator = u'\0';
  std::string expected;
  for (source.First(); !source.Eof(); source.Next())
    expected += "INSERT INTO \"T\"(\"C\") VALUES (" + Utf8(CurrToStr(source.Fields()[0]->AsCurrency(), point)) + ");\r\n";
  EXPECT_EQ(ReadFile(FDir.PathOf("money.sql")), expected);
}

// A UTF-8 file is read item by item from its bytes, other text after a
// whole conversion: the same text in code page 1250 gives the same rows,
// the same skipped lines and the same reasons.
TEST_F(Exchange, DelimitedImportReadsUtf8AndAnsiTextAlike) {
  const std::string lines =
      "<header>;'ID';'NAME';'M'\r\n"
      "1;1;'Ža;ba ''x''\r\nnext';dHdv\r\n"
      "\r\n"
      "2;2;NULL;NULL\r\n"
      "3;3;'too';'many';'items'\r\n"
      "4;x;'bad number';NULL\r\n"
      "5;5;'čšž ČŠŽ';NULL\r\n"
      "6;6;'last';'never closed\r\n";
  // The same text in code page 1250, which is not valid UTF-8.
  const std::string ansi = StringToCodePage(Utf8ToString(lines), 1250);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<int>> skipped;
  std::vector<std::string> reasons;
  for (const std::string& bytes : {lines, ansi, "\xEF\xBB\xBF" + lines}) {
    TksVirtualTable target;
    Define(target);
    const TTextImportResult result = ImportDelimitedBytes(&target, bytes, u';');
    rows.push_back(Dump(target));
    skipped.push_back(result.SkippedLines);
    reasons.push_back(Utf8(result.FirstSkipReason));
  }
  EXPECT_EQ(rows[0].size(), 3u) << reasons[0];
  EXPECT_EQ(skipped[0], (std::vector<int>{6, 7, 9}));
  for (size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k], rows[0]) << k;
    EXPECT_EQ(skipped[k], skipped[0]) << k;
    EXPECT_EQ(reasons[k], reasons[0]) << k;
  }
}

// The delimited import fills a table's store directly where nothing watches
// its rows, and appends and posts each row where something does (here an
// AfterPost handler): both give the same rows and leave out the same lines,
// for every type the direct road writes and texts that its conversions or
// the field's checks refuse. The rows written out again are the texts the
// fields give one by one.
TEST_F(Exchange, DirectAndPostedImportsGiveTheSameRows) {
  auto define = [](TVirtualTable& t) {
    t.AddField(u"I", ftInteger);
    t.AddField(u"S", ftSmallint);
    t.AddField(u"F", ftFloat);
    t.AddField(u"C", ftCurrency);
    t.AddField(u"D", ftDate);
    t.AddField(u"T", ftTime);
    t.AddField(u"DT", ftDateTime);
    t.AddField(u"B", ftBoolean);
    t.AddField(u"A", ftString, 6);
    t.AddField(u"W", ftWideString, 10);
    t.AddField(u"M", ftMemo);
    t.AddField(u"BL", ftBlob);
    t.Open();
  };
  const std::string lines[] = {
      "<header>;'I';'S';'F';'C';'D';'T';'DT';'B';'A';'W';'M';'BL'",
      "1;1;-32768;2,5;1234,5678;31.1.2024;13:45:10;31.1.2024 13:45:10;True;'abc';'O''Neil';dHdvDQpsaW5lcw==;AAH/",
      "2;-7;32767;-0,1;0;1.1.1900;0:00:00;29.2.2000 0:00:01;f;'\xC4\x8D\xC5\xA1\xC5\xBE';'\xF0\x9F\x98\x80 a;b';jg==;NULL",
      "3;3;32768;1;1;1.1.2000;1:00:00;1.1.2000 1:00:00;True;'x';'x';NULL;NULL",  // S out of range
      "4;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",
      "5;;;;;;;;;;;;",
      "6;6;0;x;0;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // F is no number
      "7;7;0;0;0;NULL;NULL;NULL;FALSE;'';'';NULL;NULL",
      "8;8;1;1E300;-922337203685477,5807;NULL;NULL;NULL;true;'abcdefghij';'NULL';NULL;NULL",  // A too long: not cut
      "9;9;1;1;1;NULL;NULL;NULL;maybe;NULL;NULL;NULL;NULL",  // no boolean text
      "10;10;1;1;1;30.2.2024;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // no such day
      "11;11;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;not base64!;NULL",
      "12;-2147483648;1;1;1;NULL;NULL;NULL;NULL;'\xE2\x82\xAC';NULL;NULL;NULL",  // the euro sign in code page 1250
      // Blanks, signs, exponents and quoted numbers as the fields read them.
      "13; 13;+1; 2,5 ;-0,0;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",
      "14;14 ;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // I: a trailing blank
      "15;'15';'-3';'1,5E3';'+,5';'1.2.2024';'7:08:09';'1.2.2024 7:08:09';'True';NULL;NULL;NULL;NULL",
      "16;1,5;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // I: no whole number
      "17;17;1;1.5;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // F: not the decimal separator
      "18;$1F;-0;1e-5;1E+2;31.12.9999;23:59:59;31.12.9999 23:59:59;T;'it''s';'a;b';NULL;NULL",
      "19;19;1;2E;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // F: no exponent digits
      // More digits than the quick reading takes; text after a closing
      // quote; a line break inside quotes.
      "20;20;1;1234567890123456,7;0,30000000000000004;1.1.0001;0:00:00;1.1.0001 0:00:00;tRUE;'ab'c;'two\r\nlines';NULL;NULL",
      "21;21;1;-,5;5,;28.2.1900;NULL;NULL;F;' x ';'\xC3\xA9';'QUFI';'AAH/'",
      "22;22;1;1;1;29.2.1900;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // no such day
      "23;23;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;AAH;NULL",       // Base64 cut short
      "24;24;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;' AAH/';NULL",   // a blank in Base64
      "25;\xD9\xA3;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // a digit, but not an ASCII one
      "26;26;1;0,1;0,1;NULL;NULL;NULL;NULL;'\xC3\xA9t\xC3\xA9';'\xC3\xA9t\xC3\xA9';NULL;NULL",
      "27;27;1;1;1;NULL;NULL;NULL;NULL;;'';NULL;NULL",
      "28;2147483648;1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // out of range
      "29;29;1;1;1;NULL;NULL;NULL;NULL;'\xCE\xA3';'ABCDEFGHIJKL';NULL;NULL",  // W too long: not cut
      "30;'';1;1;1;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL",  // I: an empty text
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  std::ofstream(FDir.PathOf("types.txt"), std::ios::binary) << file;

  TksVirtualTable direct, posted;
  define(direct);
  define(posted);
  int posts = 0;
  posted.AfterPost = [&](TDataSet*) { ++posts; };
  const TTextImportResult a = TdbFunctions::ImportDatasetFromTxt(&direct, FDir.File("types.txt"), u';');
  const TTextImportResult b = TdbFunctions::ImportDatasetFromTxt(&posted, FDir.File("types.txt"), u';');
  // Record 20 takes two lines.
  EXPECT_EQ(a.SkippedLines, (std::vector<int>{4, 7, 9, 10, 11, 12, 15, 17, 18, 20, 24, 25, 26, 27, 30, 31, 32}));
  EXPECT_EQ(b.SkippedLines, a.SkippedLines);
  EXPECT_EQ(Utf8(b.FirstSkipReason), Utf8(a.FirstSkipReason));
  EXPECT_EQ(a.Appended, 13);
  EXPECT_EQ(b.Appended, 13);
  EXPECT_EQ(posts, 13);
  EXPECT_EQ(direct.RecordCount(), 13);
  EXPECT_EQ(Dump(direct), Dump(posted));
  // Both end on the last row appended.
  EXPECT_EQ(direct.FieldByName(u"I")->AsInteger(), 27);
  EXPECT_EQ(posted.FieldByName(u"I")->AsInteger(), 27);

  TksCSV csv;
  csv.SetDataset(&direct);
  csv.SetFileName(FDir.File("again.txt"));
  csv.ExportDatsetToCSV();
  std::string expected;
  for (direct.First(); !direct.Eof(); direct.Next())
    expected += std::to_string(direct.RecNo()) + ";" + Utf8(TdbFunctions::DatasetRowToText(&direct, u';')) + "\r\n";
  EXPECT_EQ(ReadFile(FDir.PathOf("again.txt")), expected);
}

// What a dBase file cannot hold is counted column by column: a date-time's
// time of day, dates before 1001 (which the reader takes for none), empty
// memos (no memo, read back as null), empty texts (blanks, read back as
// null), texts with characters outside the
// code page (written as "?") and texts longer than their column (cut). The
// values it does hold come back unchanged, which dbfread confirms.
TEST_F(Exchange, DbfExportCountsEveryValueItCannotHold) {
  TksVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.AddField(u"AT", ftDateTime);
  source.AddField(u"NOTE", ftWideMemo);
  source.AddField(u"NAME", ftWideString, 5);
  source.AddField(u"LONG", ftWideString, 300);
  source.Open();
  TDateTime noon = 0, first = 0, midnight = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 2, 29, 12, 0, 0, 0, noon));
  ASSERT_TRUE(TryEncodeDateTime(1, 1, 1, 0, 0, 0, 0, first));
  ASSERT_TRUE(TryEncodeDateTime(2024, 3, 1, 0, 0, 0, 0, midnight));
  const struct {
    TDateTime at;
    const char16_t* note;  // nullptr: null
    const char16_t* name;
  } rows[] = {
      {noon, u"", u"\u4E2D\u6587"},     // time of day, empty memo, Chinese
      {first, u"x", u"a\U0001F600"},    // 0001-01-01, an emoji
      {midnight, nullptr, u"abc"},      // a date alone, a null memo
      {midnight, u"čšž", u"žep"},        // all held
      {midnight, u"y", u""},             // an empty text
  };
  int id = 0;
  for (const auto& r : rows) {
    source.Append();
    source.FieldByName(u"ID")->SetAsInteger(++id);
    source.FieldByName(u"AT")->SetAsDateTime(r.at);
    if (r.note) source.FieldByName(u"NOTE")->SetAsString(r.note);
    source.FieldByName(u"NAME")->SetAsString(r.name);
    // Longer than the widest character column.
    source.FieldByName(u"LONG")->SetAsString(String(id == 3 ? 260 : 1, u'L'));
    source.Post();
  }
  // (A table in memory holds an empty memo as null: this one has none.)
  source.First();
  const bool emptyMemo = !source.FieldByName(u"NOTE")->IsNull();
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, FDir.File("lossy.dbf")));
  std::string want =
      "Column AT: 1 value loses its time of day, which a dBase date does not hold\n"
      "Column AT: 1 date before the year 1001 is read back as null\n";
  if (emptyMemo) want += "Column NOTE: 1 empty memo is written as no memo and read back as null\n";
  want +=
      "Column NAME: 1 empty text is written as blanks and read back as null\n"
      "Column NAME: 2 values hold characters that the file's code page does not hold, written as \"?\"\n"
      "Column LONG: 1 value is longer than the column's 255 characters and is cut";
  EXPECT_EQ(Utf8(TdbFunctions::LastExchangeError()), want);

  if (!std::filesystem::exists("/usr/bin/python3") || !RunProgram({"/usr/bin/python3", "-c", "import dbfread"}).Ok())
    GTEST_SKIP() << "dbfread is not installed (python3-dbfread)";
  const ProgramResult r = RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "for rec in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
                                      "  print(rec['ID'], rec['AT'], repr(rec['NOTE']), rec['NAME'], len(rec['LONG']))",
                                      FDir.PathOf("lossy.dbf")});
  ASSERT_TRUE(r.Ok()) << r.Output;
  EXPECT_EQ(r.Output, Utf8(u"1 2024-02-29 None ?? 1\n2 0001-01-01 'x' a? 1\n3 2024-03-01 None abc 255\n"
                           u"4 2024-03-01 'čšž' žep 1\n5 2024-03-01 'y'  1\n"));
}

// Every exchange run starts with LastExchangeError empty: a run that carries
// everything leaves nothing of the run before it.
TEST_F(Exchange, EveryRunClearsTheLastExchangeError) {
  TksVirtualTable lossy;
  lossy.AddField(u"AT", ftDateTime);
  lossy.Open();
  lossy.Append();
  lossy.FieldByName(u"AT")->SetAsDateTime(0.5);
  lossy.Post();
  TksVirtualTable source;
  Define(source);
  source.Append();
  source.FieldByName(u"ID")->SetAsInteger(1);
  source.Post();
  ASSERT_TRUE(TdbFunctions::ExportDatasetToTXT(&source, FDir.File("rows.txt"), u';'));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToVTD(&source, FDir.File("rows.vtd")));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToXML(&source, FDir.File("rows.xml"), u"ROWS"));
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&source, FDir.File("rows.dbf")));
  const std::pair<const char*, std::function<void(TDataSet*)>> runs[] = {
      {"sql", [&](TDataSet*) { TdbFunctions::ExportDatasetToSQL(&source, FDir.File("out.sql"), u"T"); }},
      {"txt out", [&](TDataSet*) { TdbFunctions::ExportDatasetToTXT(&source, FDir.File("out.txt"), u';'); }},
      {"vtd out", [&](TDataSet*) { TdbFunctions::ExportDatasetToVTD(&source, FDir.File("out.vtd")); }},
      {"xml out", [&](TDataSet*) { TdbFunctions::ExportDatasetToXML(&source, FDir.File("out.xml"), u"R"); }},
      {"dbf out", [&](TDataSet*) { TdbFunctions::ExportDatasetToDBF(&source, FDir.File("out.dbf")); }},
      {"txt in", [&](TDataSet* t) { TdbFunctions::ImportDatasetFromTxt(t, FDir.File("rows.txt"), u';'); }},
      {"vtd in", [&](TDataSet* t) { TdbFunctions::ImportDatasetFromVTD(t, FDir.File("rows.vtd")); }},
      {"xml in", [&](TDataSet* t) { TdbFunctions::ImportDatasetFromXML(t, FDir.File("rows.xml")); }},
      {"dbf in", [&](TDataSet* t) { TdbFunctions::ImportDatasetFromDBF(t, FDir.File("rows.dbf")); }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&lossy, FDir.File("lossy.dbf")));
    ASSERT_NE(Utf8(TdbFunctions::LastExchangeError()), "");
    TksVirtualTable target;
    Define(target);
    run(&target);
    EXPECT_EQ(Utf8(TdbFunctions::LastExchangeError()), "");
  }
}

// A NUL character in a text has no form every reader of a script takes: the
// script is refused, naming the column and the row, and no file is left.
TEST_F(Exchange, ScriptRefusesANulCharacter) {
  TksVirtualTable t;
  Define(t);
  for (const String& name : {String(u"fine"), String(u"a\0b", 3)}) {
    t.Append();
    t.FieldByName(u"M")->SetAsString(name);
    t.Post();
  }
  try {
    TdbFunctions::ExportDatasetToSQL(&t, FDir.File("rows.sql"), u"T");
    ADD_FAILURE() << "the script was written";
  } catch (const EConvertError& e) {
    EXPECT_EQ(Utf8(e.Message()), "The value of column 'M' in row 2 holds a NUL character, which an SQL script "
                                 "cannot carry");
  }
  EXPECT_EQ(Utf8(TdbFunctions::LastExchangeError()),
            "The value of column 'M' in row 2 holds a NUL character, which an SQL script cannot carry");
  EXPECT_EQ(FDir.EntryCount(), 0);
}

// A table in memory holds an empty memo or blob as null: the text and XML
// imports say, column by column, where '' became null.
TEST_F(Exchange, EmptyMemosATableMakesNullAreTold) {
  std::ofstream(FDir.PathOf("rows.txt"), std::ios::binary) << "<header>;'ID';'M';'B'\r\n"
                                                              "1;1;'';''\r\n"
                                                              "2;2;'';NULL\r\n"
                                                              "3;3;'eAA=';'AQ=='\r\n";
  TksVirtualTable t;
  Define(t);
  EXPECT_EQ(TdbFunctions::ImportDatasetFromTxt(&t, FDir.File("rows.txt"), u';').Appended, 3);
  EXPECT_EQ(Utf8(TdbFunctions::LastExchangeError()),
            "Column M: 2 empty values are null in the dataset, which holds no empty memo or blob apart from null\n"
            "Column B: 1 empty value is null in the dataset, which holds no empty memo or blob apart from null");
  t.Last();
  EXPECT_EQ(Utf8(t.FieldByName(u"M")->AsString()), "x");
}
