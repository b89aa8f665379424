// The cell-source import component: a workbook's sheet imported into a
// table through the engine's run, columns named by the first row and typed
// by what the rows show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromOpenOfficeCalc.h"
#include "import/readers/ImportFromXLS.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/ZipArchiveReader.h"
#include "platform/db/Field.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"

using namespace SMI;

namespace cell_import_test {

namespace {

struct TImported {
  std::vector<std::pair<String, TSMIDataType>> Columns;
  Integer Rows = 0;
  std::vector<String> FirstRow;
  std::vector<String> LastRow;
  // Every row's values, "null" for a null one.
  std::vector<String> AllRows;
  // Every row's values as the table holds them.
  std::vector<std::vector<Variant>> Values;
};

// Imports the sheet into a new table whose fields follow the detected
// columns, as the benchmark does.
TImported Import(TRADerevuFromCell& source, const std::string& file) {
  TVirtualTable table;
  TImported result;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(ExcelFixture(file).string()));
  source.SetRowFirst(2);
  source.SetMaxScanRows(100);
  source.SetDataSet(&table);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      result.Columns.emplace_back(columns[c].FieldName, columns[c].DataType);
      switch (columns[c].DataType) {
        case itFloat: table.AddField(columns[c].FieldName, ftFloat); break;
        case itInteger: table.AddField(columns[c].FieldName, ftInteger); break;
        case itBoolean: table.AddField(columns[c].FieldName, ftBoolean); break;
        case itDateTime: table.AddField(columns[c].FieldName, ftDateTime); break;
        case itTime: table.AddField(columns[c].FieldName, ftTime); break;
        default: table.AddField(columns[c].FieldName, ftWideString, 40); break;
      }
    }
    table.Open();
  };
  source.Execute();
  EXPECT_EQ(source.Statistic().TotalErrors, 0);
  result.Rows = table.RecordCount();
  table.First();
  for (int f = 0; f < table.FieldCount(); ++f) result.FirstRow.push_back(table.Fields().Fields(f)->AsString());
  table.Last();
  for (int f = 0; f < table.FieldCount(); ++f) result.LastRow.push_back(table.Fields().Fields(f)->AsString());
  for (table.First(); !table.Eof(); table.Next()) {
    String row;
    result.Values.emplace_back();
    for (int f = 0; f < table.FieldCount(); ++f) {
      const TField* field = table.Fields().Fields(f);
      row += (field->IsNull() ? String(u"null") : field->AsString()) + u"|";
      result.Values.back().push_back(field->Value());
    }
    result.AllRows.push_back(row);
  }
  return result;
}

// The spreadsheet source that reads the file: OpenDocument or Excel.
std::unique_ptr<TRADerevuFromCell> SourceFor(const std::string& file) {
  if (file.ends_with(".ods")) return std::make_unique<TRADerevuFromOpenOfficeCalc>();
  return std::make_unique<TRADerevuFromXLS>();
}

TEST(CellImport, FirstSheetOfEachKindImportsTypedColumns) {
  for (const char* file : {"openpyxl_book.xlsx", "libreoffice_book.xls", "gnumeric_biff7.xls"}) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS source;
    const TImported got = Import(source, file);
    const std::vector<std::pair<String, TSMIDataType>> columns = {
        // The merged row's text in the first column makes it a text column.
        {u"id", itString},
        {u"name", itString}, {u"amount", itFloat}, {u"when", itDateTime}, {u"ratio", itFloat},
        {u"flag", itBoolean}};
    EXPECT_EQ(got.Columns, columns);
    // Rows 2 to 9: an empty row and a merged row among them.
    EXPECT_EQ(got.Rows, 8);
    ASSERT_EQ(got.FirstRow.size(), 6u);
    EXPECT_EQ(got.FirstRow[2], u"12,5");
    EXPECT_EQ(got.FirstRow[4], u"25");
  }
}

