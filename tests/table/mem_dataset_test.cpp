// The dataset adapter over the record store: call order and events, the
// edit cycle, bookmarks, record buffers, calculated fields, default values,
// other rows and sorting.
#include <gtest/gtest.h>

#include "platform/db/DataSource.h"
#include "table/Blob.h"
#include "tests/support/exception_message.h"
#include "tests/table/mem_dataset_fixture.h"

namespace {

// ID, NAME (10 characters), TAG (heap string), MEMO; rows 1 "one", 2 "two",
// 3 "three"; open on the first row with the log empty.
class MemDataSetTest : public testing::Test {
 protected:
  // The rows are added before the source, link, event handlers and CallLog are attached, so
  // nothing the setup itself does reaches the log.
  void SetUp() override {
    ds.Open();
    for (auto [id, name] : {std::pair{1, u"one"}, {2, u"two"}, {3, u"three"}}) AddRow(id, name);
    ds.First();
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    for (auto [event, name] : {std::pair{&ds.BeforeInsert, "BeforeInsert"}, {&ds.AfterInsert, "AfterInsert"},
                               {&ds.BeforeEdit, "BeforeEdit"}, {&ds.AfterEdit, "AfterEdit"},
                               {&ds.BeforePost, "BeforePost"}, {&ds.AfterPost, "AfterPost"},
                               {&ds.BeforeCancel, "BeforeCancel"}, {&ds.AfterCancel, "AfterCancel"},
                               {&ds.BeforeDelete, "BeforeDelete"}, {&ds.AfterDelete, "AfterDelete"},
                               {&ds.BeforeScroll, "BeforeScroll"}, {&ds.AfterScroll, "AfterScroll"},
                               {&ds.OnNewRecord, "OnNewRecord"}, {&ds.BeforeOpen, "BeforeOpen"},
                               {&ds.AfterOpen, "AfterOpen"}, {&ds.BeforeClose, "BeforeClose"},
                               {&ds.AfterClose, "AfterClose"}}) {
      *event = [this, name = name](TDataSet*) { log.push_back(name); };
    }
    // CallLog puts the dataset's internal steps, such as "InternalOpen" and "GetRecord(...)", into
    // the same log as the events and the link entries. The tests therefore check one interleaved
    // order.
    ds.CallLog = &log;
  }

  void AddRow(Integer id, const String& name) {
    ds.Append();
    Field(u"ID")->SetAsInteger(id);
    Field(u"NAME")->SetAsString(name);
    Field(u"TAG")->SetAsString(u"t" + name);
    ds.Post();
  }
  TField* Field(const char16_t* name) { return ds.FieldByName(name); }
  Integer Id() { return Field(u"ID")->AsInteger(); }
  // Take returns the log and empties it, so each expectation covers only the calls made since the
  // previous Take.
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  std::vector<Integer> Ids() {
    std::vector<Integer> ids;
    // ReadRow visits record numbers 1 to RecordCount. As RecNoAndReadRow shows, it moves the
    // cursor, so the caller's next step first returns to its own record.
    for (Integer r = 1; r <= ds.RecordCount(); ++r) ds.ReadRow(r, [&] { ids.push_back(Id()); });
    return ids;
  }

  FixedFormats formats;
  Log log;  // before the dataset, whose close still writes to it
  ListDataSet ds{{{u"ID", dtInt32}, {u"NAME", dtString, 10}, {u"TAG", dtExtString, 10}, {u"MEMO", dtMemo}}};
  TDataSource source;
  // The link writes to the shared log; its entries carry a "link:" prefix.
  RecordingLink link{log};
};

TEST_F(MemDataSetTest, OpenAndCloseFollowTheContract) {
  ds.Close();
  Take();
  // Reopening after Take shows the full opening sequence with no entries left over from SetUp.
  ds.Open();
  // The controls hear of the data once more after the after-open event, so
  // that what the event did shows.
  EXPECT_EQ(Take(), (Log{"BeforeOpen", "InternalOpen", "InternalFirst", "GetRecord(next)", "link:ActiveChanged",
                         "AfterOpen", "link:DataSetChanged", "link:DataSetChanged"}));
  // The store is in memory: a close drops its records.
  EXPECT_EQ(ds.RecordCount(), 0);
  ds.Close();
  EXPECT_EQ(Take(), (Log{"BeforeClose", "link:ActiveChanged", "InternalClose", "AfterClose"}));
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.FieldCount(), 0);
}

