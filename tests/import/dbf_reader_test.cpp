// The dBase and FoxPro reader against tables that LibreOffice wrote and
// tables built byte by byte (fixtures/dbf, each made by the script beside
// it), compared with what python3-dbfread reads from the same files; the
// import of a table through the engine; damaged tables failing cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>

#include "fuzz/dbf_reader_input.h"
#include "import/ImportProgress.h"
#include "import/readers/DBF.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromDBF.h"
#include "platform/db/Field.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tablefiles/TableFileErrors.h"

using namespace SMI;

namespace dbf_reader_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "dbf";
// The table-files library's tables of other writers' layouts.
const std::filesystem::path kLayouts = std::filesystem::path("..") / "tablefiles" / "fixtures" / "dbf";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A value as the dbfread dump writes it; the bytes of varbinary values and
// of Visual FoxPro's pictures and objects in hex.
std::string CellText(const TSMICell* cell, char fieldType) {
  if (cell == nullptr || cell->Value.IsNull() || cell->Value.IsEmpty()) return "";
  const Variant& v = cell->Value;
  if (fieldType == 'Q' || fieldType == 'P' || fieldType == 'G') {
    std::string hex;
    for (const char c : StringToAnsi(VarToStr(v))) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
      hex += digits;
    }
    return hex;
  }
  char buffer[64];
  switch (v.VarType()) {
    case varBoolean: return v.AsBoolean() ? "T" : "F";
    case varSmallint:
    case varInteger:
    case varInt64:
    case varLongWord: return std::to_string(v.AsInt64());
    case varDouble:
    case varCurrency: std::snprintf(buffer, sizeof buffer, "%.10g", v.AsDouble()); return buffer;
    case varDate:
      return StringToUtf8(FormatDateTime(fieldType == 'D' ? u"yyyy-mm-dd" : u"yyyy-mm-dd hh:nn:ss", v.AsDateTime()));
    default: {
      std::string s = StringToUtf8(VarToStr(v));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
  }
}

// Every record of the table, normal ones first, then deleted ones, as
// "N\tvalue\t..." lines.
std::string OurDump(const std::filesystem::path& file) {
  TDBF table;
  table.IsIncrementalLoad = false;
  table.SetLoadRowStatutes(RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
  table.LoadFromFile(Utf8ToString(file.string()));
  std::string normal, deleted;
  const TSpreadSheetCells& cells = table.Sheets[0].Cells;
  for (Integer r = 0; r < cells.Count(); ++r) {
    const TSpreadSheetRow* row = cells.Rows(r);
    std::string line = row->Status == rsDeleted ? "D" : "N";
    for (Integer c = 0; c < static_cast<Integer>(table.Fields().size()); ++c)
      line += "\t" + CellText(row->Cols.GetCell(c), table.Fields()[static_cast<size_t>(c)].FieldType);
    (row->Status == rsDeleted ? deleted : normal) += line + "\n";
  }
  return normal + deleted;
}

bool HaveDbfread() { return std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0; }

// With "auto" dbfread takes the code page from the table's language byte.
std::string DbfreadDump(const std::filesystem::path& file, const std::string& encoding = "cp1252") {
  const std::string command =
      "/usr/bin/python3 " + (kFixtures / "dbfread_dump.py").string() + " " + file.string() + " " + encoding;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return out;
}

std::string NumberTable(const std::vector<std::string>& texts);

TEST(DbfReader, ReadsWhatDbfreadReads) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  for (const char* name : {"people.dbf", "foxpro.dbf", "dbase4.dbf", "unknown.dbf"}) {
    SCOPED_TRACE(name);
    const std::string ours = OurDump(kFixtures / name);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, DbfreadDump(kFixtures / name));
  }
  // Tables of Python's dbf module: texts and memos in the page the language
  // byte names (Windows 1251, DOS 866), whatever the process's.
  for (const char* name : {"vfp_cp1251.dbf", "db3_cp866.dbf"}) {
    SCOPED_TRACE(name);
    const std::string ours = OurDump(kFixtures / name);
    EXPECT_NE(ours.find("Заметка о счёте"), std::string::npos) << ours;
    EXPECT_EQ(ours, DbfreadDump(kFixtures / name, "auto"));
  }
}

// Visual FoxPro tables of Python's dbf module, every field able to hold
// null: currency, double and integer zeros are 0, memo references of
// blanks and zero bytes (block 32 is 20 00 00 00) name their memos, and a
// value the _NullFlags mark is null whatever its bytes hold; the model is
// dbfread's values with the flags applied.
TEST(DbfReader, VisualFoxProZerosMemosAndNullsAsTheTableHoldsThem) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  for (const char* name : {"vfp_binary40.dbf", "vfp_binary300.dbf"}) {
    SCOPED_TRACE(name);
    const std::string ours = OurDump(kFixtures / name);
    // Record 11's memo lies in block 32; record 0 holds zeros in Y, B, I.
    EXPECT_NE(ours.find("N\trow 11\tmemo 11\t"), std::string::npos) << ours;
    EXPECT_EQ(ours.rfind("N\trow 0\tmemo 0\t0\t0\t0\t", 0), 0u) << ours;
    EXPECT_EQ(ours, DbfreadDump(kFixtures / name, "auto"));
  }
}