// The scan for column types is the source's ProcessRowsForColumnTypes: a
// descendant that answers false keeps every column as text.
TEST(CellImport, ColumnTypesFollowProcessRowsForColumnTypes) {
  struct TUntypedXLS : TRADerevuFromXLS {
    bool ProcessRowsForColumnTypes() override { return false; }
  };
  TRADerevuFromXLS typed;
  EXPECT_TRUE(typed.ProcessRowsForColumnTypes());
  TUntypedXLS untyped;
  const TImported got = Import(untyped, "libreoffice_book.xls");
  ASSERT_EQ(got.Columns.size(), 6u);
  for (const auto& [name, type] : got.Columns) EXPECT_EQ(type, itString) << StringToUtf8(name);
  EXPECT_EQ(got.FirstRow[2], u"12,5");
}

// A column of times of day is a time column, not dates of 30 December
// 1899; one that also holds a date-time is a date-time column; texts of
// blanks and line breaks stay as they are. The workbook is openpyxl's and
// LibreOffice's copies of it (fixtures/excel/make_time_fixtures.py).
TEST(CellImport, TimesOfDayMakeATimeColumnAndBlankTextsStay) {
  for (const char* file : {"times.xlsx", "times.xls", "times.ods"}) {
    SCOPED_TRACE(file);
    const std::unique_ptr<TRADerevuFromCell> source = SourceFor(file);
    const TImported got = Import(*source, file);
    ASSERT_EQ(got.Columns.size(), 5u);
    EXPECT_EQ(got.Columns[1], (std::pair<String, TSMIDataType>{u"at", itTime}));
    EXPECT_EQ(got.Columns[2], (std::pair<String, TSMIDataType>{u"mixed", itDateTime}));
    EXPECT_EQ(got.Columns[3], (std::pair<String, TSMIDataType>{u"text", itString}));
    EXPECT_EQ(got.Columns[4], (std::pair<String, TSMIDataType>{u"shown", itString}));
    // The times and the texts; the XLS reader gives line breaks as CR LF.
    // A time of day in the text column reads as the time it shows.
    std::vector<String> rows;
    for (const String& row : got.AllRows) {
      const size_t at = row.find(u'|') + 1, mixed = row.find(u'|', at) + 1, text = row.find(u'|', mixed) + 1;
      const size_t shown = row.find(u'|', text) + 1;
      String kept = row.substr(at, mixed - at) + row.substr(text, shown - text);
      for (size_t cr = kept.find(u"\r\n"); cr != String::npos; cr = kept.find(u"\r\n", cr)) kept.erase(cr, 1);
      rows.push_back(kept);
    }
    EXPECT_EQ(rows, (std::vector<String>{u"6:30:00|   |", u"13:45:30|  line1\nline2  |", u"0:00:01|\n|",
                                         u"23:59:59|x|"}));
    // The "shown" column: what each cell shows, a percentage with its sign.
    std::vector<String> shown;
    for (const String& row : got.AllRows) shown.push_back(row.substr(row.rfind(u'|', row.size() - 2) + 1));
    EXPECT_EQ(shown, (std::vector<String>{u"10:10:10|", u"text|", u"1.3.2015|", u"97,4%|"}));
  }
}

// Numbers under a percent format in text columns read as the cells show
// them, whether the file keeps a value or a formula's result, in the rows
// read ahead and in those read directly after them
// (fixtures/excel/make_percent_fixtures.py).
TEST(CellImport, PercentCellsInATextColumnKeepTheirSign) {
  for (const char* file : {"percents.xls", "percents.xlsx", "percents.ods"}) {
    SCOPED_TRACE(file);
    const std::unique_ptr<TRADerevuFromCell> source = SourceFor(file);
    const TImported got = Import(*source, file);
    ASSERT_EQ(got.Columns.size(), 3u);
    EXPECT_EQ(got.Columns[1].second, itString);
    EXPECT_EQ(got.Columns[2].second, itString);
    ASSERT_EQ(got.AllRows.size(), 150u);
    EXPECT_EQ(got.AllRows[0], u"0|none|none|");
    for (int i = 1; i < 150; ++i) {
      // i / 1000 shows as i / 10 percent: "0,1%" ... "14,9%".
      const String figure = IntToStr(i / 10) + (i % 10 != 0 ? u"," + IntToStr(i % 10) : String()) + u"%";
      ASSERT_EQ(got.AllRows[static_cast<size_t>(i)], IntToStr(i) + u"|" + figure + u"|" + figure + u"|") << i;
    }
  }
}

