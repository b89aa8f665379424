// The XML source: the files of our XML writer in each dialect import as the
// CSV they were made from, a dataset packet's field list types its columns,
// and the tag names with their specification section.
#include <gtest/gtest.h>

#include <sstream>

#include "import/readers/ImportFromXML.h"
#include "tests/import/import_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/import/our_writers.h"
#include "tests/support/run_program.h"

using namespace SMI;

namespace xml_import_test {

namespace {

using TRows = std::vector<std::vector<String>>;

// Builds the tag set most tests pass. The record tag defaults to RECORD and SubNodes to false.
// RowTag is left as the type sets it, which the section test below shows written as ROW.
TSMIXMLTags Tags(const char16_t* records, const char16_t* record = u"RECORD", bool subNodes = false) {
  TSMIXMLTags tags;
  tags.RecordsTag = records;
  tags.RecordTag = record;
  tags.SubNodes = subNodes;
  return tags;
}

// Feeds text to the source through an in-memory stream instead of a file. The source reads the
// document, then RunIntoTable collects its columns and rows. A caller passes `into` to inspect the
// source afterwards, as the packet test reads its Columns. The default rowLast is the largest
// 32-bit Integer, so every record these texts hold lies within it.
TImportResult ImportXmlText(const std::string& text, const TSMIXMLTags& tags, Integer rowLast = 2147483647,
                            TRADerevuFromXML* into = nullptr) {
  TRADerevuFromXML local;
  TRADerevuFromXML& source = into != nullptr ? *into : local;
  source.SetXMLTags(tags);
  source.SetRowLast(rowLast);
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<Int64>(text.size()));
  // Write leaves the position after the text. Rewinding lets the source read from the first byte
  // instead of finding nothing left.
  stream.SetPosition(0);
  source.DataStream = &stream;
  TImportResult result = RunIntoTable(source);
  // The stream is local and dies on return, while a source passed as `into` lives on in the
  // caller. Clearing the pointer keeps it from pointing at a destroyed stream.
  source.DataStream = nullptr;
  return result;
}

// Each dialect overwrites the same temporary file. The CSV's first row holds the field names, so
// the rows expected back are the CSV from its second row on.
TEST(XmlImport, EveryDialectOfOurWriterReadsAsTheCsv) {
  const TRows csv = ReadCsv(MarkupFixture("rows.csv"));
  const auto file = std::filesystem::temp_directory_path() / ("xml_import_" + std::to_string(getpid()) + ".xml");
  // The dialects' records elements; the first two wrap each attribute
  // record in a RECORD element, read below it.
  TSMIXMLTags tags[] = {Tags(u"RECORDS", u"ROW", true), Tags(u"RECORDS", u"ROW", true), Tags(u""),
                        Tags(u"RECORDS"), Tags(u"VFPData"), Tags(u"rs:data")};
  // A rowset's rows are its own z:row elements.
  tags[5].RowTag = u"z:row";
  for (int dialect = 0; dialect < 6; ++dialect) {
    SCOPED_TRACE(dialect);
    ASSERT_TRUE(WriteXmlWithOurWriter(csv, file, dialect));
    TRADerevuFromXML source;
    source.SetXMLTags(tags[dialect]);
    source.SetSourceFileName(Utf8ToString(file.string()));
    const TImportResult got = RunIntoTable(source);
    // The rowset dialect (5) reports no encoding; every other dialect's file reports "UTF-8".
    EXPECT_EQ(source.Encoding(), dialect == 5 ? u"" : u"UTF-8");
    // One column per CSV header field, e.g. a three-field header must give three columns.
    ASSERT_EQ(got.Columns.size(), csv[0].size());
    EXPECT_EQ(got.Rows, TRows(csv.begin() + 1, csv.end()));
  }
  std::filesystem::remove(file);
}

TEST(XmlImport, PacketFieldListTypesTheColumns) {
  const std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET><METADATA><FIELDS>"
      "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"Note\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
      "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS></METADATA><ROWDATA>"
      "<ROW ID=\"1\" Note=\"a &amp;amp; b\" Name=\"x\"/><ROW ID=\"2\" Name=\"y\"/></ROWDATA></DATAPACKET>";
  TRADerevuFromXML source;
  // "a &amp;amp; b" is unescaped once, by the XML reader, to "a &amp; b". The source must not
  // decode the entity a second time.
  const TImportResult got = ImportXmlText(packet, Tags(u"ROWDATA"), 2147483647, &source);
  EXPECT_EQ(got.Columns, (std::vector<String>{u"ID", u"Note", u"Name"}));
  // A missing attribute is null, not the field's name.
  EXPECT_EQ(got.Rows, (TRows{{u"1", u"a &amp; b", u"x"}, {u"2", u"", u"y"}}));
  // The field list decides the types: i4 gives itInteger, bin.hex with SUBTYPE Text gives itMEMO,
  // and the string's WIDTH of 20 becomes the column Size.
  ASSERT_EQ(source.Columns().Count(), 3);
  EXPECT_EQ(source.Columns()[0].DataType, itInteger);
  EXPECT_EQ(source.Columns()[1].DataType, itMEMO);
  EXPECT_EQ(source.Columns()[2].Size, 20);
}

TEST(XmlImport, RecordCases) {
  struct TCase {
    const char* Name;
    std::string Text;
    TSMIXMLTags Tags;
    std::vector<String> Columns;
    TRows Rows;
  };
  // In the alike-names case, "n" matches "N" without case, and N_2 is already taken, so the second
  // field is named n_3. It still reads the document's "n", which finds the attribute N="5"; hence
  // the row 5, 5, 7.
  const TCase cases[] = {
      {"nested elements are flattened to their leaves",
       "<RECORDS><RECORD><a>1</a><b><c>2</c><d>3</d></b></RECORD><RECORD><a>4</a><b><c>5</c></b></RECORD></RECORDS>",
       Tags(u"RECORDS"), {u"a", u"c", u"d"}, {{u"1", u"2", u"3"}, {u"4", u"5", u""}}},
      {"tags and field names without case",
       "<records><Record><NAME>x</NAME></Record></records>", Tags(u"RECORDS"), {u"NAME"}, {{u"x"}}},
      {"case-sensitive record tags must match exactly",
       "<RECORDS><Record><NAME>x</NAME></Record></RECORDS>",
       [] { TSMIXMLTags t = Tags(u"RECORDS"); t.CaseSensitive = true; return t; }(), {}, {}},
      {"character data and entities", "<RECORDS><RECORD><a><![CDATA[<b>]]></a><b>&lt;&#x17D;</b></RECORD></RECORDS>",
       Tags(u"RECORDS"), {u"a", u"b"}, {{u"<b>", u"<\u017D"}}},
      {"records deeper below with SubNodes",
       "<RECORDS><GROUP><ROW x=\"1\"/></GROUP><GROUP><ROW x=\"2\"/></GROUP></RECORDS>", Tags(u"RECORDS", u"R", true),
       {u"x"}, {{u"1"}, {u"2"}}},
      {"element text keeps its quotes and blanks; attributes lose only theirs",
       "<RECORDS><RECORD k=\"q\"><a>\"x\"</a><b>\"y\" \"</b></RECORD></RECORDS>", Tags(u"RECORDS"),
       {u"a", u"b", u"k"}, {{u"\"x\"", u"\"y\" \"", u"q"}}},
      {"a packet's floats are read with its \".\" and land as numbers of the locale",
       "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"R\" fieldtype=\"r8\"/><FIELD attrname=\"S\" "
       "fieldtype=\"string\" WIDTH=\"9\"/></FIELDS></METADATA><ROWDATA><ROW R=\"-2.25\" S=\"-2.25\"/>"
       "<ROW R=\"1.5E3\" S=\"x\"/><ROW R=\"1,5\" S=\"y\"/></ROWDATA></DATAPACKET>",
       Tags(u"ROWDATA"), {u"R", u"S"}, {{u"-2,25", u"-2.25"}, {u"1500", u"x"}, {u"1,5", u"y"}}},
      {"a packet's field list naming fields alike: distinct names, each read by the document's name",
       "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"n\" "
       "fieldtype=\"string\"/><FIELD attrname=\"N_2\"/></FIELDS></METADATA><ROWDATA><ROW N=\"5\" N_2=\"7\"/>"
       "</ROWDATA></DATAPACKET>",
       Tags(u"ROWDATA"), {u"N", u"n_3", u"N_2"}, {{u"5", u"5", u"7"}}},
      {"a record without fields is a row of nulls, and the first with fields names the columns",
       "<RECORDS><RECORD/><RECORD><a>2</a></RECORD><RECORD>\n</RECORD><RECORD><a>4</a></RECORD></RECORDS>",
       Tags(u"RECORDS"), {u"a"}, {{u""}, {u"2"}, {u""}, {u"4"}}},
      {"a nested element's attributes and own text are fields; blanks between elements are not",
       "<RECORDS><RECORD>\n <p cur=\"EUR\" n=\"1\">12.5</p>\n <q x=\"&lt;&amp;\"/>\n</RECORD></RECORDS>", Tags(u"RECORDS"),
       {u"p", u"cur", u"n", u"x"}, {{u"12.5", u"EUR", u"1", u"<&"}}},
      {"a column named as a registered function is that column",
       "<RECORDS><RECORD><PI>7</PI></RECORD></RECORDS>", Tags(u"RECORDS"), {u"PI"}, {{u"7"}}},
  };
  // A locale whose separators are not the packet's.
  TFormatSettings settings = FormatSettings;
  // The locale's separators are swapped against the packet's. So the r8 field R shows "-2.25" as
  // "-2,25" and "1.5E3" as "1500", while the string field S keeps "-2.25" as written.
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = u'.';
  const FormatSettingsGuard guard(settings);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case goes through the in-memory stream with no row limit. The case-sensitive case
    // expects no columns and no rows, because <Record> does not match RECORD.
    const TImportResult got = ImportXmlText(c.Text, c.Tags);
    EXPECT_EQ(got.Columns, c.Columns);
    EXPECT_EQ(got.Rows, c.Rows);
  }
}