// Layouts read as their makers wrote them: a Visual FoxPro table of version
// byte 0x32 (integers, doubles, currency, memos), a Clipper table whose
// character field is 300 bytes wide, both as dbfread reads them; Visual
// FoxPro's varchar and varbinary values as long as their records say, and
// dBase 7's auto-increment field stored as its integer field is, as the
// scripts that built them wrote them (dbfread reads neither).
TEST(DbfReader, LayoutsReadAsTheirMakersWroteThem) {
  if (HaveDbfread()) {
    for (const char* name : {"vfp_0x32.dbf", "clipper_wide.dbf"}) {
      SCOPED_TRACE(name);
      const std::string ours = OurDump(kLayouts / name);
      EXPECT_TRUE(ours.find("the end of a wide text\t7") != std::string::npos ||
                  ours.find("first memo\n") != std::string::npos)
          << ours;
      EXPECT_EQ(ours, DbfreadDump(kLayouts / name, "auto"));
    }
  }
  for (const char* name : {"vfp_varchar", "dbase7_autoinc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OurDump(kLayouts / (std::string(name) + ".dbf")), ReadFile(kLayouts / (std::string(name) + ".txt")));
  }
}

// Every language byte dbfread knows names the code page dbfread reads the
// texts in: the national DOS variants, GIS tables' 0x57, the Macintosh
// pages. One table per byte, the same text bytes in each.
TEST(DbfReader, LanguageBytesNameTheCodePagesDbfreadReads) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_languages_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // One character field of 8 bytes, one record.
  std::string table(32, '\0');
  table[0] = 0x03;
  table[4] = 1;
  table[8] = 32 + 32 + 1;
  table[10] = 1 + 8;
  std::string field(32, '\0');
  field.replace(0, 4, "TEXT");
  field[11] = 'C';
  field[16] = 8;
  table += field + "\r" + " A\xB0\xA1z    " + "\x1A";
  for (int b = 1; b < 256; ++b) {
    std::string bytes = table;
    bytes[29] = static_cast<char>(b);
    char name[16];
    std::snprintf(name, sizeof name, "lang_%02X.dbf", b);
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string listing;
  if (FILE* pipe = popen(("/usr/bin/python3 " + (kFixtures / "dbfread_texts.py").string() + " " + dir.string()).c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) listing.append(buffer.data(), n);
    EXPECT_EQ(pclose(pipe), 0);
  }
  std::istringstream lines(listing);
  std::string known;
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('\t')), theirs = line.substr(line.find('\t') + 1);
    if (theirs == "?") continue;
    known += name.substr(5, 2) + " ";
    SCOPED_TRACE(name);
    TDBF ours;
    ours.IsIncrementalLoad = false;
    ours.LoadFromFile(Utf8ToString((dir / name).string()));
    EXPECT_EQ(StringToUtf8(VarToStr(ours.Sheets[0].Cells.GetValue(0, 0))), theirs);
    EXPECT_NE(ours.DeclaredCodePage(), 0);
  }
  // The bytes the test must have seen, among them those read in the
  // process's page before.
  for (const char* byte : {"01", "03", "1F", "26", "57", "59", "65", "96", "98", "C9"})
    EXPECT_NE(known.find(byte), std::string::npos) << byte << " in " << known;
  std::filesystem::remove_all(dir);
}

TEST(DbfReader, HeaderFieldsAndVersions) {
  struct TCase {
    const char* File;
    TDBFVersion Version;
    std::vector<std::string> Names;
    std::string Types;
  };
  const TCase cases[] = {
      {"people.dbf", dBase3Memo, {"NAME", "AMOUNT", "COUNT", "BORN", "OK", "NOTE"}, "CNNDLM"},
      {"foxpro.dbf", VFP3, {"NAME", "QTY", "PRICE", "WEIGHT", "STAMP", "NOTE", "RATE", "_NullFlags"}, "CIYBTMN0"},
      {"dbase4.dbf", dBase4Memo, {"TITLE", "BODY"}, "CM"},
      // 48-byte descriptors keep names of up to 32 bytes.
      {"dbase7.dbf", dBase5, {"LONGER_NAME_THAN_TEN", "ID", "VALUE", "WHEN"}, "CIO@"},
      // An unknown version byte reads as dBase III; the terminator ends the
      // list although the header has room for more descriptors.
      {"unknown.dbf", dBase3, {"CODE", "N"}, "CN"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TDBF table;
    table.LoadFromFile(Utf8ToString((kFixtures / c.File).string()));
    EXPECT_EQ(table.DBFVersion(), c.Version);
    std::vector<std::string> names;
    std::string types;
    for (const TDBFField& f : table.Fields()) {
      names.push_back(StringToUtf8(f.FieldName));
      types += f.FieldType;
    }
    EXPECT_EQ(names, c.Names);
    EXPECT_EQ(types, c.Types);
    // A name is found whole in any case; a name longer than a field's is
    // found by its first ten characters only where the field's name has
    // just those ten.
    EXPECT_EQ(table.FindColumn(String(u"longer_name_than_ten").substr(0, c.Names[0].size() + 3)),
              c.Version == dBase5 ? 0 : -1);
    EXPECT_EQ(table.FindColumn(u"LONGER_NAME_THAN_TEN_AND_MORE"), -1);
  }
  EXPECT_EQ(GetStrFileType(0xF5), u"FoxPro (memo)");
  EXPECT_EQ(GetStrFileType(0x07), u"");
  EXPECT_EQ(GetStrFieldType('Y'), u"Currency");
}

TEST(DbfReader, DBase7BinaryTypes) {
  TDBF table;
  table.IsIncrementalLoad = false;
  table.LoadFromFile(Utf8ToString((kFixtures / "dbase7.dbf").string()));
  const TSpreadSheetCells& cells = table.Sheets[0].Cells;
  std::vector<std::string> rows;
  for (Integer r = 0; r < cells.Count(); ++r) {
    std::string line;
    for (Integer c = 0; c < 4; ++c) line += CellText(cells.GetCell(c, r), table.Fields()[static_cast<size_t>(c)].FieldType) + "|";
    rows.push_back(line);
  }
  // A zero is stored 80 00 ...; zero bytes are no double and no day.
  EXPECT_EQ(rows, (std::vector<std::string>{"seven|-5|-2.75|2000-01-02 03:04:05|", "eight|100|1.5||",
                                            "zero|0|0||", "none|0|||"}));
}

TEST(DbfReader, RecordsOneByOne) {
  TDBF table;
  std::vector<std::pair<Integer, std::string>> delivered;
  table.OnCellValue = [&](TComponent*, Integer, Integer row, Integer column, Integer, const Variant& value,
                          TAlignment, TSMICellType) {
    if (column == 0) delivered.emplace_back(row, StringToUtf8(VarToStr(value)));
  };
  TFileStream stream(Utf8ToString((kFixtures / "foxpro.dbf").string()), fmOpenRead | fmShareDenyNone);
  table.SetFileName(Utf8ToString((kFixtures / "foxpro.dbf").string()));
  table.LoadFromStream(stream);
  EXPECT_EQ(table.RecordCount(), 3);
  // The deleted record answers false and delivers nothing by default.
  EXPECT_TRUE(table.LoadRecord(2));
  EXPECT_FALSE(table.LoadRecord(1));
  EXPECT_TRUE(table.LoadRecord(0));
  EXPECT_FALSE(table.LoadRecord(3));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], (std::pair<Integer, std::string>{2, "Gadget"}));
  EXPECT_EQ(delivered[1].first, 0);
  EXPECT_EQ(table.FindColumn(u"price"), 2);
  EXPECT_EQ(table.FindColumn(u"nothing"), -1);
  // Names asked in field order, backwards, by their own spelling or in
  // lower case, each find their own field wherever the last search ended.
  const std::vector<TDBFField>& fields = table.Fields();
  for (int pass = 0; pass < 4; ++pass) {
    for (size_t k = 0; k < fields.size(); ++k) {
      const size_t i = pass % 2 == 0 ? k : fields.size() - 1 - k;
      const String name = pass < 2 ? fields[i].FieldName : LowerCase(fields[i].FieldName);
      EXPECT_EQ(table.FindColumn(name), static_cast<Integer>(i)) << StringToUtf8(name);
    }
  }
  table.AfterLoad();
  EXPECT_FALSE(table.LoadRecord(0));
}