// An elapsed time ("[h]:mm:ss") is a span of days, not a date: a number
// column keeps the stored number (30 hours are 1.25, in the 1904 date
// system too), a text column reads as the cell shows it ("30:00:00"). A
// percent cell in a number column is the figure the cell shows, 97.4 and
// not 97.39999999999999. The workbooks are openpyxl's and LibreOffice's
// copies of them (fixtures/excel/make_duration_fixtures.py); xlrd reads
// the same stored numbers.
TEST(CellImport, ElapsedTimesKeepTheirSpanAndPercentsTheirShownFigure) {
  for (const char* file : {"durations.xlsx", "durations.xls", "durations_1904.xlsx", "durations_1904.xls"}) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS source;
    const TImported got = Import(source, file);
    ASSERT_EQ(got.Columns.size(), 4u);
    EXPECT_EQ(got.Columns[1].second, itFloat);
    EXPECT_EQ(got.Columns[2].second, itString);
    EXPECT_EQ(got.Columns[3].second, itFloat);
    ASSERT_EQ(got.Values.size(), 4u);
    const double spans[] = {0.0, 1.25, 0.5, 2 + 1.0 / 24 + 1.0 / 86400};
    const char16_t* shown[] = {u"none", u"30:00:00", u"12:00:00", u"49:00:01"};
    const double percents[] = {50, 97.4, 12.3, 150};
    for (size_t r = 0; r < 4; ++r) {
      SCOPED_TRACE(r);
      EXPECT_DOUBLE_EQ(got.Values[r][1].AsDouble(), spans[r]);
      EXPECT_EQ(got.Values[r][2].AsString(), shown[r]);
      EXPECT_EQ(got.Values[r][3].AsDouble(), percents[r]);
    }
  }
}

// An OpenDocument time cell holds a duration ("PT30H00M00S"): one of a
// day or more reads as the workbook it was saved from reads, a span of
// days that a text column takes as it shows ("30:00:00"), never as a day
// of 1899; one under a day stays a time of day. LibreOffice's copy of
// durations.xlsx (fixtures/excel/make_duration_fixtures.py).
TEST(CellImport, OpenDocumentDurationsReadAsTheWorkbooksElapsedTimes) {
  const std::unique_ptr<TRADerevuFromCell> ods = SourceFor("durations.ods");
  const TImported got = Import(*ods, "durations.ods");
  TRADerevuFromXLS xlsx;
  const TImported expected = Import(xlsx, "durations.xlsx");
  ASSERT_EQ(got.Columns.size(), 4u);
  EXPECT_EQ(got.Columns[2].second, itString);
  ASSERT_EQ(got.Values.size(), 4u);
  for (size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(got.Values[r][2].AsString(), expected.Values[r][2].AsString());
  }
  // The span column mixes times of day with longer spans: a text column,
  // where each reads as it shows.
  EXPECT_EQ(got.Columns[1].second, itString);
  EXPECT_TRUE(got.AllRows[1].starts_with(u"1|30:00:00|30:00:00|")) << StringToUtf8(got.AllRows[1]);
  EXPECT_TRUE(got.AllRows[3].starts_with(u"3|49:00:01|49:00:01|")) << StringToUtf8(got.AllRows[3]);
}

// A text arrives as the cell holds it: "_xHHHH_" escapes are the
// characters they stand for ("_x000D_" before a line feed is the CR of a
// CR LF, "_x005F_" an underscore, so "_x005F_x000D_" is that text as
// typed), anything short of the pattern stays as written, and line ends
// written as they stand read as XML reads them, where "&#13;" is a CR.
// openpyxl writes the inline texts, LibreOffice the shared strings (it
// reads "a_x000D_b" as a CR itself); fixtures/excel/make_escape_fixtures.py.
TEST(CellImport, PackageTextsDecodeTheirEscapesAndLineEnds) {
  const std::vector<std::pair<const char*, std::vector<String>>> cases = {
      {"escapes.xlsx",
       {u"ABC\r\nDEF", u"a_x000D_b", u"A\u00e9\U0001F600", u"_x12_ _xZZZZ_ x000D_ _x000D", u"r\rs",
        u"one\ntwo\nthree"}},
      {"escapes_shared.xlsx", {u"a_x000D_b", u"_x005F_", u"under_x_score"}},
  };
  for (const auto& [file, texts] : cases) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS source;
    const TImported got = Import(source, file);
    ASSERT_EQ(got.Columns.size(), 1u);
    ASSERT_EQ(got.Values.size(), texts.size());
    for (size_t r = 0; r < texts.size(); ++r) EXPECT_EQ(got.Values[r][0].AsString(), texts[r]) << r;
  }
}

