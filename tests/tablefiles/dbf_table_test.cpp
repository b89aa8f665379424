// The dBase and FoxPro layouts as the table-files library reads them,
// against tables that Python's dbf module and LibreOffice wrote and tables
// built byte by byte (fixtures/dbf here and tests/import/fixtures/dbf, each
// made by the script beside it): the flavour, the fields and where each
// lies as python3-dbfread reads them, the values of Visual FoxPro's varchar
// and varbinary fields, the memo references that name no memo, and the
// language byte no writer we know uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/DBFLayout.h"
#include "tablefiles/DBFTable.h"
#include "tablefiles/TableFileErrors.h"
#include "tablefiles/TableFileParts.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace dbf_table_test {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path("fixtures") / "dbf";
// The import's tables, made by LibreOffice and Python's dbf module.
const std::filesystem::path kImportFixtures = std::filesystem::path("..") / "import" / "fixtures" / "dbf";

std::span<const Byte> ByteSpan(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

bool HaveDbfread() { return RunProgram({"/usr/bin/python3", "-c", "import dbfread"}).Ok(); }

// The layout as dbfread_layout.py prints it.
std::string OurLayout(const TDBFTable& table) {
  std::ostringstream out;
  out << int{table.Header().VersionNumber} << '\t' << table.RecordCount() << '\n';
  for (const TDBFField& f : table.Fields())
    out << StringToUtf8(f.FieldName) << '\t' << f.FieldType << '\t' << f.Length << '\t' << int{f.Decimals} << '\n';
  return out.str();
}

// Opens the table the file holds, as the import and the append do.
struct TOpenTable {
  explicit TOpenTable(const std::filesystem::path& file)
      : Stream(Utf8ToString(file.string()), fmOpenRead | fmShareDenyNone) {
    Table.Open(Stream, Utf8ToString(file.string()));
  }
  TFileStream Stream;
  TDBFTable Table;
};

// The message of the ETableFileError that opening the table raises; empty
// when it opens.
std::string OpenFailure(const std::filesystem::path& file) {
  try {
    TOpenTable open(file);
  } catch (const ETableFileError& e) {
    return StringToUtf8(e.Message());
  }
  return "";
}

}  // namespace

// Every flavour lays out its fields as dbfread reads them: a Clipper
// character field of 300 bytes keeps its length's high byte in the
// decimals byte, Visual FoxPro's 0x32 is a Visual FoxPro table with its
// back-link area, and the dBase III, dBase IV and FoxPro layouts of
// LibreOffice and Python's dbf module are as they were.
TEST(DbfTable, FieldsLieWhereDbfreadFindsThem) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  struct TCase {
    std::filesystem::path File;
    TDBFVersion Version;
  };
  const TCase cases[] = {{kFixtures / "clipper_wide.dbf", dBase3},
                         {kFixtures / "vfp_0x32.dbf", VFP3Binary},
                         {kFixtures / "people.dbf", dBase3Memo},
                         {kImportFixtures / "people.dbf", dBase3Memo},
                         {kImportFixtures / "vfp_cp1251.dbf", VFP3},
                         {kImportFixtures / "db3_cp866.dbf", dBase3Memo},
                         {kImportFixtures / "dbase4.dbf", dBase4Memo},
                         {kImportFixtures / "foxpro.dbf", VFP3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.string());
    TOpenTable open(c.File);
    EXPECT_EQ(open.Table.Version(), c.Version);
    const ProgramResult dbfread =
        RunProgram({"/usr/bin/python3", (kFixtures / "dbfread_layout.py").string(), c.File.string()});
    ASSERT_TRUE(dbfread.Ok()) << dbfread.Output;
    EXPECT_EQ(OurLayout(open.Table), dbfread.Output);
    // Each field lies right after the one before it.
    Integer address = 1;
    for (const TDBFField& f : open.Table.Fields()) {
      EXPECT_EQ(f.Address, address) << StringToUtf8(f.FieldName);
      address += f.Length;
    }
  }
}