// A memo the table refers to and a short or forged memo file lacks fails
// the load, naming the memo file: a cut memo would be lost data reported
// as success. Without its memo file a table's memos read empty and are
// counted, so that the run can say so.
TEST(DbfReader, DamagedMemoFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_memo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "foxpro.dbf", dir / "foxpro.dbf",
                             std::filesystem::copy_options::overwrite_existing);
  std::string memo = ReadFile(kFixtures / "foxpro.fpt");
  // The first memo (block 8) claims four gigabytes.
  std::string forged = memo;
  forged.replace(8 * 64 + 4, 4, "\xFF\xFF\xFF\xFF");
  struct TCase {
    const char* Name;
    std::optional<std::string> Memo;
    const char* Error;  // nullptr: reads
  };
  const TCase cases[] = {{"whole", memo, nullptr},
                         {"missing", std::nullopt, nullptr},
                         {"shorter than its header", memo.substr(0, 5), "(foxpro.fpt: the memo file is shorter than its header)"},
                         {"cut inside the text", memo.substr(0, 8 * 64 + 8 + 5), "(foxpro.fpt: memo block 8 is cut short)"},
                         {"cut before the block", memo.substr(0, 8 * 64), "(foxpro.fpt: memo block 8 lies past its end)"},
                         {"forged length", forged, "(foxpro.fpt: memo block 8 is cut short)"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(dir / "foxpro.fpt");
    if (c.Memo) std::ofstream(dir / "foxpro.fpt", std::ios::binary) << *c.Memo;
    TDBF table;
    table.IsIncrementalLoad = false;
    try {
      table.LoadFromFile(Utf8ToString((dir / "foxpro.dbf").string()));
      EXPECT_EQ(c.Error, nullptr);
      EXPECT_EQ(StringToUtf8(VarToStr(table.Sheets[0].Cells.GetValue(5, 0))),
                c.Memo ? "a memo of the first row" : "");
      EXPECT_EQ(table.MissingMemos(), c.Memo ? 0 : 2);
      if (!c.Memo) {
        EXPECT_TRUE(table.MemoFileName().ends_with(u"foxpro.fpt"));
      }
    } catch (const ETableFileError& e) {
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(Utf8ToString(c.Error))) << StringToUtf8(e.Message());
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(DbfReader, ImportsThroughTheEngine) {
  TVirtualTable target;
  TRADerevuFromDBF source;
  std::vector<std::pair<std::string, TSMIDataType>> columns;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString((kFixtures / "foxpro.dbf").string()));
  source.SetDataSet(&target);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& cols) {
    target.Close();
    target.DeleteFields();
    for (int c = 0; c < cols.Count(); ++c) {
      columns.emplace_back(StringToUtf8(cols[c].FieldName), cols[c].DataType);
      target.AddField(cols[c].FieldName, ftWideString, 200);
    }
    target.Open();
  };
  source.Execute();
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, TSMIDataType>>{{"NAME", itString},
                                                                        {"QTY", itInteger},
                                                                        {"PRICE", itFloat},
                                                                        {"WEIGHT", itFloat},
                                                                        {"STAMP", itTime},
                                                                        {"NOTE", itMEMO},
                                                                        {"RATE", itFloat},
                                                                        {"_NullFlags", itBLOB}}));
  EXPECT_EQ(target.RecordCount(), 2);
  EXPECT_EQ(source.Statistic().TotalSkipped, 1);
  target.First();
  EXPECT_EQ(StringToUtf8(target.Fields().Fields(5)->AsString()), "a memo of the first row");
}

