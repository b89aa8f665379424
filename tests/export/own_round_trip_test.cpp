// Our own writers and readers meet: one table of field kinds with edge
// values and nulls, written by a target under the program's defaults (with
// its names row) and read back by the import's source of that format with
// its defaults, value for value. Every other test of a writer or a reader stands against other
// programs only, so a value the two sides read differently was found by
// reviews alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "export/ExportProgress.h"
#include "export/WizardDlg.h"
#include "export/writers/ExportToXML.h"
#include "import/ImportComponent.h"
#include "import/ImportProgress.h"
#include "import/ImportSources.h"
#include "import/readers/ImportFromXML.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"

namespace own_round_trip_test {

namespace fs = std::filesystem;

namespace {

// One row of the table; a null where the pointer is null or the flag says so.
struct Row {
  Integer Id;
  const char16_t* Name;
  bool HasPrice;
  double Price;
  bool HasBorn;
  TDateTime Born;
};

const Row kRows[] = {
    {1, u"\u017Diga \u010Celik", true, 0.1 + 0.2, true, EncodeDate(2024, 2, 29)},
    {-32768, nullptr, true, -1e-7, false, 0},
    {2147483647, u"a \"q\"; b", false, 0, true, EncodeDate(1900, 3, 1)},
    {0, u"1234", true, 1.7976931348623157e308, true, EncodeDate(2099, 12, 31)},
};

void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.Open();
  for (const Row& r : kRows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(r.Id);
    if (r.Name != nullptr) ds.FieldByName(u"NAME")->SetAsString(r.Name);
    if (r.HasPrice) ds.FieldByName(u"PRICE")->SetAsFloat(r.Price);
    if (r.HasBorn) ds.FieldByName(u"BORN")->SetAsDateTime(r.Born);
    ds.Post();
  }
  ds.First();
}

// What the import read: every row's values as the table holds them.
struct Imported {
  std::vector<SMI::TSMIDataType> Types;
  std::vector<std::vector<Variant>> Rows;
  Integer Errors = 0;
};

// Imports the file with the source's defaults but for its first row of
// values (the names stand above them) into a table whose fields follow the
// columns the source found.
Imported Import(SMI::TTableTypeImport type, const fs::path& file) {
  Imported result;
  TVirtualTable table;
  const std::unique_ptr<TRADerevuBaseComponent> source(ImportSourceOf(type).Component(nullptr, u""));
  source->SetAnimatedStatus(false);
  source->SetOptions(0);
  source->SetMaxScanRows(100);
  // The names are the file's first row, the values follow.
  source->SetRowFirst(2);
  source->SetSourceFileName(Utf8ToString(file.string()));
  source->SetDataSet(&table);
  source->OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      result.Types.push_back(columns[c].DataType);
      const String name = columns[c].FieldName;
      switch (columns[c].DataType) {
        case SMI::itFloat: table.AddField(name, ftFloat); break;
        case SMI::itInteger: table.AddField(name, ftLargeint); break;
        case SMI::itBoolean: table.AddField(name, ftBoolean); break;
        case SMI::itDateTime: case SMI::itDate: table.AddField(name, ftDateTime); break;
        default: table.AddField(name, ftWideString, 40); break;
      }
    }
    table.Open();
  };
  source->Execute();
  result.Errors = source->Statistic().TotalErrors;
  for (const String& reason : source->Statistic().ErrorReasons) ADD_FAILURE() << StringToUtf8(reason);
  for (table.First(); !table.Eof(); table.Next()) {
    result.Rows.emplace_back();
    for (int f = 0; f < table.FieldCount(); ++f) result.Rows.back().push_back(table.Fields().Fields(f)->Value());
  }
  return result;
}

// The writers whose files a source of the import reads, each with the
// source that reads it.
struct Pair {
  SME::TTableTypeExport Target;
  SMI::TTableTypeImport Source;
  const char* File;
};

// The two sheets, whose source also finds each column's kind; every pair,
// with every field kind, stands in the table below.
const Pair kPairs[] = {
    {SME::teXLS, SMI::teXLS, "own.xls"},
    {SME::teExcel2007, SMI::teXLS, "own.xlsx"},
};

class OwnRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    dir = interop::TempDir("own_round_trip");
    saved = FormatSettings;
    FormatSettings = TFormatSettings::Slovene();
  }
  void TearDown() override {
    FormatSettings = saved;
    interop::RemoveTempDir(dir);
  }
  fs::path dir;
  TFormatSettings saved;
};

// Spreadsheets: each cell a number, a text or a date; a null is an empty
// cell, read back as a null.
TEST_F(OwnRoundTrip, SpreadsheetsReadBackByTheImport) {
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.File);
    TTestDataSet ds;
    Fill(ds);
    TSMEWizardDlg wizard;
    const fs::path file = dir / pair.File;
    PrepareWizard(wizard, ds, pair.Target, file, false);
    wizard.AddTitle = true;
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, SME::erCompleted);
    const Imported got = Import(pair.Source, file);
    // Each column keeps its kind: numbers, texts and dates.
    EXPECT_EQ(got.Types,
              (std::vector<SMI::TSMIDataType>{SMI::itFloat, SMI::itString, SMI::itFloat, SMI::itDateTime}));
    EXPECT_EQ(got.Errors, 0);
    ASSERT_EQ(got.Rows.size(), std::size(kRows));
    for (size_t k = 0; k < std::size(kRows); ++k) {
      const Row& r = kRows[k];
      const std::vector<Variant>& v = got.Rows[k];
      SCOPED_TRACE(k);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(v[0].AsInt64(), r.Id);
      EXPECT_EQ(v[1].IsNull() ? String(u"null") : v[1].AsString(), r.Name != nullptr ? String(r.Name) : u"null");
      if (r.HasPrice)
        EXPECT_EQ(v[2].IsNull() ? std::nan("") : v[2].AsDouble(), r.Price);
      else
        EXPECT_TRUE(v[2].IsNull());
      if (r.HasBorn)
        EXPECT_EQ(v[3].IsNull() ? -1.0 : v[3].AsDateTime(), r.Born);
      else
        EXPECT_TRUE(v[3].IsNull());
    }
  }
}


// ---------------------------------------------------------------------------
// The whole table: every field kind the export writes, written by every
// target one of our sources (or the table's loader) reads, and read back by
// that source into a table of the same fields, as a user imports an export
// back into the table it came from.

using Setter = std::function<void(TField&)>;

Setter Whole(Int64 v) { return [v](TField& f) { f.SetAsLargeInt(v); }; }
Setter Real(double v) { return [v](TField& f) { f.SetAsFloat(v); }; }
Setter Decimal(const char16_t* t) { return [t](TField& f) { f.SetAsBCD(StrToBcd(t, u'.')); }; }
Setter Text(const char16_t* t) { return [t](TField& f) { f.SetAsString(t); }; }
Setter Flag(bool v) { return [v](TField& f) { f.SetAsBoolean(v); }; }
Setter Moment(TDateTime v) { return [v](TField& f) { f.SetAsDateTime(v); }; }
Setter Bytes(std::vector<Byte> b) { return [b](TField& f) { f.SetAsBytes(b); }; }

// A field kind and its values, one per row; an empty setter is a null.
// Rows 0 to 2 hold values every pair carries (or tells that it does not);
// row 3 is null but for its key, so that no reader may take it for an empty
// line and skip it; rows 4 and 5 hold the limits some files cannot hold at
// all, which a pair may refuse as long as it says so.
constexpr int kRowCount = 6;
constexpr int kLimitRows = 2;

struct Kind {
  const char16_t* Name;
  TFieldType Type;
  Integer Size, Precision;
  Setter Values[kRowCount];
};

String LongText() {
  String text;
  for (int n = 0; text.size() < 300; ++n) text += u"word" + IntToStr(n) + u" ";
  return text;
}

