// The Clarion reader against tables built byte by byte from the format's
// layout (fixtures/clarion, made by make_clarion.py beside them, which also
// writes the values the reader must deliver): prefixes and names, every
// field type, arrays, memos, date detection, encrypted tables; damaged
// tables.
#include <gtest/gtest.h>

#include "fuzz/database_reader_input.h"
#include "import/ImportExceptions.h"
#include "import/readers/Clarion.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/import/database_fixture.h"

using namespace SMI;

namespace clarion_reader_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "clarion";
const TSMIRowStatuses kEvery = RowStatusBit(rsNormal) | RowStatusBit(rsError);

std::unique_ptr<TClarion> Load(const std::filesystem::path& file, const String& password = {},
                               const std::function<void(TClarion&)>& setup = {}) {
  auto table = std::make_unique<TClarion>();
  table->IsIncrementalLoad = false;
  table->SetLoadRowStatutes(kEvery);
  table->SetPassword(password);
  if (setup) setup(*table);
  table->LoadFromFile(Utf8ToString(file.string()));
  return table;
}

// The plain table and the same table owned and encrypted, read with its
// password, deliver the same values.
TEST(ClarionReader, ReadsPlainAndEncryptedTables) {
  for (const auto& [name, password] : {std::pair<const char*, const char16_t*>{"people", u""}, {"secret", u"secret"}}) {
    SCOPED_TRACE(name);
    auto table = Load(kFixtures / (std::string(name) + ".dat"), password);
    EXPECT_EQ(DumpSheet(*table, 17, true), FileLines(kFixtures / (std::string(name) + ".txt")));
  }
}

TEST(ClarionReader, FieldNames) {
  auto names = [](const TClarion& t) {
    std::string out;
    for (const TClarionField& f : t.Fields()) out += StringToUtf8(f.FieldName) + " ";
    return out;
  };
  // The prefix goes, a second NAME becomes NAME2, a blank name Field13; the
  // memo name adds one more column.
  EXPECT_EQ(names(*Load(kFixtures / "people.dat")),
            "NAME NAME2 BIRTHDATE COUNT ITEMNUM ORDER START_TIME UPDATE_TIME QTY B PRICE OLD AMT Field13 ARR GRID "
            "NOTES ");
  EXPECT_EQ(names(*Load(kFixtures / "people.dat", {}, [](TClarion& t) { t.SetAutoPatchFieldNames(false); }))
                .substr(0, 18),
            "CUS:NAME CUS:NAME ");
  auto table = Load(kFixtures / "people.dat");
  EXPECT_EQ(table->FindColumn(u"name2"), 1);
  TSMIColumns columns;
  table->DescribeColumns(columns);
  ASSERT_EQ(columns.Count(), 17);
  EXPECT_EQ(columns[16].DataType, itMEMO);
  EXPECT_EQ(columns[8].DataType, itInteger);
  EXPECT_EQ(columns[12].DataType, itFloat);
}

// The keys, the header's flags and its time of last writing, from the
// plain table and from the encrypted one (whose structure is encoded).
TEST(ClarionReader, KeysFlagsAndLastUpdate) {
  for (const auto& [name, password] : {std::pair<const char*, const char16_t*>{"people", u""}, {"secret", u"secret"}}) {
    SCOPED_TRACE(name);
    auto table = Load(kFixtures / (std::string(name) + ".dat"), password);
    const std::vector<TClarionKeyValue>& keys = table->Keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].KeyInfo.KeyNames, u"CUS:KEY");
    EXPECT_EQ(keys[0].GetTypeStr(), u"0x0020, NOCASE, OPT");
    EXPECT_EQ(keys[1].KeyInfo.KeyNames, u"CUS:BYCOUNT");
    EXPECT_EQ(keys[1].GetTypeStr(), u"0x0030, NOCASE, OPT, DUP");
    EXPECT_EQ(keys[1].KeyInfo.CompLen, 14);
    ASSERT_EQ(keys[1].Items.size(), 2u);
    EXPECT_EQ(keys[1].Items[1].FieldType, cftLong);
    EXPECT_EQ(keys[1].Items[1].FieldNum, 4);
    EXPECT_EQ(keys[1].Items[1].ElementLen, 4);
    EXPECT_EQ(DateTimeToStr(table->GetLastUpdate()), u"15.6.2024 12:34:56");
    EXPECT_EQ(std::lround(std::fmod(table->GetLastUpdate(), 1) * 8640000), 4529678);
    EXPECT_TRUE(table->IsMemoExist());
    EXPECT_EQ(table->IsLocked(), std::string(name) == "people");
    EXPECT_EQ(table->IsOwned(), std::string(name) == "secret");
  }
  TClarionKeyValue plain;
  plain.KeyInfo.CompType = 0x11;
  EXPECT_EQ(plain.GetTypeStr(), u"0x0011");
}

