// Replays the fuzz corpora of the stored-filter reader and the ORDER BY
// reader: every input, and every prefix of it, is read soundly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/lookup_text_input.h"

namespace {

void Replay(const char* folder, std::string (*check)(std::string_view)) {
  // ctest runs each test in its own source folder.
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("corpus") / folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t n = 0; n <= data.size(); ++n) ASSERT_EQ(check(data.substr(0, n)), "") << entry.path() << " " << n;
    ++inputs;
  }
  EXPECT_GE(inputs, 4) << folder;
}

TEST(KyLookupCorpus, StoredFilters) { Replay("stored_filter", CheckStoredFilterInput); }
TEST(KyLookupCorpus, OrderByLists) { Replay("order_by", CheckOrderByInput); }

}  // namespace
