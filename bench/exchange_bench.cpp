// Dataset exchange benchmark: the rows of IN.vtd (make it with
// `vtd_bench make 1000000 IN.vtd`) written as an INSERT script, as delimited
// text with its header and as delimited text without it, and each text file
// imported again into an empty table of the same fields.
//   exchange_bench IN.vtd OUTDIR
// prints: rows=N sql_out_s=S txt_out_s=S txt_in_s=S csv_out_s=S csv_in_s=S peak_rss_mb=M
// The peer is `export_bench text IN.vtd OUT` (the export suite's text writer).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "runtime/RuntimeUnit.h"
#include "table/MemData.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// An empty open table with the source's field definitions.
void EmptyCopy(TksVirtualTable& source, TksVirtualTable& target) {
  for (TField* field : source.Fields()) target.AddField(field->FieldName(), field->DataType(), field->Size());
  target.Open();
}

// Imports the file into an empty copy of the source's fields; the seconds.
double TimeImport(TksVirtualTable& source, const String& file, bool& complete) {
  TksVirtualTable target;
  EmptyCopy(source, target);
  const auto start = std::chrono::steady_clock::now();
  const TTextImportResult result = TdbFunctions::ImportDatasetFromTxt(&target, file, u';');
  const double seconds = SecondsSince(start);
  complete = complete && result.Skipped() == 0 && result.Appended == source.RecordCount();
  if (result.Skipped() > 0) std::fprintf(stderr, "skipped %d lines: %s\n", result.Skipped(), StringToUtf8(result.FirstSkipReason).c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exchange_bench IN.vtd OUTDIR\n");
    return 2;
  }
  RtlInitialize();
  MemDataInitialize();
  RuntimeInitialize();
  int exitCode = 0;
  {
    TksVirtualTable source;
    source.LoadFromFile(Utf8ToString(argv[1]));
    source.Open();
    const std::string out = argv[2];
    const String sqlFile = Utf8ToString(out + "/exchange.sql");
    const String txtFile = Utf8ToString(out + "/exchange.txt");
    const String csvFile = Utf8ToString(out + "/exchange.csv");

    auto start = std::chrono::steady_clock::now();
    TdbFunctions::ExportDatasetToSQL(&source, sqlFile, u"T");
    const double sqlOut = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    TdbFunctions::ExportDatasetToTXT(&source, txtFile, u';');
    const double txtOut = SecondsSince(start);
    bool complete = true;
    const double txtIn = TimeImport(source, txtFile, complete);

    TksCSV csv;
    csv.SetDataset(&source);
    csv.SetFileName(csvFile);
    start = std::chrono::steady_clock::now();
    csv.ExportDatsetToCSV();
    const double csvOut = SecondsSince(start);
    const double csvIn = TimeImport(source, csvFile, complete);
    if (!complete) exitCode = 1;

    std::printf("rows=%d sql_out_s=%.3f txt_out_s=%.3f txt_in_s=%.3f csv_out_s=%.3f csv_in_s=%.3f peak_rss_mb=%.1f\n",
                source.RecordCount(), sqlOut, txtOut, txtIn, csvOut, csvIn, PeakRssMb());
  }
  RuntimeFinalize();
  MemDataFinalize();
  RtlFinalize();
  return exitCode;
}
