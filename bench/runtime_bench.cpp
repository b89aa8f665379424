// The runtime library's benchmarks; each prints one line of name=value
// figures last.
//   runtime_bench blob IN OUT   compress IN into OUT as a blob value, read it back
//   runtime_bench sql FILE      lex the statement in FILE, replace one WHERE criterion
//   runtime_bench threads       10,000 thread lifetimes through the pool; a stop of 64 threads
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/SqlClauses.h"
#include "runtime/CBlobStream.h"
#include "runtime/RuntimeUnit.h"
#include "runtime/ksSQL.h"
#include "runtime/ksThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Blob(const char* inPath, const char* outPath) {
  TMemoryStream value;
  value.LoadFromFile(Utf8ToString(inPath));
  auto start = Clock::now();
  {
    TCBlobStream writer(new TFileStream(Utf8ToString(outPath), fmCreate), true, true);
    writer.SetCompressed(true);
    writer.WriteBuffer(value.Memory(), value.Size());
    writer.Close();
  }
  const double writeS = Seconds(start);
  start = Clock::now();
  bool same = false;
  {
    TCBlobStream reader(new TFileStream(Utf8ToString(outPath), fmOpenRead), false, true);
    same = reader.Compressed() && reader.Size() == value.Size();
    // The inflated value is compared where it lies, without a further copy.
    std::vector<Byte> chunk(1 << 16);
    Int64 at = 0;
    while (same) {
      const Int64 got = reader.Read(chunk.data(), static_cast<Int64>(chunk.size()));
      if (got <= 0) break;
      same = std::memcmp(chunk.data(), value.Memory() + at, static_cast<size_t>(got)) == 0;
      at += got;
    }
    same = same && at == value.Size();
  }
  const double readS = Seconds(start);
  if (!same) {
    std::fprintf(stderr, "the value read back differs\n");
    return 1;
  }
  std::printf("bytes=%lld write_s=%.3f read_s=%.3f\n", static_cast<long long>(value.Size()), writeS, readS);
  return 0;
}

int Sql(const char* path) {
  const String sql = Utf8ToString(ReadFile(path));
  // The field of the WHERE clause's first criterion is the one replaced.
  const String where = SqlGetWhere(sql, false);
  const auto whereTokens = SqlTokenize(where);
  if (whereTokens.empty() || whereTokens[0].Kind != TSqlTokenKind::Name) {
    std::fprintf(stderr, "the statement's WHERE clause does not start with a field\n");
    return 1;
  }
  const String field(whereTokens[0].Text(where));
  // The best of many rounds: the machine is shared, and the figure wanted
  // is what one call costs, not what the neighbours cost.
  const int rounds = sql.size() > 200000 ? 10 : 200;
  auto best = [rounds](auto&& call) {
    double bestMs = 1e300;
    for (int k = 0; k < rounds; ++k) {
      const auto start = Clock::now();
      call();
      bestMs = std::min(bestMs, Seconds(start) * 1000);
    }
    return bestMs;
  };
  size_t tokens = 0;
  const double lexMs = best([&] { tokens = SqlTokenize(sql).size(); });
  TksSQL q;
  String copy = sql;
  String result;
  const double replaceMs = best([&] { result = q.ReplaceWhereCriterion(copy, field, field + u" = 42", false); });
  if (result == sql) {
    std::fprintf(stderr, "the criterion was not replaced\n");
    return 1;
  }
  std::printf("chars=%zu tokens=%zu lex_ms=%.3f replace_where_ms=%.3f\n", sql.size(), tokens, lexMs,
              replaceMs);
  return 0;
}

// Does nothing, or waits until it is told to terminate.
class TBenchThread : public TksThreadBase {
 public:
  explicit TBenchThread(bool wait) : TksThreadBase(false, 4), FWait(wait) {}
  ~TBenchThread() override { TerminateAndWait(); }

 protected:
  void Execute() override {
    if (!FWait) return;
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return Terminated(); });
  }
  void TerminatedSet() override {
    { const std::lock_guard lock(FLock); }
    FChanged.notify_all();
  }

 private:
  bool FWait;
  std::mutex FLock;
  std::condition_variable FChanged;
};

int Threads() {
  constexpr int Lifetimes = 10000;
  auto start = Clock::now();
  for (int k = 0; k < Lifetimes; ++k) delete TThread::New<TBenchThread>(false);
  const double usPerThread = Seconds(start) * 1e6 / Lifetimes;
  for (int k = 0; k < 64; ++k) TThread::New<TBenchThread>(true);
  start = Clock::now();
  const bool stopped = ThreadPool().StopAllThreads(true, ThreadGroupAll);
  const double stopMs = Seconds(start) * 1000;
  if (!stopped || ThreadPool().ThreadCount() != 0) {
    std::fprintf(stderr, "the stop left threads behind\n");
    return 1;
  }
  std::printf("us_per_thread=%.1f stop64_ms=%.2f\n", usPerThread, stopMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RtlInitialize();
  RuntimeInitialize();
  int rc = 2;
  if (argc == 4 && std::strcmp(argv[1], "blob") == 0)
    rc = Blob(argv[2], argv[3]);
  else if (argc == 3 && std::strcmp(argv[1], "sql") == 0)
    rc = Sql(argv[2]);
  else if (argc == 2 && std::strcmp(argv[1], "threads") == 0)
    rc = Threads();
  else
    std::fprintf(stderr, "usage: runtime_bench blob IN OUT | sql FILE | threads\n");
  RuntimeFinalize();
  RtlFinalize();
  return rc;
}
