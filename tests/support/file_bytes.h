// A whole file's bytes read and written, for the tests of every folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Read in blocks rather than a character at a time: the tests read files of
// tens of megabytes, and the sanitizer build compiles this unoptimised.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<size_t>(in.gcount()));
  return bytes;
}

inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
