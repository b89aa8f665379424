// The text and clipboard writers: what they write is read back by other
// readers (Python's csv module, column positions) with the table's values.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/writers/ExportToClipboard.h"
#include "export/writers/ExportToText.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Clipboard.h"
#include "table/VirtualTable.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/number_locales.h"
#include "tests/export/closing_messages.h"
#include "tests/export/interop.h"
#include "tests/export/markup_fixture.h"
#include "tests/export/wizard_run.h"

using namespace SME;

namespace text_writer_test {

namespace {

namespace fs = std::filesystem;
using markup::Json;

struct Row {
  Integer Id;
  const char16_t* Name;  // nullptr: null
  double Price;
};

void Fill(TTestDataSet& ds, const std::vector<Row>& rows) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.Open();
  for (const Row& row : rows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(row.Id);
    if (row.Name != nullptr) ds.FieldByName(u"NAME")->SetAsString(row.Name);
    ds.FieldByName(u"PRICE")->SetAsFloat(row.Price);
    ds.Post();
  }
  ds.First();
}

// A writer over the dataset that reports failures to the caller.
void Prepare(TRODirezaToText& writer, TTestDataSet& ds, const fs::path& file) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.DataFormats.DecimalSeparator = u'.';
  writer.FileName = Utf8ToString(file.string());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Json(const std::vector<std::vector<String>>& rows) {
  std::string out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r == 0 ? "[" : ", [";
    for (size_t c = 0; c < rows[r].size(); ++c) out += (c == 0 ? "" : ", ") + Json(rows[r][c]);
    out += "]";
  }
  return out + "]";
}

std::string PythonRows(const fs::path& file, const char* codec, const char* delimiter = ",") {
  return markup::RunCommand("/usr/bin/python3 read_csv.py '" + file.string() + "' " + codec + " '" + delimiter + "'");
}

class TextWriterTest : public markup::MarkupTest {};

}  // namespace

TEST_F(TextWriterTest, DelimitedOutputInEveryCharacterSetReadsBackWithPythonsCsv) {
  struct Case {
    TCharacterSet charset;
    const char* codec;
    const char* bom;
    bool national;  // the set has the Slovene letters
    bool unicode;   // the set has every character
  };
  const Case cases[] = {
      {csANSI_WINDOWS, "cp1250", "", true, false}, {csASCII_MSDOS, "cp852", "", true, false},
      {csEBCDIC, "ebcdic-values", "", false, false},       {csUTF8, "utf-8", "\xEF\xBB\xBF", true, true},
      {csUnicode, "utf-16", "\xFF\xFE", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    std::vector<Row> rows = {{1, u"plain", 2.5},
                             {2, u"comma, inside", -1},
                             {3, u"say \"hi\" and \"\"", 0.25},
                             {4, nullptr, 10}};
    rows.push_back({5, u"line\r\nbreak", 7});
    if (c.national) rows.push_back({6, u"\u010Ce\u0161\u017E \u0107\u0111 \u00E9", 8});
    if (c.unicode) rows.push_back({7, u"smile \U0001F600", 9});

    TTestDataSet ds;
    Fill(ds, rows);
    TRODirezaToText writer;
    const fs::path file = dir / (std::string("out_") + c.codec + ".csv");
    Prepare(writer, ds, file);
    writer.CharacterSet = c.charset;
    writer.Separator = u",";
    writer.TextQualifier = u"\"";
    writer.AddTitle = true;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);

    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.substr(0, std::strlen(c.bom)), c.bom);
    std::vector<std::vector<String>> expected = {{u"ID", u"NAME", u"PRICE"}};
    for (const Row& row : rows) {
      expected.push_back({IntToStr(row.Id), row.Name != nullptr ? String(row.Name) : String(),
                          FloatToStr(row.Price, TFormatSettings::Invariant())});
    }
    EXPECT_EQ(PythonRows(file, c.charset == csUTF8 ? "utf-8-sig" : c.codec), Json(expected));
  }
}

