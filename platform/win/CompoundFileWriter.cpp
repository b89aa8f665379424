/*
 * Writes a compound file with one stream, sized for 512-byte sectors. It first solves for how many
 * allocation-table and extension sectors are needed, since those sectors also need table entries.
 * It then emits the header, the table, the extension sectors, a one-sector directory of root plus
 * stream, and finally the caller's bytes through TCountingStream, plus zero padding. Sector
 * numbers follow the write order: table sectors first, then extension sectors, the directory and
 * the data chain.
 */
#include "platform/win/CompoundFileWriter.h"

#include <string>
#include <vector>

#include "platform/rtl/ByteWriting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/CompoundFileLayout.h"

namespace {

using namespace compound_file;

constexpr UInt64 kSectorSize = 512;
constexpr Cardinal kEntriesPerSector = kSectorSize / 4;
constexpr Cardinal kHeaderTableEntries = 109;  // allocation-table sectors the header lists itself

// Forwards the stream's bytes to the file and counts them.
class TCountingStream : public TStream {
 public:
  // Read returns nothing and Seek reports the byte count, so the callback can query its position
  // but cannot move it.
  explicit TCountingStream(TStream& out) : FOut(out) {}
  Int64 Read(void*, Int64) override { return 0; }
  Int64 Write(const void* buffer, Int64 count) override {
    FOut.WriteBuffer(buffer, count);
    FCount += static_cast<UInt64>(count);
    return count;
  }
  Int64 Seek(Int64, TSeekOrigin) override { return static_cast<Int64>(FCount); }
  void SetSize(Int64) override {}
  UInt64 Count() const { return FCount; }