TEST_F(MemDataSetTest, InsertEditCancelAndDeleteFollowTheContract) {
  ds.Next();
  Take();
  // The cursor is on record 2, so the insert goes before it. After the post below, the ids read 1,
  // 10, 2, 3.
  ds.Insert();
  EXPECT_EQ(Take(), (Log{"link:CheckBrowseMode", "BeforeInsert", "BeforeScroll", "InternalInsert", "InternalInitRecord", "link:EditingChanged", "OnNewRecord", "AfterInsert",
                         "AfterScroll", "link:DataSetChanged"}));
  Field(u"ID")->SetAsInteger(10);
  ds.Post();
  // Post first hands the field's pending change to the link ("RecordChanged(ID)", then
  // "UpdateData") and only then raises BeforePost.
  EXPECT_EQ(Take(), (Log{"link:RecordChanged(ID)", "link:UpdateData", "link:CheckBrowseMode", "BeforePost",
                         "InternalPost", "link:EditingChanged", "GetRecord(current)", "link:DataSetChanged",
                         "AfterPost"}));
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 10, 2, 3}));
  EXPECT_EQ(Id(), 10);
  Take();

  ds.Edit();
  Field(u"NAME")->SetAsString(u"ten");
  ds.Cancel();
  // Ids() read other rows: the cursor comes back to the record first.
  EXPECT_EQ(Take(), (Log{"link:CheckBrowseMode", "BeforeEdit", "InternalSetToRecord", "InternalEdit",
                         "link:EditingChanged",
                         "link:RecordChanged()", "AfterEdit", "link:RecordChanged(NAME)", "link:CheckBrowseMode",
                         "BeforeCancel", "InternalCancel", "link:EditingChanged", "GetRecord(current)",
                         "link:DataSetChanged", "AfterCancel"}));
  // Record 10 was posted without a name, so the cancel returns NAME to null.
  EXPECT_TRUE(Field(u"NAME")->IsNull());

  ds.Delete();
  EXPECT_EQ(Take(), (Log{"link:CheckBrowseMode", "BeforeDelete", "BeforeScroll", "InternalDelete",
                         "GetRecord(current)", "link:DataSetChanged", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3}));
  // Deleting record 10 leaves the cursor on the record that followed it, 2.
  EXPECT_EQ(Id(), 2);
}

TEST_F(MemDataSetTest, BookmarksSurviveEditsOfOtherRecords) {
  ds.SetRecNo(2);
  TBookmark two = ds.GetBookmark();
  // A bookmark holds exactly the bytes of one TRecBookmark.
  ASSERT_EQ(two.size(), sizeof(TRecBookmark));
  EXPECT_TRUE(ds.BookmarkValid(two));

  ds.First();
  ds.Insert();
  Field(u"ID")->SetAsInteger(0);
  // After these steps the ids are 0, 1, 2: 0 was inserted in front, 3 was deleted, and record 0
  // was edited.
  ds.Post();
  ds.Last();
  ds.Delete();
  ds.First();
  ds.Edit();
  Field(u"NAME")->SetAsString(u"zero");
  ds.Post();
  TBookmark zero = ds.GetBookmark();

  ds.GotoBookmark(two);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(Field(u"NAME")->AsString(), u"two");
  // The bookmark still finds record 2 after the insert, delete and edit, and its record number has
  // moved from 2 to 3.
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_LT(ds.CompareBookmarks(zero, two), 0);
  EXPECT_EQ(ds.CompareBookmarks(two, ds.GetBookmark()), 0);
  // A three-byte value is not accepted as a valid bookmark.
  EXPECT_FALSE(ds.BookmarkValid(TBookmark{1, 2, 3}));
}

