#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

TEST(SafeFileWriter, OverwritesInPlaceWhereOnlyTheFileIsWritable) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes any folder";
  TempFolder dir;
  String name = dir.File("data.txt");
  WriteAll(name, "old and longer");
  ::chmod(dir.Path().c_str(), 0500);
  {
    TSafeFileWriter failed(name);
    failed.Stream().WriteBuffer("lost", 4);
  }
  EXPECT_EQ(ReadAll(name), "old and longer");
  WriteAll(name, "new");
  EXPECT_EQ(ReadAll(name), "new");
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(dir.EntryCount(), 1);
  ::chmod(StringToUtf8(name).c_str(), 0400);
  ::chmod(dir.Path().c_str(), 0500);
  EXPECT_THROW(TSafeFileWriter{name}, EFCreateError);  // neither folder nor file writable
  ::chmod(dir.Path().c_str(), 0700);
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
