// VTD files: the bytes written, the versions read, values of every type and
// variant subtype, format detection, and files that are cut or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/SqlTimeStamp.h"
#include "table/VirtualTable.h"
#include "table/TableFiles.h"
#include "table/VtdCodec.h"
#include "tests/support/bounded_child.h"
#include "tests/support/exception_message.h"
#include "tests/table/mem_dataset_fixture.h"
#include "tests/table/vtd_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vtd_format_test {

namespace {

// Serializes the whole table through a memory stream and returns its bytes. The last argument is
// the storeAllData flag that StoreAllDataSavesTheRowsAFilterHides exercises, set here so rows
// hidden by a filter are still written. storeFields decides whether the field objects are saved as
// well.
std::vector<Byte> Saved(TVirtualTable& table, bool storeFields = false) {
  TMemoryStream stream;
  table.SaveToStream(stream, storeFields, true);
  return stream.Bytes();
}

// Writes nothing into the stream for empty input, so the zero-length cuts below reach the loader
// as an empty stream. With loadFields false the table keeps its own field definitions, as
// LoadingWithoutFieldsMatchesColumnsByName shows.
void Load(TVirtualTable& table, const std::vector<Byte>& bytes, bool loadFields = true) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  table.LoadFromStream(stream, loadFields, true);
}

