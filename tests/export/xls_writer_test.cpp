// The XLS writer, proved by independent readers: xlrd reads every value with
// its cell type (dates as dates, booleans as booleans); the records
// themselves where the format fixes them.
#include "export/writers/ExportToXLS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "export/ExportProgress.h"
#include "platform/rtl/Strings.h"
#include "tests/export/run_tool.h"
#include "tests/export/spreadsheet_fixture.h"
#include "tests/export/spreadsheet_test_support.h"
#include "tests/export/wizard_run.h"

using namespace SME;

namespace {

namespace fs = std::filesystem;

class TSmallLimitXLS : public TRODirezaToXLS {
 protected:
  Integer GetMaxRowCount() override { return 5; }
};

class XlsWriter : public ::testing::Test {
 protected:
  void SetUp() override { folder = FreshFolder("xls_writer"); }
  void TearDown() override { fs::remove_all(folder); }

  std::vector<BiffRecord> Export(TRODirezaToXLS& writer, TTestDataSet& ds, const std::string& name = "out.xls") {
    file = folder / name;
    PrepareSpreadsheetWriter(writer, ds, file);
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return BiffRecords(FileBytes(file));
  }
  std::string Xlrd() {
    const ToolResult read = RunTool("/usr/bin/python3 read_xls.py '" + file.string() + "' 2>&1");
    EXPECT_EQ(read.ExitCode, 0) << read.Output;
    return read.Output;
  }
  fs::path folder, file;
};

// Our CSV of FillLongDataSet's table, in the ANSI code page as the XLS
// texts are.
void ExportLongCsv(const fs::path& file, int records) {
  TTestDataSet ds;
  FillLongDataSet(ds, records);
  ExportTableCsv(ds, file, csANSI_WINDOWS);
}

TEST_F(XlsWriter, XlrdReadsEveryValueWithItsType) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  TTestDataSet ds;
  FillSpreadsheetDataSet(ds);
  TRODirezaToXLS writer;
  writer.AddTitle = true;
  Export(writer, ds);
  EXPECT_EQ(Xlrd(),
            "[[\"text\", \"ID\"], [\"text\", \"NAME\"], [\"text\", \"PRICE\"], [\"text\", \"BORN\"], [\"text\", "
            "\"STAMP\"], [\"text\", \"ACTIVE\"], [\"text\", \"TOTAL\"], [\"text\", \"AT\"], [\"text\", \"NOTE\"]]\n"
            "[[\"number\", 1.0], [\"text\", \"Ana \xC4\x8C" "eba\xC5\xA1" "ek\"], [\"number\", 12.5], [\"date\", "
            "\"2009-07-07T00:00:00\"], [\"date\", \"2009-07-07T13:45:30\"], [\"boolean\", 1], [\"number\", 1234.56], "
            "[\"date\", \"1899-12-31T08:30:00\"], [\"text\", \"line1\\nline2\"]]\n"
            "[[\"number\", 70000.0], [\"text\", \"say \\\"hi\\\" <&>\"], [\"number\", -0.125], [\"date\", "
            "\"2100-01-01T00:00:00\"], [\"date\", \"1999-12-31T23:59:59\"], [\"boolean\", 0], [\"number\", -5.0], "
            "[\"date\", \"1899-12-31T23:59:59\"], [\"text\", \"? smile\"]]\n"
            "[[\"number\", -1.0], [\"empty\", \"\"], [\"number\", 0.001], [\"date\", \"1900-03-01T00:00:00\"], "
            "[\"date\", \"2026-01-02T00:00:01\"], [\"boolean\", 1], [\"number\", 0.0], [\"date\", "
            "\"1899-12-31T00:00:01\"], [\"text\", \" leading blank\"]]\n");
}