// The NAME and NOTE fields of the table imported with the closing message
// shown: two rows, the first one's memo empty; what the run showed, of
// the kind an error is.
std::string ImportNameAndEmptyNote(const std::filesystem::path& file) {
  TVirtualTable target;
  target.AddField(u"NAME", ftWideString, 40);
  target.AddField(u"NOTE", ftWideMemo);
  target.Open();
  TRADerevuFromDBF source;
  source.SetOptions(OptionBit(soShowMessage));
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetDataSet(&target);
  source.Mappings().Add(u"NAME=NAME");
  source.Mappings().Add(u"NOTE=NOTE");
  String shown;
  TImportMessageKind kind = imkInformation;
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind k) {
    shown = text;
    kind = k;
  };
  source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  EXPECT_EQ(target.RecordCount(), 2);
  target.First();
  EXPECT_EQ(target.FieldByName(u"NOTE")->AsString(), u"");
  EXPECT_EQ(kind, imkError);
  return StringToUtf8(shown);
}

// A table whose memo file is missing imports its rows with empty memos,
// and the end of the run names the file and counts the memos it lacked.
TEST(DbfReader, ImportWithoutTheMemoFileSaysSo) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_nomemo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "foxpro.dbf", dir / "foxpro.dbf",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string text = ImportNameAndEmptyNote(dir / "foxpro.dbf");
  EXPECT_NE(text.find("The memo file " + (dir / "foxpro.fpt").string() + " is missing: 2 memos were read as empty."),
            std::string::npos)
      << text;
  std::filesystem::remove_all(dir);
}

// Memo references that name no memo of the memo file (a dBase III table
// beside another table's FoxPro memo file, whose header its references
// point into) are read empty and told at the end of the run, as a missing
// memo file is; so is a language byte no writer we know uses, whose table's
// texts were read in the process's code page.
TEST(DbfReader, ImportTellsMemoReferencesThatNameNoMemoAndAnUnknownLanguageByte) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_told_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string table = ReadFile(kLayouts / "people.dbf");
  table[29] = 0x7F;
  std::ofstream(dir / "people.dbf", std::ios::binary) << table;
  std::filesystem::copy_file(kLayouts / "people.fpt", dir / "people.fpt",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string text = ImportNameAndEmptyNote(dir / "people.dbf");
  EXPECT_NE(text.find("2 memo references of the table name no memo of the memo file " + (dir / "people.fpt").string() +
                      ": they were read as empty."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("The table " + (dir / "people.dbf").string() +
                      " names its code page by the language byte 0x7F, which is not known: its texts were read in "
                      "code page " + std::to_string(AnsiCodePage()) + "."),
            std::string::npos)
      << text;
  std::filesystem::remove_all(dir);
}

// The import reads a record's fields where they lie; every value must be
// the one the sheet of a whole load holds, deleted records skipped.
TEST(DbfReader, ImportGivesTheValuesOfAWholeLoad) {
  for (const char* name : {"people.dbf", "foxpro.dbf", "dbase4.dbf", "dbase7.dbf"}) {
    SCOPED_TRACE(name);
    const String file = Utf8ToString((kFixtures / name).string());
    TDBF whole;
    whole.IsIncrementalLoad = false;
    whole.SetLoadRowStatutes(RowStatusBit(rsNormal));
    whole.LoadFromFile(file);
    const TSpreadSheetCells& cells = whole.Sheets[0].Cells;
    std::vector<std::vector<std::string>> expected;
    for (Integer r = 0; r < cells.Count(); ++r) {
      if (cells.Rows(r) == nullptr) continue;
      std::vector<std::string> row;
      for (Integer c = 0; c < static_cast<Integer>(whole.Fields().size()); ++c) {
        const Variant v = cells.GetValue(c, r);
        row.push_back(v.IsNull() ? "(null)" : StringToUtf8(v.AsString()));
      }
      expected.push_back(std::move(row));
    }

    TVirtualTable target;
    TRADerevuFromDBF source;
    source.SetOptions(0);
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(file);
    source.SetDataSet(&target);
    source.OnCreateStructure = [&](TComponent*, TSMIColumns& cols) {
      target.Close();
      target.DeleteFields();
      for (int c = 0; c < cols.Count(); ++c) target.AddField(cols[c].FieldName, ftVariant);
      target.Open();
    };
    source.Execute();
    std::vector<std::vector<std::string>> got;
    for (target.First(); !target.Eof(); target.Next()) {
      std::vector<std::string> row;
      for (int c = 0; c < target.Fields().Count(); ++c) {
        const Variant v = target.Fields()[c]->AsVariant();
        row.push_back(v.IsNull() ? "(null)" : StringToUtf8(v.AsString()));
      }
      got.push_back(std::move(row));
    }
    EXPECT_EQ(got, expected);
  }
}

// A dBase III table of one N field (20 wide, 2 decimals) and one C field,
// a record per text.
std::string NumberTable(const std::vector<std::string>& texts) {
  std::string out(32, '\0');
  out[0] = 0x03;
  const Cardinal count = static_cast<Cardinal>(texts.size());
  std::memcpy(&out[4], &count, 4);
  const Word headerSize = 32 + 2 * 32 + 1, recordSize = 1 + 20 + 4;
  std::memcpy(&out[8], &headerSize, 2);
  std::memcpy(&out[10], &recordSize, 2);
  for (auto [name, type, length, decimals] : {std::tuple{"AMOUNT", 'N', 20, 2}, {"TAG", 'C', 4, 0}}) {
    std::string d(32, '\0');
    d.replace(0, std::strlen(name), name);
    d[11] = type;
    d[16] = static_cast<char>(length);
    d[17] = static_cast<char>(decimals);
    out += d;
  }
  out += '\r';
  for (const std::string& text : texts) out += " " + (text + std::string(20, ' ')).substr(0, 20) + "tag ";
  return out;
}

// Number fields read as the full parse of their text reads them (at most
// 15 digits) or as the decimal they are (more); a text that is no number is
// that text.
TEST(DbfReader, NumberTextsReadExactly) {
  const std::vector<std::string> texts = {
      "  -999.63",       "12345678901234.5", "1234567890123456", "9007199254740993", "0.1",
      "-0",              "5.",               ".5",               "-.5",              "+3",
      "1e3",             "123456789012.345", "0.000000000000001", "  12a", "1.2.3",
      "-",               "    0.30"};
  TMemoryStream stream;
  const std::string bytes = NumberTable(texts);
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TDBF table;
  std::vector<Variant> values(texts.size());
  table.OnCellValue = [&](TComponent*, Integer, Integer row, Integer column, Integer, const Variant& value,
                          TAlignment, TSMICellType) {
    if (column == 0) values[static_cast<size_t>(row)] = value;
  };
  table.LoadFromStream(stream);
  // Asked out of field order and in any case, every name is still found.
  EXPECT_EQ(table.FindColumn(u"tag"), 1);
  EXPECT_EQ(table.FindColumn(u"Amount"), 0);
  EXPECT_EQ(table.FindColumn(u"AMOUNT"), 0);
  EXPECT_EQ(table.FindColumn(u"TAGS"), -1);
  for (Integer r = 0; r < static_cast<Integer>(texts.size()); ++r) ASSERT_TRUE(table.LoadRecord(r));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    std::string trimmed = texts[i].substr(texts[i].find_first_not_of(' '));
    if (trimmed.size() > 1 && trimmed[0] == '+') trimmed.erase(0, 1);
    double expected = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), expected);
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) {
      // The text itself, for the run to refuse in a number column.
      EXPECT_EQ(StringToUtf8(VarToStr(values[i])), trimmed);
      continue;
    }
    if (std::count_if(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }) > 15) {
      // More digits than a double holds exactly: the decimal, every digit.
      ASSERT_EQ(values[i].VarType(), varFMTBcd);
      EXPECT_EQ(StringToUtf8(BcdToStr(values[i].AsBcd())), trimmed);
      continue;
    }
    ASSERT_EQ(values[i].VarType(), varDouble);
    const double got = values[i].AsDouble();
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " != " << expected;
  }
  table.AfterLoad();
}

