// The in-memory ini file: reading, writing back, and the file's mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    const std::string text = "\xEF\xBB\xBF; comment\r\nstray=1\r\n[Conn]\r\n Server = db1 \r\nPassword=p=w\r\n\r\n[Other]\nflag\n";
    file.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  }
  ::chmod(path.c_str(), 0644);
  TMemIniFile ini(Utf8ToString(path));
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"conn", u"SERVER", u"-")), " db1");
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"Conn", u"Password", u"-")), "p=w");
  EXPECT_EQ(StringToUtf8(ini.ReadString(u"Conn", u"stray", u"-")), "-");
  EXPECT_TRUE(ini.ValueExists(u"Other", u"flag"));
  EXPECT_EQ(ini.ReadInteger(u"Conn", u"Server", 7), 7);
  ini.WriteInteger(u"Conn", u"Timeout", 20);
  ini.WriteBool(u"New", u"On", true);
  ini.DeleteKey(u"Conn", u"password");
  ini.EraseSection(u"other");
  ini.UpdateFile();

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const TMemIniFile again(Utf8ToString(path));
  EXPECT_EQ(StringToUtf8(again.Text()), "[Conn]\r\nServer= db1\r\nTimeout=20\r\n\r\n[New]\r\nOn=1\r\n");
  EXPECT_TRUE(again.ReadBool(u"New", u"On", false));
  TStringList sections;
  again.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 2);

  const TMemIniFile missing(Utf8ToString((folder.Path() / "none.ini").string()));
  EXPECT_FALSE(missing.SectionExists(u"Conn"));
  TMemIniFile unwritable(u"/no/such/folder/x.ini");
  unwritable.WriteString(u"a", u"b", u"c");
  EXPECT_THROW(unwritable.UpdateFile(), EFCreateError);
}

}  // namespace