// Bytes of a blob that the code page leaves undefined (0x81 in 1250) would
// make xlrd refuse the whole workbook: a blob that is no picture is left out
// of the sheet (and counted), and a text's characters the code page lacks
// are "?".
TEST_F(XlsWriter, XlrdReadsABlobWithBytesUndefinedInTheCodePage) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"PIC", ftBlob);
  ds.FieldDefs().Add(u"NAME", ftWideString, 20);
  ds.Open();
  ds.Append();
  ds.Fields()[0]->SetAsBytes({'a', 0x81, 0x83, 0x88, 0x90, 0x98, 0x9F, 'z'});
  ds.Fields()[1]->SetAsString(u"\u010Ce\u0161\u20AC\u0081");
  ds.Post();
  ds.First();
  TRODirezaToXLS writer;
  Export(writer, ds);
  EXPECT_EQ(writer.Statistic.OmittedBlobs, 1);
  EXPECT_EQ(Xlrd(), "[[\"empty\", \"\"], [\"text\", \"\xC4\x8C" "e\xC5\xA1\xE2\x82\xAC?\"]]\n");
}

TEST_F(XlsWriter, XlrdReadsTheDatesOfEarly1900) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"D", ftDate);
  ds.FieldDefs().Add(u"DT", ftDateTime);
  ds.Open();
  for (TDateTime date : {EncodeDate(1900, 1, 1), EncodeDate(1900, 2, 28), EncodeDate(1900, 3, 1)}) {
    ds.Append();
    ds.Fields()[0]->SetAsDateTime(date);
    ds.Fields()[1]->SetAsDateTime(date + 0.5);
    ds.Post();
  }
  ds.First();
  TRODirezaToXLS writer;
  Export(writer, ds);
  EXPECT_EQ(Xlrd(),
            "[[\"date\", \"1900-01-01T00:00:00\"], [\"date\", \"1900-01-01T12:00:00\"]]\n"
            "[[\"date\", \"1900-02-28T00:00:00\"], [\"date\", \"1900-02-28T12:00:00\"]]\n"
            "[[\"date\", \"1900-03-01T00:00:00\"], [\"date\", \"1900-03-01T12:00:00\"]]\n");
}

// The stream in its order: the file's head, fonts and format entries, then
// dimensions, widths and cells, then the end.
TEST_F(XlsWriter, RecordsInTheirOrder) {
  TTestDataSet ds;
  FillWideDataSet(ds, 2, 1);
  TRODirezaToXLS writer;
  PrepareSpreadsheetWriter(writer, ds, folder / "out.xls");
  writer.BuildDefaultColumns();
  writer.Columns[0].Width = 10;
  const auto records = Export(writer, ds);
  std::vector<uint16_t> ids;
  for (const BiffRecord& r : records) ids.push_back(r.Id);
  std::vector<uint16_t> expected = {0x0409, 0x0042, 0x008C};
  expected.insert(expected.end(), 36, 0x041E);
  expected.push_back(0x0231);
  expected.insert(expected.end(), 17, 0x0443);  // 16 fixed, one for the integer cells
  for (uint16_t id : {0x0200, 0x0024, 0x0024, 0x0203, 0x0203, 0x000A}) expected.push_back(id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(Word16(records[1].Data, 0), 1250);  // the ANSI code page
  const BiffRecord& width = records[3 + 36 + 1 + 17 + 1];
  EXPECT_EQ(Word16(width.Data, 2), 12 * 256);  // a width of 10 is written as 12
  const BiffRecord& cell = records[records.size() - 3];
  EXPECT_EQ(Word16(cell.Data, 4), 16);  // the cell's format entry: the first after the fixed ones
  double value;
  std::memcpy(&value, cell.Data.data() + 6, 8);
  EXPECT_EQ(value, 100.0);
}

// Labels are cut to 255 bytes; columns past 255 get no record and no width;
// the dimensions name at most 255 columns; blanks only with the option.
TEST_F(XlsWriter, LimitsOfTheFormat) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"T", ftWideString, 400);
  ds.FieldDefs().Add(u"E", ftWideString, 10);
  ds.Open();
  ds.Append();
  ds.Fields()[0]->SetAsString(String(300, u'x'));
  ds.Post();
  ds.First();
  TRODirezaToXLS writer;
  writer.Options |= OptionBit(soExportBlankValues);
  auto records = Export(writer, ds);
  ASSERT_EQ(records[records.size() - 3].Id, 0x0204);
  EXPECT_EQ(records[records.size() - 3].Data.size(), 8u + 255u);
  EXPECT_EQ(records[records.size() - 2].Id, 0x0201);  // the empty cell, as asked

  TTestDataSet wide;
  FillWideDataSet(wide, 300, 1);
  TRODirezaToXLS wideWriter;
  records = Export(wideWriter, wide, "wide.xls");
  int cells = 0, widths = 0;
  for (const BiffRecord& r : records) {
    if (r.Id == 0x0203) ++cells;
    if (r.Id == 0x0024) ++widths;
    if (r.Id == 0x0200) {
      EXPECT_EQ(Word16(r.Data, 6), 254);
    }
  }
  EXPECT_EQ(cells, 256);
  EXPECT_EQ(widths, 256);
  EXPECT_EQ(writer.Statistic.OmittedColumns, 0);
  EXPECT_EQ(wideWriter.Statistic.OmittedColumns, 44);
}

