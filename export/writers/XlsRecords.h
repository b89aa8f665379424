// The record frame of both XLS levels: a 16-bit id, a 16-bit length, the
// data; data longer than a record holds goes on in CONTINUE records.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/ByteWriting.h"

inline constexpr Word kXlsContinue = 0x003C;

inline void AppendXlsRecord(std::string& out, Word id, std::string_view data) {
  AppendLE16(out, id);
  AppendLE16(out, static_cast<Cardinal>(data.size()));
  out.append(data);
}

// `data` in the record `id` and as many CONTINUE records as it needs, each
// of at most `most` bytes.
inline void AppendXlsLongRecord(std::string& out, Word id, std::string_view data, size_t most) {
  do {
    const size_t size = std::min(most, data.size());
    AppendXlsRecord(out, id, data.substr(0, size));
    data.remove_prefix(size);
    id = kXlsContinue;
  } while (!data.empty());
}
