/*
 * Writes a ZIP archive. As each entry is added, its local header and raw deflate data go straight
 * to the output stream. Close then writes the central directory, built from the Entry records kept
 * along the way, followed by the end record. Data is either deflated whole by ZipDeflate or in
 * blocks by TZipDeflater. TZipDeflater hands each block, together with the 32 KiB before it, to
 * TDeflatePool workers or runs it inline, then writes the results in submission order and joins
 * their CRCs with crc32_combine. TZipArchive::AddCompressed copies such pieces into one entry,
 * summing their sizes and combining their CRCs.
 */
#include "export/writers/ZipArchiveWriter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Deflate's largest back-reference distance; each block is primed with up to this many bytes of
// the data before it.
constexpr size_t kWindow = 32768;
constexpr Cardinal kLocalSignature = 0x04034B50;
constexpr Cardinal kCentralSignature = 0x02014B50;
constexpr Cardinal kEndSignature = 0x06054B50;
constexpr Word kVersion = 20;
constexpr Word kStored = 0;
constexpr Word kDeflated = 8;
constexpr Cardinal kFolderAttribute = 16;

// Low byte first: 0x0201 becomes bytes 0x01, 0x02; bits above 16 are dropped.
void Le16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Only the low 32 bits are written, so sizes and offsets must be checked against FLimit before
// they reach a header.
void Le32(std::string& out, UInt64 value) {
  Le16(out, static_cast<unsigned>(value & 0xFFFF));
  Le16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// A deflate stream kept per thread and reset for each block: starting one
// afresh costs allocations and clearing larger than a small block's work.
class TBlockDeflater {
 public:
  // Ends the zlib stream only if one was successfully started (FLevel holds its level).
  ~TBlockDeflater() {
    if (FLevel >= 0) deflateEnd(&FZ);
  }

  // Raw deflate of one block, primed with the window before it; `last`
  // sets the final-block bit, otherwise the block ends on a byte boundary
  // (a sync flush) so the next block's output can follow it.
  // Returns the bytes produced at the start of `out`, which only grows.
  size_t Deflate(std::string_view input, std::string_view window, int level, bool last, std::string& out) {
    // A new level needs a fresh stream; the same level only resets, keeping zlib's allocations.
    if (FLevel != level) {
      if (FLevel >= 0) deflateEnd(&FZ);
      FZ = z_stream{};
      // Cleared before init so that a failed init leaves the destructor skipping deflateEnd.
      FLevel = -1;
      // Window bits -15 give raw deflate with no zlib header or trailer, as ZIP stores it.
      if (deflateInit2(&FZ, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw EZipError(u"zlib cannot start");
      FLevel = level;
    } else {
      deflateReset(&FZ);
    }
    // The dictionary lets this block's matches reach back into the previous block's bytes.
    if (!window.empty())
      deflateSetDictionary(&FZ, reinterpret_cast<const Bytef*>(window.data()), static_cast<uInt>(window.size()));
    // Room for the worst case, so one call does it.
    const size_t room = deflateBound(&FZ, static_cast<uLong>(input.size())) + 64;
    // The buffer only grows, so a buffer reused from an earlier block costs nothing here.
    if (out.size() < room) out.resize(room);
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    FZ.avail_in = static_cast<uInt>(input.size());
    size_t produced = 0;
    for (;;) {
      FZ.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      FZ.avail_out = static_cast<uInt>(out.size() - produced);
      const int rc = deflate(&FZ, last ? Z_FINISH : Z_SYNC_FLUSH);
      produced = out.size() - FZ.avail_out;
      // A final block is done at Z_STREAM_END; a sync flush is done when deflate returns Z_OK with
      // output space left over. Otherwise the buffer is doubled and the loop resumes after the
      // bytes already produced.
      if (rc == Z_STREAM_END || (rc == Z_OK && !last && FZ.avail_out > 0)) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZipError(u"zlib cannot compress");
      out.resize(out.size() * 2);
    }
    return produced;
  }

 private:
  z_stream FZ{};
  int FLevel = -1;
};

size_t DeflateBlock(std::string_view input, std::string_view window, int level, bool last, std::string& out) {
  // Each worker thread, and the caller's thread, has its own stream, so no locking is needed.
  thread_local TBlockDeflater deflater;
  return deflater.Deflate(input, window, level, last, out);
}

Cardinal Crc(std::string_view bytes, Cardinal start = 0) {
  uLong crc = start;
  // zlib takes at most 4 GiB - 1 at a time.
  while (!bytes.empty()) {
    // Fed 1 GiB at a time so each length fits zlib's uInt.
    const size_t n = std::min<size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
  return static_cast<Cardinal>(crc);
}

}  // namespace

// ---------------------------------------------------------------------------
// Worker threads

struct TDeflatePool::Job {
  std::string Input, Window, Output;
  size_t OutputSize = 0;  // the bytes of Output that hold the block
  int Level = 6;
  bool Last = false;
  size_t InputSize = 0;
  Cardinal Crc = 0;
  std::atomic<bool> Done = false;
  std::exception_ptr Error;

  // Every exception is caught into Error so that none escapes a worker thread; Drain rethrows it
  // on the writer's thread.
  void Run() {
    InputSize = Input.size();
    try {
      OutputSize = DeflateBlock(Input, Window, Level, Last, Output);
      Crc = ::Crc(Input);
    } catch (...) {
      Error = std::current_exception();
    }
  }
};

TDeflatePool::TDeflatePool(unsigned threads) {
  // With zero threads there are no workers, and Submit runs each job on the caller's thread.
  for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { Work(); });
}

TDeflatePool::~TDeflatePool() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Set under the lock so that no worker can check the predicate and then miss the wake-up.
    FStopping = true;
  }
  FWake.notify_all();
  for (std::thread& worker : FWorkers) worker.join();
}

