// The connection ini file: sections of "key=value" lines. Keys and section
// names are compared without regard to case. The file holds a password, so
// it is written with mode 0600, to a temporary file renamed over the old one.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TIniEntry {
  String Key;
  String Value;
};

struct TIniSection {
  String Name;
  std::vector<TIniEntry> Entries;
};

// The sections of a file's text (UTF-8; a byte order mark is skipped).
// Lines outside a section and lines without "=" are ignored.
std::vector<TIniSection> ParseIni(const void* data, size_t size);
// The sections of a file; none when it does not exist.
std::vector<TIniSection> ReadIniFile(const String& fileName);
// The value of a key; defaultValue when there is none.
String IniValue(const std::vector<TIniSection>& sections, StringView section, StringView key,
                const String& defaultValue);
// Replaces the given keys of one section, keeping every other line.
void WriteIniSection(const String& fileName, const String& section, const std::vector<TIniEntry>& values);