// Whole numbers beyond a double's 15 exact digits keep every digit.
TEST(DbfReader, LongWholeNumbersKeepEveryDigit) {
  std::string bytes = NumberTable({"9007199254740993", "-123456789012345678", "12", "123456789012345"});
  bytes[32 + 17] = 0;  // no decimals
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TDBF table;
  std::vector<Variant> values;
  table.OnCellValue = [&](TComponent*, Integer, Integer, Integer column, Integer, const Variant& value, TAlignment,
                          TSMICellType) {
    if (column == 0) values.push_back(value);
  };
  table.LoadFromStream(stream);
  for (Integer r = 0; r < 4; ++r) table.LoadRecord(r);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].VarType(), varInt64);
  EXPECT_EQ(values[0].AsInt64(), 9007199254740993);
  EXPECT_EQ(values[1].AsInt64(), -123456789012345678);
  EXPECT_EQ(values[2].VarType(), varDouble);
  EXPECT_EQ(values[3].VarType(), varDouble);
  table.AfterLoad();
}

// A number table's values through the run into a float field: texts that
// are no number (the overflow asterisks our own writer writes, letters)
// are errors of their rows, never empty values.
TEST(DbfReader, NumberTextsThatAreNoNumberAreErrors) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_numbers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "n.dbf", std::ios::binary) << NumberTable({"1.5", "********************", "12abc", "", "-2"});
  TVirtualTable target;
  TRADerevuFromDBF source;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString((dir / "n.dbf").string()));
  source.SetDataSet(&target);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& cols) {
    target.Close();
    target.DeleteFields();
    target.AddField(cols[0].FieldName, ftFloat);
    target.Open();
  };
  source.Execute();
  std::filesystem::remove_all(dir);
  std::vector<std::optional<double>> got;
  for (target.First(); !target.Eof(); target.Next())
    got.push_back(target.Fields()[0]->IsNull() ? std::nullopt : std::optional(target.Fields()[0]->AsFloat()));
  EXPECT_EQ(got, (std::vector<std::optional<double>>{1.5, std::nullopt, -2}));
  EXPECT_EQ(source.Statistic().TotalErrors, 2);
}

