// Text and delimited-list helpers of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/Streams.h"
#include "platform/win/Clipboard.h"
#include "runtime/ksShell.h"
#include "runtime/ksStr.h"

namespace str_test {

namespace {

// Converts to UTF-8 so that gtest can print mismatches readably.
std::string U8(StringView s) { return StringToUtf8(s); }

// ItemAtIndex counts from 0 and ItemAtIndex1 from 1; an index past the end gives empty text.
TEST(KsStr, Items) {
  EXPECT_EQ(U8(TksStr::ItemAtIndex(u"a;b;c", 5, u';', u'\0')), "");
  EXPECT_EQ(U8(TksStr::ItemAtIndex1(u"a;b;c", 1, u';', u'\0')), "a");
  // Quotes keep the ';' inside the last item and are removed from the result.
  EXPECT_EQ(U8(TksStr::ItemLast(u"a; b ;\"c;d\"", u';', u'\0')), "c;d");
  // Blanks around an item are kept.
  EXPECT_EQ(U8(TksStr::ItemAtIndex(u"a; b ;c", 1, u';', u'\0')), " b ");
  // An empty item between two delimiters still counts, so "a,,b" has 3.
  EXPECT_EQ(TksStr::ItemCount(u"a,,b", u',', u'\0'), 3);
  EXPECT_EQ(TksStr::ItemIndex(u"B", u"a,b", u',', u'\0'), 1);
  EXPECT_FALSE(TksStr::ItemExists(u"c", u"a,b", u',', u'\0'));
  // The test expects the survivors sorted, duplicates matched without regard to case, and the
  // first spelling seen kept, so "b,A,a,c,B" gives "A,b,c".
  EXPECT_EQ(U8(TksStr::ItemsRemoveDuplicates(u"b,A,a,c,B", u',', u'\0')), "A,b,c");
  EXPECT_EQ(U8(TksStr::ItemsRemoveEmpty(u"a, ,,b", u',', u'\0')), "a,b");
  String items = u"a,bb,ccc";
  // "a,bb" is 4 characters and adding ",ccc" would make 8, more than 6, so the first two items are
  // returned and "ccc" is left in items.
  EXPECT_EQ(U8(TksStr::ItemsToLength(items, 6, u',', u'\0')), "a,bb");
  EXPECT_EQ(U8(items), "ccc");
  const std::vector<String> array = {u"Alpha", u"beta", u"Gamma"};
  // Flags of 0 mean an exact match that ignores case.
  EXPECT_EQ(TksStr::ItemIndexInArray(u"BETA", array, 0), 1);
  EXPECT_EQ(TksStr::ItemIndexInArray(u"BETA", array, SearchKinds({sckCaseSensitive})), -1);
  // sckContains finds "mm" inside "Gamma".
  EXPECT_EQ(TksStr::ItemIndexInArray(u"mm", array, SearchKinds({sckContains})), 2);
  // The search starts at index 1, so Alpha is skipped and nothing else starts with "al".
  EXPECT_EQ(TksStr::ItemIndexInArray(u"al", array, SearchKinds({sckStartsWith}), 1), -1);
}

TEST(KsStr, TextShapes) {
  EXPECT_TRUE(TksStr::IsEmpty(u"   ", false));
  // Positions count from 1 and the search starts at the given position; starting past the end
  // gives 0.
  EXPECT_EQ(TksStr::Pos(u"b", u"abab", 2), 2);
  EXPECT_EQ(TksStr::Pos(u"x", u"abab", 9), 0);
  // Padding on the left with '*' brings "abc" to 5 characters.
  EXPECT_EQ(U8(TksStr::CutOrReplicate(u"abc", 5, true, u'*', false)), "**abc");
  // false keeps the right end when cutting.
  EXPECT_EQ(U8(TksStr::CutToLength(u"abcdef", 2, false)), "ef");
  // With false, text that is too long becomes all fill characters; with true (next line) it is
  // cut. Short text is padded on the right.
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"abcdef", 4, u'#', false)), "####");
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"abcdef", 4, u'#', true)), "abcd");
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"ab", 4, u'#', true)), "ab##");
  EXPECT_EQ(U8(TksStr::AddLeadingZeros(u"42", 5)), "00042");
  EXPECT_EQ(U8(TksStr::ReplaceShorterOrReplicate(u"abcdef", 3, true, u'-', true)), "---");
  // A negative count gives empty text.
  EXPECT_EQ(U8(TksStr::ReplicateChars(u'x', -1)), "");
  EXPECT_EQ(U8(TksStr::AddToText(u"b", u"a", u", ", false)), "a, b");
  // With true a blank addition is skipped, so no separator is added.
  EXPECT_EQ(U8(TksStr::AddToText(u" ", u"a", u", ", true)), "a");
  // Braces and backslashes get a backslash in front, and the non-ASCII é is written as \'e9.
  EXPECT_EQ(U8(TksStr::ToRichText(u"a{b}\\\u00e9")), "a\\{b\\}\\\\\\'e9");
}

