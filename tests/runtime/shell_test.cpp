// Processes, files and names of the utility facade.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/rtl/Strings.h"
#include "runtime/ksShell.h"
#include "tests/support/temp_folder.h"

namespace {

// Execute splits the command line itself, without a shell, and with its last argument true it
// waits and returns the program's exit code.
TEST(KsShell, ProcessesWithoutAShell) {
  // The double quotes make "exit 3" one argument to sh -c, so the 3 can only come back if the
  // quoting is honoured.
  EXPECT_EQ(TksShell::Execute(u"/bin/sh -c \"exit 3\"", u"", true), 3);
  // A program that cannot be started gives ProcessNotCreated instead of an exit code, so callers
  // can tell the two apart.
  EXPECT_EQ(TksShell::Execute(u"/no/such/program", u"", true), ProcessNotCreated);
  // A program not waited for is reaped when it ends: no child is left.
  EXPECT_EQ(TksShell::Execute(u"/bin/true", u"", false), 0);
  // The pause gives /bin/true time to end and be reaped before the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // errno is cleared first so that an ECHILD left over from an earlier call cannot make the check
  // pass.
  errno = 0;
  // waitpid with -1 and WNOHANG fails with ECHILD only when the process has no children at all,
  // running or ended.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // No logon as another user here: the system is not of the NT family, and
  // the command starts as Execute starts it.
  EXPECT_FALSE(TksShell::IsWinNT());
  // The user, password and domain are ignored here, and the exit code 4 still comes back as
  // Execute would return it.
  EXPECT_EQ(TksShell::ExecuteAsUser(u"/bin/sh -c \"exit 4\"", u"u", u"p", u"d", u"", true), 4);
  EXPECT_EQ(TksShell::ExecuteAsUser(u"/no/such/program", u"u", u"p", u"d", u"", true), ProcessNotCreated);
  // The program-start call: above 31 when started (and reaped), 2 when not.
  EXPECT_GT(TksShell::WinExec(u"/bin/true", 1), 31);
  // A program that cannot be started gives 2, following the WinExec convention that only values
  // above 31 mean success.
  EXPECT_EQ(TksShell::WinExec(u"/no/such/program", 1), 2);
  // The program started by WinExec must be reaped as well, so this repeats the wait-and-check used
  // after Execute.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  TStringList output;
  int exitCode = 0;
  // With no shell in between, $HOME reaches echo unexpanded, and the quoted "a b" arrives as one
  // argument that echo prints with its inner blank.
  TksShell::ExecuteAndCapture(u"/bin/echo \"a b\" $HOME", output, u"", exitCode);
  EXPECT_EQ(exitCode, 0);
  // The captured lines are joined by Text() with CR LF after each line, so even a single line of
  // output ends with CR LF.
  EXPECT_EQ(StringToUtf8(output.Text()), "a b $HOME\r\n");
  TempFolder folder;
  // The working folder argument is applied: the new folder holds no file named here, so the test
  // command exits with 1.
  EXPECT_EQ(TksShell::Execute(u"/bin/sh -c \"test -f here || exit 1\"", Utf8ToString(folder.Path().string()), true), 1);
  // The captured program runs in the folder it is given.
  TksShell::ExecuteAndCapture(u"/bin/pwd", output, Utf8ToString(folder.Path().string()), exitCode);
  // pwd prints the folder it runs in, and the captured text is compared with that path plus the CR
  // LF line end.
  EXPECT_EQ(StringToUtf8(output.Text()), folder.Path().string() + "\r\n");
}

// OEM text (code page 852 unless the environment names another) one
// character a byte.
TEST(KsShell, OemToWide) {
  EXPECT_EQ(StringToUtf8(TksShell::OemToWide("\x9F\xE7\xA7 a")), "\xC4\x8D\xC5\xA1\xC5\xBE a");
}

// Temporary names, file sizes, saving and name cleaning, all inside a throw-away folder.
TEST(KsShell, FilesAndNames) {
  TempFolder folder;
  const String path = Utf8ToString(folder.Path().string());
  // An existing folder the test created can be written to; a folder that does not exist cannot.
  EXPECT_TRUE(TksShell::CanWriteToFolder(path));
  EXPECT_FALSE(TksShell::CanWriteToFolder(path + u"/missing"));
  // Only the first three characters of the prefix are used, which is why the search below looks
  // for "/abc".
  const String temp = TksShell::TempFileName(u"abcdef", path);
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.find(u"/abc"), String::npos);
  // The name is not only chosen but also created, as an empty file.
  EXPECT_EQ(TksShell::GetFileSize(temp), 0);
  EXPECT_TRUE(TksShell::KillFile(temp));
  // GetFileSize returns -2 for a file that does not exist, which keeps it apart from the 0 of an
  // empty file.
  EXPECT_EQ(TksShell::GetFileSize(temp), -2);
  // Deleting a file that is already gone still returns true.
  EXPECT_TRUE(TksShell::KillFile(temp));
  // The Windows-named pair: an empty path is the temporary folder, a blank
  // one no folder.
  EXPECT_EQ(TksShell::GetTempPath(), TksShell::TempPath(true));
  EXPECT_EQ(TksShell::GetTempPath().back(), u'/');
  // The prefix "xyz1" is cut to "xyz" and joined to the folder with one slash, so the first
  // path.size() + 4 characters are path + "/xyz".
  const String inFolder = TksShell::GetTempFileName(u"xyz1", path);
  EXPECT_EQ(inFolder.substr(0, path.size() + 4), path + u"/xyz");
  EXPECT_EQ(TksShell::GetFileSize(inFolder), 0);
  EXPECT_TRUE(TksShell::KillFile(inFolder));
  // An empty folder argument means the temporary folder; GetTempPath already ends in a slash, so
  // the prefix follows it directly.
  const String inTemp = TksShell::GetTempFileName(u"kst", u"");
  EXPECT_EQ(inTemp.substr(0, TksShell::GetTempPath().size() + 3), TksShell::GetTempPath() + u"kst");
  EXPECT_TRUE(TksShell::KillFile(inTemp));
  // A folder made only of blanks yields an empty name instead of a file.
  EXPECT_EQ(TksShell::GetTempFileName(u"kst", u"  "), u"");

