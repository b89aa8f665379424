// Export specification files (.zaz): the bytes written, what independent
// INI readers see in them, the round trip of every setting, and files that
// are malformed or written by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "export/ExportMonitor.h"
#include "export/ExportSpecification.h"
#include "export/WizardDlg.h"
#include "export/writers/ExportToDBF.h"
#include "export/writers/ExportToXML.h"
#include "fuzz/zaz_spec_input.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/run_tool.h"

using namespace SME;

namespace zaz_specification_test {

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes so its UTF-16 encoding and line endings can be checked exactly.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Converts a filesystem path to the library's String through its UTF-8 form.
String Path(const fs::path& file) { return Utf8ToString(file.string()); }

// A monitor with every stored setting away from its default.
void FillSettings(TRODirezaMonitor& m) {
  m.FileName = u"/data/out.csv";
  m.SetTableType(teHTML);
  m.AddTitle = true;
  m.BlankIfZero = true;
  m.SelectedRecord = true;
  m.TableName = u"people";
  m.CharacterSet = csUTF8;
  // Two option bits are added to the defaults, so the expected Options value is taken from
  // m.Options rather than a literal.
  m.Options = static_cast<TSMOptions>(m.Options | OptionBit(soBlankRowAfterCaptions) | OptionBit(soColorsFonts));
  m.ExportIfEmpty = false;
  m.RowsPerFile = 500;
  m.ActionAfterExport = aeOpenView;
  m.ExportStyle.SetStyle(esMaple);
  // Read as a signed 32-bit number, 0xFF00000F is -16777201, the value the INI reader expects.
  m.ExportStyle.OddColor = 0xFF00000F;  // a system colour: negative in the file
  m.Layout = elTabularForm;
  m.PageSetup.Measure = emCentimeters;
  m.PageSetup.UseDefault = false;
  m.PageSetup.TopMargin = 0.3f;
  m.PageSetup.BottomMargin = 1.25f;
  m.PageSetup.LeftMargin = 2;
  m.PageSetup.RightMargin = 2.5f;
  m.PageSetup.TableWidth = 17.5f;
  m.PageSetup.Orientation = emLandscape;
  m.SendTo.EMailRecipient = u"ana@example.org";
  m.SendTo.EMailSubject = u"Prices: \u010Ce\u0161nje";
  m.SendTo.EMailOpenBeforeSend = false;
  // Three columns, each captioned "Title of" plus its field name and 12 wide; column 1 then gets
  // its own look, and column 2 is hidden with no caption.
  for (const char16_t* name : {u"ID", u"NAME", u"PRICE"}) {
    TSMEColumn& c = m.Columns.Add();
    c.FieldName = name;
    c.Title.Caption = String(u"Title of ") + name;
    c.Width = 12;
  }
  m.Columns[1].Alignment = taCenter;
  m.Columns[1].Color = 0x00FFFF;
  // This column is saved as "2,65535,Arial,238,255,10,3": alignment, colour, font name, character
  // set 238, font colour 255, size 10 and the two style bits as 3.
  m.Columns[1].Font = TFont{u"Arial", 10, 0x0000FF, FontStyleBit(fsBold) | FontStyleBit(fsItalic), 238};
  m.Columns[1].Title.Alignment = taRightJustify;
  m.Columns[1].Title.Color = 0xFF000005;
  m.Columns[2].Visible = false;
  m.Columns[2].Title.Caption.clear();
  // The empty middle line checks that a blank header does not end the list when loading.
  m.Header = {u"first", u"", u"third"};
  m.Footer = {u"end"};
  m.Separator = u";";
  m.TextQualifier = u"'";
  // Separator characters are stored as hex codes: ";" as 3B, "'" as 27 and LF as 0A.
  m.RecordSeparator = u"\n";
  m.Fixed = true;
  m.AutoFitColumns = true;
  m.DataFormats.DateOrder = doYMD;
  m.DataFormats.DateSeparator = u'-';
  m.DataFormats.TimeSeparator = u'.';
  m.DataFormats.ThousandSeparator = u' ';
  m.DataFormats.DecimalSeparator = u',';
  m.DataFormats.CurrencyString = u"EUR";
  m.DataFormats.FourDigitYear = true;
  m.DataFormats.LeadingZerosInDate = true;
  m.DataFormats.CustomDateTimeFormat = u"yyyy";
  m.DataFormats.BooleanTrue = u"da";
  m.DataFormats.BooleanFalse = u"ne";
  m.DataFormats.UseRegionalSettings = false;
  m.SQLOptions.SQLTerm = u"GO";
  m.SQLOptions.SQLQuote = u'\'';
  m.SQLOptions.BatchRecCount = 10;
  m.SQLOptions.MultiRowInsert = true;
}

// Turns a brace list of literals into the vector of lines LoadSpecificationFromStrings takes.
std::vector<String> SpecLines(std::initializer_list<const char16_t*> lines) {
  return std::vector<String>(lines.begin(), lines.end());
}

}  // namespace