// The row limit fails the run with the message, and a file of the rows that
// fit never passes for the export: the old file stays as it was, and where
// there was none, none is left.
TEST_F(XlsWriter, RowLimitFailsAndLeavesTheOldFileOrNone) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  TTestDataSet small;
  FillWideDataSet(small, 1, 2);
  TRODirezaToXLS first;
  Export(first, small, "limited.xls");
  const std::string old = Xlrd();
  ASSERT_EQ(old, "[[\"number\", 100.0]]\n[[\"number\", 200.0]]\n");
  for (const char* name : {"limited.xls", "new.xls"}) {
    SCOPED_TRACE(name);
    TTestDataSet ds;
    FillWideDataSet(ds, 1, 8);
    TSmallLimitXLS writer;
    file = folder / name;
    PrepareSpreadsheetWriter(writer, ds, file);
    writer.Footer = {u"after the limit"};
    try {
      writer.Execute();
      FAIL() << "the limit was not reported";
    } catch (const ESMEMaxRowCountException& e) {
      EXPECT_EQ(e.Message(), u"MS Excel spreadsheet can not contain more than 5 rows");
    }
    EXPECT_EQ(writer.Statistic.Result, erFailed);
    if (std::string(name) == "new.xls")
      EXPECT_FALSE(fs::exists(file));
    else
      EXPECT_EQ(Xlrd(), old);
  }
  // Nothing of the failed runs is left beside the files either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A sheet of up to 16,384 rows, title included, stays a worksheet file
// (its bytes are those the tests above hold); a longer one is a workbook
// of up to 65,536 rows, in which xlrd reads every row and value as our CSV
// export writes the same table (texts in the ANSI code page); one row more
// is refused and leaves no file.
TEST_F(XlsWriter, LongSheetsAreWorkbooksXlrdReadsWhole) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  struct Case {
    int Records;
    bool Workbook;
  };
  for (const Case& c : {Case{16383, false}, Case{16384, true}, Case{20000, true}, Case{65535, true}}) {
    SCOPED_TRACE(c.Records);
    TTestDataSet ds;
    FillLongDataSet(ds, c.Records);
    TRODirezaToXLS writer;
    writer.AddTitle = true;
    const std::string name = std::to_string(c.Records);
    Export(writer, ds, name + ".xls");
    const std::string head = FileBytes(file).substr(0, 8);
    EXPECT_EQ(head == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", c.Workbook);
    // The full sheet is larger than the 109 allocation-table sectors the
    // compound file's header lists reach: its extension sectors are read.
    if (c.Records == 65535) {
      EXPECT_GT(fs::file_size(file), 109u * 128 * 512);
    }
    ExportLongCsv(folder / (name + ".csv"), c.Records);
    const ToolResult read = RunTool("/usr/bin/python3 xls_to_csv.py '" + file.string() + "' '" +
                                    (folder / (name + ".xlrd.csv")).string() + "' 2>&1");
    ASSERT_EQ(read.ExitCode, 0) << read.Output;
    const ToolResult compared = RunTool("/usr/bin/python3 compare_csv.py '" + (folder / (name + ".csv")).string() +
                                        "' cp1250 '" + (folder / (name + ".xlrd.csv")).string() + "' 2>&1");
    EXPECT_EQ(compared.ExitCode, 0) << compared.Output.substr(0, 2000);
  }
  TTestDataSet more;
  FillWideDataSet(more, 1, 65536);
  TRODirezaToXLS refused;
  refused.AddTitle = true;
  file = folder / "more.xls";
  PrepareSpreadsheetWriter(refused, more, file);
  try {
    refused.Execute();
    ADD_FAILURE() << "the limit was not reported";
  } catch (const ESMEMaxRowCountException& e) {
    EXPECT_EQ(e.Message(), u"MS Excel spreadsheet can not contain more than 65536 rows");
  }
  EXPECT_FALSE(fs::exists(file));
}