void TDeflatePool::Submit(const std::shared_ptr<Job>& job) {
  if (FWorkers.empty()) {
    job->Run();
    job->Done = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(job);
  }
  FWake.notify_one();
}

void TDeflatePool::Wait(Job& job) {
  std::unique_lock<std::mutex> lock(FLock);
  FDone.wait(lock, [&] { return job.Done.load(); });
}

void TDeflatePool::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [&] { return FStopping || !FQueue.empty(); });
      // A worker exits only once the queue is empty, so jobs queued before destruction still run.
      if (FQueue.empty()) return;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    job->Run();
    {
      std::lock_guard<std::mutex> lock(FLock);
      // Done is set under FLock so that a Wait between its predicate check and its sleep cannot
      // miss the notify.
      job->Done = true;
    }
    FDone.notify_all();
  }
}

// ---------------------------------------------------------------------------
// One entry's data in blocks

TZipDeflater::TZipDeflater(TStream* sink, TDeflatePool* pool, int level, size_t blockSize)
    : FSink(sink), FPool(pool), FLevel(level), FBlockSize(std::max<size_t>(blockSize, 1)) {
  FCurrent.reserve(FBlockSize);
}

TZipDeflater::~TZipDeflater() {
  // Blocks still on a worker hold pointers into nothing of ours, but their
  // results must not outlive the pool: wait for them.
  if (FPool != nullptr)
    for (const auto& job : FInFlight) FPool->Wait(*job);
}

Int64 TZipDeflater::Seek(Int64 offset, TSeekOrigin origin) {
  // The position counts the bytes taken so far. After 5 bytes, Seek(5, soBeginning) or Seek(0,
  // soCurrent) returns 5; any other request throws.
  const Int64 position = static_cast<Int64>(FData.Size + FCurrent.size());
  if (origin == TSeekOrigin::soBeginning ? offset != position : offset != 0) throw EZipError(u"A compressed entry is written front to back");
  return position;
}

void TZipDeflater::SetSize(Int64) { throw EZipError(u"A compressed entry is written front to back"); }

// Fills the current block and submits each full one. With blockSize 4, writing 10 bytes submits
// two blocks and leaves 2 bytes pending. A negative count writes nothing.
Int64 TZipDeflater::Write(const void* data, Int64 count) {
  const char* from = static_cast<const char*>(data);
  size_t length = count > 0 ? static_cast<size_t>(count) : 0;
  while (length > 0) {
    const size_t n = std::min(length, FBlockSize - FCurrent.size());
    FCurrent.append(from, n);
    from += n;
    length -= n;
    if (FCurrent.size() == FBlockSize) Submit(false);
  }
  return count;
}

