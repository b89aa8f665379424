// Rows added to dBase and FoxPro tables made by Python's dbf module
// (fixtures/append/make_memo_tables.py): whatever the memo file's header
// says of its next free block, the old rows' memos stay as dbfread read
// them and the memo file grows by the new memos alone; a damaged memo file
// is refused, naming it, with both files left byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "export/writers/ExportToDBF.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"

using namespace SME;

namespace dbf_append_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

const fs::path kFixtures = "fixtures/append";
constexpr int kOldRows = 4;
const std::string kNewMemo = "a new memo";

// The two fixtures: the memo file's extension, its block size, whether its
// header's numbers are big-endian (FoxPro's) and the block of row 2's memo.
struct Flavour {
  const char* Table;
  const char* Memo;
  size_t BlockSize;
  bool BigEndian;
  size_t SecondMemo;
};
const Flavour kFlavours[] = {{"fox", "fpt", 128, true, 5}, {"db3", "dbt", 512, false, 2}};

void PutNextBlock(std::string& memo, Cardinal next, bool bigEndian) {
  for (int i = 0; i < 4; ++i)
    memo[static_cast<size_t>(i)] = static_cast<char>(next >> (bigEndian ? 24 - 8 * i : 8 * i));
}

Cardinal NextBlock(const std::string& memo, bool bigEndian) {
  Cardinal next = 0;
  for (int i = 0; i < 4; ++i)
    next |= Cardinal{static_cast<Byte>(memo[static_cast<size_t>(i)])} << (bigEndian ? 24 - 8 * i : 8 * i);
  return next;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Rows (NAME, NOTE) exported to the table, added to it with `merge`, in
// parts of `rowsPerFile` rows (0: one file); a refusal is thrown.
void ExportRows(const fs::path& table, const std::vector<std::pair<String, String>>& rows, bool merge,
                Integer rowsPerFile = 0) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"NAME", ftString, 10);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (const auto& [name, note] : rows) {
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.FieldByName(u"NOTE")->SetAsString(note);
    ds.Post();
  }
  ds.First();
  TRODirezaToDBF writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  if (merge) writer.Options |= OptionBit(soMergeData);
  writer.AnimatedStatus = false;
  writer.AppendsToTable = true;
  writer.RowsPerFile = rowsPerFile;
  writer.FileName = Utf8ToString(table.string());
  writer.Execute();
  if (writer.Statistic.Result != erCompleted) throw Exception(u"the export did not complete");
}

// One row added to the table; a refusal is thrown.
void AppendRow(const fs::path& table) { ExportRows(table, {{u"added", Utf8ToString(kNewMemo)}}, true); }

// What dbfread reads: one line per row, the name and the memo.
std::string DbfreadRows(const fs::path& table) {
  return interop::Run("/usr/bin/python3 -c \"import sys; from dbfread import DBF; "
                      "[print(r['NAME'], repr(r['NOTE'])) for r in DBF(sys.argv[1], encoding='cp1252')]\" '" +
                      table.string() + "'")
      .Output;
}

class DbfAppendTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("dbf_append"); }
  void TearDown() override { interop::RemoveTempDir(dir); }
  fs::path dir;
};