TEST(CellImport, SheetChosenByName) {
  TRADerevuFromXLS source;
  source.SetSheetName(u"Ünïcode ☃");
  EXPECT_EQ(source.SheetIndex(), -1);
  const TImported got = Import(source, "libreoffice_book.xlsx");
  EXPECT_EQ(got.Rows, 2);
  ASSERT_EQ(got.Columns.size(), 2u);
  EXPECT_EQ(got.Columns[0].first, u"a");
  EXPECT_EQ(got.Columns[1].second, itFloat);
}

// An OpenDocument sheet chosen by name takes its own width, not the first
// sheet's (fixtures/excel/make_sheets_fixture.py).
TEST(CellImport, OpenDocumentSheetChosenByNameKeepsItsColumns) {
  TRADerevuFromOpenOfficeCalc source;
  source.SetSheetName(u"Wide");
  const TImported got = Import(source, "sheets.ods");
  ASSERT_EQ(got.Columns.size(), 4u);
  EXPECT_EQ(got.Columns[3].first, u"z");
  EXPECT_EQ(got.AllRows, (std::vector<String>{u"10|20|30|40|", u"11|21|31|41|"}));
}

TEST(CellImport, AnUnreadableSourceFailsTheRun) {
  TRADerevuFromXLS missing;
  missing.SetSourceFileName(u"/nonexistent/book.xls");
  TVirtualTable table;
  missing.SetDataSet(&table);
  missing.SetAnimatedStatus(false);
  missing.SetOptions(0);
  EXPECT_THROW(missing.Execute(), ESMIFileException);
  EXPECT_EQ(missing.WorkBook(), nullptr);

  // A text file under a workbook's name.
  const std::filesystem::path fake = std::filesystem::temp_directory_path() / "readers_not_a_book.xlsx";
  {
    std::FILE* f = std::fopen(fake.c_str(), "wb");
    std::fputs("id,name\n1,x\n", f);
    std::fclose(f);
  }
  for (const char* name : {"readers_not_a_book.xlsx"}) {
    SCOPED_TRACE(name);
    TRADerevuFromXLS source;
    source.SetSourceFileName(Utf8ToString(fake.string()));
    source.SetDataSet(&table);
    source.SetAnimatedStatus(false);
    source.SetOptions(0);
    EXPECT_THROW(source.Execute(), ESMIFileFormatException);
  }
  std::filesystem::remove(fake);
}

// A sheet far longer than the rows the column detection reads ahead, whose
// last row alone fills a fourth column (the sheet's dimension announces it):
// every row arrives, the fourth column is detected, and the rows already
// imported do not stay in memory.
TEST(CellImport, LongSheetIsReadAsItsRowsAreImported) {
  for (const char* file : {"openpyxl_long.xlsx", "libreoffice_long.xls"}) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS source;
    Integer records = 0, mostRowsHeld = 0;
    source.OnBeforeRecordEvent = [&](TComponent*, const String&, std::vector<TSMIValueEntry>&, bool&) {
      if (++records < 200) return;
      const TSpreadSheetCells& cells = source.WorkBook()->Sheets[0].Cells;
      Integer held = 0;
      for (Integer r = 0; r < cells.Count(); ++r) held += cells.Rows(r) != nullptr ? 1 : 0;
      mostRowsHeld = std::max(mostRowsHeld, held);
    };
    const TImported got = Import(source, file);
    EXPECT_EQ(source.Statistic().Result, irExecuted);
    EXPECT_EQ(got.Rows, 1000);
    ASSERT_EQ(got.Columns.size(), 4u);
    EXPECT_EQ(got.Columns[1], (std::pair<String, TSMIDataType>{u"name", itString}));
    EXPECT_EQ(got.Columns[2], (std::pair<String, TSMIDataType>{u"amount", itFloat}));
    EXPECT_EQ(got.Columns[3], (std::pair<String, TSMIDataType>{u"D", itString}));
    EXPECT_EQ(got.FirstRow, (std::vector<String>{u"1", u"row 1", u"0,5", u""}));
    EXPECT_EQ(got.LastRow, (std::vector<String>{u"1000", u"row 1000", u"500", u"wide"}));
    // At most a block of rows (a BIFF sheet announces 32 rows ahead).
    EXPECT_LE(mostRowsHeld, 40);
  }
}