TEST(ClarionReader, DatesAndTimesByName) {
  auto table = Load(kFixtures / "people.dat", {}, [](TClarion& t) { t.SetDateAutodetect(true); });
  const TSpreadSheetCells& cells = table->Sheets[0].Cells;
  struct TCase {
    Integer Column;
    std::string Text;
    TSMICellType Type;
  };
  const TCase cases[] = {
      {2, "2006-05-02", ictDate},     // BIRTHDATE 75000
      {3, "2020-01-09", ictDate},     // COUNT 80000: in the date range, not excluded
      {4, "80000", ictInteger},       // ITEMNUM
      {5, "80000", ictInteger},       // ORDER
      {6, "12:30:00", ictTime},       // START_TIME 4500000 hundredths
      {7, "12:30:00", ictDate},       // UPDATE_TIME: a date by name, the time wins
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    const TSMICell* cell = cells.GetCell(c.Column, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(DatabaseCellText(cell->Value), c.Text);
    EXPECT_EQ(cell->CellType, c.Type);
  }
}

TEST(ClarionReader, WrongPasswordAndBadMemoFile) {
  EXPECT_THROW(Load(kFixtures / "secret.dat", u"wrong"), ESMICryptException);
  EXPECT_THROW(Load(kFixtures / "secret.dat"), ESMICryptException);
  const auto dir = std::filesystem::temp_directory_path() / ("clarion_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "people.dat", dir / "people.dat",
                             std::filesystem::copy_options::overwrite_existing);
  // Without the memo file memos are empty, and counted for the run to tell.
  const auto bare = Load(dir / "people.dat");
  const std::string first = DumpSheet(*bare, 17)[0];
  EXPECT_EQ(first.substr(first.rfind('\t')), "\t");
  EXPECT_GT(bare->MissingMemos(), 0);
  EXPECT_TRUE(bare->MemoFileName().ends_with(u"people.mem"));
  // Beside a table named in capitals, the memo file in capitals is found.
  std::filesystem::copy_file(kFixtures / "people.dat", dir / "PEOPLE.DAT");
  std::filesystem::copy_file(kFixtures / "people.mem", dir / "PEOPLE.MEM");
  EXPECT_EQ(DumpSheet(*Load(dir / "PEOPLE.DAT"), 17, true), FileLines(kFixtures / "people.txt"));
  std::string memo = ReadFileBytes(kFixtures / "people.mem");
  memo[0] = 'X';
  WriteFileBytes(dir / "people.mem", memo);
  try {
    Load(dir / "people.dat");
    FAIL() << "no error";
  } catch (const ESMIMemoFileException& e) {
    EXPECT_EQ(e.Message(), u"Memo file is not valid");
  }
  // A chain that comes back to a block it passed, leaves the file or meets
  // its end inside a block has lost the rest of its text: the table is
  // refused naming the memo file, never read with a shortened memo. The
  // first record's memo is blocks 1 (at 6) and 2 (at 262); block 2's next
  // block is 0.
  const std::string whole = ReadFileBytes(kFixtures / "people.mem");
  const auto withNext = [&whole](char next) {
    std::string bytes = whole;
    bytes.replace(262, 4, std::string{next, '\0', '\0', '\0'});
    return bytes;
  };
  const std::pair<std::string, const char*> damaged[] = {
      {withNext(1), "people.mem: the chain of memo block 1 comes back to block 1)"},
      {withNext(9), "people.mem: memo block 9 lies past its end)"},
      {whole.substr(0, 262 + 100), "people.mem: memo block 2 is cut short)"},
      {whole.substr(0, 262), "people.mem: memo block 2 lies past its end)"},
      {whole.substr(0, 5), "people.mem: its header is cut short)"},
      {std::string(), "people.mem: its header is cut short)"}};
  for (const auto& [bytes, error] : damaged) {
    SCOPED_TRACE(error);
    WriteFileBytes(dir / "people.mem", bytes);
    try {
      Load(dir / "people.dat");
      ADD_FAILURE() << "no error";
    } catch (const ESMIFileFormatException& e) {
      EXPECT_TRUE(e.Message().ends_with(Utf8ToString(error))) << StringToUtf8(e.Message());
    }
  }
  std::filesystem::remove_all(dir);
}

// A table the end of the file cuts inside the records its header counts
// has lost records: it is refused naming the file, never read with a
// record of zeros or as fewer rows.
TEST(ClarionReader, TablesCutInsideTheirRecordsAreRefused) {
  const std::string bytes = ReadFileBytes(kFixtures / "people.dat");
  const auto whole = Load(kFixtures / "people.dat");
  const size_t first = whole->Header().Offset, record = whole->Header().RecordSize;
  const size_t count = whole->Header().NumberOfRecords;
  ASSERT_GE(count, 2u);
  ASSERT_EQ(first + count * record, bytes.size());
  for (const size_t wholeRecords : {count - 1, size_t{1}, size_t{0}})
    for (const size_t extra : {size_t{0}, record / 2})
      EXPECT_EQ(LoadFailure<TClarion>(std::string_view(bytes).substr(0, first + wholeRecords * record + extra),
                                      u"/some/where/cut.dat"),
                "cut.dat: the file holds " + std::to_string(wholeRecords) + " whole records of the " +
                    std::to_string(count) + " its header announces");
}

// A number field declared shorter than its type holds no number: the table
// raises rather than reading the missing bytes as zeros.
TEST(ClarionReader, NumberFieldTooShortForItsTypeRaises) {
  const auto dir = std::filesystem::temp_directory_path() / ("clarion_short_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // (field index, declared length): a LONG of 2 bytes, a SHORT of 1, a BYTE
  // of none. Descriptors are 27 bytes from offset 85, the length at 19.
  const std::pair<size_t, char> cases[] = {{3, 2}, {8, 1}, {9, 0}};
  for (const auto& [field, length] : cases) {
    SCOPED_TRACE(field);
    std::string bytes = ReadFileBytes(kFixtures / "people.dat");
    bytes.replace(85 + 27 * field + 19, 2, std::string{length, '\0'});
    WriteFileBytes(dir / "people.dat", bytes);
    EXPECT_THROW(Load(dir / "people.dat"), ETableFileError);
  }
  std::filesystem::remove_all(dir);
}

TEST(ClarionReader, ImportsThroughTheEngine) {
  TRADerevuFromClarion source;
  source.SetPassword(u"secret");
  const TImportedTable imported = ImportTable(source, kFixtures / "secret.dat");
  ASSERT_EQ(imported.Columns.size(), 17u);
  // The error record is skipped.
  ASSERT_EQ(imported.Rows.size(), 2u);
  EXPECT_EQ(imported.Skipped, 1);
  EXPECT_EQ(imported.Rows[0].substr(0, 7), "Ana|Bo|");
}

TEST(ClarionCorpus, EveryInputReadsSafely) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / "clarion")) {
    SCOPED_TRACE(entry.path().string());
    ReadDatabaseInput<TClarion>(ReadFileBytes(entry.path()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(ClarionCorpus, TruncatedAndBitFlippedTablesFailCleanly) {
  const std::string bytes = ReadFileBytes(kFixtures / "people.dat");
  ASSERT_FALSE(bytes.empty());
  for (size_t n = 0; n < bytes.size(); ++n) ReadDatabaseInput<TClarion>(std::string_view(bytes).substr(0, n));
  for (size_t i = 0; i < 2000; ++i) {
    std::string damaged = bytes;
    const size_t at = (i * 2654435761u) % damaged.size();
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
    ReadDatabaseInput<TClarion>(damaged);
  }
}

}  // namespace

}  // namespace clarion_reader_test