// An empty file, a CSV table named .xml and a document cut inside its
// records fail the run with the reason; none passes as no or fewer rows.
std::string Repeat(const std::string& text, int count) {
  // Concatenates count copies of text; a count of zero or less gives an empty string.
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(XmlImport, TextsThatAreNoWholeDocumentFail) {
  const std::string whole = "<?xml version=\"1.0\"?>\n<RECORDS><RECORD><a>1</a></RECORD><RECORD><a>2</a></RECORD></RECORDS>";
  struct TCase {
    const char* Name;
    std::string Text;
    const char16_t* Error;  // nullptr: imports its two rows; empty: no rows
  };
  // The cuts count back from the end. Dropping 10 characters removes exactly "</RECORDS>", leaving
  // both records whole but the root open. Dropping 30 stops inside the second record's opening
  // tag, at "<RECO". Both must fail as cut, not pass with fewer rows.
  const TCase cases[] = {
      {"whole", whole, nullptr},
      {"empty", "", u"(file: the file holds no XML element)"},
      {"a CSV table", "id,name\r\n1,a\r\n", u"(file: the file holds no XML element)"},
      {"only the declaration", "<?xml version=\"1.0\"?>\n", u"(file: the file holds no XML element)"},
      {"cut inside a record", whole.substr(0, whole.size() - 30),
       u"(file: the document is cut: its elements are not all closed)"},
      {"cut after a record", whole.substr(0, whole.size() - 10),
       u"(file: the document is cut: its elements are not all closed)"},
      // Every walk of the tree recurses once a level: one field nested
      // 25,000 deep would overflow the stack.
      {"nested too deep", "<RECORDS><RECORD><a>1</a></RECORD><RECORD>" + Repeat("<b>", 25000) + "2" +
                              Repeat("</b>", 25000) + "</RECORD></RECORDS>",
       u"(file: The elements at line 1, column 3109 are nested deeper than 1024 levels)"},
      // A whole document whose records lie under another tag than the one
      // chosen is no cut one: it says what it lacks.
      {"another records tag, with a declaration",
       "<?xml version=\"1.0\"?>\n<LIST><RECORD><a>1</a></RECORD></LIST>", u"(file: no element named \"RECORDS\" was found)"},
      {"no records element", "<OTHER><RECORD><a>1</a></RECORD></OTHER>", u"(file: no element named \"RECORDS\" was found)"},

      {"another records tag, cut", "<?xml version=\"1.0\"?>\n<LIST><RECORD><a>1</a></RECORD>",
       u"(file: the document is cut: its elements are not all closed)"},
      {"an empty records element", "<?xml version=\"1.0\"?>\n<RECORDS/>", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Failures arrive as an Exception thrown out of the run, not as a result.
    try {
      const TImportResult got = ImportXmlText(c.Text, Tags(u"RECORDS"));
      // An empty Error marks a run that succeeds with no rows, as the empty RECORDS element does.
      if (c.Error != nullptr && *c.Error == u'\0') {
        EXPECT_TRUE(got.Rows.empty());
        continue;
      }
      // Reaching here with an expected error means the run did not fail as it should.
      EXPECT_EQ(c.Error, nullptr);
      EXPECT_EQ(got.Rows, (TRows{{u"1"}, {u"2"}}));
    } catch (const Exception& e) {
      // The message may begin with other text, so only its ending is compared with the case's
      // reason.
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(c.Error)) << StringToUtf8(e.Message());
    }
  }
}

// With case-sensitive tags the records element is named by case too, as
// its records are: another element of its name in another case holds none
// of them.
TEST(XmlImport, CaseSensitiveTagsNameTheRecordsElementByCase) {
  const std::string other = "<doc><records><RECORD><a>9</a></RECORD></records>";
  const std::string own = "<RECORDS><RECORD><a>1</a></RECORD></RECORDS>";
  struct TCase {
    const char* Name;
    std::string Text;
    bool CaseSensitive;
    TRows Rows;
    const char16_t* Error;
  };
  // Without case, "records" inside <doc> comes before "RECORDS" and is taken first, so the row
  // reads 9. With case, only the second element matches, giving 1.
  const TCase cases[] = {
      {"without case, the first of either", other + own + "</doc>", false, {{u"9"}}, nullptr},
      {"with case, its own", other + own + "</doc>", true, {{u"1"}}, nullptr},
      {"with case, none of its own", other + "</doc>", true, {}, u"(file: no element named \"RECORDS\" was found)"},
  };
  // Each case sets CaseSensitive on fresh RECORDS tags. A non-null Error means the import must
  // throw that reason.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSMIXMLTags tags = Tags(u"RECORDS");
    tags.CaseSensitive = c.CaseSensitive;
    try {
      EXPECT_EQ(ImportXmlText(c.Text, tags).Rows, c.Rows);
      EXPECT_EQ(c.Error, nullptr);
    } catch (const Exception& e) {
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(c.Error)) << StringToUtf8(e.Message());
    }
  }
}

