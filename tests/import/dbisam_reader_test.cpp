// The DBISAM reader against tables built byte by byte from the format's
// layout (fixtures/dbisam, made by make_dbisam.py beside them, which also
// writes the values the reader must deliver): versions 4.00 and 2.00, null
// flags, record statuses, BLOB chains and compressed BLOBs; damaged tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include "fuzz/database_reader_input.h"
#include "import/ImportExceptions.h"
#include "import/readers/DBISAM.h"
#include "tests/import/database_fixture.h"

using namespace SMI;

namespace dbisam_reader_test {

namespace {

namespace fs = std::filesystem;
const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "dbisam";
const TSMIRowStatuses kEvery = RowStatusBit(rsNormal) | RowStatusBit(rsDeleted) | RowStatusBit(rsError);

TEST(DbisamReader, ReadsBothVersions) {
  for (const char* name : {"v4", "v2"}) {
    SCOPED_TRACE(name);
    TDBISAM table;
    table.IsIncrementalLoad = false;
    table.SetLoadRowStatutes(kEvery);
    table.LoadFromFile(Utf8ToString((kFixtures / (std::string(name) + ".dat")).string()));
    EXPECT_EQ(DumpSheet(table, static_cast<Integer>(table.Fields().size()), true),
              FileLines(kFixtures / (std::string(name) + ".txt")));
  }
}

TEST(DbisamReader, HeaderAndFields) {
  TDBISAM table;
  table.LoadFromFile(Utf8ToString((kFixtures / "v4.dat").string()));
  EXPECT_EQ(table.VersionNumToStr(), u"4.00");
  EXPECT_EQ(table.RecordCount(), 4);
  ASSERT_EQ(table.Fields().size(), 15u);
  EXPECT_EQ(table.Fields()[2].FieldSubType, dfstMEMO);
  EXPECT_EQ(TDBISAM::GetStrFieldType(dftInt32, table.Fields()[14].FieldSubType), u"AutoInc");
  EXPECT_EQ(TDBISAM::FieldDataType(table.Fields()[2]), itMEMO);
  EXPECT_EQ(table.FindColumn(u"znote"), 3);
  TDBISAM older;
  older.LoadFromFile(Utf8ToString((kFixtures / "v2.dat").string()));
  EXPECT_EQ(older.VersionNumToStr(), u"2.00");
  EXPECT_EQ(older.Header().NumberOfRecords, 2u);
  EXPECT_EQ(older.Fields()[0].DataSize, 7);
}

TEST(DbisamReader, BlobChains) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbisam_blob_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kFixtures / "v4.dat", dir / "v4.dat", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(kFixtures / "v4.dat", dir / "V4.DAT", std::filesystem::copy_options::overwrite_existing);
  const std::string blob = ReadFileBytes(kFixtures / "v4.blb");
  auto noteOf = [&](const std::string& blb, const fs::path& file = "v4.blb") {
    std::filesystem::remove(dir / "v4.blb");
    std::filesystem::remove(dir / "V4.BLB");
    if (!blb.empty()) WriteFileBytes(dir / file, blb);
    TDBISAM table;
    table.IsIncrementalLoad = false;
    try {
      table.LoadFromFile(Utf8ToString((dir / (file == "V4.BLB" ? "V4.DAT" : "v4.dat")).string()));
    } catch (const ESMIFileFormatException& e) {
      return StringToUtf8(e.Message().substr(e.Message().find(u'(')));
    }
    if (table.MissingMemos() > 0) return "missing " + StringToUtf8(table.MemoFileName().substr(dir.string().size() + 1));
    return StringToUtf8(VarToStr(table.Sheets[0].Cells.GetValue(2, 0)));
  };
  EXPECT_EQ(noteOf(blob).size(), 100u);
  // Named in capitals, as the table's own tools name it, it is found.
  EXPECT_EQ(noteOf(blob, "V4.BLB").size(), 100u);
  // Block 1's next block is 2: a next block of 0 ends the value early, one
  // that points back to block 1 visits it again, a forged total length
  // reaches past the file, and a file cut inside the second block lacks
  // the value's end. Each is a value lost, and the table is refused naming
  // the BLOB file.
  std::string early = blob, cycle = blob, forged = blob;
  early.replace(512 + 4, 4, std::string("\0\0\0\0", 4));
  cycle.replace(512 + 64 + 4, 4, std::string("\1\0\0\0", 4));
  forged.replace(512 + 14, 4, "\xFF\xFF\xFF\x7F");
  for (const std::string& damaged : {early, cycle, forged, blob.substr(0, 512 + 64 + 30), blob.substr(0, 512 + 40)})
    EXPECT_EQ(noteOf(damaged), "(v4.blb: the BLOB at block 1 is cut short)");
  // Without the BLOB file the values read empty and the run is told.
  EXPECT_EQ(noteOf(std::string()), "missing v4.blb");
  std::filesystem::remove_all(dir);
}

// A table the end of the file cuts inside its records, or that holds fewer
// records than its header counts, has lost records: it is refused naming
// the file, never read with a record of zeros or as fewer rows.
TEST(DbisamReader, TablesCutInsideTheirRecordsAreRefused) {
  const std::string bytes = ReadFileBytes(kFixtures / "v4.dat");
  // Four records follow the header and the 15 field descriptions.
  const size_t records = 512 + 15 * 768;
  ASSERT_EQ((bytes.size() - records) % 4, 0u);
  const size_t record = (bytes.size() - records) / 4;
  const std::pair<size_t, std::string> cases[] = {
      {bytes.size(), ""},
      {bytes.size() - 10, "cut.dat: the file ends inside record 4"},
      {records + record, "cut.dat: the file holds 1 whole records of the 4 its header announces"},
      {records + 5, "cut.dat: the file ends inside record 1"}};
  for (const auto& [size, reason] : cases)
    EXPECT_EQ(LoadFailure<TDBISAM>(std::string_view(bytes).substr(0, size), u"/some/where/cut.dat"), reason) << size;
}

// A header or field list that the end of the file cuts names the file, as
// every other damage does, never the platform's bare stream error.
TEST(DbisamReader, CutHeadersNameTheFile) {
  const std::string bytes = ReadFileBytes(kFixtures / "v4.dat");
  for (const size_t size : {size_t{100}, size_t{512 + 700}, size_t{512 + 14 * 768}})
    EXPECT_EQ(LoadFailure<TDBISAM>(std::string_view(bytes).substr(0, size), u"/some/where/cut.dat"),
              "cut.dat: the file ends at byte " + std::to_string(size) + ", inside its header and field descriptions");
}

TEST(DbisamReader, InflateIsBounded) {
  const std::string text(10000, 'a');
  std::string packed(compressBound(text.size()), '\0');
  uLongf size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                     text.size()),
            Z_OK);
  packed.resize(size);
  EXPECT_EQ(InflateBLOB(packed, 20000), text);
  EXPECT_FALSE(InflateBLOB(packed, 100).has_value());
  EXPECT_FALSE(InflateBLOB(packed.substr(0, packed.size() / 2), 20000).has_value());
  EXPECT_FALSE(InflateBLOB("not zlib data", 1000).has_value());
}

