// The cell-file writer base: the order of the steps, where every cell goes
// in the three layouts, splitting into several files, empty sources and
// failures on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/writers/CellFileWriter.h"
#include "export/writers/ExportToText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "tests/export/export_fixture.h"

using namespace SME;

namespace cell_file_writer_test {

namespace {

namespace fs = std::filesystem;

// Logs every step, and every cell as "row,col=text".
class CellRecorder : public TRODirezaToCellFile {
 public:
  using TRODirezaToCellFile::TRODirezaToCellFile;
  // Each call the overrides below see, in order; only InternalFileCreate and WriteDimensions carry
  // their arguments, so a test can compare the whole run as one joined string.
  std::vector<std::string> Steps;
  // One entry per WriteData call as "row,col=text", so layouts, headers and footers can be checked
  // by where each cell lands.
  std::vector<std::string> Cells;

 protected:
  // The base is not called, so the recorder only logs the name it is given; tests can pass a bare
  // name such as "out.txt".
  void InternalFileCreate(const String& name) override {
    Steps.push_back("InternalFileCreate " + StringToUtf8(name));
  }
  void InternalFileClose() override { Steps.push_back("InternalFileClose"); }
  // Logs first and then runs the base step, so the base's work at the start of a file still
  // happens in order.
  void WriteFileBegin() override {
    Steps.push_back("WriteFileBegin");
    TRODirezaToCellFile::WriteFileBegin();
  }
  // The base is not called here, unlike WriteFileBegin.
  void WriteFileEnd() override { Steps.push_back("WriteFileEnd"); }
  // Rows and columns as the base passes them; the tests pin 2x3 for one record under a title with
  // two columns, and 3x5 then 2x5 for parts of two and one records with four columns.
  void WriteDimensions(Integer rows, Integer cols) override {
    Steps.push_back("WriteDimensions " + std::to_string(rows) + "x" + std::to_string(cols));
  }
  void WriteColWidth(Integer, Integer) override { Steps.push_back("WriteColWidth"); }
  void WriteDataBegin() override {
    Steps.push_back("WriteDataBegin");
    TRODirezaToCellFile::WriteDataBegin();
  }
  void WriteDataEnd() override {
    Steps.push_back("WriteDataEnd");
    TRODirezaToCellFile::WriteDataEnd();
  }
  void WriteRowStart() override {
    Steps.push_back("WriteRowStart");
    TRODirezaToCellFile::WriteRowStart();
  }
  void WriteRowEnd() override {
    Steps.push_back("WriteRowEnd");
    TRODirezaToCellFile::WriteRowEnd();
  }
  // Records the cell, then passes it on unchanged so the base still handles it.
  void WriteData(TField* field, TCellType type, Integer row, Integer col, const String& text, TAlignment al,
                 const TFont* font, TColor color) override {
    Steps.push_back("WriteData");
    Cells.push_back(std::to_string(row) + "," + std::to_string(col) + "=" + StringToUtf8(text));
    TRODirezaToCellFile::WriteData(field, type, row, col, text, al, font, color);
  }
};

// Every test calls this first: the writer takes its columns from the data set, with the
// soShowMessage bit and the animated status turned off.
void Prepare(TRODirezaBaseComponent& writer, TTestDataSet& ds) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
}

// Joins with single spaces and no leading space; an empty list gives "".
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

// Binary mode keeps "\r\n" as written; a file that cannot be opened reads as "".
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Header and footer go out as rows of their own around WriteDataBegin and WriteDataEnd, while the
// title row falls inside the data part: header row 0, title row 1, the record row 2, footer row 3.
TEST(CellFileWriter, StepsOfOneColumnarFileInOrder) {
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"a", 1, 0}});
  CellRecorder writer;
  Prepare(writer, ds);
  writer.FileName = u"out.txt";
  writer.Header = {u"H"};
  writer.Footer = {u"F"};
  writer.AddTitle = true;
  writer.BuildDefaultColumns();
  // Index 3 is dropped before index 2 so the second index still points at the same column, leaving
  // ID and NAME.
  writer.Columns.Delete(3);
  writer.Columns.Delete(2);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(Joined(writer.Steps),
            "InternalFileCreate out.txt WriteFileBegin WriteDimensions 2x3 WriteColWidth WriteColWidth "
            "WriteRowStart WriteData WriteRowEnd WriteDataBegin "
            "WriteRowStart WriteData WriteData WriteRowEnd "
            "WriteRowStart WriteData WriteData WriteRowEnd WriteDataEnd "
            "WriteRowStart WriteData WriteRowEnd WriteFileEnd InternalFileClose");
  EXPECT_EQ(Joined(writer.Cells), "0,1=H 1,0=ID 1,1=NAME 2,0=1 2,1=a 3,1=F");
}