// Each test runs with a dot as decimal separator, so floats are written the same whatever the
// locale, and with XDG_CONFIG_HOME set to a folder of its own; TearDown restores both.
class ZazSpecificationTest : public testing::Test {
 protected:
  void SetUp() override {
    // The whole settings struct is copied so TearDown restores every field, not only the
    // separator.
    saved = FormatSettings;
    FormatSettings.DecimalSeparator = u'.';
    // The user's settings (the last folder saved to) go to a folder of the
    // test's own.
    if (const char* was = std::getenv("XDG_CONFIG_HOME")) savedConfig = was;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    FormatSettings = saved;
    // A variable that was unset before is unset again rather than left empty.
    if (savedConfig)
      setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config);
  }
  TFormatSettings saved;
  std::optional<std::string> savedConfig;
  // Both folders are made when the fixture object is built, before SetUp runs.
  fs::path dir = FreshFolder("zaz_spec");
  fs::path config = FreshFolder("zaz_spec_config");
};

TEST_F(ZazSpecificationTest, PythonsConfigParserReadsTheKeysAndValues) {
  if (!HasPythonModule("configparser")) GTEST_SKIP() << "Python's configparser is missing";
  TRODirezaMonitor m;
  FillSettings(m);
  const fs::path file = dir / "nested" / "prices.zaz";
  // The nested folder does not exist yet, so the save must create it.
  m.SaveSpecification(u"Prices", Path(file), false);
  const std::string bytes = ReadFile(file);
  // The file must open with the UTF-16LE byte order mark and "[C" in two-byte units, and end with
  // CR LF in the same encoding.
  ASSERT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE[\0C\0", 6));
  ASSERT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));

  // The script checks that every LF belongs to a CR LF, then parses with configparser: strict off
  // so repeated keys do not fail, interpolation off so % stays literal, optionxform = str to keep
  // key case.
  const ToolResult result = RunPython(dir, R"(import configparser, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16')
assert '\r\n' in text and '\n' not in text.replace('\r\n', '')
p = configparser.ConfigParser(strict=False, interpolation=None)
p.optionxform = str
p.read_string(text)
for section in p.sections():
    for key, value in p.items(section):
        print(section + '|' + key + '|' + value)
)", file);
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  // In file order: SourceFileName carries HTM, colours print as signed numbers, and TopMargin 0.3f
  // is written as 0.300000011920929 so it reads back as the same float. Map2 ends at "=" because
  // its caption is empty. Untouched columns show the Tahoma 8 defaults, and RowFirst and RowLast
  // keep 5 and 2147483647.
  const std::string expected =
      "Common|App|\nCommon|Description|RODireza: specification\nCommon|Specification|Prices\n"
      "Common|TableType|HTML\nCommon|AddTitle|1\nCommon|BlankIfZero|1\nCommon|SourceFileName|/data/out.HTM\n"
      "Common|SelectedRecord|1\nCommon|TableName|people\nCommon|CharacterSet|3\n"
      "Common|Options|" + std::to_string(m.Options) + "\nCommon|ExportIfEmpty|0\nCommon|RowsPerFile|500\n"
      "Common|ActionAfterExport|1\n"
      "ExportStyle|Style|7\nExportStyle|OddColor|-16777201\nExportStyle|EvenColor|" +
      std::to_string(static_cast<Integer>(m.ExportStyle.EvenColor)) + "\nExportStyle|Layout|2\n"
      "PageSetup|Measure|2\nPageSetup|UseDefault|0\nPageSetup|TopMargin|0.300000011920929\n"
      "PageSetup|BottomMargin|1.25\nPageSetup|LeftMargin|2\nPageSetup|RightMargin|2.5\nPageSetup|TableWidth|17.5\n"
      "PageSetup|Orientation|2\n"
      "SendTo|Recipient|ana@example.org\nSendTo|Subject|Prices: \xC4\x8C" "e\xC5\xA1nje\nSendTo|OpenDialog|0\n"
      "Mappings|Count|3\nMappings|Map0|ID = Title of ID\nMappings|Map1|NAME = Title of NAME\nMappings|Map2|PRICE =\n"
      "COLUMNS|Col0|0,16777215,Tahoma,1,-16777208,8,0\nCOLUMNS|ColTitle0|0,12632256,Tahoma,1,-16777208,8,0\n"
      "COLUMNS|Width0|12\nCOLUMNS|Col1|2,65535,Arial,238,255,10,3\nCOLUMNS|ColTitle1|1,-16777211,Tahoma,1,-16777208,8,0\n"
      "COLUMNS|Width1|12\nCOLUMNS|Col2|0,16777215,Tahoma,1,-16777208,8,0\nCOLUMNS|ColTitle2|0,12632256,Tahoma,1,-16777208,8,0\n"
      "COLUMNS|Width2|12\n"
      "Header|Count|3\nHeader|Header0|first\nHeader|Header1|\nHeader|Header2|third\n"
      "Footer|Count|1\nFooter|Footer0|end\n"
      "Text|FieldDelimiter|3B\nText|TextQualifier|27\nText|RecordSeparator|0A\nText|Fixed|1\nText|AutoFitColumns|1\n"
      "Text|RowFirst|5\nText|RowLast|2147483647\n"
      "DataFormat|DateOrder|2\nDataFormat|DateSeparator|2D\nDataFormat|TimeSeparator|2E\n"
      "DataFormat|ThousandSeparator|20\nDataFormat|DecimalSeparator|2C\nDataFormat|CurrencyString|EUR\n"
      "DataFormat|FourDigitYear|1\nDataFormat|LeadingZerosInDate|1\nDataFormat|CustomDateTimeFormat|yyyy\n"
      "DataFormat|BooleanTrue|da\nDataFormat|BooleanFalse|ne\nDataFormat|UseRegionalSettings|0\n"
      "SQL|SQLTerm|GO\nSQL|SQLQuote|27\nSQL|SQLNULL|NULL\nSQL|CommitTerm|COMMIT;\nSQL|BatchRecCount|10\n"
      "SQL|AddCreateTable|0\nSQL|MultiRowInsert|1\nSQL|FieldNameCharCase|0\n";
  EXPECT_EQ(result.Output, expected);
}

