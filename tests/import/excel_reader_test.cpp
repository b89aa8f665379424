// The Excel readers against workbooks written by independent programs
// (openpyxl, LibreOffice, gnumeric) and by the fixture script from the
// formats' record layouts: every value of every sheet must be what
// openpyxl or xlrd read from the same file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "import/ImportExceptions.h"
#include "tests/import/excel_fixture.h"

namespace {

class ExcelFixtureTest : public testing::TestWithParam<std::string> {};

TEST_P(ExcelFixtureTest, ReadsWhatAnIndependentReaderReads) {
  const std::string name = GetParam();
  auto reader = ExcelReaderFor(name);
  reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
  const std::vector<TCellLine> got = CellLines(*reader);
  const std::vector<TCellLine> want = ReadExpected(name);
  ASSERT_FALSE(want.empty());
  size_t i = 0, j = 0;
  while (i < got.size() || j < want.size()) {
    if (i < got.size() && j < want.size() && SameCell(got[i], want[j])) {
      ++i, ++j;
      continue;
    }
    ADD_FAILURE() << "read: " << (i < got.size() ? LineText(got[i]) : "(end)")
                  << "\nexpected: " << (j < want.size() ? LineText(want[j]) : "(end)");
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ExcelFixtureTest,
                         testing::Values("openpyxl_book.xlsx", "openpyxl_1904.xlsx", "libreoffice_book.xlsx",
                                         "libreoffice_formulas.xlsx", "handmade.xlsx", "libreoffice_book.xls",
                                         "libreoffice_formulas.xls", "libreoffice_1904.xls", "gnumeric_biff8.xls",
                                         "gnumeric_biff7.xls", "biff2.xls", "biff3.xls", "biff4.xls",
                                         "handmade.xlsb", "names.xlsb", "biff8_records.xls", "biff5_records.xls",
                                         "biff8_equal_names.xls", "biff7_sheet_bof_0600.xls"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(ExcelReader, SheetNamesComeFromTheWorkbook) {
  TMSExcel xls;
  xls.LoadFromFile(Utf8ToString(ExcelFixture("libreoffice_book.xls").string()));
  ASSERT_EQ(xls.Sheets.Count(), 3);
  EXPECT_EQ(xls.Sheets[1].Caption, u"Ünïcode ☃");
  TMSExcelX xlsx;
  xlsx.LoadFromFile(Utf8ToString(ExcelFixture("handmade.xlsx").string()));
  ASSERT_EQ(xlsx.Sheets.Count(), 2);
  EXPECT_EQ(xlsx.Sheets[0].Caption, u"Second & last");
  EXPECT_EQ(xlsx.Sheets[1].Caption, u"Data");
}

// The workbook's defined names, as xlrd reads them from the NAME records
// of an Excel 97 and an Excel 95 file (fixtures/excel/make_names_fixtures.py):
// the name, its options and the formula's tokens, byte for byte.
TEST(ExcelReader, DefinedNamesAreWhatXlrdReads) {
  for (const char* file : {"names.xls", "names95.xls"}) {
    SCOPED_TRACE(file);
    std::ifstream in(ExcelFixture(std::string(file) + ".names.txt"));
    std::vector<std::string> want;
    for (std::string line; std::getline(in, line);) want.push_back(line);
    ASSERT_FALSE(want.empty());
    TMSExcel xls;
    xls.LoadFromFile(Utf8ToString(ExcelFixture(file).string()));
    std::vector<std::string> got;
    for (const auto& name : xls.Names) {
      // A built-in name is a one-character code, which xlrd spells out.
      std::string line = (name.Options & 0x20) != 0 ? std::string() : StringToUtf8(name.Name);
      line += "\t" + std::to_string(name.Options) + "\t";
      for (char16_t c : name.Formula) {
        ASSERT_LT(c, 256);
        line += "0123456789abcdef"[c >> 4];
        line += "0123456789abcdef"[c & 15];
      }
      got.push_back(line);
    }
    EXPECT_EQ(got, want);
  }
}

// An XLSB name's formula is a count of token bytes and the tokens, kept
// byte for byte as the XLS reader keeps them (the same names and tokens as
// names.xls, with this format's wider rows); a name whose count runs past
// its record is dropped and the workbook, its cells and the names after it
// still load (fixtures/excel/make_xlsb_names_fixture.py).
TEST(ExcelReader, XlsbNamesKeepTheirTokensAndAnUnreadableOneIsDropped) {
  TMSExcelX xlsb;
  xlsb.LoadFromFile(Utf8ToString(ExcelFixture("names.xlsb").string()));
  std::vector<std::string> got;
  for (const auto& name : xlsb.Names) {
    std::string line = StringToUtf8(name.Name) + "\t";
    for (char16_t c : name.Formula) {
      ASSERT_LT(c, 256);
      line += "0123456789abcdef"[c >> 4];
      line += "0123456789abcdef"[c & 15];
    }
    got.push_back(line);
  }
  const std::vector<std::string> want = {"Amounts\t3b0000010000000300000001000100", "Größe\t3a0000000000000000",
                                         "Rate\t1f000000000000d03f", "Local\t3a0000000000000000"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(xlsb.DroppedNames, 1);  // counted for the import's report
  ASSERT_EQ(xlsb.Sheets.Count(), 1);
  EXPECT_EQ(xlsb.Sheets[0].Cells.UsedRowCount, 2);
}

TEST(ExcelReader, OnlyTheChosenSheetGetsCells) {
  for (const char* name : {"libreoffice_book.xls", "openpyxl_book.xlsx"}) {
    SCOPED_TRACE(name);
    auto reader = ExcelReaderFor(name);
    reader->SetSheetIndex(1);
    reader->LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
    ASSERT_EQ(reader->Sheets.Count(), 3);
    EXPECT_EQ(reader->Sheets[0].Cells.UsedRowCount, 0);
    EXPECT_EQ(reader->Sheets[1].Cells.UsedRowCount, 3);
    EXPECT_EQ(reader->Sheets[2].Cells.UsedRowCount, 0);
  }
}

TEST(ExcelReader, AFileThatIsNoWorkbookIsAnError) {
  const std::string text = "id,name\n1,x\n";
  for (bool package : {false, true}) {
    TMemoryStream stream;
    stream.Write(text.data(), static_cast<Int64>(text.size()));
    stream.SetPosition(0);
    std::unique_ptr<TSpreadSheetFile> reader;
    if (package)
      reader = std::make_unique<TMSExcelX>();
    else
      reader = std::make_unique<TMSExcel>();
    try {
      reader->LoadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const ESMIFileFormatException& e) {
      EXPECT_EQ(e.Message(), u"Invalid file version or file format.");
    }
  }
}

// A BIFF record: its type, its length and its body.
std::string BiffRecord(Word type, const std::string& body) {
  std::string r(4, '\0');
  r[0] = static_cast<char>(type & 0xFF), r[1] = static_cast<char>(type >> 8);
  r[2] = static_cast<char>(body.size() & 0xFF), r[3] = static_cast<char>(body.size() >> 8);
  return r + body;
}

// A damaged workbook is refused with the place and kind of the damage.
TEST(ExcelReader, ADamagedWorkbookNamesTheDamage) {
  const std::string bof = BiffRecord(0x0809, std::string("\x00\x05\x10\x00\x00\x00\x00\x00", 8));
  // A workbook whose Book stream is named otherwise.
  std::string renamed;
  {
    std::ifstream in(ExcelFixture("biff5_records.xls"), std::ios::binary);
    renamed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t at = renamed.find(std::string("B\0o\0o\0k\0", 8));
    ASSERT_NE(at, std::string::npos);
    renamed[at] = 'L';
  }
  const std::pair<std::string, std::string> cases[] = {
      // A NUMBER record of 10 bytes: its number is cut.
      {bof + BiffRecord(0x0203, std::string(10, '\0')) + BiffRecord(0x000A, ""),
       "Invalid file version or file format. (record 0203 at offset 12 is shorter than its fields)"},
      // A MULRK record with its row and column but not one whole cell.
      {bof + BiffRecord(0x00BD, std::string(5, '\0')) + BiffRecord(0x000A, ""),
       "Invalid file version or file format. (record 00BD at offset 12 is shorter than its fields)"},
      // A record that declares more bytes than the stream has.
      {bof + std::string("\x03\x02\x0E\x00\x00\x00", 6),
       "Invalid file version or file format. (record 0203 at offset 12 declares 14 bytes, the stream ends after 2)"},
      {renamed, "Invalid file version or file format. (the compound file holds no Workbook or Book stream)"},
  };
  for (const auto& [bytes, message] : cases) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TMSExcel reader;
    try {
      reader.LoadFromStream(stream);
      ADD_FAILURE() << "no error: " << message;
    } catch (const ESMIFileFormatException& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), message);
    }
  }
}

// A MULRK record's cells, six bytes each after the row and the first
// column, end before its last column; a stray byte after that is no cell.
TEST(ExcelReader, AMulRKRecordGivesEachOfItsCells) {
  auto word = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  // Row 2 from column 1: the integers 7, -3 and 40000 (an RK integer is the
  // value shifted by two with bit 1 set), cell format 0.
  std::string cells = word(2) + word(1);
  for (const int value : {7, -3, 40000}) {
    const auto rk = static_cast<Cardinal>(value) << 2 | 2;
    cells += word(0) + word(rk & 0xFFFF) + word(rk >> 16);
  }
  for (const std::string& tail : {word(3), word(3) + std::string(1, '\x55')}) {
    const std::string bytes = BiffRecord(0x0809, std::string("\x00\x05\x10\x00\x00\x00\x00\x00", 8)) +
                              BiffRecord(0x00BD, cells + tail) + BiffRecord(0x000A, "");
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TMSExcel reader;
    reader.LoadFromStream(stream);
    const TSpreadSheetCells& sheet = reader.Sheets[0].Cells;
    ASSERT_EQ(sheet.UsedColCount, 4) << tail.size();
    EXPECT_EQ(sheet.GetValue(0, 2).VarType(), varNull);
    EXPECT_EQ(sheet.GetValue(1, 2).AsInteger(), 7);
    EXPECT_EQ(sheet.GetValue(2, 2).AsInteger(), -3);
    EXPECT_EQ(sheet.GetValue(3, 2).AsInteger(), 40000);
  }
}

// An encrypted workbook asks its password of a handler that keeps
// answering as often as every reader asks, then is refused: no password
// opens it here.
TEST(ExcelReader, AnEncryptedWorkbookAsksUpToTheLimitThenIsRefused) {
  const std::string bytes = BiffRecord(0x0809, std::string("\x00\x06\x10\x00\x00\x00\x00\x00", 8)) +
                            BiffRecord(0x002F, std::string(6, '\0')) + BiffRecord(0x000A, "");
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TMSExcel reader;
  int asks = 0;
  reader.OnPassword = [&asks](TComponent*, String& password, bool& cont) {
    ++asks;
    password = u"wrong";
    cont = true;
  };
  EXPECT_THROW(reader.LoadFromStream(stream), ESMIUnknownEncryptionException);
  EXPECT_EQ(asks, 64);
}

}  // namespace

// ---- rows read on demand, their cells kept by the reader until asked for ----

// A sheet read row by row as an import reads it: each row's values (type and
// text) with the sheet's counts after the row was asked for; directly or
// through Sheets.
std::vector<std::string> RowsAsAnImportReads(TMSExcel& reader, TStream* stream, const std::string& file,
                                             Integer sheet, bool direct) {
  reader.SetSheetIndex(sheet);
  reader.RowsOnDemand = 1;
  reader.DirectRows = direct;
  if (stream != nullptr)
    reader.LoadFromStream(*stream);
  else
    reader.LoadFromFile(Utf8ToString(ExcelFixture(file).string()));
  std::vector<std::string> rows;
  const TSpreadSheetCells& cells = reader.Sheets.Spreadsheet(sheet).Cells;
  for (Integer r = 0; r < cells.UsedRowCount && r < cells.Count(); ++r) {
    reader.LoadRowsThrough(r);
    std::string line = std::to_string(cells.Count()) + " " + std::to_string(cells.UsedRowCount) + " " +
                       std::to_string(cells.UsedColCount) + ":";
    for (Integer c = 0; c < cells.UsedColCount; ++c) {
      Variant value = Variant::Null();
      reader.CellValue(sheet, c, r, value);
      line += " " + std::to_string(value.VarType()) + "=" + StringToUtf8(VarToStr(value));
    }
    rows.push_back(line);
  }
  return rows;
}

// Every kind of cell of the workbooks, of every sheet: read directly it is
// what a whole load and a read through Sheets give.
TEST(ExcelReader, RowsReadDirectlyGiveWhatSheetsGive) {
  for (const char* name : {"libreoffice_book.xls", "libreoffice_formulas.xls", "libreoffice_1904.xls",
                           "gnumeric_biff8.xls", "gnumeric_biff7.xls", "biff2.xls", "biff3.xls", "biff4.xls",
                           "libreoffice_long.xls"}) {
    SCOPED_TRACE(name);
    TMSExcel whole;
    whole.LoadFromFile(Utf8ToString(ExcelFixture(name).string()));
    for (Integer s = 0; s < whole.Sheets.Count(); ++s) {
      SCOPED_TRACE(s);
      TMSExcel direct, inSheets;
      const std::vector<std::string> got = RowsAsAnImportReads(direct, nullptr, name, s, true);
      EXPECT_EQ(got, RowsAsAnImportReads(inSheets, nullptr, name, s, false));
      const TSpreadSheetCells& all = whole.Sheets[s].Cells;
      ASSERT_EQ(static_cast<Integer>(got.size()), all.UsedRowCount);
      for (Integer r = 0; r < all.UsedRowCount; ++r) {
        std::string values;
        for (Integer c = 0; c < all.UsedColCount; ++c) {
          const Variant value = all.GetValue(c, r);
          values += " " + std::to_string(value.VarType()) + "=" + StringToUtf8(VarToStr(value));
        }
        EXPECT_EQ(got[static_cast<size_t>(r)].substr(got[static_cast<size_t>(r)].find(':') + 1), values) << r;
      }
    }
  }
}

// A sheet of BIFF8 records written here: a cell rewritten in its row, also
// across the first rows read and the rows read directly, a row far ahead of
// the one being read, empty cells, a line break, and an index outside the
// shared strings. With a late cell of a row before the ones after it, the
// sheet is read whole and keeps that cell too.
TEST(ExcelReader, RowsReadDirectlyKeepWhatSheetsKeepOfAnyOrder) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late);
    std::string bytes;
    auto record = [&bytes](Word type, const std::string& data) {
      const auto put16 = [&bytes](unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8 & 0xFF);
      };
      put16(type);
      put16(static_cast<unsigned>(data.size()));
      bytes += data;
    };
    auto le = [](UInt64 v, int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
      return s;
    };
    auto at = [&le](int row, int col) {
      return le(static_cast<UInt64>(row), 2) + le(static_cast<UInt64>(col), 2) + le(0, 2);
    };
    auto number = [&](int row, int col, double v) {
      UInt64 bits;
      std::memcpy(&bits, &v, sizeof bits);
      record(0x0203, at(row, col) + le(bits, 8));
    };
    auto shared = [&](int row, int col, int index) {
      record(0x00FD, at(row, col) + le(static_cast<UInt64>(index), 4));
    };
    auto rk = [&](int row, int col, int v) { record(0x027E, at(row, col) + le(static_cast<UInt64>(v) << 2 | 2, 4)); };
    record(0x0809, le(0x0600, 2) + le(0x10, 2) + std::string(12, '\0'));
    record(0x0200, le(0, 4) + le(120, 4) + le(0, 2) + le(4, 2) + le(0, 2));
    std::string sst = le(2, 4) + le(2, 4);
    for (const std::string text : {"first", "line\nbreak"}) sst += le(text.size(), 2) + std::string(1, '\0') + text;
    record(0x00FC, sst);
    shared(0, 0, 0);
    number(0, 1, 1.5);
    rk(1, 0, 7);  // the first cell past the rows read first
    shared(1, 0, 1);
    record(0x0204, at(1, 1) + le(3, 2) + std::string(1, '\0') + "a\nb");
    number(2, 2, 2);
    number(2, 2, 3);
    if (late) rk(1, 3, 9);  // row 1 after row 2
    record(0x00BE, at(2, 0).substr(0, 4) + le(0, 2) + le(0, 2) + le(1, 2));  // empty cells
    shared(2, 3, 5);  // no such string
    number(90, 1, 90);  // far ahead of row 2
    shared(90, 0, 0);
    number(90, 1, 91);
    rk(91, 0, 1);
    record(0x000A, "");
    for (bool nulls : {false, true}) {
      SCOPED_TRACE(nulls);
      std::vector<std::string> ways[2];
      for (bool direct : {false, true}) {
        TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
        stream.SetPosition(0);
        TMSExcel reader;
        reader.SetLoadNULLs(nulls);
        ways[direct] = RowsAsAnImportReads(reader, &stream, "", 0, direct);
      }
      EXPECT_EQ(ways[1], ways[0]);
      ASSERT_EQ(ways[1].size(), 92u);
      if (late) {
        EXPECT_EQ(ways[1][1], "92 92 4: 258=line\r\nbreak 258=a\r\nb 1= 3=9");
        EXPECT_EQ(ways[1][2], "92 92 4: 1= 1= 5=3 1=");
      } else {
        EXPECT_EQ(ways[1][1], "3 3 4: 258=line\r\nbreak 258=a\r\nb 1= 1=");
        EXPECT_EQ(ways[1][2], "91 91 4: 1= 1= 5=3 1=");
      }
      EXPECT_EQ(ways[1][90], "92 92 4: 258=first 5=91 1= 1=");
    }
  }
}
