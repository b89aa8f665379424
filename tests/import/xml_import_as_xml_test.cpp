// The XML source reads documents as XML 1.0 says: files of other writers in
// every encoding form, and every dialect and character set of our own
// export, import as ElementTree reads the same files; names differ by
// case, a packet's moments read in its own digits.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromXML.h"
#include "platform/rtl/TextConvert.h"
#include "tests/import/import_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/import/our_writers.h"
#include "tests/support/run_program.h"

using namespace SMI;

namespace xml_import_as_xml_test {

namespace {

using TRecord = std::map<String, String>;
using TRows = std::vector<std::vector<String>>;

std::filesystem::path OtherWritersFixture(const std::string& name) { return MarkupFixture("xml") / name; }

// What ElementTree reads as the records of each file (read_records.py,
// beside the fixtures): per file its records, each a map of field names to
// values. Empty when Python cannot be run.
std::map<std::string, std::vector<TRecord>> ReadWithElementTree(const std::string& recordsTag,
                                                                 const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> command{"/usr/bin/python3", OtherWritersFixture("read_records.py").string(), recordsTag};
  for (const auto& file : files) command.push_back(file.string());
  const ProgramResult read = RunProgram(command);
  std::map<std::string, std::vector<TRecord>> out;
  if (!read.Ok()) return out;
  std::istringstream lines(read.Output);
  std::vector<TRecord>* records = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# ")) {
      records = &out[line.substr(2)];
      continue;
    }
    TRecord record;
    std::istringstream pairs(line);
    for (std::string pair; std::getline(pairs, pair, '\t');) {
      const size_t equals = pair.find('=');
      std::string value;
      for (size_t i = equals + 1; i < pair.size(); ++i) {
        if (pair[i] != '\\' || i + 1 == pair.size()) {
          value += pair[i];
          continue;
        }
        const char c = pair[++i];
        value += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
      }
      record.emplace(Utf8ToString(pair.substr(0, equals)), Utf8ToString(value));
    }
    records->push_back(std::move(record));
  }
  return out;
}

// An import run's columns by the document's names (their captions) and
// each row's values by those names (a null as "").
struct TImported {
  std::vector<String> Names;
  std::vector<String> FieldNames;
  std::vector<TRecord> Records;
};

TImported ImportFile(const std::filesystem::path& file, const TSMIXMLTags& tags) {
  TRADerevuFromXML source;
  source.SetXMLTags(tags);
  source.SetSourceFileName(Utf8ToString(file.string()));
  const TImportResult run = RunIntoTable(source);
  for (const String& reason : run.Statistic.ErrorReasons) ADD_FAILURE() << StringToUtf8(reason);
  TImported result{run.Captions, run.Columns, {}};
  for (const auto& row : run.Rows) {
    TRecord record;
    for (size_t f = 0; f < row.size(); ++f) record[result.Names[f]] = row[f];
    result.Records.push_back(std::move(record));
  }
  return result;
}

// Every record ElementTree reads is a row, every field it names a column
// holding its value; a field a record lacks is empty.
void ExpectAsElementTree(const TImported& got, const std::vector<TRecord>& expected) {
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(got.Records.size(), expected.size());
  std::set<String> names(got.Names.begin(), got.Names.end());
  EXPECT_EQ(names.size(), got.Names.size()) << "two columns read one name";
  for (size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r + 1);
    for (const auto& [name, value] : expected[r]) {
      EXPECT_TRUE(names.contains(name)) << StringToUtf8(name);
      EXPECT_EQ(got.Records[r].contains(name) ? got.Records[r].at(name) : u"(none)", value) << StringToUtf8(name);
    }
    for (const auto& [name, value] : got.Records[r]) {
      if (!expected[r].contains(name)) {
        EXPECT_EQ(value, u"") << StringToUtf8(name);
      }
    }
  }
}

TEST(XmlImportAsXml, OtherWritersFilesImportAsElementTreeReadsThem) {
  const char* files[] = {"lxml_utf8.xml",     "lxml_windows1250.xml", "lxml_utf16.xml", "et_no_declaration.xml",
                         "et_utf8_mark.xml",  "et_utf16le.xml",       "et_utf16be.xml", "hand_quotes.xml"};
  std::vector<std::filesystem::path> paths;
  for (const char* file : files) paths.push_back(OtherWritersFixture(file));
  const auto expected = ReadWithElementTree("RECORDS", paths);
  if (expected.empty()) GTEST_SKIP() << "python3 cannot be run";
  for (const auto& path : paths) {
    SCOPED_TRACE(path.string());
    const TImported got = ImportFile(path, TSMIXMLTags());
    ExpectAsElementTree(got, expected.at(path.string()));
    // "Name" and "NAME" are two fields: the second column is named apart
    // and still reads its own element.
    EXPECT_EQ(got.FieldNames, (std::vector<String>{u"Name", u"NAME_2", u"street", u"price", u"cur", u"note", u"id"}));
  }
}