TEST(DbfTable, VisualFoxProsVersionBytesAreOneFlavour) {
  for (const Byte versionByte : {Byte{0x30}, Byte{0x31}, Byte{0x32}}) {
    SCOPED_TRACE(int{versionByte});
    EXPECT_TRUE(IsVisualFoxPro(DBFVersionOfByte(versionByte)));
    EXPECT_TRUE(HasFoxProMemoFile(DBFVersionOfByte(versionByte)));
    EXPECT_EQ(BackLinkAreaSize(DBFVersionOfByte(versionByte)), 263);
  }
  EXPECT_EQ(GetStrFileType(0x32), u"Visual FoxPro 3 (varchar/binary/blob enabled)");
  // A byte no writer uses is still read as dBase III.
  EXPECT_EQ(DBFVersionOfByte(0x33), dBase3);
  EXPECT_EQ(GetStrFileType(0x33), u"");
}

// A character field whose decimals byte is not 0 is as wide as its two
// bytes say when the record size confirms that, as its length byte says
// when the record size confirms that, and refused when it confirms
// neither: every later field would be read shifted.
TEST(DbfTable, WideCharacterFieldsAreTakenWhereTheRecordSizeConfirmsThem) {
  const std::string clipper = ReadFileBytes(kFixtures / "clipper_wide.dbf");
  // BODY's descriptor (the second) keeps 44 and 1: 300 bytes; the record
  // size (bytes 10 and 11) is 1 + 4 + 300 + 5.
  ASSERT_EQ(clipper.substr(64 + 16, 2), std::string("\x2C\x01", 2));
  const auto withRecordSize = [&clipper](Word size) {
    std::string bytes = clipper;
    bytes[10] = static_cast<char>(size & 0xFF);
    bytes[11] = static_cast<char>(size >> 8);
    return bytes;
  };
  // The same table with BODY of 44 bytes, each record cut to its fields.
  const size_t headerSize = 0x81, records = 3, wideRecord = 310;
  std::string narrow = withRecordSize(1 + 4 + 44 + 5).substr(0, headerSize);
  for (size_t r = 0; r < records; ++r) {
    const std::string record = clipper.substr(headerSize + r * wideRecord, wideRecord);
    narrow += record.substr(0, 1 + 4 + 44) + record.substr(1 + 4 + 300);
  }
  struct TCase {
    const char* Name;
    std::string Bytes;
    Word BodyLength;     // 0: refused
    Integer QtyAddress;  // where the field after it lies
  };
  const TCase cases[] = {
      {"Clipper's", clipper, 300, 305},
      // Stray decimals on a field the record size gives its length byte
      // alone: one writer's noise, read as before.
      {"stray decimals", narrow, 44, 49},
      {"neither", withRecordSize(1 + 4 + 300 + 5 + 1), 0, 0},
      {"records shorter than the wide field", withRecordSize(1 + 4 + 100 + 5), 0, 0}};
  TempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = folder.Path() / "wide.dbf";
    WriteFileBytes(file, c.Bytes);
    if (c.BodyLength == 0) {
      EXPECT_TRUE(OpenFailure(file).ends_with("(wide.dbf: its character field BODY is 44 or 300 bytes long, and "
                                              "its records of " +
                                              std::to_string(static_cast<Byte>(c.Bytes[10]) +
                                                             256 * static_cast<Byte>(c.Bytes[11])) +
                                              " bytes confirm neither)"))
          << OpenFailure(file);
      continue;
    }
    TOpenTable open(file);
    const std::vector<TDBFField>& fields = open.Table.Fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].Length, c.BodyLength);
    EXPECT_EQ(fields[1].Decimals, c.BodyLength == 300 ? 0 : 1);
    EXPECT_EQ(fields[2].Address, c.QtyAddress);
  }
  // The wide field's value is whole and the field after it in place.
  TOpenTable open(kFixtures / "clipper_wide.dbf");
  const std::span<const Byte> record = open.Table.Record(0);
  const std::string_view body = AsText(TDBFTable::FieldBytes(record, open.Table.Fields()[1]));
  EXPECT_EQ(body, std::string(250, 'x') + "the end of a wide text" + std::string(28, ' '));
  EXPECT_EQ(AsText(TDBFTable::FieldBytes(record, open.Table.Fields()[2])), "    7");
}

