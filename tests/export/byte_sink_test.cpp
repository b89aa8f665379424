// The byte sink the text export's rows are made in: every byte appended
// lands in the string, after what it held, however often the string grows.
#include <gtest/gtest.h>

#include <string>

#include "export/writers/TextRows.h"

namespace byte_sink_test {

TEST(ByteSink, KeepsWhatTheStringHeldAndEveryByteAcrossItsGrowth) {
  struct Case {
    const char* Held;
    size_t Reserved;
  };
  for (const Case& c : {Case{"", 0}, Case{"held", 0}, Case{"held", 100000}, Case{"", 5000}}) {
    SCOPED_TRACE(std::string(c.Held) + ", reserved " + std::to_string(c.Reserved));
    std::string bytes = c.Held;
    bytes.reserve(c.Reserved);
    std::string expected = c.Held;
    {
      TByteSink sink(bytes);
      // Pieces of every length up to 40 000 bytes in all: several growths,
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
        if (k % 11 == 0 && expected.size() >= 2 + std::string(c.Held).size()) {
          sink.resize(sink.size() - 2);
          expected.resize(expected.size() - 2);
        }
        ASSERT_EQ(sink.size(), expected.size());
      }
    }
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace byte_sink_test