TEST(XmlImport, RowLastStopsTheParse) {
  // Fifty whole records, then an opened record that is never closed before "</RECORDS>". With
  // rowLast 10 the parse stops after record ten, so the broken tail never causes the failure a cut
  // document would.
  std::string text = "<RECORDS>";
  for (int i = 1; i <= 50; ++i) text += "<RECORD><n>" + std::to_string(i) + "</n></RECORD>";
  // Whatever follows the tenth record is never read, broken or not.
  text += "<RECORD><n>";
  const TImportResult got = ImportXmlText(text + "</RECORDS>", Tags(u"RECORDS"), 10);
  ASSERT_EQ(got.Rows.size(), 10u);
  EXPECT_EQ(got.Rows.back(), std::vector<String>{u"10"});
}

TEST(XmlImport, ValuesOfNormalizedRecords) {
  struct TCase {
    const char16_t *Name, *Record;
    bool Found;
    const char16_t* Value;
  };
  // A normalized record is either attribute pairs or child elements. "B" finds <b> although the
  // cases differ, "<a></a>" is found with an empty value, and an unclosed quote or element counts
  // as not found.
  const TCase cases[] = {{u"b", u" a=\"1\" b=\"2\"", true, u"2"},       {u"B", u" <a>1</a> <b>x</b>", true, u"x"},
                         {u"c", u" a=\"1\"", false, u""},                  {u"a", u" <a></a>", true, u""},
                         {u"a", u" a=\"unclosed", false, u""},             {u"a", u" <a>1", false, u""}};
  // FindXMLValue fills value only when it returns true. GetValue returns the name itself when the
  // field is absent.
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Record));
    String value;
    EXPECT_EQ(FindXMLValue(c.Name, c.Record, value), c.Found);
    if (c.Found) {
      EXPECT_EQ(value, c.Value);
    }
    // The plain form gives the name for what is not there.
    EXPECT_EQ(GetValue(c.Name, c.Record), c.Found ? String(c.Value) : String(c.Name));
  }
}