// Dates that are none (a 13th month, a 30th of February, letters) reach
// the run as their text and are errors of their rows, told with the
// reason; a table's ways of writing no date are empty values. A number
// with a fraction in a field declared without decimals keeps its fraction.
TEST(DbfReader, DatesThatAreNoDateAreErrorsAndNumbersKeepTheirFraction) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_dates_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string dates = NumberTable({"20200307", "", "00000000", "20201331", "20200230", "2020x307", "00010101"});
  dates[32 + 11] = 'D';
  std::ofstream(dir / "d.dbf", std::ios::binary) << dates;
  std::string numbers = NumberTable({"2.5", "-0.5", "3"});
  numbers[32 + 17] = 0;  // no decimals
  std::ofstream(dir / "n.dbf", std::ios::binary) << numbers;
  const auto run = [&](const char* file, TFieldType type, TVirtualTable& target, TRADerevuFromDBF& source) {
    source.SetOptions(0);
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(Utf8ToString((dir / file).string()));
    source.SetDataSet(&target);
    source.OnCreateStructure = [&target, type](TComponent*, TSMIColumns& cols) {
      target.Close();
      target.DeleteFields();
      target.AddField(cols[0].FieldName, type);
      target.Open();
    };
    source.Execute();
    std::vector<std::string> got;
    for (target.First(); !target.Eof(); target.Next())
      got.push_back(target.Fields()[0]->IsNull() ? "-" : StringToUtf8(target.Fields()[0]->AsString()));
    return got;
  };
  {
    TVirtualTable target;
    TRADerevuFromDBF source;
    EXPECT_EQ(run("d.dbf", ftDate, target, source), (std::vector<std::string>{"7.3.2020", "-", "-", "-"}));
    std::vector<std::string> reasons;
    for (const String& reason : source.Statistic().ErrorReasons) reasons.push_back(StringToUtf8(reason));
    EXPECT_EQ(reasons, (std::vector<std::string>{"Row 4, column AMOUNT, field AMOUNT, value \"20201331\": not a date.",
                                                 "Row 5, column AMOUNT, field AMOUNT, value \"20200230\": not a date.",
                                                 "Row 6, column AMOUNT, field AMOUNT, value \"2020x307\": not a date."}));
  }
  {
    TVirtualTable target;
    TRADerevuFromDBF source;
    EXPECT_EQ(run("n.dbf", ftFloat, target, source), (std::vector<std::string>{"2,5", "-0,5", "3"}));
  }
  std::filesystem::remove_all(dir);
}

// Logicals as the format gives them: T, t, Y, y true; F, f, N, n false;
// "?" not set.
TEST(DbfReader, LogicalsReadAsTheFormatGivesThem) {
  const std::string texts = "TtYyFfNn? ";
  std::string bytes = NumberTable(std::vector<std::string>(texts.size(), "0"));
  bytes[32 + 11] = 'L';  // the first field becomes a logical of width 20
  for (size_t i = 0; i < texts.size(); ++i) bytes[32 + 2 * 32 + 1 + i * 25 + 1] = texts[i];
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TDBF table;
  std::string got;
  table.OnCellValue = [&](TComponent*, Integer, Integer, Integer column, Integer, const Variant& value, TAlignment,
                          TSMICellType) {
    if (column == 0) got += value.IsNull() ? '-' : value.AsBoolean() ? '1' : '0';
  };
  table.LoadFromStream(stream);
  for (Integer r = 0; r < static_cast<Integer>(texts.size()); ++r) table.LoadRecord(r);
  EXPECT_EQ(got, "11110000--");
  table.AfterLoad();
}

