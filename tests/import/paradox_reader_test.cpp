// The Paradox reader against tables that pxlib wrote (fixtures/paradox,
// made by make_paradox.c beside them), compared with what pxlib reads back;
// the block chain, encrypted headers and damaged tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "fuzz/database_reader_input.h"
#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/ImportProgress.h"
#include "import/readers/Paradox.h"
#include "tests/export/interop.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/import/database_fixture.h"

using namespace SMI;

namespace paradox_reader_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "paradox";

// A scratch folder with a copy of a fixture table (and its BLOB file), the
// table's bytes changed by `patch`.
struct TScratch {
  std::filesystem::path Dir;
  explicit TScratch(const std::string& name) {
    Dir = std::filesystem::temp_directory_path() / ("paradox_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  ~TScratch() { std::filesystem::remove_all(Dir); }
  std::filesystem::path Table(const std::string& file, const std::function<void(std::string&)>& patch = {},
                              bool withBlobs = true) {
    std::string bytes = ReadFileBytes(kFixtures / file);
    if (patch) patch(bytes);
    WriteFileBytes(Dir / file, bytes);
    const auto mb = (kFixtures / file).replace_extension(".mb");
    if (withBlobs && std::filesystem::exists(mb))
      std::filesystem::copy_file(mb, Dir / mb.filename(), std::filesystem::copy_options::overwrite_existing);
    return Dir / file;
  }
};

void PutU16(std::string& bytes, size_t at, Word v) {
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

TEST(ParadoxReader, ReadsWhatPxlibReads) {
  for (const char* name : {"types", "blocks"}) {
    SCOPED_TRACE(name);
    TDBParadox table;
    table.IsIncrementalLoad = false;
    table.LoadFromFile(Utf8ToString((kFixtures / (std::string(name) + ".db")).string()));
    EXPECT_EQ(DumpSheet(table, static_cast<Integer>(table.Fields().size())),
              FileLines(kFixtures / (std::string(name) + ".txt")));
  }
}

// A table named in capitals finds its BLOB file in capitals, as the
// programs that made it name both: its values are read whole.
TEST(ParadoxReader, BlobFileInCapitalsIsFound) {
  TScratch scratch("capitals");
  std::filesystem::copy_file(kFixtures / "types.db", scratch.Dir / "TYPES.DB");
  std::filesystem::copy_file(kFixtures / "types.mb", scratch.Dir / "TYPES.MB");
  TDBParadox table;
  table.IsIncrementalLoad = false;
  table.LoadFromFile(Utf8ToString((scratch.Dir / "TYPES.DB").string()));
  EXPECT_EQ(DumpSheet(table, static_cast<Integer>(table.Fields().size())), FileLines(kFixtures / "types.txt"));
}

TEST(ParadoxReader, HeaderAndFields) {
  TDBParadox table;
  table.LoadFromFile(Utf8ToString((kFixtures / "types.db").string()));
  EXPECT_EQ(table.OriginalTableName(), "types");
  EXPECT_EQ(table.TableLevel(), 70);
  EXPECT_EQ(table.VersionNumToStr(), u"7.0");
  EXPECT_EQ(table.RecordCount(), 4);
  std::string names, types;
  for (const TParadoxField& f : table.Fields()) {
    names += StringToUtf8(f.FieldName) + " ";
    types += StringToUtf8(TDBParadox::GetStrFieldType(f.FieldType)) + " ";
  }
  EXPECT_EQ(names, "Name Born Small Big Price Ratio Ok Note Data At Stamp Id Amount Raw ");
  EXPECT_EQ(types, "Char Date ShortInt LongInt Currency Number Logical MEMO BLOB Time TimeStamp AutoInc BCD Bytes ");
  // A BCD field takes 17 bytes whatever its descriptor says.
  EXPECT_EQ(table.Fields()[12].Length, 17);
  EXPECT_EQ(table.Fields()[13].Start, table.Fields()[12].Start + 17);
  EXPECT_EQ(table.FindColumn(u"STAMP"), 10);
  EXPECT_EQ(table.FindColumn(u"nothing"), -1);
  EXPECT_EQ(TDBParadox::GetStrFileType(2), u"non-indexed .DB data file");
  EXPECT_EQ(TDBParadox::GetStrFileType(9), u"");
}

// A table or BLOB file cut short, or a BLOB file missing, fails the load
// naming the file: a cut record or a BLOB value cut to what its record
// holds would be lost data reported as success.
TEST(ParadoxReader, CutTablesAndBlobFilesFailNamingTheFile) {
  // blocks.db: a 2 KB header and two 16 KB blocks of 109-byte records.
  const size_t header = 2048, block = 16384;
  struct TCase {
    const char* Name;
    const char* Table;
    std::function<void(std::string&)> Patch;  // of the table
    std::optional<size_t> Blobs;  // the BLOB file's size; nullopt: missing; 0: whole
    const char* Error;           // nullptr: reads
  };
  const auto cutAt = [](size_t size) { return [size](std::string& b) { b.resize(size); }; };
  const TCase cases[] = {
      {"whole", "types.db", {}, 0, nullptr},
      {"BLOB file missing", "types.db", {}, std::nullopt, "(types.mb: the BLOB file is missing)"},
      {"BLOB file cut", "types.db", {}, 4200, "(types.mb: the value at 4096 is cut short)"},
      {"last block cut inside a record", "blocks.db", cutAt(header + block + 6 + 5 * 109 + 50), 0,
       "(blocks.db: the file ends before block 2 of its records)"},
      {"last block missing", "blocks.db", cutAt(header + block), 0,
       "(blocks.db: the file ends before block 2 of its records)"},
      {"chain names a block beyond the file", "blocks.db", [&](std::string& b) { PutU16(b, header, 4000); }, 0,
       "(blocks.db: the file ends before block 4000 of its records)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratch scratch("cut");
    const auto file = scratch.Table(c.Table, c.Patch, c.Blobs.has_value());
    if (c.Blobs.value_or(0) != 0) std::filesystem::resize_file(scratch.Dir / "types.mb", *c.Blobs);
    TDBParadox table;
    table.IsIncrementalLoad = false;
    try {
      table.LoadFromFile(Utf8ToString(file.string()));
      EXPECT_EQ(c.Error, nullptr);
    } catch (const ETableFileError& e) {
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(Utf8ToString(c.Error))) << StringToUtf8(e.Message());
    }
  }
}

// Records follow the chain of blocks, not the file's order; a block without
// records is passed over, a chain that comes back to a block ends there, one
// that names a block beyond the file fails, and record n is the n-th record
// of the chain whatever was read before.
TEST(ParadoxReader, BlockChain) {
  // pxlib wrote 16 KB blocks: block 1 holds records 0 to 79, block 2 the
  // other 20.
  const size_t header = 2048, block = 16384;
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Patch;
    Integer Count;
    std::vector<std::pair<Integer, std::string>> Records;  // number, its first field
  };
  const TCase cases[] = {
      {"as written", {}, 100, {{0, "0"}, {80, "80"}, {99, "99"}, {5, "5"}}},
      {"empty first block", [&](std::string& b) { PutU16(b, header + 4, 0xFFFF); }, 20, {{0, "80"}, {19, "99"}}},
      {"second block first",
       [&](std::string& b) {
         PutU16(b, 14, 2);              // the chain starts at block 2,
         PutU16(b, header + block, 1);  // goes on to block 1
         PutU16(b, header, 0);          // and ends there
       },
       100, {{0, "80"}, {20, "0"}, {99, "79"}}},
      {"cycle", [&](std::string& b) { PutU16(b, header + block, 1); }, 100, {{99, "99"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratch scratch("chain");
    const auto file = scratch.Table("blocks.db", c.Patch);
    TDBParadox table;
    std::string delivered;
    table.OnCellValue = [&](TComponent*, Integer, Integer row, Integer column, Integer, const Variant& value,
                            TAlignment, TSMICellType) {
      if (column == 0) delivered = std::to_string(row) + ":" + DatabaseCellText(value);
    };
    TFileStream stream(Utf8ToString(file.string()), fmOpenRead | fmShareDenyNone);
    table.LoadFromStream(stream);
    EXPECT_EQ(table.RecordCount(), c.Count);
    for (const auto& [recNo, first] : c.Records) {
      EXPECT_TRUE(table.LoadRecord(recNo));
      EXPECT_EQ(delivered, std::to_string(recNo) + ":" + first);
    }
    EXPECT_FALSE(table.LoadRecord(c.Count));
  }
}

TEST(ParadoxReader, FieldValues) {
  // One record of a one-field table for each stored form.
  struct TCase {
    Byte Type;
    Byte Size;
    std::string Bytes;
    std::string Expected;
  };
  const TCase cases[] = {
      {pxfShort, 2, std::string("\x7F\xFB", 2), "-5"},
      {pxfShort, 2, std::string("\x80\x05", 2), "5"},
      {pxfShort, 2, std::string("\x00\x00", 2), ""},
      {pxfLogical, 1, "\x81", "T"},
      {pxfLogical, 1, "\x80", "F"},
      {pxfLogical, 1, std::string("\x00", 1), ""},
      // Midnight is a time (was read as a null, losing it); the blank
      // field is the null.
      {pxfTime, 4, std::string("\x80\x00\x00\x00", 4), "00:00:00"},
      {pxfTime, 4, std::string("\x00\x00\x00\x00", 4), ""},
      {pxfLong, 4, std::string("\x7F\xFF\xFF\xFB", 4), "-5"},
      {pxfNumber, 8, std::string("\xC0\x09\x00\x00\x00\x00\x00\x00", 8), "3.125"},
      {pxfNumber, 8, std::string("\x3F\xF6\xFF\xFF\xFF\xFF\xFF\xFF", 8), "-3.125"},
      // Two decimal places and the digits 12345.
      {pxfBCD, 2, std::string("\xC2") + std::string(13, '\0') + std::string("\x01\x23\x45", 3), "123.45"},
      {pxfBCD, 2, std::string("\x42") + std::string(13, '\xFF') + std::string("\xFE\xDC\xBA", 3), "-123.45"},
      {pxfBCD, 2, std::string("\xC2") + std::string(15, '\0') + "\x0A", "0"},
      // More digits than a double holds: every one kept.
      {pxfBCD, 2, std::string("\xC2") + std::string(6, '\0') + std::string("\x12\x34\x56\x78\x90\x12\x34\x56\x78\x91", 10),
       "123456789012345678.91"},
      {pxfBCD, 2, std::string("\x42") + std::string(6, '\xFF') + std::string("\xED\xCB\xA9\x87\x6F\xED\xCB\xA9\x87\x6E", 10),
       "-123456789012345678.91"},
      {pxfAlpha, 6, std::string(" ab \0z", 6), "ab"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected + " of type " + std::to_string(c.Type));
    // Header (88 bytes, level 3 so no extension), the field entry, the
    // pointers, a 79-byte table name and the field name; one 1 KB block.
    const Byte length = c.Type == pxfBCD ? 17 : c.Size;
    std::string file(88, '\0');
    PutU16(file, 0, length);
    file[4] = 2;  // non-indexed
    file[5] = 1;  // 1 KB blocks
    file[6] = 1;
    PutU16(file, 14, 1);
    PutU16(file, 33, 1);
    file += static_cast<char>(c.Type);
    file += static_cast<char>(c.Size);
    file += std::string(4 + 4 + 79, '\0') + "F" + std::string(1, '\0');
    file.resize(512, '\0');
    PutU16(file, 2, 512);
    std::string block(1024, '\0');
    PutU16(block, 2, 1);
    block.replace(6, c.Bytes.size(), c.Bytes);
    file += block;
    TMemoryStream stream;
    stream.Write(file.data(), static_cast<Int64>(file.size()));
    stream.SetPosition(0);
    TDBParadox table;
    table.IsIncrementalLoad = false;
    table.LoadFromStream(stream);
    EXPECT_EQ(DumpSheet(table, 1), std::vector<std::string>{c.Expected});
  }
}

TEST(ParadoxReader, EncryptedTableIsRefused) {
  TScratch scratch("crypt");
  const auto file = scratch.Table("types.db", [](std::string& b) {
    b[61] = 1;                   // auxPasswords
    b.replace(37, 4, "\x12\x34\x56\x78");  // its checksum
  });
  TDBParadox table;
  try {
    table.LoadFromFile(Utf8ToString(file.string()));
    FAIL() << "no error";
  } catch (const ESMICryptException& e) {
    EXPECT_EQ(e.Message(), u"This file is encrypted but valid password is not specified.");
  }
  // The import run reports the failure instead of a successful empty import.
  TRADerevuFromParadox source;
  EXPECT_THROW(ImportTable(source, file), Exception);
}

// A host's routines for encrypted tables: a password checksum and a block
// coding of its own (each byte XORed with a key of the block number and
// its place). The reader must ask for the password until the checksum is
// the table's, decode every block it reads with its number, and pass BLOB
// pieces aligned to 256 bytes, so that the values are the plain table's.
TEST(ParadoxReader, EncryptedTableReadsThroughTheHostsRoutines) {
  const auto checksumOf = [](const String& password) {
    Cardinal sum = 0x1234;
    for (char16_t c : password) sum = sum * 31 + c;
    return sum;
  };
  const auto key = [](Cardinal block, size_t at) { return static_cast<Byte>((block * 7 + at) ^ 0x5A); };
  TScratch scratch("hosted");
  const auto file = scratch.Table("types.db", [&](std::string& b) {
    b[61] = 1;  // auxPasswords
    const Cardinal sum = checksumOf(u"secret");
    for (size_t i = 0; i < 4; ++i) b[37 + i] = static_cast<char>(sum >> (8 * i));
    const size_t headerSize = static_cast<Byte>(b[2]) | static_cast<Byte>(b[3]) << 8;
    const size_t blockSize = static_cast<Byte>(b[5]) * 1024u;
    for (size_t at = headerSize; at + blockSize <= b.size(); at += blockSize)
      for (size_t i = 0; i < blockSize; ++i)
        b[at + i] = static_cast<char>(b[at + i] ^ key(static_cast<Cardinal>((at - headerSize) / blockSize + 1), i));
  });
  const auto blobSize = std::filesystem::file_size(kFixtures / "types.mb");
  std::vector<std::pair<Cardinal, Cardinal>> pieces;  // number, size
  RegisteredParadoxGetPasswordChecksum = [&](TDBParadox*, const String& password, Cardinal& sum) {
    sum = checksumOf(password);
  };
  RegisteredParadoxDecryptDBBlock = [&](TDBParadox*, Byte* buffer, Cardinal number, Byte piece, Cardinal sum,
                                        Cardinal size) {
    EXPECT_EQ(sum, checksumOf(u"secret"));
    if (piece == 1) {
      pieces.emplace_back(number, size);
      return;
    }
    for (size_t i = 0; i < size; ++i) buffer[i] ^= key(number, i);
  };
  struct TCase {
    const char* Name;
    std::vector<const char16_t*> Answers;  // the asker's answers in turn; it stops after the last
    bool Registered;                       // asked through RegisteredParadoxPassword
    bool Reads;
  };
  for (const TCase& c : {TCase{"right at the second ask", {u"wrong", u"secret"}, false, true},
                         TCase{"the registered asker", {u"secret"}, true, true},
                         TCase{"the asker gives up", {u"wrong"}, false, false}}) {
    SCOPED_TRACE(c.Name);
    size_t asked = 0;
    TSMIOnPasswordEvent ask = [&](TComponent*, String& password, bool& cont) {
      password = c.Answers[asked];
      cont = ++asked < c.Answers.size();
    };
    if (c.Registered) RegisteredParadoxPassword = ask;
    pieces.clear();
    TDBParadox table;
    table.IsIncrementalLoad = false;
    if (!c.Registered) table.OnPassword = ask;
    if (c.Reads) {
      table.LoadFromFile(Utf8ToString(file.string()));
      EXPECT_EQ(DumpSheet(table, static_cast<Integer>(table.Fields().size())), FileLines(kFixtures / "types.txt"));
      ASSERT_FALSE(pieces.empty());
      for (const auto& [number, size] : pieces) {
        EXPECT_LE(size, 32767u);
        EXPECT_LE(UInt64{number} * 256 + size, blobSize);
      }
    } else {
      EXPECT_THROW(table.LoadFromFile(Utf8ToString(file.string())), ESMICryptException);
    }
    EXPECT_EQ(asked, c.Answers.size());
    RegisteredParadoxPassword = nullptr;
  }
  RegisteredParadoxGetPasswordChecksum = nullptr;
  RegisteredParadoxDecryptDBBlock = nullptr;
}

// gnumeric's reading of a table's records as lines of "value|" (its first
// line, the field names with their types, left out), the columns `skip`
// left out.
std::vector<std::string> GnumericLines(const std::filesystem::path& table, const std::filesystem::path& csv,
                                       const std::vector<size_t>& skip = {}) {
  // gnumeric's Paradox plugin now and then fails to read the header of
  // any table, pxlib's own as well ("Could not read header"), at times
  // several times running on a busy machine: it is asked again, a little
  // later each time.
  interop::Result run;
  for (int attempt = 0; attempt < 10 && run.Status != 0; ++attempt) {
    if (attempt > 0) ::usleep(static_cast<useconds_t>(attempt) * 200000);
    std::filesystem::remove(csv);
    run = interop::Run("ssconvert --export-type=Gnumeric_stf:stf_csv '" + table.string() + "' '" + csv.string() +
                       "' 2>&1");
  }
  EXPECT_EQ(run.Status, 0) << run.Output;
  std::vector<std::string> lines;
  const std::vector<std::string> all = FileLines(csv);
  for (size_t n = 1; n < all.size(); ++n) {
    const std::string& line = all[n];
    std::string kept;
    size_t column = 0, start = 0;
    while (start <= line.size()) {
      size_t end = line.find(',', start);
      if (end == std::string::npos) end = line.size();
      if (std::find(skip.begin(), skip.end(), column) == skip.end()) kept += line.substr(start, end - start) + "|";
      start = end + 1;
      ++column;
    }
    lines.push_back(kept);
  }
  return lines;
}

// A table read whole and written again holds what was read: our reader and
// gnumeric read the written table as they read the one it came from. A
// table of many blocks keeps them in their chain; a field whose values the
// reader does not deliver is refused, not written blank.
TEST(ParadoxReader, AWrittenTableReadsBackAsItWasRead) {
  TScratch scratch("write");
  // The Bytes field of the types table read as text: every other type
  // stays as pxlib wrote it.
  const auto types = scratch.Table("types.db", [](std::string& b) { b[120 + 2 * 13] = pxfAlpha; });
  const auto blocks = scratch.Table("blocks.db");
  for (const auto& source : {types, blocks}) {
    SCOPED_TRACE(source.filename().string());
    TDBParadox table;
    table.IsIncrementalLoad = false;
    table.SetParseItems(ParseItemBit(ipiBLOB));
    table.LoadFromFile(Utf8ToString(source.string()));
    const auto written = scratch.Dir / ("written_" + source.filename().string());
    table.WriteToFile(Utf8ToString(written.string()));

    TDBParadox back;
    back.IsIncrementalLoad = false;
    back.SetParseItems(ParseItemBit(ipiBLOB));
    back.LoadFromFile(Utf8ToString(written.string()));
    const auto fields = static_cast<Integer>(table.Fields().size());
    EXPECT_EQ(DumpSheet(back, fields), DumpSheet(table, fields));
    ASSERT_EQ(back.Fields().size(), table.Fields().size());
    for (size_t i = 0; i < back.Fields().size(); ++i) EXPECT_EQ(back.Fields()[i].FieldName, table.Fields()[i].FieldName);
    EXPECT_EQ(back.OriginalTableName(), table.OriginalTableName());

    if (!interop::Have("ssconvert")) continue;
    if (source == types) {
      // gnumeric reads no BCD field of pxlib's (the written one is a
      // number) and no BLOB file.
      const std::vector<size_t> skip{7, 8, 12};
      EXPECT_EQ(GnumericLines(written, scratch.Dir / "written.csv", skip),
                GnumericLines(source, scratch.Dir / "source.csv", skip));
    } else {
      // gnumeric does not open pxlib's table of many blocks; it reads ours
      // as pxlib read that one.
      std::vector<std::string> expected;
      for (const std::string& line : FileLines(kFixtures / "blocks.txt")) {
        const size_t tab = line.find('\t');
        expected.push_back(line.substr(0, tab) + "|\"" + line.substr(tab + 1) + "\"|");
      }
      EXPECT_EQ(GnumericLines(written, scratch.Dir / "written.csv"), expected);
    }
  }
  // 100 records of the blocks table need more than one block.
  TDBParadox many;
  many.LoadFromFile(Utf8ToString((scratch.Dir / "written_blocks.db").string()));
  EXPECT_GT(many.Header().FileBlocks, 1);
  EXPECT_EQ(many.RecordCount(), 100);

  // A refused write leaves the table of that name as it was, and makes no
  // BLOB file beside it.
  const auto bytesTable = scratch.Dir / "bytes.db";
  std::ofstream(bytesTable, std::ios::binary) << "old table";
  TDBParadox withBytes;
  withBytes.IsIncrementalLoad = false;
  withBytes.LoadFromFile(Utf8ToString(scratch.Table("types.db").string()));
  try {
    withBytes.WriteToFile(Utf8ToString(bytesTable.string()));
    ADD_FAILURE() << "written";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"The Paradox field Raw of type Bytes cannot be written: its values are not read.");
  }
  EXPECT_EQ(ReadFileBytes(bytesTable), "old table");
  EXPECT_FALSE(std::filesystem::exists(scratch.Dir / "bytes.mb"));

  // A write-protected table is refused before anything is written, also
  // for a user the system lets write anywhere.
  const auto protectedTable = scratch.Dir / "protected.db";
  std::filesystem::copy_file(scratch.Dir / "written_blocks.db", protectedTable);
  const std::string before = ReadFileBytes(protectedTable);
  std::filesystem::permissions(protectedTable, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  EXPECT_THROW(many.WriteToFile(Utf8ToString(protectedTable.string())), Exception);
  EXPECT_EQ(ReadFileBytes(protectedTable), before);
  std::filesystem::permissions(protectedTable, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// A formatted memo's text starts with character 7; its length is at
// characters 5 and 6 and the text from character 45 on.
TEST(ParadoxReader, FormattedMemoTextAndTableNameSpace) {
  String formatted(44, u'\0');
  formatted[0] = 7;
  formatted[4] = 5;
  String plain = formatted + u"Hello, and more";
  TDBParadox::FmtMemo2PlainText(plain);
  EXPECT_EQ(plain, u"Hello");
  // The length counts stored bytes, whatever characters the code page
  // decodes them to: 128 and 138 are bytes that decode beyond 255.
  for (const size_t length : {size_t{128}, size_t{138}, size_t{300}}) {
    SCOPED_TRACE(length);
    const std::string head = std::string(1, '\7') + std::string(3, '\0') + static_cast<char>(length & 0xFF) +
                             static_cast<char>(length >> 8) + std::string(38, '\0');
    String text = AnsiToString(head + std::string(length, 'x') + "tail");
    TDBParadox::FmtMemo2PlainText(text);
    EXPECT_EQ(text, String(length, u'x'));
  }
  for (String text : {String(u"short"), String(44, u'\7'), String(u"no mark") + String(50, u'x')}) {
    const String before = text;
    TDBParadox::FmtMemo2PlainText(text);
    EXPECT_EQ(text, before);
  }
  // The table name takes 261 bytes at level 7.0, 79 below it and in the
  // versions from 13 on (which have no level).
  for (const auto& [version, space] : {std::pair{12, 261}, {11, 79}, {13, 79}, {14, 79}}) {
    SCOPED_TRACE(version);
    std::string bytes = ReadFileBytes(kFixtures / "types.db");
    bytes[57] = static_cast<char>(version);
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TDBParadox table;
    table.LoadFromStream(stream);
    EXPECT_EQ(table.GetCreatedTableNameSpace(), space);
    table.AfterLoad();
  }
}

TEST(ParadoxReader, ImportsThroughTheEngine) {
  TRADerevuFromParadox source;
  const TImportedTable imported = ImportTable(source, kFixtures / "types.db");
  ASSERT_EQ(imported.Columns.size(), 14u);
  EXPECT_EQ(imported.Columns[0], (std::pair<std::string, TSMIDataType>{"Name", itString}));
  EXPECT_EQ(imported.Columns[1].second, itDate);
  EXPECT_EQ(imported.Columns[3].second, itInteger);
  EXPECT_EQ(imported.Columns[7].second, itMEMO);
  EXPECT_EQ(imported.Columns[12].second, itFloat);
  ASSERT_EQ(imported.Rows.size(), 4u);
  EXPECT_EQ(imported.Rows[0].substr(0, 4), "Ana|");
  // RowFirst counts records: the first row imported is record 2.
  TRADerevuFromParadox from3;
  const TImportedTable tail = ImportTable(from3, kFixtures / "blocks.db", 3);
  ASSERT_EQ(tail.Rows.size(), 98u);
  EXPECT_EQ(tail.Rows[0], "2|row 2");
}

// A table whose chain of blocks holds another number of records than its
// header counts imports the records of its chain, and its closing text
// opens with the damage, both figures in it, never "completed
// successfully": a block whose next field ends the chain early loses the
// records after it; a last-record offset past the records written adds
// empty ones.
TEST(ParadoxReader, AChainThatDisagreesWithTheHeaderIsToldOnImport) {
  // pxlib wrote blocks.db (100 records of 204 bytes: 80 in block 1, 20 in
  // block 2) and read back the 100 its header counts.
  const size_t header = 2048, block = 16384, record = 204;
  const std::vector<std::string> pxlib = FileLines(kFixtures / "blocks.txt");
  ASSERT_EQ(pxlib.size(), 100u);
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Patch;
    size_t Rows;
    const char* Told;  // after "The table <file> is damaged: "; nullptr for a sound table
  } const cases[] = {
      {"as written", {}, 100, nullptr},
      {"block 1 ends the chain", [&](std::string& b) { PutU16(b, header, 0); }, 80,
       "its header counts 100 records, where its chain of blocks holds 80. Only the records of its chain were "
       "imported."},
      {"last-record offset past the records", [&](std::string& b) { PutU16(b, header + block + 4, 22 * record); }, 103,
       "its header counts 100 records, where its chain of blocks holds 103. Only the records of its chain were "
       "imported."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratch scratch("told");
    const auto file = scratch.Table("blocks.db", c.Patch);
    TVirtualTable target;
    target.AddField(u"No", ftInteger);
    target.AddField(u"Text", ftWideString, 200);
    target.Open();
    TRADerevuFromParadox source;
    source.SetOptions(OptionBit(soShowMessage));
    source.SetAnimatedStatus(false);
    source.SetSourceFileName(Utf8ToString(file.string()));
    source.SetDataSet(&target);
    source.Mappings().Add(u"No=No");
    source.Mappings().Add(u"Text=Text");
    std::string shown;
    TImportMessageKind kind = imkInformation;
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind k) {
      shown = StringToUtf8(text);
      kind = k;
    };
    source.Execute();
    ImportDisplay().ShowMessage = nullptr;
    ASSERT_EQ(static_cast<size_t>(target.RecordCount()), c.Rows);
    // The records read are pxlib's, in its order.
    target.First();
    for (size_t i = 0; i < std::min<size_t>(c.Rows, 100); ++i, target.Next())
      ASSERT_EQ(StringToUtf8(target.FieldByName(u"No")->AsString() + u"\t" + target.FieldByName(u"Text")->AsString()),
                pxlib[i]);
    if (c.Told == nullptr) {
      EXPECT_EQ(shown, StringToUtf8(strImportOk));
      continue;
    }
    EXPECT_EQ(shown, "The table " + file.string() + " is damaged: " + c.Told);
    EXPECT_EQ(shown.find("completed successfully"), std::string::npos);
    EXPECT_NE(kind, imkInformation);
  }
}

TEST(ParadoxCorpus, EveryInputReadsSafely) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / "paradox")) {
    SCOPED_TRACE(entry.path().string());
    ReadDatabaseInput<TDBParadox>(ReadFileBytes(entry.path()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(ParadoxCorpus, TruncatedAndBitFlippedTablesFailCleanly) {
  const std::string bytes = ReadFileBytes(kFixtures / "types.db");
  ASSERT_FALSE(bytes.empty());
  for (size_t n = 0; n < bytes.size(); n += (n < 700 ? 1 : 37)) ReadDatabaseInput<TDBParadox>(std::string_view(bytes).substr(0, n));
  for (size_t i = 0; i < 1500; ++i) {
    std::string damaged = bytes;
    const size_t at = (i * 2654435761u) % (i % 2 ? 700 : damaged.size());
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
    ReadDatabaseInput<TDBParadox>(damaged);
  }
}

}  // namespace

}  // namespace paradox_reader_test