void TZipDeflater::Submit(bool last) {
  std::shared_ptr<TDeflatePool::Job> job;
  if (!FSpare.empty()) {
    job = std::move(FSpare.back());
    FSpare.pop_back();
    // A reused job is reset, but its string buffers keep their capacity.
    job->Done = false;
    job->Error = nullptr;
  } else {
    job = std::make_shared<TDeflatePool::Job>();
  }
  job->Level = FLevel;
  job->Last = last;
  // The job gets the window before this block; FWindow then advances past it. If the window holds
  // 10 KiB and the block is 4 KiB, it grows to 14 KiB; a block of 32 KiB or more replaces it with
  // its own last 32 KiB.
  job->Window = FWindow;
  const size_t keep = std::min(kWindow, FCurrent.size());
  if (keep == kWindow) {
    FWindow.assign(FCurrent, FCurrent.size() - keep, keep);
  } else {
    FWindow.append(FCurrent);
    if (FWindow.size() > kWindow) FWindow.erase(0, FWindow.size() - kWindow);
  }
  // Size counts at submission; the compressed size and CRC are added in Drain.
  FData.Size += FCurrent.size();
  // The job takes the block; the current block takes the job's old buffer,
  // so blocks cost no allocation once the first few are made.
  job->Input.swap(FCurrent);
  FCurrent.clear();
  FCurrent.reserve(FBlockSize);
  if (FPool != nullptr) {
    FPool->Submit(job);
  } else {
    job->Run();
    job->Done = true;
  }
  // FInFlight keeps submission order, which Drain relies on to write the blocks as one stream.
  FInFlight.push_back(std::move(job));
  // Twice the workers' blocks in flight keeps them busy while memory stays
  // a few blocks whatever the size of the entry.
  Drain(FPool != nullptr ? 2 * std::max(1u, FPool->Threads()) : 0);
}

void TZipDeflater::Drain(size_t keep) {
  // Blocks leave only from the front, in order. They are forced out until at most `keep` remain,
  // then taken further only while the front one is already done.
  while (FInFlight.size() > keep || (!FInFlight.empty() && FInFlight.front()->Done)) {
    TDeflatePool::Job& job = *FInFlight.front();
    if (FPool != nullptr) FPool->Wait(job);
    if (job.Error) std::rethrow_exception(job.Error);
    if (FSink != nullptr) FSink->WriteBuffer(job.Output.data(), static_cast<Int64>(job.OutputSize));
    FData.CompressedSize += job.OutputSize;
    // Combining needs the block's uncompressed length, which extends the CRC as if it were
    // computed over the concatenated bytes.
    FData.Crc = static_cast<Cardinal>(crc32_combine(FData.Crc, job.Crc, static_cast<z_off_t>(job.InputSize)));
    FSpare.push_back(std::move(FInFlight.front()));
    FInFlight.pop_front();
  }
}

TZipData TZipDeflater::Finish(bool last) {
  // With `last`, a block is submitted even when empty, so the stream still gets its final-block
  // bit.
  if (!FCurrent.empty() || last) Submit(last);
  Drain(0);
  return FData;
}

std::string ZipDeflate(std::string_view bytes, int level, Cardinal* crc) {
  if (crc != nullptr) *crc = Crc(bytes);
  std::string out;
  // The result is cut down to the bytes produced.
  out.resize(DeflateBlock(bytes, std::string_view(), level, true, out));
  return out;
}

// ---------------------------------------------------------------------------
// The archive

