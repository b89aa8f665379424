// The typed cell path of the cell-file writer base: what a writer receives
// in WriteCell, and the text writer giving the same bytes on both roads and
// on its rows made straight from a table's records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "export/writers/ExportToClipboard.h"
#include "export/writers/ExportToText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Clipboard.h"
#include "table/VirtualTable.h"
#include "tests/db/TestDataSet.h"
#include "tests/support/file_bytes.h"

using namespace SME;

namespace typed_cell_path_test {

namespace {

namespace fs = std::filesystem;

// One field of every type the export reads itself, and some it reads
// through GetFieldStr, with the values of three rows (the last all null).
struct TypedField {
  const char16_t* Name;
  TFieldType Type;
  // The length for the text, BCD and GUID types; zero for types of fixed size.
  Integer Size;
};

// The order here is the column order of the export, so the index of a cell within a row equals its
// index in this array. The cell lookup in WriteCellReceivesRawValuesAndTheirTexts relies on this.
constexpr TypedField kFields[] = {
    {u"S", ftString, 12},       {u"FC", ftFixedChar, 6},   {u"WS", ftWideString, 12}, {u"SI", ftSmallint, 0},
    {u"I", ftInteger, 0},       {u"W", ftWord, 0},         {u"SH", ftShortint, 0},    {u"BY", ftByte, 0},
    {u"LW", ftLongWord, 0},     {u"LI", ftLargeint, 0},    {u"F", ftFloat, 0},        {u"CU", ftCurrency, 0},
    {u"SG", ftSingle, 0},       {u"BC", ftBCD, 4},         {u"FB", ftFMTBcd, 4},      {u"BO", ftBoolean, 0},
    {u"D", ftDate, 0},          {u"T", ftTime, 0},         {u"DT", ftDateTime, 0},    {u"TS", ftTimeStamp, 0},
    {u"M", ftMemo, 0},          {u"WM", ftWideMemo, 0},    {u"BL", ftBlob, 0},        {u"G", ftGuid, 38},
};

// Adds every field, opens the dataset and appends three rows. Row 2 gets no Set calls, so every
// field in it stays null. The closing First starts the export at row 0.
void FillEveryType(TTestDataSet& ds) {
  for (const TypedField& f : kFields) ds.FieldDefs().Add(f.Name, f.Type, f.Size);
  ds.Open();
  for (int row = 0; row < 3; ++row) {
    ds.Append();
    if (row < 2) {
      const bool first = row == 0;
      // Row 0 puts a quote inside the text and row 1 puts a semicolon and a comma, so qualifying
      // and separators are exercised.
      ds.FieldByName(u"S")->SetAsString(first ? u"\u010Ce\u0161 \"q\"" : u"a;b,c");
      ds.FieldByName(u"FC")->SetAsString(first ? u"ab" : u"\u00E9");
      ds.FieldByName(u"WS")->SetAsString(first ? u"\u017Eaba \U0001F600" : u"x\ty");
      // Each integer takes the limit of its width in row 0 and zero in row 1, where the
      // BlankIfZero test looks.
      ds.FieldByName(u"SI")->SetAsInteger(first ? -32768 : 0);
      ds.FieldByName(u"I")->SetAsInteger(first ? 2147483647 : 0);
      ds.FieldByName(u"W")->SetAsInteger(first ? 65535 : 0);
      ds.FieldByName(u"SH")->SetAsInteger(first ? -128 : 0);
      ds.FieldByName(u"BY")->SetAsInteger(first ? 255 : 0);
      ds.FieldByName(u"LW")->SetAsLargeInt(first ? 4294967295LL : 0);
      ds.FieldByName(u"LI")->SetAsLargeInt(first ? -9223372036854775807LL : 0);
      ds.FieldByName(u"F")->SetAsFloat(first ? -1234.5678 : 0);
      ds.FieldByName(u"CU")->SetAsFloat(first ? 1e20 : 0);
      ds.FieldByName(u"SG")->SetAsFloat(first ? 0.1 : 0);
      ds.FieldByName(u"BC")->SetAsCurrency(first ? Currency::FromScaled(-123456789) : Currency());
      // Written with a decimal comma, to match the Slovene settings that SetUp installs before the
      // test body runs.
      ds.FieldByName(u"FB")->SetAsString(first ? u"12,5" : u"0");
      ds.FieldByName(u"BO")->SetAsBoolean(first);
      // Day 40000 is expected as the text 6.7.2009. The fraction 0.75 gives 18:00:00, and 40000.5
      // gives 12:00 on that day.
      ds.FieldByName(u"D")->SetAsDateTime(first ? 40000 : 0);
      ds.FieldByName(u"T")->SetAsDateTime(first ? 0.75 : 0);
      ds.FieldByName(u"DT")->SetAsDateTime(first ? 40000.5 : 40001);
      // TS, BL and G are set in both rows, not only the first; TS at 40000.25 is expected as
      // 6.7.2009 6:00:00.
      ds.FieldByName(u"TS")->SetAsDateTime(40000.25);
      ds.FieldByName(u"M")->SetAsString(first ? u"memo \u010D\r\nline" : u"");
      ds.FieldByName(u"WM")->SetAsString(first ? u"wide \u20AC \U0001F600" : u"w");
      ds.FieldByName(u"BL")->SetAsString(u"blob");
      ds.FieldByName(u"G")->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    }
    ds.Post();
  }
  ds.First();
}

// A text writer that counts the cells that came the typed way.
class TCountingTextWriter : public TRODirezaToText {
 public:
  // Counts the calls to WriteCell. Zero means that every data cell went the string road.
  int TypedCells = 0;