// The element names and record texts ElementTree reads from a file, one
// line of tab-separated texts a record after a line of the first record's
// names; empty when Python cannot be run.
TRows ReadWithElementTree(const std::filesystem::path& file) {
  // The script takes the root's children as the records. It writes the first record's child tags
  // on one line, then each record's child texts, with a missing text as ''. All output is encoded
  // as UTF-8 bytes, which the loop below splits at tabs.
  const ProgramResult read = RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys, xml.etree.ElementTree as ET\n"
       "records = list(ET.parse(sys.argv[1]).getroot())\n"
       "sys.stdout.buffer.write(('\\t'.join(e.tag for e in records[0]) + '\\n').encode())\n"
       "for r in records: sys.stdout.buffer.write(('\\t'.join(e.text or '' for e in r) + '\\n').encode())",
       file.string()});
  TRows rows;
  // If Python cannot be run, the result is an empty table; callers read that as a reason to skip.
  if (!read.Ok()) return rows;
  std::istringstream lines(read.Output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<String> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '\t');) cells.push_back(Utf8ToString(cell));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Element names of any script, with "." or "-" inside, are each their own
// column, every record read, as ElementTree reads the file
// (fixtures/markup/make_script_names_xml.py); the same names in a document
// of an 8-bit page are read in that page.
TEST(XmlImport, ElementNamesOfEveryScriptAreColumns) {
  const auto file = MarkupFixture("script_names.xml");
  TRows expected = ReadWithElementTree(file);
  if (expected.empty()) GTEST_SKIP() << "python3 cannot be run";
  // The first line ElementTree wrote holds the names, and the remaining lines are the records. The
  // size checks make sure the fixture is the expected one of 50 records and 7 names before columns
  // and rows are compared.
  const std::vector<String> names = expected.front();
  expected.erase(expected.begin());
  ASSERT_EQ(expected.size(), 50u);
  ASSERT_EQ(names.size(), 7u);
  TRADerevuFromXML source;
  source.SetXMLTags(Tags(u"RECORDS"));
  source.SetSourceFileName(Utf8ToString(file.string()));
  const TImportResult got = RunIntoTable(source);
  EXPECT_EQ(got.Columns, names);
  EXPECT_EQ(got.Rows, expected);

  // The declaration names windows-1250. The source must convert these single-byte element names
  // through that page, not as UTF-8, to reach the two names expected below.
  const std::string page1250 =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?><RECORDS><RECORD><\x8A" "ifra>1</\x8A" "ifra><Gr\xF6\xDF" "e>2"
      "</Gr\xF6\xDF" "e></RECORD><RECORD><\x8A" "ifra>3</\x8A" "ifra><Gr\xF6\xDF" "e>4</Gr\xF6\xDF" "e></RECORD></RECORDS>";
  const TImportResult paged = ImportXmlText(page1250, Tags(u"RECORDS"));
  EXPECT_EQ(paged.Columns, (std::vector<String>{u"\u0160ifra", u"Gr\u00F6\u00DFe"}));
  EXPECT_EQ(paged.Rows, (TRows{{u"1", u"2"}, {u"3", u"4"}}));
}

