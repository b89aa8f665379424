#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/bounded_child.h"
#include "tests/support/exception_message.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace {

std::string ReadAll(const String& fileName) {
  TMemoryStream m;
  m.LoadFromFile(fileName);
  return std::string(m.Bytes().begin(), m.Bytes().end());
}

void WriteAll(const String& fileName, const std::string& text) {
  TSafeFileWriter w(fileName);
  w.Stream().WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  w.Commit();
}

}  // namespace

TEST(SafeFileWriter, ReplacesTheFileOnlyWhenCommitted) {
  TempFolder dir;
  String name = dir.File("table.vtd");
  WriteAll(name, "old contents");
  ::chmod(StringToUtf8(name).c_str(), 0640);
  {
    TSafeFileWriter w(name);
    w.Stream().WriteBuffer("partial", 7);
    // Dropped without Commit: a failed save.
  }
  EXPECT_EQ(ReadAll(name), "old contents");
  EXPECT_EQ(dir.EntryCount(), 1);  // no temporary file left behind

  WriteAll(name, "new");
  EXPECT_EQ(ReadAll(name), "new");
  EXPECT_EQ(dir.EntryCount(), 1);
  struct stat st;
  ASSERT_EQ(::stat(StringToUtf8(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions are kept
}

TEST(SafeFileWriter, ALargeReplacedFileStaysWholeForThoseWhoHaveItOpen) {
  // A large file is let go of after the rename, off the save's path.
  TempFolder dir;
  String name = dir.File("big.vtd");
  const std::string old(9 << 20, 'o');
  WriteAll(name, old);
  TFileStream reader(name, fmOpenRead);
  WriteAll(name, "new");
  EXPECT_EQ(ReadAll(name), "new");
  EXPECT_EQ(dir.EntryCount(), 1);
  std::string seen(old.size(), '\0');
  reader.ReadBuffer(seen.data(), static_cast<Int64>(seen.size()));
  EXPECT_EQ(seen, old);
  WriteAll(name, old);  // and the large file replaced again
  EXPECT_EQ(ReadAll(name), old);
}

TEST(SafeFileWriter, WritesThroughALinkAndAddsToACopyOfTheOldFile) {
  TempFolder dir;
  String real = dir.File("real.csv");
  WriteAll(real, "a;b\n");
  ::chmod(StringToUtf8(real).c_str(), 0604);
  ASSERT_EQ(::symlink("real.csv", dir.PathOf("link.csv").c_str()), 0);
  {
    TSafeFileWriter w(dir.File("link.csv"), true);  // an append starts from the old contents
    EXPECT_EQ(w.Stream().Size(), 4);
    w.Stream().Seek(0, TSeekOrigin::soEnd);
    w.Stream().WriteBuffer("c;d\n", 4);
    w.Commit();
  }
  struct stat st;
  ASSERT_EQ(::lstat(dir.PathOf("link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(real), "a;b\nc;d\n");
  ASSERT_EQ(::stat(dir.PathOf("real.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(dir.EntryCount(), 2);
}

TEST(SafeFileWriter, RemovesTheTemporaryFileOfAKilledSave) {
  TempFolder dir;
  String name = dir.File("t.dbf");
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  // What a save killed in that process left, and a file that only looks alike.
  const std::string stale = dir.PathOf("t.dbf.~" + std::to_string(child) + "~aB3xYz");
  const std::string other = dir.PathOf("t.dbf.~notapid~aB3xYz");
  for (const std::string& path : {stale, other}) WriteAll(Utf8ToString(path), "x");
  WriteAll(name, "new");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(dir.EntryCount(), 2);
}

// A file the user may not write is refused before anything is written,
// naming it as typed: its owner made it write-protected, or it is another
// user's. The superuser, whom the system would let write anything, is
// refused a file without any write permission too.
TEST(SafeFileWriter, RefusesAFileTheUserMayNotWriteBeforeWritingAnything) {
  const bool root = ::geteuid() == 0;
  // Another user's file in a folder everybody may write: made here, while
  // the tests may still make files of the superuser's.
  TempFolder shared;
  ::chmod(shared.Path().c_str(), 0777);
  const String othersFile = shared.File("others.csv");
  WriteAll(othersFile, "theirs");
  ::chmod(StringToUtf8(othersFile).c_str(), 0644);
  const auto refused = [](const String& name, const String& typed, bool append) {
    const std::string before = ReadAll(name);
    struct stat was;
    ASSERT_EQ(::stat(StringToUtf8(name).c_str(), &was), 0);
    const std::string folder = std::filesystem::path(StringToUtf8(name)).parent_path().string();
    const auto entries = [&] {
      int n = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
      return n;
    };
    const int count = entries();
    EXPECT_EQ(ExceptionMessage<EFCreateError>([&] {
                TSafeFileWriter w(typed, append);
                w.Stream().WriteBuffer("new", 3);
                w.Commit();
              }),
              "Cannot create file \"" + StringToUtf8(typed) + "\". Permission denied");
    EXPECT_EQ(ReadAll(name), before);
    struct stat now;
    ASSERT_EQ(::stat(StringToUtf8(name).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(entries(), count) << "a temporary file was left beside it";
  };
  const auto own = [&] {
    TempFolder dir;
    const String name = dir.File("t.dbf");
    WriteAll(name, "old");
    ASSERT_EQ(::symlink("t.dbf", dir.PathOf("link.dbf").c_str()), 0);
    for (const unsigned mode : {0444u, 0400u, 0555u}) {
      SCOPED_TRACE(mode);
      ::chmod(StringToUtf8(name).c_str(), mode);
      for (const bool append : {false, true}) {
        refused(name, name, append);
        refused(name, dir.File("link.dbf"), append);
      }
    }
    // Writable again by its owner, it is replaced as before.
    ::chmod(StringToUtf8(name).c_str(), 0644);
    WriteAll(name, "new");
    EXPECT_EQ(ReadAll(name), "new");
  };
  own();
  RunUnprivileged([&] {
    own();
    if (root) refused(othersFile, othersFile, false);
  });
  if (root) {
    // The superuser may replace another user's file that its owner may write.
    WriteAll(othersFile, "replaced");
    EXPECT_EQ(ReadAll(othersFile), "replaced");
  }
}

namespace {

// The folders of an in-place save: the target's folder closed to writing,
// and a temporary folder of its own, so what a save leaves there shows.
struct InPlaceFolders {
  TempFolder dir, tmp;
  InPlaceFolders() { ::setenv("TMPDIR", tmp.Path().c_str(), 1); }
  ~InPlaceFolders() {
    ::chmod(dir.Path().c_str(), 0700);
    ::unsetenv("TMPDIR");
  }
  void CloseFolder() { ::chmod(dir.Path().c_str(), 0500); }
};

}  // namespace

TEST(SafeFileWriter, OverwritesInPlaceWhereOnlyTheFileIsWritable) {
  RunUnprivileged([] {
    InPlaceFolders f;
    String name = f.dir.File("data.txt");
    WriteAll(name, "old and longer");
    f.CloseFolder();
    {
      TSafeFileWriter failed(name);
      failed.Stream().WriteBuffer("lost", 4);
    }
    EXPECT_EQ(ReadAll(name), "old and longer");
    WriteAll(name, "new");
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(f.tmp.EntryCount(), 0);

    // A failure during the commit puts the old contents back: here the file
    // may not grow beyond 4 KB.
    std::string longer(64 << 10, 'n');
    {
      TSafeFileWriter w(name);
      w.Stream().WriteBuffer(longer.data(), static_cast<Int64>(longer.size()));
      auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
      rlimit was{}, limit{4096, 4096};
      ::getrlimit(RLIMIT_FSIZE, &was);
      limit.rlim_max = was.rlim_max;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      EXPECT_THROW(w.Commit(), EFCreateError);
      ::setrlimit(RLIMIT_FSIZE, &was);
      ::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(ReadAll(name), "new");
    EXPECT_EQ(f.tmp.EntryCount(), 0);

    // What a killed in-place save left in the temporary folder goes with the
    // next save of the same file; another file's stays.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = f.tmp.PathOf("data.txt.~" + std::to_string(gone) + "~aB3xYz");
    const std::string other = f.tmp.PathOf("other.txt.~" + std::to_string(gone) + "~aB3xYz");
    for (const std::string& path : {stale, other}) {
      FILE* file = std::fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fclose(file);
    }
    WriteAll(name, "newer");
    EXPECT_EQ(ReadAll(name), "newer");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));

    ::chmod(StringToUtf8(name).c_str(), 0400);
    EXPECT_THROW(TSafeFileWriter{name}, EFCreateError);  // neither folder nor file writable
  });
}

// Saves in place killed at random moments: the file is the old contents or
// the new whole, or the old contents wait whole in the temporary folder,
// found for that file; a save of another file of the same name leaves them,
// and the next save that writes the file whole retires them.
TEST(SafeFileWriter, AKilledInPlaceSaveLeavesTheOldContentsWhole) {
  RunUnprivileged([] {
    TempFolder elsewhere;  // made before the temporary folder is set, so not in it
    InPlaceFolders f;
    String name = f.dir.File("big.dat");
    String namesake = elsewhere.File("big.dat");
    const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
    WriteAll(name, a);
    WriteAll(namesake, "another file");
    f.CloseFolder();
    ::chmod(elsewhere.Path().c_str(), 0500);
    struct Reopen {
      const TempFolder& Folder;
      ~Reopen() { ::chmod(Folder.Path().c_str(), 0700); }
    } reopen{elsewhere};
    std::srand(static_cast<unsigned>(::getpid()));
    int cutsSeen = 0;
    // Rounds go on until a kill has fallen inside a write: on a busy
    // machine that may take many.
    for (int round = 0; round < 600 && (round < 10 || cutsSeen == 0); ++round) {
      for (const auto& entry : std::filesystem::directory_iterator(f.tmp.Path()))
        std::filesystem::remove(entry.path());
      const std::string before = ReadAll(name);
      const std::string& after = before == a ? b : a;
      pid_t saver = ::fork();
      if (saver == 0) {
        for (;;) {
          WriteAll(name, after);
          WriteAll(name, before);
        }
      }
      if (round < 10) {
        ::usleep(static_cast<useconds_t>(std::rand() % 40000));
      } else {
        // No kill has yet fallen inside a write: the next comes once a save
        // has begun its copy of the old contents, a moment before it writes.
        auto copyMade = [&] {
          for (const auto& entry : std::filesystem::directory_iterator(f.tmp.Path()))
            if (entry.path().filename().string().find('-') != std::string::npos) return true;
          return false;
        };
        for (int look = 0; look < 1000000 && !copyMade(); ++look) {
        }
        // The write over the file follows the copy: the kill falls at a
        // moment of its first milliseconds.
        ::usleep(static_cast<useconds_t>(std::rand() % 3000));
      }
      ::kill(saver, SIGKILL);
      ::waitpid(saver, nullptr, 0);
      const std::string now = ReadAll(name);
      if (now == a || now == b) continue;
      // Killed while writing over the file: the old contents must wait whole
      // in the temporary folder. The file may begin with the new contents,
      // or still with the old ones when it was killed after taking the new
      // size's space (zeros past the old end) and before writing.
      ASSERT_FALSE(now.empty());
      ++cutsSeen;
      const std::vector<TSafeFileWriter::TKeptCopy> copies = TSafeFileWriter::InterruptedSaveCopies(name);
      ASSERT_EQ(copies.size(), 1u) << "round " << round;
      EXPECT_TRUE(copies[0].FileMayBeMixed);
      const std::string kept = ReadAll(copies[0].FileName);
      EXPECT_TRUE(kept == a || kept == b) << "round " << round << ": neither the file nor a kept copy is whole";
      if (kept.size() < now.size() && now.compare(0, kept.size(), kept) == 0) {
        EXPECT_EQ(now.find_first_not_of('\0', kept.size()), std::string::npos) << "round " << round;
      }
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(namesake).empty());
      WriteAll(namesake, "another file, saved again");
      // A whole file put back for the next round by a save retires the
      // copy: the file is no longer part new and part old, and nothing may
      // say it is.
      WriteAll(name, a);
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(name).empty());
      EXPECT_FALSE(std::filesystem::exists(StringToUtf8(copies[0].FileName)));
    }
    EXPECT_GT(cutsSeen, 0) << "no save was killed while it wrote over the file";
  });
}

namespace {

// Where a forked save is to stop: the step and the end of the file's name.
TSafeFileWriter::TInPlaceStep gStopStep;
const char* gStopFile = nullptr;

void StopAt(TSafeFileWriter::TInPlaceStep step, const std::string& target) {
  if (step == gStopStep && target.ends_with(gStopFile)) ::_exit(0);
}

// Runs save in a child process that ends at that step, as a kill there would.
void SaveStoppedAt(TSafeFileWriter::TInPlaceStep step, const char* file, const std::function<void()>& save) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    gStopStep = step;
    gStopFile = file;
    TSafeFileWriter::SetInPlaceStepHook(StopAt);
    save();
    ::_exit(3);  // never stopped
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not reach its stop";
}

// A memo file and its table saved as a set, as the table writers do: both
// copies made before either file is written, the memo file's held until the
// table is whole.
void SaveSet(const String& memo, const String& table, const std::string& memoText, const std::string& tableText) {
  TSafeFileWriter m(memo), t(table);
  m.Stream().WriteBuffer(memoText.data(), static_cast<Int64>(memoText.size()));
  t.Stream().WriteBuffer(tableText.data(), static_cast<Int64>(tableText.size()));
  m.Prepare();
  t.Prepare();
  m.HoldOldContents();
  m.Commit();
  t.Commit();
  m.ReleaseOldContents();
}

// The copies of old contents in a temporary folder (the new contents'
// temporaries of a stopped save stay there too, until the next save).
int CopiesIn(const TempFolder& tmp) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path()))
    n += entry.path().filename().string().find('-') != std::string::npos;
  return n;
}

std::string Kinds(const std::vector<TSafeFileWriter::TKeptCopy>& copies) {
  std::string kinds;
  for (const auto& copy : copies) kinds += (copy.FileMayBeMixed ? "mixed:" : "whole:") + ReadAll(copy.FileName) + ";";
  return kinds;
}

}  // namespace

// A save stopped at each step of writing a memo file and its table in place:
// what the look-ups find for each file (the copy's kind and contents), and
// that nothing else stays in the temporary folder once both were looked up.
TEST(SafeFileWriter, AStoppedSaveOfASetKeepsTheCopiesTheFilesNeed) {
  using S = TSafeFileWriter::TInPlaceStep;
  struct Case {
    S Step;
    const char* File;
    const char* Memo;       // the memo file afterwards
    const char* Table;      // the table afterwards
    const char* MemoKept;   // what the memo file's look-up finds
    const char* TableKept;  // what the table's look-up finds
    int Left;               // copies left in the temporary folder
  };
  const Case cases[] = {
      {S::CopyMade, "m.dbt", "old memo text", "old table", "", "", 0},
      {S::CopyMade, "t.dbf", "old memo text", "old table", "", "", 0},
      {S::Overwritten, "m.dbt", "NEW memo text", "old table", "mixed:old memo text;", "", 1},
      // The memo file is whole and new, the table old: the memo's copy is
      // needed, the table's stays as the sign of it.
      {S::Whole, "m.dbt", "NEW", "old table", "whole:old memo text;", "", 2},
      {S::Overwritten, "t.dbf", "NEW", "NEWTtable", "whole:old memo text;", "mixed:old table;", 2},
      {S::Whole, "t.dbf", "NEW", "NEWT", "", "", 0},
  };
  RunUnprivileged([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.File) + " step " + std::to_string(static_cast<int>(c.Step)));
      InPlaceFolders f;
      const String memo = f.dir.File("m.dbt"), table = f.dir.File("t.dbf");
      WriteAll(memo, "old memo text");
      WriteAll(table, "old table");
      f.CloseFolder();
      // The new table is shorter than the old, so a table cut short shows.
      SaveStoppedAt(c.Step, c.File, [&] { SaveSet(memo, table, "NEW", "NEWT"); });
      EXPECT_EQ(ReadAll(memo), c.Memo);
      EXPECT_EQ(ReadAll(table), c.Table);
      EXPECT_EQ(Kinds(TSafeFileWriter::InterruptedSaveCopies(memo)), c.MemoKept);
      EXPECT_EQ(Kinds(TSafeFileWriter::InterruptedSaveCopies(table)), c.TableKept);
      EXPECT_EQ(CopiesIn(f.tmp), c.Left);
      // A save that only adds to a table told as part new and part old
      // keeps what it held: its copy is told as before.
      if (*c.TableKept != '\0') {
        TSafeFileWriter adding(table, true);
        adding.Stream().Seek(0, TSeekOrigin::soEnd);
        adding.Stream().WriteBuffer("+", 1);
        adding.Commit();
      }
      EXPECT_EQ(Kinds(TSafeFileWriter::InterruptedSaveCopies(table)), c.TableKept);
      // A later save that writes the pair whole retires every copy: no
      // look-up tells of them again, nothing stays in the temporary folder.
      SaveSet(memo, table, "LATER memo", "LATER table");
      EXPECT_EQ(ReadAll(memo), "LATER memo");
      EXPECT_EQ(ReadAll(table), "LATER table");
      EXPECT_EQ(Kinds(TSafeFileWriter::InterruptedSaveCopies(memo)), "");
      EXPECT_EQ(Kinds(TSafeFileWriter::InterruptedSaveCopies(table)), "");
      EXPECT_EQ(CopiesIn(f.tmp), 0);
    }
  });
}

// A single file: a save stopped once the file was whole leaves nothing to
// tell, and its copy goes with the next look-up.
TEST(SafeFileWriter, ACopyWhoseFileEndedWholeIsRemovedUntold) {
  RunUnprivileged([] {
    InPlaceFolders f;
    const String name = f.dir.File("a.vtd");
    WriteAll(name, "old");
    f.CloseFolder();
    SaveStoppedAt(TSafeFileWriter::TInPlaceStep::Whole, "a.vtd", [&] { WriteAll(name, "new contents"); });
    EXPECT_EQ(ReadAll(name), "new contents");
    EXPECT_EQ(CopiesIn(f.tmp), 1);
    EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(name).empty());
    EXPECT_EQ(CopiesIn(f.tmp), 0);
  });
}