// A long sheet of few cells makes a workbook stream shorter than the
// compound file's large streams: it is padded with zero bytes to that
// size, past its end record, and xlrd and gnumeric read it (the title and
// nothing else).
TEST_F(XlsWriter, AWorkbookOfFewCellsReads) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"T", ftWideString, 10);
  ds.Open();
  for (int r = 0; r < 16400; ++r) {
    ds.Append();
    ds.Post();
  }
  ds.First();
  TRODirezaToXLS writer;
  writer.AddTitle = true;
  Export(writer, ds, "few.xls");
  EXPECT_EQ(fs::file_size(file), 512u + 512 + 512 + 4096);  // header, allocation table, directory, stream
  if (HasPythonModule("xlrd")) {
    EXPECT_EQ(Xlrd(), "[[\"text\", \"T\"]]\n");
  }
  if (HasProgram("ssconvert")) {
    const ToolResult convert = RunTool("ssconvert '" + file.string() + "' '" + file.string() + ".csv' 2>&1");
    EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_EQ(convert.Output, "");
    EXPECT_EQ(FileBytes(file.string() + ".csv"), "T\n");
  }
}

// The wizard's XLS target writes a long sheet whole, as the writer does.
TEST_F(XlsWriter, TheWizardsTargetWritesALongSheetWhole) {
  TTestDataSet ds;
  FillWideDataSet(ds, 2, 20000);
  TSMEWizardDlg wizard;
  file = folder / "wizard.xls";
  PrepareWizard(wizard, ds, teXLS, file, false);
  wizard.AddTitle = true;
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted);
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  const std::string rows = Xlrd();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 20001);
  EXPECT_TRUE(rows.ends_with("\n[[\"number\", 2000000.0], [\"number\", 2000001.0]]\n")) << rows.substr(rows.size() - 100);
}

namespace {

// A progress window that, as it serves input at a row, runs what a host's
// timer does then.
class HostTimerWindow : public IExportProgressWindow {
 public:
  HostTimerWindow(Integer at, std::function<void()> fire) : FAt(at), FFire(std::move(fire)) {}
  void Show(const String&, const String&, const String&, Integer, Integer maximum, Integer) override { FMax = maximum; }
  Integer Maximum() const override { return FMax; }
  Integer Position() const override { return FPos; }
  void Redraw(const String&, Integer position) override {
    FPos = position;
    if (position >= FAt && FFire) std::exchange(FFire, nullptr)();
  }
  bool CancelPressed() const override { return false; }
  void SetCancelPressed(bool) override {}
  void StopAnimation() override {}
  void WaitForClose(const String&) override {}

 private:
  Integer FAt, FMax = 0, FPos = 0;
  std::function<void()> FFire;
};

}  // namespace

