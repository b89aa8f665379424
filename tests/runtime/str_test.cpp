// Text and delimited-list helpers of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksStr.h"

namespace {

std::string U8(StringView s) { return StringToUtf8(s); }

TEST(KsStr, Items) {
  EXPECT_EQ(U8(TksStr::ItemAtIndex(u"a;b;c", 5, u';', u'\0')), "");
  EXPECT_EQ(U8(TksStr::ItemAtIndex1(u"a;b;c", 1, u';', u'\0')), "a");
  EXPECT_EQ(U8(TksStr::ItemLast(u"a; b ;\"c;d\"", u';', u'\0')), "c;d");
  EXPECT_EQ(U8(TksStr::ItemAtIndex(u"a; b ;c", 1, u';', u'\0')), " b ");
  EXPECT_EQ(TksStr::ItemCount(u"a,,b", u',', u'\0'), 3);
  EXPECT_EQ(TksStr::ItemIndex(u"B", u"a,b", u',', u'\0'), 1);
  EXPECT_FALSE(TksStr::ItemExists(u"c", u"a,b", u',', u'\0'));
  EXPECT_EQ(U8(TksStr::ItemsRemoveDuplicates(u"b,A,a,c,B", u',', u'\0')), "A,b,c");
  EXPECT_EQ(U8(TksStr::ItemsRemoveEmpty(u"a, ,,b", u',', u'\0')), "a,b");
  String items = u"a,bb,ccc";
  EXPECT_EQ(U8(TksStr::ItemsToLength(items, 6, u',', u'\0')), "a,bb");
  EXPECT_EQ(U8(items), "ccc");
  const std::vector<String> array = {u"Alpha", u"beta", u"Gamma"};
  EXPECT_EQ(TksStr::ItemIndexInArray(u"BETA", array, 0), 1);
  EXPECT_EQ(TksStr::ItemIndexInArray(u"BETA", array, SearchKinds({sckCaseSensitive})), -1);
  EXPECT_EQ(TksStr::ItemIndexInArray(u"mm", array, SearchKinds({sckContains})), 2);
  EXPECT_EQ(TksStr::ItemIndexInArray(u"al", array, SearchKinds({sckStartsWith}), 1), -1);
}

TEST(KsStr, TextShapes) {
  EXPECT_TRUE(TksStr::IsEmpty(u"   ", false));
  EXPECT_EQ(TksStr::Pos(u"b", u"abab", 2), 2);
  EXPECT_EQ(TksStr::Pos(u"x", u"abab", 9), 0);
  EXPECT_EQ(U8(TksStr::CutOrReplicate(u"abc", 5, true, u'*', false)), "**abc");
  EXPECT_EQ(U8(TksStr::CutToLength(u"abcdef", 2, false)), "ef");
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"abcdef", 4, u'#', false)), "####");
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"abcdef", 4, u'#', true)), "abcd");
  EXPECT_EQ(U8(TksStr::FixLengthStrL(u"ab", 4, u'#', true)), "ab##");
  EXPECT_EQ(U8(TksStr::AddLeadingZeros(u"42", 5)), "00042");
  EXPECT_EQ(U8(TksStr::ReplaceShorterOrReplicate(u"abcdef", 3, true, u'-', true)), "---");
  EXPECT_EQ(U8(TksStr::ReplicateChars(u'x', -1)), "");
  EXPECT_EQ(U8(TksStr::AddToText(u"b", u"a", u", ", false)), "a, b");
  EXPECT_EQ(U8(TksStr::AddToText(u" ", u"a", u", ", true)), "a");
  EXPECT_EQ(U8(TksStr::ToRichText(u"a{b}\\\u00e9")), "a\\{b\\}\\\\\\'e9");
}

TEST(KsStr, CompareValueOperatorValue) {
  EXPECT_FALSE(TksStr::CompareValueOperatorValue(u"b", u"<", u"B", false));
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"b", u"=", u"B", false));
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"9", u"<", u"10", true));
  EXPECT_FALSE(TksStr::CompareValueOperatorValue(u"9", u"<", u"10", false));
  EXPECT_TRUE(TksStr::CompareValueOperatorValue(u"x", u" ", u"y", false));
  try {
    TksStr::CompareValueOperatorValue(u"a", u"~", u"b", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Add support for AOperator! ~");
  }
}

}  // namespace