// Entries of the shared temporary folder named as copies of a file's old
// contents by an ended process, which that process's save could not have
// made: none is taken for the user's data, and none is removed.
TEST(SafeFileWriter, OnlyTheUsersOwnPrivateFileIsTakenForACopy) {
  TempFolder dir;
  InPlaceFolders f;
  const String name = dir.File("a.vtd");
  WriteAll(name, "the file");
  struct stat st;
  ASSERT_EQ(::stat(StringToUtf8(name).c_str(), &st), 0);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  int serial = 0;
  auto copyName = [&] {
    return f.tmp.PathOf("a.vtd.~" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
                        std::to_string(gone) + "~abcde" + std::to_string(serial++));
  };
  auto plainFile = [](const std::string& path, mode_t mode) {
    WriteAll(Utf8ToString(path), "planted");
    ::chmod(path.c_str(), mode);
  };
  const String secret = dir.File("secret");
  WriteAll(secret, "the user's secret");
  ::chmod(StringToUtf8(secret).c_str(), 0600);
  struct Planted {
    const char* What;
    std::function<void(const std::string&)> Make;
  };
  std::vector<Planted> planted = {
      {"readable by others", [&](const std::string& p) { plainFile(p, 0644); }},
      {"group-writable", [&](const std::string& p) { plainFile(p, 0620); }},
      {"a link to the user's file", [&](const std::string& p) { (void)!::symlink(StringToUtf8(secret).c_str(), p.c_str()); }},
      {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
      {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  if (::geteuid() == 0)
    planted.push_back({"another user's", [&](const std::string& p) {
                         plainFile(p, 0600);
                         (void)!::chown(p.c_str(), 65534, 65534);
                       }});
  std::vector<std::string> paths;
  for (const Planted& p : planted) {
    paths.push_back(copyName());
    p.Make(paths.back());
  }
  EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(name).empty());
  for (const std::string& path : paths) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_EQ(ReadAll(secret), "the user's secret");
  // The user's own private copy is named.
  const std::string own = copyName();
  plainFile(own, 0600);
  const auto copies = TSafeFileWriter::InterruptedSaveCopies(name);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].FileName, Utf8ToString(own));
  EXPECT_TRUE(copies[0].FileMayBeMixed);
}