TEST_F(TextWriterTest, QualifyingRules) {
  struct Case {
    const char* name;
    TSMETextQualifying qualifying;
    const char16_t* separator;  // nullptr: the wizard's "none", character 0
    const char16_t* qualifier;  // likewise
    const char* expected;  // the data row of ID 7, NAME "a'b'c", PRICE 1.5 (decimal ",")
  };
  const Case cases[] = {
      {"string only, comma", tqStringOnly, u",", u"'", "7,'a''b''c','1,5'\r\n"},
      {"string only, semicolon", tqStringOnly, u";", u"'", "7;'a''b''c';1,5\r\n"},
      {"any", tqAny, u";", u"'", "'7';'a''b''c';'1,5'\r\n"},
      {"no number", tqNoNumber, u";", u"'", "7;'a''b''c';1,5\r\n"},
      {"no separator, no qualifier", tqStringOnly, nullptr, nullptr, "7a'b'c1,5\r\n"},
      {"empty qualifier", tqAny, u"\t", u"", "7\ta'b'c\t1,5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet ds;
    Fill(ds, {{7, u"a'b'c", 1.5}});
    TRODirezaToText writer;
    const fs::path file = dir / "q.csv";
    Prepare(writer, ds, file);
    writer.DataFormats.DecimalSeparator = u',';
    writer.CharacterSet = csANSI_WINDOWS;
    writer.TextQualifying = c.qualifying;
    writer.Separator = c.separator != nullptr ? String(c.separator) : String(1, u'\0');
    writer.TextQualifier = c.qualifier != nullptr ? String(c.qualifier) : String(1, u'\0');
    writer.Execute();
    EXPECT_EQ(ReadBytes(file), c.expected);
  }
}

TEST_F(TextWriterTest, EmptyValueUnderAnyBecomesTwoQualifiersAndTitlesAreQualified) {
  TTestDataSet ds;
  Fill(ds, {{1, nullptr, 0}});
  TRODirezaToText writer;
  const fs::path file = dir / "e.csv";
  Prepare(writer, ds, file);
  writer.CharacterSet = csANSI_WINDOWS;
  writer.TextQualifying = tqAny;
  writer.Separator = u",";
  writer.TextQualifier = u"\"";
  writer.AddTitle = true;
  writer.Header = {u"Head"};
  writer.Footer = {u"Foot"};
  writer.AddCtrlZ = true;
  writer.Execute();
  // Header and footer lines are single cells without separators.
  EXPECT_EQ(ReadBytes(file), "\"Head\"\r\n\"ID\",\"NAME\",\"PRICE\"\r\n\"1\",\"\",\"0\"\r\n\"Foot\"\r\n\x1A");
}

TEST_F(TextWriterTest, FixedWidthColumnsReadBackByPosition) {
  TTestDataSet ds;
  Fill(ds, {{1, u"Ann", 2.5}, {12345, u"longer than ten", -7}, {3, nullptr, 0}});
  TRODirezaToText writer;
  const fs::path file = dir / "f.txt";
  Prepare(writer, ds, file);
  writer.CharacterSet = csANSI_WINDOWS;
  writer.Fixed = true;
  writer.Separator = u" ";
  writer.BuildDefaultColumns();
  const Integer widths[] = {5, 10, 6};
  const TAlignment aligns[] = {taRightJustify, taLeftJustify, taRightJustify};
  for (Integer i = 0; i < 3; ++i) {
    writer.Columns[i].Width = widths[i];
    writer.Columns[i].Alignment = aligns[i];
  }
  writer.Execute();
  // A text longer than its column keeps its beginning: the rest stays in place.
  EXPECT_EQ(ReadBytes(file),
            "    1 Ann           2.5\r\n"
            "12345 longer tha     -7\r\n"
            "    3                 0\r\n");
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 5), "    1");
  EXPECT_EQ(line.substr(6, 10), "Ann       ");
  EXPECT_EQ(line.substr(17, 6), "   2.5");
}

// Every record of a fixed-width file is one width, so a reader by position
// finds each column where it starts (a memo's column is 10 characters by
// default, and its longer texts pushed every later column along): a longer
// text keeps its beginning, a character beyond the Basic Multilingual
// Plane counted as the one character a reader sees, and a longer
// number, whose beginning would be another number, is stars; the closing
// text counts both. Centred values fill their column exactly. Python
// counts the characters of every line, under the program's formats and
// English ones; the wizard's run with its default widths too.
TEST_F(TextWriterTest, FixedWidthRecordsAreOneWidth) {
  const auto fill = [](TTestDataSet& ds) {
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"NAME", ftWideString, 40);
    ds.FieldDefs().Add(u"NOTE", ftWideMemo);
    ds.FieldDefs().Add(u"PRICE", ftFloat);
    ds.Open();
    const struct {
      const char16_t* Name;
      const char16_t* Note;
      double Price;
    } rows[] = {{u"Ann", u"short", 2.5},
                {u"abcdefg\U0001F600\U0001F600", u"a memo much longer than its column", -7},
                {u"Zoš", u"", 1234567.5},
                {u"12345678", u"exactly10!", 0.25}};
    Integer id = 0;
    for (const auto& r : rows) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(++id);
      ds.FieldByName(u"NAME")->SetAsString(r.Name);
      ds.FieldByName(u"NOTE")->SetAsString(r.Note);
      ds.FieldByName(u"PRICE")->SetAsFloat(r.Price);
      ds.Post();
    }
    ds.First();
  };
  const auto widths = [](const fs::path& file) {
    return markup::RunCommand("/usr/bin/python3 -c 'import sys; print(sorted({len(l) for l in open(sys.argv[1], "
                              "encoding=\"utf-8-sig\").read().splitlines()}))' '" + file.string() + "'");
  };
  ForEachNumberLocale([&] {
    const std::string point = FormatSettings.DecimalSeparator == u',' ? "," : ".";
    TTestDataSet ds;
    fill(ds);
    TRODirezaToText writer;
    const fs::path file = dir / "one_width.txt";
    Prepare(writer, ds, file);
    writer.DataFormats.LoadRegionalSettings(FormatSettings);
    writer.CharacterSet = csUTF8;
    writer.Fixed = true;
    writer.Separator = u"|";
    writer.BuildDefaultColumns();
    const Integer columnWidths[] = {2, 8, 10, 6};
    const TAlignment aligns[] = {taRightJustify, taCenter, taLeftJustify, taRightJustify};
    for (Integer i = 0; i < 4; ++i) {
      writer.Columns[i].Width = columnWidths[i];
      writer.Columns[i].Alignment = aligns[i];
    }
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF"
                               " 1|  Ann   |short     |   2" + point + "5\r\n"
                               " 2|abcdefg\xF0\x9F\x98\x80|a memo muc|    -7\r\n"
                               " 3|  Zo\xC5\xA1   |          |******\r\n"
                               " 4|12345678|exactly10!|  0" + point + "25\r\n");
    EXPECT_EQ(widths(file), "[29]");
    const String notes = writer.RunNotes().Text(u"", u"\n");
    EXPECT_NE(notes.find(u"2 texts or pictures were longer than the file holds in a cell: only their beginning "
                         u"was written."),
              String::npos)
        << StringToUtf8(notes);
    EXPECT_NE(notes.find(u"1 number did not fit its field"), String::npos) << StringToUtf8(notes);
  });
  // The wizard as a host runs it, every column at its default width.
  TTestDataSet ds;
  fill(ds);
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, ds, teText, dir / "wizard.txt", true);
  wizard.Fixed = true;
  wizard.CharacterSet = csUTF8;
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  const std::string seen = widths(dir / "wizard.txt");
  EXPECT_EQ(seen.find(','), std::string::npos) << seen << ReadBytes(dir / "wizard.txt");
  EXPECT_NE(messages.Only().find("1 text or picture was longer than the file holds in a cell: only its beginning "
                                 "was written."),
            std::string::npos)
      << messages.Only();
}