// The memo file's next free block as the header may have it: as written,
// 0 (which dbfread and the import read whole), inside the memos in use (the
// import refuses the memos at or past it), far past the file and as high
// as it goes. The append either refuses, naming the memo file, with both
// files as they were, or adds its memo right after the file's last block,
// the header then giving the true end.
TEST_F(DbfAppendTest, TheMemoFilesEndIsWhatTheFileAndItsRecordsUse) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  for (const Flavour& f : kFlavours) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string table = ReadBytes(kFixtures / (std::string(f.Table) + ".dbf"));
    const std::string memo = ReadBytes(kFixtures / (std::string(f.Table) + "." + f.Memo));
    ASSERT_FALSE(table.empty());
    const size_t lastBlock = (memo.size() + f.BlockSize - 1) / f.BlockSize;
    WriteFile(dir / "t.dbf", table);
    WriteFile(dir / (std::string("t.") + f.Memo), memo);
    const std::string oldRows = DbfreadRows(dir / "t.dbf");
    ASSERT_NE(oldRows.find("Bor 'second memo xxx"), std::string::npos) << oldRows;
    const struct {
      const char* Name;
      Cardinal Next;
      bool Refused;
    } cases[] = {
        {"as written", NextBlock(memo, f.BigEndian), false},
        {"none", 0, false},
        {"the first memo's block", 512 / static_cast<Cardinal>(f.BlockSize) + 1, true},
        {"the last memo's block", static_cast<Cardinal>(lastBlock - 1), true},
        {"far past the file", 1'000'000, false},
        {"the highest", 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.Table) + ", next block " + c.Name);
      std::string header = memo;
      PutNextBlock(header, c.Next, f.BigEndian);
      const fs::path memoFile = dir / (std::string("t.") + f.Memo);
      WriteFile(dir / "t.dbf", table);
      WriteFile(memoFile, header);
      if (c.Refused) {
        try {
          AppendRow(dir / "t.dbf");
          ADD_FAILURE() << "appended";
        } catch (const ETableFileError& e) {
          EXPECT_NE(StringToUtf8(e.Message()).find(std::string("(t.") + f.Memo + ": memo block "), std::string::npos)
              << StringToUtf8(e.Message());
        }
        EXPECT_EQ(ReadBytes(dir / "t.dbf"), table);
        EXPECT_EQ(ReadBytes(memoFile), header);
        continue;
      }
      AppendRow(dir / "t.dbf");
      const std::string grown = ReadBytes(memoFile);
      // The old bytes stay; one block for the new memo, after the old
      // file's last block (filled up).
      EXPECT_EQ(grown.size(), (lastBlock + 1) * f.BlockSize);
      EXPECT_EQ(grown.substr(4, memo.size() - 4), memo.substr(4));
      EXPECT_EQ(NextBlock(grown, f.BigEndian), lastBlock + 1);
      EXPECT_EQ(DbfreadRows(dir / "t.dbf"), oldRows + "added '" + kNewMemo + "'\n");
    }
  }
}

// A memo file cut inside a memo, or a record naming a block past its end:
// the import reports the damage, so the append refuses the table and
// leaves both files byte for byte, never adding memos that the old rows
// would then read as theirs.
TEST_F(DbfAppendTest, AnAppendOntoADamagedMemoFileIsRefused) {
  for (const Flavour& f : kFlavours) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string table = ReadBytes(kFixtures / (std::string(f.Table) + ".dbf"));
    const std::string memo = ReadBytes(kFixtures / (std::string(f.Table) + "." + f.Memo));
    // Row 1's reference (the 10 bytes after its name) names another block.
    const size_t record1 = static_cast<Byte>(table[8]) | static_cast<Byte>(table[9]) << 8;
    const auto naming = [&](const char* block) { return std::string(table).replace(record1 + 11, 10, block); };
    struct Case {
      const char* Name;
      std::string Table, Memo;
      const char* Reason;
    };
    std::vector<Case> cases = {
        {"cut inside a memo", table, memo.substr(0, f.SecondMemo * f.BlockSize + 100), "is cut short"},
        {"cut before the last memo", table, memo.substr(0, memo.size() - 20), "lies past its end"},
        {"a reference past the end", naming("       900"), memo, "memo block 900 lies past its end"},
    };
    // FoxPro's blocks are smaller than the memo file's header.
    if (f.BlockSize < 512) cases.push_back({"a reference into the header", naming("         1"), memo, "memo block 1 lies in its header"});
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.Table) + ": " + c.Name);
      const fs::path memoFile = dir / (std::string("t.") + f.Memo);
      WriteFile(dir / "t.dbf", c.Table);
      WriteFile(memoFile, c.Memo);
      try {
        AppendRow(dir / "t.dbf");
        ADD_FAILURE() << "appended";
      } catch (const ETableFileError& e) {
        const std::string message = StringToUtf8(e.Message());
        EXPECT_NE(message.find(std::string("(t.") + f.Memo + ": "), std::string::npos) << message;
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
      }
      EXPECT_EQ(ReadBytes(dir / "t.dbf"), c.Table);
      EXPECT_EQ(ReadBytes(memoFile), c.Memo);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    }
  }
}