// Renders each byte as two uppercase hex digits followed by a space, then drops the last space:
// {0x03, 0x0A} gives "03 0A", and empty input gives "". buf holds the three characters plus the
// terminator. Comparing these strings makes a failing expectation print the differing bytes.
std::string Hex(const std::vector<Byte>& bytes) {
  std::string s;
  char buf[4];
  for (Byte b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Converts to UTF-8 so expectations can compare with plain string literals and print readably when
// they fail.
std::string Utf8(const String& s) { return StringToUtf8(s); }

// A table with one row; fill sets its values.
void OneRow(TVirtualTable& table, const std::function<void()>& fill) {
  // fill runs between Append and Post, so every value it sets lands in the single new row and is
  // committed by Post.
  table.Open();
  table.Append();
  fill();
  table.Post();
}

}  // namespace

// An empty table still writes a 10-byte header. In the one-field file, the tail "01 00 00 00 04 00
// 00 00 07 00 00 00" is the little-endian record count 1, followed by one value written as a
// 4-byte length (4) and then its four bytes (7).
TEST(VtdFormat, WritesTheDocumentedBytes) {
  TVirtualTable empty;
  EXPECT_EQ(Hex(Saved(empty)), "03 00 00 00 00 00 00 00 00 00");

  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  OneRow(table, [&] { table.FieldByName(u"ID")->SetAsInteger(7); });
  EXPECT_EQ(Hex(Saved(table)),
            "03 00 01 00 02 00 49 44 03 00 00 00 00 00 00 00 00 00 01 00 00 00 04 00 00 00 07 00 00 00");
}

// Each string value is a 4-byte length followed by its bytes. "ab" is 02 00 00 00 61 62, the empty
// string is length 1 holding a single 00 byte, and null is length 0 with no bytes. That difference
// is what lets the loader tell the empty string from null.
TEST(VtdFormat, StringValuesKeepEmptyApartFromNull) {
  TVirtualTable table;
  table.AddField(u"S", ftString, 10);
  table.Open();
  for (const char16_t* value : {u"ab", u""}) {
    table.Append();
    table.FieldByName(u"S")->SetAsString(value);
    table.Post();
  }
  // The third row is posted with nothing set, so its S is null.
  table.Append();
  table.Post();
  // header (11 bytes of definitions after the version), no stored fields, 3 rows
  EXPECT_EQ(Hex(Saved(table)),
            "03 00 01 00 01 00 53 01 00 0A 00 00 00 00 00 00 00 03 00 00 00 "
            "02 00 00 00 61 62 01 00 00 00 00 00 00 00 00");

  TVirtualTable back;
  Load(back, Saved(table));
  back.Open();
  EXPECT_EQ(Utf8(back.FieldByName(u"S")->AsString()), "ab");
  back.Next();
  EXPECT_FALSE(back.FieldByName(u"S")->IsNull());
  EXPECT_EQ(Utf8(back.FieldByName(u"S")->AsString()), "");
  back.Next();
  EXPECT_TRUE(back.FieldByName(u"S")->IsNull());
}

// The same two rows in each version the reader knows.
TEST(VtdFormat, ReadsVersionsZeroToThree) {
  // Builds the same two rows by hand for each version number, with the second row's Name written
  // as null. Every version must give equal rows and keep the declared string size of 8.
  for (int version = 0; version <= 3; ++version) {
    SCOPED_TRACE(version);
    VtdBytes file(version);
    file.U16(2).Def("Name", ftString, 8, 0).Def("N", ftInteger, 0, 0).NoStoredFields().I32(2);
    file.Value("abc").Value(LE<int>(-5));
    file.Null().Value(LE<int>(1000000));
    TVirtualTable table;
    TMemoryStream stream;
    file.Into(stream);
    // Called with the default arguments, so only the stream is passed.
    table.LoadFromStream(stream);
    table.Open();
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(Utf8(table.FieldByName(u"Name")->AsString()), "abc");
    EXPECT_EQ(table.FieldByName(u"N")->AsInteger(), -5);
    table.Next();
    EXPECT_TRUE(table.FieldByName(u"Name")->IsNull());
    EXPECT_EQ(table.FieldByName(u"N")->AsInteger(), 1000000);
    EXPECT_EQ(table.FieldDefs()[0]->Size(), 8);
  }
}

// Declares one column of each field type, writes a row of values and a row of nulls, loads the
// file back and saves it again. The second save must reproduce the first byte for byte.
TEST(VtdFormat, EverySupportedTypeRoundTripsByteForByte) {
  struct Column {
    const char16_t* Name;
    TFieldType Type;
    Integer Size;
    std::function<void(TField*)> Set;
    const char* Expected;  // AsString after loading
  };
  // The assertion stops the test if parsing fails, since the FmtBcd column would otherwise get an
  // unset value.
  TBcd bcd{};
  ASSERT_TRUE(TryStrToBcd(u"-123.45", bcd));
  // After loading, this stamp is compared with memcmp, so every member, the fraction included,
  // must come back unchanged.
  TSQLTimeStamp stamp{2024, 2, 29, 13, 14, 15, 678};
  // Columns with a null Expected (bytes, var bytes, blob, timestamp, extended) are checked by
  // value after the loop instead. Currency::FromScaled(-12345678) reads back as "-1234,5678",
  // which shows the currency keeps four decimal places.
  std::vector<Column> columns = {
      {u"String", ftString, 12, [](TField* f) { f->SetAsString(u"čšž text"); }, "čšž text"},
      {u"Wide", ftWideString, 20, [](TField* f) { f->SetAsString(u"Ωmega ☃"); }, "Ωmega ☃"},
      {u"Small", ftSmallint, 0, [](TField* f) { f->SetAsInteger(-32768); }, "-32768"},
      {u"Int", ftInteger, 0, [](TField* f) { f->SetAsInteger(-2147483647); }, "-2147483647"},
      {u"Word", ftWord, 0, [](TField* f) { f->SetAsInteger(65535); }, "65535"},
      {u"Bool", ftBoolean, 0, [](TField* f) { f->SetAsBoolean(true); }, "True"},
      {u"Float", ftFloat, 0, [](TField* f) { f->SetAsFloat(0.1); }, "0,1"},
      {u"Money", ftCurrency, 0, [](TField* f) { f->SetAsFloat(12.5); }, "12,5"},
      {u"Bcd", ftBCD, 2, [](TField* f) { f->SetAsCurrency(Currency::FromScaled(-12345678)); }, "-1234,5678"},
      {u"Date", ftDate, 0, [](TField* f) { f->SetAsDateTime(45351.0); }, "29.2.2024"},
      {u"Time", ftTime, 0, [](TField* f) { f->SetAsDateTime(0.5); }, "12:00:00"},
      {u"DateTime", ftDateTime, 0, [](TField* f) { f->SetAsDateTime(45351.25); }, "29.2.2024 6:00:00"},
      {u"Bytes", ftBytes, 3, [](TField* f) { f->SetAsBytes({1, 0, 255}); }, nullptr},
      {u"VarBytes", ftVarBytes, 5, [](TField* f) { f->SetAsBytes({9, 8}); }, nullptr},
      {u"Auto", ftAutoInc, 0, [](TField* f) { f->SetAsInteger(42); }, "42"},
      {u"Blob", ftBlob, 0, [](TField* f) { f->SetAsAnsiString(std::string("a\0b", 3)); }, nullptr},
      {u"Memo", ftMemo, 0, [](TField* f) { f->SetAsString(u"line 1\r\nline 2"); }, "line 1\r\nline 2"},
      {u"Large", ftLargeint, 0, [](TField* f) { f->SetAsLargeInt(-9000000000000000000LL); }, "-9000000000000000000"},
      {u"Var", ftVariant, 0, [](TField* f) { f->SetAsVariant(Variant(3.25)); }, "3,25"},
      {u"Guid", ftGuid, 38, [](TField* f) { f->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"); },
       "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {u"Stamp", ftTimeStamp, 0, [&](TField* f) { f->SetAsSQLTimeStamp(stamp); }, nullptr},
      {u"FmtBcd", ftFMTBcd, 2, [&](TField* f) { f->SetAsBCD(bcd); }, "-123,45"},
      {u"WideMemo", ftWideMemo, 0, [](TField* f) { f->SetAsString(u"ünï ☃"); }, "ünï ☃"},
      {u"LongWord", ftLongWord, 0, [](TField* f) { f->SetAsLargeInt(4000000000LL); }, "4000000000"},
      {u"Short", ftShortint, 0, [](TField* f) { f->SetAsInteger(-100); }, "-100"},
      {u"Byte", ftByte, 0, [](TField* f) { f->SetAsInteger(200); }, "200"},
      {u"Ext", ftExtended, 0, [](TField* f) { f->SetAsFloat(1.0 / 3); }, nullptr},
      {u"Single", ftSingle, 0, [](TField* f) { f->SetAsFloat(0.5); }, "0,5"},
  };
  // The expected texts use a decimal comma and day.month.year dates. The formats in effect while
  // this object lives must match them.
  FixedFormats formats;
  TVirtualTable table;
  for (const Column& c : columns) table.AddField(c.Name, c.Type, c.Size);
  OneRow(table, [&] {
    for (const Column& c : columns) c.Set(table.FieldByName(c.Name));
  });
  // The second row is left all null, so the null path of every column is saved and read as well.
  table.Append();  // a row of nulls
  table.Post();
  std::vector<Byte> first = Saved(table);

  TVirtualTable back;
  Load(back, first);
  back.Open();
  // For each column, the test checks its type and text in row one, then moves with Next so the
  // same field shows row two's null. It then returns to First for the next column.
  for (const Column& c : columns) {
    SCOPED_TRACE(Utf8(c.Name));
    TField* to = back.FieldByName(c.Name);
    EXPECT_EQ(to->DataType(), c.Type);
    if (c.Expected != nullptr) {
      EXPECT_EQ(Utf8(to->AsString()), c.Expected);
    }
    back.Next();
    EXPECT_TRUE(to->IsNull());
    back.First();
  }
  // Extended is compared as a number, requiring exact equality with 1.0/3, because its text form
  // is not checked.
  EXPECT_EQ(back.FieldByName(u"Ext")->AsFloat(), 1.0 / 3);
  EXPECT_EQ(back.FieldByName(u"Bytes")->AsBytes(), (std::vector<Byte>{1, 0, 255}));
  EXPECT_EQ(back.FieldByName(u"VarBytes")->AsBytes(), (std::vector<Byte>{9, 8}));
  EXPECT_EQ(back.FieldByName(u"Blob")->AsAnsiString(), std::string("a\0b", 3));
  TSQLTimeStamp readStamp = back.FieldByName(u"Stamp")->AsSQLTimeStamp();
  EXPECT_EQ(std::memcmp(&readStamp, &stamp, sizeof stamp), 0);
  // A loaded version-3 file saves to the same bytes.
  EXPECT_EQ(Hex(Saved(back)), Hex(first));
}

// For each case the test saves one variant, checks the 2-byte subtype code written after it, then
// loads it and checks the subtype and text read back. Narrow integers widen on load: smallint,
// shortint, byte and word return as varInteger, long word as varInt64, and OLE strings as
// varUString.
TEST(VtdFormat, VariantSubtypesRoundTrip) {
  struct Case {
    Variant Value;
    Word Code;        // written after the value
    Word ReadAs;      // variant type read back
    const char* Text;
  };
  std::vector<Case> cases = {
      {Variant(static_cast<short>(-7)), varSmallint, varInteger, "-7"},
      {Variant(123456), varInteger, varInteger, "123456"},
      {Variant(2.5), varDouble, varDouble, "2,5"},
      {Variant(Currency::FromScaled(15000)), varCurrency, varCurrency, "1,5"},
      {Variant::FromOleStr(u"ole ☃"), varOleStr, varUString, "ole ☃"},
      {Variant(true), varBoolean, varBoolean, "True"},
      {Variant(static_cast<signed char>(-5)), varShortInt, varInteger, "-5"},
      {Variant(static_cast<unsigned char>(250)), varByte, varInteger, "250"},
      {Variant(static_cast<unsigned short>(40000)), varWord, varInteger, "40000"},
      {Variant(4000000000u), varLongWord, varInt64, "4000000000"},
      {Variant(static_cast<long long>(-1) << 40), varInt64, varInt64, "-1099511627776"},
      {Variant(AnsiString("ansi")), varString, varString, "ansi"},
      {Variant(String(u"uni")), varUString, varUString, "uni"},
      {Variant(String()), varUString, varUString, ""},
  };
  // As above, the expected texts rely on the decimal comma being in effect while this object
  // lives.
  FixedFormats formats;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TVirtualTable table;
    table.AddField(u"V", ftVariant);
    OneRow(table, [&] { table.FieldByName(u"V")->SetAsVariant(c.Value); });
    std::vector<Byte> bytes = Saved(table);
    ASSERT_GE(bytes.size(), 2u);
    // The single row's single value is the last thing written, so its subtype code is the file's
    // last two bytes, low byte first.
    EXPECT_EQ(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8, c.Code);
    TVirtualTable back;
    Load(back, bytes);
    back.Open();
    Variant v = back.FieldByName(u"V")->AsVariant();
    EXPECT_EQ(v.VarType(), c.ReadAs);
    EXPECT_EQ(Utf8(v.AsString()), c.Text);
  }
}

// An unsigned 32-bit field has a 4-byte slot; files that gave it 8 bytes
// read by the low four.
TEST(VtdFormat, LongWordValuesReadFromFourOrEightBytes) {
  // One long-word column with two hand-made values, the first four bytes long and the second eight
  // bytes long.
  VtdBytes file(3);
  file.U16(1).Def("L", ftLongWord, 0).NoStoredFields().I32(2);
  file.Value(LE<unsigned>(4000000000u)).Value(LE<unsigned long long>(4000000001ull));
  TVirtualTable table;
  Load(table, file.Bytes());
  table.Open();
  EXPECT_EQ(table.FieldByName(u"L")->AsLargeInt(), 4000000000LL);
  table.Next();
  EXPECT_EQ(table.FieldByName(u"L")->AsLargeInt(), 4000000001LL);
  // substr(51) skips the first 17 bytes (three characters each), so the comparison starts at the
  // record count 2. On save both values take four bytes. 4000000000 is 0xEE6B2800, written as 00
  // 28 6B EE, and 4000000001 differs only in its first byte, 01.
  EXPECT_EQ(Hex(Saved(table)).substr(51), "02 00 00 00 04 00 00 00 00 28 6B EE 04 00 00 00 01 28 6B EE");
}

// A date variant (subtype 7) is refused on save. The same subtype, written by hand after an 8-byte
// double, is refused on load with the same message.
TEST(VtdFormat, VariantsOutsideTheTableAreRefused) {
  TVirtualTable table;
  table.AddField(u"V", ftVariant);
  OneRow(table, [&] { table.FieldByName(u"V")->SetAsVariant(Variant::FromDateTime(45000.0)); });
  EXPECT_EQ(ExceptionMessage([&] { Saved(table); }), "Variant subtype is not supported: 7");

  VtdBytes file(3);
  file.U16(1).Def("V", ftVariant, 0).NoStoredFields().I32(1).Value(LE<double>(1.0)).U16(varDate);
  TVirtualTable back;
  EXPECT_EQ(ExceptionMessage([&] { Load(back, file.Bytes()); }), "Variant subtype is not supported: 7");
}

// Detection looks at the start of the data. "<xml" or "<?xml", in any letter case and also after a
// UTF-8 byte-order mark, means XML, and the other five- and six-byte cases mean VTD. Four bytes
// raise a read error. The mark followed by "<xml" (seven bytes in all) also fails, so the bytes
// after the mark must be enough on their own.
TEST(VtdFormat, DetectsTheFormatFromTheFirstBytes) {
  struct Case {
    std::string Bytes;
    int Expected;  // TCRFileFormat, or -1 for "Stream read error"
  };
  std::vector<Case> cases = {
      {"\xEF\xBB\xBF<?xml version", ffXML},
      {"<XML a", ffXML},
      {"<?XmL>", ffXML},
      {"<xyz  ", ffVTD},
      {"<?xm  ", ffVTD},
      {std::string("\x03\x00\x00\x00\x00", 5), ffVTD},
      {std::string("\x03\x00\x00\x00", 4), -1},
      {"\xEF\xBB\xBF<xml", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    const auto* p = reinterpret_cast<const Byte*>(c.Bytes.data());
    if (c.Expected < 0) {
      EXPECT_EQ(ExceptionMessage([&] { DetectFileFormat(p, c.Bytes.size()); }), "Stream read error");
    } else {
      EXPECT_EQ(DetectFileFormat(p, c.Bytes.size()), c.Expected);
    }
  }
}

// The file holds A, Gone and B, while the table declares B as a string, then A, then a new column.
// With loadFields false the table keeps its own three definitions, and values go to the column of
// the same name whatever its position. B's integer 2 becomes the text "2", Gone's value is
// skipped, and New stays null.
TEST(VtdFormat, LoadingWithoutFieldsMatchesColumnsByName) {
  VtdBytes file(3);
  file.U16(3).Def("A", ftInteger, 0).Def("Gone", ftString, 5).Def("B", ftInteger, 0).NoStoredFields().I32(1);
  file.Value(LE<int>(1)).Value("xyz").Value(LE<int>(2));
  TVirtualTable table;
  table.AddField(u"B", ftString, 10);  // another type: the value is converted
  table.AddField(u"A", ftInteger);
  table.AddField(u"New", ftInteger);
  Load(table, file.Bytes(), false);
  table.Open();
  EXPECT_EQ(table.FieldDefs().Count(), 3);
  EXPECT_EQ(table.FieldByName(u"A")->AsInteger(), 1);
  EXPECT_EQ(Utf8(table.FieldByName(u"B")->AsString()), "2");
  EXPECT_TRUE(table.FieldByName(u"New")->IsNull());
  EXPECT_EQ(table.FindField(u"Gone"), nullptr);
}

// A file cut short says, beside the stream's own text, which file it is and
// where it ends, wherever the cut falls.
TEST(VtdFormat, ACutFileNamesItselfAndWhereItEnds) {
  // The 31 bytes are a 21-byte header whose record count sits at bytes 17 to 20, then the value
  // "abcdef": a 4-byte length at byte 21 and six bytes at byte 25.
  const std::vector<Byte> whole =
      VtdBytes(3).U16(1).Def("N", ftString, 10).NoStoredFields().I32(1).Value("abcdef").Bytes();
  ASSERT_EQ(whole.size(), 31u);
  // Each cut falls inside a different read. Byte 4 is inside the first 5-byte read, which
  // DetectsTheFormatFromTheFirstBytes shows is the least detection needs. Byte 6 is inside the
  // one-byte name N, byte 19 inside the record count at 17, and byte 28 inside the value at 25.
  const std::pair<size_t, const char*> cuts[] = {
      {4, "(cut.vtd ends at byte 4, inside 5 bytes read from byte 0)"},
      {6, "(cut.vtd ends at byte 6, inside 1 byte read from byte 6)"},
      {19, "(cut.vtd ends at byte 19, inside 4 bytes read from byte 17)"},
      {28, "(cut.vtd ends at byte 28, inside 6 bytes read from byte 25)"},
  };
  TempFolder folder;
  for (const auto& [keep, where] : cuts) {
    SCOPED_TRACE(keep);
    {
      // The stream is closed at the end of its scope, so the kept bytes are on disk before the
      // load.
      std::ofstream out(folder.PathOf("cut.vtd"), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(keep));
    }
    TVirtualTable table;
    EXPECT_EQ(ExceptionMessage([&] { table.LoadFromFile(folder.File("cut.vtd")); }),
              std::string("Stream read error ") + where);
  }
}

// Every prefix of a small file with stored fields and two rows, read from
// the disk: the whole file loads equal to its table, and every shorter one
// fails with a message that names the file, whichever check meets the cut.
TEST(VtdFormat, EveryCutOfAFileFailsNamingTheFile) {
  // The second row has an empty string and a null memo, so both the empty and the null value forms
  // are cut through.
  TVirtualTable source;
  source.AddField(u"S", ftString, 4);
  source.AddField(u"I", ftInteger);
  source.AddField(u"M", ftMemo);
  source.Open();
  for (int k = 0; k < 2; ++k) {
    source.Append();
    source.FieldByName(u"S")->SetAsString(k == 0 ? u"ab" : u"");
    source.FieldByName(u"I")->SetAsInteger(k + 7);
    if (k == 0) source.FieldByName(u"M")->SetAsString(u"memo");
    source.Post();
  }
  const std::vector<Byte> whole = Saved(source, true);
  TempFolder folder;
  const String name = folder.File("prefix.vtd");
  int named = 0;
  // Every prefix length from 0 up to the whole file is tried, and only the last one must load and
  // save back identically. named counts the failures whose message names the file, and all
  // whole.size() shorter prefixes must name it.
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    {
      std::ofstream out(folder.PathOf("prefix.vtd"), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(n));
    }
    TVirtualTable table;
    const std::string message = ExceptionMessage([&] { table.LoadFromFile(name, true, true); });
    if (n == whole.size()) {
      ASSERT_EQ(message, "no error");
      EXPECT_EQ(Hex(Saved(table, true)), Hex(whole));
      continue;
    }
    EXPECT_NE(message.find("prefix.vtd"), std::string::npos) << message;
    named += message.find("prefix.vtd") != std::string::npos;
  }
  EXPECT_EQ(named, static_cast<int>(whole.size()));
}

// A file whose records, all read, do not end where the file ends is
// refused, naming it: bytes added after them, or a tail of zeros that reads
// as empty records (what a save stopped while it wrote over the file leaves).
TEST(VtdFormat, AFileWhoseRecordsDoNotEndWhereItEndsIsRefused) {
  TVirtualTable source;
  source.AddField(u"S", ftString, 20);
  source.AddField(u"I", ftInteger);
  source.Open();
  for (int k = 0; k < 3; ++k) {
    source.Append();
    source.FieldByName(u"S")->SetAsString(u"row number " + IntToStr(k));
    source.FieldByName(u"I")->SetAsInteger(k);
    source.Post();
  }
  const std::vector<Byte> whole = Saved(source);
  const std::vector<Byte> empty = VtdBytes(3).U16(1).Def("S", ftString, 20).NoStoredFields().I32(0).Bytes();
  // The header (two definitions, no stored fields, the count) takes 32
  // bytes; each record 4 + 12 + 4 + 4.
  ASSERT_EQ(whole.size(), 32u + 3 * 24);
  // The header and first record are kept and everything from byte 56 is zeroed. The zeros read as
  // 4-byte zero lengths, that is null values, so records two and three take eight bytes each and
  // end at 72. That is 32 bytes before the 104-byte end.
  std::vector<Byte> zeroTail = whole;
  std::fill(zeroTail.begin() + 32 + 24, zeroTail.end(), Byte{0});
  // One byte past the 104 bytes that the three records fill.
  std::vector<Byte> added = whole;
  added.push_back('x');
  // The 21-byte header with record count 0, followed by four zero bytes.
  std::vector<Byte> emptyAdded = empty;
  emptyAdded.insert(emptyAdded.end(), 4, Byte{0});
  struct Case {
    const char* What;
    std::vector<Byte> Bytes;
    const char* Message;
  };
  const Case cases[] = {
      {"a byte added", added, "Invalid VTD file: its 3 records end at byte 104, 1 byte before its end (t.vtd)"},
      {"a tail of zeros", zeroTail,
       "Invalid VTD file: its 3 records end at byte 72, 32 bytes before its end (t.vtd)"},
      {"bytes after no records", emptyAdded,
       "Invalid VTD file: its 0 records end at byte 21, 4 bytes before its end (t.vtd)"},
      {"whole", whole, "no error"},
      {"whole without records", empty, "no error"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    {
      std::ofstream out(folder.PathOf("t.vtd"), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.Bytes.data()), static_cast<std::streamsize>(c.Bytes.size()));
    }
    TVirtualTable table;
    EXPECT_EQ(ExceptionMessage([&] { table.LoadFromFile(folder.File("t.vtd"), true, true); }), c.Message);
    // A refused file must leave the table closed.
    if (std::string(c.Message) != "no error") {
      EXPECT_FALSE(table.Active());
    }
  }
}

// A save over a file in a folder the user may not write, stopped once it
// had written its shorter contents over the longer old ones: the file now
// ends in the old file's tail. It is refused, and the old contents wait in
// the temporary folder, found for the file, whole.
TEST(VtdFormat, AFileAStoppedSaveWroteOverIsRefusedAndItsOldContentsFound) {
  // Runs as an unprivileged user, so the folder's read-only mode below really blocks writes.
  RunUnprivileged([] {
    TempFolder dir, tmp;
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    const String name = dir.File("t.vtd");
    const auto table = [](int rows) {
      auto t = std::make_unique<TVirtualTable>();
      t->AddField(u"S", ftString, 30);
      t->Open();
      for (int k = 0; k < rows; ++k) {
        t->Append();
        t->FieldByName(u"S")->SetAsString(u"a value of row " + IntToStr(k));
        t->Post();
      }
      return t;
    };
    // A 40-row file is written before the folder is made read-only.
    table(40)->SaveToFile(name);
    ::chmod(dir.Path().c_str(), 0500);
    // Flushes stdio buffers before fork, so the child does not print the parent's pending output a
    // second time.
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
      // In the child, the hook ends the process with code 0 at the Overwritten step, once the
      // 3-row contents have been written over the 40-row ones. Reaching _exit(1) means the save
      // finished without passing that step.
      TSafeFileWriter::SetInPlaceStepHook([](TSafeFileWriter::TInPlaceStep step, const std::string&) {
        if (step == TSafeFileWriter::TInPlaceStep::Overwritten) ::_exit(0);
      });
      table(3)->SaveToFile(name);
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(saver, &status, 0);
    ::chmod(dir.Path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not stopped where it writes";
    TVirtualTable loaded;
    const std::string message = ExceptionMessage([&] { loaded.LoadFromFile(name, true, true); });
    // The three records end well before the end of the file, which still holds the old file's
    // tail.
    EXPECT_TRUE(message.starts_with("Invalid VTD file: its 3 records end at byte ")) << message;
    EXPECT_TRUE(message.ends_with(" (t.vtd)")) << message;
    // Exactly one copy must be found, it must be marked as possibly mixed, and it must load as the
    // full 40-row table.
    const auto copies = TSafeFileWriter::InterruptedSaveCopies(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].FileMayBeMixed);
    loaded.LoadFromFile(copies[0].FileName, true, true);
    loaded.Open();
    EXPECT_EQ(loaded.RecordCount(), 40);
    ::unsetenv("TMPDIR");
  });
}

TEST(VtdFormat, MalformedFilesFailAndLeaveNoTableBehind) {
  // Builds version 3 with one integer field N and no stored fields, and each case appends what
  // breaks it.
  auto header = [](int version = 3) {
    VtdBytes file(version);
    file.U16(1).Def("N", ftInteger, 0).NoStoredFields();
    return file;
  };
  struct Case {
    const char* What;
    VtdBytes File;
    const char* Message;
  };
  // "four bytes" is too short to detect a format. Record counts that cannot fit in the remaining
  // bytes, a negative one included, are refused. A 2-byte value for a 4-byte integer, or three
  // bytes for a 2-character string, has a wrong size. A length or a name running past the end is a
  // read error, type 77 is unknown, and an empty name is refused.
  std::vector<Case> cases = {
      {"four bytes", VtdBytes(3).U16(0), "Stream read error"},
      {"rows without definitions", VtdBytes(3).U16(0).U16(0).I32(1).I32(0),
       "Invalid VTD file: record count 1 does not fit the file"},
      {"negative record count", header().I32(-1), "Invalid VTD file: record count -1 does not fit the file"},
      {"more rows than bytes", header().I32(1000), "Invalid VTD file: record count 1000 does not fit the file"},
      {"short value", header().I32(1).Value("ab"),
       "Invalid VTD file: a value of field 'N' has a wrong size (2 bytes)"},
      {"value past the end", header().I32(1).Len(4).Text("ab"), "Stream read error"},
      {"unknown type", VtdBytes(3).U16(1).Def("N", 77, 0).U16(0).I32(0), "Invalid VTD file: unknown field type 77"},
      {"name past the end", VtdBytes(3).U16(1).U16(100).Text("N"), "Stream read error"},
      {"empty name", VtdBytes(3).U16(1).Def("", ftInteger, 0).U16(0).I32(0), "Field name missing"},
      {"string longer than its field",
       VtdBytes(3).U16(1).Def("S", ftString, 2).U16(0).I32(1).Value("abc"),
       "Invalid VTD file: a value of field 'S' has a wrong size (3 bytes)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVirtualTable table;
    // Each load starts from an open table holding field Old and one row. The checks then show that
    // a failed load discards them: the table is closed, has no definitions, and is empty when
    // reopened.
    table.AddField(u"Old", ftInteger);
    OneRow(table, [&] { table.FieldByName(u"Old")->SetAsInteger(1); });
    EXPECT_EQ(ExceptionMessage([&] { Load(table, c.File.Bytes()); }), c.Message);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldDefs().Count(), 0);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
  }
}

// A table file that is no regular file is refused on every load, naming it,
// without waiting: a named pipe nobody writes (which a blocking open would
// wait on for ever), a device, a folder; also through a link to the pipe.
TEST(VtdFormat, AFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempFolder dir;
  const std::string pipe = dir.PathOf("table.vtd"), link = dir.PathOf("link.vtd");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
  const std::pair<std::string, const char*> cases[] = {
      {pipe, "It is a named pipe, not a file"},
      {link, "It is a named pipe, not a file"},
      {"/dev/zero", "It is a device, not a file"},
      {dir.Path().string(), "Is a directory"},
  };
  // The whole loop must finish within five seconds, so an open that blocks on the pipe fails the
  // test instead of hanging it.
  RunWithinSeconds(5, [&] {
    for (const auto& entry : cases) {
      const std::string& name = entry.first;
      const char* reason = entry.second;
      SCOPED_TRACE(name);
      TVirtualTable table;
      // The message names the path as given, so the link case shows the link's own name with the
      // pipe's reason.
      EXPECT_EQ(ExceptionMessage([&] { table.LoadFromFile(Utf8ToString(name)); }),
                "Cannot open file \"" + name + "\". " + reason);
      EXPECT_FALSE(table.Active());
    }
  });
}

// Every cut of a valid file and every flipped bit of a small one loads or
// fails cleanly, a failure leaving an empty closed table (the sanitizer
// build watches for the rest).
TEST(VtdFormat, CutAndDamagedFilesNeverCrash) {
  // Six columns of different kinds (text, wide text, variant, memo, date, var bytes), so cuts and
  // flipped bits land in each value form.
  TVirtualTable source;
  source.AddField(u"S", ftString, 4);
  source.AddField(u"W", ftWideString, 3);
  source.AddField(u"V", ftVariant);
  source.AddField(u"M", ftMemo);
  source.AddField(u"D", ftDate);
  source.AddField(u"B", ftVarBytes, 3);
  OneRow(source, [&] {
    source.FieldByName(u"S")->SetAsString(u"ab");
    source.FieldByName(u"W")->SetAsString(u"xy");
    source.FieldByName(u"V")->SetAsVariant(Variant(String(u"q")));
    source.FieldByName(u"M")->SetAsString(u"memo");
    source.FieldByName(u"D")->SetAsDateTime(1000.0);
    source.FieldByName(u"B")->SetAsBytes({1, 2});
  });
  std::vector<Byte> valid = Saved(source);
  // A failed load leaves no table open and nothing that a save could write
  // over the file.
  auto expectNoTable = [](TVirtualTable& table) {
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldDefs().Count(), 0);
    EXPECT_EQ(table.FieldCount(), 0);
    // Saving the failed table must write the same 10 bytes as the empty table in
    // WritesTheDocumentedBytes.
    EXPECT_EQ(Hex(Saved(table)), "03 00 00 00 00 00 00 00 00 00");
  };
  int loaded = 0;
  // Every proper prefix is tried, from zero bytes up, and each failure must leave no table behind.
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    TVirtualTable table;
    std::vector<Byte> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
    if (ExceptionMessage([&] { Load(table, cut); }) == "no error") ++loaded;
    else expectNoTable(table);
  }
  EXPECT_EQ(loaded, 0);  // every record holds a value, so no cut is whole
  // Each of the eight bits of each byte is flipped in turn, one at a time, in a fresh copy.
  for (size_t i = 0; i < valid.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<Byte> damaged = valid;
      damaged[i] ^= static_cast<Byte>(1 << bit);
      TVirtualTable table;
      if (ExceptionMessage([&] { Load(table, damaged); }) == "no error") {
        // A flip that lands inside a value can still load. Saving it again runs inside
        // ExceptionMessage, and its outcome is only reported, so either result passes.
        SUCCEED() << ExceptionMessage([&] {
          TMemoryStream again;
          table.SaveToStream(again);
        });
        continue;
      }
      SCOPED_TRACE("byte " + std::to_string(i) + ", bit " + std::to_string(bit));
      expectNoTable(table);
    }
  }
}

