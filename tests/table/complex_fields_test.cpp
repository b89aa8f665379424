/*
 * Exercises the store's complex fields: extended strings and byte buffers on the string heap, blob
 * objects, and variant holders. Records are built with NewRecord and CreateComplexFields, values
 * are placed into slots by pointer, and GetRecord, EditRecord, PostRecord and CancelRecord move
 * them between a caller's buffer and the stored record. Reference counts are checked to show when
 * a value is shared between buffers, copied, kept for rollback, or released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "blob_test_helpers.h"
#include "store_fixture.h"
#include "table/Blob.h"
#include "table/CompressedBlob.h"
#include "table/VariantObject.h"

namespace {

// Returns the pointer held in the field's slot. For an extended string that is a zero-terminated
// heap string, or null when none was set.
const char* ExtString(TestStore& s, TRecBuf buf, int field) {
  return static_cast<const char*>(TData::GetSlotRef(buf + s.Fields()[field]->FOffset));
}

// Allocates a heap copy of text, puts its pointer in the slot and clears the null flag. Whatever
// pointer the slot held is replaced, so EditWithNewValues disposes the old one first.
void PutExtString(TestStore& s, TRecBuf buf, int field, const char* text) {
  TFieldDesc* d = s.Fields()[field];
  TData::SetSlotRef(buf + d->FOffset, s.StringHeap().AllocStr(text));
  s.SetNull(d, buf, false);
}

// Appends one record: id, an extended string and a memo.
void AppendRow(TestStore& s, Integer id, const char* text, const char* memo) {
  // CreateComplexFields gives the memo field its blob object before it is written. The memo is
  // written from offset 0 with strlen bytes, so no terminator is stored.
  TRecBuf buf = s.NewRecord();
  s.CreateComplexFields(buf, true);
  s.SetInt(buf, 0, id);
  PutExtString(s, buf, 1, text);
  s.GetObject(s.Fields()[2], buf)->Write(0, static_cast<Int64>(std::strlen(memo)), memo);
  s.SetNull(s.Fields()[2], buf, false);
  s.AppendRecord(buf);
}

// Reads field 2's blob as an 8-bit string and converts it to String.
String MemoOf(TestStore& s, TRecBuf buf) { return AnsiToString(s.GetObject(s.Fields()[2], buf)->AsAnsiString()); }

// Starts an edit of the current record and gives it new values.
TRecBuf EditWithNewValues(TestStore& s) {
  // GetRecord copies the current record into the new buffer, and EditRecord starts the edit on it.
  // The returned buffer must then go to CancelRecord or PostRecord.
  TRecBuf edit = s.NewRecord();
  s.GetRecord(edit);
  s.EditRecord(edit);
  // The old name's heap string is disposed before PutExtString replaces its pointer.
  s.StringHeap().DisposeBuf(TData::GetSlotRef(edit + s.Fields()[1]->FOffset));
  PutExtString(s, edit, 1, "new");
  s.GetObject(s.Fields()[2], edit)->SetAsAnsiString("new memo");
  return edit;
}

}  // namespace

// After CancelRecord a fresh read still shows both old values, so the edited name and memo never
// reached the stored record.
TEST(ComplexFields, EditThenCancelKeepsTheStoredValues) {
  TestStore s({{u"id", dtInt32}, {u"name", dtExtString}, {u"note", dtMemo}});
  AppendRow(s, 1, "old", "old memo");
  s.CancelRecord(EditWithNewValues(s));

  TRecBuf now = s.NewRecord();
  s.GetRecord(now);
  EXPECT_STREQ(ExtString(s, now, 1), "old");
  EXPECT_EQ(MemoOf(s, now), u"old memo");
}

TEST(ComplexFields, EditThenPostReplacesTheValues) {
  TestStore s({{u"id", dtInt32}, {u"name", dtExtString}, {u"note", dtMemo}});
  AppendRow(s, 1, "old", "old memo");
  TRecBuf edit = EditWithNewValues(s);
  TBlob* memo = s.GetObject(s.Fields()[2], edit);
  // While the edit is open, the memo blob can still roll back to its old contents.
  EXPECT_TRUE(memo->CanRollback());
  s.PostRecord(edit);
  EXPECT_FALSE(memo->CanRollback());  // posting drops the old contents

  TRecBuf now = s.NewRecord();
  s.GetRecord(now);
  EXPECT_STREQ(ExtString(s, now, 1), "new");
  EXPECT_EQ(MemoOf(s, now), u"new memo");
}

TEST(ComplexFields, BlobNullRules) {
  TestStore s({{u"id", dtInt32}, {u"name", dtExtString}, {u"note", dtMemo}});
  AppendRow(s, 1, "a", "text");
  TRecBuf buf = s.NewRecord();
  s.GetRecord(buf);
  TFieldDesc* note = s.Fields()[2];
  // A blob that holds data is never null, whatever its flag says.
  *s.NullIndicator(note, buf) = 1;
  // GetNull also resets the indicator to 0, as the next check shows.
  EXPECT_FALSE(s.GetNull(note, buf));
  EXPECT_EQ(*s.NullIndicator(note, buf), 0);
  // Setting the field null clears the blob.
  s.SetNull(note, buf, true);
  EXPECT_TRUE(s.GetNull(note, buf));
  EXPECT_EQ(s.GetObject(note, buf)->Size(), 0);
  // Field 0 is an integer and has no object, so GetObject throws.
  EXPECT_THROW(s.GetObject(s.Fields()[0], buf), Exception);
}

TEST(ComplexFields, VariantHoldersAreCopiedNotShared) {
  TestStore s({{u"v", dtVariant}});
  TRecBuf a = s.NewRecord();
  TRecBuf b = s.NewRecord();
  s.CreateComplexFields(a, true);
  s.CreateComplexFields(b, true);
  TFieldDesc* d = s.Fields()[0];
  auto* va = static_cast<TVariantObject*>(s.InternalGetObject(d, a));
  va->SetValue(Variant(Integer(42)));
  // CopyComplexField gives b its own holder with the same value, rather than a second reference to
  // a's holder.
  s.CopyComplexField(a, b, d);
  auto* vb = static_cast<TVariantObject*>(s.InternalGetObject(d, b));
  EXPECT_NE(va, vb);
  EXPECT_EQ(vb->Value().AsInteger(), 42);
  s.FreeComplexFields(a, true);
  s.FreeComplexFields(b, true);
  // After freeing with true, a's variant slot is cleared to null.
  EXPECT_EQ(TData::GetSlotRef(a + d->FOffset), nullptr);
}

TEST(ComplexFields, ClosingReleasesEveryValue) {
  // Run under the sanitizer build, this fails on any leaked blob, heap string
  // or rollback copy, including large heap strings that the heap's Clear
  // leaves to their owners.
  TestStore s({{u"id", dtInt32}, {u"name", dtExtString}, {u"note", dtMemo}});
  std::string big(5000, 'x');
  // Rows with i % 7 == 0 get the 5000-byte name: i = 0, 7, ..., 56, which is 9 of the 60 rows. The
  // other rows get "short".
  for (int i = 0; i < 60; ++i) AppendRow(s, i, i % 7 == 0 ? big.c_str() : "short", "memo");
  // With cached updates on, posting the edit keeps a rollback copy of the record, which the check
  // below confirms exists before Close.
  s.FCachedUpdates = true;
  s.SetRecordNo(3);
  TRecBuf edit = s.NewRecord();
  s.GetRecord(edit);
  s.EditRecord(edit);
  s.GetObject(s.Fields()[2], edit)->SetAsAnsiString("changed");
  s.PostRecord(edit);
  EXPECT_NE(s.RollbackOf(s.GetCurrentItem()), nullptr);
  s.SetRecordNo(5);
  s.DeleteRecord();
  s.Close();
  // After Close the store reports no records.
  EXPECT_EQ(s.GetRecordCount(), 0);
}

TEST(ComplexFields, CachedUpdateKeepsTheOldBlobInTheRollbackRecord) {
  TestStore s({{u"id", dtInt32}, {u"name", dtExtString}, {u"note", dtMemo}});
  AppendRow(s, 1, "a", "before");
  s.FCachedUpdates = true;
  TRecBuf edit = s.NewRecord();
  s.GetRecord(edit);
  s.EditRecord(edit);
  s.GetObject(s.Fields()[2], edit)->SetAsAnsiString("after");
  s.PostRecord(edit);
  TItemHeader* item = s.GetCurrentItem();
  ASSERT_NE(s.RollbackOf(item), nullptr);
  EXPECT_EQ(item->Status, isUpdated);
  // The rollback item's record buffer still holds the memo as it was before the post.
  TRecBuf old = TBlockManager::GetRecordPtr(s.RollbackOf(item));
  EXPECT_EQ(MemoOf(s, old), u"before");

  // Reverting gives the record its old contents back.
  s.RemoveItemFromCache(item);
  // The item is taken out of the cache first. RevertItem then restores the rollback copy, leaves
  // the status unmodified and drops the rollback.
  s.RevertItem(item);
  TRecBuf now = s.NewRecord();
  s.GetRecord(now);
  EXPECT_EQ(MemoOf(s, now), u"before");
  EXPECT_EQ(item->Status, isUnmodified);
  EXPECT_EQ(s.RollbackOf(item), nullptr);
}

TEST(ComplexFields, SharedReferencesAreReleasedOneAtATime) {
  TestStore s({{u"name", dtExtString}, {u"bytes", dtExtVarBytes}, {u"note", dtWideMemo}});
  TFieldDesc* name = s.Fields()[0];
  TFieldDesc* bytes = s.Fields()[1];
  TRecBuf a = s.NewRecord();
  s.CreateComplexFields(a, true);
  TBlob* note = s.GetObject(s.Fields()[2], a);
  EXPECT_TRUE(note->IsUnicode());
  EXPECT_TRUE(note->RollbackEnabled());
  EXPECT_EQ(ExtString(s, a, 0), nullptr);
  PutExtString(s, a, 0, "shared");
  // A five-byte buffer from the string heap is placed directly in the var-bytes slot.
  void* varBytes = s.StringHeap().NewBuf(5);
  std::memcpy(varBytes, "\x03\x00xyz", 5);
  TData::SetSlotRef(a + bytes->FOffset, varBytes);

  // A second buffer takes references to the same values.
  TRecBuf b = s.NewRecord();
  // The raw copy duplicates only the pointers. AddRefComplexFields(b, false) then counts b's
  // references, raising the memo and the name string to 2 each.
  std::memcpy(b, a, static_cast<size_t>(s.RecordSize()));
  s.AddRefComplexFields(b, false);
  EXPECT_EQ(note->RefCount(), 2);
  EXPECT_EQ(TStringHeap::RefCount(ExtString(s, a, 0)), 2);
  // Freeing b drops one reference to each value. The counts fall back to 1, and since b did not
  // hold the last reference its name slot keeps the pointer.
  s.FreeComplexFields(b, true);
  EXPECT_EQ(note->RefCount(), 1);
  EXPECT_EQ(ExtString(s, b, 0), ExtString(s, a, 0));  // not the last reference: the slot keeps it
  EXPECT_STREQ(ExtString(s, a, 0), "shared");

  // Copies are the buffer's own.
  s.CopyComplexFields(a, b, false);
  EXPECT_NE(ExtString(s, b, 0), ExtString(s, a, 0));
  EXPECT_STREQ(ExtString(s, b, 0), "shared");
  void* copied = TData::GetSlotRef(b + bytes->FOffset);
  EXPECT_NE(copied, varBytes);
  EXPECT_EQ(std::memcmp(copied, varBytes, 5), 0);
  // Freeing b's own copies leaves both of its slots null.
  s.FreeComplexFields(b, false);
  EXPECT_EQ(ExtString(s, b, 0), nullptr);
  EXPECT_EQ(TData::GetSlotRef(b + bytes->FOffset), nullptr);

  s.FreeComplexFields(a, true);
  for (TFieldDesc* d : {name, bytes, s.Fields()[2]}) EXPECT_EQ(TData::GetSlotRef(a + d->FOffset), nullptr);

  // A buffer without values can be given fresh objects.
  TRecBuf c = s.NewRecord();
  // On a buffer with empty slots, AddRefComplexFields with true creates a fresh blob with one
  // reference but leaves the string slot null.
  s.AddRefComplexFields(c, true);
  EXPECT_EQ(ExtString(s, c, 0), nullptr);
  EXPECT_EQ(s.GetObject(s.Fields()[2], c)->RefCount(), 1);
  s.FreeComplexFields(c, true);
}

// A blob value written whole into a new record moves into a held blob when
// the store takes the record; every other blob stays the object it is. The
// value, its null state and the caller's buffer's view of it are the same
// either way.
TEST(ComplexFields, AddedBlobsHoldShortValuesWrittenWhole) {
  // Text with non-ASCII letters and a character that takes two UTF-16 units. wideBytes is its raw
  // UTF-16 bytes, two per unit.
  const std::u16string wide = u"Grüße €\U0001D11E";
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
  // 40 bytes that begin with the compressed-blob header marker but are not compressed data. The
  // case expects such a value not to be held.
  std::string fakeHeader(40, 'x');
  std::memcpy(fakeHeader.data(), CCompressBlobHeaderGuid, CCompressBlobHeaderGuidSize);
  const std::string repeated(1000, 'a');
  struct Case {
    const char* name;
    int field;                                   // 1 memo, 2 wide memo, 3 binary
    std::function<void(TCompressedBlob&)> fill;  // on the new record's blob
    std::string value;
    bool isNull;
    bool held;
  };
  // Makes a fill function that writes a copy of bytes from offset 0 of the blob.
  auto write = [](const std::string& bytes) {
    return [bytes](TCompressedBlob& b) { b.Write(0, static_cast<Int64>(bytes.size()), bytes.data()); };
  };
  // A value of exactly MaxHeldBlobSize bytes is held, and one more byte is not.
  const std::string atLimit(MaxHeldBlobSize, 'L');
  const std::string pastLimit(MaxHeldBlobSize + 1, 'P');
  const Case cases[] = {
      {"never written", 1, [](TCompressedBlob&) {}, "", true, true},
      {"written empty", 1, write(""), "", false, true},
      {"short memo", 1, write("Delivered on time; invoice 17 paid."), "Delivered on time; invoice 17 paid.", false,
       true},
      {"multi-byte wide memo", 2, write(wideBytes), wideBytes, false, true},
      {"binary at the held limit", 3, write(atLimit), atLimit, false, true},
      {"binary past the held limit", 3, write(pastLimit), pastLimit, false, false},
      {"bytes that begin like a compressed value", 3, write(fakeHeader), fakeHeader, false, false},
      {"compressed", 1,
       [&](TCompressedBlob& b) {
         write(repeated)(b);
         b.SetCompressed(true);
       },
       repeated, false, false},
      {"two pieces", 1,
       [](TCompressedBlob& b) {
         b.SetPieceSize(16);
         b.Write(0, 20, "twenty bytes, split!");
         b.SetPieceSize(DefaultPieceSize);
       },
       "twenty bytes, split!", false, false},
      {"written, then cut", 1,
       [](TCompressedBlob& b) {
         b.Write(0, 9, "cut here.");
         b.Truncate(3);
       },
       "cut", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s({{u"id", dtInt32}, {u"note", dtMemo}, {u"wide", dtWideMemo}, {u"data", dtBlob}});
    TFieldDesc* field = s.Fields()[c.field];
    TRecBuf buf = s.NewRecord();
    s.CreateComplexFields(buf, true);
    s.SetInt(buf, 0, 1);
    auto* blob = static_cast<TCompressedBlob*>(s.GetObject(field, buf));
    c.fill(*blob);
    // A never-written blob is left with its null flag set. Every other case clears the flag before
    // the store takes the record.
    if (!c.isNull) s.SetNull(field, buf, false);
    s.AppendRecord(buf);

    TRecBuf stored = s.NewRecord();
    s.GetRecord(stored);
    TBlob* kept = s.GetObject(field, stored);
    // After AppendRecord, the caller's buffer refers to the same blob object as the stored record.
    EXPECT_EQ(kept, s.GetObject(field, buf));  // the caller's buffer follows
    EXPECT_EQ(kept->HoldsValue(), c.held);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(ReadAll(*kept), c.value);
    EXPECT_EQ(kept->IsNull(), c.isNull);
    EXPECT_EQ(s.GetNull(field, stored), c.isNull);
    EXPECT_TRUE(kept->RollbackEnabled());
    // Only the "compressed" case expects the stored blob to report Compressed().
    EXPECT_EQ(static_cast<TCompressedBlob*>(kept)->Compressed(), std::string(c.name) == "compressed");
  }

  // A blob someone else holds a reference to stays that blob.
  TestStore s({{u"id", dtInt32}, {u"note", dtMemo}});
  TRecBuf buf = s.NewRecord();
  s.CreateComplexFields(buf, true);
  TBlob* blob = s.GetObject(s.Fields()[1], buf);
  blob->SetAsAnsiString("shared");
  // other and the extra AddRef give the blob a reference outside the record. Because of that,
  // appending does not move the value into a held blob: the record keeps this same object and
  // HoldsValue stays false.
  TSharedRef<TBlob> other(blob);
  blob->AddRef();
  s.AppendRecord(buf);
  s.GetRecord(buf);
  EXPECT_EQ(s.GetObject(s.Fields()[1], buf), other.get());
  EXPECT_FALSE(other->HoldsValue());
}
