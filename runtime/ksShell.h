// TksShell: processes, files, folders, temporary names and identifiers of
// the utility facade. Failures are reported through results, not raised,
// unless an operation says otherwise.
#pragma once

#include <functional>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"
#include "runtime/ksLibBase.h"

// The result of a process that could not be created.
inline constexpr Int64 ProcessNotCreated = 2147483647;
// Characters a long file name may not hold (and those below 32).
inline constexpr char16_t ForbiddenCharsFileLong[] = u"\\/:*?\"<>|";

class TksShell final : public TksLibBase {
 public:
  TksShell() { DoInit(); }
  ~TksShell() override { DoUnInit(); }
  // 8-bit text of the OEM code page (OemCodePage) as Unicode, one
  // character for each byte.
  static String OemToWide(std::string_view text);
  // Starts the command (program and arguments split at blanks, double
  // quotes grouping; never through a shell) in workDir; with wait its exit
  // code, else 0; ProcessNotCreated when it cannot start.
  static Int64 Execute(StringView command, StringView workDir, bool wait);
  // Runs app with input from /dev/null, its output drained to the end into
  // output (as lines); exitCode -1 when it did not end within 15 s.
  static Int64 ExecuteAndCapture(StringView app, TStringList& output, StringView workDir, int& exitCode);
  // This system has no logon as another user: as on every system outside
  // the NT family, the command is started as Execute starts it, by the
  // current user (the user name, password and domain are not used).
  static Int64 ExecuteAsUser(StringView command, StringView /*userName*/, StringView /*password*/,
                             StringView /*domain*/, StringView workDir, bool wait) {
    return Execute(command, workDir, wait);
  }
  // Starts the command as Execute does without waiting; the program-start
  // call's answer: above 31 when it started, 2 (file not found) when not.
  // The visibility is the program's own to choose here.
  static Int64 WinExec(StringView command, int visibility);
  // Whether the system is of the NT family, whose logon as another user
  // ExecuteAsUser would use: it is not.
  static bool IsWinNT() { return false; }
  // True when the file does not exist or could be deleted.
  static bool KillFile(StringView fileName);
  // -2 missing, -1 unreadable, else the size (64-bit).
  static Int64 GetFileSize(StringView fileName);
  static String TempPath(bool includeTrailingPathDelimiter);
  // The temporary folder, ending with "/".
  static String GetTempPath() { return TempPath(true); }
  // As TempFileName, in the temporary folder only when tempPath is empty
  // (a blank one is a folder that does not exist).
  static String GetTempFileName(StringView prefix, StringView tempPath);
  // A new empty file named from the first three characters of prefix in
  // path (the temporary folder when empty); empty on failure.
  static String TempFileName(StringView prefix, StringView path);
  static bool CanWriteToFolder(StringView folderName);
  // The temporary folder and a new identifier, created; raises EInOutError
  // when it cannot be made.
  static String CreateTempFolder();
  static String TickCountStrAbs();
  static String CreateGUIDStr();
  // A new identifier without braces, then the extension.
  static String GetUniqueFileName(StringView extension);
  static bool IsFileNameValid(StringView fileName);
  static bool ValidateFileName(String& fileName);
  static String ValidateComponentName(StringView name);
  // False without writing when the file exists and may not be overwritten.
  static bool SaveToFile(StringView text, StringView fileName, bool overwriteExisting);

  // Opens a document, folder or address with the desktop's program for it
  // (xdg-open, started without a shell); true when it reports success.
  // Tests replace Opener.
  static std::function<bool(const String& target)> Opener;
  static bool OpenAddress(StringView address);
  // OpenAddress of an existing file; false for a missing one.
  static bool OpenFile(StringView fileName);
  // An existing file or folder: the folder that holds it is opened;
  // otherwise the folder part of the name.
  static bool OpenFolder(StringView folder);

  // Copies the file (refusing an existing target when failIfExists); true
  // on success.
  static bool CopyFileFromTo(StringView from, StringView to, bool failIfExists);
  // Moves the file, also to another file system; true on success.
  static bool MoveFileFromTo(StringView from, StringView to);
  // The temporary folder, folder and "/"; then, when subFolder is not blank,
  // subFolder (and the tick count when asked) and "/"; the path is created.
  static String TempDirectory(StringView folder, StringView subFolder, bool addTickCountToSub);
  // A new identifier made a valid file name, then the extension.
  static bool UniqueFileName(StringView extension, String& fileName);
  // The names of the files in the folder matching the mask ("*" and "?",
  // letter case ignored; "*.*" matches every name), sorted, joined by the
  // delimiter.
  static String FilesInFolder(StringView folder, StringView fileMask, StringView delimiter);
  static void DeleteFilesInFolder(StringView folder, StringView fileMask);
  static void EmptyFolder(StringView folder) { DeleteFilesInFolder(folder, u"*.*"); }
  // Empties the folder, then removes it when it is empty.
  static void RemoveFolder(StringView folder);
  // Removes every sub-folder tree, depth first; the folder itself too
  // unless removeSubdirsOnly. Links are removed, never followed.
  static void DeleteFolderTree(StringView folder, bool removeSubdirsOnly);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};
