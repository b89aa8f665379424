// Variant tests and conversions of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksVrn.h"

namespace {

// A text that is not wholly a number, such as "1x2", gives the default 7 rather than a partly read
// 1.
TEST(KsVrn, ConversionsNeverRaise) {
  EXPECT_EQ(TksVrn::ToInt(Variant(u"12"), 0), 12);
  EXPECT_EQ(TksVrn::ToInt(Variant(u"1x2"), 7), 7);
  EXPECT_EQ(TksVrn::ToInt(Variant(true), 0), 1);
  EXPECT_EQ(TksVrn::ToInt(Variant::Null(), 5), 5);
  EXPECT_EQ(TksVrn::ToInt(Variant(3.0), 0), 3);
  EXPECT_EQ(TksVrn::ToFloat(Variant(u"abc"), 1.5), 1.5);
  EXPECT_EQ(StringToUtf8(TksVrn::ToStr(Variant(), u"d")), "d");
  EXPECT_EQ(TksVrn::ToChar(Variant(u"xyz"), u'-'), u'x');
  EXPECT_FALSE(TksVrn::ToBoolean(Variant(u"maybe"), false));
  // The second argument decides whether text of spaces alone counts as empty: with true it does,
  // with false it does not.
  EXPECT_TRUE(TksVrn::IsEmpty(Variant(u"   "), true));
  EXPECT_FALSE(TksVrn::IsEmpty(Variant(u"   "), false));
  EXPECT_TRUE(TksVrn::IsNumber(Variant(static_cast<long long>(4))));
  EXPECT_TRUE(TksVrn::IsString(Variant(u"s")));
  // IsNumber goes by the variant's type, so the text "4" is not a number.
  EXPECT_FALSE(TksVrn::IsNumber(Variant(u"4")));
}

TEST(KsVrn, ArraysAndCoalesce) {
  auto ints = [](std::initializer_list<int> v) {
    std::vector<Variant> out;
    for (int i : v) out.emplace_back(i);
    return out;
  };
  auto text = [](const std::vector<Variant>& v) {
    std::string out;
    for (const Variant& x : v) out += StringToUtf8(VarToStr(x)) + ",";
    return out;
  };
  // The shared 2 appears once, and the second array's new items follow the first's, 4 before 3 as
  // asserted.
  EXPECT_EQ(text(TksVrn::ArraysAddUp(ints({1, 2}), ints({2, 3, 4}))), "1,2,4,3,");
  // The result follows the second array's order: 3 before 1.
  EXPECT_EQ(text(TksVrn::ArraysIntersect(ints({1, 2, 3}), ints({3, 9, 1}))), "3,1,");
  EXPECT_TRUE(TksVrn::ItemInArray(Variant(2), ints({1, 2})));
  const std::vector<Variant> blanks = {Variant::Null(), Variant(u" "), Variant()};
  // Null, a blank string and an unassigned variant all count as blank, so the default comes back.
  EXPECT_EQ(StringToUtf8(VarToStr(TksVrn::Coalesce(blanks, Variant(u"none")))), "none");
  // With 1 as the third argument the answer is 2, not the first non-blank 1.
  EXPECT_EQ(TksVrn::Coalesce({Variant(1), Variant(2)}, Variant(), 1).AsInteger(), 2);
  EXPECT_TRUE(TksVrn::AreSame({Variant::Null(), Variant()}));
  // Integer 1 and float 1.0 count as the same.
  EXPECT_TRUE(TksVrn::AreSame({Variant(1), Variant(1.0)}));
  EXPECT_FALSE(TksVrn::AreSame({Variant(1), Variant::Null()}));
  EXPECT_TRUE(TksVrn::AreSame({}));
}

// Variant arrays made empty and from items, and the debug exception.
TEST(KsVrn, ArraysAndTheDebugException) {
  // The variant starts as a plain integer; ArrayEmpty replaces it with an array that has no items.
  Variant array(5);
  TksVrn::ArrayEmpty(array);
  ASSERT_NE(array.ArrayItems(), nullptr);
  EXPECT_TRUE(array.ArrayItems()->empty());
  const Variant made = TksVrn::Array2VarArray({Variant(1), Variant(u"two"), Variant::Null()});
  ASSERT_NE(made.ArrayItems(), nullptr);
  ASSERT_EQ(made.ArrayItems()->size(), 3u);
  EXPECT_EQ(StringToUtf8(made.ArrayItems()->at(1).AsString()), "two");
  // A Null item keeps its place rather than being dropped.
  EXPECT_TRUE(made.ArrayItems()->at(2).IsNull());
  try {
    RaiseDebugException(u"stop here");
    ADD_FAILURE() << "nothing raised";
  } catch (const Exception& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "stop here");
  }
}

}  // namespace