TZipArchive::TZipArchive(TStream* out, int level, unsigned threads)
    : FOut(out), FLevel(level), FPool(std::make_unique<TDeflatePool>(threads)) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // DOS time: hours in bits 11–15, minutes in bits 5–10, seconds/2 in bits 0–4. For example,
  // 13:45:30 gives 26624 + 1440 + 15 = 28079.
  FTime = static_cast<Word>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // DOS date: years since 1980 in bits 9–15 (clamped at 0), month 1–12 in bits 5–8, day in bits
  // 0–4.
  FDate = static_cast<Word>((std::max(local.tm_year - 80, 0) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

TZipArchive::~TZipArchive() = default;

Cardinal TZipArchive::ZipCRC32(std::string_view bytes) { return Crc(bytes); }

void TZipArchive::Put(const void* data, size_t length) {
  // FOffset advances even with no output, so offsets and limit checks stay the same.
  if (FOut != nullptr && length > 0) FOut->WriteBuffer(data, static_cast<Int64>(length));
  FOffset += length;
}

// The 26 bytes the local and the central header share: version needed,
// flags, method, time, date, CRC, sizes, name length, extra length.
void TZipArchive::AppendCommonHeader(std::string& out, const Entry& entry) const {
  Le16(out, kVersion);
  Le16(out, 0);
  Le16(out, entry.Method);
  Le16(out, FTime);
  Le16(out, FDate);
  Le32(out, entry.Crc);
  Le32(out, entry.CompressedSize);
  Le32(out, entry.Size);
  Le16(out, static_cast<unsigned>(entry.Name.size()));
  Le16(out, 0);
}

void TZipArchive::WriteLocalHeader(Entry& entry) {
  if (FClosed) throw EZipError(u"The ZIP package is already closed");
  // The end of this entry is the 30 fixed header bytes plus the name and the data. It is checked
  // before anything is written, so a refused entry leaves the output as it was.
  const UInt64 end = FOffset + 30 + entry.Name.size() + entry.CompressedSize;
  if (entry.Size > FLimit || end > FLimit)
    throw EZipError(u"The package passes 4 GiB, more than a ZIP file without ZIP64 can hold: \"" +
                    Utf8ToString(entry.Name) + u"\" was not written");
  entry.Offset = FOffset;
  std::string head;
  Le32(head, kLocalSignature);
  AppendCommonHeader(head, entry);
  head += entry.Name;
  Put(head.data(), head.size());
}

void TZipArchive::AddFolder(std::string_view name) {
  // Stored with no data; attribute 16 is the MS-DOS directory bit.
  Entry entry{std::string(name), kStored, 0, 0, 0, 0, kFolderAttribute};
  if (entry.Name.empty() || entry.Name.back() != '/') entry.Name += '/';
  WriteLocalHeader(entry);
  FEntries.push_back(std::move(entry));
}

void TZipArchive::AddFile(std::string_view name, std::string_view bytes) {
  Cardinal crc = 0;
  // Compressed in memory first, because the local header must carry the CRC and sizes before the
  // data.
  const std::string data = ZipDeflate(bytes, FLevel, &crc);
  Entry entry{std::string(name), kDeflated, crc, data.size(), bytes.size(), 0, 0};
  WriteLocalHeader(entry);
  Put(data.data(), data.size());
  FEntries.push_back(std::move(entry));
}

void TZipArchive::AddCompressed(std::string_view name, const std::vector<Piece>& pieces) {
  Entry entry{std::string(name), kDeflated, 0, 0, 0, 0, 0};
  for (const Piece& piece : pieces) {
    // Pieces are combined in the order given, which must be their order in the stream.
    entry.Crc = static_cast<Cardinal>(crc32_combine(entry.Crc, piece.Data.Crc, static_cast<z_off_t>(piece.Data.Size)));
    entry.Size += piece.Data.Size;
    entry.CompressedSize += piece.Data.CompressedSize;
  }
  WriteLocalHeader(entry);
  for (const Piece& piece : pieces) {
    if (piece.Data.CompressedSize == 0) continue;
    // Each stream is rewound, and exactly its compressed size is copied.
    piece.Stream->SetPosition(0);
    if (FOut != nullptr) FOut->CopyFrom(*piece.Stream, static_cast<Int64>(piece.Data.CompressedSize));
    FOffset += piece.Data.CompressedSize;
  }
  FEntries.push_back(std::move(entry));
}

void TZipArchive::Close() {
  // A second Close does nothing.
  if (FClosed) return;
  std::string directory;
  for (const Entry& entry : FEntries) {
    Le32(directory, kCentralSignature);
    Le16(directory, kVersion);  // made by: MS-DOS attributes, version 2.0
    AppendCommonHeader(directory, entry);
    Le16(directory, 0);  // comment
    Le16(directory, 0);  // disk number start
    Le16(directory, 0);  // internal attributes
    Le32(directory, entry.ExternalAttributes);
    Le32(directory, entry.Offset);
    directory += entry.Name;
  }
  const UInt64 start = FOffset;
  // The directory, the 22-byte end record and the 16-bit entry count are all checked before
  // anything is written.
  if (start + directory.size() + 22 > FLimit || FEntries.size() > 0xFFFF)
    throw EZipError(u"The package passes 4 GiB, more than a ZIP file without ZIP64 can hold");
  Put(directory.data(), directory.size());
  std::string end;
  Le32(end, kEndSignature);
  Le16(end, 0);
  Le16(end, 0);
  Le16(end, static_cast<unsigned>(FEntries.size()));
  Le16(end, static_cast<unsigned>(FEntries.size()));
  Le32(end, directory.size());
  Le32(end, start);
  Le16(end, 0);
  Put(end.data(), end.size());
  FClosed = true;
}