// Records need not all hold the same fields: every field of the records
// scanned for the columns (MaxScanRows of those the run takes, or all read
// ahead) is a column holding what ElementTree reads; a field first found
// after the scan is counted and told at the run's end, never lost unseen.
TEST(XmlImportAsXml, FieldsOfLaterRecordsAreColumnsOrTold) {
  struct TCase {
    const char* File;
    Integer MaxScanRows;
    Integer RowFirst;
    std::vector<String> Columns;
    // What the end tells: empty for nothing lost, else its parts.
    std::vector<std::string> Told;
  };
  const TCase cases[] = {
      {"late_fields.xml", 0, 1, {u"id", u"name", u"email", u"phone"}, {}},
      {"late_fields.xml", 5, 1, {u"id", u"name", u"email", u"phone"}, {}},
      {"late_fields.xml", 2, 1, {u"id", u"name"},
       {"3 values were not imported", "after the 2 records read", "Fields not imported: 2", "\"email\", stands in record 3"}},
      {"late_fields.xml", 3, 1, {u"id", u"name", u"email"},
       {"1 value was not imported", "after the 3 records read", "Fields not imported: 1", "\"phone\", stands in record 5"}},
      // The scan counts from the first record the run takes.
      {"late_fields.xml", 2, 2, {u"id", u"name", u"email"}, {"1 value was not imported", "\"phone\", stands in record 5"}},
      {"late_attributes.xml", 0, 1, {u"id", u"note"}, {}},
      {"late_attributes.xml", 1, 1, {u"id"}, {"1 value was not imported", "\"note\", stands in record 2"}},
  };
  std::vector<std::filesystem::path> paths{OtherWritersFixture("late_fields.xml"),
                                           OtherWritersFixture("late_attributes.xml")};
  const auto expected = ReadWithElementTree("RECORDS", paths);
  if (expected.empty()) GTEST_SKIP() << "python3 cannot be run";
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ", MaxScanRows " + std::to_string(c.MaxScanRows) + ", RowFirst " +
                 std::to_string(c.RowFirst));
    const auto path = OtherWritersFixture(c.File);
    TRADerevuFromXML source;
    source.SetSourceFileName(Utf8ToString(path.string()));
    source.SetMaxScanRows(c.MaxScanRows);
    source.SetRowFirst(c.RowFirst);
    String told;
    const TImportResult run = RunIntoTable(source, nullptr, &told);
    EXPECT_EQ(run.Captions, c.Columns);
    const std::vector<TRecord>& records = expected.at(path.string());
    ASSERT_EQ(run.Rows.size(), records.size() - (c.RowFirst - 1));
    for (size_t r = 0; r < run.Rows.size(); ++r) {
      const TRecord& record = records[r + c.RowFirst - 1];
      for (size_t f = 0; f < run.Captions.size(); ++f) {
        const auto value = record.find(run.Captions[f]);
        EXPECT_EQ(run.Rows[r][f], value != record.end() ? value->second : u"") << r << ", " << f;
      }
    }
    const std::string text = StringToUtf8(told);
    if (c.Told.empty()) {
      EXPECT_EQ(text, StringToUtf8(strImportOk)) << text;
    }
    for (const std::string& part : c.Told) EXPECT_NE(text.find(part), std::string::npos) << text;
  }
}

// The tags a user picks for each dialect of our export: the source's own
// for the attribute and element forms.
TSMIXMLTags TagsForDialect(int dialect) {
  TSMIXMLTags tags;
  if (dialect == 2) tags.RecordsTag = u"ROWDATA";
  if (dialect == 4) tags.RecordsTag = u"VFPData";
  if (dialect == 5) tags.RecordsTag = u"rs:data", tags.RowTag = u"z:row";
  return tags;
}

TEST(XmlImportAsXml, OurExportInEveryDialectAndCharacterSetImportsAsElementTreeReadsIt) {
  const TRows csv = ReadCsv(MarkupFixture("rows.csv"));
  const auto folder = std::filesystem::temp_directory_path() / ("xml_as_xml_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::pair<TOurCharset, const char*> charsets[] = {{TOurCharset::Ansi, "ansi"},
                                                          {TOurCharset::AsciiDos, "dos"},
                                                          {TOurCharset::Utf8, "utf8"},
                                                          {TOurCharset::Utf16, "utf16"}};
  for (int dialect = 0; dialect < 6; ++dialect) {
    std::vector<std::filesystem::path> paths;
    for (const auto& [charset, name] : charsets) {
      paths.push_back(folder / ("d" + std::to_string(dialect) + "_" + name + ".xml"));
      ASSERT_TRUE(WriteXmlWithOurWriter(csv, paths.back(), dialect, charset));
    }
    const auto expected = ReadWithElementTree(StringToUtf8(TagsForDialect(dialect).RecordsTag), paths);
    if (expected.empty()) GTEST_SKIP() << "python3 cannot be run";
    for (const auto& path : paths) {
      SCOPED_TRACE(path.filename().string());
      const TImported got = ImportFile(path, TagsForDialect(dialect));
      ASSERT_EQ(got.Records.size(), csv.size() - 1);
      ExpectAsElementTree(got, expected.at(path.string()));
      EXPECT_EQ(got.Records[1].at(u"name"), u"\u017Diga \u010Ceba\u0161ek");
    }
  }
  std::filesystem::remove_all(folder);
}