TEST(KsStr, CompareValueOperatorValue) {
  // Without the numeric flag the comparison is on text without regard to case, so "b" < "B" is
  // false and "=" is true.
  EXPECT_FALSE(TksStr::CompareValueOperatorValue(u"b", u"<", u"B", false));
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"b", u"=", u"B", false));
  // Compared as numbers 9 < 10; as text "9" sorts after "10".
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"9", u"<", u"10", true));
  EXPECT_FALSE(TksStr::CompareValueOperatorValue(u"9", u"<", u"10", false));
  // A blank operator compares as true.
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"x", u" ", u"y", false));
  // An operator that is not supported throws an Exception, and its message is checked.
  try {
    TksStr::CompareValueOperatorValue(u"a", u"~", u"b", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Add support for AOperator! ~");
  }
}

TEST(KsStr, CoalesceArraysAndFilters) {
  // Coalesce returns the first entry that is not blank, starting at the given index, or the
  // default when there is none.
  EXPECT_EQ(U8(TksStr::Coalesce({u" ", u"", u"b", u"c"}, Variant(u"none")).AsString()), "b");
  EXPECT_EQ(U8(TksStr::Coalesce({u"a", u" ", u"c"}, Variant(u"none"), 1).AsString()), "c");
  EXPECT_EQ(U8(TksStr::Coalesce({u" ", u""}, Variant(u"none")).AsString()), "none");
  EXPECT_EQ(U8(TksStr::Coalesce({u"a"}, Variant(u"none"), 5).AsString()), "none");  // never past the end

  String text = u"b";
  // The list overload adds to text in place and returns it; the blank entry is left out even with
  // false.
  EXPECT_EQ(U8(TksStr::AddToText({u"a", u" ", u"c"}, text, u",", false)), "b,a,c");
  EXPECT_EQ(U8(text), "b,a,c");
  // The search flags combine: the prefix match ignores case unless sckCaseSensitive is also given.
  EXPECT_TRUE(TksStr::ItemInArray(u"AB", {u"x", u"abc"}, SearchKinds({sckStartsWith})));
  EXPECT_FALSE(TksStr::ItemInArray(u"AB", {u"x", u"abc"}, SearchKinds({sckStartsWith, sckCaseSensitive})));

  TStringList list;
  list.SetText(u"Apple\nbanana\nPINEAPPLE\n");
  // A blank filter keeps every line.
  TksStr::ListFilter(list, u"  ");
  EXPECT_EQ(list.Count(), 3);
  // Lines are kept when they contain the filter text without regard to case.
  TksStr::ListFilter(list, u"apple");
  EXPECT_EQ(U8(list.CommaText()), "Apple,PINEAPPLE");

  // The first character outside the set is returned, and '\0' when every character is inside it.
  EXPECT_EQ(TksStr::FirstDifferentChar(u"123a4", CharSetNumber()), u'a');
  EXPECT_EQ(TksStr::FirstDifferentChar(u"ab\u0161", CharSetAlpha()), u'\u0161');
  EXPECT_EQ(TksStr::FirstDifferentChar(u"ab1", CharSetAlphaNum()), u'\0');
  // CharSetAlphaNum0 also contains character 0.
  EXPECT_TRUE(CharSetAlphaNum0().test(0));

  const struct {
    const char16_t* find;
    unsigned flags;
    const char* expected;
  } replaces[] = {{u"a", 0, "xbAb"},
                  {u"a", rfReplaceAll, "xbAb"},
                  {u"a", rfReplaceAll | rfIgnoreCase, "xbxb"},
                  {u"A", rfIgnoreCase, "xbAb"},
                  {u"", rfReplaceAll, "abAb"}};
  for (const auto& r : replaces)
    EXPECT_EQ(U8(TksStr::Replace(Variant(u"abAb"), Variant(r.find), Variant(u"x"), r.flags)), r.expected) << r.flags;
  // A Null replacement counts as empty text, so the dash is removed.
  EXPECT_EQ(U8(TksStr::Replace(Variant(u"a-b"), Variant(u"-"), Variant(), rfReplaceAll)), "ab");  // Null: empty

  // Leading zeros are removed down to a single zero, so "000123" keeps one and "0" stays as it is.
  const std::pair<const char16_t*, const char*> suppress[] = {
      {u"000123", "0123"}, {u"00", "0"}, {u"0", "0"}, {u"", ""}, {u"120", "120"}};
  for (const auto& [in, out] : suppress) EXPECT_EQ(U8(TksStr::SuppressLeadingChars(in, u'0')), out);
}

