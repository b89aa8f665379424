// The Advantage reader against a table built byte by byte from the format's
// layout (fixtures/adt, made by make_adt.py beside it, which also writes the
// values the reader must deliver); deleted records, passwords and damaged
// tables.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "fuzz/database_reader_input.h"
#include "import/ImportExceptions.h"
#include "import/ImportProgress.h"
#include "import/readers/Advantage.h"
#include "tests/import/database_fixture.h"

using namespace SMI;

namespace adt_reader_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "adt";
const TSMIRowStatuses kEvery = RowStatusBit(rsNormal) | RowStatusBit(rsDeleted);

// The table from a patched copy of the fixture, read from memory.
std::vector<std::string> DumpPatched(const std::function<void(std::string&)>& patch, const String& password = {},
                                     const std::function<void(TADT&)>& setup = {}) {
  std::string bytes = ReadFileBytes(kFixtures / "people.adt");
  patch(bytes);
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TADT table;
  table.IsIncrementalLoad = false;
  table.SetLoadRowStatutes(kEvery);
  table.SetPassword(password);
  table.SetParseItems(0);
  if (setup) setup(table);
  table.LoadFromStream(stream);
  return DumpSheet(table, 2, true);
}

// Every value kind with its null markers; integers signed and 64-bit ones
// whole; the deletion chain (record 2 names record 3).
TEST(AdtReader, ReadsEveryFieldType) {
  EXPECT_EQ(DumpTable<TADT>(kFixtures / "people.adt", 17, true, kEvery), FileLines(kFixtures / "people.txt"));
}

