// Byte streams: the abstract TStream, files and memory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual Int64 Read(void* buffer, Int64 count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual Int64 Write(const void* buffer, Int64 count) = 0;
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;
  virtual void SetSize(Int64 newSize) = 0;

  Int64 Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(Int64 value) { Seek(value, TSeekOrigin::soBeginning); }
  virtual Int64 Size();

  // Read or write exactly count bytes; EReadError / EWriteError otherwise.
  void ReadBuffer(void* buffer, Int64 count);
  void WriteBuffer(const void* buffer, Int64 count);
  // Copies count bytes from source (all of it from position 0 when count is 0).
  Int64 CopyFrom(TStream& source, Int64 count);

 protected:
  // Raises the EWriteError of a short write, with what the stream knows of why.
  [[noreturn]] virtual void RaiseWriteError();
};

// File open modes: one access mode, optionally or-ed with a share mode.
inline constexpr Word fmCreate = 0xFF00;
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmShareCompat = 0x0000;
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  // fmCreate creates or truncates the file; the other modes open an existing
  // one. Raises EFCreateError or EFOpenError with the system's reason. Opened
  // to read, a file that is no regular file (a named pipe, a device, a
  // folder) is refused at once with what it is, never waited on. Share
  // modes are accepted; Linux has no mandatory file locks to honour them.
  TFileStream(const String& fileName, Word mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  const String& FileName() const { return FFileName; }
  // Forces written data to the disk; raises EWriteError when it cannot.
  void FlushToDisk();
  // The descriptor, for callers that tune how the system writes the file.
  int Handle() const { return FHandle; }
  // The name write errors give, when the file stands in for another one.
  void SetReportedName(const String& name) { FReportedName = name; }

 protected:
  [[noreturn]] void RaiseWriteError() override;

 private:
  String FFileName;
  String FReportedName;
  int FHandle = -1;
  int FWriteErrno = 0;
};

class TMemoryStream : public TStream {
 public:
  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  Int64 Size() override { return static_cast<Int64>(FData.size()); }

  Byte* Memory() { return FData.data(); }
  const Byte* Memory() const { return FData.data(); }
  const std::vector<Byte>& Bytes() const { return FData; }
  void Clear();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const String& fileName);
  void SaveToStream(TStream& stream);
  void SaveToFile(const String& fileName);

 private:
  std::vector<Byte> FData;
  Int64 FPosition = 0;
};

// Writes a file through a temporary file beside it, renamed over the target
// only when the writer finished: a failed save leaves the old file whole.
// Usage: TSafeFileWriter w(name); write to w.Stream(); w.Commit();
//
// A symbolic link is written through to the file it names, and the replaced
// file's owner, group and mode are kept. Where the folder is not writable but
// the file is, the finished copy is written over the file in place, with a
// copy of the old contents in the temporary folder that is put back on any
// failure. A temporary file is named "<name>.~<process id>~XXXXXX", so that
// the next save beside it (or in the temporary folder) removes one a killed
// process left behind. The copy of the old contents is named for its file
// alone, "<name>.~<device>-<inode>-<process id>~XXXXXX", while the file may
// be part new and part old; once the file is whole again the "~" before the
// last six characters becomes "=" and the copy is removed. A file renamed
// into place before the files saved with it (a memo file before its table)
// keeps the file it replaced beside it, in a folder only this user may
// enter, named in that form marked "=" and bearing the new file's time of
// last change, until the last of them is in place; a run that only added to
// the file keeps none. A file the user may not write, or one whose owner left it without
// any write permission, is refused before anything is written, and so is a
// link in a sticky folder that everyone may write (/tmp) that the system
// itself would not follow (another user's, not the folder owner's). A copy
// that a killed save left is found by InterruptedSaveCopies; a later save
// that writes the file whole (not one that adds to it) removes it.
class TSafeFileWriter {
 public:
  // A copy of a file's old contents that a killed in-place save left.
  struct TKeptCopy {
    String FileName;  // the copy in the temporary folder
    // The save was stopped while it wrote over the file; otherwise it had
    // written the file whole, but not the files committed with it.
    bool FileMayBeMixed = true;
  };
  // The points of an in-place commit, for a test that stops a save there.
  enum class TInPlaceStep {
    CopyMade,     // the old contents are on disk in the temporary folder
    Overwritten,  // the new contents are written, not yet cut to size or synced
    Whole,        // the file is whole on disk and its copy marked so
  };