// The sheet part breaks far behind the rows read ahead: the run fails, it
// does not end as a success with the rows before the damage.
TEST(CellImport, SheetDamagedBehindTheFirstRowsFailsTheRun) {
  std::vector<Byte> bytes;
  {
    TMemoryStream file;
    file.LoadFromFile(Utf8ToString(ExcelFixture("openpyxl_long.xlsx").string()));
    bytes = file.Bytes();
  }
  smi::TZipArchive zip;
  zip.LoadFromBytes(bytes.data(), bytes.size());
  const smi::TZipEntry& entry = zip.Entry(zip.GetIndexByFileName("xl/worksheets/sheet1.xml"));
  const size_t header = static_cast<size_t>(entry.LocalHeaderOffset);
  const size_t data = header + 30 + (bytes[header + 26] | bytes[header + 27] << 8) +
                      (bytes[header + 28] | bytes[header + 29] << 8);
  for (size_t i = 0; i < 16; ++i) bytes[data + static_cast<size_t>(entry.CompressedSize) * 9 / 10 + i] ^= 0x5A;
  const std::filesystem::path damaged = std::filesystem::temp_directory_path() / "cell_import_damaged.xlsx";
  {
    std::FILE* f = std::fopen(damaged.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TRADerevuFromXLS source;
  TVirtualTable table;
  table.AddField(u"id", ftFloat);
  table.Open();
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(damaged.string()));
  source.SetRowFirst(2);
  source.SetDataSet(&table);
  source.Mappings().Add(u"id=A");
  // The sheet's last row is wider than its first ones: the reader measures
  // the rows to come for the width their values give, meets the damage
  // there, and the run is refused before its first row.
  EXPECT_THROW(source.Execute(), ESMIFileFormatException);
  EXPECT_EQ(table.RecordCount(), 0);
  std::filesystem::remove(damaged);
}

// The columns are read by number, resolved once per run; every row must
// hold what the expression road gives, a cell missing from a row after a
// row that has it (an empty row, a merged row) included.
TEST(CellImport, ColumnsReadByNumberAsTheExpressionRoadReadsThem) {
  for (const char* file : {"libreoffice_book.xls", "gnumeric_biff7.xls", "openpyxl_book.xlsx", "libreoffice_long.xls"}) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS direct;
    const TImported byNumber = Import(direct, file);
    TRADerevuFromXLS expression;
    expression.OnParsedValue = [](TComponent*, TField*, Variant&) {};
    const TImported byExpression = Import(expression, file);
    ASSERT_FALSE(byNumber.AllRows.empty());
    EXPECT_EQ(byNumber.AllRows, byExpression.AllRows);
  }
}

// Workbooks laid out as writers other than the office suites lay them out
// (fixtures/excel/make_biff_fixtures.py): shared formulas of every form,
// rich text, cells of style-class formats, row and column ranges, BIFF5 in
// a small compound file and a formula whose operand is cut. Every row
// imports with the values the file caches.
TEST(CellImport, WorkbooksOfOtherWritersImportWhole) {
  const std::vector<String> rows = {u"null|10|null|",         u"null|20|null|",
                                    u"null|30|null|",         u"null|40,5|41,5|",
                                    u"null|7.6.2015|8.6.2015|", u"null|8.6.2015|9.6.2015|",
                                    u"ab|2.6.2015|12|"};
  for (const char* file : {"biff8_records.xls", "biff5_records.xls"}) {
    SCOPED_TRACE(file);
    const bool biff8 = std::string(file).starts_with("biff8");
    TRADerevuFromXLS source;
    const TImported got = Import(source, file);
    std::vector<String> names = {u"plain", u"rich after plain", u"7"};
    if (biff8) names.emplace_back(u"runs continue");
    ASSERT_EQ(got.Columns.size(), names.size());
    for (size_t c = 0; c < names.size(); ++c) EXPECT_EQ(got.Columns[c].first, names[c]);
    ASSERT_EQ(got.AllRows.size(), 8u);
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(got.AllRows[r], rows[r] + (biff8 ? u"null|" : u"")) << r;
    // The last row: rich text, and in BIFF5 the formula whose operand is cut.
    EXPECT_EQ(got.AllRows[7], biff8 ? u"rich cell|null|null|null|" : u"rich cell|5|null|");
  }
}