 protected:
  void WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment, const TFont* font,
                 TColor color) override {
    ++TypedCells;
    // Forwards to the base writer, so the bytes are exactly the text writer's and only the counter
    // is added.
    TRODirezaToText::WriteCell(cell, row, column, alignment, font, color);
  }
};

class TypedCellPathTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep each test's directory separate. The directory is
    // removed first to drop files left by an earlier run.
    dir = fs::temp_directory_path() / ("typed_cells_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // FormatSettings is global. It is saved here and restored in TearDown so the Slovene settings,
    // and any format a test sets, do not leak into other tests.
    saved = FormatSettings;
    FormatSettings = TFormatSettings::Slovene();
  }
  void TearDown() override {
    FormatSettings = saved;
    fs::remove_all(dir);
  }
  // Takes the columns from the dataset, turns off soShowMessage and the animated status, and
  // writes to the given file.
  void Prepare(TRODirezaToText& writer, TDataSet& ds, const fs::path& file) {
    writer.SetDataSet(&ds);
    writer.ColumnSource = csDataSet;
    // ANDing with the complement of the bit clears soShowMessage and leaves the other options as
    // they were.
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.AnimatedStatus = false;
    writer.FileName = Utf8ToString(file.string());
  }
  fs::path dir;
  TFormatSettings saved;
};

}  // namespace

// For each of four settings and five character sets, exports the same data twice, once on each
// road, and requires identical bytes.
TEST_F(TypedCellPathTest, EveryFieldTypeInEveryCharacterSetGivesTheSameBytesOnBothRoads) {
  struct Settings {
    const char* name;
    // The captureless lambdas below convert to this plain function pointer.
    void (*apply)(TRODirezaToText&);
  };
  const Settings settings[] = {
      {"defaults", [](TRODirezaToText&) {}},
      {"qualified, blank if zero",
       [](TRODirezaToText& w) {
         w.TextQualifier = u"\"";
         w.Separator = u";";
         w.TextQualifying = tqNoNumber;
         w.BlankIfZero = true;
         w.AddTitle = true;
         w.Header = {u"\u010Clanek"};
         w.Footer = {u"konec"};
       }},
      {"field masks and any qualifying",
       [](TRODirezaToText& w) {
         w.Options |= OptionBit(soFieldMask);
         w.TextQualifier = u"'";
         w.TextQualifying = tqAny;
         w.DataFormats.DateOrder = doYMD;
         w.DataFormats.FourDigitYear = true;
       }},
      {"fixed width",
       [](TRODirezaToText& w) {
         w.Fixed = true;
         w.Separator = u" ";
         // Columns are built first so that one exists per field. Widths cycle from 3 to 11,
         // narrower than many values here; for example, column 10 gets width 4 and alignment 1.
         w.BuildDefaultColumns();
         for (Integer i = 0; i < w.Columns.Count(); ++i) {
           w.Columns[i].Width = 3 + i % 9;
           w.Columns[i].Alignment = static_cast<TAlignment>(i % 3);
         }
       }},
  };
  for (const Settings& s : settings) {
    for (TCharacterSet charset : {csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode}) {
      SCOPED_TRACE(std::string(s.name) + ", character set " + std::to_string(charset));
      // Indexed by the bool: bytes[1] holds the typed road and bytes[0] the string road.
      std::string bytes[2];
      for (bool typed : {true, false}) {
        // A fresh dataset and writer for each road, so neither run sees state left by the other.
        TTestDataSet ds;
        FillEveryType(ds);
        TCountingTextWriter writer;
        const fs::path file = dir / (typed ? "typed.txt" : "strings.txt");
        Prepare(writer, ds, file);
        writer.CharacterSet = charset;
        s.apply(writer);
        // A handler that changes nothing still sees every cell: the string road.
        if (!typed) writer.OnGetCellParams = [](auto*, TField*, String&, TFont&, TAlignment&, TColor&, TCellType&) {};
        writer.Execute();
        ASSERT_EQ(writer.Statistic.Result, erCompleted);
        // 3 rows × 24 fields = 72 typed cells under every setting. Titles, header and footer
        // therefore do not reach WriteCell, and with the handler no cell does.
        EXPECT_EQ(writer.TypedCells, typed ? 3 * static_cast<int>(std::size(kFields)) : 0);
        bytes[typed] = ReadFileBytes(file);
      }
      // A non-empty result keeps two empty files from passing as equal.
      EXPECT_FALSE(bytes[true].empty());
      EXPECT_EQ(bytes[true], bytes[false]);
    }
  }
}

