/*
 * Reads and rewrites the connection ini file. ReadIniFile loads a file's bytes and ParseIni turns
 * them into sections in file order. IniValue searches those sections. WriteIniSection reads the
 * whole file, merges new keys into one section, and writes every section back through a temporary
 * file that is renamed over the original.
 */
#include "component/ksdatabase/ksConnectionIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Paths reach the C and POSIX file calls as UTF-8 bytes.
std::string FileSystemName(const String& fileName) { return StringToUtf8(fileName); }

}  // namespace

std::vector<TIniSection> ParseIni(const void* data, size_t size) {
  std::vector<TIniSection> sections;
  TByteReader reader(data, size);
  // Three bytes are read and compared with the byte order mark; on a mismatch the reader goes back
  // to the start, so a file of fewer than three bytes is parsed from its first byte.
  if (reader.Has(3)) {
    const AnsiString bom = reader.Ansi(3);
    if (bom != AnsiString("\xEF\xBB\xBF")) reader.Seek(0);
  }
  while (!reader.AtEnd()) {
    std::string line;
    while (!reader.AtEnd()) {
      const char c = static_cast<char>(reader.U8());
      if (c == '\n') break;
      // A line ends at LF; any CR in it is dropped, so CR LF and bare LF both work.
      if (c != '\r') line += c;
    }
    // The whole line is trimmed before it is split, so a value keeps its leading blanks but not
    // its trailing ones: "key = v " gives key "key" and value " v".
    const String text = Trim(Utf8ToString(line));
    if (text.empty() || text[0] == u';') continue;
    // "[ a ]" names section "a"; "[]" makes a section with an empty name.
    if (text.front() == u'[' && text.back() == u']') {
      sections.push_back({Trim(text.substr(1, text.size() - 2)), {}});
      continue;
    }
    const size_t equals = text.find(u'=');
    // Entries that come before the first section header have nowhere to go and are dropped.
    if (equals == String::npos || sections.empty()) continue;
    sections.back().Entries.push_back({Trim(text.substr(0, equals)), text.substr(equals + 1)});
  }
  return sections;
}

std::vector<TIniSection> ReadIniFile(const String& fileName) {
  const std::string name = FileSystemName(fileName);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // Any open failure, not only a missing file, reads as no sections.
  if (file == nullptr) return {};
  std::string bytes;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return ParseIni(bytes.data(), bytes.size());
}

String IniValue(const std::vector<TIniSection>& sections, StringView section, StringView key,
                const String& defaultValue) {
  // The first matching section that holds the key wins; a later section of the same name is
  // searched only when the earlier one lacks the key.
  for (const TIniSection& s : sections)
    if (SameText(s.Name, section))
      for (const TIniEntry& e : s.Entries)
        if (SameText(e.Key, key)) return e.Value;
  return defaultValue;
}

void WriteIniSection(const String& fileName, const String& section, const std::vector<TIniEntry>& values) {
  std::vector<TIniSection> sections = ReadIniFile(fileName);
  TIniSection* target = nullptr;
  for (TIniSection& s : sections)
    if (SameText(s.Name, section)) target = &s;
  if (target == nullptr) target = &sections.emplace_back(TIniSection{section, {}});
  for (const TIniEntry& value : values) {
    bool found = false;
    // Every entry with a matching key is updated; a new key goes at the end of the section.
    for (TIniEntry& e : target->Entries)
      if (SameText(e.Key, value.Key)) {
        e.Value = value.Value;
        found = true;
      }
    if (!found) target->Entries.push_back(value);
  }
  // The file is written again from the parsed sections only: a "[name]" line, its "key=value"
  // lines, then a blank line, each line ended by CR LF.
  std::string text;
  for (const TIniSection& s : sections) {
    text += "[" + StringToUtf8(s.Name) + "]\r\n";
    for (const TIniEntry& e : s.Entries) text += StringToUtf8(e.Key) + "=" + StringToUtf8(e.Value) + "\r\n";
    text += "\r\n";
  }
  const std::string name = FileSystemName(fileName);
  const std::string temporary = name + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + Utf8ToString(std::strerror(errno)));
  ::fchmod(fd, 0600);  // an old temporary file may have had other rights
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  // The temporary file replaces the original only after both the write and the close succeed; on
  // any failure it is removed and the original is left as it was.
  if (!written || !closed || std::rename(temporary.c_str(), name.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw EWriteError(u"Cannot write file \"" + fileName + u"\".");
  }
}
