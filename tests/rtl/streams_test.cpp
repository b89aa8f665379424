#include <gtest/gtest.h>

#include <dirent.h>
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
#include "tests/support/temp_folder.h"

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

namespace {

// Runs body as a user who cannot write every folder: as itself, or, when the
// tests run as the superuser (as CI does), in a child process that has become
// "nobody". The child reports its failures through its exit status.
void RunUnprivileged(const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0;
    if (!dropped) ADD_FAILURE() << "cannot become an unprivileged user";
    else body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged run failed";
}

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
// found for that file, and neither a save of another file of the same name
// nor the next save of the file itself removes them.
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
    for (int round = 0; round < 60 && (round < 10 || cutsSeen == 0); ++round) {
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
        // No kill has yet fallen inside the copy: the next comes as soon as
        // a save has its copy of the old contents, just before it writes.
        auto copyMade = [&] {
          for (const auto& entry : std::filesystem::directory_iterator(f.tmp.Path()))
            if (entry.path().filename().string().find('-') != std::string::npos) return true;
          return false;
        };
        for (int look = 0; look < 1000000 && !copyMade(); ++look) {
        }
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
      const std::vector<String> copies = TSafeFileWriter::InterruptedSaveCopies(name);
      ASSERT_EQ(copies.size(), 1u) << "round " << round;
      const std::string kept = ReadAll(copies[0]);
      EXPECT_TRUE(kept == a || kept == b) << "round " << round << ": neither the file nor a kept copy is whole";
      if (kept.size() < now.size() && now.compare(0, kept.size(), kept) == 0) {
        EXPECT_EQ(now.find_first_not_of('\0', kept.size()), std::string::npos) << "round " << round;
      }
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(namesake).empty());
      WriteAll(namesake, "another file, saved again");
      // Put a whole file back for the next round: the copy stays all the same.
      WriteAll(name, a);
      EXPECT_EQ(TSafeFileWriter::InterruptedSaveCopies(name), copies);
      EXPECT_TRUE(std::filesystem::exists(StringToUtf8(copies[0])));
    }
    EXPECT_GT(cutsSeen, 0) << "no save was killed while it wrote over the file";
  });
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