const std::vector<Kind>& Kinds() {
  static const String longText = LongText();
  static const std::vector<Kind> kinds = {
      // The key by which a row is found whatever came of the others.
      {u"ID", ftInteger, 0, 0, {Whole(1), Whole(2), Whole(3), Whole(4), Whole(5), Whole(6)}},
      {u"I16", ftSmallint, 0, 0, {Whole(-32767), Whole(32767), Whole(0), {}, Whole(-32768), {}}},
      {u"U16", ftWord, 0, 0, {Whole(65535), Whole(0), Whole(1), {}, {}, {}}},
      {u"I32", ftInteger, 0, 0, {Whole(-2147483647), Whole(INT32_MAX), Whole(-1), {}, Whole(INT32_MIN), {}}},
      {u"I64", ftLargeint, 0, 0,
       {Whole(9007199254740993), Whole(-99999999999999), Whole(0), {}, Whole(INT64_MAX), Whole(INT64_MIN)}},
      {u"R8", ftFloat, 0, 0, {Real(0.1 + 0.2), Real(-1e-7), Real(123456789.125), {}, Real(1.7976931348623157e308),
                              Real(-5e-324)}},
      // A currency field holds a double, as the dataset layer has it.
      {u"MONEY", ftCurrency, 0, 0,
       {Real(922337203685477.5), Real(-0.0001), Real(1234567.89), {}, {}, {}}},
      {u"BCD", ftBCD, 4, 18, {Decimal(u"99999999999999.9999"), Decimal(u"-0.0001"), Decimal(u"12.75"), {}, {}, {}}},
      {u"FMT", ftFMTBcd, 6, 30,
       {Decimal(u"123456789012345678901234.123456"), Decimal(u"-0.000001"), Decimal(u"0"), {}, {}, {}}},
      {u"FLAG", ftBoolean, 0, 0, {Flag(true), Flag(false), Flag(true), {}, {}, {}}},
      {u"DAY", ftDate, 0, 0, {Moment(EncodeDate(2024, 2, 29)), Moment(EncodeDate(1900, 3, 1)),
                              Moment(EncodeDate(9999, 12, 31)), {}, {}, {}}},
      {u"TOD", ftTime, 0, 0, {Moment(EncodeTime(23, 59, 59, 999)), Moment(EncodeTime(0, 0, 0, 0)),
                              Moment(EncodeTime(13, 5, 7, 250)), {}, {}, {}}},
      // A midnight date-time and one a second into the 20th century.
      {u"STAMP", ftDateTime, 0, 0, {Moment(EncodeDateTime(2026, 12, 15, 13, 5, 7, 250)),
                                    Moment(EncodeDateTime(1999, 12, 31, 0, 0, 0, 0)),
                                    Moment(EncodeDateTime(1900, 1, 1, 0, 0, 1, 0)), {}, {}, {}}},
      {u"TEXT", ftString, 40, 0, {Text(u"a \"q\"; b, c\td"), Text(u"1234"), Text(u"  blanks  "), {}, {}, {}}},
      {u"WIDE", ftWideString, 40, 0,
       {Text(u"\u017Diga \u010Celik"), Text(u"\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C"), Text(u"x"), {}, {}, {}}},
      {u"MEMO", ftMemo, 0, 0,
       {Text(u"line one\r\nline two"), Text(longText.c_str()), Text(u"tab\there"), {}, {}, {}}},
      {u"WMEMO", ftWideMemo, 0, 0, {Text(u"\u03A9\n\u0422\u0438\u043F"), Text(u"y"), Text(u"\u0160ola"), {}, {}, {}}},
      {u"BLOB", ftBlob, 0, 0, {Bytes({0, 0x27, 0x22, 0x3C, 0xFF}), Bytes({0x26}), {}, {}, {}, {}}},
  };
  return kinds;
}

void DefineFields(TVirtualTable& table) {
  for (const Kind& k : Kinds()) table.FieldDefs().Add(k.Name, k.Type, k.Size)->SetPrecision(k.Precision);
  table.Open();
}

void FillSource(TVirtualTable& table, int rows) {
  DefineFields(table);
  for (int row = 0; row < rows; ++row) {
    table.Append();
    for (const Kind& k : Kinds())
      if (k.Values[row]) k.Values[row](*table.FieldByName(k.Name));
    table.Post();
  }
  table.First();
}

