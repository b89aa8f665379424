// Loading VTD files into the store: the records filled in place (and, for a
// large file, on several threads) against the dataset's own road, record by
// record, which a table takes when a row event watches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/MemData.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"
#include "tests/table/vtd_bytes.h"

namespace vtd_load_test {

namespace {

std::vector<Byte> Saved(TVirtualTable& table) {
  TMemoryStream stream;
  table.SaveToStream(stream, false, true);
  return stream.Bytes();
}

void Load(TVirtualTable& table, const std::vector<Byte>& bytes, bool rowByRow) {
  // A row event makes the table add every row through Append and Post.
  if (rowByRow) table.AfterPost = [](TDataSet*) {};
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  table.LoadFromStream(stream, true, true);
  table.Open();
}

std::string Wide(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), 2 * s.size()); }

}  // namespace

// Values at the edges of each type, as another program may write them: texts
// of exactly the field's size, empty texts, zeros inside a text, an unsigned
// value in 8 bytes. Both roads must keep the same values, with and without
// empty texts stored as null.
TEST(VtdLoad, InPlaceRecordsHoldWhatTheDatasetRoadStores) {
  VtdBytes file(3);
  file.U16(16)
      .Def("S", ftString, 4)
      .Def("W", ftWideString, 3)
      .Def("I", ftInteger, 0)
      .Def("U", ftLongWord, 0)
      .Def("D", ftDate, 0)
      .Def("T", ftTime, 0)
      .Def("DT", ftDateTime, 0)
      .Def("F", ftFloat, 0)
      .Def("B", ftBoolean, 0)
      .Def("M", ftMemo, 0)
      .Def("WM", ftWideMemo, 0)
      .Def("BL", ftBlob, 0)
      .Def("Y", ftBytes, 3)
      .Def("VY", ftVarBytes, 3)
      .Def("C", ftCurrency, 0)
      .Def("V", ftVariant, 0)
      .NoStoredFields()
      .I32(4);
  // Whole values.
  file.Value("abcd").Value(Wide(u"xyz")).Value(LE<int>(-5)).Value(LE<long long>(4000000000LL));
  file.Value(LE<int>(738000) + LE<int>(0)).Value(LE<int>(43200000) + LE<int>(0)).Value(LE<double>(63745056000000.0));
  file.Value(LE<double>(0.1)).Value(LE<unsigned short>(1)).Value("memo").Value(Wide(u"wm"));
  file.Value(std::string("\0\1", 2)).Value(std::string("\1\0\2", 3)).Value("\x09\x08").Value(LE<long long>(125000));
  file.Len(4).Text(LE<int>(7)).U16(3);  // a variant: an integer
  // Empty texts, the rest null.
  file.Value(std::string(1, '\0')).Value(std::string(2, '\0'));
  for (int i = 0; i < 14; ++i) file.Null();
  // Zeros inside texts end them; a 4-byte unsigned value.
  file.Value(std::string("a\0c", 3)).Value(Wide(std::u16string(u"a\0b", 3))).Null().Value(LE<unsigned>(7));
  for (int i = 0; i < 12; ++i) file.Null();
  // All null.
  for (int i = 0; i < 16; ++i) file.Null();

  for (bool emptyIsNull : {false, true}) {
    SCOPED_TRACE(emptyIsNull);
    TVirtualTable inPlace, rowByRow;
    for (TVirtualTable* table : {&inPlace, &rowByRow}) {
      if (emptyIsNull) table->SetOptions(table->Options() | VirtualTableOptionBit(voSetEmptyStrToNull));
      Load(*table, file.Bytes(), table == &rowByRow);
      ASSERT_EQ(table->RecordCount(), 4);
    }
    EXPECT_EQ(Saved(inPlace), Saved(rowByRow));
    inPlace.First();
    EXPECT_EQ(StringToUtf8(inPlace.FieldByName(u"S")->AsString()), "abcd");
    EXPECT_EQ(StringToUtf8(inPlace.FieldByName(u"W")->AsString()), "xyz");
    EXPECT_EQ(inPlace.FieldByName(u"U")->AsLargeInt(), 4000000000LL);
    EXPECT_EQ(StringToUtf8(inPlace.FieldByName(u"M")->AsString()), "memo");
    EXPECT_EQ(inPlace.FieldByName(u"V")->AsInteger(), 7);
    inPlace.Next();
    EXPECT_EQ(inPlace.FieldByName(u"S")->IsNull(), emptyIsNull);
    EXPECT_EQ(inPlace.FieldByName(u"W")->IsNull(), emptyIsNull);
    EXPECT_TRUE(inPlace.FieldByName(u"M")->IsNull());
    inPlace.Next();
    EXPECT_EQ(StringToUtf8(inPlace.FieldByName(u"S")->AsString()), "a");
    EXPECT_EQ(StringToUtf8(inPlace.FieldByName(u"W")->AsString()), "a");
    EXPECT_EQ(inPlace.FieldByName(u"U")->AsLargeInt(), 7);
  }
}

