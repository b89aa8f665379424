// A dBase table's record count as rows added to it meet it: records past
// the header's count (a writer that stopped before it wrote the count; the
// table by Python's dbf module in fixtures/append, which dbfread reads
// whole) and a count its 32 bits cannot raise refuse the append, naming the
// file and leaving it byte for byte; and a table written with an .smt memo
// file reads its memos back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/writers/ExportToDBF.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "tablefiles/DBFTable.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"

using namespace SME;

namespace dbf_record_count_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

const fs::path kFixtures = "fixtures/append";

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void PutCount(std::string& table, Cardinal count) {
  for (int i = 0; i < 4; ++i) table[static_cast<size_t>(4 + i)] = static_cast<char>(count >> (8 * i));
}

void FillRows(TTestDataSet& ds, int rows, bool memo) {
  ds.FieldDefs().Add(u"NAME", ftString, 10);
  if (memo) ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (int r = 0; r < rows; ++r) {
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(u"added" + IntToStr(r));
    if (memo) ds.FieldByName(u"NOTE")->SetAsString(u"a new memo " + IntToStr(r));
    ds.Post();
  }
  ds.First();
}

void Prepare(TRODirezaToDBF& writer, TDataSet& ds, const fs::path& table) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(table.string());
}

// Adds the rows to the table (split into files of `rowsPerFile` when not
// 0); the refusal's text, or "" when the rows were added.
std::string Append(const fs::path& table, int rows, bool memo, Integer rowsPerFile = 0) {
  TTestDataSet ds;
  FillRows(ds, rows, memo);
  TRODirezaToDBF writer;
  Prepare(writer, ds, table);
  writer.Options |= OptionBit(soMergeData);
  writer.AppendsToTable = true;
  writer.RowsPerFile = rowsPerFile;
  try {
    writer.Execute();
  } catch (const ETableFileError& e) {
    return StringToUtf8(e.Message());
  }
  return writer.Statistic.Result == erCompleted ? "" : "the append did not complete";
}

// The rows dbfread reads: the names, one a line.
std::string DbfreadNames(const fs::path& table) {
  return interop::Run("/usr/bin/python3 -c \"import sys; from dbfread import DBF; "
                      "[print(r['NAME']) for r in DBF(sys.argv[1], encoding='cp1252')]\" '" +
                      table.string() + "'")
      .Output;
}

class DbfRecordCountTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("dbf_record_count"); }
  void TearDown() override { interop::RemoveTempDir(dir); }
  fs::path dir;
};

// The four-row table with its header counting fewer: dbfread reads the
// four rows all the same; the append refuses, with both figures, and both
// files stay as they were. The table as written takes the rows.
TEST_F(DbfRecordCountTest, RecordsPastTheCountRefuseTheAppend) {
  const std::string table = ReadBytes(kFixtures / "db3.dbf"), memo = ReadBytes(kFixtures / "db3.dbt");
  ASSERT_FALSE(table.empty());
  const bool dbfread = interop::HavePython("dbfread");
  const std::string oldNames = dbfread ? DbfreadNames(kFixtures / "db3.dbf") : "";
  for (const Cardinal count : {0u, 1u, 3u}) {
    SCOPED_TRACE("counted " + std::to_string(count));
    std::string damaged = table;
    PutCount(damaged, count);
    WriteFile(dir / "t.dbf", damaged);
    WriteFile(dir / "t.dbt", memo);
    if (dbfread) {
      EXPECT_EQ(DbfreadNames(dir / "t.dbf"), oldNames);
    }
    const std::string refusal = Append(dir / "t.dbf", 3, true);
    EXPECT_NE(refusal.find("t.dbf: its header counts " + std::to_string(count) +
                           " records, and the file holds 4 whole records"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(ReadBytes(dir / "t.dbf"), damaged);
    EXPECT_EQ(ReadBytes(dir / "t.dbt"), memo);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  }
  WriteFile(dir / "t.dbf", table);
  WriteFile(dir / "t.dbt", memo);
  EXPECT_EQ(Append(dir / "t.dbf", 3, true), "");
  if (dbfread) {
    EXPECT_EQ(DbfreadNames(dir / "t.dbf"), oldNames + "added0\nadded1\nadded2\n");
  }
}

// A table whose header counts 4,294,967,295 records (a sparse file of that
// many 2-byte records): rows added to it, in a split whose first file it
// is, are refused before any file is written, and the table keeps its size
// and its bytes.
TEST_F(DbfRecordCountTest, ACountItsBitsCannotRaiseIsRefusedBeforeWriting) {
  // dBase III: one descriptor (NAME, C, 1 byte), the terminator, records of
  // a deletion flag and one byte.
  std::string head(65, '\0');
  head[0] = 0x03;
  PutCount(head, 0xFFFFFFFFu);
  head[8] = 65;
  head[10] = 2;
  head.replace(32, 4, "NAME");
  head[43] = 'C';
  head[48] = 1;
  head[64] = 0x0D;
  const fs::path file = dir / "t.dbf";
  WriteFile(file, head + " x");
  const UInt64 size = 65 + UInt64{2} * 0xFFFFFFFFu;
  fs::resize_file(file, size);
  {
    // The last record, and the last the reader looks at for its flag.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    for (const UInt64 record : {UInt64{0xFFFFFFFEu}, UInt64{2147483646}}) {
      out.seekp(static_cast<std::streamoff>(65 + 2 * record));
      out.write(" y", 2);
    }
  }
  const std::string refusal = Append(file, 2, false, 1);
  EXPECT_NE(refusal.find("it holds 4294967295 records, and 1 more would pass the 4294967295 records its header can "
                         "count"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(fs::file_size(file), size);
  std::ifstream in(file, std::ios::binary);
  std::string start(67, '\0');
  in.read(start.data(), 67);
  EXPECT_EQ(start, head + " x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A table written with the .smt memo kind finds that memo file when it is
// read, as the import reads it, with every memo.
TEST_F(DbfRecordCountTest, ATableWithAnSmtMemoFileReadsItsMemosBack) {
  TTestDataSet ds;
  FillRows(ds, 2, true);
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "t.dbf");
  writer.DBFMemoType = dmSMT;
  writer.Execute();
  ASSERT_TRUE(fs::exists(dir / "t.smt"));
  EXPECT_FALSE(fs::exists(dir / "t.dbt"));
  TFileStream stream(Utf8ToString((dir / "t.dbf").string()), fmOpenRead | fmShareDenyNone);
  TDBFTable table;
  table.Open(stream, Utf8ToString((dir / "t.dbf").string()));
  ASSERT_EQ(table.RecordCount(), 2);
  const TDBFField& note = table.Fields().at(1);
  for (Integer r = 0; r < 2; ++r)
    EXPECT_EQ(table.FieldMemoBytes(TDBFTable::FieldBytes(table.Record(r), note)), "a new memo " + std::to_string(r));
  EXPECT_EQ(table.MissingMemos(), 0);
  EXPECT_EQ(table.DamagedMemos(), 0);
  EXPECT_EQ(StringToUtf8(table.MemoFileName()), (dir / "t.smt").string());
}

}  // namespace

}  // namespace dbf_record_count_test