// A table shorter than its header says fails naming the file; the
// end-of-file byte after the last record is no record.
TEST(DbfReader, CutTablesFail) {
  const std::string whole = NumberTable({"1234.5", "2", "3"});
  std::string huge = whole;
  huge.replace(4, 4, std::string("\x00\x00\x00\x80", 4));  // 2^31 records
  // The header's sizes damaged: a header length of 0 or 33 places no field,
  // a record size of 0 or one shorter than the fields holds no record.
  auto withSize = [&whole](size_t at, Word size) {
    std::string bytes = whole;
    bytes.replace(at, 2, std::string(reinterpret_cast<const char*>(&size), 2));
    return bytes;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    Integer Records;  // -1: the load fails
    const char* Error;
  };
  const TCase cases[] = {{"whole", whole, 3, ""},
                         {"whole with its end-of-file byte", whole + "\x1A", 3, ""},
                         {"cut inside the fixed header", whole.substr(0, 20), -1,
                          "(cut.dbf: the file ends at byte 20, inside its header of 32 bytes)"},
                         {"cut inside a field descriptor", whole.substr(0, 40), -1,
                          "(cut.dbf: the file ends at byte 40, inside its header of 97 bytes)"},
                         {"cut before the header's end mark", whole.substr(0, 96), -1,
                          "(cut.dbf: the file ends at byte 96, inside its header of 97 bytes)"},
                         {"empty", "", -1, "(cut.dbf: the file ends at byte 0, inside its header of 32 bytes)"},
                         {"cut inside the last record", whole.substr(0, whole.size() - 8), -1,
                          "(cut.dbf: the file holds 2 whole records of the 3 its header announces)"},
                         {"header claims 2^31 records", huge + "\x1A", -1,
                          "(cut.dbf: the file holds 3 whole records of the 2147483648 its header announces)"},
                         {"header length 0", withSize(8, 0), -1, "(cut.dbf: its header of 0 bytes holds no field)"},
                         {"header length 33", withSize(8, 33), -1, "(cut.dbf: its header of 33 bytes holds no field)"},
                         {"record size 0", withSize(10, 0), -1,
                          "(cut.dbf: its records of 0 bytes are shorter than their fields' 25)"},
                         {"record size short of the fields", withSize(10, 24), -1,
                          "(cut.dbf: its records of 24 bytes are shorter than their fields' 25)"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.Write(c.Bytes.data(), static_cast<Int64>(c.Bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    TDBF table;
    table.SetFileName(u"/some/where/cut.dbf");
    if (c.Records < 0) {
      try {
        table.LoadFromStream(stream);
        ADD_FAILURE() << "loaded";
      } catch (const ETableFileError& e) {
        EXPECT_TRUE(e.Message().ends_with(Utf8ToString(c.Error))) << StringToUtf8(e.Message());
      }
      continue;
    }
    table.LoadFromStream(stream);
    EXPECT_EQ(table.RecordCount(), c.Records);
    table.AfterLoad();
  }
}

// A header length one byte off places every record one byte early or late:
// its values would all read shifted (a name's first letter as the deletion
// flag), or the last column would be lost. Where the first field of every
// record starts with a blank (an empty name, a number written to the
// right), each record still begins with a blank where such a header places
// it. The import refuses such a table whole, naming the file, as the load
// reads it: the preview, and the run, which raises the failure to its
// caller before any row, as for a table cut short.
TEST(DbfReader, TablesWhoseRecordsDoNotLineUpAreRefusedWhole) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_lineup_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string people = ReadFile(kFixtures / "people.dbf");
  const std::string blanks = NumberTable({"   12.5", "    7", " -3"}) + "\x1A";
  const char* const firstRecord =
      "record 1 does not begin with a deletion flag (\" \" or \"*\"): its records do not lie where the header "
      "places them";
  struct TCase {
    const std::string* Table;
    const char* Field;
    int Off;
    const char* Reason;  // nullptr: imports
  };
  const TCase cases[] = {
      {&people, "NAME", 1, firstRecord},
      {&people, "NAME", -1, firstRecord},
      {&blanks, "TAG", 0, nullptr},
      {&blanks, "TAG", 1,
       "its header ends in a deletion flag (\" \" or \"*\"): its records do not lie where the header places them"},
      {&blanks, "TAG", -1, firstRecord}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Field << " " << c.Off);
    std::string bytes = *c.Table;
    const Word shifted = static_cast<Word>((Byte(bytes[8]) | Byte(bytes[9]) << 8) + c.Off);
    bytes[8] = static_cast<char>(shifted & 0xFF);
    bytes[9] = static_cast<char>(shifted >> 8);
    const auto file = dir / "shifted.dbf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const String reason = c.Reason == nullptr ? String() : u"(shifted.dbf: " + Utf8ToString(c.Reason) + u")";
    TDBF preview;
    preview.IsIncrementalLoad = false;
    try {
      preview.LoadFromFile(Utf8ToString(file.string()));
      EXPECT_EQ(c.Reason, nullptr);
    } catch (const ETableFileError& e) {
      EXPECT_TRUE(c.Reason != nullptr && e.Message().ends_with(reason)) << StringToUtf8(e.Message());
    }
    TVirtualTable target;
    target.AddField(Utf8ToString(c.Field), ftWideString, 40);
    target.Open();
    TRADerevuFromDBF source;
    source.SetOptions(0);
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(Utf8ToString(file.string()));
    source.SetDataSet(&target);
    source.Mappings().Add(Utf8ToString(c.Field) + u"=" + Utf8ToString(c.Field));
    try {
      source.Execute();
      EXPECT_EQ(c.Reason, nullptr);
      EXPECT_EQ(source.Statistic().Result, irExecuted);
      EXPECT_EQ(target.RecordCount(), 3);
    } catch (const ETableFileError& e) {
      EXPECT_TRUE(c.Reason != nullptr && e.Message().ends_with(reason)) << StringToUtf8(e.Message());
      EXPECT_EQ(target.RecordCount(), 0);
    }
  }
  std::filesystem::remove_all(dir);
}

// Python's dbf module writes Visual FoxPro tables with the 263-byte
// back-link area after the field list, whichever VFP version byte they
// carry: the sheet gets the table's three columns, never eight more.
TEST(DbfReader, VisualFoxProBackLinkAreaHoldsNoColumns) {
  const std::string vfp = ReadFile(kFixtures / "vfp_cp1251.dbf");
  for (const Byte version : {0x30, 0x31, 0x32}) {
    SCOPED_TRACE(version);
    std::string bytes = vfp;
    bytes[0] = static_cast<char>(version);
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    TDBF table;
    table.SetFileName(u"vfp.dbf");
    Integer columns = -1, widths = 0;
    table.OnDimensions = [&](TComponent*, Integer, Integer, Integer, Integer, Integer lastCol) { columns = lastCol; };
    table.OnColumnWidth = [&](TComponent*, Integer, Integer, Integer) { ++widths; };
    table.LoadFromStream(stream);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(widths, 3);
    EXPECT_EQ(table.Fields().size(), 3u);
    table.AfterLoad();
  }
}

// A dBase III memo ends at its end mark: a memo file cut before it has lost
// the rest of the text, and the table is refused naming the memo file,
// never read with the text up to the cut. dbfread reads the whole file.
TEST(DbfReader, DBase3MemoCutBeforeItsEndMarkIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbf_memo3_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "people.dbf", dir / "people.dbf");
  const std::string memo = ReadFile(kFixtures / "people.dbt");
  const size_t second = memo.find("second memo");
  ASSERT_NE(second, std::string::npos);
  const size_t mark = memo.find('\x1A', second);
  for (const size_t cut : {second + 5, mark, memo.size()}) {
    SCOPED_TRACE(cut);
    std::ofstream(dir / "people.dbt", std::ios::binary | std::ios::trunc) << memo.substr(0, cut);
    TDBF table;
    table.IsIncrementalLoad = false;
    table.SetLoadRowStatutes(RowStatusBit(rsNormal));
    try {
      table.LoadFromFile(Utf8ToString((dir / "people.dbf").string()));
      EXPECT_EQ(cut, memo.size());
      EXPECT_EQ(StringToUtf8(VarToStr(table.Sheets[0].Cells.GetValue(5, 2))).substr(0, 11), "second memo");
    } catch (const ETableFileError& e) {
      EXPECT_NE(cut, memo.size());
      EXPECT_TRUE(e.Message().ends_with(u"(people.dbt: memo block 2 is cut short)")) << StringToUtf8(e.Message());
    }
  }
  std::filesystem::remove_all(dir);
}