TEST(XmlImport, PreviewAndSpecificationKeepTheTags) {
  const auto file = std::filesystem::temp_directory_path() / ("xml_preview_" + std::to_string(getpid()) + ".xml");
  WriteFileBytes(file, "<RECORDS><RECORD><a>1</a></RECORD><RECORD><a>2</a><b>3</b></RECORD></RECORDS>");
  std::vector<String> names;
  TRows rows;
  // The callback is called once per record with one value per field listed in "a;b". The first
  // record has no b, so its second value is null, shown here as "null".
  LoadXMLPreview(nullptr, u"a;b", Utf8ToString(file.string()), u"", 1, 2147483647, 5, false, names,
                 [&](void*, Integer count, Integer, bool, const std::vector<Variant>& values) {
                   // The count passed equals the two fields named in "a;b".
                   EXPECT_EQ(count, 2);
                   rows.push_back({values[0].IsNull() ? u"null" : values[0].AsString(),
                                   values[1].IsNull() ? u"null" : values[1].AsString()});
                 },
                 Tags(u"RECORDS"));
  EXPECT_EQ(rows, (TRows{{u"1", u"null"}, {u"2", u"3"}}));
  std::filesystem::remove(file);

  // A specification file must carry the tags. The tags saved here (DATA, ITEM, SubNodes) differ
  // from the defaults, so loading them into a fresh source shows they were actually read back.
  TRADerevuFromXML source;
  source.SetXMLTags(Tags(u"DATA", u"ITEM", true));
  const auto spec = std::filesystem::temp_directory_path() / ("xml_spec_" + std::to_string(getpid()) + ".vod");
  source.SaveSpecification(u"x", Utf8ToString(spec.string()), false);
  TRADerevuFromXML loaded;
  loaded.LoadSpecification(Utf8ToString(spec.string()));
  std::filesystem::remove(spec);
  EXPECT_EQ(loaded.XMLTags().RecordsTag, u"DATA");
  EXPECT_EQ(loaded.XMLTags().RecordTag, u"ITEM");
  EXPECT_TRUE(loaded.XMLTags().SubNodes);
}