TEST(CellFileWriter, CellPositionsOfTheLayouts) {
  struct Case {
    const char* name;
    TSMELayout layout;
    const char* cells;
  };
  // Columnar puts a record on each row. Reversed puts each field on a row, last field first, and
  // each record in a column. Tabular gives each record a block of three rows, with labels in
  // column 0 and values in column 1.
  const Case cases[] = {
      {"columnar", elColumnar, "0,0=ID 0,1=NAME 0,2=PRICE 1,0=1 1,1=a 1,2=1,5 2,0=2 2,1=b 2,2=2,5"},
      {"reversed", elReversedColumnar, "0,0=PRICE 1,0=NAME 2,0=ID 0,1=1,5 1,1=a 2,1=1 0,2=2,5 1,2=b 2,2=2"},
      {"tabular", elTabularForm,
       "0,0=ID 0,1=1 1,0=NAME 1,1=a 2,0=PRICE 2,1=1,5 3,0=ID 3,1=2 4,0=NAME 4,1=b 5,0=PRICE 5,1=2,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet ds;
    FillExportDataSet(ds, {{1, u"a", 1.5, 0}, {2, u"b", 2.5, 0}});
    CellRecorder writer;
    Prepare(writer, ds);
    // With ',' as the separator, 1.5 is written as "1,5". Joined splits only on spaces, so the
    // comma does no harm.
    writer.DataFormats.DecimalSeparator = u',';
    writer.AddTitle = true;
    writer.Layout = c.layout;
    writer.BuildDefaultColumns();
    // Drops BORN, leaving ID, NAME and PRICE.
    writer.Columns.Delete(3);
    writer.Execute();
    EXPECT_EQ(Joined(writer.Cells), c.cells);
  }
}

// No BuildDefaultColumns here: only the three added columns are written, with three cells a row
// and no title, so cell index 3*row+col holds the value at (row, col).
TEST(CellFileWriter, FooterRowsConstantsAndSystemVariables) {
  TTestDataSet ds;
  FillExportDataSet(ds, {});
  for (Integer i = 1; i <= 10; ++i) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(i);
    ds.Post();
  }
  ds.First();
  CellRecorder writer;
  Prepare(writer, ds);
  TSMEColumn& constant = writer.Columns.Add();
  constant.ColumnKind = ckConstant;
  constant.FieldName = u"fix";
  TSMEColumn& rowNo = writer.Columns.Add();
  rowNo.ColumnKind = ckSysVar;
  rowNo.FieldName = u"ROWNO";
  TSMEColumn& missing = writer.Columns.Add();
  missing.FieldName = u"NOSUCHFIELD";
  missing.DataType = ctInteger;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  // A constant column writes its FieldName as the text, and ROWNO counts from 1.
  EXPECT_EQ(writer.Cells[0], "0,0=fix");
  EXPECT_EQ(writer.Cells[1], "0,1=1");
  // A column whose field does not exist gives an empty cell, and the run still completes.
  EXPECT_EQ(writer.Cells[2], "0,2=");
  // Row 9, column 1 is the tenth record, so the row number reads 10.
  EXPECT_EQ(writer.Cells[3 * 9 + 1], "9,1=10");

  // With one header line and the title, two footer lines follow ten rows.
  CellRecorder titled;
  // Same data set, so the ten records again. The header takes row 0, the title row 1 and the
  // records rows 2 to 11, so the footers land at rows 12 and 13 in column 1.
  Prepare(titled, ds);
  titled.Header = {u"H"};
  titled.Footer = {u"F1", u"F2"};
  titled.AddTitle = true;
  titled.Execute();
  const size_t n = titled.Cells.size();
  EXPECT_EQ(titled.Cells[n - 2], "12,1=F1");
  EXPECT_EQ(titled.Cells[n - 1], "13,1=F2");
}

TEST(CellFileWriter, EmptySourceWritesTheFrameOnlyWhenAsked) {
  for (bool ifEmpty : {true, false}) {
    SCOPED_TRACE(ifEmpty);
    TTestDataSet ds;
    FillExportDataSet(ds, {});
    CellRecorder writer;
    Prepare(writer, ds);
    writer.ExportIfEmpty = ifEmpty;
    writer.FileName = u"out.txt";
    writer.Header = {u"H"};
    writer.Footer = {u"F"};
    writer.AddTitle = true;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    // Without a file the closing steps still run, without a stream.
    EXPECT_EQ(Joined(writer.Cells), ifEmpty ? "0,1=H 1,0=ID 1,1=NAME 1,2=PRICE 1,3=BORN 2,1=F" : "0,1=F");
    // A skipped empty run never creates the file; its first step is WriteDataEnd.
    EXPECT_EQ(writer.Steps.front(), ifEmpty ? "InternalFileCreate out.txt" : "WriteDataEnd");
  }
}

