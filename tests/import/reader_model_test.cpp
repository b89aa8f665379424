// The reader model's helpers and sheets, the import's XML parser, the ZIP
// reader's checks and the document properties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <tuple>
#include <vector>

#include "import/ImportExceptions.h"
#include "import/readers/Lotus123.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/QuattroPro.h"
#include "import/readers/SMXMLEngine.h"
#include "import/readers/SharedStrings.h"
#include "import/readers/SpreadSheetFile.h"
#include "import/readers/XmlTokenizer.h"
#include "import/readers/ZipArchiveReader.h"
#include "platform/rtl/DateTimeUtils.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/import/sheet_records_fixture.h"

namespace {

TEST(ReaderModel, ColumnLetters) {
  EXPECT_EQ(GetSpreadSheetColID(u"aa", 100), 26);
  EXPECT_EQ(GetSpreadSheetColID(u"AA", 26), -1);
  EXPECT_EQ(GetSpreadSheetColID(u"A1", 100), -1);
  EXPECT_EQ(GetSpreadSheetColID(u"", 100), -1);
  EXPECT_EQ(GetSpreadSheetColByID(702), u"ZZ");
  EXPECT_EQ(GetSpreadSheetColByID(703), u"AAA");
  EXPECT_EQ(GetSpreadSheetColByID(0), u"");
  Integer row = 0, col = 0;
  ParseColRow(u"C12", row, col);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(col, 2);
  ParseColRow(u"12", row, col);
  EXPECT_EQ(col, -1);
  TColumnList list;
  BuildColList(3, u"B;;C", list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Column, 1);
  EXPECT_EQ(list[1].Column, -1);
  EXPECT_EQ(list[2].Column, 2);
}

TEST(ReaderModel, SheetsAndCells) {
  TSpreadSheets sheets;
  TSpreadSheet& fifth = sheets.Spreadsheet(4);
  EXPECT_EQ(sheets.Count(), 5);
  EXPECT_EQ(fifth.Caption, u"Sheet5");
  TSpreadSheetCells& cells = fifth.Cells;
  cells.SetValue(2, 1, Variant::Null(), taLeftJustify, -1, ictString);
  EXPECT_EQ(cells.UsedRowCount, 0);
  cells.SetValue(2, 1, Variant(u"x"), taLeftJustify, -1, ictString);
  // A forged position far out is dropped, not allocated.
  cells.SetValue(kMaxSheetColumns, 0, Variant(1), taLeftJustify, -1, ictInteger);
  cells.SetValue(0, kMaxSheetRows, Variant(1), taLeftJustify, -1, ictInteger);
  EXPECT_EQ(cells.UsedColCount, 3);
  EXPECT_EQ(cells.UsedRowCount, 2);
  EXPECT_EQ(cells.ValueByCell(u"c2").AsString(), u"x");
  EXPECT_TRUE(cells.GetValue(0, 0).IsNull());
}

TEST(ReaderModel, ARowAfterFreedRowsHoldsOnlyItsOwnCells) {
  TSpreadSheetCells cells;
  for (Integer c = 0; c < 3; ++c) cells.SetValue(c, 0, Variant(u"first row"), taLeftJustify, -1, ictString);
  cells.Rows(0)->RowHeight = 30;
  cells.ReleaseRowsBefore(1);
  cells.SetValue(1, 1, Variant(7), taRightJustify, -1, ictInteger);
  const TSpreadSheetRow* row = cells.Rows(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Index, 1);
  EXPECT_EQ(row->RowHeight, 0);
  EXPECT_EQ(cells.GetCell(0, 1), nullptr);
  EXPECT_EQ(cells.GetCell(2, 1), nullptr);
  EXPECT_EQ(cells.GetValue(1, 1).AsInteger(), 7);
  EXPECT_TRUE(cells.GetValue(0, 0).IsNull());
}

TEST(ReaderModel, SharedStringsKeepTheirTextsAsTheTableGrows) {
  TSharedStrings sst;
  sst.Add(u"first");
  sst.Add({});
  sst.AppendToLast(u"rich ");
  sst.AppendToLast(u"runs");
  // Far past the first buffers: the table moves from the heap to a huge
  // buffer on the way, and every text moves with it.
  for (int i = 0; i < 200000; ++i) sst.Add(u"text " + IntToStr(i));
  sst.Add(u"dropped");
  sst.RemoveLast();
  ASSERT_EQ(sst.size(), 200002u);
  EXPECT_EQ(sst.Text(0), u"first");
  EXPECT_EQ(sst.Text(1), u"rich runs");
  EXPECT_EQ(sst.Text(2), u"text 0");
  EXPECT_EQ(sst.Text(200001), u"text 199999");
  sst.clear();
  EXPECT_TRUE(sst.empty());
  sst.Reserve(3, 10);
  Byte* text = sst.AppendNarrow(2);
  text[0] = 'o';
  text[1] = 0xE9;
  EXPECT_EQ(sst.Text(0), u"o\u00E9");
}

TEST(ReaderModel, SharedStringsMixOneAndTwoByteTexts) {
  // Texts below U+0100 take a byte a character, others two; a rich text
  // whose later run needs two bytes is widened whole, and dropping a wide
  // text leaves the one before it as it was.
  TSharedStrings sst;
  sst.Add(u"caf\u00E9");
  sst.Add(u"\u20AC 5");
  sst.Add(u"plain ");
  sst.AppendToLast(u"\u0416 run");
  sst.AppendToLast(u" end");
  sst.Add(u"\u4E2D");
  sst.RemoveLast();
  sst.Add({});
  ASSERT_EQ(sst.size(), 4u);
  EXPECT_EQ(sst.Text(0), u"caf\u00E9");
  EXPECT_EQ(sst.Text(1), u"\u20AC 5");
  EXPECT_EQ(sst.Text(2), u"plain \u0416 run end");
  EXPECT_EQ(sst.Text(3), u"");
  // A character is found in either width, never in a neighbour.
  for (const auto& [index, c, found] : std::vector<std::tuple<size_t, char16_t, bool>>{
           {0, u'\u00E9', true}, {0, u' ', false}, {1, u' ', true}, {1, u'\u00AC', false},
           {2, u'\u0416', true}, {2, u'\n', false}, {3, u'c', false}})
    EXPECT_EQ(sst.Contains(index, c), found) << index << " " << static_cast<int>(c);
  sst.RemoveLast();
  sst.RemoveLast();
  sst.Add(u"after");
  EXPECT_EQ(sst.Text(1), u"\u20AC 5");
  EXPECT_EQ(sst.Text(2), u"after");
}

TEST(ReaderModel, SharedStringsWidenOneByteTextsWhole) {
  // One-byte texts are widened into a text that is reused from cell to
  // cell: an ASCII run of any length, then characters above 0x7F and more
  // ASCII after them, come out whole, and nothing of a longer text before
  // stays behind. The line feed is told wherever it stands.
  TSharedStrings sst;
  std::vector<String> expected;
  for (const size_t run : {0, 1, 15, 16, 17, 31, 32, 33, 70}) {
    String text(run, u'a');
    for (size_t i = 0; i < run; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
    for (const String& tail : {String(), String(u"\u00E9t\u00E9"), String(u"\u00FF") + String(20, u'x'),
                               String(u"x\ny")}) {
      expected.push_back(text + tail);
      sst.Add(expected.back());
    }
  }
  String reused(200, u'#');
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool feed = sst.TextInto(i, reused);
    EXPECT_EQ(reused, expected[i]) << i;
    EXPECT_EQ(feed, expected[i].find(u'\n') != String::npos) << i;
  }
}

TEST(ReaderModel, SheetToLoadSkipsTheOthers) {
  TSpreadSheetFile reader;
  reader.SetSheetIndex(1);
  reader.ApplyEvents();
  std::vector<bool> skipped;
  for (Integer i = 0; i < 3; ++i) {
    bool skip = false;
    reader.OnSheet(&reader, u"S" + IntToStr(i), i, skip);
    skipped.push_back(skip);
  }
  EXPECT_EQ(skipped, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(reader.Sheets.Count(), 3);
  reader.OnDimensions(&reader, 0, 0, 5, 0, 300);
  EXPECT_EQ(reader.Sheets[0].Cells.ColCount, 300);
}

TEST(ReaderModel, JulianDaysAndNaN) {
  EXPECT_EQ(Julian2DMY(2457175), EncodeDate(2015, 6, 1));
  EXPECT_TRUE(IsNan(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(IsNan(-std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsNan(1.5));
  // A finite number is none, however large: a formula's result may be.
  EXPECT_TRUE(IsNan(std::nan("")));
  EXPECT_FALSE(IsNan(std::numeric_limits<double>::max()));
  EXPECT_FALSE(IsNan(-std::ldexp(1.5, 1017)));
  const Byte bcd[17] = {0x82, 0x12, 0x34};
  double value = 0;
  ASSERT_TRUE(SMBCDToCurr(bcd, 4, value));
  EXPECT_DOUBLE_EQ(value, 12.34);
}

// The tags the parser reports, with "/" for each closed item.
std::string Trace(std::string_view document, bool refuseB = false) {
  std::string out;
  TSMXMLEngine engine;
  engine.OnTag = [&](TComponent*, TSMXMLItem*, const String& tag, const String& text, const String&, bool& accept) {
    out += "<" + StringToUtf8(tag) + (text.empty() ? "" : "=" + StringToUtf8(text)) + ">";
    if (refuseB && tag == u"b") accept = false;
  };
  engine.OnAfterTag = [&](TComponent*, TSMXMLItem*& node, bool&) { out += "/" + StringToUtf8(node->TagName); };
  engine.LoadFromBytes(document);
  return out;
}

TEST(SMXMLEngine, TagsAndTree) {
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\"><b>t</b><c/></a>";
  EXPECT_EQ(Trace(doc), "<a><b=t>/b<c>/c/a");
  // A refused element is skipped whole.
  EXPECT_EQ(Trace("<r><a><b><c>deep</c></b><d/></a></r>", true), "<a><b><d>/d/a/r");
  TSMXMLEngine engine;
  engine.LoadFromBytes(doc);
  TSMXMLItem* root = engine.RootItem();
  EXPECT_EQ(root->TagName, u"?xml");
  TSMXMLItem* a = engine.GetItemByTag(nullptr, u"A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Attributes, u" x=\"1\"");
  a->ProcessAttributes();
  ASSERT_EQ(a->Items.size(), 3u);
  EXPECT_EQ(a->Items.back()->TagName, u"x");
  EXPECT_EQ(a->Items.back()->GetTagValue(), u"1");
  EXPECT_EQ(engine.GetItemByTag(nullptr, u"b")->GetTagValue(), u"t");
  EXPECT_EQ(root->GetChild(u"B"), nullptr);
  EXPECT_TRUE(engine.UTF8Processed() == false);
}

TEST(SMXMLEngine, EncodingsCDataAndEntities) {
  TSMXMLEngine engine;
  engine.LoadFromBytes("\xEF\xBB\xBF<a>\xC5\xBD<![CDATA[<x>]]>tail</a>");
  EXPECT_TRUE(engine.UTF8Processed());
  EXPECT_EQ(engine.RootItem()->Value.AsString(), u"Žtail");
  ASSERT_EQ(engine.RootItem()->Items.size(), 1u);
  EXPECT_EQ(engine.RootItem()->Items[0]->Value.AsString(), u"<x>");
  engine.LoadFromBytes(std::string("\xFF\xFE<\0a\0>\0\x0D\x01<\0/\0a\0>\0", 18));
  EXPECT_EQ(engine.RootItem()->Value.AsString(), u"č");
  String text = u"a&amp;lt;b &#268;&#x160; &bogus; &";
  DecodeXmlEntities(text);
  EXPECT_EQ(text, u"a&lt;b ČŠ &bogus; &");
  String value;
  EXPECT_TRUE(FindAttribute(u" a = '1' b=\"x y\"", u"b", value));
  EXPECT_EQ(value, u"x y");
  EXPECT_FALSE(FindAttribute(u" a='1'", u"c", value));
}

using smi::EZipFileCRCError;
using smi::TZipArchive;

std::string FixtureBytes(const std::string& name) {
  std::ifstream in(ExcelFixture(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ZipArchiveReader, DamagedEntryAndForgedSizes) {
  const std::string bytes = FixtureBytes("handmade.xlsx");
  TZipArchive zip;
  zip.LoadFromBytes(bytes.data(), bytes.size());
  const Integer stored = zip.GetIndexByFileName("XL/WORKSHEETS/DATA.XML");
  ASSERT_GE(stored, 0);
  EXPECT_EQ(zip.Entry(stored).CompressionMethod, 0);
  EXPECT_FALSE(zip.DecompressFileName("xl/workbook.xml").empty());
  EXPECT_TRUE(zip.DecompressFileName("no/such.xml").empty());
  EXPECT_THROW(zip.GetUncompressed(-1), Exception);
  // A changed byte in the stored sheet fails its checksum.
  std::string damaged = bytes;
  const size_t at = damaged.find("<sheetData>");
  ASSERT_NE(at, std::string::npos);
  damaged[at + 1] = 'S';
  TZipArchive bad;
  bad.LoadFromBytes(damaged.data(), damaged.size());
  try {
    bad.GetUncompressed(stored);
    ADD_FAILURE() << "no error";
  } catch (const EZipFileCRCError& e) {
    EXPECT_EQ(e.Message(), u"CRC Error in \"xl/worksheets/data.xml\".");
  }
}

// A sheet part inflated and split into tokens ahead, on the tokenizer's
// own thread, gives the tokens of a plain read, and the entry's failure
// (a changed byte late in the deflated sheet) once the good tokens are
// taken.
TEST(ZipArchiveReader, ReadAheadGivesTheEntryAndItsFailure) {
  const std::string bytes = FixtureBytes("openpyxl_long.xlsx");
  auto tokens = [](const TZipArchive& zip, bool ahead) {
    auto entry = zip.OpenEntry(zip.GetIndexByFileName("xl/worksheets/sheet1.xml"));
    TXmlTokenizer xml([&entry](char* buffer, size_t count) { return entry->Read(buffer, count); }, ahead);
    std::string seen;
    for (TXmlTokenizer::TToken t; (t = xml.Next()) != TXmlTokenizer::tkEnd;)
      seen += std::to_string(t) + std::string(t == TXmlTokenizer::tkText ? xml.Text() : xml.Name()) + "|";
    return seen;
  };
  TZipArchive zip;
  zip.LoadFromBytes(bytes.data(), bytes.size());
  const std::string plain = tokens(zip, false);
  EXPECT_GT(plain.size(), 1000u);
  EXPECT_EQ(tokens(zip, true), plain);

  std::string damaged = bytes;
  const smi::TZipEntry& sheet = zip.Entry(zip.GetIndexByFileName("xl/worksheets/sheet1.xml"));
  const size_t header = static_cast<size_t>(sheet.LocalHeaderOffset);
  const size_t data = header + 30 + static_cast<Byte>(damaged[header + 26]) + static_cast<Byte>(damaged[header + 28]);
  damaged[data + static_cast<size_t>(sheet.CompressedSize) - 10] ^= 0x5A;
  TZipArchive bad;
  bad.LoadFromBytes(damaged.data(), damaged.size());
  EXPECT_THROW(tokens(bad, true), Exception);
}

// A large sheet part is parsed on a thread of its own, many batches ahead:
// read row by row on demand it gives what a whole load gives (values of
// every kind, a cell without a reference, the column widths), and a
// checksum that fails at the part's end fails both loads.
TEST(ExcelXReader, SheetReadAheadGivesWhatAWholeLoadGives) {
  std::string rows;
  constexpr int kRows = 6000;
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
            "\" t=\"inlineStr\"><is><r><t>row </t></r><r><t>" + n + "</t></r></is></c><c t=\"b\"><v>" +
            std::to_string(r % 2) + "</v></c></row>";
  }
  const std::string sheet =
      "<worksheet><dimension ref=\"A1:C" + std::to_string(kRows) +
      "\"/><cols><col min=\"1\" max=\"2\" width=\"12.5\"/></cols><sheetData>" + rows + "</sheetData></worksheet>";
  const std::string workbook = "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>";
  std::string zip = MakeStoredZip({{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", sheet}});
  const auto path = std::filesystem::temp_directory_path() / "read_ahead_sheet.xlsx";
  auto text = [](const TSpreadSheetCells& cells, Integer r) {
    std::string line;
    for (Integer c = 0; c < 3; ++c) line += StringToUtf8(VarToStr(cells.GetValue(c, r))) + "|";
    return line;
  };
  WriteFileBytes(path, zip);
  TMSExcelX whole;
  whole.SetSheetIndex(0);
  whole.LoadFromFile(Utf8ToString(path.string()));
  const TSpreadSheet& all = whole.Sheets[0];
  ASSERT_EQ(all.Cells.UsedRowCount, kRows);
  EXPECT_EQ(text(all.Cells, kRows - 1), "6000|row 6000|False|");
  EXPECT_EQ(all.ColWidths, (std::vector<Integer>{3200, 3200}));

  TMSExcelX reader;
  reader.SetSheetIndex(0);
  reader.RowsOnDemand = 2;
  reader.LoadFromFile(Utf8ToString(path.string()));
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  EXPECT_LT(cells.Count(), kRows);
  for (Integer r = 0; r < kRows; ++r) {
    reader.LoadRowsThrough(r);
    ASSERT_EQ(text(cells, r), text(all.Cells, r)) << r;
  }
  EXPECT_EQ(cells.UsedRowCount, kRows);

  zip[zip.rfind("6000</t>")] = '7';
  WriteFileBytes(path, zip);
  TMSExcelX damaged;
  EXPECT_THROW(damaged.LoadFromFile(Utf8ToString(path.string())), EZipFileCRCError);
  TMSExcelX damagedOnDemand;
  damagedOnDemand.SetSheetIndex(0);
  damagedOnDemand.RowsOnDemand = 2;
  EXPECT_THROW(
      {
        damagedOnDemand.LoadFromFile(Utf8ToString(path.string()));
        for (Integer r = 0; r < kRows; ++r) damagedOnDemand.LoadRowsThrough(r);
      },
      EZipFileCRCError);
  std::filesystem::remove(path);
}

// A sheet that does not give its size is still read on demand, and its width
// is that of all its rows: a column that only a late row fills is there
// before the first row is read (the import makes its columns then). The
// same sheet in the XML and binary package forms and as a plain XLS.
TEST(ExcelXReader, ASheetWithoutItsSizeIsReadOnDemandAtItsFullWidth) {
  constexpr int kRows = 3000;
  std::string xml, binary, biff;
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    const bool late = r == kRows - 1;
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>b" + n +
           "</t></is></c>" + (late ? "<c r=\"E" + n + "\" t=\"inlineStr\"><is><t>late</t></is></c>" : "") + "</row>";
    const unsigned row = static_cast<unsigned>(r - 1);
    binary += Biff12Row(row) + Biff12IntegerCell(0, static_cast<unsigned>(r)) + Biff12TextCell(1, "b" + n) +
              (late ? Biff12TextCell(4, "late") : "");
    biff += Biff4NumberCell(row, 0, r) + Biff4TextCell(row, 1, "b" + n) + (late ? Biff4TextCell(row, 4, "late") : "");
  }
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"sizeless_sheet.xlsx",
       MakeStoredZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + xml + "</sheetData></worksheet>"}})},
      {"sizeless_sheet.xlsb", XlsbPackage(binary)},
      {"sizeless_sheet.xls", Biff4Worksheet(biff)},
  };
  auto text = [](const TSpreadSheetCells& cells, Integer r) {
    std::string line;
    for (Integer c = 0; c < cells.UsedColCount; ++c) line += StringToUtf8(VarToStr(cells.GetValue(c, r))) + "|";
    return line;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto path = std::filesystem::temp_directory_path() / c.Name;
    WriteFileBytes(path, c.Bytes);
    const std::unique_ptr<TSpreadSheetFile> whole = ExcelReaderFor(c.Name);
    whole->SetSheetIndex(0);
    whole->LoadFromFile(Utf8ToString(path.string()));
    const TSpreadSheetCells& all = whole->Sheets[0].Cells;
    ASSERT_EQ(all.UsedColCount, 5);

    const std::unique_ptr<TSpreadSheetFile> reader = ExcelReaderFor(c.Name);
    reader->SetSheetIndex(0);
    reader->RowsOnDemand = 2;
    reader->LoadFromFile(Utf8ToString(path.string()));
    const TSpreadSheetCells& cells = reader->Sheets[0].Cells;
    EXPECT_LT(cells.Count(), 10);
    EXPECT_EQ(cells.UsedColCount, 5);
    for (Integer r = 0; r < kRows; ++r) {
      reader->LoadRowsThrough(r);
      ASSERT_EQ(text(cells, r), text(all, r)) << r;
      if (r == kRows - 2) {
        EXPECT_EQ(text(cells, r), "2999|b2999|||late|");
      }
    }
    EXPECT_EQ(cells.UsedRowCount, kRows);
    std::filesystem::remove(path);
  }
}

// A 1-2-3 or Quattro worksheet read on demand gives what a whole load
// gives, at its full width from the first row on (a late row is wider),
// whether its cells come row by row, as our writers put them, or column by
// column (then a 1-2-3 sheet is read in row order through an index of its
// records, a Quattro one, whose records depend on the pages before them,
// whole first).
TEST(WorksheetReader, ReadOnDemandGivesWhatAWholeLoadGives) {
  constexpr unsigned kRows = 3000;
  for (const bool quattro : {false, true}) {
    for (const bool byColumn : {false, true}) {
      SCOPED_TRACE(std::string(quattro ? "wq1" : "wk1") + (byColumn ? " by column" : " by row"));
      std::string records;
      auto add = [&](unsigned r, unsigned c) {
        if (c == 2 && r != kRows - 2) return;  // only one late row fills the third column
        records += LotusLabel(quattro, r, c, std::to_string(r) + ":" + std::to_string(c));
      };
      for (unsigned a = 0; a < (byColumn ? 3 : kRows); ++a)
        for (unsigned b = 0; b < (byColumn ? kRows : 3); ++b) byColumn ? add(b, a) : add(a, b);
      const auto path = std::filesystem::temp_directory_path() / (quattro ? "on_demand.wq1" : "on_demand.wk1");
      WriteFileBytes(path, LotusWorksheet(quattro, records));
      auto make = [quattro]() -> std::unique_ptr<TSpreadSheetFile> {
        if (quattro) return std::make_unique<TQuattroPro>();
        return std::make_unique<TLotus123>();
      };
      const auto whole = make();
      whole->LoadFromFile(Utf8ToString(path.string()));
      const TSpreadSheetCells& all = whole->Sheets[0].Cells;
      ASSERT_EQ(all.UsedColCount, 3);
      const auto reader = make();
      reader->SetSheetIndex(0);
      reader->RowsOnDemand = 2;
      reader->LoadFromFile(Utf8ToString(path.string()));
      const TSpreadSheetCells& cells = reader->Sheets[0].Cells;
      EXPECT_EQ(cells.UsedColCount, 3);
      Integer mostHeld = 0;
      for (Integer r = 0; r < static_cast<Integer>(kRows); ++r) {
        reader->LoadRowsThrough(r);
        Integer held = 0;
        for (Integer k = 0; k < cells.Count(); ++k) held += cells.Rows(k) != nullptr ? 1 : 0;
        mostHeld = std::max(mostHeld, held);
        for (Integer c = 0; c < 3; ++c) ASSERT_EQ(VarToStr(cells.GetValue(c, r)), VarToStr(all.GetValue(c, r))) << r;
      }
      EXPECT_EQ(cells.UsedRowCount, static_cast<Integer>(kRows));
      if (byColumn && quattro)
        EXPECT_EQ(mostHeld, static_cast<Integer>(kRows));
      else
        EXPECT_LE(mostHeld, 4);
      std::filesystem::remove(path);
    }
  }
}

TEST(SummaryInformation, PackagePropertiesAndDates) {
  TMSExcelX reader;
  reader.LoadFromFile(Utf8ToString(ExcelFixture("openpyxl_book.xlsx").string()));
  EXPECT_EQ(reader.SummaryInformation().Author, u"openpyxl");
  EXPECT_GT(reader.SummaryInformation().Created, EncodeDate(2020, 1, 1));
  EXPECT_EQ(XMLStrToDate(u"2015-06-01T13:45:30Z"), EncodeDateTime(2015, 6, 1, 13, 45, 30, 0));
  EXPECT_EQ(XMLStrToDate(u"2015-13-01T13:45:30Z"), EncodeTime(13, 45, 30, 0));
}

}  // namespace
