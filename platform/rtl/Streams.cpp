#include "platform/rtl/Streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

Int64 TStream::Size() {
  Int64 pos = Seek(0, TSeekOrigin::soCurrent);
  Int64 end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, Int64 count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(RtlMessages::SReadError);
}

void TStream::WriteBuffer(const void* buffer, Int64 count) {
  if (count != 0 && Write(buffer, count) != count) RaiseWriteError();
}

void TStream::RaiseWriteError() { throw EWriteError(RtlMessages::SWriteError); }

Int64 TStream::CopyFrom(TStream& source, Int64 count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<Byte> buffer(static_cast<size_t>(std::min<Int64>(count, 0xF000)));
  Int64 left = count;
  while (left > 0) {
    Int64 n = std::min<Int64>(left, static_cast<Int64>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

std::string FileNameToNative(const String& fileName) { return StringToUtf8(fileName); }

bool FileExists(const String& fileName) {
  struct stat st;
  return ::stat(FileNameToNative(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const String& fileName) { return ::unlink(FileNameToNative(fileName).c_str()) == 0; }

namespace {
String OsErrorText(int err) { return Utf8ToString(std::strerror(err)); }

// Why a file of this mode is no file to read, or nothing for a regular file.
String NotARegularFile(mode_t mode) {
  if (S_ISREG(mode)) return String();
  if (S_ISFIFO(mode)) return u"It is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return u"It is a device, not a file";
  if (S_ISSOCK(mode)) return u"It is a socket, not a file";
  return u"It is not a regular file";
}
}  // namespace

TFileStream::TFileStream(const String& fileName, Word mode) : FFileName(fileName) {
  std::string native = FileNameToNative(fileName);
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    FHandle = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) throw EFCreateError(Format(RtlMessages::SFCreateError, {fileName, OsErrorText(errno)}));
    return;
  }
  int flags = O_CLOEXEC;
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  // A file read is a regular file: a named pipe would hold the open (and
  // every read) until some other program wrote to it, and a device never
  // ends. Read, the file is opened without waiting and checked on the
  // descriptor before a byte is read.
  const bool reading = (mode & 3) != fmOpenWrite && (mode & 3) != fmOpenReadWrite;
  FHandle = ::open(native.c_str(), reading ? flags | O_NONBLOCK | O_NOCTTY : flags);
  if (FHandle >= 0) {
    struct stat st;
    const String refusal = ::fstat(FHandle, &st) != 0 ? OsErrorText(errno)
                           : S_ISDIR(st.st_mode)      ? OsErrorText(EISDIR)
                           : reading                  ? NotARegularFile(st.st_mode)
                                                      : String();
    if (!refusal.empty()) {
      ::close(FHandle);
      FHandle = -1;
      throw EFOpenError(Format(RtlMessages::SFOpenError, {fileName, refusal}));
    }
    if (reading) ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
  }
  if (FHandle < 0) throw EFOpenError(Format(RtlMessages::SFOpenError, {fileName, OsErrorText(errno)}));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

Int64 TFileStream::Read(void* buffer, Int64 count) {
  if (count <= 0) return 0;
  Int64 total = 0;
  auto* p = static_cast<char*>(buffer);
  while (total < count) {
    ssize_t n = ::read(FHandle, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

Int64 TFileStream::Write(const void* buffer, Int64 count) {
  if (count <= 0) return 0;
  Int64 total = 0;
  auto* p = static_cast<const char*>(buffer);
  while (total < count) {
    ssize_t n = ::write(FHandle, p + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error has met a full disk.
      FWriteErrno = n < 0 ? errno : ENOSPC;
      break;
    }
    total += n;
  }
  return total;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : (origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
  off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<Int64>(r);
}

void TFileStream::SetSize(Int64 newSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) {
    FWriteErrno = errno;
    RaiseWriteError();
  }
  if (Position() > newSize) Seek(newSize, TSeekOrigin::soBeginning);
}

void TFileStream::FlushToDisk() {
  if (::fsync(FHandle) != 0) {
    FWriteErrno = errno;
    RaiseWriteError();
  }
}

void TFileStream::RaiseWriteError() {
  const String& name = FReportedName.empty() ? FFileName : FReportedName;
  throw EWriteError(Format(RtlMessages::SFWriteError, {name, OsErrorText(FWriteErrno != 0 ? FWriteErrno : EIO)}));
}

Int64 TMemoryStream::Read(void* buffer, Int64 count) {
  if (count <= 0 || FPosition >= Size()) return 0;
  Int64 n = std::min<Int64>(count, Size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count) {
  if (count <= 0) return 0;
  Int64 end = FPosition + count;
  if (end > Size()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: FPosition = offset; break;
    case TSeekOrigin::soCurrent: FPosition += offset; break;
    case TSeekOrigin::soEnd: FPosition = Size() + offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TMemoryStream::SetSize(Int64 newSize) {
  FData.resize(static_cast<size_t>(std::max<Int64>(newSize, 0)));
  if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  Int64 size = stream.Size();
  SetSize(size);
  stream.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const String& fileName) {
  TSafeFileWriter writer(fileName);
  SaveToStream(writer.Stream());
  writer.Commit();
}

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the system would follow the link `path` of owner `owner` for this
// user when it opened it: in a sticky folder that everyone may write (such
// as /tmp) only a link of the user's own or of the folder's owner is
// followed, so that a link another user planted there under a name the user
// is about to write cannot send the write to a file of the user's choosing.
bool MayFollowLink(const std::string& path, uid_t owner) {
  if (owner == ::geteuid()) return true;
  struct stat folder;
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || owner == folder.st_uid;
}

// The file a name finally stands for, through any symbolic links, also when
// the file a link names does not exist yet. A link the system would not
// follow (MayFollowLink) ends the walk: it is what the name stands for, and
// `refused` names it.
std::string FollowLinks(std::string path, std::string* refused = nullptr) {
  for (int k = 0; k < 40; ++k) {  // the system's own limit on a chain of links
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!MayFollowLink(path, st.st_uid)) {
      if (refused != nullptr) *refused = path;
      return path;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return path;
    link.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

}  // namespace

String LinkTarget(const String& fileName) {
  if (fileName.empty()) return fileName;
  return Utf8ToString(FollowLinks(FileNameToNative(fileName)));
}

namespace {

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

// "<name>.~<process id>~": the start of a temporary file's name; mkstemp adds six characters.
std::string TemporaryStem(const std::string& name, pid_t pid) { return name + ".~" + std::to_string(pid) + "~"; }

// Whether pid names another process, one that has ended.
bool ProcessEnded(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether name is prefix, "<process id>~" and mkstemp's six characters, of a
// process that has ended: what a killed save left.
bool LeftByEndedProcess(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  size_t tilde = rest.find('~');
  if (tilde == 0 || tilde == std::string_view::npos || rest.size() - tilde - 1 != 6) return false;
  pid_t pid = 0;
  bool digits = true;
  for (char c : rest.substr(0, tilde)) {
    digits = digits && c >= '0' && c <= '9' && pid < 100000000;
    if (digits) pid = pid * 10 + (c - '0');
  }
  return digits && ProcessEnded(pid);
}

// Removes an entry of dirFd that a save made: a file, or a folder with the
// files a save kept in it (KeepReplacedFile).
void RemoveSaveEntry(int dirFd, const char* name) {
  if (::unlinkat(dirFd, name, 0) == 0 || errno != EISDIR) return;
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* folder = ::fdopendir(fd)) {
      while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          ::unlinkat(::dirfd(folder), entry->d_name, 0);
      ::closedir(folder);
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// Removes the temporary files beside target whose process has ended: a save
// that was killed.
void RemoveStaleTemporaries(const std::string& target) {
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (dir == nullptr) return;
  const std::string prefix = NameOf(target) + ".~";
  while (const dirent* entry = ::readdir(dir)) {
    if (LeftByEndedProcess(entry->d_name, prefix)) RemoveSaveEntry(::dirfd(dir), entry->d_name);
  }
  ::closedir(dir);
}

// "<name>.~<device>-<inode>-": the start of the names of the copies of a
// file's old contents that in-place saves make in the temporary folder; the
// process id, "~" ("=" once the file is whole again) and mkstemp's six
// characters follow. Named for the file itself, not its name, so that a save
// of a file of the same name elsewhere neither takes one for its own nor
// removes it.
std::string OldContentsStem(const std::string& target, const struct stat& st,
                            const std::string& folder = TemporaryFolder()) {
  return folder + "/" + NameOf(target) + ".~" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-";
}

constexpr char MayBeMixedMark = '~';
constexpr char WholeMark = '=';

// The name of a copy of old contents with the given mark before its last
// six characters.
std::string MarkedCopyName(std::string name, char mark) {
  name[name.size() - 7] = mark;
  return name;
}

// What a copy's name says: the process that made it, and whether its file
// was whole again. Names of other forms give no process.
struct TCopyName {
  pid_t Pid = 0;
  bool Whole = false;
};

TCopyName ParseCopyName(std::string_view name) {
  TCopyName result;
  if (name.size() < 8) return result;
  const char mark = name[name.size() - 7];
  if (mark != MayBeMixedMark && mark != WholeMark) return result;
  std::string_view head = name.substr(0, name.size() - 7);
  // "<device>-<inode>-<process id>" after ".~", read from the end.
  long long numbers[3] = {};
  for (int k = 0; k < 3; ++k) {
    size_t start = head.size();
    while (start > 0 && head[start - 1] >= '0' && head[start - 1] <= '9') --start;
    const size_t digits = head.size() - start;
    if (digits == 0 || digits > 18) return result;
    long long value = 0;
    for (char c : head.substr(start)) value = value * 10 + (c - '0');
    numbers[k] = value;
    head = head.substr(0, start);
    const std::string_view separator = k < 2 ? "-" : ".~";
    if (!head.ends_with(separator)) return result;
    head.remove_suffix(separator.size());
  }
  if (head.empty() || numbers[0] <= 0 || numbers[0] > 0x7FFFFFFF) return result;
  result.Pid = static_cast<pid_t>(numbers[0]);
  result.Whole = mark == WholeMark;
  return result;
}

// Opens an entry of the temporary folder as a copy of old contents only when
// it is what this user's save made: a regular file (not a link) of this user
// with mode 0600, checked on the descriptor opened, so that nothing another
// user planted there under such a name is taken for the user's data.
int OpenOwnCopy(int dirFd, const char* name, struct stat& st) {
  // Nothing but a regular file is even opened (a pipe or a device could
  // answer an open); what counts is the check on the descriptor below.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600)
    return fd;
  ::close(fd);
  return -1;
}

// Whether two open files hold the same bytes.
bool SameContents(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t n = ::pread(a, x.data(), x.size(), at);
    if (n <= 0 || ::pread(b, y.data(), static_cast<size_t>(n), at) != n) return false;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
  return true;
}

// Removes an entry of a folder when it is still the file or folder opened.
void RemoveOwnCopy(int dirFd, const char* name, const struct stat& opened) {
  struct stat now;
  if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
      now.st_ino == opened.st_ino)
    RemoveSaveEntry(dirFd, name);
}

// Opens the file `file` that a save kept in the folder `name` of dirFd
// (KeepReplacedFile) only when the folder is what this user's save made: a
// folder (not a link) of this user's that only he may enter, checked on the
// folder opened; st is its state.
int OpenKeptFile(int dirFd, const char* name, const std::string& file, struct stat& st) {
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return -1;
  const int folder = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  int fd = -1;
  struct stat is;
  if (::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700 &&
      ::fstatat(folder, file.c_str(), &is, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(is.st_mode))
    fd = ::openat(folder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ::close(folder);
  return fd;
}

// Refuses a file this user may not write, before anything is written: the
// rename that replaces a file asks only its folder, so without this a file
// its owner made write-protected would be replaced all the same. A file
// without any write permission is refused to the superuser too, whom the
// system would let write it: its owner protected it.
void RefuseProtectedFile(const String& fileName, const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  int err = (st.st_mode & 0222) == 0 ? EACCES : 0;
  if (err == 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) err = errno;
  if (err != 0) throw EFCreateError(Format(RtlMessages::SFCreateError, {fileName, OsErrorText(err)}));
}

// The file a save of fileName writes (through the links the system would
// follow), after the refusals that come before anything is written: a link
// the system would not follow, and a file its owner protected.
std::string WritableTarget(const String& fileName) {
  std::string refused;
  std::string target = FollowLinks(FileNameToNative(fileName), &refused);
  if (!refused.empty())
    throw EFCreateError(Format(RtlMessages::SFCreateError,
                               {fileName, Format(u"\"%s\" is a link that another user made in a folder everyone may "
                                                 u"write, and is not followed",
                                                 {Utf8ToString(refused)})}));
  RefuseProtectedFile(fileName, target);
  return target;
}

// Copies the open file `from` of `size` bytes into the empty file `to`: as
// shared blocks where the file system can share them, else within the
// system, else through a buffer. Returns 0 or the error.
int CopyFileContents(int from, int to, off_t size) {
  if (::ioctl(to, FICLONE, from) == 0) return 0;
  off_t done = 0;
  while (done < size) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(size - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  std::vector<char> buffer(1 << 16);
  while (done < size) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::pwrite(to, buffer.data() + put, static_cast<size_t>(n - put), done + put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      put += w;
    }
    done += n;
  }
  return 0;
}

// Keeps the file about to be replaced by the rename of `temp` beside it;
// `kept` names it there. Returns 0 or the error that stops the save. The
// file is kept in a folder of this user's that only he may enter, so
// private from its first moment whoever owns the file: as a second link to
// it (nothing is copied), or as a copy where the system refuses the link
// (another user's file it protects). The folder is made under a temporary's
// name (which the next save removes should this one be killed on the way)
// and takes a name of the copies' form, for the file the rename makes of the
// new contents, only once the file is in it, so that InterruptedSaveCopies
// finds it for that file; it bears that file's time of last change, which a
// later file that gets the same number by chance does not have. Nothing is
// kept where there is no regular file to replace.
int KeepReplacedFile(const std::string& target, const std::string& temp, std::string& kept) {
  kept.clear();
  struct stat was, fresh;
  if (::lstat(target.c_str(), &was) != 0 || !S_ISREG(was.st_mode) || ::stat(temp.c_str(), &fresh) != 0) return 0;
  std::string folder = TemporaryStem(target, ::getpid()) + "XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return errno;
  const std::string inside = folder + "/" + NameOf(target);
  int err = 0;
  if (::link(target.c_str(), inside.c_str()) != 0) {
    const int old = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int copy = old < 0 ? -1 : ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    err = copy < 0 ? errno : CopyFileContents(old, copy, was.st_size);
    if (old >= 0) ::close(old);
    if (copy >= 0) ::close(copy);
  }
  const struct timespec times[2] = {fresh.st_atim, fresh.st_mtim};
  if (err == 0 && ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) err = errno;
  const std::string name = OldContentsStem(target, fresh, FolderOf(target)) + std::to_string(::getpid()) +
                           WholeMark + folder.substr(folder.size() - 6);
  if (err == 0 && ::rename(folder.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(inside.c_str());
    ::rmdir(folder.c_str());
    return err;
  }
  kept = name + "/" + NameOf(target);
  return 0;
}

// Whether `name` is a copy's name for the file `prefix` stands for: the
// prefix, a process id, a mark and mkstemp's six characters.
bool IsCopyNameOf(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && name.size() > prefix.size() + 7 &&
         name.find_first_not_of("0123456789", prefix.size()) == name.size() - 7;
}

// Removes what killed in-place saves kept in the temporary folder of the
// file `target` that was the file (device and inode) `replaced`: a save has
// written that file and the files saved with it whole since, so none of
// those old contents is needed, and none may be told as being in the file.
void RetireCopiesOf(const std::string& target, const struct stat& replaced) {
  const std::string prefix = NameOf(OldContentsStem(target, replaced));
  DIR* dir = ::opendir(TemporaryFolder().c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsCopyNameOf(entry->d_name, prefix) || !ProcessEnded(ParseCopyName(entry->d_name).Pid)) continue;
    struct stat cs;
    const int fd = OpenOwnCopy(::dirfd(dir), entry->d_name, cs);
    if (fd < 0) continue;
    ::close(fd);
    RemoveOwnCopy(::dirfd(dir), entry->d_name, cs);
  }
  ::closedir(dir);
}

// The copies of `target` (whose state is `st`) in `folder`. The temporary
// folder holds the in-place road's copies; the file's own folder those of a
// file renamed into place before the file that goes with it (KeepReplacedFile),
// which are needed while the file is the one that save left: once another
// save has replaced it or it changed, a copy of it there is removed.
void CollectKeptCopies(const std::string& target, const struct stat& st, const std::string& folder, bool beside,
                       std::vector<TSafeFileWriter::TKeptCopy>& copies) {
  const std::string stem = OldContentsStem(target, st, folder);
  const std::string prefix = NameOf(stem);
  const std::string anyStem = NameOf(target) + ".~";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  struct TEntry {
    std::string Name;
    TCopyName Parsed;
  };
  std::vector<TEntry> own;  // the copies of this file
  std::vector<std::pair<pid_t, bool>> made;  // every copy of an ended process: its process, marked whole
  while (const dirent* entry = ::readdir(dir)) {
    const TCopyName parsed = ParseCopyName(entry->d_name);
    // A save still running keeps its copy until it ends.
    if (!ProcessEnded(parsed.Pid)) continue;
    struct stat cs;
    const int fd = beside ? OpenKeptFile(::dirfd(dir), entry->d_name, NameOf(target), cs)
                          : OpenOwnCopy(::dirfd(dir), entry->d_name, cs);
    if (fd < 0) continue;
    ::close(fd);
    made.emplace_back(parsed.Pid, parsed.Whole);
    const std::string_view name = entry->d_name;
    if (IsCopyNameOf(name, prefix))
      own.push_back({entry->d_name, parsed});
    else if (beside && name.starts_with(anyStem))
      RemoveOwnCopy(::dirfd(dir), entry->d_name, cs);  // a copy of a file this name no longer stands for
  }
  auto anyOf = [&](pid_t pid, bool whole) {
    return std::any_of(made.begin(), made.end(), [&](const auto& m) { return m.first == pid && m.second == whole; });
  };
  const int file = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  for (const TEntry& entry : own) {
    struct stat cs;
    const int fd = beside ? OpenKeptFile(::dirfd(dir), entry.Name.c_str(), NameOf(target), cs)
                          : OpenOwnCopy(::dirfd(dir), entry.Name.c_str(), cs);
    if (fd < 0) continue;
    bool keep = true, mixed = true;
    if (beside) {
      // The old contents of a file whose table was not renamed after it:
      // needed unless the file holds them again. A folder without the
      // file's time of last change was made for another file that had its
      // number (a save killed before its rename), or the file has changed
      // since.
      keep = cs.st_mtim.tv_sec == st.st_mtim.tv_sec && cs.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
             !(file >= 0 && SameContents(fd, file));
      mixed = false;
    } else if (entry.Parsed.Whole) {
      keep = anyOf(entry.Parsed.Pid, false);
      mixed = false;
    } else if (file >= 0 && SameContents(fd, file)) {
      keep = anyOf(entry.Parsed.Pid, true);
      mixed = false;
      if (keep) {
        ::close(fd);
        continue;  // the sign for a copy marked whole, with nothing of its own to tell
      }
    }
    ::close(fd);
    if (keep)
      copies.push_back({Utf8ToString(folder + "/" + entry.Name + (beside ? "/" + NameOf(target) : "")), mixed});
    else
      RemoveOwnCopy(::dirfd(dir), entry.Name.c_str(), cs);
  }
  if (file >= 0) ::close(file);
  ::closedir(dir);
}

}  // namespace

// When a copy is no longer needed. A save marks its copy whole (a rename)
// only after the file is whole and synced, and then removes it; it holds the
// copies of files committed before the last file of a set (a table's memo
// file before the table) until that last file is whole, and it makes every
// copy of a set before it writes over any file of it. So for the copies of
// one killed process:
// - a copy marked whole is needed only while a copy of the same process is
//   not marked: that file of the set may not be whole yet;
// - a copy not marked whose file holds the same bytes has nothing to give
//   back, but stays as that sign while a copy marked whole exists;
// - any other copy not marked is reported as maybe part new and part old.
// A kill after the last write over the file and before the mark, four
// system calls (the cut to size, a position check, the sync and the rename
// that marks the copy), errs on the safe side: that copy is reported
// although its file was whole. The next save that writes the file and the
// files saved with it whole removes such copies (RetireKeptCopies), so the
// report does not outlive what it says.
std::vector<TSafeFileWriter::TKeptCopy> TSafeFileWriter::InterruptedSaveCopies(const String& fileName) {
  std::vector<TKeptCopy> copies;
  const std::string target = FollowLinks(FileNameToNative(fileName));
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return copies;
  // The temporary folder's copies are files, those beside the file folders:
  // one folder may hold both.
  CollectKeptCopies(target, st, TemporaryFolder(), false, copies);
  CollectKeptCopies(target, st, FolderOf(target), true, copies);
  std::sort(copies.begin(), copies.end(), [](const TKeptCopy& a, const TKeptCopy& b) { return a.FileName < b.FileName; });
  return copies;
}

void TSafeFileWriter::RefuseUnwritable(const String& fileName) {
  const std::string target = WritableTarget(fileName);
  // Nor may the user write a file that neither he nor its folder lets him
  // write; a folder still to be made is made in the nearest one there is.
  std::string folder = FolderOf(target);
  struct stat st;
  while (::stat(folder.c_str(), &st) != 0 && errno == ENOENT && folder != "/" && folder != ".")
    folder = FolderOf(folder);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
  const int err = errno;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0)
    return;  // written over in place
  throw EFCreateError(Format(RtlMessages::SFCreateError, {fileName, OsErrorText(err)}));
}

String TSafeFileWriter::KeptCopyNote(const String& fileName, const TKeptCopy& copy) {
  return Format(copy.FileMayBeMixed
                    ? u"A save of \"%s\" was stopped while it wrote over the file, which may be part new and part old "
                      u"since. Its contents from before that save are kept in \"%s\"."
                    : u"A save of \"%s\" was stopped after it had written the file whole, but before the files saved "
                      u"with it were. Its contents from before that save, which go with theirs, are kept in \"%s\".",
                {fileName, copy.FileName});
}

TSafeFileWriter::TSafeFileWriter(const String& fileName, bool keepContents)
    : FFileName(fileName), FAdding(keepContents) {
  FTarget = WritableTarget(fileName);
  RemoveStaleTemporaries(FTarget);
  // Beside the target, so the final rename cannot cross file systems.
  const std::string stem = TemporaryStem(FTarget, ::getpid());
  std::string pattern = stem + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  int err = errno;
  if (fd < 0 && (err == EACCES || err == EPERM || err == EROFS) && ::access(FTarget.c_str(), W_OK) == 0) {
    // The folder is closed to us but the file is not: the new contents are
    // gathered elsewhere and written over the file when complete.
    const std::string inTemporaryFolder = TemporaryFolder() + "/" + NameOf(FTarget);
    RemoveStaleTemporaries(inTemporaryFolder);
    pattern = TemporaryStem(inTemporaryFolder, ::getpid()) + "XXXXXX";
    fd = ::mkstemp(pattern.data());
    FInPlace = fd >= 0;
    if (fd < 0) err = errno;
  }
  if (fd < 0) throw EFCreateError(Format(RtlMessages::SFCreateError, {fileName, OsErrorText(err)}));
  ::close(fd);
  FTempName = Utf8ToString(pattern);
  try {
    FStream = new TFileStream(FTempName, fmOpenReadWrite);
    FStream->SetReportedName(fileName);
    struct stat st;
    if (keepContents && ::stat(FTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      TFileStream old(Utf8ToString(FTarget), fmOpenRead);
      if (old.Size() > 0) FStream->CopyFrom(old, 0);
    }
  } catch (...) {
    delete FStream;
    ::unlink(pattern.c_str());
    throw;
  }
}

TSafeFileWriter::~TSafeFileWriter() {
  delete FStream;
  if (!FCommitted || FInPlace) ::unlink(FileNameToNative(FTempName).c_str());
  if (FBackupName.empty()) return;
  if (FCommitted && FHold && !FInPlace) {
    // Renamed into place before a file that goes with it, which then
    // failed: the old file's copy takes its name back, with its owner and
    // mode.
    // A copy (where the file was not linked) takes the file's owner and
    // mode; the file itself has them.
    if (::chown(FBackupName.c_str(), FReplaced.Owner, FReplaced.Group) != 0)
      (void)!::chown(FBackupName.c_str(), static_cast<uid_t>(-1), FReplaced.Group);
    ::chmod(FBackupName.c_str(), FReplaced.Mode);
    if (::rename(FBackupName.c_str(), FTarget.c_str()) == 0) {
      ::rmdir(FolderOf(FBackupName).c_str());
      return;
    }
  } else if (FCommitted && FHold) {
    // A file written before others that go with it, which then failed: it
    // goes back to the contents that go with theirs. Its copy says again
    // that the file may be part new and part old until that is done.
    const std::string mixed = MarkedCopyName(FBackupName, MayBeMixedMark);
    if (::rename(FBackupName.c_str(), mixed.c_str()) == 0) FBackupName = mixed;
    try {
      TFileStream target(Utf8ToString(FTarget), fmOpenReadWrite);
      if (!PutBackOldContents(target)) return;  // the copy stays, the only whole one
    } catch (...) {
      return;
    }
  }
  RemoveOldContents();
}

void TSafeFileWriter::Prepare() {
  if (FPrepared || FCommitted) return;
  // The file the save replaces, whose kept copies go once the save is whole.
  struct stat st;
  FReplacedKnown = ::stat(FTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (FReplacedKnown) FReplacedId = st;
  if (FInPlace) {
    FStream->FlushToDisk();
    CopyOldContents();
  } else {
    PrepareRename();
  }
  FPrepared = true;
}

void TSafeFileWriter::Commit() {
  if (FCommitted) return;
  Prepare();
  if (FInPlace)
    CommitInPlace();
  else
    CommitByRename();
  FCommitted = true;
}

void TSafeFileWriter::ReleaseOldContents() {
  FHold = false;
  if (!FCommitted) return;
  RemoveOldContents();
  RetireKeptCopies();
}

void TSafeFileWriter::RetireKeptCopies() {
  // A run that only added to the file kept whatever it held: a copy of the
  // old contents may be the only whole one still. A rename puts another
  // file in place, whose name the copies of the old one do not bear.
  if (FInPlace && FReplacedKnown && !FAdding) RetireCopiesOf(FTarget, FReplacedId);
}

void TSafeFileWriter::RemoveOldContents() {
  if (FBackupName.empty()) return;
  // Kept beside the file, in a folder of its own, the file replaced goes
  // with this name, and a large one is let go of off the save's path.
  const int replaced = FInPlace ? -1 : HoldLargeFile(FBackupName);
  ::unlink(FBackupName.c_str());
  if (!FInPlace) ::rmdir(FolderOf(FBackupName).c_str());
  if (replaced >= 0) ReleaseLater(replaced);
  FBackupName.clear();
}

void TSafeFileWriter::RaiseCommitError(int err) {
  throw EFCreateError(Format(RtlMessages::SFCreateError, {FFileName, OsErrorText(err)}));
}

void TSafeFileWriter::PrepareRename() {
  const int fd = FStream->Handle();
  struct stat st;
  if (::stat(FTarget.c_str(), &st) == 0) {
    // The replaced file's owner and group where the system lets us; a user
    // may give a file to any group of his own. The mode is set after, as a
    // change of owner clears its set-id bits.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (FMode >= 0) ::fchmod(fd, static_cast<mode_t>(FMode));
  // The data must be on disk before the rename makes it the file, or a crash
  // could leave an empty file where the old one stood.
  FStream->FlushToDisk();
  delete FStream;
  FStream = nullptr;
}

void TSafeFileWriter::CommitByRename() {
  // Renamed into place before the files that go with it (HoldOldContents),
  // the file keeps the file it replaces under a second name beside it until
  // the last of them is in place too: on this road FBackupName is that name.
  // A run that only added to the file leaves the old contents in it, where
  // the files that go with it find them as before: nothing to keep.
  if (FHold && !FAdding) {
    struct stat st;
    if (::stat(FTarget.c_str(), &st) == 0) FReplaced = {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
    if (int err = KeepReplacedFile(FTarget, FileNameToNative(FTempName), FBackupName)) RaiseCommitError(err);
  }
  int replaced = HoldLargeFile(FTarget);
  if (::rename(FileNameToNative(FTempName).c_str(), FTarget.c_str()) != 0) {
    int err = errno;
    if (replaced >= 0) ::close(replaced);
    RemoveOldContents();
    RaiseCommitError(err);
  }
  if (replaced >= 0) ReleaseLater(replaced);
}

void TSafeFileWriter::CopyOldContents() {
  // This road cannot be atomic. The old contents are copied to the temporary
  // folder and synced before anything is written over the file (for a set of
  // files, before any of them is), and put back on any failure seen; a kill
  // while the file is written over leaves them there, under a name that
  // InterruptedSaveCopies finds for this file.
  TFileStream target(Utf8ToString(FTarget), fmOpenRead);
  struct stat st;
  if (::fstat(target.Handle(), &st) != 0) RaiseCommitError(errno);
  // The copy is made under a temporary's name, which the next save removes
  // when this one is killed on the way, and takes the name that says it is
  // whole only once it is on disk.
  std::string partialName = TemporaryStem(TemporaryFolder() + "/" + NameOf(FTarget), ::getpid()) + "XXXXXX";
  int fd = ::mkstemp(partialName.data());
  if (fd < 0) RaiseCommitError(errno);
  ::close(fd);
  FOldSize = target.Size();
  const std::string backupName = OldContentsStem(FTarget, st) + std::to_string(::getpid()) + MayBeMixedMark +
                                 partialName.substr(partialName.size() - 6);
  try {
    TFileStream backup(Utf8ToString(partialName), fmOpenReadWrite);
    backup.SetReportedName(FFileName);
    if (FOldSize > 0) backup.CopyFrom(target, 0);
    backup.FlushToDisk();
    if (::rename(partialName.c_str(), backupName.c_str()) != 0) RaiseCommitError(errno);
  } catch (...) {
    ::unlink(partialName.c_str());
    throw;
  }
  FBackupName = backupName;
  if (FStepHook != nullptr) FStepHook(TInPlaceStep::CopyMade, FTarget);
}

bool TSafeFileWriter::PutBackOldContents(TFileStream& target) {
  try {
    TFileStream backup(Utf8ToString(FBackupName), fmOpenRead);
    target.SetPosition(0);
    if (FOldSize > 0) target.CopyFrom(backup, 0);
    target.SetSize(FOldSize);
    target.FlushToDisk();
    return true;
  } catch (...) {
    // The old contents stay in the temporary folder, the only whole copy.
    FBackupName.clear();
    return false;
  }
}

void TSafeFileWriter::CommitInPlace() {
  TFileStream target(Utf8ToString(FTarget), fmOpenReadWrite);
  target.SetReportedName(FFileName);
  if (FMode >= 0) ::fchmod(target.Handle(), static_cast<mode_t>(FMode));
  const Int64 size = FStream->Size();
  try {
    // Space is taken before the old contents are touched, where the file
    // system can: a full disk then fails here with the file still whole.
    int err = size > 0 ? ::posix_fallocate(target.Handle(), 0, static_cast<off_t>(size)) : 0;
    if (err != 0 && err != EOPNOTSUPP && err != EINVAL) RaiseCommitError(err);
    target.SetPosition(0);
    if (size > 0) target.CopyFrom(*FStream, 0);
    if (FStepHook != nullptr) FStepHook(TInPlaceStep::Overwritten, FTarget);
    target.SetSize(size);
    target.FlushToDisk();
  } catch (...) {
    if (PutBackOldContents(target)) RemoveOldContents();
    throw;
  }
  // The file is whole: the copy's new name records it before the copy goes
  // (InterruptedSaveCopies says what a kill between them leaves).
  const std::string whole = MarkedCopyName(FBackupName, WholeMark);
  if (::rename(FBackupName.c_str(), whole.c_str()) == 0) FBackupName = whole;
  if (FStepHook != nullptr) FStepHook(TInPlaceStep::Whole, FTarget);
  if (FHold) return;
  RemoveOldContents();
  RetireKeptCopies();
}

int TSafeFileWriter::HoldLargeFile(const std::string& target) {
  // Non-blocking, so that a pipe of that name cannot stall the save.
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= LargeFileSize) return fd;
  ::close(fd);
  return -1;
}

void TSafeFileWriter::ReleaseLater(int fd) {
  // The last reference to the replaced file goes with this descriptor: the
  // system then drops its cached pages and frees its blocks, which takes a
  // while for a large file and is nothing the save has to wait for.
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}