TEST(DbisamReader, EncryptedTableIsRefused) {
  std::string bytes = ReadFileBytes(kFixtures / "v4.dat");
  bytes[172] = 1;
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TDBISAM table;
  try {
    table.LoadFromStream(stream);
    FAIL() << "no error";
  } catch (const ESMICryptException& e) {
    EXPECT_EQ(e.Message(), u"This file is encrypted but valid password is not specified.");
  }
}

// A packed decimal keeps every digit: more decimals than a currency's four
// and values beyond a currency's range are the decimal itself, where the
// first were rounded and the second read as 0. The fixture's PRICE of its
// first record is written over with each case.
TEST(DbisamReader, DecimalsKeepEveryDigit) {
  const auto packed = [](Byte precision, Byte places, const std::string& digits) {
    std::string out(34, '\0');
    out[0] = static_cast<char>(precision);
    out[1] = static_cast<char>(places);
    for (size_t i = 0; i < digits.size(); ++i)
      out[2 + i / 2] = static_cast<char>(out[2 + i / 2] | ((digits[i] - '0') << (i % 2 == 0 ? 4 : 0)));
    return out;
  };
  const std::string original = ReadFileBytes(kFixtures / "v4.dat");
  const size_t at = original.find(packed(6, 2, "012345"));
  ASSERT_NE(at, std::string::npos);
  struct TCase {
    Byte Precision, Places;
    const char* Digits;
    const char* Read;
  };
  for (const TCase& c : {TCase{6, 2, "012345", "123.45"}, TCase{7, 6, "1234567", "1.234567"},
                         TCase{20, 0, "12345678901234567890", "12345678901234567890"},
                         TCase{20, 2, "12345678901234567890", "123456789012345678.9"}}) {
    SCOPED_TRACE(c.Digits);
    std::string bytes = original;
    bytes.replace(at, 34, packed(c.Precision, c.Places, c.Digits));
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TDBISAM table;
    table.IsIncrementalLoad = false;
    table.LoadFromStream(stream);
    const TSMICell* cell = table.Sheets[0].Cells.Rows(0)->Cols.GetCell(8);
    ASSERT_NE(cell, nullptr);
    const Variant& value = cell->Value;
    TBcd read = value.AsBcd();
    if (value.VarType() == varCurrency) CurrToBCD(value.AsCurrency(), read);
    EXPECT_EQ(StringToUtf8(BcdToStr(read)), c.Read);
  }
}

TEST(DbisamReader, ImportsThroughTheEngine) {
  TRADerevuFromDBISAM source;
  const TImportedTable imported = ImportTable(source, kFixtures / "v4.dat");
  ASSERT_EQ(imported.Columns.size(), 15u);
  EXPECT_EQ(imported.Columns[13].second, itInteger);
  // The deleted and the error record are skipped.
  EXPECT_EQ(imported.Rows.size(), 2u);
  EXPECT_EQ(imported.Skipped, 2);
  // RowFirst counts records: starting at 3 imports record 2 first.
  TRADerevuFromDBISAM from3;
  const TImportedTable tail = ImportTable(from3, kFixtures / "v4.dat", 3);
  ASSERT_EQ(tail.Rows.size(), 1u);
  EXPECT_EQ(tail.Rows[0].substr(0, 3), "|||");
}

TEST(DbisamCorpus, EveryInputReadsSafely) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / "dbisam")) {
    SCOPED_TRACE(entry.path().string());
    ReadDatabaseInput<TDBISAM>(ReadFileBytes(entry.path()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(DbisamCorpus, TruncatedAndBitFlippedTablesFailCleanly) {
  for (const char* name : {"v4.dat", "v2.dat"}) {
    const std::string bytes = ReadFileBytes(kFixtures / name);
    ASSERT_FALSE(bytes.empty());
    for (size_t n = 0; n < bytes.size(); n += (n < 600 ? 1 : 31)) ReadDatabaseInput<TDBISAM>(std::string_view(bytes).substr(0, n));
    for (size_t i = 0; i < 1500; ++i) {
      std::string damaged = bytes;
      const size_t at = (i * 2654435761u) % (i % 2 ? 600 : damaged.size());
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
      ReadDatabaseInput<TDBISAM>(damaged);
    }
  }
}

}  // namespace

}  // namespace dbisam_reader_test