// 25 records, four of them with line breaks in a value (CR LF, LF, CR, two
// in one): a fixed-width file keeps every record on one line, each break
// written as a blank, and the closing text counts the values changed.
// Python reads the lines of the file, through the wizard as a host runs it
// too.
TEST_F(TextWriterTest, FixedWidthRecordsStayOneLineEach) {
  std::vector<Row> rows;
  for (Integer i = 1; i <= 25; ++i) rows.push_back({i, u"plain", 1});
  rows[2].Name = u"two\r\nlines";
  rows[7].Name = u"two\nlines";
  rows[11].Name = u"two\rlines";
  rows[20].Name = u"a\nb\r\nc";
  const auto lines = [](const fs::path& file, const char* codec) {
    return markup::RunCommand("/usr/bin/python3 -c 'import sys; print(len(open(sys.argv[1], encoding=\"" +
                              std::string(codec) + "\").read().splitlines()))' '" + file.string() + "'");
  };
  {
    TTestDataSet ds;
    Fill(ds, rows);
    TRODirezaToText writer;
    const fs::path file = dir / "breaks.txt";
    Prepare(writer, ds, file);
    writer.CharacterSet = csANSI_WINDOWS;
    writer.Fixed = true;
    writer.Separator = u" ";
    writer.BuildDefaultColumns();
    writer.Columns[0].Width = 2;
    writer.Columns[1].Width = 10;
    writer.Columns[2].Width = 1;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(lines(file, "cp1250"), "25") << ReadBytes(file);
    const std::string bytes = ReadBytes(file);
    EXPECT_NE(bytes.find("\r\n 3 two lines  1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n21 a b c      1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(writer.RunNotes().Text(u"", u"\n").find(u"4 values held line breaks"), String::npos)
        << StringToUtf8(writer.RunNotes().Text(u"", u"\n"));
  }
  TTestDataSet ds;
  Fill(ds, rows);
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, ds, teText, dir / "wizard.txt", true);
  wizard.Fixed = true;
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  EXPECT_EQ(lines(dir / "wizard.txt", "utf-16"), "25") << ReadBytes(dir / "wizard.txt");
  EXPECT_NE(messages.Only().find("4 values held line breaks, which would have cut their records in two: each break "
                                 "was written as a blank."),
            std::string::npos)
      << messages.Only();
}

// An EBCDIC file with a qualifier reads back whole through the text import
// in EBCDIC, row for row: values with line breaks, the separator and quotes
// stay in their rows.
TEST_F(TextWriterTest, AnEbcdicFileReadsBackWholeThroughTheImport) {
  std::vector<Row> rows;
  for (Integer i = 1; i <= 25; ++i) rows.push_back({i, u"plain", 2.5});
  rows[2].Name = u"two\r\nlines";
  rows[7].Name = u"comma, \"quoted\"\nand a break";
  rows[11].Name = u"two\nlines";
  rows[20].Name = u"a\r\nb\r\nc";
  rows[24].Name = nullptr;
  for (const String& separator : {String(u","), String(u";"), String(u"\t")}) {
    SCOPED_TRACE(StringToUtf8(separator));
    TTestDataSet ds;
    Fill(ds, rows);
    TRODirezaToText writer;
    const fs::path file = dir / "ebcdic.txt";
    Prepare(writer, ds, file);
    writer.CharacterSet = csEBCDIC;
    writer.Separator = separator;
    writer.TextQualifier = u"\"";
    writer.TextQualifying = tqAny;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);

    TVirtualTable table;
    for (const char16_t* name : {u"ID", u"NAME", u"PRICE"}) table.AddField(name, ftString, 40);
    table.Open();
    TRADerevuFromText reader;
    reader.SetDataSet(&table);
    reader.SetSourceFileName(Utf8ToString(file.string()));
    reader.SetCharacterSet(SMI::csiEBCDIC);
    reader.SetFieldDelimiterCustom(separator[0]);
    reader.SetTextQualifierCustom(u'"');
    reader.Mappings().Add(u"ID=Field1");
    reader.Mappings().Add(u"NAME=Field2");
    reader.Mappings().Add(u"PRICE=Field3");
    reader.Execute();
    ASSERT_EQ(table.RecordCount(), 25) << ReadBytes(file);
    table.First();
    for (const Row& row : rows) {
      EXPECT_EQ(table.FieldByName(u"ID")->AsString(), IntToStr(row.Id));
      EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), row.Name != nullptr ? String(row.Name) : String());
      EXPECT_EQ(table.FieldByName(u"PRICE")->AsString(), u"2.5");
      table.Next();
    }
  }
}

