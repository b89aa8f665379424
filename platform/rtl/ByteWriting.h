// What every writer of a binary or 8-bit file needs, from the export's
// writers to the table-files library: little-endian numbers, and the count
// of the characters a conversion to an 8-bit code page could not hold.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/Strings.h"

// The run of this thread that counts the characters its code page does not
// hold (written as "?"), or none.
inline thread_local Integer* tReplacedCharacters = nullptr;

// Adds to the running count the characters of `text` that became "?" in
// `bytes`.
inline void CountReplacedCharacters(StringView text, std::string_view bytes) {
  if (tReplacedCharacters == nullptr) return;
  const auto before = std::count(text.begin(), text.end(), u'?');
  const auto after = std::count(bytes.begin(), bytes.end(), '?');
  if (after > before) *tReplacedCharacters += static_cast<Integer>(after - before);
}

// The text in the ANSI code page, what it lacks counted.
inline AnsiString StringToCountedAnsi(StringView text) {
  AnsiString bytes = StringToAnsi(text);
  CountReplacedCharacters(text, bytes);
  return bytes;
}

inline void PutLE16(char* at, Cardinal value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>((value >> 8) & 0xFF);
}
inline void PutLE32(char* at, Cardinal value) {
  PutLE16(at, value & 0xFFFF);
  PutLE16(at + 2, value >> 16);
}
inline void AppendLE16(std::string& out, Cardinal value) {
  char bytes[2];
  PutLE16(bytes, value);
  out.append(bytes, 2);
}
inline void AppendLE32(std::string& out, Cardinal value) {
  char bytes[4];
  PutLE32(bytes, value);
  out.append(bytes, 4);
}