TEST_F(MemDataSetTest, CancelRestoresEveryKindOfValue) {
  ds.Edit();
  Field(u"NAME")->SetAsString(u"uno");
  Field(u"TAG")->SetAsString(u"heap");
  Field(u"MEMO")->SetAsString(u"memo text");
  // One cancel restores all three storage kinds: the fixed string, the heap string and the memo,
  // which was null before.
  ds.Cancel();
  EXPECT_EQ(Field(u"NAME")->AsString(), u"one");
  EXPECT_EQ(Field(u"TAG")->AsString(), u"tone");
  EXPECT_TRUE(Field(u"MEMO")->IsNull());

  ds.Edit();
  Field(u"TAG")->SetAsString(u"heap");
  Field(u"MEMO")->SetAsString(u"memo text");
  ds.Post();
  ds.Next();
  // Moving off and back rereads the record from the store, proving the posted heap string and memo
  // were kept.
  ds.Prior();
  EXPECT_EQ(Field(u"TAG")->AsString(), u"heap");
  EXPECT_EQ(Field(u"MEMO")->AsString(), u"memo text");

  ds.Append();
  Field(u"TAG")->SetAsString(u"gone");
  Field(u"MEMO")->SetAsString(u"gone too");
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Id(), 3);  // a cancelled append shows the last record
}

