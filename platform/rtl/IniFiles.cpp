/*
 * Keeps an ini file as an ordered vector of sections, each an ordered list of name/value pairs,
 * and FIndex maps each section's upper-case name to its place in that vector. The constructor
 * decodes the file and hands the text to SetText. Readers and writers go through Find and Ensure,
 * and UpdateFile writes Text() back as UTF-8. Any change to the order of FSections must rebuild
 * FIndex, as EraseSection does.
 */
#include "platform/rtl/IniFiles.h"

#include <unistd.h>

#include <algorithm>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

TMemIniFile::TMemIniFile(const String& fileName) : FFileName(fileName) {
  const std::string native = FileNameToNative(fileName);
  // A file that cannot be found leaves the ini empty.
  if (::access(native.c_str(), F_OK) != 0) return;
  TMemoryStream stream;
  stream.LoadFromFile(fileName);
  TByteReader reader(stream.Memory(), static_cast<size_t>(stream.Size()));
  // A byte order mark of UTF-8 is not part of the text.
  if (reader.Has(3)) {
    const auto head = reader.Bytes(3);
    // Files shorter than three bytes skip the check; otherwise a head that is not the mark rewinds
    // to 0, so no byte is lost.
    if (!(head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)) reader.Seek(0);
  }
  const auto rest = reader.Bytes(static_cast<size_t>(reader.Remaining()));
  SetText(Utf8ToString(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size())));
}

void TMemIniFile::SetText(StringView text) {
  FSections.clear();
  FIndex.clear();
  TStringList lines;
  lines.SetText(text);
  TSection* current = nullptr;
  for (int k = 0; k < lines.Count(); ++k) {
    // Lines are trimmed first, so indented headers and keys are accepted, and a value loses its
    // trailing spaces.
    const String line = Trim(lines[k]);
    if (line.empty() || line[0] == u';') continue;
    if (line.front() == u'[' && line.back() == u']') {
      // A repeated header reuses the existing section through Ensure, so its lines merge into the
      // first one.
      current = &Ensure(Trim(StringView(line).substr(1, line.size() - 2)));
      continue;
    }
    if (!current) continue;  // a value before any section belongs to none
    const size_t at = line.find(u'=');
    if (at == String::npos) {
      // A line without "=" becomes a name with an empty value.
      current->Values.emplace_back(line, String());
    } else {
      // Only the name is trimmed again: "Key = v" gives name "Key" and value " v".
      current->Values.emplace_back(Trim(StringView(line).substr(0, at)), String(StringView(line).substr(at + 1)));
    }
  }
}

String TMemIniFile::Text() const {
  String text;
  for (size_t s = 0; s < FSections.size(); ++s) {
    // Sections are separated by a blank line, and every line ends in CRLF whatever the input used.
    if (s > 0) text += u"\r\n";
    text += u"[" + FSections[s].Name + u"]\r\n";
    for (const auto& [name, value] : FSections[s].Values) text += name + u"=" + value + u"\r\n";
  }
  return text;
}

const TMemIniFile::TSection* TMemIniFile::Find(StringView section) const {
  const auto at = FIndex.find(UpperCase(section));
  // Lookup is by upper-cased name, so "Main" and "MAIN" find the same section.
  return at == FIndex.end() ? nullptr : &FSections[at->second];
}

TMemIniFile::TSection& TMemIniFile::Ensure(StringView section) {
  // The reference points into FSections; a later Ensure that appends may reallocate the vector, so
  // the reference must not be kept across that call.
  if (const TSection* s = Find(section)) return const_cast<TSection&>(*s);
  FIndex.emplace(UpperCase(section), FSections.size());
  FSections.push_back({String(section), {}});
  return FSections.back();
}

String TMemIniFile::ReadString(StringView section, StringView ident, StringView defaultValue) const {
  if (const TSection* s = Find(section))
    for (const auto& [name, value] : s->Values)
      if (SameText(name, ident)) return value;
  return String(defaultValue);
}

void TMemIniFile::WriteString(StringView section, StringView ident, StringView value) {
  TSection& s = Ensure(section);
  // An existing name, matched in any case, keeps its spelling and takes the new value; otherwise
  // the pair is appended at the end.
  for (auto& [name, old] : s.Values)
    if (SameText(name, ident)) {
      old = String(value);
      return;
    }
  s.Values.emplace_back(String(ident), String(value));
}

int TMemIniFile::ReadInteger(StringView section, StringView ident, int defaultValue) const {
  Integer value = 0;
  // The empty default text makes a missing key fail to parse, so the int default is returned; a
  // non-numeric value is treated the same way.
  return TryStrToInt(ReadString(section, ident, u""), value) ? value : defaultValue;
}

void TMemIniFile::WriteInteger(StringView section, StringView ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TMemIniFile::ReadBool(StringView section, StringView ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(StringView section, StringView ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

bool TMemIniFile::SectionExists(StringView section) const { return Find(section) != nullptr; }

bool TMemIniFile::ValueExists(StringView section, StringView ident) const {
  if (const TSection* s = Find(section))
    for (const auto& entry : s->Values)
      if (SameText(entry.first, ident)) return true;
  return false;
}

void TMemIniFile::ReadSections(TStringList& strings) const {
  strings.Clear();
  for (const TSection& s : FSections) strings.Add(s.Name);
}

void TMemIniFile::EraseSection(StringView section) {
  // Removing a section shifts the later ones down, so the whole index is rebuilt from the
  // remaining names.
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, section); });
  FIndex.clear();
  for (size_t i = 0; i < FSections.size(); ++i) FIndex.emplace(UpperCase(FSections[i].Name), i);
}

void TMemIniFile::DeleteKey(StringView section, StringView ident) {
  // Scans every section by name rather than using the index, and removes every pair matching the
  // ident, not just the first.
  for (TSection& s : FSections)
    if (SameText(s.Name, section))
      std::erase_if(s.Values, [&](const auto& entry) { return SameText(entry.first, ident); });
}

void TMemIniFile::UpdateFile() const {
  const std::string bytes = StringToUtf8(Text());
  TSafeFileWriter writer(FFileName);
  writer.SetMode(0600);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  writer.Commit();
}