namespace {

// The table engine's dataset hands its values to the typed path straight
// from the record: dates before 1899 and with milliseconds, times, texts
// filling their size, every integer width, and a row of nulls.
void FillVirtualTable(TVirtualTable& table) {
  // Sizes 6 and 5 let some values fill their field exactly, for example "abcdef" in S.
  table.AddField(u"S", ftString, 6);
  table.AddField(u"WS", ftWideString, 5);
  table.AddField(u"SI", ftSmallint);
  table.AddField(u"I", ftInteger);
  table.AddField(u"W", ftWord);
  table.AddField(u"LI", ftLargeint);
  table.AddField(u"F", ftFloat);
  table.AddField(u"CU", ftCurrency);
  table.AddField(u"SG", ftSingle);
  table.AddField(u"BO", ftBoolean);
  table.AddField(u"D", ftDate);
  table.AddField(u"T", ftTime);
  table.AddField(u"DT", ftDateTime);
  table.AddField(u"M", ftMemo);
  table.Open();
  // Repeated and changing days and times, as the text of the last one is kept.
  const double moments[] = {40000.123456789, 40000.123456789, 40001.123456789, -700.25, -1.5, 0.999999999, 2958465.5};
  // The loop runs one past the last moment, so the eighth row gets no values and stays all null.
  for (size_t row = 0; row <= std::size(moments); ++row) {
    table.Append();
    if (row < std::size(moments)) {
      const double m = moments[row];
      table.FieldByName(u"S")->SetAsString(row % 2 ? u"\u010Ce\u0161 ab" : u"abcdef");
      table.FieldByName(u"WS")->SetAsString(row % 2 ? u"\u017Eab\U0001F600" : u"");
      table.FieldByName(u"SI")->SetAsInteger(row % 2 ? -32768 : 32767);
      // Written as -2147483647 - 1 because 2147483648 does not fit an int before negation.
      table.FieldByName(u"I")->SetAsInteger(row % 2 ? -2147483647 - 1 : static_cast<Integer>(row));
      table.FieldByName(u"W")->SetAsInteger(row % 2 ? 65535 : 0);
      table.FieldByName(u"LI")->SetAsLargeInt(row % 2 ? INT64_MIN : INT64_MAX);
      table.FieldByName(u"F")->SetAsFloat(m * 1.5);
      table.FieldByName(u"CU")->SetAsFloat(m / 3);
      table.FieldByName(u"SG")->SetAsFloat(m);
      table.FieldByName(u"BO")->SetAsBoolean(row % 2 == 0);
      table.FieldByName(u"D")->SetAsDateTime(m);
      // Keeps the fraction of the day. The cast truncates toward zero, so -700.25 gives -0.25 and
      // -1.5 gives -0.5.
      table.FieldByName(u"T")->SetAsDateTime(m - static_cast<Integer>(m));
      table.FieldByName(u"DT")->SetAsDateTime(m);
      table.FieldByName(u"M")->SetAsString(u"memo " + IntToStr(static_cast<Integer>(row)));
    }
    table.Post();
  }
  table.First();
}

}  // namespace