TEST(Streams, AWriteErrorNamesTheFileAndTheReason) {
  TFileStream full(u"/dev/full", fmOpenWrite);
  full.SetReportedName(u"report.xls");
  try {
    full.WriteBuffer("x", 1);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), u"Cannot write file \"report.xls\". No space left on device");
  }
}

TEST(Streams, ErrorsNameTheFileAndShortReadsFail) {
  TempFolder dir;
  String missing = dir.File("missing.vtd");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind(u"Cannot open file \"" + missing + u"\". ", 0), 0u);
  }
  EXPECT_THROW(TSafeFileWriter(dir.File("no/such/folder/x")), EFCreateError);

  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(10);
  char buf[4];
  EXPECT_EQ(m.Read(buf, 4), 0);
  m.SetPosition(1);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
}

// A file kept beside a file, by a save killed between the renames of a set,
// is taken for the file only in a folder of the user's that only he may
// enter and that bears the file's time of last change: a folder made for a
// file that was never renamed into place (its save killed before) names a
// number a later file may get, and is removed untold.
TEST(SafeFileWriter, AFileKeptBesideAFileIsTakenForItOnlyWithItsTimeOfLastChange) {
  TempFolder dir;
  InPlaceFolders f;
  const String name = dir.File("t.dbt");
  WriteAll(name, "the new memo file");
  struct stat st;
  ASSERT_EQ(::stat(StringToUtf8(name).c_str(), &st), 0);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string folder = dir.PathOf("t.dbt.~" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) +
                                        "-" + std::to_string(gone) + "=aB3xYz");
  struct Case {
    const char* What;
    mode_t Mode;
    bool SameTime;
    bool Taken;
  };
  for (const Case& c : {Case{"another time", 0700, false, false}, Case{"others may enter", 0755, true, false},
                        Case{"the file's own", 0700, true, true}}) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteAll(Utf8ToString(folder + "/t.dbt"), "the old memo file");
    ::chmod(folder.c_str(), c.Mode);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!c.SameTime) times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    const auto copies = TSafeFileWriter::InterruptedSaveCopies(name);
    if (c.Taken) {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(copies[0].FileName, Utf8ToString(folder + "/t.dbt"));
      EXPECT_FALSE(copies[0].FileMayBeMixed);
    } else {
      EXPECT_TRUE(copies.empty());
    }
    // Another user's folder is left where it is; the user's own that is
    // not the file's goes.
    EXPECT_EQ(std::filesystem::exists(folder), c.Taken || c.Mode != 0700);
    std::filesystem::remove_all(folder);
  }
}