TEST(CellFileWriter, SplitByRecordCountGivesNumberedFilesEachComplete) {
  const fs::path dir = fs::temp_directory_path() / ("cell_split_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"a", 0, 0}, {2, u"b", 0, 0}, {3, u"c", 0, 0}, {4, u"d", 0, 0}, {5, u"e", 0, 0}});
  TRODirezaToText writer;
  Prepare(writer, ds);
  writer.CharacterSet = csANSI_WINDOWS;
  writer.Separator = u";";
  writer.Header = {u"H"};
  writer.Footer = {u"F"};
  writer.AddTitle = true;
  // Five records at two a part give out.txt, out001.txt and out002.txt. Each has the header, the
  // title and the footer of its own, with CRLF line ends and no byte-order mark in the ANSI set.
  writer.RowsPerFile = 2;
  writer.FileName = Utf8ToString((dir / "out.txt").string());
  writer.BuildDefaultColumns();
  writer.Columns.Delete(3);
  writer.Columns.Delete(2);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "H\r\nID;NAME\r\n1;a\r\n2;b\r\nF\r\n");
  EXPECT_EQ(ReadBytes(dir / "out001.txt"), "H\r\nID;NAME\r\n3;c\r\n4;d\r\nF\r\n");
  EXPECT_EQ(ReadBytes(dir / "out002.txt"), "H\r\nID;NAME\r\n5;e\r\nF\r\n");
  EXPECT_FALSE(fs::exists(dir / "out003.txt"));
  fs::remove_all(dir);
}

TEST(CellFileWriter, SplitFilesDeclareTheRowsTheyHold) {
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"a", 0, 0}, {2, u"b", 0, 0}, {3, u"c", 0, 0}});
  CellRecorder writer;
  Prepare(writer, ds);
  writer.AddTitle = true;
  writer.RowsPerFile = 2;
  std::vector<std::string> names;
  // Called once for each part with its number and the proposed name; the number goes before the
  // extension, padded to three digits.
  writer.OnGetFileName = [&](TSMECustomBaseComponent*, Integer n, String& name) {
    names.push_back(std::to_string(n) + ":" + StringToUtf8(name));
  };
  writer.FileName = u"data.csv";
  writer.Execute();
  EXPECT_EQ(Joined(names), "0:data.csv 1:data001.csv");
  std::vector<std::string> dims;
  for (const auto& step : writer.Steps)
    if (step.rfind("WriteDimensions", 0) == 0) dims.push_back(step);
  EXPECT_EQ(Joined(dims), "WriteDimensions 3x5 WriteDimensions 2x5");
}

// A split that adds to existing parts decides their refusals and their one
// character set before it writes: the host is still asked each name once.
TEST(CellFileWriter, AMergedSplitAsksTheHostForEachNameOnce) {
  const fs::path dir = fs::temp_directory_path() / ("cell_merge_names_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "m.txt", std::ios::binary) << "0;z\r\n"; }
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"a", 0, 0}, {2, u"b", 0, 0}, {3, u"c", 0, 0}});
  TRODirezaToText writer;
  Prepare(writer, ds);
  writer.CharacterSet = csUTF8;
  writer.Separator = u";";
  writer.RowsPerFile = 2;
  writer.Options |= OptionBit(soMergeData);
  writer.FileName = Utf8ToString((dir / "m.txt").string());
  writer.BuildDefaultColumns();
  writer.Columns.Delete(3);
  writer.Columns.Delete(2);
  std::vector<std::string> asked;
  writer.OnGetFileName = [&](TSMECustomBaseComponent*, Integer n, String&) { asked.push_back(std::to_string(n)); };
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(Joined(asked), "0 1");
  EXPECT_EQ(ReadBytes(dir / "m.txt"), "0;z\r\n1;a\r\n2;b\r\n");
  // The merged first part gets the two records with no title and no new byte-order mark. The next
  // part is a new file, so it starts with the UTF-8 mark.
  EXPECT_EQ(ReadBytes(dir / "m001.txt"), "\xEF\xBB\xBF" "3;c\r\n") << "a new part is a new UTF-8 file";
  fs::remove_all(dir);
}