TEST_F(TextWriterTest, CentredColumnsAndTheBlankRowAfterTitles) {
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed);
    TTestDataSet ds;
    Fill(ds, {{1, u"ab", 0}, {2, u"abcde", 0}});
    TRODirezaToText writer;
    const fs::path file = dir / "c.txt";
    Prepare(writer, ds, file);
    writer.CharacterSet = csANSI_WINDOWS;
    writer.Fixed = fixed;
    writer.Separator = fixed ? String(1, u'\0') : String(u";");
    writer.AddTitle = true;
    writer.Options |= OptionBit(soBlankRowAfterCaptions);
    writer.BuildDefaultColumns();
    writer.Columns[0].Width = 2;
    writer.Columns[1].Width = 5;
    writer.Columns[1].Alignment = taCenter;
    writer.Columns[1].Title.Alignment = taCenter;
    writer.Columns.Delete(2);
    writer.Execute();
    // Centred in a fixed-width file: the blanks shared out, the odd one
    // after, and the column keeps its width (a blank on each side made the
    // records of differing widths); the blank row after the titles has no
    // separators.
    EXPECT_EQ(ReadBytes(file), fixed ? "IDNAME \r\n       \r\n 1 ab  \r\n 2abcde\r\n"
                                     : "ID;NAME\r\n\r\n1;ab\r\n2;abcde\r\n");
  }
}

TEST_F(TextWriterTest, AppendingKeepsOneByteOrderMarkAndOneCharacterSet) {
  TTestDataSet ds;
  Fill(ds, {{1, u"\u010Ce", 1}});
  const fs::path file = dir / "a.csv";
  for (TCharacterSet charset : {csUTF8, csUnicode}) {
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.CharacterSet = charset;
    writer.Separator = u",";
    writer.Options |= OptionBit(soMergeData);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(writer.CharacterSet, charset) << "the setting is the caller's again";
  }
  // The second run asked for UTF-16 but continued the UTF-8 file.
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF" "1,\xC4\x8C" "e,1\r\n1,\xC4\x8C" "e,1\r\n");
  EXPECT_EQ(PythonRows(file, "utf-8-sig"), Json(std::vector<std::vector<String>>{{u"1", u"\u010Ce", u"1"}, {u"1", u"\u010Ce", u"1"}}));
}

// Files another program wrote: rows are added in the set the import would
// read the file in (a mark, else UTF-8 when it reads as UTF-8, else the
// code page), whatever the run asked; a set no writer here writes is
// refused and the file stays as it was.
TEST_F(TextWriterTest, AppendingWritesInTheSetTheImportReadsTheFileIn) {
  markup::RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
  const auto files = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
  const auto made = files();
  TTestDataSet ds;
  Fill(ds, {{2, u"\u010Ceba\u0161ek", 2}});
  const std::vector<std::vector<String>> rows = {{u"1", u"\u010Cop", u"1"}, {u"2", u"\u010Ceba\u0161ek", u"2"}};
  struct Case {
    const char* file;
    TCharacterSet asked;
    const char* codec;
    const char* added;
  };
  for (const Case& c : {Case{"utf8.csv", csANSI_WINDOWS, "utf-8", "2,\xC4\x8C" "eba\xC5\xA1" "ek,2\r\n"},
                        Case{"cp1250.csv", csUTF8, "cp1250", "2,\xC8" "eba\x9A" "ek,2\r\n"},
                        Case{"cp1250.csv", csUnicode, "cp1250", "2,\xC8" "eba\x9A" "ek,2\r\n"}}) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.asked));
    const fs::path file = dir / c.file;
    const std::string before = ReadBytes(file);
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.CharacterSet = c.asked;
    writer.Separator = u",";
    writer.Options |= OptionBit(soMergeData);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(file), before + c.added);
    EXPECT_EQ(PythonRows(file, c.codec), Json(rows));
    fs::resize_file(file, before.size());
  }
  const fs::path be = dir / "be.csv";
  const std::string before = ReadBytes(be);
  TRODirezaToText writer;
  Prepare(writer, ds, be);
  writer.Options |= OptionBit(soMergeData);
  try {
    writer.Execute();
    ADD_FAILURE() << "the file was not refused";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Rows cannot be added to " + be.string() +
                                             ": it is written in UTF-16 big-endian, which this export does not write.");
  }
  EXPECT_EQ(ReadBytes(be), before);
  EXPECT_EQ(files(), made) << "a run left a file behind";
}