// The same road comparison over the table engine's records, with and without field masks. No
// typed-cell count is checked here.
TEST_F(TypedCellPathTest, TheTableEnginesRecordsGiveTheSameBytesOnBothRoads) {
  for (bool masks : {false, true}) {
    for (TCharacterSet charset : {csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode}) {
      SCOPED_TRACE(std::string(masks ? "field masks" : "defaults") + ", character set " + std::to_string(charset));
      std::string bytes[2];
      for (bool typed : {true, false}) {
        TVirtualTable table;
        FillVirtualTable(table);
        TCountingTextWriter writer;
        const fs::path file = dir / (typed ? "typed.txt" : "strings.txt");
        Prepare(writer, table, file);
        writer.CharacterSet = charset;
        if (masks) writer.Options |= OptionBit(soFieldMask);
        if (!typed) writer.OnGetCellParams = [](auto*, TField*, String&, TFont&, TAlignment&, TColor&, TCellType&) {};
        writer.Execute();
        ASSERT_EQ(writer.Statistic.Result, erCompleted);
        bytes[typed] = ReadFileBytes(file);
      }
      EXPECT_FALSE(bytes[true].empty());
      EXPECT_EQ(bytes[true], bytes[false]);
    }
  }
}

namespace {

// A writer that keeps what WriteCell receives, and the texts of WriteData.
class TRecordingWriter : public TRODirezaToCellFile {
 public:
  // A copy of each TCellValue member at the time of the call, plus its text from CellText.
  // HasField records whether a field came with the cell.
  struct Cell {
    TCellValueKind Kind;
    TCellType CellType;
    Int64 Int;
    double Float;
    // The currency is kept as its scaled integer so it compares exactly.
    Int64 Curr;
    bool Bool;
    String Text;
    bool HasField;
  };
  std::vector<Cell> Cells;
  std::vector<String> DataTexts;

  // The same settings as Prepare, without a file name, since Run writes to a memory stream.
  explicit TRecordingWriter(TDataSet& ds) {
    SetDataSet(&ds);
    ColumnSource = csDataSet;
    Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    AnimatedStatus = false;
  }
  // The stream is discarded on return; only what WriteCell and WriteData recorded is used.
  void Run() {
    TMemoryStream out;
    SaveToStream(&out);
  }

 protected:
  void WriteCell(const TCellValue& cell, Integer, Integer, TAlignment, const TFont*, TColor) override {
    Cells.push_back({cell.Kind, cell.CellType, cell.Int, cell.Float, cell.Curr.Scaled(), cell.Bool,
                     String(CellText(cell)), cell.Field != nullptr});
  }
  // Receives the cells of the string road. An empty list means no data cell took that road.
  void WriteData(TField*, TCellType, Integer, Integer, const String& text, TAlignment, const TFont*,
                 TColor) override {
    DataTexts.push_back(text);
  }
};

}  // namespace