// The run serves input between rows. A host's timer that moves the cursor
// or changes the rows then used to cut the sheet, repeat or lose rows, or
// end in a false row-limit refusal, each reported as done: now the run
// stops with the true reason, which the host hears, and writes no file. A
// timer that only reads leaves the whole sheet, as xlrd reads it.
TEST_F(XlsWriter, AHostThatMovesOrChangesTheRowsStopsTheRunWithNoFile) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  constexpr int Rows = 15000;
  struct Case {
    const char* Name;
    std::function<void(TTestDataSet&)> Fire;
    const char16_t* Reason;  // none: the whole sheet
  } cases[] = {
      {"reads a value", [](TTestDataSet& ds) { (void)ds.Fields()[0]->AsInteger(); }, nullptr},
      {"Append",
       [](TTestDataSet& ds) {
         ds.Append();
         ds.Fields()[0]->SetAsInteger(-1);
         ds.Post();
       },
       u"rows were added, changed or deleted"},
      {"Append left open", [](TTestDataSet& ds) { ds.Append(); }, u"a row was being edited or inserted"},
      {"Next", [](TTestDataSet& ds) { ds.Next(); }, u"the current row was moved"},
      {"First", [](TTestDataSet& ds) { ds.First(); }, u"the current row was moved"},
      {"Last", [](TTestDataSet& ds) { ds.Last(); }, u"the current row was moved"},
      {"Edit and Post",
       [](TTestDataSet& ds) {
         ds.Edit();
         ds.Fields()[0]->SetAsInteger(-1);
         ds.Post();
       },
       u"rows were added, changed or deleted"},
      {"Delete", [](TTestDataSet& ds) { ds.Delete(); }, u"rows were added, changed or deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestDataSet ds;
    FillWideDataSet(ds, 1, Rows);
    TRODirezaToXLS writer;
    file = folder / "moved.xls";
    fs::remove(file);
    PrepareSpreadsheetWriter(writer, ds, file);
    writer.AnimatedStatus = true;
    ExportDisplay().CreateProgressWindow = [&]() -> std::unique_ptr<IExportProgressWindow> {
      return std::make_unique<HostTimerWindow>(5000, [&] { c.Fire(ds); });
    };
    String heard;
    try {
      writer.Execute();
    } catch (const Exception& e) {
      heard = e.Message();
    }
    ExportDisplay() = TExportDisplay{};
    if (c.Reason == nullptr) {
      EXPECT_EQ(heard, u"");
      EXPECT_EQ(writer.Statistic.Result, erCompleted);
      const std::string rows = Xlrd();
      EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), Rows);
      EXPECT_TRUE(rows.ends_with("\n[[\"number\", 1500000.0]]\n")) << rows.substr(rows.size() - 100);
      continue;
    }
    EXPECT_EQ(writer.Statistic.Result, erFailed);
    EXPECT_EQ(heard, u"The rows being exported were moved or changed while the export ran (" + String(c.Reason) +
                         u"); no file was written, as it would not hold the rows as they are.");
    EXPECT_FALSE(fs::exists(file));
  }
}

// With soColorsFonts the font table holds four fonts at most; a fifth font
// takes the default one, so no format entry names a font that is not there.
// Page header and footer lines become HEADER and FOOTER records.
TEST_F(XlsWriter, FontsAndPageTexts) {
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  TTestDataSet ds;
  FillWideDataSet(ds, 5, 1);
  TRODirezaToXLS writer;
  PrepareSpreadsheetWriter(writer, ds, folder / "out.xls");
  writer.Options |= OptionBit(soColorsFonts);
  writer.PageHeader = {u"Top"};
  writer.PageFooter = {u"Bottom"};
  writer.BuildDefaultColumns();
  for (Integer i = 0; i < 5; ++i) writer.Columns[i].Font.Size = 9 + i;
  const auto records = Export(writer, ds);
  int fonts = 0;
  for (const BiffRecord& r : records) {
    if (r.Id == 0x0231) ++fonts;
    if (r.Id == 0x0443) {
      EXPECT_LT(static_cast<unsigned char>(r.Data[0]), 4);
    } else if (r.Id == 0x0014) {
      EXPECT_EQ(r.Data, "\x05Top\r\n");
    } else if (r.Id == 0x0015) {
      EXPECT_EQ(r.Data, "\x08" "Bottom\r\n");
    }
  }
  EXPECT_EQ(fonts, 4);
  EXPECT_EQ(Xlrd(), "[[\"number\", 100.0], [\"number\", 101.0], [\"number\", 102.0], [\"number\", 103.0], "
                    "[\"number\", 104.0]]\n");
}

