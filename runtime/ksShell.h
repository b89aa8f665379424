// TksShell: processes, files, folders, temporary names and identifiers of
// the utility facade. Failures are reported through results, not raised,
// unless an operation says otherwise.
#pragma once

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

// The result of a process that could not be created.
inline constexpr Int64 ProcessNotCreated = 2147483647;
// Characters a long file name may not hold (and those below 32).
inline constexpr char16_t ForbiddenCharsFileLong[] = u"\\/:*?\"<>|";

class TksShell {
 public:
  // Starts the command (program and arguments split at blanks, double
  // quotes grouping; never through a shell) in workDir; with wait its exit
  // code, else 0; ProcessNotCreated when it cannot start.
  static Int64 Execute(StringView command, StringView workDir, bool wait);
  // Runs app with input from /dev/null, its output drained to the end into
  // output (as lines); exitCode -1 when it did not end within 15 s.
  static Int64 ExecuteAndCapture(StringView app, TStringList& output, StringView workDir, int& exitCode);
  // Logging on as another user does not exist here: the failure result.
  static Int64 ExecuteAsUser(StringView, StringView, StringView, StringView, StringView, bool) {
    return ProcessNotCreated;
  }
  // True when the file does not exist or could be deleted.
  static bool KillFile(StringView fileName);
  // -2 missing, -1 unreadable, else the size (64-bit).
  static Int64 GetFileSize(StringView fileName);
  static String TempPath(bool includeTrailingPathDelimiter);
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
};