// Rows added to a large file read it twice: once for its character set,
// once for the copy the run writes on (so a failed run leaves it whole);
// the part that opens on it does not read it for its set again. Both an
// ASCII file, read to its end for a byte past ASCII, and a UTF-8 one.
TEST_F(TextWriterTest, AMergeReadsTheFileItAddsToForItsSetOnce) {
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}, {2, u"b", 2}, {3, u"c", 3}});
  for (const std::string& last : {std::string("z"), std::string("\xC4\x8D")}) {
    const fs::path file = dir / "large.csv";
    std::string line(99, 'x');
    line += "\r\n";
    std::string body;
    for (int i = 0; i < 30000; ++i) body += line;
    body += last + "\r\n";
    std::ofstream(file, std::ios::binary) << body;
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.CharacterSet = csUTF8;
    writer.Separator = u",";
    writer.Options |= OptionBit(soMergeData);
    const Int64 before = interop::BytesReadByProcess();
    ASSERT_GE(before, 0);
    writer.Execute();
    const Int64 read = interop::BytesReadByProcess() - before;
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(file), body + "1,a,1\r\n2,b,2\r\n3,c,3\r\n");
    EXPECT_GE(read, static_cast<Int64>(body.size()));
    EXPECT_LT(read, static_cast<Int64>(body.size()) * 21 / 10) << "the file was read " << double(read) / body.size()
                                                              << " times";
  }
}

// A file of ASCII alone reads alike in every set that keeps ASCII: rows
// added to it are in the set the user chose (UTF-8 in place of UTF-16,
// which cannot follow 8-bit text), and every part of a split run is in
// that one set, the parts that exist as the part the run makes. Python
// reads each part strictly in that set.
TEST_F(TextWriterTest, AFileOfAsciiAloneTakesTheChosenSetInEveryPart) {
  TTestDataSet ds;
  Fill(ds, {{2, u"Zo\u0161 \u010Cebela", 2}, {3, u"\u017Daba", 3}, {4, u"Pol\u017E", 4}});
  struct Case {
    TCharacterSet asked;
    const char* codec;     // the parts that existed
    const char* newCodec;  // the part the run made, with the set's mark
  };
  using Rows = std::vector<std::vector<String>>;
  for (const Case& c : {Case{csUTF8, "utf-8", "utf-8-sig"}, Case{csUnicode, "utf-8", "utf-8-sig"},
                        Case{csANSI_WINDOWS, "cp1250", "cp1250"}}) {
    SCOPED_TRACE(std::to_string(c.asked));
    for (const char* part : {"parts.csv", "parts001.csv"}) std::ofstream(dir / part, std::ios::binary) << "1,Cop,1\r\n";
    fs::remove(dir / "parts002.csv");
    TRODirezaToText writer;
    Prepare(writer, ds, dir / "parts.csv");
    writer.CharacterSet = c.asked;
    writer.Separator = u",";
    writer.RowsPerFile = 1;
    writer.Options |= OptionBit(soMergeData);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(PythonRows(dir / "parts.csv", c.codec), Json(Rows{{u"1", u"Cop", u"1"}, {u"2", u"Zo\u0161 \u010Cebela", u"2"}}))
        << ReadBytes(dir / "parts.csv");
    EXPECT_EQ(PythonRows(dir / "parts001.csv", c.codec), Json(Rows{{u"1", u"Cop", u"1"}, {u"3", u"\u017Daba", u"3"}}))
        << ReadBytes(dir / "parts001.csv");
    EXPECT_EQ(PythonRows(dir / "parts002.csv", c.newCodec), Json(Rows{{u"4", u"Pol\u017E", u"4"}}))
        << ReadBytes(dir / "parts002.csv");
  }
}

// Where no qualifier is chosen (the wizard's defaults: Tab, none), a value
// holding the separator, a line break or a quote is put in double quotes,
// its quotes doubled, so that every row stays one row for Python's csv and
// sqlite3's import; values that need nothing keep their bytes, and the
// closing text counts the quoted ones, on every road a row takes.
TEST_F(TextWriterTest, WithoutAQualifierValuesThatWouldBreakTheirRowAreQuoted) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NOTE", ftWideMemo);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.Open();
  const std::vector<std::pair<const char16_t*, const char16_t*>> values = {
      {u"two\r\nlines", u"plain"},        {u"lf\nonly", u"tab\there"},   {u"say \"hi\"", u"cr\ronly"},
      {u"\u010Ce\u0161\u017E\nna", u"x"}, {u"no break", u"\"lead"},      {u"", u"a,b;c"}};
  Integer id = 0;
  for (const auto& [note, name] : values) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(++id);
    if (*note != 0) ds.FieldByName(u"NOTE")->SetAsString(note);
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.Post();
  }
  std::vector<std::vector<String>> expected;
  id = 0;
  for (const auto& [note, name] : values) expected.push_back({IntToStr(++id), note, name});
  // The rows straight from the table, the typed cells of a split run, and
  // the texts a cell handler sees.
  for (const char* road : {"rows", "cells", "texts"}) {
    SCOPED_TRACE(road);
    ds.First();
    const fs::path file = dir / (std::string(road) + ".tsv");
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.CharacterSet = csUTF8;
    writer.Separator = u"\t";
    writer.TextQualifier = String(1, u'\0');
    if (road == std::string("cells")) writer.RowsPerFile = 100;
    if (road == std::string("texts")) writer.OnGetCellParams = [](auto&&...) {};
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(PythonRows(file, "utf-8-sig", "\t"), Json(expected)) << bytes;
    // Values that need nothing are as they were: no quote around them.
    EXPECT_NE(bytes.find("\r\n5\tno break\t\"\"\"lead\"\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n6\t\ta,b;c\r\n"), std::string::npos) << bytes;
    EXPECT_NE(writer.RunNotes().Text(u"", u"\n").find(u"7 values held the separator, a line break or a quote"),
              String::npos);
    if (HasProgram("sqlite3")) {
      const ToolResult r = RunTool("sqlite3 :memory: -cmd '.mode csv' -cmd '.separator \"\\t\"' -cmd "
                                   "'CREATE TABLE t (id, note, name)' -cmd \".import '" + file.string() +
                                   "' t\" 'SELECT count(*), sum(length(note)) FROM t' 2>&1");
      EXPECT_EQ(r.Output, "6\t40\n") << bytes;
    }
  }
  // The wizard as a new user leaves it: its closing text tells the count.
  ds.First();
  TClosingMessages messages;
  TSMEWizardDlg wizard;
  PrepareWizard(wizard, ds, teText, dir / "wizard.txt", true);
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted) << messages.Only();
  EXPECT_EQ(PythonRows(dir / "wizard.txt", "utf-16", "\t"), Json(expected)) << ReadBytes(dir / "wizard.txt");
  EXPECT_NE(messages.Only().find("7 values held the separator, a line break or a quote: they were written in "
                                 "double quotes."),
            std::string::npos)
      << messages.Only();
}