// A binary field narrower than its value fails the record; its bytes are
// never padded into a value.
TEST(DbfReader, FieldTooShortForItsTypeFails) {
  for (const char type : {'I', '8', 'Y', 'T', 'O'}) {
    SCOPED_TRACE(type);
    std::string bytes = NumberTable({"1"});
    bytes[32 + 11] = type;
    bytes[32 + 16] = 2;
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    TDBF table;
    table.OnCellValue = [](TComponent*, Integer, Integer, Integer, Integer, const Variant&, TAlignment, TSMICellType) {};
    table.LoadFromStream(stream);
    EXPECT_THROW(table.LoadRecord(0), ETableFileError);
    table.AfterLoad();
  }
}

// The import refills each row's text in place: a shorter text after a
// longer one keeps nothing of it, and a text beyond ASCII still goes
// through the table's code page (language byte 0x02: code page 850).
TEST(DbfReader, ImportRefillsTextsRowAfterRow) {
  const std::vector<std::string> texts = {"abcdefgh", "ab", "\x82t\x82", "", "x"};
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[29] = 0x02;
  const Cardinal count = static_cast<Cardinal>(texts.size());
  std::memcpy(&bytes[4], &count, 4);
  const Word headerSize = 32 + 32 + 1, recordSize = 1 + 8;
  std::memcpy(&bytes[8], &headerSize, 2);
  std::memcpy(&bytes[10], &recordSize, 2);
  std::string field(32, '\0');
  field.replace(0, 4, "NAME");
  field[11] = 'C';
  field[16] = 8;
  bytes += field + '\r';
  for (const std::string& text : texts) bytes += " " + (text + std::string(8, ' ')).substr(0, 8);
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);

  TVirtualTable target;
  TRADerevuFromDBF source;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.DataStream = &stream;
  source.SetDataSet(&target);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& cols) {
    target.Close();
    target.DeleteFields();
    for (int c = 0; c < cols.Count(); ++c) target.AddField(cols[c].FieldName, ftWideString, 20);
    target.Open();
  };
  source.Execute();
  std::vector<std::string> got;
  for (target.First(); !target.Eof(); target.Next())
    got.push_back(target.Fields()[0]->IsNull() ? "(null)" : StringToUtf8(target.Fields()[0]->AsString()));
  // The blanks that pad a character field are no part of its text.
  EXPECT_EQ(got, (std::vector<std::string>{"abcdefgh", "ab", "\u00e9t\u00e9", "(null)", "x"}));

  // Mapped by name in any case, a field read twice in a row gives the same
  // value to both; a name the table lacks stays null.
  TVirtualTable mapped;
  for (const char16_t* name : {u"FIRST", u"SECOND", u"MISSING"}) mapped.AddField(name, ftWideString, 20);
  mapped.Open();
  TRADerevuFromDBF again;
  again.SetOptions(0);
  again.SetAnimatedStatus(false);
  stream.Seek(0, TSeekOrigin::soBeginning);
  again.DataStream = &stream;
  again.SetDataSet(&mapped);
  for (const char16_t* line : {u"FIRST=name", u"SECOND=NAME", u"MISSING=nosuch"}) again.Mappings().Add(line);
  again.Execute();
  std::vector<std::string> rows;
  for (mapped.First(); !mapped.Eof(); mapped.Next()) {
    std::string row;
    for (int c = 0; c < 3; ++c)
      row += (mapped.Fields()[c]->IsNull() ? "(null)" : StringToUtf8(mapped.Fields()[c]->AsString())) + "|";
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"abcdefgh|abcdefgh|(null)|", "ab|ab|(null)|",
                                            "\u00e9t\u00e9|\u00e9t\u00e9|(null)|", "(null)|(null)|(null)|",
                                            "x|x|(null)|"}));
}

TEST(DbfReader, UnreadableTableFailsTheRun) {
  TVirtualTable target;
  TRADerevuFromDBF source;
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(u"/nonexistent/folder/table.dbf");
  source.SetDataSet(&target);
  EXPECT_THROW(source.Execute(), Exception);
}

TEST(DbfCorpus, EveryInputReadsSafely) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / "dbf")) {
    SCOPED_TRACE(entry.path().string());
    ReadDbfInput(ReadFile(entry.path()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(DbfCorpus, TruncatedAndBitFlippedTablesFailCleanly) {
  for (const char* name : {"people.dbf", "foxpro.dbf", "dbase4.dbf", "dbase7.dbf"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(kFixtures / name);
    ASSERT_FALSE(bytes.empty());
    for (size_t n = 0; n < bytes.size(); ++n) ReadDbfInput(std::string_view(bytes).substr(0, n));
    for (size_t i = 0; i < 600; ++i) {
      std::string damaged = bytes;
      const size_t at = (i * 2654435761u) % damaged.size();
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
      ReadDbfInput(damaged);
    }
  }
}

}  // namespace

}  // namespace dbf_reader_test
