// Table files at scale, and a way to check a file from outside:
//   vtd_bench make ROWS FILE [--xml]
//     fills a ten-field virtual table with ROWS rows (a fixed seed, about one
//     value in twenty null), saves it as FILE (VTD, or XML rowset with --xml)
//     and prints: rows=N save_s=S
//   vtd_bench make-wide FIELDS ROWS FILE [--texts]
//     a table of FIELDS fields (integers and 8-character texts in turn;
//     with --texts every field a short text, each value of its own) added
//     one by one as a host program adds them, ROWS rows, saved as FILE
//     (VTD), and prints: fields=F rows=N add_s=S fill_s=S save_s=S free_s=S
//   vtd_bench make-memo ROWS MB FILE
//     a table of a memo field followed by eight integer fields, ROWS rows
//     whose memo holds MB megabytes each (one row of 32 MB, 32 rows of 1 MB:
//     records larger than the save's write piece, with values after the
//     large one), saved as FILE (VTD), and prints:
//     rows=N mb=M fill_s=S save_s=S
//   vtd_bench load FILE [--save OUT]
//     loads FILE (VTD or XML rowset), reads every field of every row,
//     optionally saves it to OUT as the editor's "Save" does, and prints:
//     rows=N fields=F load_s=S scan_s=S save_s=S peak_rss_mb=M
//   vtd_bench open FILE
//     only what the editor's File > Open does before the grid shows the
//     first rows (the grid asks for no more): loads FILE with its fields,
//     opens the table at its first row, and prints:
//     rows=N load_s=S peak_rss_mb=M
// A file that cannot be read gives its error on stderr and exit status 1.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "bench/sample_table.h"
#include "table/MemData.h"
#include "table/VirtualTable.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

String Arg(const char* text) { return Utf8ToString(text); }

int Make(long long rows, const char* file, bool xml) {
  TVirtualTable table;
  bench::FillSampleTable(table, rows);
  auto start = std::chrono::steady_clock::now();
  if (xml)
    table.SaveToXML(Arg(file));
  else
    table.SaveToFile(Arg(file), true, false);
  std::printf("rows=%lld save_s=%.3f\n", rows, Seconds(start));
  return 0;
}

int MakeWide(int fields, long long rows, const char* file, bool texts) {
  auto start = std::chrono::steady_clock::now();
  auto table = std::make_unique<TVirtualTable>();
  for (int k = 0; k < fields; ++k) {
    if (k % 2 == 0 && !texts)
      table->AddField(Format(u"F%d", {Int64(k + 1)}), ftInteger);
    else
      table->AddField(Format(u"F%d", {Int64(k + 1)}), ftWideString, texts ? 12 : 8);
  }
  table->Open();
  const double addSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (long long r = 0; r < rows; ++r) {
    table->Append();
    for (int k = 0; k < fields; ++k) {
      if (texts)
        table->Fields()[k]->SetAsString(Format(u"r%dc%d", {Int64(r), Int64(k)}));
      else if (k % 2 == 0)
        table->Fields()[k]->SetAsInteger(static_cast<Integer>(r + k));
      else
        table->Fields()[k]->SetAsString(u"v" + IntToStr(r));
    }
    table->Post();
  }
  const double fillSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  table->SaveToFile(Arg(file), true, false);
  const double saveSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  table.reset();
  std::printf("fields=%d rows=%lld add_s=%.3f fill_s=%.3f save_s=%.3f free_s=%.3f\n", fields, rows, addSeconds,
              fillSeconds, saveSeconds, Seconds(start));
  return 0;
}

int MakeMemo(long long rows, long long megabytes, const char* file) {
  auto start = std::chrono::steady_clock::now();
  TVirtualTable table;
  constexpr int Numbers = 8;
  table.AddField(u"Note", ftMemo);
  for (int k = 1; k <= Numbers; ++k) table.AddField(Format(u"N%d", {Int64(k)}), ftInteger);
  table.Open();
  // Text that does not repeat within a line, so no layer can shortcut it.
  std::string text(static_cast<size_t>(megabytes) << 20, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 61) % 26);
  const AnsiString memo = std::move(text);
  for (long long r = 0; r < rows; ++r) {
    table.Append();
    table.Fields()[0]->SetAsAnsiString(memo);
    for (int k = 1; k <= Numbers; ++k) table.Fields()[k]->SetAsInteger(static_cast<Integer>(r * Numbers + k));
    table.Post();
  }
  const double fillSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  table.SaveToFile(Arg(file), true, false);
  std::printf("rows=%lld mb=%lld fill_s=%.3f save_s=%.3f\n", rows, megabytes, fillSeconds, Seconds(start));
  return 0;
}

