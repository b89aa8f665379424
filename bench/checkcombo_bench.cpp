// The check combo's list rebuilt per keystroke over 3,000 keys of 30
// characters: a typed prefix, the pattern "a%b%c", and "%%%%%%%%x" (the
// case a backtracking engine takes seconds on); and LoadData of 3,000 rows.
// Prints the milliseconds per rebuild (or load) last, as name=value.
#include <chrono>
#include <cstdio>
#include <random>

#include "controls/core/ksCheckComboModel.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

namespace {

constexpr int KeyCount = 3000;

String RandomKey(std::mt19937& random) {
  std::uniform_int_distribution<int> letter(0, 25);
  String key;
  for (int i = 0; i < 30; ++i) key += char16_t(u'a' + letter(random));
  return key;
}

template <class F>
double MillisecondsPer(int repeats, F action) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) action();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / repeats;
}

}  // namespace

int main() {
  RtlInitialize();
  std::mt19937 random(42);
  TksCheckComboModel model;
  model.AlwaysFilter = true;
  model.AutoCheckOnPattern = true;
  for (int i = 0; i < KeyCount; ++i) model.AddItem(RandomKey(random), u"", u"");

  // One keystroke: the list rebuilt and the states of the text worked out.
  auto keystroke = [&](StringView text) {
    model.CreateItems(text);
    (void)model.EditValueByText(text);
  };
  const double prefixMs = MillisecondsPer(20, [&] { keystroke(u"ab"); });
  const double patternMs = MillisecondsPer(20, [&] { keystroke(u"a%b%c"); });
  const double worstMs = MillisecondsPer(20, [&] { keystroke(u"%%%%%%%%x"); });

  TVirtualTable table;
  table.AddField(u"Code", ftString, 30);
  table.AddField(u"Name", ftString, 30);
  table.Open();
  for (int i = 0; i < KeyCount; ++i) {
    table.Append();
    table.FieldByName(u"Code")->SetAsString(RandomKey(random));
    table.FieldByName(u"Name")->SetAsString(RandomKey(random));
    table.Post();
  }
  const double loadMs = MillisecondsPer(5, [&] {
    TksCheckComboModel loaded;
    loaded.LoadData(table, u"Code", u"Name", u"20", u"");
  });
  std::printf("keys=%d\n", KeyCount);
  std::printf("prefix_ms=%.2f pattern_ms=%.2f worst_ms=%.2f load_ms=%.2f\n", prefixMs, patternMs, worstMs, loadMs);
  RtlFinalize();
  return 0;
}