  // keepContents: the new file starts as a copy of the old one, for runs that
  // add to it.
  explicit TSafeFileWriter(const String& fileName, bool keepContents = false);
  // Removes the temporary file unless committed. A file committed in place
  // whose copy was held and never released gets its old contents back.
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  TStream& Stream() { return *FStream; }
  TFileStream& FileStream() { return *FStream; }
  // The committed file's mode in place of the replaced file's, for a file
  // that must stay private whatever it was.
  void SetMode(unsigned mode) { FMode = static_cast<int>(mode); }
  // Does all of Commit but its last step (the contents on disk, owner and
  // mode set, in place the copy of the old contents made), so that files
  // that belong together are committed right after one another. Commit
  // prepares a writer not yet prepared.
  void Prepare();
  void Commit();
  // For a file committed before others that go with it: in place, its copy
  // of the old contents outlives Commit until ReleaseOldContents, which the
  // caller calls once the last of those files is committed. Destroyed
  // without that release, the writer puts the old contents back.
  void HoldOldContents() { FHold = true; }
  void ReleaseOldContents();

  // The copies of fileName's old contents that in-place saves left in the
  // temporary folder when they were killed before the file and the files
  // committed with it were whole again. Only regular files of this user
  // with mode 0600 count; copies no longer needed (the file whole again,
  // or still as it was) are removed on the way.
  static std::vector<TKeptCopy> InterruptedSaveCopies(const String& fileName);
  // What the user is told of such a copy of fileName.
  static String KeptCopyNote(const String& fileName, const TKeptCopy& copy);
  // Raises the refusal a save of fileName would meet before it wrote
  // anything (a link the system would not follow, a protected file, a file
  // neither it nor its folder lets the user write), so that a caller can
  // refuse the file before it asks anything of it.
  static void RefuseUnwritable(const String& fileName);
  // Test seam: called at each step of an in-place commit with the file written.
  static void SetInPlaceStepHook(void (*hook)(TInPlaceStep step, const std::string& target)) { FStepHook = hook; }

 private:
  // A file at least this large that is replaced is let go of on a thread of
  // its own (ReleaseLater).
  static constexpr Int64 LargeFileSize = Int64{8} << 20;
  // An open descriptor of target when it is a large regular file, else -1.
  static int HoldLargeFile(const std::string& target);
  static void ReleaseLater(int fd);
  // Removes the copies that killed saves kept of the file this save
  // replaced, once it and the files saved with it are whole.
  void RetireKeptCopies();
  void PrepareRename();
  void CommitByRename();
  void CopyOldContents();
  void CommitInPlace();
  bool PutBackOldContents(TFileStream& target);
  void RemoveOldContents();
  [[noreturn]] void RaiseCommitError(int err);

  static inline void (*FStepHook)(TInPlaceStep, const std::string&) = nullptr;

  String FFileName;
  std::string FTarget;  // the file written: a symbolic link's final target
  String FTempName;
  TFileStream* FStream = nullptr;
  std::string FBackupName;  // in place: the old contents, kept until the file is whole
  Int64 FOldSize = 0;
  int FMode = -1;  // the mode SetMode gave, or -1
  bool FInPlace = false;
  bool FPrepared = false;
  bool FCommitted = false;
  bool FHold = false;
  bool FAdding = false;  // the new contents start as the old ones
  bool FReplacedKnown = false;  // FReplacedId holds the regular file the save replaces
  struct stat FReplacedId {};
  // The owner, group and mode of the file a rename replaced, for a copy of
  // it that takes the name back.
  struct {
    uid_t Owner = static_cast<uid_t>(-1);
    gid_t Group = static_cast<gid_t>(-1);
    mode_t Mode = 0600;
  } FReplaced;
};

// File-system helpers over UTF-16 names.
std::string FileNameToNative(const String& fileName);
bool FileExists(const String& fileName);
bool DeleteFile(const String& fileName);
// The file a name finally stands for through any symbolic links (the name
// itself when it is no link): files that belong beside a file, such as a
// table's memo file, belong beside the file a link names.
String LinkTarget(const String& fileName);