// The editor's own rowset save writes single quotes and no declaration:
// what it saved imports with its letters.
TEST(XmlImportAsXml, TheEditorsRowsetSaveImportsAsElementTreeReadsIt) {
  const auto file = std::filesystem::temp_directory_path() / ("xml_rowset_" + std::to_string(getpid()) + ".xml");
  {
    TVirtualTable table;
    table.AddField(u"Name", ftWideString, 40);
    table.AddField(u"Note", ftWideString, 40);
    table.AddField(u"N", ftInteger, 0);
    table.Open();
    const std::vector<std::vector<const char16_t*>> rows = {
        {u"Zo\u00EB \u0141\u00F3d\u017A", u"O'Neil & Co <x> \"q\"", u"1"}, {u"Ann Lee", u"  two  blanks ", u"2"}};
    for (const auto& row : rows) {
      table.Append();
      for (int f = 0; f < 3; ++f) table.Fields().Fields(f)->SetAsString(row[f]);
      table.Post();
    }
    table.SaveToXML(Utf8ToString(file.string()));
  }
  const std::string bytes = ReadFileBytes(file);
  ASSERT_FALSE(bytes.starts_with("<?xml"));
  ASSERT_NE(bytes.find("='"), std::string::npos);
  const auto expected = ReadWithElementTree("rs:data", {file});
  if (expected.empty()) GTEST_SKIP() << "python3 cannot be run";
  const TImported got = ImportFile(file, TagsForDialect(5));
  std::filesystem::remove(file);
  ExpectAsElementTree(got, expected.at(file.string()));
  ASSERT_EQ(got.Records.size(), 2u);
  EXPECT_EQ(got.Records[0].at(u"Name"), u"Zo\u00EB \u0141\u00F3d\u017A");
  EXPECT_EQ(got.Records[0].at(u"Note"), u"O'Neil & Co <x> \"q\"");
}

TEST(XmlImportAsXml, PacketMomentsReadInThePacketsOwnDigits) {
  const std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"D\" fieldtype=\"date\"/><FIELD attrname=\"T\" fieldtype=\"time\"/>"
      "<FIELD attrname=\"DT\" fieldtype=\"datetime\"/></FIELDS></METADATA><ROWDATA>"
      // Midnight is written with its date alone.
      "<ROW D=\"20261215\" T=\"13:05:07:250\" DT=\"20261215\"/>"
      "<ROW D=\"20261231\" T=\"00:00:00:000\" DT=\"20261215T13:05:07:250\"/>"
      "<ROW D=\"20240229\" T=\"23:59:59\" DT=\"20261215T23:59:59.9\"/>"
      "</ROWDATA></DATAPACKET>";
  TSMIXMLTags tags;
  tags.RecordsTag = u"ROWDATA";
  TRADerevuFromXML source;
  source.SetXMLTags(tags);
  const auto file = std::filesystem::temp_directory_path() / ("xml_moments_" + std::to_string(getpid()) + ".xml");
  WriteFileBytes(file, packet);
  source.SetSourceFileName(Utf8ToString(file.string()));
  TFormatSettings settings = FormatSettings;
  settings.ShortDateFormat = u"yyyy-mm-dd";
  settings.LongTimeFormat = u"hh:nn:ss.zzz";
  const FormatSettingsGuard guard(settings);
  const TImportResult got = RunIntoTable(source, [](const TSMIColumn& column) {
    return column.DataType == itDate ? ftDate : column.DataType == itTime ? ftTime : ftDateTime;
  });
  std::filesystem::remove(file);
  for (const String& reason : got.Statistic.ErrorReasons) ADD_FAILURE() << StringToUtf8(reason);
  EXPECT_EQ(got.Rows, (TRows{{u"2026-12-15", u"13:05:07.250", u"2026-12-15"},
                             {u"2026-12-31", u"00:00:00.000", u"2026-12-15 13:05:07.250"},
                             {u"2024-02-29", u"23:59:59.000", u"2026-12-15 23:59:59.900"}}));
}

TEST(XmlImportAsXml, PacketMomentForms) {
  struct TCase {
    const char16_t* Text;
    bool Read;
    const char16_t* Moment;
  };
  const TCase cases[] = {
      {u"20261215", true, u"2026-12-15 00:00:00.000"},        {u"20261215T13:05:07", true, u"2026-12-15 13:05:07.000"},
      {u"20261215T13:05:07250", true, u"2026-12-15 13:05:07.250"}, {u"13:05:07.5", true, u"1899-12-30 13:05:07.500"},
      {u"20261315", false, u""},                              {u"20261215 13:05:07", false, u""},
      {u"2026121", false, u""},                               {u"20261215T25:00:00", false, u""},
      {u"13:05", false, u""},                                 {u"20261215T13:05:07:2500", false, u""},
      {u"", false, u""},                                      {u"15.12.2026", false, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    TDateTime moment = 0;
    ASSERT_EQ(ReadPacketMoment(c.Text, moment), c.Read);
    if (c.Read) {
      EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", moment), c.Moment);
    }
  }
}

}  // namespace

}  // namespace xml_import_as_xml_test
