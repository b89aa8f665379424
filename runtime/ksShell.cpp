/*
 * Starts programs, manages files and folders, makes temporary and unique names, and opens targets
 * with the desktop, using POSIX calls and std::filesystem. Paths go through Native before each
 * system call. Folder work first lists the matching entries with MatchingFiles, then acts on them
 * one by one, so removals never disturb a running iteration. The only shared state is the static
 * Opener, which every Open call goes through. Failures come back as results; CreateTempFolder and
 * errors raised by the called library routines are the exceptions.
 */
#include "runtime/ksShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"

namespace {

// Every system call here gets the name in this native narrow form.
std::string Native(StringView name) { return FileNameToNative(String(name)); }

// Splits the command at blanks with the list's delimited-text rules and converts each item to
// UTF-8 for argv. A blank or empty command gives an empty vector, which Execute reports as
// ProcessNotCreated.
std::vector<std::string> CommandArguments(StringView command) {
  TStringList list;
  list.SetDelimiter(u' ');
  list.SetDelimitedText(command);
  std::vector<std::string> args;
  for (int k = 0; k < list.Count(); ++k) args.push_back(StringToUtf8(list[k]));
  return args;
}

// True for control characters below 32 and for each character of ForbiddenCharsFileLong; the loop
// stops at that array's terminating null.
bool Forbidden(char16_t c) {
  if (c < 32) return true;
  for (const char16_t* f = ForbiddenCharsFileLong; *f; ++f)
    if (c == *f) return true;
  return false;
}

}  // namespace

