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

}  // namespace byte_sink_test