// Empty text is not Unicode; a byte-order mark or steady high bytes make it Unicode; a reversed
// byte-order mark rules it out.
TEST(KsStr, UnicodeTest) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"", false},
      {u"plain ascii", true},
      {u"\uFEFF\u4E2D", true},
      {u"\u4E2D\u4E00\u4E8C", true},   // one high byte, three low ones
      {u"\u4100\u4200\u4300", false},  // byte-swapped "ABC": high bytes vary
      {u"\u4E2D\uFFFE", false},
      {u"\u0161\u010D\u017E \u0161", true}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(TksStr::IsTextUnicode(text), expected) << U8(text);
}

TEST(KsStr, TextToFileClipboardAndResourceTexts) {
  const String name = TksShell::TempPath(true) + u"ks_text_to_file.txt";
  // true starts a new UTF-8 file, and false appends after a newline, giving the bytes checked
  // below.
  EXPECT_TRUE(TksStr::TextToFile(u"first \u0161", name, true));
  EXPECT_TRUE(TksStr::TextToFile(u"second", name, false));
  TFileStream in(name, fmOpenRead);
  std::string bytes(static_cast<size_t>(in.Size()), '\0');
  in.Read(bytes.data(), in.Size());
  EXPECT_EQ(bytes, "first \xC5\xA1\nsecond");
  // true again replaces the content, leaving the 5 bytes of "again".
  EXPECT_TRUE(TksStr::TextToFile(u"again", name, true));
  EXPECT_EQ(TFileStream(name, fmOpenRead).Size(), 5);
  EXPECT_TRUE(TksShell::KillFile(name));
  // A folder that does not exist raises EInOutError.
  EXPECT_THROW(TksStr::TextToFile(u"x", u"/nonexistent-folder/x.txt", true), EInOutError);

  // SetClipboard returns the clipboard it replaces, which is put back at the end.
  auto saved = SetClipboard(std::make_unique<TMemoryClipboard>());
  // While the clipboard holds no text, the copy is refused and the clipboard stays empty.
  EXPECT_FALSE(TksStr::CopyToClipboard(u"new"));  // the clipboard holds no text
  EXPECT_EQ(U8(Clipboard().GetUnicodeText()), "");
  Clipboard().SetUnicodeText(u"old");
  // Once text is present, it is replaced by the new text.
  EXPECT_TRUE(TksStr::CopyToClipboard(u"new"));
  EXPECT_EQ(U8(Clipboard().GetUnicodeText()), "new");
  SetClipboard(std::move(saved));

  const String before = ResourceString(cxSNavigatorFirst);
  // HookResourceString changes the text that ResourceString returns.
  TksStr::HookResourceString(cxSNavigatorFirst, u"Prvi");
  EXPECT_EQ(U8(ResourceString(cxSNavigatorFirst)), "Prvi");
  // The original text is put back so that other tests see the normal wording.
  SetResourceString(cxSNavigatorFirst, before);
}

}  // namespace

}  // namespace str_test