std::string Shortest(double value) {
  char out[64];
  const auto end = std::to_chars(out, out + sizeof out, value).ptr;
  return std::string(out, end);
}

// A value as the user reads it off a field, in one spelling for every
// table: numbers whole, exact decimals by their digits, moments to the
// millisecond, texts with their breaks shown, bytes in hexadecimal.
std::string Seen(TField& f) {
  if (f.IsNull()) return "null";
  switch (f.DataType()) {
    case ftFloat: case ftCurrency: return Shortest(f.AsFloat());
    case ftBCD: case ftFMTBcd: return StringToUtf8(BcdToStr(f.AsBCD(), u'.'));
    case ftBoolean: return f.AsBoolean() ? "true" : "false";
    case ftDate: return StringToUtf8(FormatDateTime(u"yyyy-mm-dd", f.AsDateTime()));
    case ftTime: return StringToUtf8(FormatDateTime(u"hh:nn:ss.zzz", f.AsDateTime()));
    case ftDateTime: return StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", f.AsDateTime()));
    case ftBlob: {
      std::string hex;
      for (Byte b : f.AsBytes()) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
      return hex;
    }
    default: {
      std::string shown;
      for (char c : StringToUtf8(f.AsString())) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else shown += c;
      }
      return shown;
    }
  }
}

// What came back: every row's values as seen, and what both sides told.
struct ReadBack {
  std::vector<std::vector<std::string>> Rows;
  std::string Told;  // the export's closing text, then the import's
  SME::TSMEResult Written = SME::erInProgress;
};

void ReadRows(TVirtualTable& table, ReadBack& got) {
  for (table.First(); !table.Eof(); table.Next()) {
    got.Rows.emplace_back();
    for (const Kind& k : Kinds()) got.Rows.back().push_back(Seen(*table.FieldByName(k.Name)));
  }
}

// A value the pair gives back otherwise than it was held: the column
// (nullptr: the whole row does not come back), the row (-1: every row that
// holds a value there), what the user sees there, and the words of a
// closing text that tell it. Told is nullptr only where the file holds the
// value as the user sees it and the comment beside the reading says why.
struct Reading {
  const char* Column;
  int Row;
  const char* Seen;
  const char* Told;
};

// A pair: the target with its settings as a user leaves them, the source
// that reads its file with the settings a user picks for it.
struct RoundPair {
  const char* Name;
  SME::TTableTypeExport Target;
  const char* File;
  std::function<void(TSMEWizardDlg&)> Export;  // settings beyond the defaults
  SMI::TTableTypeImport Source;
  std::function<void(TRADerevuBaseComponent&)> Import;
  std::vector<Reading> Differences;
  // The table's loader reads the file too, with these differences.
  bool Loader = false;
  std::vector<Reading> LoaderDifferences = {};
  // Words of the loader's refusal, for a file the loader does not open.
  const char* LoaderRefusal = nullptr;
  // The rows written: a target that refuses the run for a limit (saying
  // so, tested beside its writer) is given the rows before the limits.
  int Rows = kRowCount;
};

// Catches the closing texts both sides show where the user would read them.
class Closing {
 public:
  Closing() {
    ExportDisplay() = TExportDisplay();
    ExportDisplay().ShowMessage = [this](const String& text, TExportMessageKind) { Add(text); };
    ImportDisplay() = TImportDisplay();
    ImportDisplay().ShowMessage = [this](const String& text, TImportMessageKind) { Add(text); };
  }
  ~Closing() {
    ExportDisplay() = TExportDisplay();
    ImportDisplay() = TImportDisplay();
  }
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  std::string Texts;

 private:
  void Add(const String& text) { Texts += StringToUtf8(text) + "\n"; }
};

struct PairResult {
  ReadBack Imported;
  ReadBack Loaded;
};