TEST(VtdFormat, FilesAreReplacedOnlyBySuccessfulSaves) {
  TempFolder folder;
  const std::string path = folder.PathOf("table.vtd");
  const String name = folder.File("table.vtd");
  TVirtualTable table;
  table.AddField(u"V", ftVariant);
  OneRow(table, [&] { table.FieldByName(u"V")->SetAsVariant(Variant(5)); });
  // A one-row file holding the integer variant 5 is the good contents that the failing save must
  // leave in place.
  table.SaveToFile(name);
  auto good = std::filesystem::file_size(path);

  table.Edit();
  table.FieldByName(u"V")->SetAsVariant(Variant::FromDateTime(1.0));
  table.Post();
  // The date variant makes this save throw.
  EXPECT_EQ(ExceptionMessage([&] { table.SaveToFile(name); }), "Variant subtype is not supported: 7");
  // The refused save leaves the file at its earlier size. The file still loads the value 5, and
  // the folder holds only this file.
  EXPECT_EQ(std::filesystem::file_size(path), good);

  TVirtualTable back;
  back.LoadFromFile(name);
  back.Open();
  EXPECT_EQ(back.FieldByName(u"V")->AsInteger(), 5);
  EXPECT_EQ(folder.EntryCount(), 1);  // no temporary file left behind
}