// Visual FoxPro's varchar and varbinary values shorter than their field
// keep their length in the field's last byte, which the record's
// _NullFlags mark; a full value is the whole field.
TEST(DbfTable, VarcharAndVarbinaryValuesAreAsLongAsTheRecordSays) {
  TOpenTable open(kFixtures / "vfp_varchar.dbf");
  const std::vector<TDBFField>& fields = open.Table.Fields();
  ASSERT_EQ(fields.size(), 5u);
  // The bits: NAME's varlength and null bits, CODE's null bit, DATA's
  // varlength bit.
  EXPECT_EQ(fields[0].VarLengthBit, 0);
  EXPECT_EQ(fields[1].VarLengthBit, -1);
  EXPECT_EQ(fields[2].VarLengthBit, 3);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Ana", std::string("\x01\x02", 2)}, {"full value", "ABCDEF"}, {"Bo", ""}};
  ASSERT_EQ(open.Table.RecordCount(), static_cast<Integer>(expected.size()));
  for (Integer r = 0; r < open.Table.RecordCount(); ++r) {
    SCOPED_TRACE(r);
    const std::span<const Byte> record = open.Table.Record(r);
    EXPECT_EQ(AsText(open.Table.VarLengthBytes(record, fields[0])), expected[static_cast<size_t>(r)].first);
    EXPECT_EQ(AsText(open.Table.VarLengthBytes(record, fields[2])), expected[static_cast<size_t>(r)].second);
    // Any other field is its bytes.
    EXPECT_EQ(open.Table.VarLengthBytes(record, fields[1]).size(), 3u);
  }
  // Varbinary values lie in the record, not in a memo file.
  EXPECT_FALSE(open.Table.IsMemoField('Q'));
  EXPECT_FALSE(open.Table.HasMemoFields());
}