 private:
  TStream& FOut;
  UInt64 FCount = 0;
};

// Rounds up, for example 10000 bytes to 20 sectors.
UInt64 SectorsFor(UInt64 bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

// One 128-byte directory entry.
std::string DirectoryEntry(StringView name, Byte type, Cardinal child, Cardinal start, UInt64 size) {
  std::string entry(128, '\0');
  // Names are cut to 31 characters so a null still fits in the 64-byte field; the length field
  // counts bytes including that null.
  for (size_t i = 0; i < name.size() && i < 31; ++i) PutLE16(&entry[i * 2], name[i]);
  // Empty slots (type 0) keep a zero name length.
  if (type != 0) PutLE16(&entry[64], static_cast<Cardinal>((std::min<size_t>(name.size(), 31) + 1) * 2));
  entry[66] = static_cast<char>(type);
  if (type != 0) entry[67] = 1;  // black: a tree of one element is balanced
  PutLE32(&entry[68], kNoEntry);
  PutLE32(&entry[72], kNoEntry);
  PutLE32(&entry[76], child);
  PutLE32(&entry[116], start);
  PutLE32(&entry[120], static_cast<Cardinal>(size));
  PutLE32(&entry[124], static_cast<Cardinal>(size >> 32));
  return entry;
}

}  // namespace

void WriteCompoundFile(TStream& out, StringView streamName, UInt64 size,
                       const std::function<void(TStream&)>& writeStream) {
  // The layout: header, allocation-table sectors, their extension sectors,
  // the directory sector, then the stream's sectors in one chain.
  const UInt64 dataSectors = SectorsFor(std::max(size, kCompoundMinStreamSize));
  // Each table sector covers 128 sectors, including itself, so this loop iterates to a fixed
  // point. For 10000 bytes: 20 data sectors, a total of 21 needing 1 table sector; with that
  // sector counted the total is 22, still 1, so the loop stops.
  UInt64 tableSectors = 0, extensionSectors = 0;
  for (;;) {
    const UInt64 total = tableSectors + extensionSectors + 1 + dataSectors;
    const UInt64 neededTable = (total + kEntriesPerSector - 1) / kEntriesPerSector;
    // Past the header's 109 table entries, each extension sector lists 127 more, giving
    // ceil((neededTable - 109) / 127) extension sectors.
    const UInt64 neededExtension =
        neededTable > kHeaderTableEntries ? (neededTable - kHeaderTableEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1) : 0;
    if (neededTable == tableSectors && neededExtension == extensionSectors) break;
    tableSectors = neededTable;
    extensionSectors = neededExtension;
  }
  // Sector numbers must stay below the table mark, where the special values begin.
  if (tableSectors + extensionSectors + 1 + dataSectors >= kTableSector)
    throw EWriteError(u"The workbook is too large for a compound file");
  const Cardinal firstExtension = static_cast<Cardinal>(tableSectors);
  const Cardinal directory = static_cast<Cardinal>(tableSectors + extensionSectors);
  const Cardinal firstData = directory + 1;

  std::string header(kSectorSize, '\0');
  header.replace(0, 8, reinterpret_cast<const char*>(kSignature), 8);
  PutLE16(&header[24], 0x003E);  // minor version
  PutLE16(&header[26], 0x0003);  // major version: 512-byte sectors
  PutLE16(&header[28], 0xFFFE);  // byte order: little-endian
  PutLE16(&header[30], 9);       // sector size 2^9
  PutLE16(&header[32], 6);       // mini sector size 2^6
  PutLE32(&header[44], static_cast<Cardinal>(tableSectors));
  PutLE32(&header[48], directory);
  PutLE32(&header[56], static_cast<Cardinal>(kCompoundMinStreamSize));
  PutLE32(&header[60], kEndOfChain);  // no mini allocation table
  PutLE32(&header[68], extensionSectors > 0 ? firstExtension : kEndOfChain);
  PutLE32(&header[72], static_cast<Cardinal>(extensionSectors));
  for (Cardinal i = 0; i < kHeaderTableEntries; ++i)
    PutLE32(&header[76 + i * 4], i < tableSectors ? i : kFreeSector);
  out.WriteBuffer(header.data(), static_cast<Int64>(header.size()));

  // The allocation table, a sector at a time.
  const UInt64 used = firstData + dataSectors;
  std::string sector(kSectorSize, '\0');
  for (UInt64 t = 0; t < tableSectors; ++t) {
    for (Cardinal i = 0; i < kEntriesPerSector; ++i) {
      const UInt64 s = t * kEntriesPerSector + i;
      Cardinal next = kFreeSector;
      if (s < tableSectors)
        next = kTableSector;
      else if (s < directory)
        next = kExtensionSector;
      else if (s == directory)
        next = kEndOfChain;
      else if (s < used)
        next = s + 1 < used ? static_cast<Cardinal>(s + 1) : kEndOfChain;
      PutLE32(&sector[i * 4], next);
    }
    out.WriteBuffer(sector.data(), static_cast<Int64>(sector.size()));
  }
  // The extension sectors list the table sectors past the header's 109,
  // each ending with the next extension sector.
  for (UInt64 e = 0; e < extensionSectors; ++e) {
    for (Cardinal i = 0; i + 1 < kEntriesPerSector; ++i) {
      const UInt64 table = kHeaderTableEntries + e * (kEntriesPerSector - 1) + i;
      PutLE32(&sector[i * 4], table < tableSectors ? static_cast<Cardinal>(table) : kFreeSector);
    }
    PutLE32(&sector[(kEntriesPerSector - 1) * 4],
            e + 1 < extensionSectors ? static_cast<Cardinal>(firstExtension + e + 1) : kEndOfChain);
    out.WriteBuffer(sector.data(), static_cast<Int64>(sector.size()));
  }

  // The root points at entry 1, the stream, and has no mini stream. Its size and the header's
  // mini-table field both mark that no mini storage exists.
  std::string entries = DirectoryEntry(u"Root Entry", 5, 1, kEndOfChain, 0);
  // The recorded size includes the padding, so a short stream reads back as 4096 bytes.
  entries += DirectoryEntry(streamName, 2, kNoEntry, firstData, std::max(size, kCompoundMinStreamSize));
  while (entries.size() < kSectorSize) entries += DirectoryEntry(u"", 0, kNoEntry, 0, 0);
  out.WriteBuffer(entries.data(), static_cast<Int64>(entries.size()));

  TCountingStream counted(out);
  writeStream(counted);
  if (counted.Count() != size) throw EWriteError(u"The workbook stream was not written whole");
  // For example, a 1000-byte stream gets 8 sectors and 3096 zero bytes of padding.
  const std::string padding(dataSectors * kSectorSize - size, '\0');
  if (!padding.empty()) out.WriteBuffer(padding.data(), static_cast<Int64>(padding.size()));
}
