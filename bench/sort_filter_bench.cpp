// Sorts ROWS records of the record store by a text field (locale collation)
// and by an integer field, each time also with std::sort of the record
// pointers under the store's own record comparison, then filters the
// records with a three-condition filter expression.
// Prints: rows=N sort_str_s=S stdsort_str_s=S sort_int_s=S stdsort_int_s=S filter_s=S
#include "tests/table/add_field_desc.h"
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "table/MemData.h"

namespace {

class BenchStore : public TMemData {
 public:
  // The store is opened on construction and closed on destruction, so it is usable for exactly the
  // object's lifetime.
  BenchStore() { Open(); }
  ~BenchStore() override { Close(); }

  void SortBy(int field) {
    // The given field becomes the only sort column, compared case sensitively, and SortItems
    // reorders the records by it.
    FIndexFields.assign(1, TSortColumn{Fields()[field], false, stCaseSensitive});
    SortItems();
  }
  // Back to the order the records were appended in.
  void Unsort() {
    // With no sort column left, SortItems puts the records back in the order they were appended.
    FIndexFields.clear();
    SortItems();
  }
  // The sort column that CompareRecords uses, without sorting.
  void CompareBy(int field) { FIndexFields.assign(1, TSortColumn{Fields()[field], false, stCaseSensitive}); }

  std::vector<TRecBuf> Records() {
    std::vector<TRecBuf> out;
    // The pointers follow the store's current item order, which after Unsort is the order of
    // appending.
    for (TItemHeader* p = FirstItem; p != nullptr; p = NextItem(p)) out.push_back(TBlockManager::GetRecordPtr(p));
    return out;
  }
  void ForgetFilterResults() {
    // Every record's cached filter result goes back to unchecked, so the timed filter judges every
    // record afresh.
    for (TItemHeader* p = FirstItem; p != nullptr; p = NextItem(p)) p->FilterResult = fsNotChecked;
  }

 protected:
  void InternalOpen(bool) override { InitFields(); }
  void CreateFieldDescs() override {
    struct Shape {
      const char16_t* Name;
      TDataType Type;
      Word Length;
    };
    const Shape shapes[] = {{u"Name", dtString, 20}, {u"Id", dtInt32, 0}, {u"Amount", dtFloat, 0}};
    for (const Shape& s : shapes) AddFieldDesc(*this, s.Name, s.Type, s.Length);
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Words of about 20 letters from syllables, capitalised now and then.
std::string RandomName(std::mt19937& random) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "po", "ra", "su", "te", "vi", "za",
                                    "br", "\xE8" "e", "\x9A" "i", "\x9E" "u", "an", "el", "or", "st"};
  std::string name;
  while (name.size() < 18) {
    // The syllable list has 18 entries, so random() % 18 picks any of them with equal weight.
    std::string s = syllables[random() % 18];
    if (random() % 4 == 0) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    name += s;
    if (random() % 5 == 0) name += ' ';
  }
  // The loop stops at 18 or more characters. At most 17 + 2 + 1 space = 20 characters are reached,
  // which is the length of the Name field.
  return name.substr(0, 20);
}

// Each timing starts from the order of appending and leaves the store in that order again.
double TimeStoreSort(BenchStore& store, int field) {
  store.Unsort();
  auto start = std::chrono::steady_clock::now();
  store.SortBy(field);
  double s = Seconds(start);
  store.Unsort();
  return s;
}

double TimeStdSort(BenchStore& store, int field) {
  // The pointers are collected before the clock starts. Sorting this vector changes the store's
  // own order in no way.
  std::vector<TRecBuf> records = store.Records();
  // CompareBy gives CompareRecords the same single column that SortBy would use, without sorting,
  // so both timings compare records alike.
  store.CompareBy(field);
  auto start = std::chrono::steady_clock::now();
  std::sort(records.begin(), records.end(),
            [&store](TRecBuf a, TRecBuf b) { return store.CompareRecords(a, b) < 0; });
  double s = Seconds(start);
  store.Unsort();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 1,000,000 rows. Text that atoi reads as 0 or a negative number gives
  // the usage message.
  Integer rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (rows <= 0) {
    std::fprintf(stderr, "usage: sort_filter_bench ROWS\n");
    return 2;
  }
  RtlInitialize();
  MemDataInitialize();
  {
    BenchStore store;
    TFieldDesc* name = store.Fields()[0];
    TFieldDesc* id = store.Fields()[1];
    TFieldDesc* amount = store.Fields()[2];
    // The fixed seed makes every run build the same records.
    std::mt19937 random(12345);
    TRecBuf buf = store.AllocRecBuf();
    for (Integer i = 0; i < rows; ++i) {
      // The one buffer is reset by InitRecord before each record's three fields are put into it.
      store.InitRecord(buf);
      std::string text = RandomName(random);
      Integer key = static_cast<Integer>(random() % 1000000);
      // The amounts range from 0.00 to 999.99 in steps of 0.01.
      double value = (random() % 100000) / 100.0;
      store.PutField(name, buf, text.c_str());
      store.PutField(id, buf, &key);
      store.PutField(amount, buf, &value);
      store.AppendRecord(buf);
    }
    TData::FreeRecBuf(buf);

    double sortStr = TimeStoreSort(store, 0);
    double stdSortStr = TimeStdSort(store, 0);
    double sortInt = TimeStoreSort(store, 1);
    double stdSortInt = TimeStdSort(store, 1);

    std::string filter = "n/a";
    try {
      store.ForgetFilterResults();
      // The time covers parsing the filter text, applying it and one full pass that counts the
      // records the filter keeps.
      auto start = std::chrono::steady_clock::now();
      store.SetFilterText(u"Name >= 'M' AND Id > 1000 AND Amount < 500");
      // Filter text that builds no expression is reported through the same catch as any other
      // failure, and filter_s stays "n/a".
      if (store.FilterExpression() == nullptr) throw Exception(u"the filter text built no expression");
      store.FilterUpdated();
      Integer visible = 0;
      store.SetToBegin();
      for (store.GetNextRecord(nullptr); !store.GetEOF(); store.GetNextRecord(nullptr)) ++visible;
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", Seconds(start));
      filter = seconds;
      std::fprintf(stderr, "filter kept %d of %d records\n", visible, rows);
    } catch (const Exception& e) {
      std::fprintf(stderr, "filter not timed: %s\n", e.what());
    }
    std::printf("rows=%d sort_str_s=%.3f stdsort_str_s=%.3f sort_int_s=%.3f stdsort_int_s=%.3f filter_s=%s\n", rows,
                sortStr, stdSortStr, sortInt, stdSortInt, filter.c_str());
  }
  // The store has been closed at the end of the block above, before this finalisation runs.
  MemDataFinalize();
  RtlFinalize();
  return 0;
}
