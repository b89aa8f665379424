// The byte sink the text export's rows are made in: every byte appended
// is there, in order, however often the buffer grows, and a cleared sink
// starts again from nothing.
#include <gtest/gtest.h>

#include <string>

#include "export/writers/TextRows.h"

namespace byte_sink_test {

TEST(ByteSink, HoldsEveryByteAcrossItsGrowthAndAfterAClear) {
  TByteSink sink;
  EXPECT_EQ(sink.View(), "");
  // Twice: the second time in the buffer the first one grew.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sink.clear();
    std::string expected;
    // Pieces of every length up to 40,000 bytes in all: several growths,
    // some in the middle of a piece.
    for (int k = 0; k < 2000; ++k) {
      const std::string piece(static_cast<size_t>(k % 37), static_cast<char>('a' + k % 26));
      sink.append(piece);
      expected += piece;
      if (k % 5 == 0) {
        sink.push_back('|');
        expected += '|';
      }
      if (k % 7 == 0) {
        char* at = sink.Extend(3);
        at[0] = '<', at[1] = static_cast<char>(k % 128), at[2] = '>';
        expected += {'<', static_cast<char>(k % 128), '>'};
      }
      if (k % 11 == 0 && expected.size() >= 2) {
        sink.resize(sink.size() - 2);
        expected.resize(expected.size() - 2);
      }
      ASSERT_EQ(sink.size(), expected.size());
    }
    EXPECT_EQ(sink.View(), expected);
  }
}


// The characters that make a value need quotes are found wherever they
// stand in a value of any length, as bytes and as UTF-16, and a value
// without them, its bytes above 0x7F among them, is left alone.
TEST(RowBreakers, FindEachCharacterAtEveryPlaceOfAValue) {
  const TRowBreakers breakers({u"\t", u"\r", u"\n", u"\""});
  for (size_t length = 0; length <= 40; ++length) {
    std::string plain(length, 'a');
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i % 3 == 0 ? '\xC4' : 'a' + i % 26);
    SCOPED_TRACE("length " + std::to_string(length));
    EXPECT_FALSE(breakers.In(std::string_view(plain)));
    EXPECT_FALSE(breakers.In(StringView(String(plain.begin(), plain.end()))));
    for (size_t at = 0; at < length; ++at)
      for (const char c : {'\t', '\r', '\n', '"'}) {
        std::string held = plain;
        held[at] = c;
        EXPECT_TRUE(breakers.In(std::string_view(held))) << "at " << at << " char " << int(c);
        const String wide(held.begin(), held.end());
        EXPECT_TRUE(breakers.In(StringView(wide))) << "at " << at << " char " << int(c);
      }
  }
  // One character alone (no separator, one line break) is found as well.
  const TRowBreakers one({u"\n"});
  EXPECT_TRUE(one.In(std::string_view("abcdefghijklmnop\nq")));
  EXPECT_FALSE(one.In(std::string_view("abcdefghijklmnop\tq")));
  // A separator of more than one character is searched for as a whole.
  const TRowBreakers wide({u"||", u"\n"});
  EXPECT_TRUE(wide.In(std::string_view("a||b")));
  EXPECT_FALSE(wide.In(std::string_view("a|b|")));
}

}  // namespace byte_sink_test