TEST_F(TypedCellPathTest, WriteCellReceivesRawValuesAndTheirTexts) {
  TTestDataSet ds;
  FillEveryType(ds);
  TRecordingWriter writer(ds);
  writer.Run();
  // One recorded cell per field in each of the three rows, nulls included.
  ASSERT_EQ(writer.Cells.size(), 3 * std::size(kFields));
  // Finds a cell at row × 24 + its index in kFields; for example, row 1 of "I" (index 4) is cell
  // 28. An unknown name records a failure and returns cell 0 so the test can go on.
  const auto cell = [&](int row, const char16_t* name) {
    for (size_t k = 0; k < std::size(kFields); ++k)
      if (StringView(kFields[k].Name) == name) return writer.Cells[static_cast<size_t>(row) * std::size(kFields) + k];
    ADD_FAILURE() << "no field";
    return writer.Cells[0];
  };
  struct Expect {
    const char16_t* field;
    TCellValueKind kind;
    TCellType cellType;
    const char16_t* text;
  };
  // The cell type is not always the kind's natural one: LW is an integer with ctString, SG a float
  // with ctString, BC a currency with ctDouble, and TS comes as text.
  const Expect first[] = {
      {u"S", cvText, ctString, u"\u010Ce\u0161 \"q\""}, {u"WS", cvText, ctString, u"\u017Eaba \U0001F600"},
      {u"I", cvInteger, ctInteger, u"2147483647"},      {u"LW", cvInteger, ctString, u"4294967295"},
      {u"LI", cvInteger, ctInteger, u"-9223372036854775807"},
      {u"F", cvFloat, ctDouble, u"-1234,5678"},         {u"CU", cvFloat, ctCurrency, u"1E20"},
      {u"SG", cvFloat, ctString, u"0,1"},               {u"BC", cvCurrency, ctDouble, u"-12345,6789"},
      {u"BO", cvBoolean, ctBoolean, u"True"},           {u"D", cvDateTime, ctDate, u"6.7.2009"},
      {u"T", cvDateTime, ctTime, u"18:00:00"},          {u"DT", cvDateTime, ctDateTime, u"6.7.2009 12:00:00"},
      {u"M", cvText, ctMEMO, u"memo \u010D\r\nline"},   {u"TS", cvText, ctString, u"6.7.2009 6:00:00"},
  };
  for (const Expect& e : first) {
    SCOPED_TRACE(StringToUtf8(e.field));
    const auto c = cell(0, e.field);
    EXPECT_EQ(c.Kind, e.kind);
    EXPECT_EQ(c.CellType, e.cellType);
    EXPECT_EQ(StringToUtf8(c.Text), StringToUtf8(e.text));
    EXPECT_TRUE(c.HasField);
  }
  EXPECT_EQ(cell(0, u"I").Int, 2147483647);
  EXPECT_EQ(cell(0, u"F").Float, -1234.5678);
  // The scaled value -123456789 with four decimals is -12345,6789, the text expected above.
  EXPECT_EQ(cell(0, u"BC").Curr, -123456789);
  EXPECT_TRUE(cell(0, u"BO").Bool);
  EXPECT_FALSE(cell(1, u"BO").Bool);
  // The date's Float holds the day number itself, while its text is 6.7.2009.
  EXPECT_EQ(cell(0, u"D").Float, 40000);
  // The null row: no value of any type, and no text.
  for (const TypedField& f : kFields) {
    SCOPED_TRACE(StringToUtf8(f.Name));
    EXPECT_EQ(cell(2, f.Name).Kind, cvNull);
    EXPECT_TRUE(cell(2, f.Name).Text.empty());
  }
  EXPECT_TRUE(writer.DataTexts.empty()) << "no handler: no data cell takes the string road";
}

TEST_F(TypedCellPathTest, BlankIfZeroEmptiesZerosAndConstantsComeAsText) {
  TTestDataSet ds;
  FillEveryType(ds);
  TRecordingWriter writer(ds);
  writer.BlankIfZero = true;
  // With four columns, cell k of a row is at row × 4 + k, giving 12 cells over the three rows.
  writer.Columns.Add().FieldName = u"I";
  writer.Columns.Add().FieldName = u"SH";
  TSMEColumn& constant = writer.Columns.Add();
  constant.FieldName = u"42";
  constant.ColumnKind = ckConstant;
  constant.DataType = ctInteger;
  TSMEColumn& rowNo = writer.Columns.Add();
  rowNo.FieldName = u"rowno";
  rowNo.ColumnKind = ckSysVar;
  rowNo.DataType = ctInteger;
  writer.Run();
  ASSERT_EQ(writer.Cells.size(), 12u);
  // Row 2: a zero integer is blank; a zero short integer is not one of the
  // types the rule names and stays.
  EXPECT_EQ(writer.Cells[4].Kind, cvNull);
  EXPECT_EQ(writer.Cells[4].CellType, ctBlank);
  EXPECT_TRUE(writer.Cells[4].Text.empty());
  EXPECT_EQ(writer.Cells[5].Kind, cvInteger);
  EXPECT_EQ(StringToUtf8(writer.Cells[5].Text), "0");
  for (int row = 0; row < 3; ++row) {
    // Column 2 is the constant: it comes as text typed ctInteger and has no field. Column 3
    // numbers the rows from 1, so row 0 reads "1".
    const auto& c = writer.Cells[static_cast<size_t>(row) * 4 + 2];
    EXPECT_EQ(c.Kind, cvText);
    EXPECT_EQ(c.CellType, ctInteger);
    EXPECT_EQ(StringToUtf8(c.Text), "42");
    EXPECT_FALSE(c.HasField);
    EXPECT_EQ(StringToUtf8(writer.Cells[static_cast<size_t>(row) * 4 + 3].Text), std::to_string(row + 1));
  }
}