// Every value is compared exactly, floats included, since the saved digits read back to the same
// float.
TEST_F(ZazSpecificationTest, SaveThenLoadKeepsEverySetting) {
  TRODirezaMonitor m;
  FillSettings(m);
  const fs::path file = dir / "all.zaz";
  m.SaveSpecification(u"All", Path(file), false);
  TRODirezaMonitor l;
  l.LoadSpecification(Path(file));
  EXPECT_EQ(l.FileName, u"/data/out.HTM");
  EXPECT_EQ(l.TableType(), teHTML);
  EXPECT_TRUE(l.AddTitle && l.BlankIfZero && l.SelectedRecord && l.Fixed && l.AutoFitColumns);
  EXPECT_FALSE(l.ExportIfEmpty);
  EXPECT_EQ(l.TableName, m.TableName);
  EXPECT_EQ(l.CharacterSet, m.CharacterSet);
  EXPECT_EQ(l.Options, m.Options);
  EXPECT_EQ(l.RowsPerFile, 500);
  EXPECT_EQ(l.ActionAfterExport, aeOpenView);
  EXPECT_EQ(l.ExportStyle.Style(), esMaple);
  EXPECT_EQ(l.ExportStyle.OddColor, m.ExportStyle.OddColor);
  EXPECT_EQ(l.ExportStyle.EvenColor, m.ExportStyle.EvenColor);
  EXPECT_EQ(l.Layout, elTabularForm);
  EXPECT_EQ(l.PageSetup.Measure, emCentimeters);
  EXPECT_FALSE(l.PageSetup.UseDefault);
  EXPECT_EQ(l.PageSetup.TopMargin, 0.3f);
  EXPECT_EQ(l.PageSetup.BottomMargin, 1.25f);
  EXPECT_EQ(l.PageSetup.TableWidth, 17.5f);
  EXPECT_EQ(l.PageSetup.Orientation, emLandscape);
  EXPECT_EQ(l.SendTo.EMailRecipient, m.SendTo.EMailRecipient);
  EXPECT_EQ(l.SendTo.EMailSubject, m.SendTo.EMailSubject);
  EXPECT_FALSE(l.SendTo.EMailOpenBeforeSend);
  ASSERT_EQ(l.Columns.Count(), 3);
  // Fonts are compared for both the cells and the titles of each column.
  for (Integer k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TSMEColumn& a = m.Columns[k];
    const TSMEColumn& b = l.Columns[k];
    EXPECT_EQ(b.FieldName, a.FieldName);
    EXPECT_EQ(b.Alignment, a.Alignment);
    EXPECT_EQ(b.Color, a.Color);
    EXPECT_EQ(b.Font, a.Font);
    EXPECT_EQ(b.Title.Alignment, a.Title.Alignment);
    EXPECT_EQ(b.Title.Color, a.Title.Color);
    EXPECT_EQ(b.Title.Font, a.Title.Font);
    EXPECT_EQ(b.Width, a.Width);
  }
  EXPECT_EQ(l.Columns[1].Title.Caption, u"Title of NAME");
  // A column saved without a caption comes back hidden, captioned by its name.
  EXPECT_FALSE(l.Columns[2].Visible);
  EXPECT_EQ(l.Columns[2].Title.Caption, u"PRICE");
  // An empty header line does not end the lines after it.
  EXPECT_EQ(l.Header, m.Header);
  EXPECT_EQ(l.Footer, m.Footer);
  EXPECT_EQ(l.Separator, u";");
  EXPECT_EQ(l.TextQualifier, u"'");
  EXPECT_EQ(l.RecordSeparator, u"\n");
  EXPECT_EQ(l.DataFormats.DateOrder, doYMD);
  EXPECT_EQ(l.DataFormats.DateSeparator, u'-');
  EXPECT_EQ(l.DataFormats.TimeSeparator, u'.');
  EXPECT_EQ(l.DataFormats.ThousandSeparator, u' ');
  EXPECT_EQ(l.DataFormats.DecimalSeparator, u',');
  EXPECT_EQ(l.DataFormats.CurrencyString, u"EUR");
  EXPECT_TRUE(l.DataFormats.FourDigitYear && l.DataFormats.LeadingZerosInDate);
  EXPECT_EQ(l.DataFormats.CustomDateTimeFormat, u"yyyy");
  EXPECT_EQ(l.DataFormats.BooleanTrue, u"da");
  EXPECT_EQ(l.DataFormats.BooleanFalse, u"ne");
  EXPECT_EQ(l.SQLOptions.SQLTerm, u"GO");
  EXPECT_EQ(l.SQLOptions.SQLQuote, u'\'');
  EXPECT_EQ(l.SQLOptions.BatchRecCount, 10);
  EXPECT_TRUE(l.SQLOptions.MultiRowInsert);
}

