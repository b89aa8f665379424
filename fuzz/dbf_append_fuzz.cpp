// seeds: tests/export/corpus/dbf_append
// libFuzzer target: a dBase or FoxPro table and its memo file read as rows
// are added to it: every memo its records refer to, and where new memos
// would go (TDBFTable::FreeMemoBlock). The input: one byte naming the memo
// file's kind (odd: ".fpt", even: ".dbt"), the table's length (4 bytes,
// little-endian), the table, then the memo file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Streams.h"
#include "tablefiles/DBFTable.h"

namespace {

// A folder of this process's own (fuzzers run side by side), removed at
// its exit.
std::string Folder() {
  static char folder[] = "/tmp/dbf_append_fuzz_XXXXXX";
  static const bool made = [] {
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    return true;
  }();
  (void)made;
  return folder;
}

void Write(const std::string& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t tableSize =
      std::min<size_t>(size - 5, data[1] | data[2] << 8 | data[3] << 16 | static_cast<size_t>(data[4]) << 24);
  const std::string table = Folder() + "/t.dbf";
  const bool fox = (data[0] & 1) != 0;
  Write(table, bytes.substr(5, tableSize));
  Write(Folder() + (fox ? "/t.fpt" : "/t.dbt"), bytes.substr(5 + tableSize));
  ::unlink((Folder() + (fox ? "/t.dbt" : "/t.fpt")).c_str());
  try {
    const String name = Utf8ToString(table);
    TFileStream stream(name, fmOpenRead | fmShareDenyNone);
    TDBFTable reader;
    reader.Open(stream, name);
    if (reader.HasMemoFields()) reader.FreeMemoBlock();
  } catch (const Exception&) {
  }
  return 0;
}
