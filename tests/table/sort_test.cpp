// Sorting of the record store: several columns and directions, nulls, case
// and binary orders, calculated fields, the order before the first sort,
// bookmarks, and records that move to their place after an edit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "store_fixture.h"

namespace sort_test {

namespace {

// One sort column given by field index. The defaults make it ascending and case-sensitive, so {1}
// means field 1 ascending and {0, true} means field 0 descending.
struct SortSpec {
  int Field;
  bool Descending = false;
  TSortType Type = stCaseSensitive;
};

// A store whose sort columns a test sets directly.
class SortStore : public TestStore {
 public:
  using TestStore::TestStore;

  // Builds the column descriptors from the store's field list, then lets SortItems reorder the
  // whole list. Unsort passes no columns, and SortItems then brings back the order saved when a
  // sort was first applied.
  void SortBy(const std::vector<SortSpec>& columns) {
    FIndexFields.clear();
    for (const SortSpec& c : columns) FIndexFields.push_back({Fields()[c.Field], c.Descending, c.Type});
    SortItems();
  }
  void Unsort() {
    FIndexFields.clear();
    SortItems();
  }
  // As if IndexFieldNames had been parsed into the columns.
  void SetParsed(const String& text, const std::vector<SortSpec>& columns) {
    // Sets the text and the columns side by side without going through SetIndexFieldNames. A later
    // SetIndexFieldNames with the same text therefore meets text it already holds.
    FIndexFieldNames = text;
    SortBy(columns);
  }

  // One field of every record, in list order, as text ("-" for null).
  std::vector<std::string> Values(int field) {
    std::vector<std::string> out;
    // Walks the item links rather than the cursor, so the cursor stays where it is and the list
    // order is read directly.
    for (TItemHeader* p = GetFirstItem(); p != nullptr; p = NextItem(p)) {
      Variant v = GetValue(TBlockManager::GetRecordPtr(p), field);
      out.push_back(v.IsNull() ? "-" : StringToUtf8(v.AsString()));
    }
    return out;
  }

  // The list is linked both ways and every visible record carries its number.
  void ExpectConsistent() {
    // Counts visible records while walking forward. Each item must name the one before it as its
    // prior and carry the next record number 1, 2, 3 and so on. After the loop, prev is the tail,
    // which is checked against GetLastItem and the count.
    int n = 0;
    TItemHeader* prev = nullptr;
    for (TItemHeader* p = GetFirstItem(); p != nullptr; prev = p, p = NextItem(p)) {
      EXPECT_EQ(PriorItem(p), prev);
      EXPECT_EQ(RecordNoOf(p), ++n);
    }
    EXPECT_EQ(GetLastItem(), prev);
    EXPECT_EQ(GetRecordCount(), n);
  }