TEST_F(MemDataSetTest, RecordBufferLayoutAndNewRecords) {
  const Integer recordSize = ds.Data()->RecordSize();
  // With no calculated fields the buffer reads: record data, then 8 bytes of record info at
  // RecInfoOfs, then 24 bytes of bookmark area. RecBufSize is therefore recordSize + 32.
  EXPECT_EQ(ds.RecInfoOfs(), recordSize);
  EXPECT_EQ(ds.BookmarkOfs(), recordSize + 8);
  EXPECT_EQ(ds.RecBufSize(), recordSize + 8 + 24);

  const TRecInfo& current = ds.RecInfo(ds.ActiveBuf());
  EXPECT_EQ(current.RecordNumber, 1);
  EXPECT_EQ(current.BookmarkFlag, bfCurrent);
  EXPECT_EQ(current.UpdateStatus, usUnmodified);

  ds.Insert();
  const TRecInfo& fresh = ds.RecInfo(ds.ActiveBuf());
  // A record not yet posted has no number: RecordNumber and RecNo are both −1.
  EXPECT_EQ(fresh.RecordNumber, -1);
  EXPECT_EQ(fresh.UpdateStatus, usInserted);
  EXPECT_EQ(fresh.BookmarkFlag, bfInserted);
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(ds.UpdateStatus(), usInserted);
  Field(u"NAME")->SetAsString(u"new");
  // An inserted record has no old value, only the new one.
  EXPECT_TRUE(Field(u"NAME")->OldValue().IsNull());
  EXPECT_EQ(Field(u"NAME")->NewValue().AsString(), u"new");
  ds.Cancel();

  ds.Edit();
  Field(u"NAME")->SetAsString(u"uno");
  EXPECT_EQ(Field(u"NAME")->OldValue().AsString(), u"one");
  EXPECT_EQ(Field(u"NAME")->AsString(), u"uno");
  ds.Post();

  ListDataSet empty{{{u"ID", dtInt32}}};
  empty.Open();
  // An empty open dataset reports record number 0.
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(MemDataSetTest, PostOutsideAnEditReachesNoRecordSet) {
  Take();
  // In browse state Post does nothing; the log stays empty, without even BeforePost.
  ds.Post();
  EXPECT_EQ(Take(), Log{});
  ds.Edit();
  Field(u"NAME")->SetAsString(u"uno");
  ds.Post();
  Take();
  ds.Post();
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(Field(u"NAME")->AsString(), u"uno");
}

TEST_F(MemDataSetTest, DeferredPostKeepsEditingWithNewOldValues) {
  ds.Edit();
  Field(u"NAME")->SetAsString(u"first");
  ds.DeferredPost();
  // DeferredPost writes the record but stays in dsEdit, so further changes need no new Edit.
  EXPECT_EQ(ds.State(), dsEdit);
  // The old values are now those written by the deferred post.
  EXPECT_EQ(Field(u"NAME")->OldValue().AsString(), u"first");
  Field(u"NAME")->SetAsString(u"second");
  EXPECT_EQ(Field(u"NAME")->OldValue().AsString(), u"first");
  ds.Post();
  EXPECT_EQ(Field(u"NAME")->AsString(), u"second");
  EXPECT_EQ(Field(u"NAME")->OldValue().AsString(), u"second");
}

TEST_F(MemDataSetTest, RecNoAndReadRow) {
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.SetRecNo(3);
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(ds.RecNo(), 3);
  // Setting a number past RecordCount is ignored, and the cursor stays on record 3.
  ds.SetRecNo(9);  // beyond the end: the record stays
  EXPECT_EQ(Id(), 3);

  Take();
  String name;
  EXPECT_TRUE(ds.ReadRow(1, [&] { name = Field(u"NAME")->AsString(); }));
  EXPECT_EQ(name, u"one");
  // Row 4 does not exist, so ReadRow returns false and the current record is still 3.
  EXPECT_FALSE(ds.ReadRow(4, [] {}));
  EXPECT_EQ(Id(), 3);
  // The cursor was moved by the read: the next step comes back first.
  ds.Prior();
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(Take()[2], "InternalSetToRecord");
}

TEST_F(MemDataSetTest, RequiredAndReadOnlyDescriptors) {
  ListDataSet strict{{{u"ID", dtInt32, 0, 0, true}, {u"CODE", dtString, 5, 0, false, true}}};
  strict.Open();
  strict.Append();
  EXPECT_EQ(ExceptionMessage([&] { strict.Post(); }), "Field 'ID' must have a value");
  // DeferredPost enforces required fields just as Post does.
  EXPECT_EQ(ExceptionMessage([&] { strict.DeferredPost(); }), "Field 'ID' must have a value");
  // A read-only descriptor makes the field refuse a write with an exception.
  EXPECT_EQ(ExceptionMessage([&] { strict.FieldByName(u"CODE")->SetAsString(u"x"); }),
            "Field 'CODE' cannot be modified");
  strict.Cancel();

  // Without local constraints the descriptors' required flags are not taken.
  ListDataSet loose{{{u"ID", dtInt32, 0, 0, true}}};
  loose.SetLocalConstraints(false);
  loose.Open();
  // With local constraints off, the definition is not marked required, and an empty record posts.
  EXPECT_FALSE(loose.FieldDefs()[0]->Required());
  loose.Append();
  loose.Post();
  EXPECT_EQ(loose.RecordCount(), 1);
}

TEST(MemDataSetDefaults, DefaultExpressionsAreAssignedToNewRecords) {
  struct Case {
    bool oldBehavior;
    const char16_t* expression;
    const char16_t* value;
  } cases[] = {{true, u"'abc'", u"'abc'"}, {false, u"'abc'", u"abc"}, {false, u"'it''s'", u"it's"},
               {false, u"plain", u"plain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.expression));
    bool saved = DefaultExpressionOldBehavior;
    // DefaultExpressionOldBehavior is shared global state. Each case saves it and sets it back
    // after its checks.
    DefaultExpressionOldBehavior = c.oldBehavior;
    ListDataSet ds{{{u"NAME", dtString, 10, 0, false, true}}};
    ds.Open();
    ds.FieldByName(u"NAME")->SetDefaultExpression(c.expression);
    ds.Append();  // a read-only field takes its default too
    EXPECT_EQ(ds.FieldByName(u"NAME")->AsString(), c.value);
    DefaultExpressionOldBehavior = saved;
  }
}

TEST_F(MemDataSetTest, FailingNewRecordHandlerCancelsTheNewRecord) {
  ds.Next();
  ds.OnNewRecord = [this](TDataSet*) {
    Field(u"MEMO")->SetAsString(u"half made");
    throw EDatabaseError(u"no");
  };
  // The handler writes a memo and then throws. The insert is undone: the dataset is back in browse
  // state, on record 2, with three records.
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
}

// A calculated field: DOUBLE = ID * 2, and a string one.
class MemDataSetCalcFieldsTest : public testing::TestWithParam<bool> {};

// The parameter chooses who holds calculated values. With descriptors, the store has three fields
// and keeps CalcRecordSize bytes after the record. Without them, the store has only ID, and the
// dataset's own CalcFieldsSize area follows the record.
TEST_P(MemDataSetCalcFieldsTest, CalculatedFieldsWithAndWithoutDescriptors) {
  const bool withDescs = GetParam();
  ListDataSet ds{{{u"ID", dtInt32}}};
  ds.SetCreateCalcFieldDescs(withDescs);
  auto* id = new TIntegerField(&ds);
  id->SetFieldName(u"ID");
  id->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  auto* label = new TStringField(&ds);
  label->SetFieldName(u"LABEL");
  label->SetSize(8);
  label->SetFieldKind(fkCalculated);
  label->SetDataSet(&ds);
  ds.OnCalcFields = [&](TDataSet*) {
    // A fresh record has a null ID. The handler returns early, so calculated values stay null
    // until ID is set.
    if (id->IsNull()) return;
    twice->SetAsInteger(id->AsInteger() * 2);
    label->SetAsString(u"no " + id->AsString());
  };
  ds.Open();
  const Integer recordSize = ds.Data()->RecordSize();
  if (withDescs) {
    EXPECT_EQ(ds.Data()->Fields().Count(), 3);
    EXPECT_EQ(ds.RecInfoOfs(), recordSize + ds.Data()->CalcRecordSize());
  } else {
    EXPECT_EQ(ds.Data()->Fields().Count(), 1);
    EXPECT_EQ(ds.RecInfoOfs(), recordSize + ds.CalcFieldsSize());
  }
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    id->SetAsInteger(i);
    EXPECT_EQ(twice->AsInteger(), 2 * i);  // recomputed as the data field changes
    ds.Post();
  }
  ds.First();
  EXPECT_EQ(twice->AsInteger(), 2);
  EXPECT_EQ(label->AsString(), u"no 1");
  String other;
  // Reading row 3 recalculates for that row, so the label shows its ID, not the current record's.
  ds.ReadRow(3, [&] { other = label->AsString(); });
  EXPECT_EQ(other, u"no 3");

  ds.Edit();
  id->SetAsInteger(5);
  EXPECT_EQ(twice->AsInteger(), 10);
  // Old values of a calculated field: none.
  EXPECT_TRUE(twice->OldValue().IsNull());
  ds.Post();
  EXPECT_EQ(twice->AsInteger(), 10);
}

INSTANTIATE_TEST_SUITE_P(Descs, MemDataSetCalcFieldsTest, testing::Bool());

TEST(MemDataSetSort, IndexFieldNamesSortsAndKeepsTheRecord) {
  ListDataSet ds{{{u"ID", dtInt32}, {u"NAME", dtString, 10}}};
  ds.Open();
  for (auto [id, name] : {std::pair{1, u"b"}, {2, u"c"}, {3, u"a"}}) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.Post();
  }
  ds.SetRecNo(2);
  // Sorting NAME descending gives c, b, a, which is ids 2, 1, 3. The current record, id 2, stays
  // current and is now number 1.
  ds.SetIndexFieldNames(u"NAME DESC");
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(ds.RecNo(), 1);
  std::vector<Integer> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<Integer>{2, 1, 3}));

  // A faulty text leaves the order and the text as they were.
  EXPECT_EQ(ExceptionMessage([&] { ds.SetIndexFieldNames(u"NAME Id"); }), "Invalid IndexFieldNames format!");
  EXPECT_EQ(ds.IndexFieldNames(), u"NAME DESC");

  // An empty text removes the sort, and the records come back in the order they were appended.
  ds.SetIndexFieldNames(u"");
  ids.clear();
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 3}));
}

