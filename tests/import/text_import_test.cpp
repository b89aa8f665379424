/*
 * Tests the text importer: the line loader (LoadTextFromStream, LoadClipboard), the unit finder
 * FindEitherUnit, field splitting, column detection, type scanning and full runs into a
 * destination table. Helpers build in-memory streams from raw bytes or hand-encoded UTF-16.
 * ReadRows drives a reader through BeforeImport, GoFirst, NeedMore, LoadRecord, GetFieldValue,
 * GoNext and AfterImport. Detection tests call BeforeImport, DetectAutoMapping and AfterImport in
 * that order, with a stream in DataStream or a file name set. Many cases repeat with tiny block
 * sizes and a stream that yields few bytes per read, so that edges fall inside characters,
 * separators and quoted fields.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Clipboard.h"
#include "tests/db/TestDataSet.h"
#include "tests/import/import_fixture.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace text_import_test {

namespace {

using Rows = std::vector<std::vector<String>>;

// A stream holding the bytes, positioned at offset.
std::unique_ptr<TMemoryStream> BytesStream(const std::string& bytes, Int64 offset = 0) {
  // The read position is set only after the write, to offset, so reading starts there;
  // StreamThatDoesNotStartAtZeroReadsToItsEnd passes the length of a junk prefix the reader must
  // never see.
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  stream->SetPosition(offset);
  return stream;
}

// Writes the two mark bytes, then each UTF-16 unit low byte first; units are copied as they stand,
// so a character beyond the basic plane goes out as its two surrogate units. Example: u"a" gives
// FF FE 61 00.
std::string Utf16LE(StringView text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Drives the reader as the run does and reads the named columns of every
// row it serves.
Rows ReadRows(TRADerevuFromText& reader, const std::vector<String>& columns) {
  Rows rows;
  // GetFieldValue takes the column name as a Variant, so each name is converted once here rather
  // than once per row.
  const std::vector<Variant> names(columns.begin(), columns.end());
  // BeforeImport must come first: it opens the source, and for a missing file it throws
  // EFOpenError, as SettingsChecksAndFilters shows.
  reader.BeforeImport();
  reader.GoFirst();
  // NeedMore stays true while rows remain in the window that RowFirst and RowLast set; a row that
  // fails to load fails the EXPECT but the loop still goes on.
  while (reader.NeedMore()) {
    EXPECT_TRUE(reader.LoadRecord());
    std::vector<String> row;
    row.reserve(names.size());
    for (const Variant& name : names) {
      Variant value;
      // A name that matches no field of the row gives an empty value; names such as "Text3-5" or
      // "Other" are read here as well.
      reader.GetFieldValue(name, value);
      row.push_back(value.AsString());
    }
    rows.push_back(std::move(row));
    reader.GoNext();
  }
  // AfterImport closes what BeforeImport opened; the tests call it even after BeforeImport threw.
  reader.AfterImport();
  return rows;
}

Rows ReadStream(TRADerevuFromText& reader, TStream& stream, const std::vector<String>& columns) {
  // The reader only points at the stream; the pointer is cleared afterwards so the reader never
  // holds a stream the caller is about to destroy.
  reader.DataStream = &stream;
  Rows rows = ReadRows(reader, columns);
  reader.DataStream = nullptr;
  return rows;
}

// The lines the loader cuts from ANSI text.
std::vector<String> LoadLines(const std::string& bytes, const TTextLoadOptions& options) {
  // Calls the loader directly, with no reader; the captions line chosen by options.FieldNamesRow
  // is dropped, so tests that need every line as data set FieldNamesRow to 0.
  auto stream = BytesStream(bytes);
  String captions;
  TTextLines lines;
  LoadTextFromStream(options, captions, lines, *stream);
  std::vector<String> out;
  for (Integer i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i));
  return out;
}

// The reader's default names for delimited fields: FieldN reads the Nth field, counted from 1.
const std::vector<String> kThree = {u"Field1", u"Field2", u"Field3"};

// The data rows every fixture file must yield: letters beyond ASCII, a delimiter and doubled
// qualifiers inside values, a quoted CR LF and empty values.
const Rows kFixtureRows = {{u"1", u"Čebelica Šumi", u"plain"},
                           {u"2", u"comma, inside", u"says \"hi\""},
                           {u"3", u"two\r\nlines", u""},
                           {u"4", u"", u"žep €"}};

}  // namespace

TEST(TextImportTest, CsvModuleFilesReadAlikeInEveryEncoding) {
  struct Case {
    const char16_t* file;
    WideChar delimiter;
    WideChar qualifier;
  };
  // The same rows stored in several encodings, and once with semicolon and apostrophe; no case
  // names the encoding, so the reader must find it itself.
  for (const Case& c : {Case{u"fixtures/rows_utf8.csv", u',', u'"'}, Case{u"fixtures/rows_utf16le.csv", u',', u'"'},
                        Case{u"fixtures/rows_utf16be.csv", u',', u'"'}, Case{u"fixtures/rows_cp1250.csv", u',', u'"'},
                        Case{u"fixtures/rows_semicolon.csv", u';', u'\''}}) {
    SCOPED_TRACE(StringToUtf8(c.file));
    TRADerevuFromText reader;
    reader.SetSourceFileName(c.file);
    reader.SetFieldDelimiterCustom(c.delimiter);
    reader.SetTextQualifierCustom(c.qualifier);
    // RowFirst 2 keeps the names line out of the data, yet Captions() still returns it raw, joined
    // by the case's own delimiter.
    reader.SetRowFirst(2);
    EXPECT_EQ(ReadRows(reader, kThree), kFixtureRows);
    EXPECT_EQ(reader.Captions(), String(u"id") + c.delimiter + u"name" + c.delimiter + u"note");

    // The names row lies before the data: its fields name the columns.
    reader.BeforeImport();
    // Detection names each column from the names row, while Caption keeps the FieldN name the
    // value is read by.
    reader.DetectAutoMapping();
    ASSERT_EQ(reader.Columns().Count(), 3);
    EXPECT_EQ(reader.Columns()[1].FieldName, u"name");
    EXPECT_EQ(reader.Columns()[1].Caption, u"Field2");
    reader.AfterImport();
  }
}

// Lines are cut and split where the first of two units stands, found
// sixteen, then eight, then one unit a step: from every start, with the unit
// at every place (or nowhere), the place found is the first, on both sides
// of each seam between those steps.
TEST(TextImportTest, TheFirstOfTwoUnitsIsFoundAcrossEveryStep) {
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      for (const char16_t unit : {u',', u'\n'}) {
        String text(n, u'x');
        // When at equals n no unit is placed, and the finder must return n, the end.
        if (at < n) text[at] = unit;
        // A second match behind the first must not be the one found.
        if (at + 3 < n) text[at + 3] = unit == u',' ? u'\n' : u',';
        for (size_t from = 0; from <= n; ++from) {
          // From at or before the first unit, that unit is found; past it, the second one three
          // places on, if it fits; else n. Example: n 10, at 2, from 4 gives 5.
          const size_t expected = from <= at ? at : (from <= at + 3 && at + 3 < n ? at + 3 : n);
          // FindEitherUnit looks in [from, n) for either unit and returns the first place found,
          // or n when there is none.
          ASSERT_EQ(FindEitherUnit(text.data(), from, n, u',', u'\n'), expected)
              << "length " << n << ", unit at " << at << ", from " << from;
        }
      }
    }
  }
}

TEST(TextImportTest, LineSplittingFollowsSeparatorsAndQualifiers) {
  struct Case {
    const char* name;
    std::string text;
    String separator;
    std::vector<String> lines;
  };
  // Each case is loaded as ANSI bytes with a comma delimiter and no names row; a qualifier opens a
  // field only at line start or right after a delimiter, and a doubled one keeps the field open.
  const std::vector<Case> cases = {
      {"LF text with CR LF separator is cut at LF", "a\nb\nc", u"\r\n", {u"a", u"b", u"c"}},
      {"a quoted CR LF does not make LF text CR LF", "\"x\r\ny\"\nb\n", u"\r\n", {u"\"x\r\ny\"", u"b"}},
      {"a quoted LF in CR LF text stays", "\"a\nb\",c\r\nd\ne", u"\r\n", {u"\"a\nb\",c", u"d\ne"}},
      {"separator inside qualifiers stays", "\"a\r\nb\",c\r\nd", u"\r\n", {u"\"a\r\nb\",c", u"d"}},
      {"a qualifier inside a field opens nothing", "x\\\"y\r\nz", u"\r\n", {u"x\\\"y", u"z"}},
      {"inch mark in an unquoted value", "12\" pizza,1\r\nb\r\nc", u"\r\n", {u"12\" pizza,1", u"b", u"c"}},
      {"backslash before the closing qualifier", "\"C:\\t\\\",1\r\nb\r\nc", u"\r\n",
       {u"\"C:\\t\\\",1", u"b", u"c"}},
      {"a doubled qualifier keeps the field open", "\"a\"\"\r\nb\",c\r\nd", u"\r\n", {u"\"a\"\"\r\nb\",c", u"d"}},
      {"a qualifier after the delimiter opens", "a,\"b\r\nc\"\r\nd", u"\r\n", {u"a,\"b\r\nc\"", u"d"}},
      {"unbalanced qualifier takes the rest", "\"a\r\nb\r\nc", u"\r\n", {u"\"a\r\nb\r\nc"}},
      {"trailing SUB and ESC are dropped", "a\r\nb\x1a\x1b", u"\r\n", {u"a", u"b"}},
      {"one trailing separator makes no line", "a\r\n", u"\r\n", {u"a"}},
      {"two trailing separators make one", "a\r\n\r\n", u"\r\n", {u"a", u""}},
      {"custom separator", "a||b||c", u"||", {u"a", u"b", u"c"}},
      {"empty separator: whole text", "a\r\nb", u"", {u"a\r\nb"}},
      {"empty text", "", u"\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextLoadOptions options;
    options.RecordSeparator = c.separator;
    options.FieldDelimiter = u',';
    options.FieldNamesRow = 0;
    EXPECT_EQ(LoadLines(c.text, options), c.lines);
    // The same cut whatever the block edges.
    options.BlockSize = 3;
    EXPECT_EQ(LoadLines(c.text, options), c.lines);
  }

  // With no separator and FixedLineLength 10, 25 bytes give two full records and a 5-byte rest.
  TTextLoadOptions fixedLength;
  fixedLength.RecordSeparator = u"";
  fixedLength.FixedLineLength = 10;
  EXPECT_EQ(LoadLines(std::string(25, 'x'), fixedLength),
            (std::vector<String>{String(10, u'x'), String(10, u'x'), String(5, u'x')}));
}

TEST(TextImportTest, RowWindowCountsSkippedBlankLines) {
  TTextLoadOptions options;
  options.SkipEmpty = true;
  // The spaces-only line still counts as row 2 although it is skipped: row 3 is x, so three lines
  // remain; had it not been counted, the data would start at y.
  options.FirstRow = 3;
  options.FieldNamesRow = 1;
  String captions;
  TTextLines lines;
  auto stream = BytesStream("h\r\n  \r\nx\r\ny\r\nz");
  LoadTextFromStream(options, captions, lines, *stream);
  EXPECT_EQ(captions, u"h");
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Line(0), u"x");

  // RowLast bounds the rows the reader serves.
  TRADerevuFromText reader;
  reader.SetFieldDelimiterCustom(u',');
  // RowFirst 2 and RowLast 3 are 1-based and inclusive: of a to e the reader serves only b and c.
  reader.SetRowFirst(2);
  reader.SetRowLast(3);
  auto five = BytesStream("a\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(ReadStream(reader, *five, {u"Field1"}), (Rows{{u"b"}, {u"c"}}));
}

TEST(TextImportTest, PreviewReadsFewLinesAndBytes) {
  TTextLoadOptions options;
  options.Preview = true;
  // PreviewRows 2 stops after two lines although four are there.
  options.PreviewRows = 2;
  EXPECT_EQ(LoadLines("a\r\nb\r\nc\r\nd", options), (std::vector<String>{u"a", u"b"}));
  // About 4 KB per previewed line: a long first line is cut.
  options.PreviewRows = 1;
  // 20000 bytes with no separator and one preview row: the line comes back cut rather than
  // dropped.
  const std::vector<String> lines = LoadLines(std::string(20000, 'x'), options);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 4096u);
}

TEST(TextImportTest, FieldValuesOfDelimitedLines) {
  struct Case {
    std::string line;
    std::vector<String> columns;
    std::vector<String> values;
  };
  // Traced: a doubled qualifier inside qualifiers gives one, so six quotes give two; an unquoted
  // value keeps its quotes as they are; a qualifier followed by text stays as text (ab"cd); an
  // unclosed qualifier takes the rest of the line, delimiter included; Field9 past the last field
  // and Field0 or Fieldx give empty, Other returns its own name and Text the whole line.
  const std::vector<Case> cases = {
      {"a,,b", kThree, {u"a", u"", u"b"}},
      {"a,b,", kThree, {u"a", u"b", u""}},
      {",a", {u"Field1", u"Field2"}, {u"", u"a"}},
      {"\"x,y\",z", {u"Field1", u"Field2"}, {u"x,y", u"z"}},
      {"\"a\"\"b\"", {u"Field1"}, {u"a\"b"}},
      {"\"\"\"\"", {u"Field1"}, {u"\""}},
      {"\"\"\"\"\"\"", {u"Field1"}, {u"\"\""}},
      {"\"x,\",y", {u"Field1", u"Field2"}, {u"x,", u"y"}},
      {"\"C:\\t\\\",b", {u"Field1", u"Field2"}, {u"C:\\t\\", u"b"}},
      {"12\" pizza,a\"\"b", {u"Field1", u"Field2"}, {u"12\" pizza", u"a\"\"b"}},
      {"\"ab\"cd,e", {u"Field1", u"Field2"}, {u"ab\"cd", u"e"}},
      {"\"open, never closed", {u"Field1", u"Field2"}, {u"open, never closed", u""}},
      {"\"\",\"\"", {u"Field1", u"Field2"}, {u"", u""}},
      {"a,b,c", {u"Field9", u"Field0", u"Fieldx", u"Other", u"Text"}, {u"", u"", u"", u"Other", u"a,b,c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh reader per line, with only the delimiter set; the cases show that the default
    // qualifier is the double quote.
    TRADerevuFromText reader;
    reader.SetFieldDelimiterCustom(u',');
    auto stream = BytesStream(c.line);
    EXPECT_EQ(ReadStream(reader, *stream, c.columns), Rows{c.values});
  }
}

TEST(TextImportTest, LongFieldImportsWhole) {
  // A 30000-character quoted field, far beyond the 4096 preview cut, comes through whole, and the
  // field after it keeps its place.
  const std::string big(30000, 'w');
  TRADerevuFromText reader;
  reader.SetFieldDelimiterCustom(u',');
  auto stream = BytesStream("a,\"" + big + "\",b\r\nc,d,e");
  const Rows rows = ReadStream(reader, *stream, kThree);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], String(30000, u'w'));
  EXPECT_EQ(rows[0][2], u"b");
}

TEST(TextImportTest, StreamThatDoesNotStartAtZeroReadsToItsEnd) {
  const std::string junk = "JUNK!";
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"UTF-16", Utf16LE(u"a,b\r\nc,d\r\nlast,row")},
                        Case{"UTF-8", "\xEF\xBB\xBF" "a,b\r\nc,d\r\nlast,row"},
                        Case{"ANSI", "a,b\r\nc,d\r\nlast,row"}}) {
    SCOPED_TRACE(c.name);
    TRADerevuFromText reader;
    reader.SetFieldDelimiterCustom(u',');
    // The stream is positioned past the five junk bytes, so the encoding mark, where there is one,
    // sits at the position rather than at zero; all three rows, the last one without a separator,
    // must be read.
    auto stream = BytesStream(junk + c.text, static_cast<Int64>(junk.size()));
    EXPECT_EQ(ReadStream(reader, *stream, {u"Field1", u"Field2"}),
              (Rows{{u"a", u"b"}, {u"c", u"d"}, {u"last", u"row"}}));
  }
}

TEST(TextImportTest, EncodingEdgeCases) {
  TTextLoadOptions options;
  options.FieldNamesRow = 0;
  // A doubled UTF-8 mark is skipped as well; an odd UTF-16 byte holds nothing.
  EXPECT_EQ(LoadLines("\xEF\xBB\xBF\xEF\xBB\xBF\xC4\x8D", options), std::vector<String>{u"č"});
  EXPECT_EQ(LoadLines(Utf16LE(u"ab") + "x", options), std::vector<String>{u"ab"});
  // EF BB without BF is no mark: ANSI text.
  EXPECT_EQ(LoadLines("\xEF\xBBz", options).at(0).back(), u'z');
  // A UTF-8 sequence cut by the block size still decodes: 3 MB of "č".
  std::string many;
  // 1,500,000 two-byte sequences make 3,000,000 bytes; whatever the block size, none may be lost
  // or split into two characters.
  for (int i = 0; i < 1500000; ++i) many += "\xC4\x8D";
  const std::vector<String> lines = LoadLines("\xEF\xBB\xBF" + many + "\r\n", options);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], String(1500000, u'č'));
}

TEST(TextImportTest, FixedWidthColumnsAndBreaks) {
  TRADerevuFromText reader;
  // Fixed mode with no delimiter or qualifier: values are taken by character ranges of the line.
  reader.SetFixed(true);
  reader.SetFieldDelimiter(fdNone);
  reader.SetTextQualifier(tqNone);
  auto stream = BytesStream("abcdefg");
  // Fixed-width lines have no delimited fields: "Field1" is empty.
  EXPECT_EQ(ReadStream(reader, *stream, {u"Text3-5", u"Text1-0", u"Text", u"Field1", u"Other"}),
            (Rows{{u"cde", u"", u"abcdefg", u"", u"Other"}}));

  // Breaks come from the destination's display widths.
  TTestDataSet ds;
  // Display widths 3 and 4 make ranges 1-3 and 4-7, whose ends, 3 and 7, the bounds must hold.
  ds.FieldDefs().Add(u"A", ftString, 3);
  ds.FieldDefs().Add(u"B", ftString, 4);
  ds.Open();
  ds.Fields()[0]->SetDisplayWidth(3);
  ds.Fields()[1]->SetDisplayWidth(4);
  TFieldBoundsList bounds;
  FillFields(&ds, true, 0, 0, u"abcdefg", bounds);
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_EQ(bounds[0].End, 3);
  EXPECT_EQ(bounds[1].End, 7);
  // With no dataset there are no widths, and the list left over from the call above is emptied.
  FillFields(nullptr, true, 0, 0, u"abcdefg", bounds);
  EXPECT_TRUE(bounds.empty());

  // Detected from the names line: ranges and widths.
  reader.SetDataSet(&ds);
  reader.SetRowFirst(2);
  auto named = BytesStream("abcdefg\r\n1234567");
  reader.DataStream = named.get();
  reader.BeforeImport();
  reader.DetectAutoMapping();
  ASSERT_EQ(reader.Columns().Count(), 2);
  EXPECT_EQ(reader.Columns()[0].Caption, u"Text1-3");
  EXPECT_EQ(reader.Columns()[0].FieldName, u"abc");
  EXPECT_EQ(reader.Columns()[1].Caption, u"Text4-7");
  EXPECT_EQ(reader.Columns()[1].Size, 4);
  reader.AfterImport();
  reader.DataStream = nullptr;
}

TEST(TextImportTest, ColumnsOfAFilledDestinationMapInOrder) {
  // With the names row as the first data row, each column stands for a
  // destination field; the mapping must read the source fields in order.
  TTestDataSet ds;
  AddImportFields(ds);
  ds.Open();
  TRADerevuFromText reader;
  reader.SetDataSet(&ds);
  reader.SetFieldDelimiterCustom(u',');
  auto stream = BytesStream("1,Ana\r\n2,Bor");
  reader.DataStream = stream.get();
  reader.BeforeImport();
  reader.DetectAutoMapping();
  // Columns2Mapping writes one DEST=SOURCE line per column into Mappings, destination fields in
  // dataset order and source fields FieldN by position.
  reader.Columns2Mapping();
  EXPECT_EQ(reader.Mappings().Get(0), u"ID=Field1");
  EXPECT_EQ(reader.Mappings().Get(1), u"NAME=Field2");
  EXPECT_EQ(reader.Mappings().Get(2), u"First Name=Field3");
  reader.AfterImport();
  reader.DataStream = nullptr;
}

TEST(TextImportTest, TypeScanGuessesColumnTypes) {
  TRADerevuFromText reader;
  reader.SetFieldDelimiterCustom(u';');
  // MaxScanRows bounds how many data rows the type scan inspects; 5 covers both rows here.
  reader.SetMaxScanRows(5);
  // The scan parses with these formats: decimal comma, Yes and No, and day.month.year with
  // four-digit years.
  reader.DataFormats().SetDecimalSeparator(u',');
  reader.DataFormats().SetBooleanTrue(u"Yes");
  reader.DataFormats().SetBooleanFalse(u"No");
  reader.DataFormats().SetDateOrder(doDMY);
  reader.DataFormats().SetDateSeparator(u'.');
  reader.DataFormats().SetFourDigitYear(true);
  // The semicolon delimiter keeps 1,5 in one field.
  auto stream = BytesStream("n;r;b;d;t\r\n1;1,5;Yes;01.02.2020;x\r\n2;2;No;03.04.2021;y\r\n");
  reader.DataStream = stream.get();
  reader.BeforeImport();
  reader.DetectAutoMapping();
  ASSERT_EQ(reader.Columns().Count(), 5);
  EXPECT_EQ(reader.Columns()[0].DataType, itInteger);
  EXPECT_EQ(reader.Columns()[1].DataType, itFloat);  // a later integer does not narrow it
  EXPECT_EQ(reader.Columns()[2].DataType, itBoolean);
  EXPECT_EQ(reader.Columns()[3].DataType, itDateTime);
  EXPECT_EQ(reader.Columns()[4].DataType, itString);
  reader.AfterImport();
  reader.DataStream = nullptr;
}

// Headings given twice name distinct fields; each column still reads its
// own values.
TEST(TextImportTest, RepeatedHeadingsNameDistinctFields) {
  TRADerevuFromText reader;
  reader.SetFieldDelimiterCustom(u',');
  reader.SetRowFieldNames(1);
  reader.SetRowFirst(2);
  // The names a, A and a clash without regard to case, so the second and third get the suffixes _2
  // and _3.
  auto stream = BytesStream("a,A,a\r\n1,2,3\r\n");
  reader.DataStream = stream.get();
  reader.BeforeImport();
  reader.DetectAutoMapping();
  std::vector<String> names, sources;
  for (int c = 0; c < reader.Columns().Count(); ++c) {
    names.push_back(reader.Columns()[c].FieldName);
    // Captions hold the source names each column is read by.
    sources.push_back(reader.Columns()[c].Caption);
  }
  reader.AfterImport();
  EXPECT_EQ(names, (std::vector<String>{u"a", u"A_2", u"a_3"}));
  // Detection moved the stream; rewinding lets the same stream be read again as data.
  stream->SetPosition(0);
  const Rows rows = ReadStream(reader, *stream, sources);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (std::vector<String>{u"1", u"2", u"3"}));
}

TEST(TextImportTest, SettingsChecksAndFilters) {
  TRADerevuFromText reader;
  // A new reader has a default file name and the text table type.
  EXPECT_EQ(reader.SourceFileName(), u"RADerevu.CSV");
  EXPECT_EQ(reader.TableType(), teText);
  // The text reader guesses column types; the engine alone does not.
  EXPECT_TRUE(reader.ProcessRowsForColumnTypes());
  EXPECT_FALSE(TRADerevuBaseComponent().ProcessRowsForColumnTypes());
  String missing;
  // NotDefined reports the first missing required setting, DataSet before SourceFileName, and an
  // empty file name counts as missing.
  EXPECT_TRUE(reader.NotDefined(missing));
  EXPECT_EQ(missing, u"DataSet");
  TTestDataSet ds;
  reader.SetDataSet(&ds);
  reader.SetSourceFileName(u"");
  EXPECT_TRUE(reader.NotDefined(missing));
  EXPECT_EQ(missing, u"SourceFileName");
  // Pairs of description and pattern, all joined by bars, ending with all files.
  EXPECT_EQ(reader.FillFileFilters(),
            u"Comma-delimited file (*.csv)|*.CSV|Text file (*.txt)|*.TXT|Data file (*.dat)|*.DAT|"
            u"Text file (*.prn)|*.PRN|Tabular file (*.tab)|*.TAB|ASCII file (*.asc)|*.ASC|All files (*.*)|*.*");

  // A missing file is the platform's open error.
  reader.SetSourceFileName(u"fixtures/no_such_file.csv");
  // BeforeImport lets the open error through; AfterImport is still called after the throw.
  EXPECT_THROW(reader.BeforeImport(), EFOpenError);
  reader.AfterImport();
}

TEST(TextImportTest, RunSetUpHonoursRegionalFormats) {
  // A copy of the global formats with a decimal comma, installed by the guard for this test.
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = u',';
  FormatSettingsGuard guard(settings);
  TRADerevuFromText reader;
  reader.DataFormats().SetDecimalSeparator(u'.');
  // With UseRegionalSettings set, BeforeImport replaces the reader's own '.' with the regional
  // ','.
  reader.DataFormats().SetUseRegionalSettings(true);
  // A pause asked for before the run must be cleared by BeforeImport.
  reader.PauseImport();
  auto stream = BytesStream("a");
  reader.DataStream = stream.get();
  reader.BeforeImport();
  EXPECT_EQ(reader.DataFormats().DecimalSeparator(), u',');
  EXPECT_FALSE(reader.PausedProcess);
  reader.AfterImport();
  reader.DataStream = nullptr;
}

TEST(TextImportTest, ClipboardKeepsEveryCharacter) {
  // Holds a Greek letter, a Latin letter with caron and an emoji beyond the basic plane, which
  // takes two units.
  Clipboard().SetUnicodeText(u"a,λ\r\nč,😀");
  TRADerevuFromClipboard reader;
  reader.SetFieldDelimiterCustom(u',');
  // RowFirst 1 skips nothing, so both lines come out as data.
  reader.SetRowFirst(1);
  EXPECT_EQ(ReadRows(reader, {u"Field1", u"Field2"}), (Rows{{u"a", u"λ"}, {u"č", u"😀"}}));
  // The clipboard reader runs without leaving a stream in DataStream.
  EXPECT_EQ(reader.DataStream, nullptr);

  String captions;
  TTextLines lines;
  TTextLoadOptions options;
  // With default options LoadClipboard takes the first line as the captions.
  LoadClipboard(options, captions, lines);
  EXPECT_EQ(captions, u"a,λ");
  // Empties the clipboard so that no later test finds this text.
  Clipboard().SetUnicodeText(u"");
}

namespace {

// A stream that hands over at most a few bytes a read.
class TTrickleStream : public TMemoryStream {
 public:
  // piece is the most bytes a single Read returns; 1 makes reads stop inside characters and
  // separators.
  explicit TTrickleStream(Int64 piece) : FPiece(piece) {}
  // Only Read is limited, so the loader must keep reading until it receives nothing.
  Int64 Read(void* buffer, Int64 count) override { return TMemoryStream::Read(buffer, std::min(count, FPiece)); }

 private:
  Int64 FPiece;
};

// The mirror of Utf16LE: the mark bytes in the other order, then each unit high byte first.
std::string Utf16BE(StringView text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// Like LoadLines, but on a given stream, and it returns the captions; options is taken by value so
// one set can serve many calls.
std::vector<String> LinesOf(TStream& stream, TTextLoadOptions options, String& captions) {
  TTextLines lines;
  LoadTextFromStream(options, captions, lines, stream);
  std::vector<String> out;
  for (Integer i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i));
  return out;
}

}  // namespace

TEST(TextImportTest, BlockEdgesCutNoCharacterSeparatorOrQualifiedLine) {
  // Two-, three- and four-byte UTF-8 characters, a quoted line break, a
  // doubled qualifier, a trailing SUB and separators wherever a small block
  // cuts them.
  const String text = u"id,name\r\n1,\"Čebelica,\r\nŠumi\"\r\n2,€ and 😀\r\n\r\n3,\"say \"\"hi\"\"\"\r\nlast\x1a";
  // With FirstRow 2 the names line goes to captions; the blank line stays as an empty line, the
  // quoted CR LF and the doubled qualifiers stay in their lines, and the last line loses its SUB.
  const std::vector<String> expected = {u"1,\"Čebelica,\r\nŠumi\"", u"2,€ and 😀", u"", u"3,\"say \"\"hi\"\"\"",
                                        u"last"};
  struct Encoding {
    const char* name;
    std::string bytes;
  };
  const std::vector<Encoding> encodings = {{"UTF-8", "\xEF\xBB\xBF" + StringToUtf8(text)},
                                           {"UTF-8, mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + StringToUtf8(text)},
                                           {"UTF-16LE", Utf16LE(text)},
                                           {"UTF-16BE", Utf16BE(text)}};
  for (const Encoding& encoding : encodings) {
    // Blocks of 1 to 7 bytes put edges inside every multibyte character and the two-unit
    // separator; 64 bytes and 1 MB leave few or no edges.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}, size_t{1} << 20}) {
      // Read pieces of 1 and 3 bytes cut the input apart from the blocks, while a piece of 1 << 30
      // reads everything at once.
      for (Int64 piece : {Int64{1}, Int64{3}, Int64{1} << 30}) {
        SCOPED_TRACE(std::string(encoding.name) + " block " + std::to_string(block) + " piece " +
                     std::to_string(piece));
        TTrickleStream stream(piece);
        stream.WriteBuffer(encoding.bytes.data(), static_cast<Int64>(encoding.bytes.size()));
        stream.SetPosition(0);
        TTextLoadOptions options;
        options.BlockSize = block;
        options.FieldDelimiter = u',';
        options.FirstRow = 2;
        String captions;
        EXPECT_EQ(LinesOf(stream, options, captions), expected);
        EXPECT_EQ(captions, u"id,name");
      }
    }
  }

  // ANSI bytes (code page 1250) and fixed-length records across blocks.
  for (size_t block : {size_t{1}, size_t{4}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    // Neither high byte starts a valid UTF-8 sequence here, so the text is read in the code page,
    // and must be at every block size.
    auto ansi = BytesStream("a\xE8\r\nb\x8A\r\n");
    TTextLoadOptions options;
    options.BlockSize = block;
    options.FieldNamesRow = 0;
    String captions;
    EXPECT_EQ(LinesOf(*ansi, options, captions), (std::vector<String>{u"a\u010D", u"b\u0160"}));
    auto fixed = BytesStream(std::string(25, 'x'));
    // options is reused, so this pass keeps its BlockSize and FieldNamesRow 0.
    options.RecordSeparator = u"";
    options.FixedLineLength = 10;
    EXPECT_EQ(LinesOf(*fixed, options, captions),
              (std::vector<String>{String(10, u'x'), String(10, u'x'), String(5, u'x')}));
  }
}

// Text is decoded a few thousand characters at a time: lines far longer
// than that, with characters beyond ASCII on and around every such edge
// (and on the edges of odd-sized blocks), come out whole in each encoding.
TEST(TextImportTest, LongLinesDecodeWholeInEveryEncoding) {
  std::vector<String> expected;
  String text;
  for (int line = 0; line < 6; ++line) {
    String value;
    // Line lengths run from 5000 to 9985 in steps of 997; č stands where k mod 4093 is below 3 or
    // k mod 4096 is below 2, putting non-ASCII units on and beside multiples of 4096 and drifting
    // across other edges.
    for (int k = 0; k < 5000 + line * 997; ++k) value += (k % 4093 < 3 || k % 4096 < 2) ? u'\u010D' : static_cast<char16_t>(u'a' + k % 26);
    expected.push_back(value);
    text += value + u"\r\n";
  }
  std::string ansi;
  // The ANSI copy writes č as one code page byte; all else is ASCII.
  for (char16_t c : text) ansi += c == u'\u010D' ? '\xE8' : static_cast<char>(c);
  struct Encoding {
    const char* name;
    std::string bytes;
  };
  // The unmarked UTF-8 copy must be recognised without a mark, and the ANSI copy must not be taken
  // for UTF-8.
  const std::vector<Encoding> encodings = {{"UTF-8", StringToUtf8(text)},
                                           {"UTF-8 with mark", "\xEF\xBB\xBF" + StringToUtf8(text)},
                                           {"UTF-16LE", Utf16LE(text)},
                                           {"UTF-16BE", Utf16BE(text)},
                                           {"ANSI", ansi}};
  for (const Encoding& encoding : encodings) {
    // The odd sizes 4097 and 8191 keep block edges off the decoding steps.
    for (size_t block : {size_t{4097}, size_t{8191}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(encoding.name) + " block " + std::to_string(block));
      auto stream = BytesStream(encoding.bytes);
      TTextLoadOptions options;
      options.BlockSize = block;
      options.FieldNamesRow = 0;
      String captions;
      EXPECT_EQ(LinesOf(*stream, options, captions), expected);
    }
  }
}

TEST(TextImportTest, RunReadsAlikeWithAnyBlockSize) {
  // Marked UTF-8 with a names row, a quoted CR LF, a delimiter inside quotes, a doubled qualifier
  // and two-byte letters.
  const std::string bytes = "\xEF\xBB\xBF" "n,t\r\n1,\"a,\r\nb\"\r\n2,čšž\r\n3,\"x\"\"y\"\r\n";
  const Rows expected = {{u"1", u"a,\r\nb"}, {u"2", u"čšž"}, {u"3", u"x\"y"}};
  for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{8}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    // Two bytes a read split each two-byte letter or separator that starts at an odd offset.
    TTrickleStream stream(2);
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TRADerevuFromText reader;
    // SetBlockSize hands the loader's block size through the reader.
    reader.SetBlockSize(block);
    reader.SetFieldDelimiterCustom(u',');
    reader.SetRowFirst(2);
    EXPECT_EQ(ReadStream(reader, stream, {u"Field1", u"Field2"}), expected);
  }
}

namespace {

// A text reader that counts the values asked of it by name, so that a test
// sees which road the run's values took.
class TCountingTextReader : public TRADerevuFromText {
 public:
  // Counts only calls that go through this override; the direct road must make none.
  int ByName = 0;
  void GetFieldValue(const Variant& name, Variant& value) override {
    ++ByName;
    TRADerevuFromText::GetFieldValue(name, value);
  }
};

// The table's rows as text, a null as "null".
std::vector<std::vector<std::string>> TableRows(TVirtualTable& table) {
  // Walks the table from First to Eof and turns every field into UTF-8 so that rows compare as
  // plain strings.
  std::vector<std::vector<std::string>> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<std::string> row;
    for (TField* field : table.Fields()) row.push_back(field->IsNull() ? "null" : StringToUtf8(field->AsString()));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(TextImportTest, DirectColumnReadsGiveTheTableOfTheExpressionRoad) {
  TFormatSettings settings = FormatSettings;
  // The regional decimal point differs from the reader's comma, so a run that parsed with regional
  // formats would not give 1234.5.
  settings.DecimalSeparator = u'.';
  FormatSettingsGuard guard(settings);
  // Row 1 has every value; row 2 has spaces around Bor, a price of ,5, an empty date and doubled
  // qualifiers; row 3 is mostly empty; row 4 has a bad id, price, date and boolean.
  const std::string csv =
      "id;name;price;born;ok;note;big\r\n"
      "1;Ana;1.234,5;07.03.2015;True;\"a;b\";12345678901\r\n"
      "2; Bor ;,5;;False;\"say \"\"hi\"\"\";\r\n"
      ";;;31.12.1999;;  ;-3\r\n"
      "x;Cene;bad;99.99.9999;maybe;č;1\r\n";
  for (TSMITrimSpaces trim : {tsNoTrim, tsTrimLeft, tsTrimRight, tsTrimLeftRight}) {
    SCOPED_TRACE(static_cast<int>(trim));
    std::vector<std::vector<std::string>> tables[2];
    int byName[2] = {0, 0};
    Integer errors[2] = {0, 0};
    // Each road fills its own fresh table with the same reader settings; only road 1 sets a cell
    // handler.
    for (int road = 0; road < 2; ++road) {
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 10);
      table.AddField(u"PRICE", ftFloat);
      table.AddField(u"BORN", ftDate);
      table.AddField(u"OK", ftBoolean);
      table.AddField(u"NOTE", ftMemo);
      table.AddField(u"BIG", ftLargeint);
      table.Open();
      TCountingTextReader reader;
      reader.SetAnimatedStatus(false);
      reader.SetOptions(0);
      reader.SetDataSet(&table);
      reader.SetFieldDelimiterCustom(u';');
      reader.SetRowFirst(2);
      reader.SetTrimSpaces(trim);
      // A 16-byte block puts edges inside most lines.
      reader.SetBlockSize(16);
      reader.DataFormats().SetDecimalSeparator(u',');
      reader.DataFormats().SetThousandSeparator(u'.');
      reader.DataFormats().SetDateOrder(doDMY);
      reader.DataFormats().SetDateSeparator(u'.');
      reader.DataFormats().SetFourDigitYear(true);
      for (const char16_t* line : {u"ID=Field1", u"NAME=Field2", u"PRICE=Field3", u"BORN=Field4", u"OK=Field5",
                                   u"NOTE=Field6", u"BIG=Field7"})
        reader.Mappings().Add(line);
      // A handler that changes nothing sends every value down the road of
      // expressions and events.
      if (road == 1) reader.OnGetCellParams = [](TComponent*, TField*, Variant&) {};
      auto stream = BytesStream(csv);
      reader.LoadFromStream(*stream);
      tables[road] = TableRows(table);
      byName[road] = reader.ByName;
      errors[road] = reader.Statistic().TotalErrors;
    }
    // Road 0 asked no value by name and road 1 did, yet both tables and both error counts must
    // match.
    EXPECT_EQ(byName[0], 0);
    EXPECT_GT(byName[1], 0);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(errors[0], 1);  // the row of "x", "bad" and "maybe"
    // The failed row is absent, leaving three rows.
    ASSERT_EQ(tables[0].size(), 3u);
    // 1.234,5, read with a thousand dot and a decimal comma, is 1234.5.
    EXPECT_EQ(tables[0][0][2], "1234.5");
    // The doubled qualifiers inside NOTE are undone.
    EXPECT_EQ(tables[0][1][5], "say \"hi\"");
  }
}

TEST(TextImportTest, TypeScanOnlyLoosens) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    TSMIDataType expected;
  };
  // Types only widen as rows come, from integer to float to string; a boolean or a date meeting a
  // number becomes string; empty values change nothing, and a column of empties stays string.
  const std::vector<Case> cases = {
      {"integers", {"1", "22", "-3"}, itInteger},
      {"an integer after a float stays float", {"1,5", "2"}, itFloat},
      {"a float after integers", {"1", "2", "2,5"}, itFloat},
      {"one text among integers", {"1", "1234", "abc", "5"}, itString},
      {"text first", {"abc", "1"}, itString},
      {"booleans", {"Yes", "No"}, itBoolean},
      {"boolean then integer", {"Yes", "1"}, itString},
      {"dates", {"01.02.2020", "3.4.2021"}, itDateTime},
      {"date then number", {"01.02.2020", "7"}, itString},
      {"empty values tell nothing", {"", "4", ""}, itInteger},
      {"all empty keeps the type", {"", ""}, itString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One column named v, one value per line.
    std::string csv = "v\r\n";
    for (const std::string& value : c.values) csv += value + "\r\n";
    TRADerevuFromText reader;
    reader.SetFieldDelimiterCustom(u';');
    // 100 scan rows reach every value.
    reader.SetMaxScanRows(100);
    reader.DataFormats().SetDecimalSeparator(u',');
    reader.DataFormats().SetBooleanTrue(u"Yes");
    reader.DataFormats().SetBooleanFalse(u"No");
    reader.DataFormats().SetDateOrder(doDMY);
    reader.DataFormats().SetDateSeparator(u'.');
    reader.DataFormats().SetFourDigitYear(true);
    auto stream = BytesStream(csv);
    reader.DataStream = stream.get();
    reader.BeforeImport();
    reader.DetectAutoMapping();
    ASSERT_EQ(reader.Columns().Count(), 1);
    EXPECT_EQ(reader.Columns()[0].DataType, c.expected);
    reader.AfterImport();
    reader.DataStream = nullptr;
  }
}

TEST(TextImportTest, LinuxCsvReadsAsWritten) {
  // Python's csv module, every value quoted, UTF-8 without a mark, LF ends,
  // read with the CR LF separator and the comma.
  TRADerevuFromText reader;
  reader.SetSourceFileName(u"fixtures/tricky_lf.csv");
  reader.SetFieldDelimiterCustom(u',');
  reader.SetRowFirst(2);
  // LF line ends are cut although the separator is CR LF, and a quoted LF stays inside its value.
  EXPECT_EQ(ReadRows(reader, kThree), (Rows{{u"C:\\temp\\", u"1.5", u"12\" pizza"},
                                            {u"x,", u"2", u"\"\""},
                                            {u"Špela", u"3", u"a\nb"},
                                            {u"\"", u"4", u"end"}}));

  // The type scan starts at the first data row: its 1.5 makes the column
  // a float, and the widest name sets the width.
  reader.DataFormats().SetDecimalSeparator(u'.');
  reader.SetMaxScanRows(10);
  reader.BeforeImport();
  reader.DetectAutoMapping();
  ASSERT_EQ(reader.Columns().Count(), 3);
  EXPECT_EQ(reader.Columns()[1].FieldName, u"amount");
  EXPECT_EQ(reader.Columns()[1].DataType, itFloat);
  EXPECT_EQ(reader.Columns()[0].Size, 8);
  reader.AfterImport();
}

TEST(TextImportTest, UnmarkedUtf8IsRecognised) {
  TTextLoadOptions options;
  options.FieldNamesRow = 0;
  struct Case {
    const char* name;
    std::string bytes;
    String line;
  };
  // Without a mark, bytes count as UTF-8 only when a lead byte has its follower; otherwise the
  // code page decodes them.
  const std::vector<Case> cases = {
      {"UTF-8 letters", "\xC5\xA0pela", u"Špela"},
      {"code page letters stay in the code page", "\x8Apela", u"Špela"},
      {"a lead byte without its follower is no UTF-8", "\xC5pela", AnsiToString("\xC5pela")},
      {"plain ASCII", "pela", u"pela"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadLines(c.bytes, options), std::vector<String>{c.line});
  }
}

TEST(TextImportTest, LargePythonCsvRoundTrip) {
  // Skips when python3 or its csv module is not there.
  if (std::system("/usr/bin/python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // The process id keeps the temporary names apart when test runs overlap.
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("csv_round_trip_" + std::to_string(getpid()));
  // The script gets the base path and a row count and writes base.csv and base.values.
  const std::string command = "/usr/bin/python3 fixtures/csv_round_trip.py " + base.string() + " 200000";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<String> expected;
  {
    // Each record in .values is a decimal length, one byte, that many raw UTF-8 bytes and one more
    // byte; the two get() calls skip the single bytes.
    std::ifstream values(base.string() + ".values", std::ios::binary);
    size_t length = 0;
    while (values >> length) {
      values.get();
      std::string raw(length, '\0');
      values.read(raw.data(), static_cast<std::streamsize>(length));
      values.get();
      expected.push_back(Utf8ToString(raw));
    }
  }
  TRADerevuFromText reader;
  reader.SetSourceFileName(Utf8ToString(base.string() + ".csv"));
  reader.SetFieldDelimiterCustom(u',');
  reader.SetRowFirst(2);
  const Rows rows = ReadRows(reader, kThree);
  // The files are removed before the checks, so a failing check still leaves none behind.
  std::filesystem::remove(base.string() + ".csv");
  std::filesystem::remove(base.string() + ".values");
  // Three values per row: every row must have been read.
  ASSERT_EQ(rows.size() * 3, expected.size());
  size_t changed = 0;
  // Value i belongs to row i / 3, column i % 3; mismatches are counted, so a large file gives one
  // failure rather than thousands.
  for (size_t i = 0; i < expected.size(); ++i) changed += rows[i / 3][i % 3] != expected[i];
  EXPECT_EQ(changed, 0u);
}

}  // namespace text_import_test