namespace {

// Enough rows for several blocks on several threads; now and then a value
// beyond ASCII (some beyond the ANSI code page), a qualifier or separator
// inside a text, a line break in a memo, and nulls in every column.
constexpr int kRows = 5000;

// Each column is left null on its own remainder mod 13: S on 1, WS on 2, and so on up to WM on 12.
// Rows with remainder 0 are therefore full.
void FillManyRows(TVirtualTable& table) {
  table.AddField(u"S", ftString, 12);
  table.AddField(u"WS", ftWideString, 10);
  table.AddField(u"I", ftInteger);
  table.AddField(u"LI", ftLargeint);
  table.AddField(u"F", ftFloat);
  table.AddField(u"SG", ftSingle);
  table.AddField(u"BO", ftBoolean);
  table.AddField(u"D", ftDate);
  table.AddField(u"T", ftTime);
  table.AddField(u"DT", ftDateTime);
  table.AddField(u"M", ftMemo);
  table.AddField(u"WM", ftWideMemo);
  table.Open();
  for (int row = 0; row < kRows; ++row) {
    table.Append();
    const String n = IntToStr(row);
    if (row % 13 != 1) {
      table.FieldByName(u"S")->SetAsString(row % 97 == 0   ? u"\u010Ce\u0161 " + n
                                           : row % 89 == 0 ? u"a \"q\", " + n
                                                           : u"name " + n);
    }
    if (row % 13 != 2)
      table.FieldByName(u"WS")->SetAsString(row % 83 == 0 ? u"\u4E2D\u20AC" + n : row % 7 == 0 ? String() : u"w" + n);
    // Odd rows are negative; for example, row 3 gives -23757. The largest product, 4999 × 7919,
    // still fits an Integer.
    if (row % 13 != 3) table.FieldByName(u"I")->SetAsInteger(row * (row % 2 ? -7919 : 7919));
    // The cast to Int64 comes before the multiply, as 4999 × 1000000007 is far beyond 32 bits.
    if (row % 13 != 4) table.FieldByName(u"LI")->SetAsLargeInt(static_cast<Int64>(row) * 1000000007LL);
    // Every fifth row gets a large value, for example row 10 → 1e18; the others get eighths, for
    // example row 3 → 0.375.
    if (row % 13 != 5) table.FieldByName(u"F")->SetAsFloat(row % 5 ? row / 8.0 : row * 1e17);
    if (row % 13 != 6) table.FieldByName(u"SG")->SetAsFloat(row / 3.0);
    if (row % 13 != 7) table.FieldByName(u"BO")->SetAsBoolean(row % 3 == 0);
    // Days repeat, as they do in a table; moments do not.
    if (row % 13 != 8) table.FieldByName(u"D")->SetAsDateTime(20000 + row % 400);
    // A minute of the day per row, wrapping at 1440; for example, row 60 gives 01:00.
    if (row % 13 != 9) table.FieldByName(u"T")->SetAsDateTime((row % 1440) / 1440.0);
    if (row % 13 != 10) table.FieldByName(u"DT")->SetAsDateTime(40000 + row / 7.0);
    if (row % 13 != 11)
      table.FieldByName(u"M")->SetAsString(row % 101 == 0 ? u"two\r\nlines '" + n : row % 2 ? u"memo " + n : String());
    if (row % 13 != 12) table.FieldByName(u"WM")->SetAsString(row % 103 == 0 ? u"\U0001F600 " + n : u"wm" + n);
    table.Post();
  }
  table.First();
}

// The text writer's rows made straight from the table's records, on
// several threads, against the row loop.
class TextRowRoad : public TypedCellPathTest {
 protected:
  // Cells is the typed-cell count and Replaced is the writer's count of replaced characters.
  struct Output {
    std::string Bytes;
    int Cells = 0;
    Integer Replaced = 0;
  };
  // The export of the table with the settings, on the records road or (with
  // a handler that sees every record, which keeps the typed cells) the row
  // loop.
  Output Export(TVirtualTable& table, const std::function<void(TRODirezaToText&)>& apply, bool rowLoop) {
    TCountingTextWriter writer;
    const fs::path file = dir / (rowLoop ? "rows.txt" : "records.txt");
    Prepare(writer, table, file);
    apply(writer);
    // The handler ignores its arguments; its presence alone selects the row loop.
    if (rowLoop) writer.OnAfterRecord = [](TSMECustomBaseComponent*, bool&) {};
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    // Expectations made here do not stop the caller, so a failed export still returns its bytes
    // for comparison.
    return {ReadFileBytes(file), writer.TypedCells, writer.Statistic.ReplacedCharacters};
  }
  // The row loop runs first, then the records road. recordsRoad set to false skips only the
  // zero-count check; the first test passes false for the MS-DOS and EBCDIC sets.
  void ExpectSameOnBothRoads(TVirtualTable& table, const std::function<void(TRODirezaToText&)>& apply,
                             bool recordsRoad = true) {
    const Output rows = Export(table, apply, true);
    const Output records = Export(table, apply, false);
    // More than 100 bytes ensures the comparison covers real output.
    EXPECT_GT(rows.Bytes.size(), 100u);
    EXPECT_EQ(records.Bytes, rows.Bytes);
    // Both roads must also count the same replaced characters, not only give the same bytes.
    EXPECT_EQ(records.Replaced, rows.Replaced);
    if (recordsRoad) {
      EXPECT_EQ(records.Cells, 0) << "the rows did not come from the records";
    }
  }
};

}  // namespace