// A specification saved and loaded again writes the very file the run
// without it wrote: the file keeps no column types, and each column takes
// its field's at the run (a DBF's numbers, date and memo; an XML rowset's
// declared types). dbfread and xmllint read the reloaded run's files.
TEST_F(ZazSpecificationTest, AReloadedSpecificationWritesTheFileTheRunWithoutItWrote) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 8);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.FieldDefs().Add(u"OK", ftBoolean);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(7);
  ds.FieldByName(u"NAME")->SetAsString(u"Ana");
  ds.FieldByName(u"PRICE")->SetAsFloat(12.75);
  ds.FieldByName(u"BORN")->SetAsDateTime(EncodeDate(1990, 3, 4));
  ds.FieldByName(u"NOTE")->SetAsString(u"A memo longer than ten characters");
  ds.FieldByName(u"OK")->SetAsBoolean(true);
  ds.Post();
  ds.First();

  // Each case builds a fresh writer of one kind and names its table file's extension and any files
  // written beside it.
  struct Case {
    std::function<std::unique_ptr<TRODirezaBaseComponent>()> make;
    const char* extension;
    std::vector<const char*> companions;  // files written beside the table
  };
  const Case cases[] = {
      {[] { return std::make_unique<TRODirezaToDBF>(); }, ".dbf", {".dbt"}},
      {[] {
         auto xml = std::make_unique<TRODirezaToXML>();
         // The ADO format declares each column's data type in the XML schema that xmllint reads
         // below.
         xml->Format = xmlADO;
         return xml;
       },
       ".xml", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // Points the writer at the dataset, takes the columns from it, turns off the animated status
    // and the message bit, writes to dir/stem plus the extension, and requires a completed run.
    const auto run = [&](TRODirezaBaseComponent& writer, const std::string& stem) {
      writer.SetDataSet(&ds);
      writer.ColumnSource = csDataSet;
      writer.AnimatedStatus = false;
      writer.Options = static_cast<TSMOptions>(writer.Options & ~OptionBit(soShowMessage));
      writer.FileName = Path(dir / (stem + c.extension));
      writer.Execute();
      ASSERT_EQ(writer.Statistic.Result, erCompleted);
    };
    const auto plain = c.make();
    run(*plain, "plain");
    // The columns to save are built from the dataset after the run.
    plain->BuildDefaultColumns();
    plain->SaveSpecification(u"again", Path(dir / "again.zaz"), false);

    const auto loaded = c.make();
    loaded->LoadSpecification(Path(dir / "again.zaz"));
    // The reloaded specification must hold all six columns before it runs.
    ASSERT_EQ(loaded->Columns.Count(), 6);
    run(*loaded, "loaded");
    // Compares the table file and the first companion if there is one; an empty name is skipped,
    // so XML compares only its .xml.
    for (const std::string& part : {std::string(c.extension), std::string(c.companions.empty() ? "" : c.companions[0])}) {
      if (!part.empty()) {
        EXPECT_EQ(ReadFile(dir / ("loaded" + part)), ReadFile(dir / ("plain" + part))) << part;
      }
    }
  }

  // Runs only when dbfread is installed; it prints each field's name, type, length and decimals,
  // then the record's values.
  if (HasPythonModule("dbfread")) {
    const ToolResult read = RunPython(dir,
                                      "import sys\n"
                                      "from dbfread import DBF\n"
                                      "t = DBF(sys.argv[1], load=True)\n"
                                      "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
                                      "print(list(t.records[0].values()))\n",
                                      dir / "loaded.dbf");
    // The integer comes back as N 11, the string as C 8 from its size, the float as N 20 with 2
    // decimals, the date as D 8, the memo as M 10 with its full text, and the boolean as L 1.
    EXPECT_EQ(read.Output,
              "[('ID', 'N', 11, 0), ('NAME', 'C', 8, 0), ('PRICE', 'N', 20, 2), ('BORN', 'D', 8, 0), "
              "('NOTE', 'M', 10, 0), ('OK', 'L', 1, 0)]\n"
              "[7, 'Ana', 12.75, datetime.date(1990, 3, 4), 'A memo longer than ten characters', True]\n");
  }
  // Matching by local names makes the XPath ignore namespace prefixes; 2>&1 puts any error into
  // the compared output.
  if (HasProgram("xmllint")) {
    const ToolResult types = RunTool("xmllint --xpath \"//*[local-name()='AttributeType']/*[local-name()='datatype']/@*"
                                     "[local-name()='type']\" '" + (dir / "loaded.xml").string() + "' 2>&1");
    // The memo column is declared as string.
    EXPECT_EQ(types.Output,
              " dt:type=\"int\"\n dt:type=\"string\"\n dt:type=\"float\"\n dt:type=\"date\"\n"
              " dt:type=\"string\"\n dt:type=\"boolean\"\n");
  }
}

