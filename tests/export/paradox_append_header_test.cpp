// Records added to a Paradox table pxlib made (the tablefiles fixture
// blobs.db, four records in one block): a header whose first block, last
// block, block count or record count disagrees with the chain of blocks
// the records lie in is refused, naming the file, with the table and its
// BLOB file byte for byte, and pxlib reads the old records as before. As
// pxlib wrote it, the table takes the new records (pxlib prints a memo as
// its length).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/writers/ExportToBDE.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"
#include "tests/export/run_tool.h"
#include "tests/support/build_path.h"

using namespace SME;

namespace paradox_append_header_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

const fs::path kFixtures = "../tablefiles/fixtures/paradox";

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Three records (No, Note) added to the table; the refusal's text, or ""
// when they were added.
std::string AddThree(const fs::path& table) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"No", ftInteger);
  ds.FieldDefs().Add(u"Note", ftMemo);
  ds.Open();
  for (int i = 0; i < 3; ++i) {
    ds.Append();
    ds.FieldByName(u"No")->SetAsInteger(10 + i);
    ds.FieldByName(u"Note")->SetAsString(u"added " + IntToStr(i));
    ds.Post();
  }
  ds.First();
  TRODirezaToBDE writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.Options |= OptionBit(soMergeData);
  writer.SetBDETableType(ttParadox);
  writer.FileName = Utf8ToString(table.string());
  try {
    writer.Execute();
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
  return writer.Statistic.Result == erCompleted ? "" : "the run did not complete";
}

// What pxlib reads of the table, or nothing where the tool is not built.
std::string PxlibRows(const fs::path& table) {
#ifdef READ_PARADOX
  const ToolResult read = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + table.string() + "'");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  return read.Output;
#else
  (void)table;
  return "";
#endif
}

void Put16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

class ParadoxAppendHeaderTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("paradox_append_header"); }
  void TearDown() override { interop::RemoveTempDir(dir); }
  fs::path dir;
};

TEST_F(ParadoxAppendHeaderTest, AHeaderThatDisagreesWithItsBlocksIsRefused) {
  const std::string table = ReadBytes(kFixtures / "blobs.db"), blobs = ReadBytes(kFixtures / "blobs.mb");
  ASSERT_FALSE(table.empty());
  const std::string oldRows = PxlibRows(kFixtures / "blobs.db");
  // The header keeps the record count at 0x06 (32 bits), the block count
  // at 0x0C, the first block at 0x0E and the last at 0x10 (16 bits each).
  const struct {
    const char* Name;
    size_t At;
    unsigned Value;
    const char* Reason;
  } cases[] = {
      {"first block 0", 0x0E, 0, "its header names block 0 as its first, where its chain of blocks begins at block 1"},
      {"block count 0", 0x0C, 0, "its header counts 0 blocks, where its chain of blocks reaches block 1"},
      {"last block 0", 0x10, 0, "its header names block 0 as its last, where its chain of blocks ends at block 1"},
      {"record count 0", 0x06, 0, "its header counts 0 records, where its blocks hold 4"},
      {"record count 2", 0x06, 2, "its header counts 2 records, where its blocks hold 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string damaged = table;
    Put16(damaged, c.At, c.Value);
    WriteFile(dir / "b.db", damaged);
    WriteFile(dir / "b.mb", blobs);
    const std::string refusal = AddThree(dir / "b.db");
    EXPECT_NE(refusal.find(std::string("(b.db: ") + c.Reason), std::string::npos) << refusal;
    EXPECT_EQ(ReadBytes(dir / "b.db"), damaged);
    EXPECT_EQ(ReadBytes(dir / "b.mb"), blobs);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  }
  WriteFile(dir / "b.db", table);
  WriteFile(dir / "b.mb", blobs);
  EXPECT_EQ(AddThree(dir / "b.db"), "");
#ifdef READ_PARADOX
  EXPECT_EQ(PxlibRows(dir / "b.db"), oldRows + "10\t<7>\n11\t<7>\n12\t<7>\n");
#endif
}

}  // namespace

}  // namespace paradox_append_header_test