TEST(CellFileWriter, FailureClosesTheFileAndRestoresTheFormatSettings) {
  const fs::path file = fs::temp_directory_path() / ("cell_fail_" + std::to_string(::getpid()) + ".txt");
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"a", 0, 0}, {2, u"b", 0, 0}});
  const TFormatSettings saved = FormatSettings;
  // The global separator is set to something other than the writer's, so the check inside the run
  // shows the writer's own settings are in force while it runs.
  FormatSettings.DecimalSeparator = u',';
  TRODirezaToText writer;
  Prepare(writer, ds);
  writer.CharacterSet = csANSI_WINDOWS;
  writer.FileName = Utf8ToString(file.string());
  writer.Footer = {u"end"};
  writer.DataFormats.DecimalSeparator = u'.';
  Integer seen = 0;
  writer.OnBeforeRecord = [&](TSMECustomBaseComponent*, bool&) {
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');
    // The second record throws, after the first row has been written.
    if (++seen == 2) throw EDatabaseError(u"row source broke");
  };
  {
    std::ofstream old(file, std::ios::binary);
    old << "old file";
  }
  EXPECT_THROW(writer.Execute(), EDatabaseError);
  EXPECT_EQ(writer.Statistic.Result, erFailed);
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  // The file that was there is whole, and no temporary file is left beside it.
  EXPECT_EQ(ReadBytes(file), "old file");
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_NE(entry.path().filename().string().rfind(file.filename().string() + ".~", 0), 0u) << entry.path();

  // The same through a caller's stream: the error reaches the caller, and the
  // settings are given back all the same.
  seen = 0;
  TMemoryStream stream;
  EXPECT_THROW(writer.SaveToStream(&stream), EDatabaseError);
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(writer.Statistic.Result, erFailed);

  // A file that cannot be made fails the run with the file-creation error.
  TRODirezaToText blocked;
  Prepare(blocked, ds);
  // The path goes through a regular file, so the file cannot be made.
  blocked.FileName = Utf8ToString((file / "inside.txt").string());
  EXPECT_THROW(blocked.Execute(), EFCreateError);
  EXPECT_EQ(blocked.Statistic.Result, erFailed);
  // Gives back the global settings for later tests, whatever the checks above found.
  FormatSettings = saved;
  fs::remove(file);
}

TEST(CellFileWriter, BufferedWriterMakesFewLargeWrites) {
  // Counts the writes the stream receives.
  class CountingStream : public TMemoryStream {
   public:
    // Counts calls, not bytes, and passes each one on so Size still reports the whole output.
    Int64 Write(const void* buffer, Int64 count) override {
      ++Writes;
      return TMemoryStream::Write(buffer, count);
    }
    int Writes = 0;
  };
  TTestDataSet ds;
  FillExportDataSet(ds, {});
  // 12000 rows, so the output is many times the buffer size and the buffer must be flushed many
  // times.
  for (Integer i = 0; i < 12000; ++i) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(i);
    ds.FieldByName(u"NAME")->SetAsString(u"some name");
    ds.Post();
  }
  ds.First();
  TRODirezaToText writer;
  Prepare(writer, ds);
  writer.CharacterSet = csANSI_WINDOWS;
  CountingStream stream;
  writer.SaveToStream(&stream);
  // Makes sure at least three flushes happen, so the bound below says something.
  EXPECT_GT(stream.Size(), 3 * zazDefaultBufferSize);
  // Writes must come in about one buffer each: for an output of 3.5 buffers the limit is 3+2=5,
  // which leaves room for the final partial flush and one more.
  EXPECT_LE(stream.Writes, stream.Size() / zazDefaultBufferSize + 2);
  // A text longer than the buffer goes straight through, in order.
  TTestDataSet wide;
  FillExportDataSet(wide, {{1, u"x", 0, 0}});
  TRODirezaToText big;
  Prepare(big, wide);
  big.CharacterSet = csANSI_WINDOWS;
  // Header five characters longer than the buffer; the expected bytes show it first and whole,
  // then the single record with its zero PRICE and a zero date as 30.12.1899, tab-separated by
  // default.
  big.Header = {String(static_cast<size_t>(zazDefaultBufferSize) + 5, u'h')};
  TMemoryStream out;
  big.SaveToStream(&out);
  const std::string bytes(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(bytes, std::string(static_cast<size_t>(zazDefaultBufferSize) + 5, 'h') + "\r\n1\tx\t0\t30.12.1899\r\n");
}

}  // namespace cell_file_writer_test
