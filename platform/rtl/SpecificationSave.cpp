/*
 * Saves a specification by building its whole text in memory and then replacing the file. It also
 * keeps, per user, the folder last saved to in an ini file under the user's configuration folder.
 * SpecificationFolder picks among the given folder, that remembered one and the program's own.
 */
#include "platform/rtl/SpecificationSave.h"

#include <cstdlib>
#include <filesystem>
#include <span>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

void SaveSpecificationFile(TSpecificationSave save) {
  String spec = save.SpecName;
  String file = save.FileName;
  if (save.Dialog) {
    if (!save.Dialog(save.Request)) return;
    spec = save.Request.SpecName;
    file = save.Request.FileName;
  }
  if (spec.empty() || file.empty()) return;
  // BeforeSave may rename the file; the new name is the one written and the one passed to
  // AfterSave.
  if (save.BeforeSave) save.BeforeSave(file);
  TMemoryStream text;
  const std::span<const Byte> mark = ByteOrderMarkBytes(TByteOrderMark::Utf16LE);
  // The byte order mark goes first, then Write appends the text; a Write that throws leaves the
  // file on disk untouched, since it is not opened yet.
  text.WriteBuffer(mark.data(), static_cast<Int64>(mark.size()));
  save.Write(text, spec);
  const String folder = ExtractFilePath(file);
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
  TSafeFileWriter writer(file);
  writer.Stream().WriteBuffer(text.Memory(), text.Size());
  writer.Commit();
  if (save.AfterSave) save.AfterSave(file);
}

namespace {

// The user's settings of a suite: $XDG_CONFIG_HOME, else ~/.config.
String UserSettingsFile(StringView suite) {
  std::filesystem::path folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    folder = config;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    folder = std::filesystem::path(home) / ".config";
  else
    return String();
  // A file named after the suite in a subfolder of that folder; an empty result makes callers read
  // and write nothing.
  return Utf8ToString((folder / "folvane").string()) + u"/" + String(suite) + u".ini";
}

constexpr char16_t kFolderSection[] = u"Specifications";
constexpr char16_t kFolderKey[] = u"LastFolder";

}  // namespace

String SpecificationProgramFolder() {
  std::error_code error;
  // On Linux this link names the running program's file; when it cannot be read, the folder is
  // unknown.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return String();
  return Utf8ToString(exe.parent_path().string()) + u"/";
}

String LastSpecificationFolder(StringView suite) {
  const String file = UserSettingsFile(suite);
  if (file.empty()) return String();
  const String folder = TMemIniFile(file).ReadString(kFolderSection, kFolderKey, u"");
  // Adds the slash callers expect: /data/specs gives /data/specs/.
  return folder.empty() || folder.back() == u'/' ? folder : folder + u"/";
}

void RememberSpecificationFolder(StringView suite, const String& folder) {
  const String file = UserSettingsFile(suite);
  if (file.empty() || folder.empty()) return;
  const String settingsFolder = ExtractFilePath(file);
  if (!DirectoryExists(settingsFolder)) ForceDirectories(settingsFolder);
  TMemIniFile settings(file);
  settings.WriteString(kFolderSection, kFolderKey, folder);
  settings.UpdateFile();
}

String SpecificationFolder(StringView suite, const String& specificationDir) {
  if (!specificationDir.empty()) return specificationDir;
  const String last = LastSpecificationFolder(suite);
  // A remembered folder that no longer exists falls back to the program's folder.
  return !last.empty() && DirectoryExists(last) ? last : SpecificationProgramFolder();
}
