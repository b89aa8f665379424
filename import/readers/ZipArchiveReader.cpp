/*
 * Reads a ZIP archive held either as bytes in memory or through an open stream. ReadDirectory
 * finds the end record, walks the central directory into entries and a lower-case name index, and
 * every lookup goes through that index. OpenEntry finds an entry's data past its local header and
 * gives a TZipEntryReader either a pointer into the bytes or the shared stream and its mutex. The
 * reader copies stored bytes or inflates raw deflate, keeping a running CRC and a count, and
 * Finish checks both against the directory. A Load or Open call must come before any lookup, since
 * each one rebuilds the entries and the index.
 */
#include "import/readers/ZipArchiveReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

namespace {

// Signatures of the end record, a central header and a local header, as read little-endian by U32.
constexpr Cardinal kEndOfCentralDir = 0x06054B50;
constexpr Cardinal kCentralHeader = 0x02014B50;
constexpr Cardinal kLocalHeader = 0x04034B50;
// The end record's fixed part, without its trailing comment; the comment's length sits at offset
// 20.
constexpr size_t kEndRecordSize = 22;
// Deflate cannot expand a byte of input into more than about 1032 bytes;
// a declared size beyond that is a lie and is not believed.
constexpr UInt64 kMaxDeflateRatio = 1032;

// Failure handler for TByteReader: any read past the bytes, and any Fail call, ends in the plain
// format error, whatever offset and size it is given.
[[noreturn]] void RaiseZipFormat(const TByteReader&, size_t) {
  throw ESMIFileFormatException(String(strEInvalidFileFormat));
}

// The format error with the entry's name, for damage found while reading one entry.
[[noreturn]] void RaiseDamaged(const AnsiString& name) {
  throw ESMIFileFormatException(String(strEInvalidFileFormat) + u" (" + Utf8ToString(name) + u")");
}

}  // namespace

namespace smi {

// Feeds zlib's crc32 at most 1 GiB at a time, because its length is a uInt; a 3 GiB buffer takes
// three calls chained through crc, and no data returns the initial value 0.
Cardinal ZipCRC32(const void* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const Byte* p = static_cast<const Byte*>(data);
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, p, piece);
    p += piece;
    size -= piece;
  }
  return static_cast<Cardinal>(crc);
}

// An empty archive begins with its end record, so both signatures are accepted; fewer than 4 bytes
// never match.
bool LooksLikeZip(const void* data, size_t size) {
  if (size < 4) return false;
  const Cardinal sig = TByteReader(data, size).U32();
  return sig == kLocalHeader || sig == kEndOfCentralDir;
}

// ---- one entry ----------------------------------------------------------------

TZipEntryReader::TZipEntryReader(const TZipEntry& entry, const Byte* data, size_t size)
    : FEntry(entry), FData(data), FSize(size) {
  // Checked before the inflater exists: a constructor that raises frees
  // nothing.
  if (entry.CompressionMethod != 0 && entry.CompressionMethod != 8) RaiseDamaged(entry.FileName);
  // A stored entry's bytes are copied out unchanged, so its two sizes must agree.
  if (entry.CompressionMethod == 0 && entry.CompressedSize != entry.UncompressedSize) RaiseDamaged(entry.FileName);
  // For example, 1,000 compressed bytes may declare at most 1,000 × 1032 + 1024 = 1,033,024 bytes;
  // the 1024 leaves room for a very small entry.
  if (entry.CompressionMethod == 8 && entry.UncompressedSize > entry.CompressedSize * kMaxDeflateRatio + 1024)
    RaiseDamaged(entry.FileName);
  // The running CRC starts from zlib's initial value, and each Read's output is folded into it.
  FCrc = crc32(0L, Z_NULL, 0);
  if (entry.CompressionMethod == 8) {
    FZip = std::make_unique<z_stream_s>();
    std::memset(FZip.get(), 0, sizeof(z_stream_s));
    // Negative window bits select raw deflate, with no zlib header or trailer, as ZIP stores it.
    if (inflateInit2(FZip.get(), -MAX_WBITS) != Z_OK) {
      FZip.reset();
      throw EOutOfMemory(u"Out of memory");
    }
  }
}

// Delegates with no data pointer, so the method checks and the inflater set up above apply here
// too. Only a deflated entry needs the input block, which is at most 64 KiB: a 10 KB entry gets 10
// KB.
TZipEntryReader::TZipEntryReader(const TZipEntry& entry, TStream& file, std::mutex& fileLock, UInt64 offset,
                                 size_t size)
    : TZipEntryReader(entry, nullptr, size) {
  FFile = &file;
  FFileLock = &fileLock;
  FOffset = offset;
  if (FZip) FInput.resize(std::min<size_t>(size, 1 << 16));
}