// The argv pointers point into args, so args must stay alive until SpawnProcess has returned; the
// trailing nullptr ends the vector as exec-style calls expect.
Int64 TksShell::Execute(StringView command, StringView workDir, bool wait) {
  const std::vector<std::string> args = CommandArguments(command);
  if (args.empty()) return ProcessNotCreated;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const std::string folder = Native(workDir);
  const pid_t pid =
      SpawnProcess(argv.data(), -1, -1, -1, args[0].find('/') == std::string::npos, false, folder.c_str());
  if (pid < 0) return ProcessNotCreated;
  if (!wait) {
    // Reaped when it ends, so a program started without waiting never
    // stays behind as a zombie.
    std::thread([pid] {
      // waitpid is retried while a signal interrupts it, so the child is reaped exactly once.
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  // Retries waitpid until it returns for a reason other than an interrupting signal.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that exits normally gives its code from 0 to 255; one ended by a signal also gives
  // ProcessNotCreated, the same result as a program that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : ProcessNotCreated;
}

Int64 TksShell::ExecuteAndCapture(StringView app, TStringList& output, StringView workDir, int& exitCode) {
  // The limits given to RunAndCapture are 15000 ms and an output cap of 64 << 20 = 67,108,864
  // bytes.
  const TProcessResult result = RunAndCapture(CommandArguments(app), 15000, size_t{64} << 20, Native(workDir).c_str());
  output.SetText(Utf8ToString(result.Output));
  exitCode = result.ExitCode;
  // Returns 0 whenever the program started, whatever its exit code; the exit code itself goes
  // through exitCode.
  return result.Started ? 0 : ProcessNotCreated;
}

Int64 TksShell::WinExec(StringView command, int) {
  // ProcessNotCreated becomes 2 and every other result of Execute becomes 33.
  constexpr Int64 started = 33, fileNotFound = 2;
  return Execute(command, u"", false) == ProcessNotCreated ? fileNotFound : started;
}

bool TksShell::KillFile(StringView fileName) {
  const std::string name = Native(fileName);
  // A file that does not exist counts as deleted.
  if (::access(name.c_str(), F_OK) != 0) return true;
  return ::unlink(name.c_str()) == 0;
}

Int64 TksShell::GetFileSize(StringView fileName) {
  const std::string name = Native(fileName);
  struct stat info {};
  // stat runs first, so a missing file gives -2 before readability is tested for -1.
  if (::stat(name.c_str(), &info) != 0) return -2;
  if (::access(name.c_str(), R_OK) != 0) return -1;
  return static_cast<Int64>(info.st_size);
}

String TksShell::TempPath(bool includeTrailingPathDelimiter) {
  const char* tmp = std::getenv("TMPDIR");
  String path = Utf8ToString(tmp && *tmp ? tmp : "/tmp");
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  if (includeTrailingPathDelimiter) path.push_back(u'/');
  return path;
}

String TksShell::TempFileName(StringView prefix, StringView path) {
  String folder = Trim(path).empty() ? TempPath(true) : String(path);
  if (folder.back() != u'/') folder.push_back(u'/');
  // The prefix is cut to at most three characters, and mkstemps replaces the six X's while keeping
  // the 4-character ".tmp" suffix. For example, prefix "report" in "/tmp/" gives the pattern
  // "/tmp/repXXXXXX.tmp".
  std::string pattern = Native(folder + String(prefix.substr(0, 3))) + "XXXXXX.tmp";
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) return String();
  ::close(fd);
  return Utf8ToString(pattern);
}

String TksShell::GetTempFileName(StringView prefix, StringView tempPath) {
  // An empty tempPath means the temporary folder; a non-empty blank one such as "  " gives an
  // empty result and creates nothing.
  if (!tempPath.empty() && Trim(tempPath).empty()) return String();
  return TempFileName(prefix, tempPath);
}

bool TksShell::CanWriteToFolder(StringView folderName) {
  if (!DirectoryExists(String(folderName))) return false;
  // Writability is tested by really creating a file and deleting it; the result does not depend on
  // whether the deletion succeeded.
  const String name = TempFileName(u"kst", folderName);
  if (name.empty()) return false;
  KillFile(name);
  return true;
}

String TksShell::CreateTempFolder() {
  const String folder = TempPath(true) + CreateGUIDStr();
  if (!ForceDirectories(folder)) throw EInOutError(u"Cannot create folder " + folder);
  return folder;
}

String TksShell::TickCountStrAbs() {
  // The tick count is read as a signed Integer, so a reading that wraps negative is turned
  // positive before it is formatted.
  const auto ticks = static_cast<Int64>(static_cast<Integer>(GetTickCount()));
  return IntToStr(ticks < 0 ? -ticks : ticks);
}

String TksShell::CreateGUIDStr() { return ::CreateGUIDStr(); }

String TksShell::GetUniqueFileName(StringView extension) {
  const String guid = ::CreateGUIDStr();
  // Drops the first character and keeps the next 36, the body of a braced identifier of the form
  // {8-4-4-4-12}.
  return guid.substr(1, 36) + String(extension);
}

bool TksShell::IsFileNameValid(StringView fileName) {
  if (Trim(fileName).empty()) return false;
  for (char16_t c : fileName)
    if (Forbidden(c)) return false;
  return true;
}

bool TksShell::ValidateFileName(String& fileName) {
  // A valid name is left untouched. Otherwise the forbidden characters are dropped, so "a:b?.txt"
  // becomes "ab.txt". When what is left is blank, the result is false and fileName keeps its old
  // value.
  if (IsFileNameValid(fileName)) return true;
  String cleaned;
  for (char16_t c : fileName)
    if (!Forbidden(c)) cleaned.push_back(c);
  if (!IsFileNameValid(cleaned)) return false;
  fileName = cleaned;
  return true;
}

String TksShell::ValidateComponentName(StringView name) {
  // For example, "9 lives" becomes "_9_lives": a '_' is put in front because the name starts with
  // a digit, and the blank becomes '_'. Only ASCII letters, digits and '_' are kept.
  if (IsValidIdent(name)) return String(name);
  auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  String result;
  if (name.empty() || !isLetter(name[0])) result.push_back(u'_');
  for (char16_t c : name) result.push_back(isLetter(c) || (c >= u'0' && c <= u'9') ? c : u'_');
  return result;
}

bool TksShell::SaveToFile(StringView text, StringView fileName, bool overwriteExisting) {
  const std::string name = Native(fileName);
  // The existence check comes before any conversion or write, so a protected file is never
  // touched.
  if (!overwriteExisting && ::access(name.c_str(), F_OK) == 0) return false;
  try {
    const AnsiString bytes = StringToAnsi(text);
    // Written beside the file and renamed over it: a failed write leaves the
    // old file whole.
    TSafeFileWriter file{String(fileName)};
    file.Stream().WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    file.Commit();
  } catch (const Exception&) {
    return false;
  }
  return true;
}

namespace {

namespace fs = std::filesystem;

bool MatchesMask(const std::string& name, StringView mask) {
  // "*.*" becomes "*" so names without a dot match too. With FNM_PERIOD a leading dot must be
  // matched literally, so hidden files are skipped unless the mask starts with '.'.
  const std::string pattern = mask == u"*.*" ? std::string("*") : StringToUtf8(mask);
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

std::vector<fs::path> MatchingFiles(StringView folder, StringView mask) {
  std::vector<fs::path> files;
  std::error_code ec;
  // An error while opening or advancing the iterator ends the listing quietly, so the result can
  // be partial.
  for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type cannot be read counts as a file and is tested against the mask.
    if (!it->is_directory(typeError) && MatchesMask(it->path().filename().string(), mask))
      files.push_back(it->path());
  }
  // Sorted by full path; within one folder this is the order of the file names.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool TksShell::CopyFileFromTo(StringView from, StringView to, bool failIfExists) {
  std::error_code ec;
  // Success needs both a true result and no error code. With failIfExists an existing target makes
  // copy_file fail.
  return fs::copy_file(Native(from), Native(to),
                       failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing, ec) &&
         !ec;
}

bool TksShell::MoveFileFromTo(StringView from, StringView to) {
  std::error_code ec;
  // Any existing target stops the move, and so does a failed existence check.
  if (fs::exists(Native(to), ec)) return false;  // a move never replaces a file
  fs::rename(Native(from), Native(to), ec);
  if (!ec) return true;
  // Only a cross-device rename falls back to copy and delete. If the source cannot then be
  // removed, the copy is deleted so the file does not end up in both places.
  if (ec != std::errc::cross_device_link) return false;
  if (!CopyFileFromTo(from, to, true)) return false;
  if (::unlink(Native(from).c_str()) == 0) return true;
  ::unlink(Native(to).c_str());
  return false;
}

String TksShell::TempDirectory(StringView folder, StringView subFolder, bool addTickCountToSub) {
  String path = TempPath(true) + String(folder) + u"/";
  // The tick count is appended directly to the sub-folder name: "logs" gives "logs123456/".
  // ForceDirectories' result is ignored, and the path is returned either way.
  if (!Trim(subFolder).empty()) path += String(subFolder) + (addTickCountToSub ? TickCountStrAbs() : String()) + u"/";
  ForceDirectories(path);
  return path;
}

bool TksShell::UniqueFileName(StringView extension, String& fileName) {
  String name = ::CreateGUIDStr();
  // On failure fileName is emptied so the caller never keeps a stale name.
  if (name.empty() || !ValidateFileName(name)) {
    fileName.clear();
    return false;
  }
  fileName = name + String(extension);
  return true;
}

String TksShell::FilesInFolder(StringView folder, StringView fileMask, StringView delimiter) {
  String names;
  for (const fs::path& file : MatchingFiles(folder, fileMask)) {
    // The delimiter goes only between names, never before the first one.
    if (!names.empty()) names += String(delimiter);
    names += Utf8ToString(file.filename().string());
  }
  return names;
}

void TksShell::DeleteFilesInFolder(StringView folder, StringView fileMask) {
  // Full paths go to KillFile; a file that cannot be deleted is skipped silently.
  for (const fs::path& file : MatchingFiles(folder, fileMask)) KillFile(Utf8ToString(file.string()));
}

void TksShell::RemoveFolder(StringView folder) {
  // rmdir succeeds only when the folder is empty afterwards, so any sub-folder keeps the folder in
  // place.
  EmptyFolder(folder);
  ::rmdir(Native(folder).c_str());
}

void TksShell::DeleteFolderTree(StringView folder, bool removeSubdirsOnly) {
  std::error_code ec;
  std::vector<fs::path> subFolders;
  // Sub-folders are collected first and removed after the iteration ends. A link to a folder is
  // not collected; the second loop unlinks it, so its target is never entered.
  for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) subFolders.push_back(it->path());
  }
  for (const fs::path& sub : subFolders) DeleteFolderTree(Utf8ToString(sub.string()), false);
  if (!removeSubdirsOnly) {
    // What is left of the folder: its files and links.
    for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec))
      ::unlink(it->path().c_str());
    ::rmdir(Native(folder).c_str());
  }
}