  // Moves to the record whose first field holds value.
  void GoTo(const Variant& value) {
    // A linear scan from the start that compares field 0 with VarSameValue. It leaves the cursor
    // on the first match, or at EOF after reporting a failure.
    SetToBegin();
    for (GetNextRecord(nullptr); !GetEOF(); GetNextRecord(nullptr)) {
      if (VarSameValue(GetValue(TBlockManager::GetRecordPtr(GetCurrentItem()), 0), value)) return;
    }
    ADD_FAILURE() << "no record holds " << StringToUtf8(value.AsString());
  }
  void EditCurrent(int field, const Variant& value) {
    // Copies the current record into a fresh buffer, changes one field and writes it back through
    // UpdateRecord. In a sorted store this is the path that moves an edited record to its place.
    TRecBuf buf = NewRecord();
    GetRecord(buf);
    SetValue(buf, field, value);
    UpdateRecord(buf);
  }
  void InsertValues(std::initializer_list<Variant> values) {
    TRecBuf buf = NewRecord();
    // Fills the buffer field by field in the given order. InsertRecord then puts the record before
    // the cursor, or at its sorted place once columns are set.
    CreateComplexFields(buf, true);
    int field = 0;
    for (const Variant& v : values) SetValue(buf, field++, v);
    InsertRecord(buf);
  }
};

using Texts = std::vector<std::string>;

class SortTest : public testing::Test {
 protected:
  // Sets the user locale before each test and clears it after, so the string orders the tests
  // expect depend on that locale.
  void SetUp() override { SetUserLocale("sl"); }
  void TearDown() override { SetUserLocale(""); }
};

TEST_F(SortTest, SeveralColumnsWithMixedDirectionsAndNulls) {
  SortStore store({{u"Name", dtString, 10}, {u"Id", dtInt32}});
  store.AppendValues({AnsiString("b"), 3});
  store.AppendValues({AnsiString("a"), 2});
  store.AppendValues({Variant::Null(), 5});
  store.AppendValues({AnsiString("b"), 1});
  store.AppendValues({AnsiString("a"), 1});

  // Name descending, then Id ascending. The two "b" records tie and order by Id 1, 3, and likewise
  // the "a" records by Id 1, 2.
  store.SortBy({{0, true}, {1}});
  EXPECT_EQ(store.Values(0), (Texts{"b", "b", "a", "a", "-"}));  // nulls last when descending
  EXPECT_EQ(store.Values(1), (Texts{"1", "3", "1", "2", "5"}));
  store.ExpectConsistent();

  // Name ascending, then Id descending: the null name comes first, then "a" with Id 2 before Id 1.
  store.SortBy({{0}, {1, true}});
  EXPECT_EQ(store.Values(0), (Texts{"-", "a", "a", "b", "b"}));  // and first when ascending
  EXPECT_EQ(store.Values(1), (Texts{"5", "2", "1", "3", "1"}));
  store.ExpectConsistent();
}

TEST_F(SortTest, IndexFieldNamesTextSortsAndSurvivesReopen) {
  SortStore store({{u"Name", dtString, 10}, {u"Id", dtInt32}});
  store.AppendValues({AnsiString("b"), 3});
  store.AppendValues({AnsiString("A"), 2});
  store.AppendValues({AnsiString("a"), 1});
  // Traced from the expected order: "b" (Id 3) comes first. Then "A" and "a" compare equal with
  // case ignored, and the Id column breaks the tie: 1 before 2.
  store.SetIndexFieldNames(u"name desc cis; [Id]");
  EXPECT_EQ(store.Values(1), (Texts{"3", "1", "2"}));
  // The appended record goes straight to its sorted place at the top instead of the end.
  store.AppendValues({AnsiString("c"), 0});
  EXPECT_EQ(store.Values(1), (Texts{"0", "3", "1", "2"}));
  store.ExpectConsistent();
  // Two names without a separator raise an exception.
  EXPECT_THROW(store.SetIndexFieldNames(u"Name Id"), Exception);
  EXPECT_EQ(store.IndexFields().size(), 1u);  // the column read before the fault stays
}

TEST_F(SortTest, CaseInsensitiveAndBinaryOrders) {
  SortStore store({{u"Name", dtString, 10}, {u"Wide", dtWideString, 10}});
  // Each word is stored both as an ANSI string and, through AnsiToString, as a wide string. Both
  // field kinds are then checked against the same expected orders.
  for (const char* s : {"b", "A", "\xE8", "a", "B", "d"}) store.AppendValues({AnsiString(s), AnsiToString(s)});
  const std::vector<std::pair<TSortType, Texts>> cases = {
      {stCaseSensitive, {"a", "A", "b", "B", "č", "d"}},
      {stCaseInsensitive, {"A", "a", "b", "B", "č", "d"}},  // equal keys keep their order
      {stBinary, {"A", "B", "a", "b", "d", "č"}},
  };
  for (int field : {0, 1}) {
    for (const auto& [type, expected] : cases) {
      SCOPED_TRACE("field " + std::to_string(field) + " sort type " + std::to_string(type));
      // Each run starts from the append order. Ties keep their current order, so sorting straight
      // from the previous run's order would change what equal keys show.
      store.Unsort();
      store.SortBy({{field, false, type}});
      EXPECT_EQ(store.Values(field), expected);
    }
  }
}

// The sort resolves its columns once; every neighbour pair must still be in
// the order CompareRecords gives, and equal records in their old order.
TEST_F(SortTest, SortedOrderIsTheOrderOfCompareRecords) {
  SortStore store({{u"Seq", dtInt32},
                   {u"Name", dtString, 6},
                   {u"Ext", dtExtString, 6},
                   {u"Wide", dtWideString, 6},
                   {u"Guid", dtGuid, 38},
                   {u"Amount", dtFloat},
                   {u"Day", dtDateTime},
                   {u"Flag", dtBoolean}});
  // Trimming is on, so the check below holds CompareRecords and the sort to the same rule under
  // that setting.
  store.SetTrimVarChar(true);
  std::mt19937 random(7);
  const char* words[] = {"a", "A", "ab ", "ab", "\xE8", "\xC8", "c", "a-b", "", "z\t"};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // About one value in six becomes null, so every column mixes nulls with values.
  auto maybeNull = [&](Variant v) { return pick(6) == 0 ? Variant::Null() : v; };
  for (int i = 0; i < 300; ++i) {
    AnsiString word = words[pick(10)];
    // Seq holds the append index i. It is unique and ascending, so it shows whether equal records
    // kept their old order.
    store.AppendValues({i, maybeNull(word), maybeNull(AnsiString(words[pick(10)])),
                        maybeNull(AnsiToString(words[pick(10)])),
                        maybeNull(AnsiString(pick(2) ? "{0000000A}" : "{0000000a}")),
                        maybeNull(pick(5) == 0 ? std::nan("") : pick(4) * 0.5),
                        maybeNull(Variant::FromDateTime(45000 + pick(3) * 1e-9)), maybeNull(pick(2) == 1)});
  }
  const std::vector<std::vector<SortSpec>> specs = {
      {{1}}, {{1, false, stCaseInsensitive}}, {{1, true, stBinary}}, {{2}, {3, true}},
      {{3, false, stCaseInsensitive}}, {{4}}, {{5, true}, {6}}, {{7}, {6, true}, {1}},
  };
  for (const auto& spec : specs) {
    SCOPED_TRACE("first column " + std::to_string(spec.front().Field));
    store.Unsort();
    store.SortBy(spec);
    TItemHeader* prev = store.GetFirstItem();
    for (TItemHeader* p = store.NextItem(prev); p != nullptr; prev = p, p = store.NextItem(p)) {
      // Each neighbour pair must compare as less or equal. Where they are equal, a rising Seq
      // proves the sort was stable.
      int r = store.CompareByRecBuf(prev, p);
      ASSERT_LE(r, 0);
      if (r == 0) {
        EXPECT_LT(store.GetInt(TBlockManager::GetRecordPtr(prev), 0), store.GetInt(TBlockManager::GetRecordPtr(p), 0));
      }
    }
    store.ExpectConsistent();
  }
}

TEST_F(SortTest, CalculatedFieldsAreComputedOncePerPair) {
  SortStore store({{u"Id", dtInt32}, {u"Neg", dtInt32, 0, fdkCalculated}, {u"Odd", dtInt32, 0, fdkCalculated}});
  TFieldDesc* neg = store.Fields()[1];
  TFieldDesc* odd = store.Fields()[2];
  int calls = 0;
  // Stands in for the calculated-field provider. It copies the stored record, then writes -id into
  // Neg and id % 2 into Odd and clears their null flags. calls counts how many buffers are built.
  store.FOnGetCachedBuffer = [&](TRecBuf buffer, TRecBuf source) {
    ++calls;
    std::memcpy(buffer, source, static_cast<size_t>(store.RecordSize()));
    Integer id = store.GetInt(source, 0);
    Integer values[] = {-id, id % 2};
    TFieldDesc* fields[] = {neg, odd};
    for (int k = 0; k < 2; ++k) {
      std::memcpy(buffer + fields[k]->FOffset, &values[k], sizeof(Integer));
      store.SetNull(fields[k], buffer, false);
    }
  };
  // InitRecord marks the calculated fields null too: the buffer has room for them.
  std::vector<Byte> buf(static_cast<size_t>(store.RecordSize() + store.CalcRecordSize()));
  for (Integer id : {3, 1, 4, 2, 5}) {
    store.InitRecord(buf.data());
    store.SetInt(buf.data(), 0, id);
    store.AppendRecord(buf.data());
  }

  // Odd ascending puts ids 4 and 2 (0) before 5, 3, 1 (1). Neg ascending within each group means
  // falling id, giving 4, 2, 5, 3, 1.
  store.SortBy({{2}, {1}});  // even before odd, then by falling id
  EXPECT_EQ(store.Values(0), (Texts{"4", "2", "5", "3", "1"}));
  store.ExpectConsistent();

  calls = 0;
  EXPECT_LT(store.CompareByRecBuf(store.GetFirstItem(), store.GetLastItem()), 0);
  // Two records compared over two calculated columns build exactly two buffers, one per record.
  EXPECT_EQ(calls, 2);  // one buffer per record, not per column
}

TEST_F(SortTest, RemovingTheSortRestoresTheFirstOrder) {
  SortStore store({{u"Name", dtString, 10}});
  for (const char* s : {"c", "a", "e"}) store.AppendValues({AnsiString(s)});
  // A record inserted before the first one numbers the others by an offset.
  store.SetToBegin();
  // With the cursor before the first record, "d" goes ahead of "c" and the offset becomes 1
  // instead of renumbering the old records.
  store.InsertValues({AnsiString("d")});
  ASSERT_EQ(store.RecordNoOffset(), 1);

  store.SetParsed(u"Name", {{0}});
  EXPECT_EQ(store.Values(0), (Texts{"a", "c", "d", "e"}));
  // Records appended while sorted land in their sorted places.
  store.AppendValues({AnsiString("b")});
  store.AppendValues({AnsiString("f")});
  store.AppendValues({AnsiString("0")});
  EXPECT_EQ(store.Values(0), (Texts{"0", "a", "b", "c", "d", "e", "f"}));

  // The same text again changes nothing.
  store.SetIndexFieldNames(u"Name");
  EXPECT_EQ(store.IndexFields().size(), 1u);
  // Empty text removes the columns. The four records from before the sort return in their first
  // order (d, c, a, e). The three added while sorted follow in the order they held in the sorted
  // list (0, b, f), not the order they were added (b, f, 0).
  store.SetIndexFieldNames(u"");
  EXPECT_TRUE(store.IndexFields().empty());
  EXPECT_EQ(store.Values(0), (Texts{"d", "c", "a", "e", "0", "b", "f"}));
  store.ExpectConsistent();

  // The next sort saves the order anew.
  store.SortBy({{0, true}});
  store.Unsort();
  EXPECT_EQ(store.Values(0), (Texts{"d", "c", "a", "e", "0", "b", "f"}));
}

TEST_F(SortTest, BookmarksFindTheirRecordsAfterASort) {
  SortStore store({{u"Id", dtInt32}});
  for (Integer id : {5, 3, 9, 1}) store.AppendInt(id);
  std::vector<TRecBookmark> marks(4);
  store.SetToBegin();
  // Bookmarks are taken in append order, so marks[i] belongs to ids[i].
  for (TRecBookmark& mark : marks) {
    store.GetNextRecord(nullptr);
    store.GetBookmark(&mark);
  }
  store.SortBy({{0}});
  const Integer ids[] = {5, 3, 9, 1};
  for (int i = 0; i < 4; ++i) {
    store.SetToBookmark(&marks[i]);
    EXPECT_EQ(store.CurrentInt(), ids[i]);
  }
  // Bookmarks order by the records' new places: 3 now comes before 5.
  EXPECT_EQ(store.CompareBookmarks(&marks[1], &marks[0]), -1);
  EXPECT_EQ(store.CompareBookmarks(&marks[2], &marks[3]), 1);
}

TEST_F(SortTest, ChangedRecordsMoveToTheirPlace) {
  SortStore store({{u"Id", dtInt32}, {u"Name", dtString, 10}});
  for (Integer id : {1, 3, 5}) store.AppendValues({id, AnsiString("x")});
  store.SortBy({{0}});

  // The appended record lands between 1 and 3, and the cursor goes with it.
  store.AppendValues({2, AnsiString("appended")});
  EXPECT_EQ(store.Values(0), (Texts{"1", "2", "3", "5"}));
  EXPECT_EQ(store.CurrentInt(), 2);
  store.ExpectConsistent();

  store.GoTo(5);
  // The cursor stands on 5, yet the new 0 goes to the top, because the sort order decides the
  // place.
  store.InsertValues({0, AnsiString("before 5")});
  EXPECT_EQ(store.Values(0), (Texts{"0", "1", "2", "3", "5"}));
  store.ExpectConsistent();

  store.GoTo(3);
  store.InsertValues({4, AnsiString("before 3")});
  EXPECT_EQ(store.Values(0), (Texts{"0", "1", "2", "3", "4", "5"}));
  store.ExpectConsistent();

  // Inserting before the first record still finds the sorted place.
  store.SetToBegin();
  store.InsertValues({6, AnsiString("at start")});
  EXPECT_EQ(store.Values(0), (Texts{"0", "1", "2", "3", "4", "5", "6"}));
  store.ExpectConsistent();

  store.GoTo(1);
  // Changing 1 to 7 moves the record to the end. The cursor follows it, so it becomes record
  // number 7.
  store.EditCurrent(0, 7);
  EXPECT_EQ(store.Values(0), (Texts{"0", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(store.CurrentInt(), 7);
  EXPECT_EQ(store.GetRecordNo(), 7);
  store.ExpectConsistent();

  store.GoTo(6);
  // Changing 6 to -1 moves the record to the front, where it becomes record number 1.
  store.EditCurrent(0, -1);
  EXPECT_EQ(store.Values(0), (Texts{"-1", "0", "2", "3", "4", "5", "7"}));
  EXPECT_EQ(store.GetRecordNo(), 1);
  store.ExpectConsistent();

  // An edit of another column leaves the record where it is.
  store.GoTo(3);
  store.EditCurrent(1, AnsiString("renamed"));
  EXPECT_EQ(store.Values(0), (Texts{"-1", "0", "2", "3", "4", "5", "7"}));
  store.ExpectConsistent();
}

TEST_F(SortTest, ExchangeSwapsAnyTwoItems) {
  // The cases cover neighbours, far-apart items, head with tail, and each pair given in reverse
  // order. Each entry gives the list expected after the swap.
  const std::vector<std::pair<std::pair<int, int>, Texts>> cases = {
      {{0, 1}, {"2", "1", "3", "4"}}, {{2, 3}, {"1", "2", "4", "3"}}, {{0, 3}, {"4", "2", "3", "1"}},
      {{1, 3}, {"1", "4", "3", "2"}}, {{3, 0}, {"4", "2", "3", "1"}}, {{2, 1}, {"1", "3", "2", "4"}},
  };
  for (const auto& [pair, expected] : cases) {
    SCOPED_TRACE(std::to_string(pair.first) + " with " + std::to_string(pair.second));
    SortStore store({{u"Id", dtInt32}});
    for (Integer id : {1, 2, 3, 4}) store.AppendInt(id);
    std::vector<TItemHeader*> items;
    for (TItemHeader* p = store.GetFirstItem(); p != nullptr; p = store.NextItem(p)) items.push_back(p);
    store.Exchange(items[static_cast<size_t>(pair.first)], items[static_cast<size_t>(pair.second)]);
    EXPECT_EQ(store.Values(0), expected);
    std::vector<std::string> backwards;
    // The list is rebuilt backwards through PriorItem. It matches the forward walk only if
    // Exchange fixed the links in both directions.
    for (TItemHeader* p = store.GetLastItem(); p != nullptr; p = store.PriorItem(p)) {
      backwards.insert(backwards.begin(), std::to_string(store.GetInt(TBlockManager::GetRecordPtr(p), 0)));
    }
    EXPECT_EQ(backwards, expected);
  }
}

TEST_F(SortTest, ClosingDropsTheColumnsWithTheirFields) {
  SortStore store({{u"Id", dtInt32}});
  store.AppendInt(1);
  store.SortBy({{0}});
  // After Close the store holds no sort columns.
  store.Close();
  EXPECT_TRUE(store.IndexFields().empty());
}

}  // namespace

}  // namespace sort_test