// A memo reference that names no memo of the memo file is read empty and
// counted, as a memo of a missing memo file is, for the run to tell: a
// reference into the memo file's header (a dBase III table found beside
// another table's FoxPro memo file), a reference that is no block number,
// and a dBase IV memo shorter than its block header. Rows added to such a
// table are refused, naming the file at fault: the memos they would add
// after the old ones cannot be placed past a memo nobody can find.
TEST(DbfTable, MemoReferencesThatNameNoMemoAreCounted) {
  TempFolder folder;
  struct TCase {
    const char* Name;
    std::filesystem::path Table, Memo;
    std::function<void(std::string& table, std::string& memo)> Damage;
    std::vector<std::string> Memos;  // each record's
    Integer Damaged;
    std::string Refusal;  // the append's, with the file named
  };
  // db3_cp866: NOTE (10 digits) at 1 + 10 + 5 in records of 26 bytes from
  // byte 129; dbase4.dbt: the first memo in block 1, its length (the block
  // header's 8 bytes counted) at 4.
  const auto memoField = [](std::string& table, size_t at, const char* text) {
    table.replace(at, 10, std::string(text).insert(0, 10 - std::strlen(text), ' '));
  };
  const TCase cases[] = {
      {"into the header", kFixtures / "people.dbf", kFixtures / "people.fpt", nullptr, {"", ""}, 2,
       "people.fpt: memo block 1 lies in its header"},
      {"letters", kImportFixtures / "db3_cp866.dbf", kImportFixtures / "db3_cp866.dbt",
       [&](std::string& t, std::string&) { memoField(t, 129 + 16, "1x"); }, {"", "plain memo", ""}, 1,
       "db3_cp866.dbf: the memo field NOTE of record 1 holds no block number"},
      {"negative", kImportFixtures / "db3_cp866.dbf", kImportFixtures / "db3_cp866.dbt",
       [&](std::string& t, std::string&) { memoField(t, 129 + 26 + 16, "-2"); }, {"*", "", ""}, 1,
       "db3_cp866.dbf: the memo field NOTE of record 2 holds no block number"},
      {"dBase IV length under 8", kImportFixtures / "dbase4.dbf", kImportFixtures / "dbase4.dbt",
       [](std::string&, std::string& m) { m.replace(512 + 4, 4, std::string("\x04\0\0\0", 4)); },
       {"", "second\r\nline", ""}, 1, "dbase4.dbt: memo block 1 is shorter than its block header"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string table = ReadFileBytes(c.Table), memo = ReadFileBytes(c.Memo);
    if (c.Damage) c.Damage(table, memo);
    const std::filesystem::path file = folder.Path() / c.Table.filename();
    WriteFileBytes(file, table);
    WriteFileBytes(folder.Path() / c.Memo.filename(), memo);
    TOpenTable open(file);
    const auto note = std::find_if(open.Table.Fields().begin(), open.Table.Fields().end(),
                                   [](const TDBFField& f) { return f.FieldType == 'M'; });
    ASSERT_NE(note, open.Table.Fields().end());
    ASSERT_EQ(open.Table.RecordCount(), static_cast<Integer>(c.Memos.size()));
    for (Integer r = 0; r < open.Table.RecordCount(); ++r) {
      const std::string bytes = open.Table.FieldMemoBytes(TDBFTable::FieldBytes(open.Table.Record(r), *note));
      // "*": a memo that is read, whatever its text.
      if (c.Memos[static_cast<size_t>(r)] != "*") {
        EXPECT_EQ(bytes, c.Memos[static_cast<size_t>(r)]) << r;
      }
    }
    EXPECT_EQ(open.Table.DamagedMemos(), c.Damaged);
    EXPECT_EQ(open.Table.MissingMemos(), 0);
    EXPECT_TRUE(open.Table.MemoFileName().ends_with(Utf8ToString(c.Memo.filename().string())));
    try {
      open.Table.FreeMemoBlock();
      ADD_FAILURE() << "rows could be added";
    } catch (const ETableFileError& e) {
      EXPECT_NE(StringToUtf8(e.Message()).find(c.Refusal), std::string::npos) << StringToUtf8(e.Message());
    }
    std::filesystem::remove(folder.Path() / c.Memo.filename());
  }
  // A blank field names no memo, and a number one.
  EXPECT_EQ(TDBFTable::MemoBlockOf(ByteSpan("          ")), Cardinal{0});
  EXPECT_EQ(TDBFTable::MemoBlockOf(ByteSpan("        12")), Cardinal{12});
  EXPECT_EQ(TDBFTable::MemoBlockOf(ByteSpan(std::string("\x05\0\0\0", 4))), Cardinal{5});
  EXPECT_EQ(TDBFTable::MemoBlockOf(ByteSpan("  4294967296")), std::nullopt);
}

// A language byte no writer we know uses leaves the texts in the process's
// code page, which the table says it is not: the table tells so. None, or
// a byte that names a code page, has nothing to tell.
TEST(DbfTable, AnUnknownLanguageByteIsKnownAsSuch) {
  const std::string clipper = ReadFileBytes(kFixtures / "clipper_wide.dbf");
  TempFolder folder;
  for (const auto& [language, unknown] : {std::pair{0x00, false}, {0x01, false}, {0xC9, false}, {0x7F, true}}) {
    SCOPED_TRACE(language);
    std::string bytes = clipper;
    bytes[29] = static_cast<char>(language);
    WriteFileBytes(folder.Path() / "language.dbf", bytes);
    TOpenTable open(folder.Path() / "language.dbf");
    EXPECT_EQ(open.Table.HasUnknownLanguage(), unknown);
  }
}

}  // namespace dbf_table_test