// Reads one value in the form its type has, so that every byte is touched.
unsigned long long ReadValue(TField* field) {
  if (field->IsNull()) return 1;
  switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftByte: case ftAutoInc:
    case ftLargeint: case ftLongWord:
      return static_cast<unsigned long long>(field->AsLargeInt());
    case ftBoolean: return field->AsBoolean() ? 3 : 5;
    case ftFloat: case ftSingle: case ftExtended: case ftDate: case ftTime: case ftDateTime:
      return static_cast<unsigned long long>(static_cast<long long>(field->AsFloat()));
    case ftCurrency: return static_cast<unsigned long long>(field->AsCurrency().Scaled());
    case ftString: case ftMemo: case ftFixedChar: case ftGuid: return field->AsAnsiString().size();
    case ftBytes: case ftVarBytes: case ftBlob: return field->AsBytes().size();
    default: return field->AsString().size();
  }
}

int Load(const char* file, const char* saveTo) {
  auto owned = std::make_unique<TVirtualTable>();
  TVirtualTable& table = *owned;
  auto start = std::chrono::steady_clock::now();
  table.LoadFromFile(Arg(file));
  table.Open();
  double loadSeconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  unsigned long long checksum = 0;
  long long rows = 0;
  const int fields = table.FieldCount();
  for (table.First(); !table.Eof(); table.Next()) {
    for (int k = 0; k < fields; ++k) checksum += ReadValue(table.Fields()[k]);
    ++rows;
  }
  double scanSeconds = Seconds(start);

  double saveSeconds = 0;
  if (saveTo != nullptr) {
    start = std::chrono::steady_clock::now();
    table.SaveToFile(Arg(saveTo), true, false);
    saveSeconds = Seconds(start);
  }
  start = std::chrono::steady_clock::now();
  owned.reset();
  std::printf("rows=%lld fields=%d load_s=%.3f scan_s=%.3f save_s=%.3f free_s=%.3f peak_rss_mb=%.1f\n", rows, fields,
              loadSeconds, scanSeconds, saveSeconds, Seconds(start), PeakRssMb());
  std::fprintf(stderr, "checksum=%llu\n", checksum);
  return 0;
}

int Open(const char* file) {
  // The table is never freed: an open keeps it, and a whole-process timing
  // of the open should not count its teardown.
  auto* table = new TVirtualTable;
  auto start = std::chrono::steady_clock::now();
  table->LoadFromFile(Arg(file), true, true);
  table->Open();
  table->First();
  std::printf("rows=%d load_s=%.3f peak_rss_mb=%.1f\n", table->RecordCount(), Seconds(start), PeakRssMb());
  std::fflush(stdout);
  std::_Exit(0);
}

int Usage() {
  std::fprintf(stderr,
               "usage: vtd_bench make ROWS FILE [--xml]\n       vtd_bench make-wide FIELDS ROWS FILE [--texts]\n"
               "       vtd_bench make-memo ROWS MB FILE\n"
               "       vtd_bench load FILE [--save OUT]\n       vtd_bench open FILE\n");
  return 2;
}

int Run(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "make") == 0) {
    if (argc == 5 && std::strcmp(argv[4], "--xml") != 0) return Usage();
    char* end = nullptr;
    long long rows = std::strtoll(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || rows < 0 || rows > 0x7FFFFFFF) return Usage();
    return Make(rows, argv[3], argc == 5);
  }
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "make-wide") == 0) {
    const int fields = std::atoi(argv[2]);
    const long long rows = std::atoll(argv[3]);
    if (fields <= 0 || rows < 0 || (argc == 6 && std::strcmp(argv[5], "--texts") != 0)) return Usage();
    return MakeWide(fields, rows, argv[4], argc == 6);
  }
  if (argc == 5 && std::strcmp(argv[1], "make-memo") == 0) {
    const long long rows = std::atoll(argv[2]);
    const long long megabytes = std::atoll(argv[3]);
    if (rows < 0 || megabytes <= 0 || megabytes > 1024) return Usage();
    return MakeMemo(rows, megabytes, argv[4]);
  }
  if (argc == 3 && std::strcmp(argv[1], "open") == 0) return Open(argv[2]);
  if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "load") == 0) {
    if (argc == 5 && std::strcmp(argv[3], "--save") != 0) return Usage();
    return Load(argv[2], argc == 5 ? argv[4] : nullptr);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    RtlInitialize();
    MemDataInitialize();
    try {
      status = Run(argc, argv);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    }
    MemDataFinalize();
    RtlFinalize();
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  } catch (...) {
    std::fprintf(stderr, "unknown failure\n");
    status = 1;
  }
  return status;
}