TEST_F(TextRowRoad, EverySettingGivesTheRowLoopsBytes) {
  struct Settings {
    const char* Name;
    std::function<void(TRODirezaToText&)> Apply;
  };
  const Settings settings[] = {
      {"defaults", [](TRODirezaToText&) {}},
      // A decimal comma: numbers holding the separator are qualified.
      {"comma, quotes around texts",
       [](TRODirezaToText& w) {
         w.Separator = u",";
         w.TextQualifier = u"\"";
         w.TextQualifying = tqStringOnly;
       }},
      {"any qualifying, a long separator, titles, header and footer",
       [](TRODirezaToText& w) {
         w.Separator = u" | ";
         w.TextQualifier = u"'";
         w.TextQualifying = tqAny;
         w.AddTitle = true;
         w.Header = {u"head"};
         w.Footer = {u"foot"};
         w.RecordSeparator = u"\n";
       }},
      {"all but numbers qualified, no separator",
       [](TRODirezaToText& w) {
         // The separator is a single null character.
         w.Separator = String(1, u'\0');
         w.TextQualifier = u"\"";
         w.TextQualifying = tqNoNumber;
       }},
      {"separator and qualifier beyond ASCII",
       [](TRODirezaToText& w) {
         w.Separator = u"\u00A7";
         w.TextQualifier = u"\u00BB";
         w.TextQualifying = tqStringOnly;
       }},
      {"a custom date format",
       [](TRODirezaToText& w) {
         w.Separator = u";";
         w.DataFormats.DateOrder = doYMD;
         w.DataFormats.FourDigitYear = true;
         w.DataFormats.DateSeparator = u'-';
         w.DataFormats.DecimalSeparator = u'.';
       }},
  };
  TVirtualTable table;
  FillManyRows(table);
  for (const Settings& s : settings) {
    for (TCharacterSet charset : {csUTF8, csANSI_WINDOWS, csUnicode, csASCII_MSDOS, csEBCDIC}) {
      SCOPED_TRACE(std::string(s.Name) + ", character set " + std::to_string(charset));
      const bool byteSet = charset == csASCII_MSDOS || charset == csEBCDIC;
      ExpectSameOnBothRoads(
          table,
          [&](TRODirezaToText& w) {
            w.CharacterSet = charset;
            s.Apply(w);
          },
          !byteSet);
    }
  }
}