TEST(VtdFormat, StoredFieldsComeBackAsPersistentFields) {
  TVirtualTable table;
  table.AddField(u"W", ftWideString, 20);
  OneRow(table, [&] { table.FieldByName(u"W")->SetAsString(u"x"); });
  TMemoryStream stream;
  table.Close();
  // Persistent fields: made before opening.
  table.FieldDefs()[0]->CreateField(&table);
  table.Open();
  // storeFields is true, so the field objects are written too. The loaded table then gets
  // persistent fields rather than default ones, with W's size of 20.
  table.SaveToStream(stream, true, true);

  TVirtualTable back;
  // Rewinds the stream, since the save left its position at the end.
  stream.SetPosition(0);
  back.LoadFromStream(stream, true, true);
  back.Open();
  ASSERT_EQ(back.FieldCount(), 1);
  EXPECT_FALSE(back.DefaultFields());
  EXPECT_EQ(back.FieldByName(u"W")->Size(), 20);
  EXPECT_EQ(Utf8(back.FieldByName(u"W")->AsString()), "x");
}

TEST(VtdFormat, LoadedRowsFollowTheTablesSortFilterAndEdits) {
  TVirtualTable source;
  source.AddField(u"ID", ftInteger);
  source.AddField(u"Note", ftMemo);
  source.Open();
  // Rows are saved in the order 3, 1, 2, 4, so the index has something to sort.
  for (int id : {3, 1, 2, 4}) {
    source.Append();
    source.FieldByName(u"ID")->SetAsInteger(id);
    source.FieldByName(u"Note")->SetAsString(u"note " + IntToStr(id));
    source.Post();
  }
  std::vector<Byte> bytes = Saved(source);

  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"Note", ftMemo);
  // The index on ID and the filter hiding ID 2 are set before opening, so they already apply to
  // the rows the load brings in.
  table.SetIndexFieldNames(u"ID");
  table.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"ID")->AsInteger() != 2; });
  table.SetFiltered(true);
  table.Open();  // stays open, so the rows are sorted and filtered as they come in
  Load(table, bytes, false);
  ASSERT_TRUE(table.Active());
  // Four rows are loaded and three are visible. The walk must give 1, 3, 4 in index order, with
  // RecNo counting 1, 2, 3.
  EXPECT_EQ(table.RecordCount(), 3);
  std::vector<int> seen;
  for (table.First(); !table.Eof(); table.Next()) {
    seen.push_back(table.FieldByName(u"ID")->AsInteger());
    EXPECT_EQ(table.RecNo(), static_cast<Integer>(seen.size()));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4}));

  // A loaded memo keeps its value through a cancelled edit.
  table.First();
  table.Edit();
  table.FieldByName(u"Note")->SetAsString(u"changed");
  table.Cancel();
  EXPECT_EQ(Utf8(table.FieldByName(u"Note")->AsString()), "note 1");

  // With the filter off, all four rows show, and the last is ID 4 at RecNo 4.
  table.SetFiltered(false);
  EXPECT_EQ(table.RecordCount(), 4);
  table.Last();
  EXPECT_EQ(table.RecNo(), 4);
  EXPECT_EQ(table.FieldByName(u"ID")->AsInteger(), 4);
}