PairResult RunPair(const RoundPair& pair, const fs::path& dir) {
  PairResult result;
  ReadBack& got = result.Imported;
  Closing closing;
  TVirtualTable source;
  FillSource(source, pair.Rows);
  const fs::path file = dir / pair.File;
  {
    TSMEWizardDlg wizard;
    PrepareWizard(wizard, source, pair.Target, file, true);
    wizard.AddTitle = true;
    if (pair.Export) pair.Export(wizard);
    wizard.ExecuteWithoutDialog();
    got.Written = wizard.Statistic.Result;
  }
  got.Told = closing.Texts;
  if (got.Written != SME::erCompleted) return result;
  TVirtualTable table;
  DefineFields(table);
  const std::unique_ptr<TRADerevuBaseComponent> import(ImportSourceOf(pair.Source).Component(nullptr, u""));
  import->SetAnimatedStatus(false);
  if (pair.Target != SME::teClipboard) import->SetSourceFileName(Utf8ToString(file.string()));
  import->SetDataSet(&table);
  if (pair.Import) pair.Import(*import);
  import->Execute();
  ReadRows(table, got);
  got.Told = closing.Texts;
  if (pair.Loader) {
    // As the editor opens the file: the table's own fields, from the file.
    TVirtualTable loaded;
    try {
      loaded.LoadFromFile(Utf8ToString(file.string()));
      loaded.Open();
      ReadRows(loaded, result.Loaded);
    } catch (const Exception& e) {
      result.Loaded.Told = StringToUtf8(e.Message());
    }
    result.Loaded.Told += got.Told;
    result.Loaded.Written = got.Written;
  }
  return result;
}

// The names stand in the first row, the values follow.
void ValuesFromRow2(TRADerevuBaseComponent& import) { import.SetRowFirst(2); }

// The XML tags page as a user fills it for a dialect's records; a dialect
// that writes its numbers with "." whatever the formats is read with "."
// and no thousands, as the user sets the formats page for it.
std::function<void(TRADerevuBaseComponent&)> Tags(const char16_t* records, const char16_t* record,
                                                  const char16_t* row) {
  return [=](TRADerevuBaseComponent& import) {
    import.DataFormats().SetDecimalSeparator(u'.');
    import.DataFormats().SetThousandSeparator(0);
    TSMIXMLTags& tags = dynamic_cast<TRADerevuFromXML&>(import).XMLTags();
    tags.RecordsTag = records;
    tags.RecordTag = record;
    tags.RowTag = row;
  };
}

// The words of the closing texts that tell a difference.
constexpr const char* kReplaced = "were written as \"?\"";         // the export: a character the code page lacks
constexpr const char* kBlobsLeft = "binary values were left out";  // the export: bytes in a file of texts
constexpr const char* kCutNumbers = "numbers did not fit their field";  // the export: a number rounded
constexpr const char* kCutText = "longer than the file holds in a cell";  // the export: a text cut
constexpr const char* kTimeDropped = "without their time of day";   // the export: a date-time as a date
constexpr const char* kOutOfRange = "a number out of the range the field holds";  // the import: a row refused
constexpr const char* kNotWhole = "not a whole number";                           // the import: a row refused
constexpr const char* kNoColumn = "no column of the source has the name of a field";  // the import: nothing read
// A difference no closing text tells: a fault still to mend, each named
// where it is read.
constexpr const char* kUntold = nullptr;

// What the cells of a text give back: each value as its field's text.
std::vector<Reading> TextReadings() { return {{"BLOB", -1, "null", kBlobsLeft}}; }

// The letters an 8-bit code page (the process's ANSI page, Central
// European here, or its DOS page) lacks.
std::vector<Reading> CodePageReadings(std::vector<Reading> readings, const char* wideMemo = "?\\n???") {
  readings.push_back({"WMEMO", 0, wideMemo, kReplaced});
  readings.push_back({"WIDE", 1, "????? ??", kReplaced});
  return readings;
}

// A double holds neither 2^53 + 1 nor 18 digits, and a table's record
// layout has no 64-bit or decimal cell: the export counts the values.
std::vector<Reading> DoubleReadings(std::vector<Reading> readings) {
  readings.push_back({"I64", 0, "9007199254740992", kCutNumbers});
  readings.push_back({"BCD", 0, "100000000000000", kCutNumbers});
  readings.push_back({"FMT", 0, "123456789012345690000000", kCutNumbers});
  return readings;
}