// A merge with "Include column titles" adds its rows under the titles the
// file has, each on a line of its own: after a last line without a line
// break the rows start on a new line (in the file's character set), else
// right after it; a second run into a file the first one made adds no
// second title row.
TEST_F(TextWriterTest, AMergeStartsOnANewLineAndWritesNoSecondTitleRow) {
  markup::RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
  TTestDataSet ds;
  Fill(ds, {{2, u"\u010Ceba\u0161ek", 2}});
  const std::vector<std::vector<String>> rows = {
      {u"ID", u"NAME", u"PRICE"}, {u"1", u"\u010Cop", u"1"}, {u"2", u"\u010Ceba\u0161ek", u"2"}};
  const std::string added = "2,\xC4\x8C" "eba\xC5\xA1" "ek,2\r\n";
  // A file of LF line ends gets LF ones.
  const std::string addedLf = "2,\xC4\x8C" "eba\xC5\xA1" "ek,2\n";
  std::string addedLe;
  for (char16_t c : u"\r\n2,\u010Ceba\u0161ek,2\r\n") {
    if (c == 0) break;
    addedLe += static_cast<char>(c & 0xFF);
    addedLe += static_cast<char>(c >> 8);
  }
  struct Case {
    const char* file;
    const char* codec;
    std::string added;
  };
  for (const Case& c : {Case{"open.csv", "utf-8", "\r\n" + added}, Case{"open_le.csv", "utf-16", addedLe},
                        Case{"open_lf.csv", "utf-8", addedLf}}) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir / c.file;
    const std::string before = ReadBytes(file);
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.Separator = u",";
    writer.AddTitle = true;
    writer.Options |= OptionBit(soMergeData);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(file), before + c.added);
    EXPECT_EQ(PythonRows(file, c.codec), Json(rows));
  }
  const fs::path twice = dir / "twice.csv";
  for (int run = 0; run < 2; ++run) {
    TRODirezaToText writer;
    Prepare(writer, ds, twice);
    writer.CharacterSet = csUTF8;
    writer.Separator = u",";
    writer.AddTitle = true;
    writer.Options |= OptionBit(soMergeData) | OptionBit(soBlankRowAfterCaptions);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  }
  EXPECT_EQ(ReadBytes(twice), "\xEF\xBB\xBFID,NAME,PRICE\r\n\r\n" + added + added);
}

// A file another program ended with an end-of-file mark (character 26)
// gets the added rows before the mark, which stays its last character, in
// the file's character set; "Add Ctrl-Z" adds no second one. Python's csv,
// reading up to the mark as the programs that write it do, sees every row.
TEST_F(TextWriterTest, AMergeAddsItsRowsBeforeTheFilesEndMark) {
  markup::RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
  TTestDataSet ds;
  Fill(ds, {{2, u"\u010Ceba\u0161ek", 2}});
  const std::string rows = Json(std::vector<std::vector<String>>{
      {u"ID", u"NAME", u"PRICE"}, {u"1", u"\u010Cop", u"1"}, {u"2", u"\u010Ceba\u0161ek", u"2"}});
  std::string addedLe, markLe = std::string("\x1A\0", 2);
  for (char16_t c : std::u16string_view(u"2,\u010Ceba\u0161ek,2\r\n")) {
    addedLe += static_cast<char>(c & 0xFF);
    addedLe += static_cast<char>(c >> 8);
  }
  struct Case {
    const char* File;
    const char* Codec;
    bool AddCtrlZ;
    std::string Added, Mark;
  };
  const std::string added = "2,\xC4\x8C" "eba\xC5\xA1" "ek,2\r\n";
  for (const Case& c : {Case{"ended.csv", "utf-8", false, added, "\x1A"},
                        Case{"ended.csv", "utf-8", true, added, "\x1A"},
                        Case{"ended_le.csv", "utf-16", false, addedLe, markLe}}) {
    SCOPED_TRACE(std::string(c.File) + (c.AddCtrlZ ? " with Add Ctrl-Z" : ""));
    markup::RunCommand("/usr/bin/python3 make_text_merge_files.py '" + dir.string() + "'");
    const fs::path file = dir / c.File;
    const std::string before = ReadBytes(file);
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.Separator = u",";
    writer.AddTitle = true;
    writer.AddCtrlZ = c.AddCtrlZ;
    writer.Options |= OptionBit(soMergeData);
    ds.First();
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    const std::string after = ReadBytes(file);
    EXPECT_EQ(after, before.substr(0, before.size() - c.Mark.size()) + c.Added + c.Mark);
    const fs::path read = dir / "up_to_the_mark.csv";
    std::ofstream(read, std::ios::binary) << after.substr(0, after.size() - c.Mark.size());
    EXPECT_EQ(PythonRows(read, c.Codec), rows);
  }
}