TEST(VtdFormat, StoreAllDataSavesTheRowsAFilterHides) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.Open();
  for (int id = 1; id <= 5; ++id) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(id);
    table.Post();
  }
  // Only odd IDs pass, so 1, 3 and 5 are visible.
  table.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"ID")->AsInteger() % 2 == 1; });
  table.SetFiltered(true);
  table.Last();  // ID 5, the third visible row

  struct Case {
    bool storeAllData;
    std::vector<int> ids;
  };
  // storeAllData true writes all five rows, and false writes only the three the filter shows.
  // Either way the save leaves the filter, the count and the current row (ID 5 at RecNo 3) as they
  // were.
  for (const Case& c : {Case{true, {1, 2, 3, 4, 5}}, Case{false, {1, 3, 5}}}) {
    SCOPED_TRACE(c.storeAllData);
    TMemoryStream stream;
    table.SaveToStream(stream, false, c.storeAllData);
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(table.FieldByName(u"ID")->AsInteger(), 5);

    TVirtualTable copy;
    Load(copy, stream.Bytes());
    copy.Open();
    EXPECT_EQ(copy.RecordCount(), static_cast<Integer>(c.ids.size()));
    std::vector<int> ids;
    for (copy.First(); !copy.Eof(); copy.Next()) ids.push_back(copy.FieldByName(u"ID")->AsInteger());
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(VtdFormat, LargeValuesCrossTheReadAndWriteBuffers) {
  // Values longer than the reader's window and rows that straddle its
  // edges; the writer hands its buffer over several times.
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"Data", ftBlob);
  table.Open();
  // The empty size skips SetAsBytes, so that row's blob stays null.
  const size_t sizes[] = {700000, 1500000, 3, 900001, 0};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(static_cast<int>(i));
    std::vector<Byte> value(sizes[i]);
    // Byte k of row i is k*7+i cut to a byte, so a chunk placed at the wrong offset shows as wrong
    // values.
    for (size_t k = 0; k < value.size(); ++k) value[k] = static_cast<Byte>(k * 7 + i);
    if (!value.empty()) table.FieldByName(u"Data")->SetAsBytes(value);
    table.Post();
  }
  std::vector<Byte> bytes = Saved(table);
  TVirtualTable back;
  Load(back, bytes);
  back.Open();
  EXPECT_EQ(back.RecordCount(), 5);
  // Saving the loaded table again must reproduce the first file exactly.
  EXPECT_EQ(Saved(back), bytes);
  // RecNo 2 is the 1500000-byte row (i = 1). Its last byte, k = 1499999, must be 1499999*7+1 cut
  // to a byte.
  back.SetRecNo(2);
  std::vector<Byte> second = back.FieldByName(u"Data")->AsBytes();
  ASSERT_EQ(second.size(), sizes[1]);
  EXPECT_EQ(second[1499999], static_cast<Byte>(1499999 * 7 + 1));
}