// The pairs that do not meet, each for its reason:
// - SYLK, DIF, LDIF, SQL scripts, JSON, RTF and PDF: no source reads them.
// - SPSS: the import lists the format but has no reader of it.
// - Excel, Word, OpenOffice and Access: written through another
//   application, which saves the file; their tests drive that application.
// - ADO: a table of a database the connection names, not a file.
std::vector<RoundPair> Pairs() {
  std::vector<RoundPair> pairs;
  // Text in every character set the export offers, read with the set a
  // user picks for it (UTF-8 and UTF-16 are told by their marks).
  const std::vector<Reading> ebcdic = {
      // The import turns EBCDIC back into letters in the values of text
      // fields only: the names row stays in EBCDIC, so no column finds its
      // field, and the run refuses, naming the columns it found.
      {nullptr, 0, nullptr, kNoColumn}, {nullptr, 1, nullptr, kNoColumn}, {nullptr, 2, nullptr, kNoColumn},
      {nullptr, 3, nullptr, kNoColumn}, {nullptr, 4, nullptr, kNoColumn}, {nullptr, 5, nullptr, kNoColumn}};
  const struct {
    const char* Name;
    SME::TCharacterSet Written;
    SMI::TSMICharacterSet Read;
    std::vector<Reading> Differences;
  } sets[] = {{"ansi.txt", SME::csANSI_WINDOWS, SMI::csiANSI_WINDOWS, CodePageReadings(TextReadings())},
              {"dos.txt", SME::csASCII_MSDOS, SMI::csiASCII_MSDOS, CodePageReadings(TextReadings())},
              {"ebcdic.txt", SME::csEBCDIC, SMI::csiEBCDIC, ebcdic},
              {"utf8.txt", SME::csUTF8, SMI::csiANSI_WINDOWS, TextReadings()},
              {"utf16.txt", SME::csUnicode, SMI::csiANSI_WINDOWS, TextReadings()}};
  for (const auto& set : sets)
    pairs.push_back({.Name = set.Name,
                     .Target = SME::teText,
                     .File = set.Name,
                     .Export = [w = set.Written](TSMEWizardDlg& wizard) { wizard.CharacterSet = w; },
                     .Source = SMI::teText,
                     .Import = [r = set.Read](TRADerevuBaseComponent& i) {
                       ValuesFromRow2(i);
                       i.SetCharacterSet(r);
                     },
                     .Differences = set.Differences});
  std::vector<Reading> html = TextReadings();
  // A page's line break is a break, whatever characters stood for it.
  html.push_back({"MEMO", 0, "line one\\nline two", nullptr});
  pairs.push_back({.Name = "html", .Target = SME::teHTML, .File = "own.htm", .Export = nullptr,
                   .Source = SMI::teHTML, .Import = ValuesFromRow2, .Differences = html});
  pairs.push_back({.Name = "clipboard", .Target = SME::teClipboard, .File = "", .Export = nullptr,
                   .Source = SMI::teClipboard, .Import = ValuesFromRow2, .Differences = TextReadings()});
  // A sheet's cells hold doubles: the 64-bit limits round past the field's
  // range, and the import refuses their rows.
  const std::vector<Reading> sheet = DoubleReadings({{"BLOB", -1, "null", kBlobsLeft},
                                                     {nullptr, 4, nullptr, kOutOfRange},
                                                     {nullptr, 5, nullptr, kOutOfRange}});
  std::vector<Reading> xls = CodePageReadings(sheet, "?\\r\\n???");
  // A label holds 255 bytes.
  xls.push_back({"MEMO", 1,
                 "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12 word13 word14 "
                 "word15 word16 word17 word18 word19 word20 word21 word22 word23 word24 word25 word26 word27 "
                 "word28 word29 word30 word31 word32 word33 word34 word35 word36 word37",
                 kCutText});
  pairs.push_back({.Name = "xls", .Target = SME::teXLS, .File = "own.xls", .Export = nullptr,
                   .Source = SMI::teXLS, .Import = ValuesFromRow2, .Differences = xls});
  pairs.push_back({.Name = "xlsx", .Target = SME::teExcel2007, .File = "own.xlsx", .Export = nullptr,
                   .Source = SMI::teXLS, .Import = ValuesFromRow2, .Differences = sheet});
  // The 1-2-3 and Quattro sheets: a label holds 240 bytes.
  std::vector<Reading> worksheet = CodePageReadings(sheet);
  worksheet.push_back({"MEMO", 1,
                       "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12 word13 "
                       "word14 word15 word16 word17 word18 word19 word20 word21 word22 word23 word24 word25 word26 "
                       "word27 word28 word29 word30 word31 word32 word33 word34 word35 word36 word",
                       kCutText});
  for (const auto& [name, target, source, file] : {std::tuple{"wk1", SME::teWKS, SMI::teWKS, "own.wk1"},
                                                   std::tuple{"wq1", SME::teQuattro, SMI::teQuattro, "own.wq1"}})
    pairs.push_back({.Name = name, .Target = target, .File = file, .Export = nullptr,
                     .Source = source, .Import = ValuesFromRow2, .Differences = worksheet});
  std::vector<Reading> dbf = CodePageReadings({
      // A 64-bit number wider than its column is written as stars, counted
      // by the export and refused by the import.
      {nullptr, 0, nullptr, kNotWhole},
      {nullptr, 4, nullptr, kNotWhole},
      {nullptr, 5, nullptr, kNotWhole},
      {"STAMP", 2, "1900-01-01 00:00:00.000", kTimeDropped},
      // A character field is padded with blanks: its own are the padding.
      {"TEXT", 2, "  blanks", nullptr},
  });
  pairs.push_back({.Name = "dbf", .Target = SME::teDBase, .File = "own.dbf", .Export = nullptr,
                   .Source = SMI::teDBase, .Import = nullptr,
                   .Differences = dbf});
  std::vector<Reading> paradox = CodePageReadings(DoubleReadings({
      // The reader trims the blanks around a text, with no word.
      {"TEXT", 2, "blanks", kUntold},
  }));
  // A Paradox short and long keep their lowest value for the null: the run
  // refuses a table holding one, naming it.
  pairs.push_back({.Name = "paradox", .Target = SME::teParadox, .File = "own.db", .Export = nullptr,
                   .Source = SMI::teParadox, .Import = nullptr,
                   .Differences = paradox, .Rows = kRowCount - kLimitRows});
  // The dialects of the export's own numbers read them with ".".
  const std::vector<Reading> packet = {};
  // The rowset's bytes are hexadecimal, which the import has no setting
  // for: it takes the digits' characters as the bytes.
  const std::vector<Reading> rowset = {{"BLOB", 0, "30303237323233434646", kUntold}, {"BLOB", 1, "3236", kUntold}};
  const struct {
    const char* Name;
    TSMEXMLFormat Dialect;
    std::function<void(TRADerevuBaseComponent&)> Import;
    std::vector<Reading> Differences;
    bool Loader;
    const char* LoaderRefusal;
  } dialects[] = {{"ie.xml", xmlIE, nullptr, {}, false, nullptr},
                  {"compact.xml", xmlIECompact, nullptr, {}, false, nullptr},
                  // The loader reads rowsets only, and refuses a data packet.
                  {"packet.xml", xmlClientDataset, Tags(u"ROWDATA", u"RECORD", u"ROW"), packet, true,
                   "is not a rowset"},
                  {"element.xml", xmlElement, nullptr, {}, false, nullptr},
                  {"mssql.xml", xmlMSSQL, Tags(u"VFPData", u"RECORD", u"ROW"), {}, false, nullptr},
                  {"rowset.xml", xmlADO,
                   [](TRADerevuBaseComponent& import) {
                     Tags(u"rs:data", u"RECORD", u"z:row")(import);
                     // A rowset's memos are plain text.
                     dynamic_cast<TRADerevuFromXML&>(import).SetBLOBEncoding(ibeNone);
                   },
                   rowset, true, nullptr}};
  for (const auto& d : dialects)
    pairs.push_back({.Name = d.Name,
                     .Target = SME::teXML,
                     .File = d.Name,
                     .Export = [dialect = d.Dialect](TSMEWizardDlg&) { ZAZ2XML::DefaultXMLFormat = dialect; },
                     .Source = SMI::teXML,
                     .Import = d.Import,
                     .Differences = d.Differences,
                     .Loader = d.Loader,
                     .LoaderRefusal = d.LoaderRefusal});
  return pairs;
}