TEST_F(TextWriterTest, WithoutMergeAnExistingFileIsReplaced) {
  TTestDataSet ds;
  Fill(ds, {{1, u"x", 1}});
  const fs::path file = dir / "sub" / "r.csv";
  for (int run = 0; run < 2; ++run) {
    TRODirezaToText writer;
    Prepare(writer, ds, file);
    writer.CharacterSet = csANSI_WINDOWS;
    writer.Separator = u";";
    writer.Execute();
  }
  EXPECT_EQ(ReadBytes(file), "1;x;1\r\n");
}

TEST_F(TextWriterTest, ClipboardHoldsTheTextAndAppendsWithMerge) {
  TTestDataSet ds;
  Fill(ds, {{1, u"\u010Ce", 1.5}, {2, u"b", 2}});
  auto previous = SetClipboard(std::make_unique<TMemoryClipboard>());
  Clipboard().SetUnicodeText(u"before\r\n");
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    TRODirezaToClipboard writer;
    Prepare(writer, ds, dir / "unused.txt");
    // OEM bytes would reach the clipboard as other letters: it gets Unicode.
    writer.CharacterSet = csASCII_MSDOS;
    writer.AddTitle = true;
    if (merge) writer.Options |= OptionBit(soMergeData);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    const String text = u"ID\tNAME\tPRICE\r\n1\t\u010Ce\t1.5\r\n2\tb\t2\r\n";
    EXPECT_EQ(StringToUtf8(Clipboard().GetUnicodeText()), StringToUtf8(merge ? text + text : text));
    EXPECT_EQ(writer.CharacterSet, csASCII_MSDOS);
  }
  EXPECT_FALSE(fs::exists(dir / "unused.txt"));
  SetClipboard(std::move(previous));
}

TEST_F(TextWriterTest, OnlyTheBlankRowAfterTheTitlesLosesItsSeparators) {
  struct Case {
    const char* name;
    bool bands;
    TSMELayout layout;
    const char* expected;
  };
  const Case cases[] = {
      // The band row comes first, so the titles are the second row of the
      // block: they keep their separators.
      {"bands", true, elColumnar, "Both;\r\nID;NAME;PRICE\r\n\r\n1;ab;0\r\n2;cd;0\r\n"},
      {"no bands, a header line", false, elColumnar, "Head\r\nID;NAME;PRICE\r\n\r\n1;ab;0\r\n2;cd;0\r\n"},
      // Tabular: a line per value (title, blank cell, value) and a blank
      // line after each record; the second line is data like the others.
      {"tabular", false, elTabularForm,
       "ID;;1\r\nNAME;;ab\r\nPRICE;;0\r\n\r\nID;;2\r\nNAME;;cd\r\nPRICE;;0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet ds;
    Fill(ds, {{1, u"ab", 0}, {2, u"cd", 0}});
    TRODirezaToText writer;
    const fs::path file = dir / "b.txt";
    Prepare(writer, ds, file);
    writer.CharacterSet = csANSI_WINDOWS;
    writer.Separator = u";";
    writer.AddTitle = true;
    writer.Options |= OptionBit(soBlankRowAfterCaptions);
    writer.Layout = c.layout;
    if (c.bands) {
      writer.Options |= OptionBit(soExportBands);
      writer.BuildDefaultColumns();
      writer.Bands.Add().Caption = u"Both";
      writer.Columns[0].BandIndex = 0;
      writer.Columns[1].BandIndex = 0;
    } else if (c.layout == elColumnar) {
      writer.Header = {u"Head"};
    }
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(ReadBytes(file), c.expected);
  }
}

// A run split into files of two records: the files it would replace are
// every part that exists (not only the typed name), none when it adds to
// them or when the rows make fewer parts; its closing note names every file
// it wrote, and Python's csv reads each part's rows.
TEST_F(TextWriterTest, ASplitRunNamesEveryFileItReplacesAndWrote) {
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}, {2, u"b", 2}, {3, u"c", 3}, {4, u"d", 4}, {5, u"e", 5}});
  const fs::path first = dir / "part.txt", second = dir / "part001.txt", third = dir / "part002.txt",
                 beyond = dir / "part003.txt";
  const auto setUp = [&](TRODirezaToText& writer) {
    Prepare(writer, ds, first);
    writer.CharacterSet = csUTF8;
    writer.Separator = u",";
    writer.RowsPerFile = 2;
  };
  const auto name = [](const fs::path& path) { return Utf8ToString(path.string()); };
  struct Case {
    const char* What;
    std::vector<fs::path> Existing;
    bool Merge;
    std::vector<fs::path> Replaced;
  };
  const Case cases[] = {
      {"only a further part exists", {second}, false, {second}},
      {"every part and one past them", {first, second, third, beyond}, false, {first, second, third}},
      {"the run adds to them", {first, second}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (const fs::path& file : {first, second, third, beyond}) fs::remove(file);
    for (const fs::path& file : c.Existing) std::ofstream(file) << "the user's own\r\n";
    TRODirezaToText writer;
    setUp(writer);
    if (c.Merge) writer.Options |= OptionBit(soMergeData);
    std::vector<String> expected;
    for (const fs::path& file : c.Replaced) expected.push_back(name(file));
    EXPECT_EQ(writer.FilesToReplace(), expected);
  }
  for (const fs::path& file : {first, second, third, beyond}) fs::remove(file);
  std::ofstream(beyond) << "the user's own\r\n";
  ds.First();
  TRODirezaToText writer;
  setUp(writer);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(writer.Statistic.SplitFiles, (std::vector<String>{name(first), name(second), name(third)}));
  EXPECT_EQ(writer.RunNotes().Notes(),
            std::vector<String>{u"The records went into 3 files: " + name(first) + u", " + name(second) + u", " +
                                name(third) + u"."});
  EXPECT_EQ(PythonRows(first, "utf-8-sig"), "[[\"1\", \"a\", \"1\"], [\"2\", \"b\", \"2\"]]");
  EXPECT_EQ(PythonRows(second, "utf-8-sig"), "[[\"3\", \"c\", \"3\"], [\"4\", \"d\", \"4\"]]");
  EXPECT_EQ(PythonRows(third, "utf-8-sig"), "[[\"5\", \"e\", \"5\"]]");
  EXPECT_EQ(ReadBytes(beyond), "the user's own\r\n");
  // One file is no split: nothing to name beyond the headline.
  ds.First();
  TRODirezaToText single;
  setUp(single);
  single.RowsPerFile = 10;
  single.Execute();
  EXPECT_TRUE(single.RunNotes().Empty());
}