  // Sizes beyond 4 GiB are whole (a sparse file takes no room).
  const std::string big = folder.Path().string() + "/big";
  // Creates an empty file, which truncate then extends.
  std::ofstream(big).close();
  // 5 << 30 is 5368709120, so the file becomes 5368709127 bytes, more than fits in 32 bits.
  ASSERT_EQ(::truncate(big.c_str(), (Int64{5} << 30) + 7), 0);
  // The size must come back whole as a 64-bit value; truncating it to 32 bits would give
  // 1073741831.
  EXPECT_EQ(TksShell::GetFileSize(Utf8ToString(big)), (Int64{5} << 30) + 7);

  const String file = path + u"/note.txt";
  // With false the save refuses to replace an existing file, so the first call succeeds and the
  // second fails.
  EXPECT_TRUE(TksShell::SaveToFile(u"one", file, false));
  EXPECT_FALSE(TksShell::SaveToFile(u"two", file, false));
  // Three bytes are left, the length of "one", so the refused second save wrote nothing.
  EXPECT_EQ(TksShell::GetFileSize(file), 3);

  // 40 characters: 36 for the generated part plus the 4 characters of ".tmp".
  EXPECT_EQ(TksShell::GetUniqueFileName(u".tmp").size(), 40u);
  String name = u"a:b*c?.txt";
  // ValidateFileName removes the characters not allowed in a file name from the string it is given
  // and returns true while a usable name is left.
  EXPECT_TRUE(TksShell::ValidateFileName(name));
  EXPECT_EQ(StringToUtf8(name), "abc.txt");
  String bad = u"  ";
  // A name made only of blanks is rejected.
  EXPECT_FALSE(TksShell::ValidateFileName(bad));
  // A leading digit gets an underscore in front, and the blank and the dash each become an
  // underscore, giving "_9_lives_x".
  EXPECT_EQ(StringToUtf8(TksShell::ValidateComponentName(u"9 lives-x")), "_9_lives_x");
  EXPECT_EQ(StringToUtf8(TksShell::ValidateComponentName(u"ok_1")), "ok_1");
  // 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(TksShell::CreateGUIDStr().size(), 38u);
}