// Loaded rows are numbered once, when all are in: every row is found by its
// number, also in a table whose store was already walked and numbered.
TEST(VtdLoad, LoadedRowsAreFoundByTheirNumbers) {
  TVirtualTable source;
  source.AddField(u"N", ftInteger);
  source.AddField(u"Note", ftMemo);
  source.Open();
  for (int n = 1; n <= 5; ++n) {
    source.Append();
    source.FieldByName(u"N")->SetAsInteger(n * 10);
    if (n % 2 == 0) source.FieldByName(u"Note")->SetAsString(u"even");
    source.Post();
  }
  const std::vector<Byte> bytes = Saved(source);
  for (bool rowByRow : {false, true}) {
    SCOPED_TRACE(rowByRow);
    TVirtualTable table;
    for (int round = 0; round < 2; ++round) {
      Load(table, bytes, rowByRow);
      ASSERT_EQ(table.RecordCount(), 5);
      for (int n : {4, 1, 5, 2}) {
        table.SetRecNo(n);
        EXPECT_EQ(table.RecNo(), n);
        EXPECT_EQ(table.FieldByName(u"N")->AsInteger(), n * 10);
      }
      table.Last();
      EXPECT_EQ(table.RecNo(), 5);
      EXPECT_TRUE(table.Locate(u"N", Variant(30), {}));
      EXPECT_EQ(table.RecNo(), 3);
      EXPECT_EQ(Saved(table), bytes);
    }
    // A memo loaded null takes a value, and gives it back on a cancel.
    table.First();
    table.Edit();
    table.FieldByName(u"Note")->SetAsString(u"odd");
    table.Post();
    table.Edit();
    table.FieldByName(u"Note")->SetAsString(u"changed");
    table.Cancel();
    EXPECT_EQ(StringToUtf8(table.FieldByName(u"Note")->AsString()), "odd");
  }
}

// Records large enough that a few hundred fill a block of the store: a load
// takes several blocks (their memory made ready ahead on other threads) and
// readies their records a stretch at a time. The table is the one the
// dataset's road loads; a file cut short or with a wrong value inside a
// stretch fails as on that road, and leaves the table closed.
TEST(VtdLoad, RecordsCrossingBlocksAndStretches) {
  TVirtualTable source;
  source.AddField(u"I", ftInteger);
  source.AddField(u"S", ftString, 4000);
  source.AddField(u"M", ftMemo);
  source.Open();
  for (int i = 0; i < 2500; ++i) {
    source.Append();
    source.FieldByName(u"I")->SetAsInteger(i);
    source.FieldByName(u"S")->SetAsString(i % 500 == 0 ? String(4000, u'x') : u"s" + IntToStr(i));
    if (i % 3 != 0) source.FieldByName(u"M")->SetAsString(u"memo " + IntToStr(i));
    source.Post();
  }
  const std::vector<Byte> file = Saved(source);
  TVirtualTable inPlace, rowByRow;
  Load(inPlace, file, false);
  Load(rowByRow, file, true);
  ASSERT_EQ(inPlace.RecordCount(), 2500);
  size_t blocks = 0;
  for (TBlockHeader* b = static_cast<TMemData*>(inPlace.Data())->BlockManager().FirstBlock; b != nullptr; b = b->Next)
    ++blocks;
  EXPECT_GE(blocks, 5u);
  EXPECT_EQ(Saved(inPlace), file);
  EXPECT_EQ(Saved(rowByRow), file);
  for (int n : {2500, 1, 257, 256, 1300}) {
    inPlace.SetRecNo(n);
    EXPECT_EQ(inPlace.FieldByName(u"I")->AsInteger(), n - 1);
  }

  // The 1,000th record's text one byte longer than its field; the file cut
  // inside a later record, and inside the first.
  std::vector<Byte> wrong = file;
  const std::string good = "s999";
  auto at = std::search(wrong.begin(), wrong.end(), good.begin(), good.end());
  ASSERT_NE(at, wrong.end());
  const std::vector<Byte> longer(4000 - good.size() + 1, 'y');
  at = wrong.insert(at + static_cast<std::ptrdiff_t>(good.size()), longer.begin(), longer.end());
  const auto length = at - static_cast<std::ptrdiff_t>(good.size()) - 4;
  const Cardinal n = 4001;
  std::memcpy(&*length, &n, 4);
  const std::vector<std::vector<Byte>> faults = {
      wrong,
      std::vector<Byte>(file.begin(), file.end() - 1000),
      std::vector<Byte>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)),
  };
  const std::string expected[] = {"Invalid VTD file: a value of field 'S' has a wrong size (4001 bytes)",
                                  "Stream read error", "Stream read error"};
  for (size_t f = 0; f < faults.size(); ++f) {
    const std::vector<Byte>& bytes = faults[f];
    std::string messages[2];
    for (bool road : {false, true}) {
      TVirtualTable table;
      messages[road] = ExceptionMessage([&] { Load(table, bytes, road); });
      EXPECT_FALSE(table.Active());
    }
    EXPECT_EQ(messages[0], expected[f]);
    EXPECT_EQ(messages[1], expected[f]);
  }
}

}  // namespace vtd_load_test