// A few hundred tables damaged at random in their memo file's header,
// blocks and length, or in the records' references, each given one row:
// either the append refuses with both files as they were, or dbfread reads
// the old rows as it read them before (checked in one run of dbfread).
TEST_F(DbfAppendTest, MutantTablesAreRefusedUnchangedOrKeepTheirMemos) {
  const bool dbfread = interop::HavePython("dbfread");
  std::mt19937 random(98);
  const auto below = [&random](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  std::string appended;
  int refusals = 0;
  for (const Flavour& f : kFlavours) {
    const std::string table = ReadBytes(kFixtures / (std::string(f.Table) + ".dbf"));
    const std::string memo = ReadBytes(kFixtures / (std::string(f.Table) + "." + f.Memo));
    const size_t headerSize = static_cast<Byte>(table[8]) | static_cast<Byte>(table[9]) << 8;
    const size_t recordSize = static_cast<Byte>(table[10]) | static_cast<Byte>(table[11]) << 8;
    for (int i = 0; i < 150; ++i) {
      std::string t = table, m = memo;
      for (size_t k = 0, kinds = 1 + below(2); k < kinds; ++k) {
        switch (below(5)) {
          case 0: {
            const Cardinal values[] = {0, 1, static_cast<Cardinal>(below(40)), static_cast<Cardinal>(random())};
            PutNextBlock(m, values[below(4)], f.BigEndian);
            break;
          }
          case 1: m.resize(below(m.size() + 1)); break;
          case 2: m[below(m.size())] = static_cast<char>(random()); break;
          case 3: {
            // A record's memo reference: another block, or a junk byte.
            const size_t at = headerSize + below(kOldRows) * recordSize + 11;
            if (below(2) == 0) t[at + below(10)] = static_cast<char>(random());
            else t.replace(at, 10, std::string(10 - std::to_string(below(30)).size(), ' ') + std::to_string(below(30)));
            break;
          }
          default: {
            // The block size, never 0: dbfread and the import read a 0 apart.
            const size_t sizeAt = f.BigEndian ? 6 : 20;
            if (m.size() < sizeAt + 2) break;
            const Cardinal sizes[] = {1, 64, 128, 512, static_cast<Cardinal>(1 + below(0xFFFF))};
            const Cardinal size = sizes[below(5)];
            m[sizeAt] = static_cast<char>(f.BigEndian ? size >> 8 : size);
            m[sizeAt + 1] = static_cast<char>(f.BigEndian ? size : size >> 8);
            break;
          }
        }
      }
      const std::string id = std::string(f.Table) + std::to_string(i);
      const fs::path before = dir / ("b" + id + ".dbf"), after = dir / ("a" + id + ".dbf");
      WriteFile(before, t);
      WriteFile(before.parent_path() / ("b" + id + "." + f.Memo), m);
      WriteFile(after, t);
      const fs::path afterMemo = dir / ("a" + id + "." + f.Memo);
      WriteFile(afterMemo, m);
      try {
        AppendRow(after);
        appended += " " + id;
      } catch (const Exception&) {
        ++refusals;
        EXPECT_EQ(ReadBytes(after), t) << id;
        EXPECT_EQ(ReadBytes(afterMemo), m) << id;
      }
    }
  }
  // Every mutant left its two files and no other (a kept copy, a half
  // written file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4 * 300);
  EXPECT_GT(refusals, 0);
  EXPECT_FALSE(appended.empty());
  if (!dbfread) GTEST_SKIP() << "python3-dbfread is not installed";
  const interop::Result compared =
      interop::Run("/usr/bin/python3 " + (fs::current_path() / kFixtures / "compare_old_memos.py").string() + " '" +
                   dir.string() + "' " + std::to_string(kOldRows) + appended);
  EXPECT_EQ(compared.Output.rfind("compared ", 0), 0u) << compared.Output;
}

}  // namespace

// A split adding to the tables it splits into reads and checks each before
// its first part is written, and the part that opens on it keeps that
// answer: each memo file is read twice (checked once, copied once for the
// run to write on), not three times. dbfread reads every row and memo.
TEST_F(DbfAppendTest, ASplitReadsEachTableItAddsToOnce) {
  std::vector<std::pair<String, String>> rows;
  for (int r = 0; r < 10; ++r) rows.emplace_back(u"row" + IntToStr(r), String(100000, u'm'));
  const fs::path table = dir / "t.dbf";
  ExportRows(table, rows, false, 5);
  const Int64 memos = static_cast<Int64>(fs::file_size(dir / "t.dbt") + fs::file_size(dir / "t001.dbt"));
  const Int64 before = interop::BytesReadByProcess();
  ASSERT_GE(before, 0);
  ExportRows(table, rows, true, 5);
  const Int64 read = interop::BytesReadByProcess() - before;
  EXPECT_GE(read, memos * 2);
  EXPECT_LT(read, memos * 5 / 2) << "the memo files were read " << double(read) / memos << " times";
  if (interop::HavePython("dbfread")) {
    // Each part holds its five rows twice, every memo whole.
    for (const char* part : {"t.dbf", "t001.dbf"}) {
      const std::string read = DbfreadRows(dir / part);
      EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 10) << part;
      EXPECT_EQ(std::count(read.begin(), read.end(), 'm'), 10 * 100000) << part;
    }
  }
}

}  // namespace dbf_append_test