// A first row of equal values names its columns once each; the table made
// from them takes every row.
TEST(CellImport, EqualNamesInTheFirstRowBecomeDistinct) {
  TRADerevuFromXLS source;
  const TImported got = Import(source, "biff8_equal_names.xls");
  EXPECT_EQ(got.Columns, (std::vector<std::pair<String, TSMIDataType>>{
                             {u"1", itFloat}, {u"1_2", itFloat}, {u"1_3", itFloat}}));
  EXPECT_EQ(got.AllRows, std::vector<String>{u"1|2|3|"});

  const std::pair<std::vector<String>, std::vector<String>> cases[] = {
      {{u"a", u"A", u"a"}, {u"a", u"A_2", u"a_3"}},
      // A made name steps over one the row holds already.
      {{u"1", u"1", u"1_2"}, {u"1", u"1_3", u"1_2"}},
      {{u"B", u"B", u"C"}, {u"B", u"B_2", u"C"}},
  };
  for (const auto& [names, unique] : cases) {
    TSMIColumns columns;
    for (const String& name : names) columns.Add()->FieldName = name;
    columns.MakeFieldNamesUnique();
    std::vector<String> made;
    for (int c = 0; c < columns.Count(); ++c) made.push_back(columns[c].FieldName);
    EXPECT_EQ(made, unique) << StringToUtf8(names[0]);
  }
}

// Header names with blanks around them (fixtures/excel/
// make_blank_header_fixture.py) name the fields a user reads in them, when
// the run maps the columns by their names.
TEST(CellImport, HeadersWithBlanksAroundMapToTheirFields) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftWideString, 20);
  table.Open();
  TRADerevuFromXLS source;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(ExcelFixture("blank_headers.xlsx").string()));
  source.SetRowFirst(2);
  source.SetDataSet(&table);
  EXPECT_TRUE(source.Execute());
  std::vector<String> rows;
  for (table.First(); !table.Eof(); table.Next())
    rows.push_back(table.FieldByName(u"ID")->AsString() + u":" + table.FieldByName(u"NAME")->AsString());
  EXPECT_EQ(rows, (std::vector<String>{u"1:Ana", u"2:Bor", u"3:Cvet"}));
}

TEST(CellImport, SpecificationKeepsTheSheet) {
  TRADerevuFromXLS source;
  source.SetSheetIndex(2);
  TWideStrings lines;
  source.SaveSpecificationToStringList(lines, u"spec");
  EXPECT_EQ(lines.Get(lines.Count() - 2), u"[Sheet]");
  EXPECT_EQ(lines.Get(lines.Count() - 1), u"SheetIndex=2");
  TRADerevuFromXLS loaded;
  loaded.LoadSpecificationFromStrings(lines);
  EXPECT_EQ(loaded.SheetIndex(), 2);
}

TEST(CellImport, CellTypesMapToColumnTypes) {
  const std::pair<TSMICellType, TSMIDataType> cases[] = {
      {ictInteger, itInteger}, {ictDecimal, itFloat}, {ictDateTime, itDateTime}, {ictBoolean, itBoolean},
      {ictMemo, itMEMO},       {ictDate, itString},   {ictTime, itString},       {ictString, itString}};
  for (const auto& [cell, column] : cases) EXPECT_EQ(VODCellType2VODDataType(cell), column) << int(cell);
}

}  // namespace

}  // namespace cell_import_test