// A table named in capitals finds its memo file in capitals: its memos are
// read, not taken as empty.
TEST(AdtReader, MemoFileInCapitalsIsFound) {
  const auto dir = std::filesystem::temp_directory_path() / ("adt_capitals_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "people.adt", dir / "PEOPLE.ADT", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(kFixtures / "people.adm", dir / "PEOPLE.ADM", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(DumpTable<TADT>(dir / "PEOPLE.ADT", 17, true, kEvery), FileLines(kFixtures / "people.txt"));
  std::filesystem::remove_all(dir);
}

// A header or field list the end of the file cuts names the file, as every
// other damage does, never the platform's bare stream error.
TEST(AdtReader, CutHeadersNameTheFile) {
  const std::string bytes = ReadFileBytes(kFixtures / "people.adt");
  for (const size_t size : {size_t{30}, size_t{400 + 100}, size_t{400 + 3 * 200}})
    EXPECT_EQ(LoadFailure<TADT>(std::string_view(bytes).substr(0, size), u"/some/where/cut.adt"),
              "cut.adt: the file ends at byte " + std::to_string(size) + ", inside its header and field descriptions");
}

TEST(AdtReader, HeaderAndFields) {
  TADT table;
  table.LoadFromFile(Utf8ToString((kFixtures / "people.adt").string()));
  EXPECT_EQ(table.RecordCount(), 5);
  ASSERT_EQ(table.Fields().size(), 17u);
  EXPECT_EQ(table.Fields()[13].FieldName, u"NOTE");
  EXPECT_EQ(TADT::GetStrFieldType(table.Fields()[14].FieldType), u"NMemo");
  EXPECT_EQ(table.FindColumn(u"wide"), 15);
  EXPECT_EQ(TADT::FieldDataType(aftMoney), itString);
  EXPECT_EQ(TADT::FieldDataType(aftCurrency), itFloat);
}

// The header's deletion and auto-increment fields are 8 bytes wide; their
// first 32 bits are the values, whatever the rest holds.
TEST(AdtReader, HeaderCountersTakeTheirFirst32Bits) {
  std::string bytes = ReadFileBytes(kFixtures / "people.adt");
  const auto put = [&bytes](size_t at, UInt64 value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(40, 0x0000000700000005ull);  // FirstDeleted
  put(48, 0x0000000900000003ull);  // MarkedAsDeleted
  put(80, 0xFFFFFFFF0000002Aull);  // NextAutoInc
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TADT table;
  table.LoadFromStream(stream);
  EXPECT_EQ(table.GetFirstDeleted(), 5u);
  EXPECT_EQ(table.GetMarkedAsDeleted(), 3u);
  EXPECT_EQ(table.GetNextAutoInc(), 42u);
  // The password area between them is untouched by the wider reads.
  EXPECT_FALSE(table.IsEncrypted());
}

TEST(AdtReader, DeletedRecords) {
  // FirstDeleted 2 marks record 1; its deletion byte (0) ends the chain.
  const auto firstDeleted = DumpPatched([](std::string& b) { b[40] = 2; });
  ASSERT_EQ(firstDeleted.size(), 5u);
  EXPECT_EQ(firstDeleted[1].substr(0, 1), "D");
  EXPECT_EQ(firstDeleted[4].substr(0, 1), "N");
  // With the default statuses a deleted record answers false and delivers
  // nothing.
  TADT table;
  std::vector<Integer> rows;
  table.OnCellValue = [&](TComponent*, Integer, Integer row, Integer column, Integer, const Variant&, TAlignment,
                          TSMICellType) {
    if (column == 0) rows.push_back(row);
  };
  TFileStream stream(Utf8ToString((kFixtures / "people.adt").string()), fmOpenRead | fmShareDenyNone);
  table.LoadFromStream(stream);
  std::vector<bool> answers;
  for (Integer r = 0; r < table.RecordCount(); ++r) answers.push_back(table.LoadRecord(r));
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(rows, (std::vector<Integer>{0, 1, 4}));
}

TEST(AdtReader, Passwords) {
  auto withPassword = [](std::string& b) { b.replace(56, 6, "secret"); };
  try {
    DumpPatched(withPassword);
    FAIL() << "no error";
  } catch (const ESMICryptException& e) {
    EXPECT_EQ(e.Message(), u"This file is encrypted but valid password is not specified.");
  }
  EXPECT_THROW(DumpPatched(withPassword, u"wrong"), ESMICryptException);
  EXPECT_EQ(DumpPatched(withPassword, u"secret")[0], "N\tAna\t1");
}

// The password asked of OnPassword, else of the registered asker: a table
// opens once an answer matches, and fails when the asker stops first. An
// asker that never stops is asked a bounded number of times.
TEST(AdtReader, PasswordAskedOfTheHandlerOrTheRegisteredAsker) {
  auto withPassword = [](std::string& b) { b.replace(56, 6, "secret"); };
  struct TCase {
    const char* Name;
    std::vector<String> Answers;  // one per ask; after the last the asker stops
    bool Registered;              // asked through RegisteredAdvantagePassword
    bool Opens;
    size_t Asks;
  };
  const TCase cases[] = {
      {"second answer", {u"wrong", u"secret"}, false, true, 2},
      {"gives up", {u"wrong", u"also wrong"}, false, false, 2},
      {"registered", {u"secret"}, true, true, 1},
      {"never stops", {}, false, false, 64},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t asks = 0;
    const bool endless = c.Answers.empty();
    TSMIOnPasswordEvent ask = [&](TComponent* sender, String& password, bool& cont) {
      EXPECT_NE(dynamic_cast<TADT*>(sender), nullptr);
      password = endless ? String(u"wrong") : c.Answers[asks];
      ++asks;
      cont = endless || asks < c.Answers.size();
    };
    if (c.Registered) RegisteredAdvantagePassword = ask;
    std::vector<std::string> rows;
    bool opened = true;
    try {
      rows = DumpPatched(withPassword, {}, [&](TADT& table) {
        if (!c.Registered) table.OnPassword = ask;
      });
    } catch (const ESMICryptException&) {
      opened = false;
    }
    RegisteredAdvantagePassword = nullptr;
    EXPECT_EQ(opened, c.Opens);
    EXPECT_EQ(asks, c.Asks);
    if (opened) {
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows[0], "N\tAna\t1");
    }
  }
}

TEST(AdtReader, MemoFile) {
  // Without ipiBLOB a memo gives its block number.
  TADT table;
  table.IsIncrementalLoad = false;
  table.SetParseItems(0);
  table.LoadFromFile(Utf8ToString((kFixtures / "people.adt").string()));
  EXPECT_EQ(table.Sheets[0].Cells.GetValue(13, 0).AsInt64(), 1);
  // A missing memo file gives empty memos.
  const auto dir = std::filesystem::temp_directory_path() / ("adt_memo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "people.adt", dir / "people.adt",
                             std::filesystem::copy_options::overwrite_existing);
  const auto lines = DumpTable<TADT>(dir / "people.adt", 17);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].find("first memo"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Without its memo file a table's memos read empty and the run says which
// file was missing and how many memos it did not give; a memo file that
// lacks a memo the table refers to is damaged and fails the run naming it,
// never a memo read empty or short reported as success.
TEST(AdtReader, MissingOrCutMemoFilesAreTold) {
  const auto dir = std::filesystem::temp_directory_path() / ("adt_cut_memo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "people.adt", dir / "people.adt",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string memo = ReadFileBytes(kFixtures / "people.adm");
  const std::string table = ReadFileBytes(kFixtures / "people.adt");
  const std::string missing =
      "The memo file " + (dir / "people.adm").string() + " is missing: 4 memos were read as empty.";
  // The first row's memo reference (block 1, 10 bytes) names block 0, the
  // memo file's header: read empty and told as a missing memo file is.
  const std::string firstMemo("\1\0\0\0\x0A\0\0\0", 8);
  std::string intoTheHeader = table;
  ASSERT_NE(table.find(firstMemo), std::string::npos);
  intoTheHeader[table.find(firstMemo)] = '\0';
  const std::string damaged = "1 memo reference of the table names no memo of the memo file " +
                              (dir / "people.adm").string() + ": it was read as empty.";
  struct TCase {
    const char* Name;
    std::optional<std::string> Memo;
    std::string Said;  // a part of what the run shows; empty: nothing
    const char* Note;  // the first row's memo
    const std::string* Table = nullptr;  // the fixture's when none
  };
  const TCase cases[] = {
      {"whole", memo, "", "first memo"},
      {"missing", std::nullopt, missing, ""},
      {"shorter than its header", memo.substr(0, 5), "(people.adm: the memo file is shorter than its header)", nullptr},
      {"cut inside the first memo", memo.substr(0, 64 + 5), "(people.adm: memo block 1 is cut short)", nullptr},
      {"cut inside the second memo", memo.substr(0, 128 + 4), "(people.adm: memo block 2 is cut short)", nullptr},
      {"cut before the second memo", memo.substr(0, 128), "(people.adm: memo block 2 is cut short)", nullptr},
      {"a reference to the header", memo, damaged, "", &intoTheHeader}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(dir / "people.adt", c.Table != nullptr ? *c.Table : table);
    std::filesystem::remove(dir / "people.adm");
    if (c.Memo) std::ofstream(dir / "people.adm", std::ios::binary) << *c.Memo;
    TVirtualTable target;
    target.AddField(u"NOTE", ftWideMemo);
    target.Open();
    TRADerevuFromAdvantage source;
    source.SetOptions(OptionBit(soShowMessage));
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(Utf8ToString((dir / "people.adt").string()));
    source.SetDataSet(&target);
    source.Mappings().Add(u"NOTE=NOTE");
    std::string shown;
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown += StringToUtf8(text); };
    source.Execute();
    ImportDisplay().ShowMessage = nullptr;
    if (c.Said.empty())
      EXPECT_EQ(shown.find("memo"), std::string::npos) << shown;
    else
      EXPECT_NE(shown.find(c.Said), std::string::npos) << shown;
    if (c.Note != nullptr) {
      ASSERT_GT(target.RecordCount(), 0);
      target.First();
      EXPECT_EQ(StringToUtf8(target.FieldByName(u"NOTE")->AsString()), c.Note);
    }
  }
  std::filesystem::remove_all(dir);
}

// A table the end of the file cuts inside its records fails the run,
// naming the file, as a cut dBase or Paradox table does (its reading
// raises the failure to the caller): never a success with fewer rows. The byte the reader reads past the last record is no
// part of it.
TEST(AdtReader, TablesCutInsideTheirRecordsFail) {
  const auto dir = std::filesystem::temp_directory_path() / ("adt_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string whole = ReadFileBytes(kFixtures / "people.adt");
  constexpr size_t kRecords = 3801;  // the header's size: where record 0 starts
  constexpr size_t kRecord = 118;
  struct TCase {
    const char* Name;
    size_t Size;
    const char* Error;  // nullptr: imports its 3 rows (2 are deleted)
  };
  const TCase cases[] = {
      {"whole", whole.size(), nullptr},
      {"without the byte after the last record", kRecords + 5 * kRecord, nullptr},
      {"cut inside the last record", kRecords + 5 * kRecord - 10,
       "(people.adt: the file holds 4 whole records of the 5 its header announces)"},
      {"cut after the first record", kRecords + kRecord,
       "(people.adt: the file holds 1 whole records of the 5 its header announces)"},
      {"cut where its records start", kRecords,
       "(people.adt: the file holds 0 whole records of the 5 its header announces)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(dir / "people.adt", std::ios::binary | std::ios::trunc) << whole.substr(0, c.Size);
    TVirtualTable target;
    target.AddField(u"NAME", ftWideString, 20);
    target.Open();
    TRADerevuFromAdvantage source;
    source.SetOptions(0);
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(Utf8ToString((dir / "people.adt").string()));
    source.SetDataSet(&target);
    source.Mappings().Add(u"NAME=NAME");
    try {
      EXPECT_TRUE(source.Execute());
      EXPECT_EQ(c.Error, nullptr);
      EXPECT_EQ(target.RecordCount(), 3);
    } catch (const ESMIFileFormatException& e) {
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(Utf8ToString(c.Error))) << StringToUtf8(e.Message());
      EXPECT_EQ(target.RecordCount(), 0);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(AdtReader, ImportsThroughTheEngine) {
  TRADerevuFromAdvantage source;
  const TImportedTable imported = ImportTable(source, kFixtures / "people.adt");
  ASSERT_EQ(imported.Columns.size(), 17u);
  EXPECT_EQ(imported.Columns[1].second, itBoolean);
  EXPECT_EQ(imported.Columns[13].second, itMEMO);
  EXPECT_EQ(imported.Rows.size(), 3u);
  EXPECT_EQ(imported.Skipped, 2);
}

TEST(AdtCorpus, EveryInputReadsSafely) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / "adt")) {
    SCOPED_TRACE(entry.path().string());
    ReadDatabaseInput<TADT>(ReadFileBytes(entry.path()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(AdtCorpus, TruncatedAndBitFlippedTablesFailCleanly) {
  const std::string bytes = ReadFileBytes(kFixtures / "people.adt");
  ASSERT_FALSE(bytes.empty());
  for (size_t n = 0; n < bytes.size(); n += (n < 450 ? 1 : 29)) ReadDatabaseInput<TADT>(std::string_view(bytes).substr(0, n));
  for (size_t i = 0; i < 1500; ++i) {
    std::string damaged = bytes;
    const size_t at = (i * 2654435761u) % (i % 2 ? 400 : damaged.size());
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
    ReadDatabaseInput<TADT>(damaged);
  }
}

}  // namespace

}  // namespace adt_reader_test