// A stream that takes only so many bytes, then fails as a full disk does.
class TFullStream : public TMemoryStream {
 public:
  // room is the total number of bytes the stream accepts, counted from position 0.
  explicit TFullStream(Int64 room) : FRoom(room) {}
  Int64 Write(const void* buffer, Int64 count) override {
    // A write that would go past room writes nothing and returns 0, so no partial piece is kept.
    if (Position() + count > FRoom) return 0;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  Int64 FRoom;
};

TEST(VtdFormat, WriterPiecesLandInOrderAndTheirFailuresAreRaised) {
  // Pieces are written while the next is filled: the stream gets them in
  // order, a count patched into the first piece lands there, and a piece
  // that cannot be written fails the save instead of going missing.
  TMemoryStream stream;
  {
    TVtdWriter w(stream);
    // A placeholder -1 goes first and is patched only after a million more values have been
    // flushed.
    w.I32(-1);
    for (Cardinal i = 0; i < 1000000; ++i) {
      w.U32(i);
      w.Flush();
    }
    // The count 1000000 must land at offset 0 even though every later value was flushed after it.
    w.Patch(0, 1000000);
    w.Flush(true);
  }
  const std::vector<Byte>& bytes = stream.Bytes();
  // Four bytes of count plus 1000000 values of four bytes each.
  ASSERT_EQ(bytes.size(), 4000004u);
  // at(i) reads the i-th 4-byte word. Word 0 is the patched count and word i holds i-1, checked at
  // the start, the end, and on both sides of word 262144, which is 1 MiB into the stream.
  auto at = [&](size_t i) {
    Cardinal v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(at(0), 1000000u);
  for (size_t i : {size_t{1}, size_t{262144}, size_t{262145}, size_t{1000000}}) EXPECT_EQ(at(i), i - 1);

  // Values of every size about a piece's: each piece grows from its small
  // start or takes a value larger than a whole piece, and keeps what it
  // held before.
  TMemoryStream mixed;
  std::vector<Byte> expected;
  {
    TVtdWriter w(mixed);
    Byte fill = 0;
    // Small values are mixed with values near or above a megabyte. Each value is filled with its
    // own byte and starts with its size cut to a byte.
    for (size_t size : {size_t{3}, size_t{70000}, size_t{5}, size_t{3000000}, size_t{1}, size_t{1100000},
                        size_t{1200000}, size_t{65536}, size_t{7}}) {
      std::vector<Byte> value(size, ++fill);
      value.front() = static_cast<Byte>(size);
      w.Raw(value.data(), value.size());
      expected.insert(expected.end(), value.begin(), value.end());
      w.Flush();
    }
    // 0x01020304 is written little-endian as 04 03 02 01 over the first four bytes. That covers
    // the whole 3-byte first value and the first byte of the 70000-byte one, and expected is
    // edited the same way.
    w.Patch(0, 0x01020304);
    w.Flush(true);
  }
  const Byte patched[] = {4, 3, 2, 1};
  std::copy(std::begin(patched), std::end(patched), expected.begin());
  EXPECT_TRUE(mixed.Bytes() == expected);

  TVirtualTable table;
  table.AddField(u"Data", ftBlob);
  table.Open();
  for (int i = 0; i < 4; ++i) {
    table.Append();
    table.FieldByName(u"Data")->SetAsBytes(std::vector<Byte>(1000000, static_cast<Byte>(i)));
    table.Post();
  }
  // Four 1000000-byte blobs need over 4000000 bytes, but the stream takes 2500000. A write must
  // therefore fail, and the save must throw EWriteError.
  TFullStream full(2500000);
  EXPECT_THROW(table.SaveToStream(full, false, true), EWriteError);
}

TEST(VtdFormat, RecordWriterWritesWhatEachValueWrites) {
  // Records written whole read their slots in place; each value must come
  // out as the record set hands it out, with every trim setting.
  struct Column {
    const char16_t* Name;
    TFieldType Type;
    Integer Size;
  };
  const Column columns[] = {
      {u"S", ftString, 6},    {u"W", ftWideString, 5}, {u"I16", ftSmallint, 0}, {u"I32", ftInteger, 0},
      {u"U16", ftWord, 0},    {u"B", ftBoolean, 0},    {u"F", ftFloat, 0},      {u"C", ftCurrency, 0},
      {u"Bcd", ftBCD, 2},     {u"D", ftDate, 0},       {u"T", ftTime, 0},       {u"DT", ftDateTime, 0},
      {u"Y", ftBytes, 3},     {u"VY", ftVarBytes, 4},  {u"I64", ftLargeint, 0}, {u"G", ftGuid, 38},
      {u"TS", ftTimeStamp, 0}, {u"FB", ftFMTBcd, 2},   {u"I8", ftShortint, 0},  {u"U8", ftByte, 0},
      {u"X", ftExtended, 0},  {u"F32", ftSingle, 0},   {u"U32", ftLongWord, 0}, {u"M", ftMemo, 0},
  };
  TVirtualTable table;
  for (const Column& c : columns) table.AddField(c.Name, c.Type, c.Size);
  table.Open();
  // Full values, texts with trailing blanks, empty texts, and nulls.
  const char16_t* texts[] = {u"abcdef", u"a  ", u"", nullptr};
  for (int row = 0; row < 4; ++row) {
    table.Append();
    if (texts[row] != nullptr) {
      table.FieldByName(u"S")->SetAsString(texts[row]);
      table.FieldByName(u"W")->SetAsString(row == 0 ? u"Ωmega" : texts[row]);
    }
    // Only rows 0 and 1 get non-text values, so rows 2 and 3 leave them null.
    if (row < 2) {
      for (const char16_t* name : {u"I16", u"I32", u"U16", u"I64", u"I8", u"U8", u"U32"}) {
        table.FieldByName(name)->SetAsInteger(row == 0 ? 100 : 7);
      }
      table.FieldByName(u"B")->SetAsBoolean(row == 0);
      for (const char16_t* name : {u"F", u"C", u"Bcd", u"FB", u"X", u"F32"}) table.FieldByName(name)->SetAsFloat(-2.5);
      table.FieldByName(u"D")->SetAsDateTime(45351.0);
      table.FieldByName(u"T")->SetAsDateTime(0.75);
      table.FieldByName(u"DT")->SetAsDateTime(45351.125);
      table.FieldByName(u"TS")->SetAsDateTime(45351.5);
      table.FieldByName(u"Y")->SetAsBytes({1, 0, 2});
      table.FieldByName(u"VY")->SetAsBytes({9});
      table.FieldByName(u"G")->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
      table.FieldByName(u"M")->SetAsString(row == 0 ? u"memo" : u"");
    }
    table.Post();
  }
  // Reaches the record store beneath the table, so the writers can be driven directly with raw
  // record buffers.
  TData& store = *static_cast<TMemDataSet&>(table).Data();
  std::vector<TFieldDesc*> descs;
  for (int i = 0; i < store.Fields().Count(); ++i) descs.push_back(store.Fields()[i]);
  descs.push_back(nullptr);  // a column the table has no field for
  for (int trim = 0; trim < 2; ++trim) {
    SCOPED_TRACE(trim);
    // The output is compared once with trimming off and once with it on.
    store.SetTrimVarChar(trim == 1);
    TMemoryStream whole, single;
    // a receives whole records from TVtdRecordWriter, and b receives one value at a time from
    // WriteVtdValue. The two outputs must be the same bytes.
    TVtdWriter a(whole), b(single);
    TVtdRecordWriter records(store, descs);
    TRecBuf rec = store.AllocRecBuf();
    store.SetToBegin();
    // GetNextRecord fills rec before the EOF check, so the body sees each record once and the loop
    // stops after the last.
    for (store.GetNextRecord(rec); !store.GetEOF(); store.GetNextRecord(rec)) {
      records.Write(a, rec);
      for (TFieldDesc* d : descs) {
        // A column with no field is written as a 4-byte zero, the same bytes as a null value's
        // zero length.
        if (d == nullptr) b.U32(0);
        else WriteVtdValue(b, store, d, rec);
      }
    }
    TData::FreeRecBuf(rec);
    // Flush(true) hands over whatever is still buffered before the two streams are compared.
    a.Flush(true);
    b.Flush(true);
    EXPECT_EQ(Hex(whole.Bytes()), Hex(single.Bytes()));
    // Guards against both outputs matching only because both are nearly empty.
    EXPECT_GT(whole.Size(), 200);
  }
}

}  // namespace vtd_format_test
