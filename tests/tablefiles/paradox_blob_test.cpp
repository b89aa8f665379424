// The values of a Paradox table's BLOB file as the table-files library reads
// them, against a table pxlib wrote (fixtures/paradox, made by the program
// beside it): each value is the one its record's reference names, and a
// reference that names another value's place is refused, never read as
// that value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/ParadoxTableReader.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/support/file_bytes.h"

namespace paradox_blob_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "paradox";

std::span<const Byte> ByteSpan(const std::string& bytes) {
  return {reinterpret_cast<const Byte*>(bytes.data()), bytes.size()};
}

// The memos pxlib was given, one a record.
std::vector<std::string> WrittenMemos() {
  std::istringstream lines(ReadFileBytes(kFixtures / "blobs.txt"));
  std::vector<std::string> memos;
  for (std::string line; std::getline(lines, line);) memos.push_back(line.substr(line.find('\t') + 1));
  return memos;
}

// Every memo of the table as its records name them, through the BLOB file.
std::vector<std::string> ReadMemos(const std::string& table, const std::string& blobFile) {
  TParadoxTableReader reader;
  TByteReader in(ByteSpan(table));
  reader.ReadHeader(in, u"blobs.db");
  reader.ReadBlockChain(in, {});
  TByteReader blobs(ByteSpan(blobFile));
  const TParadoxField& note = reader.Fields().at(1);
  std::vector<std::string> memos;
  for (Integer r = 0; r < reader.RecordCount(); ++r) {
    TByteReader ref(TParadoxTableReader::FieldBytes(reader.RecordBytes(in, r), note).last(10));
    const Cardinal fileLoc = ref.U32();
    const Cardinal length = ref.U32();
    const Word modCount = ref.U16();
    memos.push_back(reader.ReadBlobValue(&blobs, u"blobs.mb", fileLoc, length, modCount));
  }
  return memos;
}

}  // namespace

// The four values pxlib wrote: three in a block of small values, each
// through its entry in the block's index, and one in a block of its own.
// An entry or block whose length or modification count is not the
// record's holds another value, and so does an entry whose offset places
// it in the block's header or index, over another value or past the block:
// the table is refused naming the BLOB file.
TEST(ParadoxBlobs, EachValueIsTheOneItsRecordNames) {
  const std::string table = ReadFileBytes(kFixtures / "blobs.db");
  const std::string blobFile = ReadFileBytes(kFixtures / "blobs.mb");
  const std::vector<std::string> written = WrittenMemos();
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(ReadMemos(table, blobFile), written);

  // The records (No, 4 bytes; Note, 1 byte of text and the 10-byte
  // reference: where, length, modification count) lie in the first block,
  // 6 bytes after the header. The small values' index entries are 5 bytes
  // from 12 bytes into their block: offset / 16, length / 16 rounded up,
  // modification count, the bytes of the last 16.
  const size_t headerSize = static_cast<Byte>(table[2]) + 256 * static_cast<Byte>(table[3]);
  const auto reference = [headerSize](size_t record) { return headerSize + 6 + record * 15 + 5; };
  ASSERT_EQ(table.substr(reference(0) + 4, 4), std::string("\x0E\0\0\0", 4));  // "the first memo"
  const Cardinal firstPlace = TByteReader(ByteSpan(table.substr(reference(0), 4))).U32();
  const size_t firstEntry = (firstPlace & ~Cardinal{0xFF}) + 12 + 5 * (firstPlace & 0xFF);
  const Cardinal secondPlace = TByteReader(ByteSpan(table.substr(reference(1), 4))).U32();
  const size_t secondEntry = (secondPlace & ~Cardinal{0xFF}) + 12 + 5 * (secondPlace & 0xFF);
  ASSERT_EQ(firstPlace & ~Cardinal{0xFF}, secondPlace & ~Cardinal{0xFF});
  struct TCase {
    const char* Name;
    std::function<void(std::string& table, std::string& blobs)> Damage;
  };
  const TCase cases[] = {
      {"a record that names its neighbour's entry",
       [&](std::string& t, std::string&) { t[reference(2)] = t[reference(1)]; }},
      {"a small value's modification count", [&](std::string& t, std::string&) { ++t[reference(0) + 8]; }},
      {"an entry's length", [&](std::string&, std::string& b) { ++b[firstEntry + 4]; }},
      {"an entry's length in units", [&](std::string&, std::string& b) { ++b[firstEntry + 1]; }},
      // An entry's offset, in 16-byte units from its block's start: onto
      // the block's header and index, onto its neighbour's value, past its
      // block.
      {"an entry's offset into the block's index", [&](std::string&, std::string& b) { b[firstEntry] = 2; }},
      {"an entry's offset onto the block's header", [&](std::string&, std::string& b) { b[firstEntry] = 0; }},
      {"an entry's offset onto its neighbour's value",
       [&](std::string&, std::string& b) { b[firstEntry] = b[secondEntry]; }},
      {"an entry's offset past its block", [&](std::string&, std::string& b) {
         ASSERT_EQ(b[secondEntry + 1], 2);  // two units from the block's last one
         b[secondEntry] = '\xFF';
       }},
      {"a value of its own block's modification count", [&](std::string& t, std::string&) { ++t[reference(3) + 8]; }},
      {"a value of its own block's length", [&](std::string& t, std::string&) { --t[reference(3) + 4]; }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string damagedTable = table, damagedBlobs = blobFile;
    c.Damage(damagedTable, damagedBlobs);
    try {
      ReadMemos(damagedTable, damagedBlobs);
      ADD_FAILURE() << "read";
    } catch (const ETableFileError& e) {
      EXPECT_TRUE(e.Message().ends_with(u" does not fit the table)")) << StringToUtf8(e.Message());
      EXPECT_NE(e.Message().find(u"(blobs.mb: the value at "), String::npos) << StringToUtf8(e.Message());
    }
  }
}

}  // namespace paradox_blob_test