TEST_F(MemDataSetTest, GetBlobGivesTheRecordsOwnObject) {
  ds.Edit();
  Field(u"MEMO")->SetAsString(u"abc");
  TBlob* blob = ds.GetBlob(u"MEMO");
  ASSERT_NE(blob, nullptr);
  // Looking up by name or by field yields the same blob object, and it holds the 3 characters just
  // written.
  EXPECT_EQ(blob, ds.GetBlob(Field(u"MEMO")));
  EXPECT_EQ(blob->Size(), 3);
  EXPECT_EQ(ExceptionMessage([&] { ds.GetBlob(u"NAME"); }), "Field is not BLOB");
  EXPECT_EQ(ExceptionMessage([&] { ds.GetBlob(u"NOPE"); }), "Field NOPE not found");
  // A null field gives null here, where a name that matches no field throws.
  EXPECT_EQ(ds.GetBlob(static_cast<TField*>(nullptr)), nullptr);
  ds.Cancel();
}

TEST(MemDataSetPrepare, PrepareMakesDefinitionsWithoutOpening) {
  ListDataSet ds{{{u"ID", dtInt32}, {u"NAME", dtString, 10}}};
  EXPECT_FALSE(ds.Prepared());
  // CheckPrepared throws until Prepare has built the definitions, which it does without opening
  // the dataset.
  EXPECT_EQ(ExceptionMessage([&] { ds.CheckPrepared(); }), "DataSet is not prepared");
  ds.Prepare();
  EXPECT_TRUE(ds.Prepared());
  EXPECT_EQ(ds.FieldDefs().Count(), 2);
  ds.Open();
  // UnPrepare closes the open dataset and marks the definitions as not updated.
  ds.UnPrepare();
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(ds.FieldDefs().Updated());
}

}  // namespace

