// An ini file held in memory: [sections] of name=value lines, names and
// sections compared ignoring case, written back whole with UpdateFile.
// The file is UTF-8 and is written with mode 0600: it may hold a
// connection's password.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TMemIniFile {
 public:
  // Reads the file when it exists; a missing file is an empty ini.
  explicit TMemIniFile(const String& fileName);

  const String& FileName() const { return FFileName; }
  String ReadString(StringView section, StringView ident, StringView defaultValue) const;
  void WriteString(StringView section, StringView ident, StringView value);
  int ReadInteger(StringView section, StringView ident, int defaultValue) const;
  void WriteInteger(StringView section, StringView ident, int value);
  // "0" is false, any other number true; other texts give the default.
  bool ReadBool(StringView section, StringView ident, bool defaultValue) const;
  void WriteBool(StringView section, StringView ident, bool value);
  bool SectionExists(StringView section) const;
  bool ValueExists(StringView section, StringView ident) const;
  void ReadSections(TStringList& strings) const;
  void EraseSection(StringView section);
  void DeleteKey(StringView section, StringView ident);
  // Parses ini text (what a file would hold), replacing what is held.
  void SetText(StringView text);
  String Text() const;
  // Writes the file through the safe file writer (through a symbolic link,
  // never over another file), with mode 0600; raises EFCreateError or
  // EWriteError naming the file and the system's reason when it cannot.
  void UpdateFile() const;

 private:
  struct TSection {
    String Name;
    std::vector<std::pair<String, String>> Values;
  };
  const TSection* Find(StringView section) const;
  TSection& Ensure(StringView section);

  String FFileName;
  std::vector<TSection> FSections;
  // Each section's upper-case name to its place: a look-up that does not
  // grow with the number of sections.
  std::unordered_map<String, size_t> FIndex;
};