TEST_F(TextRowRoad, TheRecordsAreThoseTheCursorVisitsInItsOrder) {
  TVirtualTable table;
  FillManyRows(table);
  // Deleted, filtered out and sorted records; the cursor stays where it was.
  table.First();
  // Deletes 50 records from the start.
  for (int k = 0; k < 50; ++k) table.Delete();
  // Sorts on S in descending order and keeps positive I. Odd rows hold negative values, so only
  // even rows can pass.
  table.SetIndexFieldNames(u"S DESC");
  table.SetFilterText(u"I > 0");
  table.SetFiltered(true);
  // The cursor is moved and its position recorded; both exports must leave it there.
  table.MoveBy(100);
  const Integer recNo = table.RecNo();
  const auto utf8 = [](TRODirezaToText& w) {
    w.CharacterSet = csUTF8;
    w.Separator = u",";
  };
  ExpectSameOnBothRoads(table, utf8);
  EXPECT_EQ(table.RecNo(), recNo);
  // A filter of the program's own.
  table.SetFiltered(false);
  table.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"BO")->AsBoolean(); });
  table.SetFiltered(true);
  ExpectSameOnBothRoads(table, utf8);
  // Only the records the filter lets through, every one of them.
  const Output records = Export(table, utf8, false);
  // Each match of ",True," is one exported row. The search restarts one byte past each match so
  // every occurrence is counted.
  size_t trues = 0;
  for (size_t at = records.Bytes.find(",True,"); at != std::string::npos; at = records.Bytes.find(",True,", at + 1))
    ++trues;
  EXPECT_EQ(trues, static_cast<size_t>(table.RecordCount()));
  EXPECT_EQ(records.Bytes.find("False"), std::string::npos);
}

TEST_F(TextRowRoad, RepeatedValueTextsAreTheFormattersWhateverTheirSlotOrLength) {
  // The texts of dates and booleans are kept by their stored value: days
  // 32,768 apart share a slot, moments differ in their low bits only, and
  // a long format makes texts too long to keep, some beyond ASCII.
  TVirtualTable table;
  table.AddField(u"D", ftDate);
  table.AddField(u"DT", ftDateTime);
  table.AddField(u"BO", ftBoolean);
  table.Open();
  // The field's own boolean texts, which the export must use in place of True and False.
  static_cast<TBooleanField*>(table.FieldByName(u"BO"))->SetDisplayValues(u"da;ne");
  for (int row = 0; row < kRows; ++row) {
    table.Append();
    // row % 3 picks an offset of 0, 32,768 or 65,536 days; for example, row 4 gives 30000 + 32768
    // + 4 = 62772.
    table.FieldByName(u"D")->SetAsDateTime(30000 + (row % 3) * 32768 + row % 5);
    // (row % 4) adds 0 to 3 ms. Row 1 gives 40000.25 plus 1 ms, which is 06:00:00.001, and row 7
    // gives 40000 plus 3 ms, which is 00:00:00.003.
    table.FieldByName(u"DT")->SetAsDateTime(40000 + (row % 4) / 86400000.0 + (row % 7) * 0.25);
    // Every eleventh row leaves the boolean null.
    if (row % 11 != 0) table.FieldByName(u"BO")->SetAsBoolean(row % 3 == 0);
    table.Post();
  }
  table.First();
  // Both formats change the global settings, which TearDown restores.
  for (const char16_t* format : {u"d.M.yyyy", u"dddd, d. mmmm yyyy"}) {
    FormatSettings.ShortDateFormat = format;
    FormatSettings.LongTimeFormat = u"hh:nn:ss.zzz";
    for (TCharacterSet charset : {csUTF8, csANSI_WINDOWS, csUnicode}) {
      SCOPED_TRACE(StringToUtf8(format) + ", character set " + std::to_string(charset));
      ExpectSameOnBothRoads(table, [&](TRODirezaToText& w) {
        w.CharacterSet = charset;
        w.Separator = u";";
      });
    }
  }
  // The texts the rows hold: the field's own boolean texts, every moment.
  FormatSettings.ShortDateFormat = u"d.M.yyyy";
  // Default separator, records road, with the short date format set back.
  const std::string bytes = Export(table, [](TRODirezaToText& w) { w.CharacterSet = csUTF8; }, false).Bytes;
  EXPECT_NE(bytes.find("da"), std::string::npos);
  EXPECT_NE(bytes.find("ne"), std::string::npos);
  EXPECT_NE(bytes.find("00:00:00.003"), std::string::npos);
  EXPECT_NE(bytes.find("06:00:00.001"), std::string::npos);
}

}  // namespace typed_cell_path_test