class OwnRoundTripTable : public testing::Test {
 protected:
  void SetUp() override {
    dir = interop::TempDir("own_round_trip_table");
    saved = FormatSettings;
    savedDialect = ZAZ2XML::DefaultXMLFormat;
    FormatSettings = TFormatSettings::Slovene();
  }
  void TearDown() override {
    FormatSettings = saved;
    ZAZ2XML::DefaultXMLFormat = savedDialect;
    interop::RemoveTempDir(dir);
  }
  fs::path dir;
  TFormatSettings saved;
  TSMEXMLFormat savedDialect = xmlIE;
};

// Compares what came back with what the table held, row by row (each found
// by its key), column by column, after the pair's named differences.
void ExpectReadBack(const ReadBack& got, const ReadBack& held, int rows, const std::vector<Reading>& differences) {
  size_t expectedRows = 0;
  for (int row = 0; row < rows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const Reading* refused = nullptr;
    for (const Reading& d : differences)
      if (d.Column == nullptr && d.Row == row) refused = &d;
    const auto found = std::find_if(got.Rows.begin(), got.Rows.end(),
                                    [&](const std::vector<std::string>& r) { return r[0] == held.Rows[row][0]; });
    if (refused != nullptr) {
      EXPECT_EQ(found, got.Rows.end()) << "a row said refused came back";
      EXPECT_NE(got.Told.find(refused->Told), std::string::npos) << got.Told;
      continue;
    }
    ++expectedRows;
    if (found == got.Rows.end()) {
      ADD_FAILURE() << "the row did not come back: " << got.Told;
      continue;
    }
    for (size_t c = 0; c < Kinds().size(); ++c) {
      const std::string column = StringToUtf8(Kinds()[c].Name);
      std::string expected = held.Rows[row][c];
      for (const Reading& d : differences)
        if (d.Column != nullptr && column == d.Column && (d.Row == row || (d.Row < 0 && expected != "null"))) {
          expected = d.Seen;
          if (d.Told != nullptr) {
            EXPECT_NE(got.Told.find(d.Told), std::string::npos) << column << " " << got.Told;
          }
        }
      EXPECT_EQ((*found)[c], expected) << column;
    }
  }
  EXPECT_EQ(got.Rows.size(), expectedRows) << got.Told;
}

TEST_F(OwnRoundTripTable, EveryPairReadsBackEveryValueOrTellsTheDifference) {
  TVirtualTable source;
  FillSource(source, kRowCount);
  ReadBack held;
  ReadRows(source, held);
  for (const RoundPair& pair : Pairs()) {
    SCOPED_TRACE(pair.Name);
    PairResult got;
    try {
      got = RunPair(pair, dir);
    } catch (const Exception& e) {
      ADD_FAILURE() << StringToUtf8(e.Message());
      continue;
    }
    if (got.Imported.Written != SME::erCompleted) {
      ADD_FAILURE() << "the export did not complete: " << got.Imported.Told;
      continue;
    }
    ExpectReadBack(got.Imported, held, pair.Rows, pair.Differences);
    if (pair.Loader) {
      SCOPED_TRACE("the table's loader");
      if (pair.LoaderRefusal != nullptr)
        EXPECT_NE(got.Loaded.Told.find(pair.LoaderRefusal), std::string::npos) << got.Loaded.Told;
      else
        ExpectReadBack(got.Loaded, held, pair.Rows, pair.LoaderDifferences);
    }
  }
}

}  // namespace

}  // namespace own_round_trip_test