TEST_F(ZazSpecificationTest, HandWrittenFilesReadAsTheirKeysSay) {
  // The monitor starts with values the lines do not name, to show which settings a missing key
  // keeps, resets or leaves.
  TRODirezaMonitor m;
  m.CharacterSet = csEBCDIC;
  m.RowsPerFile = 9;
  m.PageSetup.LeftMargin = 7;
  // Keys in any case and section; the first of a key wins; Map 0 to 3 and
  // 120 are read, 200 (past a gap above 150) is not; separators decode in
  // pairs with an odd digit left over; margins read with "," or ".".
  m.LoadSpecificationFromStrings(SpecLines({
      u"tabletype=Text", u"SourceFileName=/tmp/out.csv", u"SOURCEFILENAME=/other.csv", u"FieldDelimiter=3B2C",
      u"TextQualifier=3B2", u"TopMargin=1,5", u"BottomMargin=2.25", u"RightMargin=x",
      u"Map0=A = Alpha", u"Map1=B", u"Map2= = ", u"Map3=C = ", u"Map120=D = Delta", u"Map200=E = Echo",
      u"Col0=2,255", u"Col1=1,255,", u"Header0=only", u"Header2=after gap"}));
  // The lower-case key still sets the type.
  EXPECT_EQ(m.TableType(), teText);
  EXPECT_EQ(m.FileName, u"/tmp/out.csv");  // its extension names the text target
  // "3B2C" decodes in two pairs to ";,", while "3B2" gives ";" and leaves the 2 over.
  EXPECT_EQ(m.Separator, u";,");
  EXPECT_EQ(m.TextQualifier, u";");
  // "1,5" reads as 1.5 although FormatSettings uses a dot.
  EXPECT_EQ(m.PageSetup.TopMargin, 1.5f);
  EXPECT_EQ(m.PageSetup.BottomMargin, 2.25f);
  EXPECT_EQ(m.PageSetup.LeftMargin, 7.0f);  // missing: unchanged
  // "x" is no number, so the margin keeps its starting 0.
  EXPECT_EQ(m.PageSetup.RightMargin, 0.0f);  // no number: unchanged
  EXPECT_EQ(m.RowsPerFile, 0);              // missing: reset
  EXPECT_EQ(m.CharacterSet, csEBCDIC);      // missing: kept
  // Map2 names no field and adds no column, so Map0, Map1, Map3 and Map120 make four.
  ASSERT_EQ(m.Columns.Count(), 4);
  EXPECT_EQ(m.Columns[0].Title.Caption, u"Alpha");
  EXPECT_EQ(m.Columns[1].FieldName, u"B");
  // A mapping without a caption, with or without " = ", loads hidden.
  EXPECT_FALSE(m.Columns[1].Visible);
  EXPECT_EQ(m.Columns[2].FieldName, u"C");
  EXPECT_FALSE(m.Columns[2].Visible);
  EXPECT_EQ(m.Columns[3].FieldName, u"D");
  // A font text sets only the values whose ending comma it holds.
  EXPECT_EQ(m.Columns[0].Alignment, taCenter);
  // "Col0=2,255" has one ending comma, after the 2, so only alignment is set and the colour stays
  // white; "Col1=1,255," also ends its colour, giving 255.
  EXPECT_EQ(m.Columns[0].Color, clWhite);
  EXPECT_EQ(m.Columns[1].Alignment, taRightJustify);
  EXPECT_EQ(m.Columns[1].Color, 255u);
  // Header0 is read; Header2, after the missing Header1, is not.
  EXPECT_EQ(m.Header, std::vector<String>{u"only"});
}