TEST(XMLTags, SectionRoundTripsAndMissingNamesBecomeEmpty) {
  TSMIXMLTags tags;
  tags.CaseSensitive = true;
  tags.RecordsTag = u"ROWDATA";
  tags.RecordTag = u"Item=x";
  tags.SubNodes = true;
  TWideStrings lines;
  // Every field is written, even RowTag, which was never set and goes out as its default ROW.
  tags.SaveToStrings(lines);
  EXPECT_EQ(lines.GetText(),
            u"[XMLTags]\r\nCaseSensitive=1\r\nRecordsTag=ROWDATA\r\nRecordTag=Item=x\r\nRowTag=ROW\r\nSubNodes=1\r\n");
  TSMIXMLTags read;
  // "RecordTag=Item=x" reads back as "Item=x", so only the first "=" separates the key from the
  // value.
  read.LoadFromStrings(lines);
  EXPECT_TRUE(read.CaseSensitive && read.SubNodes);
  EXPECT_EQ(read.RecordsTag, u"ROWDATA");
  EXPECT_EQ(read.RecordTag, u"Item=x");
  EXPECT_EQ(read.RowTag, u"ROW");

  // Flags keep their value when missing or no number; names become empty.
  TWideStrings partial;
  partial.Add(u"[XMLTags]");
  // "yes" is no number, so CaseSensitive keeps its true. SubNodes is absent and keeps true too.
  // RecordsTag is absent and becomes empty, while RowTag takes "R".
  partial.Add(u"CaseSensitive=yes");
  partial.Add(u"RowTag=R");
  read.LoadFromStrings(partial);
  EXPECT_TRUE(read.CaseSensitive && read.SubNodes);
  EXPECT_EQ(read.RecordsTag, u"");
  EXPECT_EQ(read.RowTag, u"R");
}

TEST(XMLTags, SameStringsFollowsCaseSensitive) {
  struct TCase {
    bool CaseSensitive;
    const char16_t *A, *B;
    bool Same;
  };
  // Without case, "Record" equals "RECORD" and two empty strings are equal, while "a" never equals
  // an empty string. With case, only the exact same spelling matches.
  const TCase cases[] = {{false, u"Record", u"RECORD", true}, {false, u"", u"", true},
                         {false, u"a", u"", false},           {true, u"Record", u"RECORD", false},
                         {true, u"Record", u"Record", true}};
  for (const TCase& c : cases) {
    TSMIXMLTags tags;
    tags.CaseSensitive = c.CaseSensitive;
    // The failure message shows the first string's length and the flag, so a failing case can be
    // identified.
    EXPECT_EQ(tags.SameStrings(c.A, c.B), c.Same) << String(c.A).size() << c.CaseSensitive;
  }
}

}  // namespace

}  // namespace xml_import_test
