// A compound file (structured storage) holding one stream under its root:
// 512-byte sectors, the allocation table with as many extension sectors as
// a large stream needs, one directory sector. The stream is never kept in
// the small-sector area: one shorter than 4,096 bytes is padded with zero
// bytes to that size (the workbook's readers stop at its last end record),
// so the file needs no mini stream.
#pragma once

#include <functional>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// The smallest stream the writer takes: smaller ones belong in the mini
// stream.
inline constexpr UInt64 kCompoundMinStreamSize = 4096;

// Writes the compound file to `out`: its header, tables and directory, then
// the stream's bytes through `writeStream`, which must write exactly `size`
// bytes to the stream it is given, then the padding to a whole sector.
// Raises EWriteError when `writeStream` writes another count.
void WriteCompoundFile(TStream& out, StringView streamName, UInt64 size,
                       const std::function<void(TStream&)>& writeStream);
