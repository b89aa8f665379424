// Replays the filter fuzz corpus, so that every input the fuzzer once
// crashed on stays tested in every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/filter_expression_input.h"

namespace {

TEST(FilterCorpus, EveryInputParsesAndEvaluatesSafely) {
  const auto dir = std::filesystem::current_path() / "corpus" / "filter";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NO_THROW(EvaluateFilterInput(data));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