TEST_F(XlsWriter, FieldMaskWritesLabels) {
  TTestDataSet ds;
  FillWideDataSet(ds, 1, 1);
  TRODirezaToXLS writer;
  writer.Options |= OptionBit(soFieldMask);
  const auto records = Export(writer, ds);
  ASSERT_EQ(records[records.size() - 2].Id, 0x0204);
  EXPECT_EQ(records[records.size() - 2].Data.substr(8), "100");
}

// An OfficeArt record: its type, instance and body.
struct ArtRecord {
  uint16_t Type;
  uint16_t Instance;
  std::string Body;
};

// Every record of an OfficeArt tree in document order, containers walked
// into; each container's children must fill it exactly, so a length that
// does not match fails.
void WalkArt(const std::string& bytes, std::vector<ArtRecord>& out) {
  size_t at = 0;
  while (at < bytes.size()) {
    ASSERT_LE(at + 8, bytes.size()) << "a record header is cut";
    const uint16_t head = Word16(bytes, at), type = Word16(bytes, at + 2);
    const uint32_t length = Word16(bytes, at + 4) | static_cast<uint32_t>(Word16(bytes, at + 6)) << 16;
    ASSERT_LE(at + 8 + length, bytes.size()) << "record " << std::hex << type << " is longer than its parent";
    const std::string body = bytes.substr(at + 8, length);
    out.push_back({type, static_cast<uint16_t>(head >> 4), body});
    if ((head & 0xF) == 0xF) WalkArt(body, out);
    at += 8 + length;
  }
}

// Pictures get no cell record; they go into one drawing-group record at the
// end, continued in CONTINUE records past 8,224 bytes, whose picture store
// holds each readable picture's bitmap (the others are counted as left
// out). The values around them still read in xlrd and gnumeric.
TEST_F(XlsWriter, PicturesAreObjectsAtTheirCellsAndInTheDrawingGroup) {
  const TPicture small = TwoColourPicture();
  const std::vector<Cardinal> pixels(200 * 100, 0x336699);
  const TPicture large = TPicture::FromPixels(200, 100, pixels);
  for (const TPicture* picture : {&small, &large}) {
    SCOPED_TRACE(picture->Width());
    TTestDataSet ds;
    FillPictureDataSet(ds, *picture);
    TRODirezaToXLS writer;
    const auto records = Export(writer, ds, "pictures.xls");
    std::string art;
    size_t group = 0, continued = 0;
    // Each bitmap is a picture object anchored at its cell (column 1 of
    // rows 0 and 3), its bitmap right behind it.
    std::vector<std::pair<int, int>> anchors;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].Id != 0x005D) continue;
      ASSERT_GE(records[i].Data.size(), 26u);
      EXPECT_EQ(Word16(records[i].Data, 4), 8);  // a picture
      anchors.emplace_back(Word16(records[i].Data, 10), Word16(records[i].Data, 14));
      ASSERT_LT(i + 1, records.size());
      EXPECT_EQ(records[i + 1].Id, 0x007F);
      const std::span<const Byte> dib = picture->Dib();
      EXPECT_EQ(records[i + 1].Data.substr(8, 16), std::string(dib.begin(), dib.begin() + 16));
    }
    EXPECT_EQ(anchors, (std::vector<std::pair<int, int>>{{1, 0}, {1, 3}}));
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].Id == 0x00EB) group = i;
      if (records[i].Id == 0x00EB || (group != 0 && records[i].Id == 0x003C)) {
        EXPECT_LE(records[i].Data.size(), 8224u);
        continued += records[i].Id == 0x003C;
        art += records[i].Data;
      }
      // Column 1 holds only pictures: no cell there.
      if (records[i].Id >= 0x0201 && records[i].Id <= 0x0205) {
        EXPECT_EQ(Word16(records[i].Data, 2), 0);
      }
    }
    ASSERT_NE(group, 0u);
    EXPECT_EQ(continued, picture == &large ? art.size() / 8224 : 0u);
    EXPECT_EQ(records.back().Id, 0x000A);
    std::vector<ArtRecord> tree;
    WalkArt(art, tree);
    std::vector<uint16_t> types;
    for (const ArtRecord& r : tree) types.push_back(r.Type);
    ASSERT_EQ(types, (std::vector<uint16_t>{0xF000, 0xF006, 0xF001, 0xF007, 0xF007, 0xF00B, 0xF11E}));
    EXPECT_EQ(tree[1].Body.size(), 24u);
    EXPECT_EQ(Word16(tree[1].Body, 0), 2 + 0x401);  // two pictures: the PNG is left out, counted and placed
    EXPECT_EQ(writer.Statistic.OmittedPictures, 1);
    EXPECT_EQ(writer.RunNotes().Notes(),
              (std::vector<String>{u"1 picture was left out: only bitmap (BMP) pictures can be written.",
                                   u"The picture left out was in cell B3."}));
    EXPECT_EQ(tree[2].Instance, 2);
    for (size_t entry : {3u, 4u}) {
      // The entry's bitmap record follows its first 36 bytes: the identity
      // the entry names, a tag, then the bitmap without its file header.
      const std::string& body = tree[entry].Body;
      ASSERT_GT(body.size(), 36u + 8u + 17u);
      EXPECT_EQ(Word16(body, 36 + 2), 0xF01F);
      EXPECT_EQ(body.substr(2, 16), body.substr(36 + 8, 16));
      const std::span<const Byte> dib = picture->Dib();
      EXPECT_EQ(body.substr(36 + 8 + 17), std::string(dib.begin(), dib.end()));
    }
    if (HasPythonModule("xlrd")) {
      EXPECT_EQ(Xlrd(), "[[\"number\", 1.0]]\n[[\"number\", 2.0]]\n[[\"number\", 3.0]]\n[[\"number\", 4.0]]\n");
    }
    if (HasProgram("ssconvert")) {
      // gnumeric expects a picture store in a workbook's globals only and
      // says so on stderr for a worksheet file; it reads every value.
      const ToolResult convert = RunTool("ssconvert '" + file.string() + "' '" + file.string() + ".csv' 2>&1");
      EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
      EXPECT_EQ(FileBytes(file.string() + ".csv"), "1\n2\n3\n4\n");
    }
  }
}