namespace {

// Waits for xdg-open and reports success only when it exits normally with code 0.
bool DesktopOpen(const String& target) {
  const std::string text = StringToUtf8(target);
  const char* argv[] = {"xdg-open", text.c_str(), nullptr};
  const pid_t pid = SpawnProcess(argv, -1, -1, -1, true);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Every Open call goes through this default, and a test can assign another function here.
std::function<bool(const String& target)> TksShell::Opener = DesktopOpen;

// An empty Opener gives false.
bool TksShell::OpenAddress(StringView address) { return Opener && Opener(String(address)); }

bool TksShell::OpenFile(StringView fileName) {
  std::error_code ec;
  return fs::exists(Native(fileName), ec) && OpenAddress(fileName);
}

bool TksShell::OpenFolder(StringView folder) {
  std::error_code ec;
  String name(folder);
  while (name.size() > 1 && name.back() == u'/') name.pop_back();
  // Trailing slashes are removed only for the existence test. For an existing path,
  // ExtractFilePath of the stripped name gives the folder that holds it. For a missing one, the
  // name as given is used, so a trailing '/' keeps the folder itself.
  return OpenAddress(fs::exists(Native(name), ec) ? ExtractFilePath(name) : ExtractFilePath(String(folder)));
}

// The bytes are decoded with the code page OemCodePage returns.
String TksShell::OemToWide(std::string_view text) { return CodePageToString(text, OemCodePage()); }
