/*
 * Tests TBlob directly: how it spreads a value over a doubly linked list of pieces, each with a
 * capacity (Size) and a count of bytes in use (Used). Reads, writes, truncation and resizing must
 * honour that layout. Further groups cover defragmenting, compressing and handing pieces to
 * another data object, and the checks on piece operations. Others cover the rollback copy and its
 * view, sharing data through Clone against copying through Assign, and text conversion with
 * position mapping between code pages. The file closes with CR/LF conversion across piece
 * boundaries and loading and saving through streams and files. Most checks state the exact piece
 * layout, so a change in allocation policy shows up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/Blob.h"
#include "table/BlobData.h"

#include "blob_test_helpers.h"

namespace blob_test {

namespace {

using Blob = TSharedRef<TBlob>;

std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// (capacity, used) of each piece in list order.
std::vector<std::pair<Integer, Integer>> Layout(TBlob& blob) {
  std::vector<std::pair<Integer, Integer>> out;
  // Walks the list from FirstPiece through Next, recording each piece's capacity and the bytes it
  // holds.
  for (PPieceHeader p = blob.FirstPiece(); p != nullptr; p = p->Next) out.emplace_back(p->Size, p->Used);
  return out;
}

// Appends a piece of the given capacity holding text.
void AddPiece(TBlob& blob, Integer capacity, std::string_view text) {
  // Allocates a piece of exactly `capacity` bytes, copies the text in and links it last. The text
  // must fit the capacity, since nothing here checks it.
  PPieceHeader piece;
  TBlob::AllocPiece(piece, capacity);
  std::memcpy(PieceData(piece), text.data(), text.size());
  piece->Used = static_cast<Integer>(text.size());
  blob.AppendPiece(piece);
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // A fixed byte sequence that changes along the value, so a byte copied to a wrong offset changes
  // the comparison.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(BlobData, LargeWriteFillsWholePieces) {
  Blob blob(new TBlob(false));
  std::string data = Pattern(200000);
  blob->Write(0, static_cast<Int64>(data.size()), data.data());
  using L = std::vector<std::pair<Integer, Integer>>;
  // 200000 bytes fill three pieces of 65514, which is 196542 bytes, and leave 3458 for a fourth
  // piece. That piece is allocated with full capacity even though it is only partly used.
  EXPECT_EQ(Layout(*blob), (L{{65514, 65514}, {65514, 65514}, {65514, 65514}, {65514, 3458}}));
  EXPECT_EQ(ReadAll(*blob), data);

  // A small write allocates only what it needs, and later ones append in place.
  Blob small(new TBlob(false));
  small->Write(0, 3, "abc");
  // The first piece is full, so the appended 2 bytes get a new piece of exactly 2.
  small->Write(99, 2, "de");  // beyond the end: appended, no gap
  EXPECT_EQ(Layout(*small), (L{{3, 3}, {2, 2}}));
  EXPECT_EQ(ReadAll(*small), "abcde");
}

TEST(BlobData, OverwriteSkipsSpareRoomInFrontOfData) {
  Blob blob(new TBlob(false));
  AddPiece(*blob, 10, "01234");
  AddPiece(*blob, 10, "abcdefghij");
  // Offset 5 is the end of the first piece's data, and that piece still has 5 spare bytes. The
  // write must still land in the second piece's data, replacing "abc" there, and leave the layout
  // unchanged.
  blob->Write(5, 3, "XYZ");
  EXPECT_EQ(ReadAll(*blob), "01234XYZdefghij");
  using L = std::vector<std::pair<Integer, Integer>>;
  EXPECT_EQ(Layout(*blob), (L{{10, 5}, {10, 10}}));

  // Appending goes into the last piece with data, then into a new piece.
  blob->Write(15, 2, "!?");
  EXPECT_EQ(ReadAll(*blob), "01234XYZdefghij!?");
  EXPECT_EQ(Layout(*blob), (L{{10, 5}, {10, 10}, {2, 2}}));
}

TEST(BlobData, TruncateKeepsCapacityForLaterWrites) {
  Blob blob(new TBlob(false));
  std::string data = Pattern(100);
  blob->Write(0, 100, data.data());
  // Truncating lowers Used but keeps the 100-byte capacity. The 50-byte write that follows
  // therefore fits without a new piece.
  blob->Truncate(10);
  using L = std::vector<std::pair<Integer, Integer>>;
  EXPECT_EQ(Layout(*blob), (L{{100, 10}}));
  std::string more(50, 'm');
  blob->Write(10, 50, more.data());
  EXPECT_EQ(Layout(*blob), (L{{100, 60}}));
  EXPECT_EQ(ReadAll(*blob), data.substr(0, 10) + more);

  // Emptied pieces after the last data are filled before anything new.
  Blob two(new TBlob(false));
  AddPiece(*two, 10, "0123456789");
  AddPiece(*two, 10, "abcdefghij");
  two->Truncate(5);
  EXPECT_EQ(Layout(*two), (L{{10, 5}, {10, 0}}));
  // The 12 bytes fill the first piece's 5 spare bytes, then 7 bytes of the emptied second piece.
  // No new piece is allocated.
  two->Write(5, 12, "ABCDEFGHIJKL");
  EXPECT_EQ(Layout(*two), (L{{10, 10}, {10, 7}}));
  EXPECT_EQ(ReadAll(*two), "01234ABCDEFGHIJKL");

  // SetSize extends with zeros and cuts back.
  two->SetSize(20);
  // 17 bytes of data grow to 20, so 3 zero bytes are added.
  EXPECT_EQ(ReadAll(*two), std::string("01234ABCDEFGHIJKL\0\0\0", 20));
  two->SetSize(3);
  EXPECT_EQ(ReadAll(*two), "012");
}

TEST(BlobData, ReadClipsToTheValue) {
  Blob blob(new TBlob(false));
  // A 7-byte value with an empty piece in the middle. The read at 3 must cross that piece, a count
  // of 0 reads to the end, and any position at or past 7 gives nothing.
  AddPiece(*blob, 8, "abc");
  AddPiece(*blob, 4, "");
  AddPiece(*blob, 4, "defg");
  struct Case { Int64 position, count; std::string expected; };
  const Case cases[] = {
      {0, 0, "abcdefg"}, {2, 3, "cde"}, {3, 0, "defg"}, {5, 100, "fg"}, {7, 0, ""}, {8, 1, ""}, {1000, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    char buf[16] = {};
    Int64 n = blob->Read(c.position, c.count, buf);
    EXPECT_EQ(Bytes(buf, static_cast<size_t>(n)), c.expected);
  }
  Blob none(new TBlob(false));
  char buf[1];
  // An empty blob with no pieces reads 0 bytes.
  EXPECT_EQ(none->Read(0, 0, buf), 0);
}

TEST(BlobData, NullAndEmpty) {
  Blob blob(new TBlob(false));
  EXPECT_TRUE(blob->IsNull());
  EXPECT_TRUE(blob->IsEmpty());
  // Each way of storing an empty value makes the blob non-null but empty. Clear then makes it null
  // again for the next write.
  const std::function<void(TBlob&)> emptyWrites[] = {
      [](TBlob& b) { b.SetAsString(u""); },
      [](TBlob& b) { b.SetAsAnsiString(""); },
      [](TBlob& b) { b.SetAsBytes({}); },
      [](TBlob& b) { b.Write(0, 0, nullptr); },
  };
  for (const auto& write : emptyWrites) {
    write(*blob);
    EXPECT_FALSE(blob->IsNull());
    EXPECT_TRUE(blob->IsEmpty());
    blob->Clear();
    EXPECT_TRUE(blob->IsNull());
  }
}

TEST(BlobData, DefragCompressAndCopy) {
  // 17 bytes over five pieces, one of them empty, with spare room in several.
  auto build = [](TBlob& blob) {
    AddPiece(blob, 10, "ab");
    AddPiece(blob, 5, "");
    AddPiece(blob, 10, "cdefghi");
    AddPiece(blob, 3, "jkl");
    AddPiece(blob, 20, "mnopq");
  };
  using L = std::vector<std::pair<Integer, Integer>>;
  {
    Blob blob(new TBlob(false));
    build(*blob);
    // Defrag(0) joins everything into one piece of 17. Defrag(6) cuts pieces of at most 6 bytes:
    // 6, 6 and 5.
    blob->Defrag(0);
    EXPECT_EQ(Layout(*blob), (L{{17, 17}}));
    EXPECT_EQ(ReadAll(*blob), "abcdefghijklmnopq");
  }
  {
    Blob blob(new TBlob(false));
    build(*blob);
    blob->Defrag(6);
    EXPECT_EQ(Layout(*blob), (L{{6, 6}, {6, 6}, {5, 5}}));
    EXPECT_EQ(ReadAll(*blob), "abcdefghijklmnopq");
  }
  {
    Blob blob(new TBlob(false));
    build(*blob);
    // Compress drops the empty piece and shrinks each piece to its Used bytes, keeping the piece
    // boundaries.
    blob->Compress();
    EXPECT_EQ(Layout(*blob), (L{{2, 2}, {7, 7}, {3, 3}, {5, 5}}));
    EXPECT_EQ(ReadAll(*blob), "abcdefghijklmnopq");
  }
  {
    // CopyTo hands the pieces over and continues with one copy.
    Blob blob(new TBlob(false));
    build(*blob);
    PPieceHeader first = blob->FirstPiece();
    TSharedRef<TCRBlobData> dest(new TCRBlobData);
    // Afterwards the original pieces belong to dest: the same first piece, with its Blob
    // back-pointer now dest. The source goes on with a single 17-byte copy.
    blob->GetData()->CopyTo(dest.get());
    EXPECT_EQ(dest->FirstPiece(), first);
    EXPECT_EQ(first->Blob, dest.get());
    EXPECT_EQ(Layout(*blob), (L{{17, 17}}));
    EXPECT_EQ(dest->GetSize(), 17);
    EXPECT_FALSE(dest->IsNull());
  }
}

TEST(BlobData, PieceOperationsCheckTheirArguments) {
  PPieceHeader piece = nullptr;
  // A zero capacity is refused by assertion.
  EXPECT_THROW(TBlob::AllocPiece(piece, 0), EAssertionFailed);

  Blob a(new TBlob(false));
  Blob b(new TBlob(false));
  AddPiece(*a, 4, "abcd");
  // A piece that belongs to blob a cannot be deleted from or appended to blob b.
  EXPECT_THROW(b->DeletePiece(a->FirstPiece()), EAssertionFailed);
  EXPECT_THROW(b->AppendPiece(a->FirstPiece()), EAssertionFailed);

  // Reallocating a piece in the middle keeps the list intact.
  AddPiece(*a, 4, "efgh");
  AddPiece(*a, 4, "ijkl");
  PPieceHeader middle = a->FirstPiece()->Next;
  // Growing the middle piece to 1000 bytes must keep its neighbours' Next and Prev links pointing
  // at it.
  a->ReallocPiece(middle, 1000);
  EXPECT_EQ(a->FirstPiece()->Next, middle);
  EXPECT_EQ(middle->Next->Prev, middle);
  EXPECT_EQ(ReadAll(*a), "abcdefghijkl");
  // Shrinking to 2 keeps "ef" and drops "gh". Size 0 deletes the piece and sets the caller's
  // pointer to null.
  a->ReallocPiece(middle, 2);
  EXPECT_EQ(ReadAll(*a), "abcdefijkl");
  a->ReallocPiece(middle, 0);
  EXPECT_EQ(middle, nullptr);
  EXPECT_EQ(ReadAll(*a), "abcdijkl");
}

TEST(BlobRollback, CancelCommitAndUseRollback) {
  Blob blob(new TBlob(false));
  blob->SetAsAnsiString("old");
  // Before EnableRollback there is no cached mode, so an explicit save is refused.
  ExpectMessage([&] { blob->SaveToRollback(); }, u"Blob must be in cached mode");
  blob->EnableRollback();
  EXPECT_TRUE(blob->RollbackEnabled());
  EXPECT_FALSE(blob->CanRollback());

  // The first change after enabling saves "old". The second must not overwrite that copy with
  // "new".
  blob->Write(0, 3, "new");
  blob->Write(3, 1, "!");  // later changes keep the first copy
  EXPECT_TRUE(blob->CanRollback());
  EXPECT_EQ(blob->AsAnsiString(), "new!");
  blob->SetUseRollback(true);
  EXPECT_TRUE(blob->UseRollback());
  EXPECT_EQ(blob->AsAnsiString(), "old");
  {
    // Clone(true, false) copies from the rollback copy, and Clone(false, true) from the current
    // value.
    TSharedRef<TBlob> fromRollback(blob->Clone(true, false));
    TSharedRef<TBlob> current(blob->Clone(false, true));
    EXPECT_EQ(fromRollback->AsAnsiString(), "old");
    EXPECT_EQ(current->AsAnsiString(), "new!");
    // While the rollback view is on, SetData fails an assertion.
    EXPECT_THROW(blob->SetData(current->GetData()), EAssertionFailed);
  }
  blob->SetUseRollback(false);
  EXPECT_EQ(blob->AsAnsiString(), "new!");

  // Cancel restores "old" and drops the copy. A following change starts a new copy.
  blob->Cancel();
  EXPECT_FALSE(blob->CanRollback());
  EXPECT_EQ(blob->AsAnsiString(), "old");

  // Commit discards the copy taken by Truncate, so the later Cancel leaves "o".
  blob->Truncate(1);
  blob->Commit();
  EXPECT_FALSE(blob->CanRollback());
  blob->Cancel();  // nothing to restore
  EXPECT_EQ(blob->AsAnsiString(), "o");

  // Clearing a value is a change too; Cancel brings back the non-null value.
  blob->Clear();
  EXPECT_TRUE(blob->IsNull());
  blob->Cancel();
  EXPECT_FALSE(blob->IsNull());
  EXPECT_EQ(blob->AsAnsiString(), "o");

  // A null value's rollback copy is null again after Cancel.
  Blob fresh(new TBlob(false));
  fresh->EnableRollback();
  fresh->SetAsAnsiString("x");
  fresh->Cancel();
  EXPECT_TRUE(fresh->IsNull());

  // Cancel while the rollback view is on leaves no dangling view.
  fresh->SetAsAnsiString("y");
  fresh->SetUseRollback(true);
  fresh->Cancel();
  EXPECT_FALSE(fresh->UseRollback());
  EXPECT_TRUE(fresh->IsNull());
}

// A plain Clone shares the data object, raising its reference count to 2. Clone(false, false)
// gives a null blob of the same kind.
TEST(BlobClone, SharesDataAndCopiesOnAssign) {
  Blob blob(new TBlob(true));
  blob->SetAsWideString(u"šum");
  TSharedRef<TBlob> clone(blob->Clone());
  EXPECT_TRUE(clone->IsUnicode());
  EXPECT_EQ(clone->GetData(), blob->GetData());
  EXPECT_EQ(blob->GetData()->RefCount(), 2);
  TSharedRef<TBlob> empty(blob->Clone(false, false));
  EXPECT_TRUE(empty->IsNull());

  Blob copy(new TBlob(false));
  std::string data = Pattern(150000);
  Blob big(new TBlob(false));
  big->Write(0, static_cast<Int64>(data.size()), data.data());
  // Assign copies into the blob's own data rather than sharing it, and takes the source's
  // IsUnicode.
  copy->Assign(big.get());
  EXPECT_EQ(ReadAll(*copy), data);
  EXPECT_NE(copy->GetData(), big->GetData());
  copy->Assign(blob.get());
  EXPECT_TRUE(copy->IsUnicode());
  EXPECT_EQ(copy->AsWideString(), u"šum");

  // Assigning from a blob that shares the data keeps the value.
  clone->Assign(blob.get());
  blob->Assign(blob.get());
  EXPECT_EQ(blob->AsWideString(), u"šum");
}

TEST(BlobText, ConversionsAndIsUnicode) {
  CodePageScope codePage(1250);
  Blob ansi(new TBlob(false));
  // Through code page 1250 the three characters take one byte each. GetSizeUni counts them as 6
  // UTF-16 bytes, and UTF-16 position 4 maps to 8-bit position 2.
  ansi->SetAsWideString(u"čas");  // stored in code page 1250
  EXPECT_EQ(ansi->AsAnsiString(), "\xE8" "as");
  EXPECT_EQ(ansi->AsString(), u"čas");
  EXPECT_EQ(ansi->AsBytes(), (std::vector<Byte>{0xE8, 'a', 's'}));
  EXPECT_EQ(ansi->GetSizeUni(), 6);
  EXPECT_EQ(ansi->TranslatePositionToUni(4), 2);
  // GetSizeAnsi is for a UTF-16 blob only, so an 8-bit blob fails an assertion.
  EXPECT_THROW(ansi->GetSizeAnsi(), EAssertionFailed);

  Blob wide(new TBlob(true));
  wide->SetAsAnsiString("\xE8" "as");
  EXPECT_EQ(wide->AsWideString(), u"čas");
  EXPECT_EQ(wide->Size(), 6);
  // The wide blob holds 6 bytes, or 3 in 8-bit text, and 8-bit position 2 maps to UTF-16 byte 4.
  EXPECT_EQ(wide->GetSizeAnsi(), 3);
  EXPECT_EQ(wide->TranslatePositionToAnsi(2), 4);

  // An odd byte count still reads back as whole units.
  Blob odd(new TBlob(true));
  odd->Write(0, 3, "a\0b");
  EXPECT_EQ(odd->AsWideString(), u"ab");

  Blob blob(new TBlob(false));
  // The encoding may change while the blob is empty. Once it holds a byte, only a change to a
  // different value is refused.
  blob->SetIsUnicode(true);
  EXPECT_TRUE(blob->IsUnicode());
  blob->Write(0, 1, "x");
  ExpectMessage([&] { blob->SetIsUnicode(false); }, u"Cannot change IsUnicode if Size > 0");
  blob->SetIsUnicode(true);  // unchanged: allowed
}

TEST(BlobText, MultiByteCodePagePositions) {
  CodePageScope codePage(932);

  // "a", HIRAGANA A (two bytes in code page 932), "b".
  Blob ansi(new TBlob(false));
  // The two-byte character sits at the end of the first piece, so GetSizeUni must count characters
  // rather than bytes: 4 bytes are 3 characters, 6 UTF-16 bytes.
  AddPiece(*ansi, 3, "a\x82\xA0");
  AddPiece(*ansi, 1, "b");
  EXPECT_EQ(ansi->GetSizeUni(), 6);
  // Each pair maps UTF-16 bytes to 8-bit bytes. 2 is after "a", so 1; 4 is after the two-byte
  // character, so 3; 6 is the end, so 4. Position 3 splits a unit and 8 lies past the end, so both
  // are refused.
  const std::pair<Int64, Int64> toUni[] = {{0, 0}, {2, 1}, {4, 3}, {6, 4}};
  for (auto [uni, expected] : toUni) {
    SCOPED_TRACE(uni);
    EXPECT_EQ(ansi->TranslatePositionToUni(uni), expected);
  }
  ExpectMessage([&] { ansi->TranslatePositionToUni(3); }, u"Invalid BLOB position");
  ExpectMessage([&] { ansi->TranslatePositionToUni(8); }, u"Invalid BLOB position");

  Blob wide(new TBlob(true));
  wide->SetAsWideString(u"a\u3042b");
  EXPECT_EQ(wide->GetSizeAnsi(), 4);
  // 8-bit offsets 1, 3 and 4 fall after "a", the two-byte character and "b", giving 2, 4 and 6.
  // Offset 2 is inside the character and 5 is past the end.
  const std::pair<Int64, Int64> toAnsi[] = {{0, 0}, {1, 2}, {3, 4}, {4, 6}};
  for (auto [a, expected] : toAnsi) {
    SCOPED_TRACE(a);
    EXPECT_EQ(wide->TranslatePositionToAnsi(a), expected);
  }
  ExpectMessage([&] { wide->TranslatePositionToAnsi(2); }, u"Invalid BLOB position");
  ExpectMessage([&] { wide->TranslatePositionToAnsi(5); }, u"Invalid BLOB position");
}

// Converts text held as pieces cut at the given byte offsets.
std::string ConvertSplit(const std::string& text, const std::vector<size_t>& cuts, bool unicode, bool add) {
  // The cuts must be ascending, as every split built below is. An equal pair makes an empty piece,
  // whose capacity is raised to 1 because AllocPiece refuses 0.
  Blob blob(new TBlob(unicode));
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(text.size());
  for (size_t end : ends) {
    AddPiece(*blob, static_cast<Integer>(std::max<size_t>(end - from, 1)), text.substr(from, end - from));
    from = end;
  }
  if (add) blob->AddCR(); else blob->RemoveCR();
  return ReadAll(*blob);
}

std::string Utf16(std::string_view ascii) {
  // Appends a zero after each byte, which is the UTF-16LE form only for ASCII text.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(BlobText, LineEndsAcrossPieceBoundaries) {
  struct Case { std::string text, added, removed, addedUnicode; };
  // AddCR gives every LF a CR unless one already precedes it, and RemoveCR turns each CR LF into
  // LF. Lone CRs stay in both. In "\r\r\n\n" only the second CR belongs to a pair, so removal
  // gives "\r\n\n".
  const Case cases[] = {
      {"a\nb", "a\r\nb", "a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb", "a\nb", "a\r\nb"},
      {"a\rb", "a\rb", "a\rb", "a\rb"},
      {"\n\n", "\r\n\r\n", "\n\n", "\r\n\r\n"},
      {"\r\r\n\n", "\r\r\n\r\n", "\r\n\n", "\r\r\n\r\n"},
      // A CR that ends 8-bit text gains a LF; in UTF-16 text it stays alone.
      {"a\r", "a\r\n", "a\r", "a\r"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    for (bool unicode : {false, true}) {
      std::string text = unicode ? Utf16(c.text) : c.text;
      std::string added = unicode ? Utf16(c.addedUnicode) : c.added;
      std::string removed = unicode ? Utf16(c.removed) : c.removed;
      // Every single cut (odd byte offsets included) and every pair of cuts.
      std::vector<std::vector<size_t>> splits = {{}};
      for (size_t i = 0; i <= text.size(); ++i) {
        splits.push_back({i});
        for (size_t j = i; j <= text.size(); ++j) splits.push_back({i, j});
      }
      for (const auto& cuts : splits) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(c.text) << " unicode " << unicode
                                        << " cuts " << testing::PrintToString(cuts));
        EXPECT_EQ(ConvertSplit(text, cuts, unicode, true), added);
        EXPECT_EQ(ConvertSplit(text, cuts, unicode, false), removed);
      }
    }
  }
}

TEST(BlobText, LineEndConversionOfLargeTextAndEmptyPieces) {
  Blob blob(new TBlob(false));
  std::string text;
  // 40000 lines of 5 bytes, 200000 bytes in all, grow to 240000. The CRs added must not produce a
  // piece larger than DefaultPieceSize.
  for (int i = 0; i < 40000; ++i) text += "line\n";
  blob->SetAsAnsiString(text);
  blob->AddCR();
  std::string expected;
  for (int i = 0; i < 40000; ++i) expected += "line\r\n";
  EXPECT_EQ(blob->AsAnsiString(), expected);
  for (PPieceHeader p = blob->FirstPiece(); p != nullptr; p = p->Next) EXPECT_LE(p->Size, DefaultPieceSize);
  blob->RemoveCR();
  EXPECT_EQ(blob->AsAnsiString(), text);

  Blob empty(new TBlob(false));
  AddPiece(*empty, 4, "");
  AddPiece(*empty, 4, "");
  // Adding CRs to pieces that hold nothing leaves no pieces at all.
  empty->AddCR();
  EXPECT_EQ(empty->FirstPiece(), nullptr);
}

TEST(BlobStreams, RoundTripThroughStreamsAndFiles) {
  std::string data = Pattern(1000);
  Blob blob(new TBlob(false));
  // With a piece size of 64, LoadFromStream cuts the 1000 bytes into 64-byte pieces.
  blob->SetPieceSize(64);
  TMemoryStream in;
  in.Write(data.data(), static_cast<Int64>(data.size()));
  blob->LoadFromStream(in);
  EXPECT_EQ(ReadAll(*blob), data);
  EXPECT_EQ(blob->FirstPiece()->Size, 64);

  TMemoryStream out;
  // The stream already holds 20 bytes, yet after SaveToStream it holds exactly the blob's data, so
  // the save replaces the contents rather than appending.
  out.Write("stale contents that are longer than nothing", 20);
  blob->SaveToStream(out);
  EXPECT_EQ(Bytes(out.Memory(), static_cast<size_t>(out.Size())), data);

  TMemoryStream empty;
  // Loading an empty stream leaves the blob null, not an empty value.
  blob->LoadFromStream(empty);
  EXPECT_TRUE(blob->IsNull());

  // Each process gets its own folder, so parallel runs do not share the file. It is removed at the
  // end.
  auto dir = std::filesystem::temp_directory_path() / ("blob_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  String file = Utf8ToString((dir / "value.bin").string());
  blob->SetAsAnsiString(data);
  blob->SaveToFile(file);
  Blob loaded(new TBlob(false));
  loaded->LoadFromFile(file);
  EXPECT_EQ(ReadAll(*loaded), data);
  // Loading a file that does not exist raises EFOpenError.
  EXPECT_THROW(loaded->LoadFromFile(Utf8ToString((dir / "missing.bin").string())), EFOpenError);
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace blob_test