// Listing, deleting, copying and moving files by mask, and removing folders, on a tree built for
// the test.
TEST(KsShell, FoldersAndTheirFiles) {
  TempFolder folder;
  namespace fs = std::filesystem;
  const fs::path root = folder.Path();
  const String path = Utf8ToString(root.string());
  // Each touched file gets one byte, so it exists with content.
  auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
  fs::create_directories(root / "sub" / "deeper");
  // The hidden file and the file without an extension check which names the masks match.
  for (const char* name : {"a.txt", "B.TXT", "c.csv", "noext", ".hidden"}) touch(root / name);
  touch(root / "sub" / "s.txt");
  touch(root / "sub" / "deeper" / "d.txt");
  // A sibling folder outside the root, linked into the tree below, checks that deletion does not
  // follow links.
  const fs::path outside = root.string() + "-outside";
  fs::create_directories(outside);
  touch(outside / "keep.txt");
  fs::create_directory_symlink(outside, root / "sub" / "link");

  // The expected lists are in ordinal order, so upper case comes first (B.TXT before a.txt);
  // matching ignores case, "*.*" also takes noext, and neither the hidden file nor any folder is
  // listed.
  const std::pair<const char16_t*, const char*> masks[] = {
      {u"*.txt", "B.TXT;a.txt"}, {u"*.*", "B.TXT;a.txt;c.csv;noext"}, {u"?.csv", "c.csv"}, {u"none*", ""}};
  for (const auto& [mask, names] : masks)
    EXPECT_EQ(StringToUtf8(TksShell::FilesInFolder(path, mask, u";")), names) << StringToUtf8(mask);

  // The upper-case mask also removes a.txt, because masks are matched without regard to case.
  TksShell::DeleteFilesInFolder(path, u"*.TXT");
  EXPECT_EQ(StringToUtf8(TksShell::FilesInFolder(path, u"*.*", u",")), "c.csv,noext");

  EXPECT_TRUE(TksShell::CopyFileFromTo(path + u"/c.csv", path + u"/copy.csv", true));
  // With true the copy fails when the target already exists; with false (next line) the target is
  // replaced.
  EXPECT_FALSE(TksShell::CopyFileFromTo(path + u"/noext", path + u"/copy.csv", true));
  EXPECT_TRUE(TksShell::CopyFileFromTo(path + u"/noext", path + u"/copy.csv", false));
  EXPECT_FALSE(TksShell::MoveFileFromTo(path + u"/copy.csv", path + u"/c.csv"));  // never replaces
  EXPECT_TRUE(TksShell::MoveFileFromTo(path + u"/copy.csv", path + u"/moved.csv"));
  // After the move copy.csv no longer exists, so a second move of it fails.
  EXPECT_FALSE(TksShell::MoveFileFromTo(path + u"/copy.csv", path + u"/again.csv"));

  // Sub-folders go, depth first; the folder keeps its files; a link is
  // removed, never followed.
  TksShell::DeleteFolderTree(path, true);
  EXPECT_FALSE(fs::exists(root / "sub"));
  EXPECT_TRUE(fs::exists(root / "c.csv"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  // With false the root folder itself goes too, along with the files it still holds.
  TksShell::DeleteFolderTree(path, false);
  EXPECT_FALSE(fs::exists(root));
  // The folder behind the link is removed by the test, because DeleteFolderTree kept it.
  fs::remove_all(outside);

  fs::create_directories(root);
  touch(root / "f");
  // A folder that still holds a file is removed together with it.
  TksShell::RemoveFolder(path);
  EXPECT_FALSE(fs::exists(root));

  // The folder is created under the temporary path as the first argument plus a name starting with
  // the second; the true presumably asks for it to be created, and the test then checks that it
  // exists.
  const String made = TksShell::TempDirectory(u"ks_runtime_test", u"run", true);
  EXPECT_TRUE(fs::is_directory(StringToUtf8(made)));
  // rfind with start 0 tests only for a match at the beginning, so this checks the prefix.
  EXPECT_EQ(made.rfind(TksShell::TempPath(true) + u"ks_runtime_test/run", 0), 0u);
  EXPECT_EQ(made.back(), u'/');
  fs::remove_all(StringToUtf8(TksShell::TempPath(true) + u"ks_runtime_test"));
  String unique;
  EXPECT_TRUE(TksShell::UniqueFileName(u".dat", unique));
  EXPECT_TRUE(TksShell::IsFileNameValid(unique));
  // 38 characters for the braced GUID plus the 4 of ".dat".
  EXPECT_EQ(unique.size(), 38u + 4u);
}

// Each Open call goes through the replaceable TksShell::Opener, so a recording lambda captures the
// targets without starting a real program.
TEST(KsShell, OpeningThroughTheDesktop) {
  TempFolder folder;
  const String path = Utf8ToString(folder.Path().string());
  std::ofstream(folder.Path() / "doc.txt") << "x";
  std::vector<String> opened;
  // The hook is kept and put back at the end so that later tests see the original opener.
  const auto saved = TksShell::Opener;
  TksShell::Opener = [&](const String& target) {
    opened.push_back(target);
    return true;
  };
  EXPECT_TRUE(TksShell::OpenAddress(u"https://example.org/"));
  EXPECT_TRUE(TksShell::OpenFile(path + u"/doc.txt"));
  // A missing file is refused before the opener is called, which is why the expected list below
  // has no entry for it.
  EXPECT_FALSE(TksShell::OpenFile(path + u"/missing.txt"));
  EXPECT_TRUE(TksShell::OpenFolder(path + u"/doc.txt"));      // the folder that holds it
  // A path ending in a slash is an existing folder, so its parent, with a trailing slash, is
  // opened.
  EXPECT_TRUE(TksShell::OpenFolder(path + u"/"));             // an existing folder: its parent shows it
  // When the path does not exist, the folder part up to the last slash is opened, even though that
  // folder does not exist either.
  EXPECT_TRUE(TksShell::OpenFolder(path + u"/gone/old.txt"));  // missing: the folder part
  TksShell::Opener = saved;
  const std::vector<std::string> expected = {"https://example.org/", StringToUtf8(path) + "/doc.txt",
                                             StringToUtf8(path) + "/", folder.Path().parent_path().string() + "/",
                                             StringToUtf8(path) + "/gone/"};
  // The count checks that exactly five targets reached the opener, in call order.
  ASSERT_EQ(opened.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(StringToUtf8(opened[k]), expected[k]);
}

}  // namespace