// A split run that stops early keeps the parts it finished and names them:
// canceled in its third part, or refused the third part's file, the first
// two are whole (Python's csv reads them) and the third is not there.
TEST_F(TextWriterTest, ASplitRunThatStopsNamesThePartsItKept) {
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}, {2, u"b", 2}, {3, u"c", 3}, {4, u"d", 4}, {5, u"e", 5}, {6, u"f", 6}});
  const fs::path first = dir / "stop.txt", second = dir / "stop001.txt", third = dir / "stop002.txt";
  const auto name = [](const fs::path& path) { return Utf8ToString(path.string()); };
  const String kept = u"Before the run stopped, the records went into 2 files, which are kept: " + name(first) +
                      u", " + name(second) + u".";
  struct Case {
    const char* What;
    bool Cancel;
    TSMEResult Result;
  };
  for (const Case& c : {Case{"canceled in the third part", true, erCanceled},
                        Case{"the third part's file refused", false, erFailed}}) {
    SCOPED_TRACE(c.What);
    for (const fs::path& file : {first, second, third}) fs::remove(file);
    ds.First();
    TRODirezaToText writer;
    Prepare(writer, ds, first);
    writer.CharacterSet = csUTF8;
    writer.Separator = u",";
    writer.RowsPerFile = 2;
    if (c.Cancel)
      writer.OnProgress = [](TSMECustomBaseComponent*, Integer written, Integer, bool& abort) {
        abort = written == 5;
      };
    else
      writer.OnGetFileName = [&](TSMECustomBaseComponent*, Integer part, String& file) {
        // No folder can be made where a file stands.
        if (part == 2) file = name(first / "stop002.txt");
      };
    if (c.Cancel)
      writer.Execute();
    else
      EXPECT_ANY_THROW(writer.Execute());
    EXPECT_EQ(writer.Statistic.Result, c.Result);
    EXPECT_EQ(writer.KeptSplitFilesNote(), kept);
    // Two parts are the user's files now: a wizard does not offer the run
    // again as if nothing had been written.
    if (!c.Cancel) {
      EXPECT_FALSE(writer.Statistic.NothingWritten);
    }
    if (c.Cancel) {
      EXPECT_EQ(writer.RunNotes().Notes(), std::vector<String>{kept});
    }
    EXPECT_EQ(PythonRows(first, "utf-8-sig"), "[[\"1\", \"a\", \"1\"], [\"2\", \"b\", \"2\"]]");
    EXPECT_EQ(PythonRows(second, "utf-8-sig"), "[[\"3\", \"c\", \"3\"], [\"4\", \"d\", \"4\"]]");
    EXPECT_FALSE(fs::exists(third));
  }
}

TEST_F(TextWriterTest, ClipboardIgnoresRowsPerFileAndMakesNoFile) {
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}, {2, u"b", 2}, {3, u"c", 3}});
  auto previous = SetClipboard(std::make_unique<TMemoryClipboard>());
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  TRODirezaToClipboard writer;
  Prepare(writer, ds, fs::path());
  writer.FileName.clear();
  writer.RowsPerFile = 1;
  writer.AddTitle = true;
  writer.Execute();
  fs::current_path(cwd);
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(StringToUtf8(Clipboard().GetUnicodeText()), "ID\tNAME\tPRICE\r\n1\ta\t1\r\n2\tb\t2\r\n3\tc\t3\r\n");
  EXPECT_TRUE(fs::is_empty(dir)) << "no split file in the working folder";
  SetClipboard(std::move(previous));
}

}  // namespace text_writer_test