// Each case holds one bad line, and the load must throw and leave type, file name and header as
// they were, so nothing from a refused file is applied.
TEST_F(ZazSpecificationTest, UnknownTargetsAndValuesOutOfRangeAreRefusedAndChangeNothing) {
  const struct {
    const char* what;
    std::vector<String> lines;
  } cases[] = {
      {"unknown type", SpecLines({u"TableType=Excel2010", u"SourceFileName=/x.txt"})},
      {"no type", SpecLines({u"SourceFileName=/x.txt"})},
      {"character set", SpecLines({u"TableType=Text", u"CharacterSet=5"})},
      {"action", SpecLines({u"TableType=Text", u"ActionAfterExport=-1"})},
      {"style", SpecLines({u"TableType=Text", u"Style=12"})},
      {"layout", SpecLines({u"TableType=Text", u"Layout=3"})},
      {"measure", SpecLines({u"TableType=Text", u"Measure=4"})},
      {"orientation", SpecLines({u"TableType=Text", u"Orientation=3"})},
      {"date order", SpecLines({u"TableType=Text", u"DateOrder=6"})},
      {"options", SpecLines({u"TableType=Text", u"Options=65536"})},
      {"alignment", SpecLines({u"TableType=Text", u"Map0=A = A", u"Col0=3,0,Arial,1,0,8,0"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRODirezaMonitor m;
    // Starting values that a refused load must not touch.
    m.FileName = u"/keep.XLS";
    m.SetTableType(teXLS);
    m.Header = {u"kept"};
    EXPECT_THROW(m.LoadSpecificationFromStrings(c.lines), ESMESpecificationException);
    EXPECT_EQ(m.TableType(), teXLS);
    EXPECT_EQ(m.FileName, u"/keep.XLS");
    EXPECT_EQ(m.Header, std::vector<String>{u"kept"});
  }
}

// An empty specification name or an empty file name writes nothing, and loading a file that does
// not exist returns without throwing and changes nothing.
TEST_F(ZazSpecificationTest, NoNameOrNoFileSavesNothingAndAMissingFileLoadsNothing) {
  TRODirezaMonitor m;
  m.SaveSpecification(String(), Path(dir / "a.zaz"), false);
  m.SaveSpecification(u"name", String(), false);
  EXPECT_TRUE(fs::is_empty(dir));
  m.SetTableType(teXLS);
  m.LoadSpecification(Path(dir / "missing.zaz"));
  EXPECT_EQ(m.TableType(), teXLS);
}

// A cancelled save dialog saves nothing, also when both names were given;
// a confirmed one saves under the chosen name and file.
TEST_F(ZazSpecificationTest, TheSaveDialogChoosesOrCancels) {
  TRODirezaMonitor m;
  TZAZSaveSpecRequest shown;
  // The callback stands in for the save dialog; returning false cancels.
  SetZAZSaveSpecDialog([&](TZAZSaveSpecRequest& r) {
    // Keeps the request to check that the dialog was offered the given name and file.
    shown = r;
    return false;
  });
  m.SaveSpecification(u"Given", Path(dir / "given.zaz"), true);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(shown.SpecName, u"Given");
  EXPECT_EQ(shown.FileName, Path(dir / "given.zaz"));

  // Confirming with both values changed must save to the chosen file, in a new subfolder, and not
  // to the given one.
  SetZAZSaveSpecDialog([&](TZAZSaveSpecRequest& r) {
    r.SpecName = u"Chosen";
    r.FileName = Path(dir / "sub" / "chosen.zaz");
    return true;
  });
  m.SaveSpecification(u"Given", Path(dir / "given.zaz"), true);
  // Cleared so the callback does not carry into later tests.
  SetZAZSaveSpecDialog(nullptr);
  EXPECT_FALSE(fs::exists(dir / "given.zaz"));
  // FindSpecifications takes each caption from the file's specification name.
  const std::vector<TSMESpecificationFile> found = FindSpecifications(Path(dir / "sub"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Caption, u"Chosen");
}

// The folder a user saved to through the dialog is where a new wizard's
// list looks and its dialogs start, wherever the program lies; the wizard's
// own SpecificationDir still comes first, and a folder since removed falls
// back to the program's.
TEST_F(ZazSpecificationTest, TheListLooksWhereTheUserSavedLast) {
  const fs::path chosen = dir / "mine";
  SetZAZSaveSpecDialog([&](TZAZSaveSpecRequest& r) {
    r.FileName = Path(chosen / "weekly.zaz");
    r.SpecName = u"Weekly";
    return true;
  });
  TSMEWizardDlg saving;
  // With no name and no file given, the dialog callback supplies both.
  saving.SaveSpecification(String(), String(), true);
  SetZAZSaveSpecDialog(nullptr);
  ASSERT_TRUE(fs::exists(chosen / "weekly.zaz"));
  // A save without the dialog (a host's own file) leaves the folder alone.
  saving.SaveSpecification(u"Other", Path(dir / "other.zaz"), false);

  // A new wizard reads the remembered folder from the configuration folder the fixture set.
  TSMEWizardDlg fresh;
  // The folder is returned with a trailing slash.
  EXPECT_EQ(fresh.SpecificationFolder(), Path(chosen) + u"/");
  // Only weekly.zaz is listed; other.zaz lies in dir, not in the chosen folder.
  const std::vector<TSMESpecificationFile> listed = fresh.GetSpecifications();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Caption, u"Weekly");

  TSMEWizardDlg own;
  // Its own SpecificationDir outranks the remembered folder.
  own.SetSpecificationDir(Path(dir));
  EXPECT_EQ(own.SpecificationFolder(), Path(dir) + u"/");

  fs::remove_all(chosen);
  // With the chosen folder removed, a new wizard returns a folder that is not empty and is not the
  // chosen one.
  const String program = TSMEWizardDlg().SpecificationFolder();
  EXPECT_NE(program, Path(chosen) + u"/");
  EXPECT_FALSE(program.empty());
}

TEST_F(ZazSpecificationTest, TheListCaptionsFilesByTheirSpecificationName) {
  TRODirezaMonitor m;
  m.SaveSpecification(u"Second", Path(dir / "b.zaz"), false);
  m.SaveSpecification(u"First", Path(dir / "a.ZAZ"), false);
  // Written as one-byte text without a Specification key.
  std::ofstream(dir / "c.zaz") << "[Common]\r\nApp=x\r\n";
  std::ofstream(dir / "d.txt") << "";
  // Only .zaz files in any letter case are listed, here in file-name order, so d.txt is left out.
  const std::vector<TSMESpecificationFile> found = FindSpecifications(Path(dir));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Caption, u"First");
  EXPECT_EQ(found[1].Caption, u"Second");
  // A file without a specification name is captioned by its full path.
  EXPECT_EQ(found[2].Caption, Path(dir / "c.zaz"));
}

// The lines a component hands out are the lines its saved file reads back
// as, also where a value holds a line break, a lone CR at its end or a
// character outside the basic plane.
TEST_F(ZazSpecificationTest, TheStringListIsWhatTheSavedFileReadsBackAs) {
  TRODirezaMonitor m;
  FillSettings(m);
  // The headers hold a CR LF inside, a lone CR at the end, a lone LF and an empty line; the footer
  // holds a character beyond the basic plane, and the table name starts with LF.
  m.Header = {u"one\r\ntwo", u"cr at the end\r", u"lf\nend", u""};
  m.Footer = {u"\U0001F600 smile"};
  m.TableName = u"\nled";
  const fs::path file = dir / "lines.zaz";
  m.SaveSpecification(u"Lines", Path(file), false);
  const std::string bytes = ReadFile(file);
  // ReadSpecificationLines splits the raw saved bytes into lines the way a load reads them.
  const std::vector<String> fromFile =
      ReadSpecificationLines(std::span<const Byte>(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
  EXPECT_EQ(m.SaveSpecificationToStringList(u"Lines"), fromFile);
  // Exactly one line reads "two", the part after the CR LF in the first header.
  EXPECT_EQ(std::count(fromFile.begin(), fromFile.end(), u"two"), 1);
}

// Every input the fuzzer once found, and the seeds, load or are refused
// cleanly.
TEST(ZazSpecificationCorpusTest, ReplaysTheFuzzCorpus) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(fs::path("corpus") / "zaz")) {
    SCOPED_TRACE(entry.path().string());
    // LoadZazInput takes each corpus file's bytes; the test passes as long as none of them crashes
    // it.
    LoadZazInput(ReadFile(entry.path()));
    ++count;
  }
  // Fails if the corpus folder holds no files, so an empty folder cannot pass.
  EXPECT_GT(count, 0u);
}

}  // namespace zaz_specification_test