// A workbook (a sheet past 16,384 rows, here of header lines) carries the
// pictures' drawing group in its globals, where it belongs, and the shapes
// that show them on its sheet: xlrd and gnumeric read every value, and
// gnumeric has nothing to say of them. gnumeric's sheet reaches as far as
// the last picture, a row further than the last cell.
TEST_F(XlsWriter, AWorkbookCarriesThePicturesInItsGlobals) {
  TTestDataSet ds;
  FillPictureDataSet(ds, TwoColourPicture());
  TRODirezaToXLS writer;
  writer.Header.assign(16400, u"head");
  Export(writer, ds, "pictures.xls");
  EXPECT_EQ(FileBytes(file).substr(0, 4), "\xD0\xCF\x11\xE0");
  EXPECT_EQ(writer.Statistic.OmittedPictures, 1);
  EXPECT_EQ(writer.RunNotes().Notes().back(), u"The picture left out was in cell B16403.");
  if (HasPythonModule("xlrd")) {
    const std::string rows = Xlrd();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 16404);
    EXPECT_TRUE(rows.ends_with("[[\"number\", 3.0], [\"empty\", \"\"]]\n[[\"number\", 4.0], [\"empty\", \"\"]]\n"))
        << rows.substr(rows.size() - 200);
  }
  if (HasProgram("ssconvert")) {
    const ToolResult convert = RunTool("ssconvert '" + file.string() + "' '" + file.string() + ".csv' 2>&1");
    EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_EQ(convert.Output, "");
    const std::string csv = FileBytes(file.string() + ".csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 16405);
    EXPECT_TRUE(csv.ends_with(",head\n1,\n2,\n3,\n4,\n,\n"))
        << csv.substr(csv.size() - 100);
  }
}

}  // namespace
