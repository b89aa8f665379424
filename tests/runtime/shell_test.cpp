// Processes, files and names of the utility facade.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/rtl/Strings.h"
#include "runtime/ksShell.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(KsShell, ProcessesWithoutAShell) {
  EXPECT_EQ(TksShell::Execute(u"/bin/sh -c \"exit 3\"", u"", true), 3);
  EXPECT_EQ(TksShell::Execute(u"/no/such/program", u"", true), ProcessNotCreated);
  EXPECT_EQ(TksShell::ExecuteAsUser(u"/bin/true", u"u", u"p", u"d", u"", true), ProcessNotCreated);
  TStringList output;
  int exitCode = 0;
  TksShell::ExecuteAndCapture(u"/bin/echo \"a b\" $HOME", output, u"", exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(StringToUtf8(output.Text()), "a b $HOME\r\n");
  TempFolder folder;
  EXPECT_EQ(TksShell::Execute(u"/bin/sh -c \"test -f here || exit 1\"", Utf8ToString(folder.Path().string()), true), 1);
}

TEST(KsShell, FilesAndNames) {
  TempFolder folder;
  const String path = Utf8ToString(folder.Path().string());
  EXPECT_TRUE(TksShell::CanWriteToFolder(path));
  EXPECT_FALSE(TksShell::CanWriteToFolder(path + u"/missing"));
  const String temp = TksShell::TempFileName(u"abcdef", path);
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.find(u"/abc"), String::npos);
  EXPECT_EQ(TksShell::GetFileSize(temp), 0);
  EXPECT_TRUE(TksShell::KillFile(temp));
  EXPECT_EQ(TksShell::GetFileSize(temp), -2);
  EXPECT_TRUE(TksShell::KillFile(temp));

  // Sizes beyond 4 GiB are whole (a sparse file takes no room).
  const std::string big = folder.Path().string() + "/big";
  std::ofstream(big).close();
  ASSERT_EQ(::truncate(big.c_str(), (Int64{5} << 30) + 7), 0);
  EXPECT_EQ(TksShell::GetFileSize(Utf8ToString(big)), (Int64{5} << 30) + 7);

  const String file = path + u"/note.txt";
  EXPECT_TRUE(TksShell::SaveToFile(u"one", file, false));
  EXPECT_FALSE(TksShell::SaveToFile(u"two", file, false));
  EXPECT_EQ(TksShell::GetFileSize(file), 3);

  EXPECT_EQ(TksShell::GetUniqueFileName(u".tmp").size(), 40u);
  String name = u"a:b*c?.txt";
  EXPECT_TRUE(TksShell::ValidateFileName(name));
  EXPECT_EQ(StringToUtf8(name), "abc.txt");
  String bad = u"  ";
  EXPECT_FALSE(TksShell::ValidateFileName(bad));
  EXPECT_EQ(StringToUtf8(TksShell::ValidateComponentName(u"9 lives-x")), "_9_lives_x");
  EXPECT_EQ(StringToUtf8(TksShell::ValidateComponentName(u"ok_1")), "ok_1");
  EXPECT_EQ(TksShell::CreateGUIDStr().size(), 38u);
}

}  // namespace
