// Replays the statement-text fuzz corpus: every input is handled soundly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/sql_text_input.h"

namespace {

TEST(SqlTextCorpus, EveryInputIsHandledSoundly) {
  // ctest runs each test in its own source folder.
  const std::filesystem::path corpus = std::filesystem::path("corpus") / "sql_text";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CheckSqlTextInput(data), "") << entry.path();
    // Every prefix too: a statement cut anywhere is still handled.
    for (size_t n = 0; n < data.size(); ++n) ASSERT_EQ(CheckSqlTextInput(data.substr(0, n)), "") << entry.path() << n;
    ++inputs;
  }
  EXPECT_GE(inputs, 6);
}

}  // namespace
