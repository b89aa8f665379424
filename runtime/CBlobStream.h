// TCBlobStream: a blob field's value stored compressed behind a 16-byte
// header, or as it is. Writing collects the bytes in memory and stores them
// on Close; reading inflates a value that carries the header at once and
// reads any other value straight from the field stream.
//
// Stored header (little-endian): "PKZ#900", the algorithm letter ("Z"
// zlib; "B", "P", "M" reserved), the uncompressed size (signed 32-bit), a
// 16-bit 0 and two bytes of padding; then an RFC 1950 zlib stream.
#pragma once

#include <memory>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

enum TksCompressionAlgorithm { caZLIB, caBZIP, caPPM, caLZMA };
// Scoped: clNone is also the skins' colour of that name.
enum class TksCompressionLevel { clNone, clFastest, clNormal, clMax };

class TCBlobStream : public TStream {
 public:
  static constexpr int HeaderSize = 16;
  // Values shorter than this are never compressed.
  static constexpr Int64 MinCompressSize = 100;

  // doCompress: opened for writing. Reading examines and inflates the
  // stored value here; a header naming a reserved algorithm raises.
  TCBlobStream(TStream* stream, bool doCompress, bool freeStream);
  // Stores a written value unless Close did; failures are swallowed here,
  // so a writer that must know calls Close.
  ~TCBlobStream() override;
  TCBlobStream(const TCBlobStream&) = delete;
  TCBlobStream& operator=(const TCBlobStream&) = delete;

  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  Int64 Size() override;

  bool Compressed() const { return FCompressed; }
  // Only on a writing stream, before the first write.
  void SetCompressed(bool value);
  TksCompressionAlgorithm CompressionAlg() const { return FCompressionAlg; }
  void SetCompressionAlg(TksCompressionAlgorithm value);
  void SetCompressionLevel(TksCompressionLevel value) { FCompressionLevel = value; }
  void DeCompressBlobLZMA() {}

  // Stores the written value into the field stream (once).
  void Close();

 private:
  void DetectCompression();
  void DecompressBlob();
  bool DetectSelfCompression() const;
  bool CompressInto(int level);
  void StoreRaw();

  TStream* FBuffer;
  TMemoryStream FMemory;
  TksCompressionAlgorithm FCompressionAlg = caZLIB;
  TksCompressionLevel FCompressionLevel = TksCompressionLevel::clNormal;
  Integer FUnCompressedSize = 0;
  bool FCompressed = false;
  bool FDoCompress;
  bool FFreeStream;
  bool FClosed = false;
};

// True when bytes start with a valid header; size gets its stored value.
bool CBlobHasHeader(const Byte* bytes, Int64 length, Integer* size = nullptr);