namespace {

// Reads the blob of store field index 3, the MEMO, straight from the store's current item. This
// bypasses the dataset's record buffer.
TBlob* StoredMemo(ListDataSet& ds) {
  TRecBuf rec = TBlockManager::GetRecordPtr(ds.Store().GetCurrentItem());
  return ds.Store().GetObject(ds.Store().Fields()[3], rec);
}

}  // namespace

// A memo posted with a new record is held in the store; an edit, even a
// cancelled one, turns it back into pieces, and a cancel keeps the old value (the cached
// updates' tests take the same road with rollback copies).
TEST_F(MemDataSetTest, PostedMemosAreHeldAndEditedLikeAnyOther) {
  ds.Append();
  Field(u"ID")->SetAsInteger(9);
  Field(u"MEMO")->SetAsString(u"first words");
  ds.Post();
  // A memo posted with a new record is held by the store's blob object.
  EXPECT_TRUE(StoredMemo(ds)->HoldsValue());
  EXPECT_EQ(Field(u"MEMO")->AsString(), u"first words");
  EXPECT_FALSE(Field(u"MEMO")->IsNull());

  ds.Edit();
  Field(u"MEMO")->SetAsString(u"second words, longer");
  // Cancelling the edit brings back the held text, not the longer one.
  ds.Cancel();
  EXPECT_EQ(Field(u"MEMO")->AsString(), u"first words");

  ds.Edit();
  Field(u"MEMO")->SetAsString(u"third");
  ds.Post();
  EXPECT_EQ(Field(u"MEMO")->AsString(), u"third");
  // After an edited post the blob no longer reports a held value, yet moving away and back still
  // reads "third" on record 9.
  EXPECT_FALSE(StoredMemo(ds)->HoldsValue());
  ds.First();
  ds.Last();
  EXPECT_EQ(Field(u"MEMO")->AsString(), u"third");
  EXPECT_EQ(Field(u"ID")->AsInteger(), 9);
}
