// The in-memory ini file: reading, writing back, and the file's mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(MemIniFile, ReadsWritesAndKeepsTheFilePrivate) {
  TempFolder folder;
  const std::string path = (folder.Path() / "conn.ini").string();
  {
    TFileStream file(Utf8ToString(path), fmCreate);
    // The text holds a UTF-8 mark, a comment, a key before any section, padded key and value, a
    // value containing '=', LF-only line ends in the last section and a key with no '='.
    const std::string text = "\xEF\xBB\xBF; comment\r\nstray=1\r\n[Conn]\r\n Server = db1 \r\nPassword=p=w\r\n\r\n[Other]\nflag\n";
    file.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  }
  ::chmod(path.c_str(), 0644);
  TMemIniFile ini(Utf8ToString(path));
  // Section and key names match regardless of case. The key is trimmed, while the value keeps its
  // leading space and loses its trailing one.
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"conn", u"SERVER", u"-")), " db1");
  // Only the first '=' splits key from value.
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"Conn", u"Password", u"-")), "p=w");
  // A key written before any section belongs to none, so the default comes back.
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"Conn", u"stray", u"-")), "-");
  EXPECT_TRUE(ini.ValueExists(u"Other", u"flag"));
  // " db1" is no integer, so the default 7 is returned.
  EXPECT_EQ(ini.ReadInteger(u"Conn", u"Server", 7), 7);
  ini.WriteInteger(u"Conn", u"Timeout", 20);
  ini.WriteBool(u"New", u"On", true);
  // Deleting and erasing match names regardless of case, like reading does.
  ini.DeleteKey(u"Conn", u"password");
  ini.EraseSection(u"other");
  ini.UpdateFile();

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The file was 0644 before writing; after UpdateFile it is readable by the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const TMemIniFile again(Utf8ToString(path));
  // The file is written back with CRLF and no mark. The comment, the stray key and the erased
  // section are gone, sections are separated by a blank line and true is stored as 1.
  EXPECT_EQ(StringToUtf8(again.Text()), "[Conn]\r\nServer= db1\r\nTimeout=20\r\n\r\n[New]\r\nOn=1\r\n");
  EXPECT_TRUE(again.ReadBool(u"New", u"On", false));
  TStringList sections;
  again.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 2);

  // A missing file reads as empty rather than failing; an unwritable path fails only at
  // UpdateFile.
  const TMemIniFile missing(Utf8ToString((folder.Path() / "none.ini").string()));
  EXPECT_FALSE(missing.SectionExists(u"Conn"));
  TMemIniFile unwritable(u"/no/such/folder/x.ini");
  unwritable.WriteString(u"a", u"b", u"c");
  EXPECT_THROW(unwritable.UpdateFile(), EFCreateError);
}

// A symbolic link to the ini is written through and stays a link; a link
// planted where a temporary file could be expected is never followed.
TEST(MemIniFile, WritesThroughALinkAndNeverOverAnotherFile) {
  TempFolder folder;
  const std::string real = (folder.Path() / "real.ini").string();
  const std::string link = (folder.Path() / "conn.ini").string();
  const std::string victim = (folder.Path() / "victim").string();
  {
    TFileStream file(Utf8ToString(victim), fmCreate);
    file.WriteBuffer("keep", 4);
  }
  ::chmod(victim.c_str(), 0644);
  // The target is relative, so it resolves inside the folder to real.ini.
  ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
  // Links named after both the link and its target plus ".tmp" and the process id point at the
  // file that must stay untouched.
  for (const std::string& planted : {link + ".tmp" + std::to_string(::getpid()), real + ".tmp" + std::to_string(::getpid())})
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  TMemIniFile ini(Utf8ToString(link));
  ini.WriteString(u"Conn", u"Server", u"db1");
  ini.UpdateFile();

  struct stat info {};
  // lstat examines the link itself, and stat then examines the file it points at.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(StringToUtf8(TMemIniFile(Utf8ToString(real)).ReadString(u"Conn", u"Server", u"-")), "db1");
  // The file behind the planted links keeps its content and its 0644 mode.
  TMemoryStream kept;
  kept.LoadFromFile(Utf8ToString(victim));
  EXPECT_EQ(std::string(kept.Bytes().begin(), kept.Bytes().end()), "keep");
  ASSERT_EQ(::stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
