// The stamp that ties a table to its memo file. A table and its memo file
// take their places by two renames, the memo file first; a kill between them
// leaves the old table beside the new memo file, whose blocks may look like
// the old table's. The writer puts one value (a checksum of the memo file's
// blocks) into both headers, and the memo file also carries a tag saying the
// stamp is there: a reader that finds the tag and a different value in the
// table refuses the memo file. Memo files without the tag (other programs')
// are read as before.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/rtl/ByteReader.h"

namespace MemoFileStamp {

inline constexpr char Tag[4] = {'T', 'B', 'L', 'S'};

// dBase: the table's stamp lies in its header's reserved bytes, the memo
// file's tag and stamp in the unused part of its first block.
inline constexpr size_t DbfTableAt = 16;
inline constexpr size_t DbfMemoAt = 24;
// Paradox: the stamp lies in the unused end of the table header's
// extension, the tag and stamp in the BLOB file's header block.
inline constexpr size_t ParadoxTableAt = 0x72;
inline constexpr size_t ParadoxBlobAt = 16;

// Whether the memo file read by `memo` may belong to the table stamped
// `tableStamp`: false only when it carries the tag and another stamp. Moves
// the reader.
inline bool Fits(TByteReader& memo, size_t at, Cardinal tableStamp) {
  if (memo.Size() < at + 8) return true;
  memo.Seek(at);
  const std::span<const Byte> tag = memo.Bytes(4);
  if (!std::equal(tag.begin(), tag.end(), Tag, Tag + 4, [](Byte b, char c) { return b == static_cast<Byte>(c); }))
    return true;
  return memo.U32() == tableStamp;
}

}  // namespace MemoFileStamp