// Seeks to its own position on every call while holding the archive's lock, so readers of several
// entries can share one stream. The count is first clipped to the compressed bytes left, and the
// loop stops early when the stream does.
size_t TZipEntryReader::ReadInput(Byte* buffer, size_t count) {
  count = std::min(count, FSize - FConsumed);
  std::lock_guard<std::mutex> lock(*FFileLock);
  FFile->Seek(static_cast<Int64>(FOffset + FConsumed), TSeekOrigin::soBeginning);
  size_t have = 0;
  while (have < count) {
    const Int64 got = FFile->Read(buffer + have, static_cast<Int64>(count - have));
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  FConsumed += have;
  return have;
}

// Only a deflated entry has an inflater to release.
TZipEntryReader::~TZipEntryReader() {
  if (FZip) inflateEnd(FZip.get());
}

// Sets FDone before checking, so any later Read returns 0 even when this call raises.
void TZipEntryReader::Finish() {
  FDone = true;
  if (FProduced != FEntry.UncompressedSize) RaiseDamaged(FEntry.FileName);
  if (static_cast<Cardinal>(FCrc) != FEntry.Crc32)
    throw EZipFileCRCError(Format(u"CRC Error in \"%s\".", {Utf8ToString(FEntry.FileName)}));
}

// Clips the request to what the entry still declares and to 1 GiB. It then fills the buffer by
// copying, by reading the file or by inflating, and folds the result into the CRC. Reaching the
// declared size, or getting nothing, calls Finish, so a short entry raises on the call that comes
// up empty.
size_t TZipEntryReader::Read(void* buffer, size_t count) {
  if (FDone || count == 0) return 0;
  // Never more than the entry declares: the output cap.
  const UInt64 left = FEntry.UncompressedSize - FProduced;
  // Every declared byte has already been returned, so this call only runs the end checks.
  if (left == 0) {
    Finish();
    return 0;
  }
  // The 1 GiB cap keeps count within uInt for avail_out and crc32.
  count = static_cast<size_t>(std::min<UInt64>({count, left, UInt64{1} << 30}));
  size_t got = 0;
  if (!FZip && FFile != nullptr) {
    got = ReadInput(static_cast<Byte*>(buffer), count);
  } else if (!FZip) {
    got = std::min(count, FSize - FConsumed);
    std::memcpy(buffer, FData + FConsumed, got);
    FConsumed += got;
  } else {
    z_stream_s& z = *FZip;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(count);
    // Fills the output, giving zlib more input each time it has used all it had. A stream end, an
    // exhausted input or early end of data leaves the buffer partly filled, and any code other
    // than Z_OK raises.
    while (z.avail_out > 0) {
      if (z.avail_in == 0) {
        if (FConsumed >= FSize) break;  // the data ended early
        if (FFile != nullptr) {
          const size_t piece = ReadInput(FInput.data(), FInput.size());
          if (piece == 0) break;  // the file ended early
          z.next_in = FInput.data();
          z.avail_in = static_cast<uInt>(piece);
        } else {
          // In memory, all remaining input (up to 1 GiB) is handed over at once and counted as
          // consumed before inflating.
          const size_t piece = std::min<size_t>(FSize - FConsumed, 1u << 30);
          z.next_in = const_cast<Bytef*>(FData + FConsumed);
          z.avail_in = static_cast<uInt>(piece);
          FConsumed += piece;
        }
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK) RaiseDamaged(FEntry.FileName);
    }
    got = count - z.avail_out;
  }
  FCrc = crc32(FCrc, static_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  FProduced += got;
  // For example, a 5-byte entry read 4 bytes at a time gives 4, then 1 and runs Finish; a stream
  // that ends after 3 bytes gives 3, then 0 and raises.
  if (got == 0 || FProduced == FEntry.UncompressedSize) Finish();
  return got;
}

// ---- the archive --------------------------------------------------------------

TZipArchive::TZipArchive(TComponent* owner) : TComponent(owner) {}
TZipArchive::~TZipArchive() = default;

// Keeps others from writing while the whole file is copied into memory.
void TZipArchive::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TZipArchive::LoadFromStream(TStream& stream) {
  // Takes only what lies from the stream's position on. A negative size gives an empty archive,
  // which ReadDirectory refuses.
  const Int64 size = stream.Size() - stream.Position();
  // Without a file, ReadAt serves views of FBytes.
  FFile.reset();
  FBytes.assign(static_cast<size_t>(std::max<Int64>(size, 0)), 0);
  if (!FBytes.empty()) stream.ReadBuffer(FBytes.data(), static_cast<Int64>(FBytes.size()));
  FSize = FBytes.size();
  ReadDirectory();
}

void TZipArchive::LoadFromBytes(const void* data, size_t size) {
  const Byte* p = static_cast<const Byte*>(data);
  FFile.reset();
  FBytes.assign(p, p + size);
  FSize = FBytes.size();
  ReadDirectory();
}

void TZipArchive::LoadFromBytes(std::vector<Byte> bytes) {
  FFile.reset();
  FBytes = std::move(bytes);
  FSize = FBytes.size();
  ReadDirectory();
}

// Keeps the stream; ReadAt and the entry readers later read it under FFileLock.
void TZipArchive::OpenFile(std::unique_ptr<TStream> file) {
  FBytes.clear();
  FFile = std::move(file);
  FSize = static_cast<UInt64>(std::max<Int64>(FFile->Size(), 0));
  ReadDirectory();
}

// Only a directory format error is turned into the message that names the file; other errors pass
// through.
void TZipArchive::OpenFile(std::unique_ptr<TStream> file, const String& fileName) {
  try {
    OpenFile(std::move(file));
  } catch (const ESMIFileFormatException&) {
    RaiseDamagedFile(fileName, u"its ZIP directory is missing or cut, so it is no whole package");
  }
}

// Clips the range to the archive, so a read past the end gives fewer bytes or none. In memory it
// returns a view and leaves scratch alone. From a file it reads into scratch under the lock, and
// the span holds only until scratch changes.
std::span<const Byte> TZipArchive::ReadAt(UInt64 offset, size_t size, std::vector<Byte>& scratch) const {
  if (offset >= FSize) return {};
  size = static_cast<size_t>(std::min<UInt64>(size, FSize - offset));
  if (!FFile) return std::span<const Byte>(FBytes).subspan(static_cast<size_t>(offset), size);
  scratch.resize(size);
  std::lock_guard<std::mutex> lock(FFileLock);
  FFile->Seek(static_cast<Int64>(offset), TSeekOrigin::soBeginning);
  size_t have = 0;
  while (have < size) {
    const Int64 got = FFile->Read(scratch.data() + have, static_cast<Int64>(size - have));
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return std::span<const Byte>(scratch).first(have);
}

namespace {

// ASCII letters in lower case, the others as they are.
std::string LowerName(std::string_view name) {
  // Uses plain ASCII arithmetic, so the result does not depend on the locale.
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

}  // namespace

void TZipArchive::ReadDirectory() {
  FEntries.clear();
  FIndex.clear();
  // The end record is the last 22 bytes unless a comment follows it: look
  // back over at most a comment's largest length for a record whose comment
  // ends where the file does.
  std::vector<Byte> scratch;
  // The tail covers the last 22 + 65535 bytes, the farthest back that a record with the longest
  // comment can begin; a smaller archive is read whole.
  const UInt64 tailStart = FSize > kEndRecordSize + 0xFFFF ? FSize - kEndRecordSize - 0xFFFF : 0;
  const std::span<const Byte> tail = ReadAt(tailStart, static_cast<size_t>(FSize - tailStart), scratch);
  TByteReader reader(tail.data(), tail.size(), RaiseZipFormat);
  if (tail.size() < kEndRecordSize) reader.Fail(kEndRecordSize);
  size_t endRecord = SIZE_MAX;
  // Scans backward, so the record nearest the end whose comment ends exactly at the end wins. For
  // example, in a 100-byte tail, a record at 68 with a 10-byte comment matches because 68 + 22 +
  // 10 = 100.
  for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    reader.Seek(at);
    if (reader.U32() != kEndOfCentralDir) continue;
    reader.Seek(at + 20);
    if (at + kEndRecordSize + reader.U16() == tail.size()) {
      endRecord = at;
      break;
    }
  }
  if (endRecord == SIZE_MAX) reader.Fail(kEndRecordSize);
  // Offset 10 holds the total count of entries.
  reader.Seek(endRecord + 10);
  const Word count = reader.U16();
  reader.Skip(4);  // directory size
  const Cardinal directory = reader.U32();
  // The directory runs from its offset on (to the end of the archive).
  std::vector<Byte> directoryScratch;
  // A directory that starts inside the tail is a view of it, with no second read. An offset past
  // the tail gives an empty view, and one past the archive fails just below.
  const std::span<const Byte> bytes =
      directory >= tailStart
          ? tail.subspan(std::min<size_t>(static_cast<size_t>(directory - tailStart), tail.size()))
          : ReadAt(directory, static_cast<size_t>(FSize - directory), directoryScratch);
  TByteReader dir(bytes.data(), bytes.size(), RaiseZipFormat);
  if (directory > FSize) dir.Fail();
  // Each central header takes at least 46 bytes.
  if (UInt64{count} * 46 > dir.Remaining()) dir.Fail(UInt64{count} * 46);
  FEntries.reserve(count);
  for (Word i = 0; i < count; ++i) {
    if (dir.U32() != kCentralHeader) dir.Fail();
    TZipEntry entry;
    dir.Skip(4);  // versions
    entry.Flags = dir.U16();
    entry.CompressionMethod = dir.U16();
    dir.Skip(4);  // time and date
    entry.Crc32 = dir.U32();
    entry.CompressedSize = dir.U32();
    entry.UncompressedSize = dir.U32();
    const Word nameLength = dir.U16();
    const Word extraLength = dir.U16();
    const Word commentLength = dir.U16();
    dir.Skip(8);  // disk, attributes
    entry.LocalHeaderOffset = dir.U32();
    entry.FileName = dir.Ansi(nameLength);
    dir.Skip(UInt64{extraLength} + commentLength);
    // emplace keeps an existing key, so of names that differ only in case, the first entry is the
    // one indexed.
    FIndex.emplace(LowerName(entry.FileName), static_cast<Integer>(FEntries.size()));
    FEntries.push_back(std::move(entry));
  }
}

const TZipEntry& TZipArchive::Entry(Integer index) const {
  if (index < 0 || index >= GetCount()) throw Exception(u"Index out of bounds");
  return FEntries[static_cast<size_t>(index)];
}

void TZipArchive::GetFileNames(std::vector<AnsiString>& files) const {
  for (const TZipEntry& e : FEntries) files.push_back(e.FileName);
}

Integer TZipArchive::GetIndexByFileName(std::string_view fileName) const {
  const auto found = FIndex.find(LowerName(fileName));
  return found == FIndex.end() ? -1 : found->second;
}

// Reads only the 30-byte fixed local header. Its name and extra lengths can differ from the
// central ones, so the data offset is computed from them.
UInt64 TZipArchive::EntryDataOffset(const TZipEntry& entry) const {
  std::vector<Byte> scratch;
  const std::span<const Byte> header = ReadAt(entry.LocalHeaderOffset, 30, scratch);
  TByteReader reader(header.data(), header.size(), RaiseZipFormat);
  if (reader.U32() != kLocalHeader) reader.Fail();
  reader.Skip(22);
  const Word nameLength = reader.U16();
  const Word extraLength = reader.U16();
  const UInt64 data = entry.LocalHeaderOffset + 30 + nameLength + extraLength;
  // The central directory's size holds also when the local header defers
  // it to a data descriptor.
  if (data > FSize || entry.CompressedSize > FSize - data) reader.Fail(static_cast<size_t>(entry.CompressedSize));
  return data;
}

std::unique_ptr<TZipEntryReader> TZipArchive::OpenEntry(Integer index) const {
  const TZipEntry& entry = Entry(index);
  const UInt64 data = EntryDataOffset(entry);
  // The compressed size was checked against the archive above, so the data range lies within it.
  const size_t size = static_cast<size_t>(entry.CompressedSize);
  if (FFile) return std::make_unique<TZipEntryReader>(entry, *FFile, FFileLock, data, size);
  return std::make_unique<TZipEntryReader>(entry, FBytes.data() + data, size);
}

std::vector<Byte> TZipArchive::GetUncompressed(Integer index) const {
  auto reader = OpenEntry(index);
  std::vector<Byte> out(static_cast<size_t>(reader->Size()));
  size_t filled = 0;
  while (filled < out.size()) {
    const size_t got = reader->Read(out.data() + filled, out.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  // For an empty entry the loop never reads, so this call runs the end checks; otherwise Finish
  // already ran when the last byte came.
  Byte probe;
  reader->Read(&probe, 1);  // checks the size and the checksum at the end
  return out;
}

AnsiString TZipArchive::DecompressFileName(std::string_view fileName) const {
  const Integer index = GetIndexByFileName(fileName);
  // A missing name gives an empty string, while a present but damaged entry raises.
  if (index < 0) return {};
  const std::vector<Byte> bytes = GetUncompressed(index);
  return AnsiString(bytes.begin(), bytes.end());
}

}  // namespace smi