// A file read is a regular file: a named pipe nobody writes, a device and a
// folder are each refused at once, naming the file and what it is, where a
// blocking open of the pipe would wait for ever.
TEST(Streams, ReadingRefusesWhatIsNoRegularFileWithoutWaiting) {
  TempFolder dir;
  const std::string pipe = dir.PathOf("table.vtd");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    String Name;
    const char16_t* Reason;
  } cases[] = {
      {Utf8ToString(pipe), u"It is a named pipe, not a file"},
      {u"/dev/zero", u"It is a device, not a file"},
      {Utf8ToString(dir.Path().string()), u"Is a directory"},
  };
  RunWithinSeconds(5, [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.Name));
      ExpectError<EFOpenError>([&] { TFileStream(c.Name, fmOpenRead); },
                               u"Cannot open file \"" + c.Name + u"\". " + c.Reason);
      EXPECT_THROW(TMemoryStream().LoadFromFile(c.Name), EFOpenError);
    }
  });
  // A regular file reads as ever, with a blocking descriptor.
  const String plain = dir.File("plain.vtd");
  WriteAll(plain, "data");
  TFileStream file(plain, fmOpenRead);
  EXPECT_EQ(::fcntl(file.Handle(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ReadAll(plain), "data");
}

// In a sticky folder everyone may write, a link under the name a save is
// given is followed only as the system follows one there: when it is the
// user's own or the folder owner's. One planted by another user is refused,
// naming it, and the file it points at is neither replaced nor made.
TEST(SafeFileWriter, FollowsALinkInASharedFolderOnlyAsTheSystemWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs the superuser";
  TempFolder base;
  const std::string shared = base.PathOf("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = base.PathOf("victim.txt"), absent = base.PathOf("absent.txt");
  WriteAll(Utf8ToString(victim), "the user's own file");
  constexpr uid_t kOther = 54321;
  struct Case {
    const char* What;
    uid_t LinkOwner;
    uid_t FolderOwner;
    mode_t FolderMode;
    bool Followed;
  };
  const uid_t self = ::geteuid();
  const Case cases[] = {
      {"another user's link in a sticky folder everyone writes", kOther, self, 01777, false},
      {"the user's own link there", self, self, 01777, true},
      {"the folder owner's link there", kOther, kOther, 01777, true},
      {"another user's link in a folder without the sticky bit", kOther, self, 0777, true},
      {"another user's link in a sticky folder only its owner writes", kOther, self, 01755, true},
  };
  for (const std::string& target : {victim, absent}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.What) + " to " + target);
      ::unlink(absent.c_str());
      WriteAll(Utf8ToString(victim), "the user's own file");
      const std::string link = shared + "/out.txt";
      ::unlink(link.c_str());
      ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), c.LinkOwner, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.FolderMode), 0);
      const String name = Utf8ToString(link);
      const std::string message = ExceptionMessage([&] { WriteAll(name, "planted write"); });
      if (c.Followed) {
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(ReadAll(Utf8ToString(target)), "planted write");
      } else {
        EXPECT_EQ(message, StringToUtf8(u"Cannot create file \"" + name + u"\". \"" + name +
                                        u"\" is a link that another user made in a folder everyone may write, and "
                                        u"is not followed"));
        EXPECT_EQ(ReadAll(Utf8ToString(victim)), "the user's own file");
        EXPECT_FALSE(std::filesystem::exists(absent));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(ExceptionMessage([&] { TSafeFileWriter::RefuseUnwritable(name); }), message);
      }
    }
  }
  ::chmod(shared.c_str(), 0700);
}
