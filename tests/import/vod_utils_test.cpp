// Shared helpers of the import: folders, the wide-string list, the file
// dialog hook, table names by published properties, HTML entities and OEM
// text.
#include <gtest/gtest.h>

#include "platform/rtl/FileDialog.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import/VODUtils.h"
#include "import/WideStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Strings.h"

namespace {

namespace fs = std::filesystem;

// Makes a fresh folder under the system temp folder for one test and removes the whole tree when
// the object goes out of scope, so each test starts empty and leaves nothing behind.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "impexpr-XXXXXX").string();
    // mkdtemp replaces the six X's of the pattern in place and returns that same buffer, so the
    // pattern is passed as a writable buffer rather than a copy.
    FPath = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(FPath); }
  // Joins a name under the folder and converts it to the import's String; a name with slashes, as
  // "a/b/c/", gives a nested path.
  String operator/(const char* name) const { return Utf8ToString((FPath / name).string()); }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// ForceDirectories creates the whole missing chain in one call and returns true when the folder
// already exists, and for the empty name and the root alike.
TEST(Folders, ForceDirectoriesCreatesEveryMissingParent) {
  TempDir temp;
  const String nested = temp / "a/b/c/";
  EXPECT_FALSE(DirectoryExists(nested));
  EXPECT_TRUE(ForceDirectories(nested));
  EXPECT_TRUE(DirectoryExists(temp / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(nested));  // already there
  EXPECT_TRUE(ForceDirectories(u""));
  EXPECT_TRUE(ForceDirectories(u"/"));
  // A parent that is a file cannot hold a folder.
  std::ofstream(temp.Path() / "file") << "x";
  EXPECT_FALSE(ForceDirectories(temp / "file/sub"));
  // The failed call leaves the file a file and does not turn it into a folder.
  EXPECT_FALSE(DirectoryExists(temp / "file"));
}

// The working folder is switched so a two-letter relative name lands under the temp folder. Both
// results are taken first and the folder restored before any check, so later tests run in the
// folder they started in.
TEST(Folders, ShortRelativeNamesAreCreatedToo) {
  TempDir temp;
  const fs::path saved = fs::current_path();
  fs::current_path(temp.Path());
  const bool created = ForceDirectories(u"ab");
  const bool exists = DirectoryExists(u"ab");
  fs::current_path(saved);
  EXPECT_TRUE(created);
  EXPECT_TRUE(exists);
}

// Only one trailing delimiter is removed: "/tmp/x//" keeps one slash, and a name without one, or
// an empty one, is returned as it is.
TEST(Folders, ExcludeTrailingBackslashDropsOneDelimiter) {
  EXPECT_EQ(ExcludeTrailingBackslash(u"/tmp/x/"), u"/tmp/x");
  EXPECT_EQ(ExcludeTrailingBackslash(u"/tmp/x//"), u"/tmp/x/");
  EXPECT_EQ(ExcludeTrailingBackslash(u"/tmp/x"), u"/tmp/x");
  EXPECT_EQ(ExcludeTrailingBackslash(u""), u"");
}

// Each object moves with its string. After Delete(0) the list is two, three; Put changes the text
// but keeps &two; Insert at Count appends; InsertObject at 0 prepends. GetText ends every entry
// with CRLF, the last included. IndexOf matches case and misses "TWO"; IndexOfIgnoreCase finds it
// at 1. An out-of-range Get or GetObject returns empty or null, while out-of-range edits throw.
TEST(WideStrings, EditingKeepsOrderAndObjects) {
  int one = 1, two = 2, three = 3;
  TWideStrings list;
  list.AddObject(u"one", &one);
  list.AddObject(u"two", &two);
  list.AddObject(u"three", &three);
  list.Delete(0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), u"two");
  EXPECT_EQ(list.GetObject(1), &three);
  list.Put(0, u"TWO");
  EXPECT_EQ(list.Get(0), u"TWO");
  EXPECT_EQ(list.GetObject(0), &two);
  list.Insert(2, u"end");
  list.InsertObject(0, u"start", &one);
  EXPECT_EQ(list.GetText(), u"start\r\nTWO\r\nthree\r\nend\r\n");
  EXPECT_EQ(list.IndexOf(u"two"), -1);
  EXPECT_EQ(list.IndexOfIgnoreCase(u"two"), 1);
  EXPECT_EQ(list.Get(9), u"");
  EXPECT_EQ(list.GetObject(-1), nullptr);
  // The unary plus turns each captureless lambda into a plain function pointer, so the braced list
  // has a single element type.
  for (auto action : {+[](TWideStrings& l) { l.Insert(9, u"x"); }, +[](TWideStrings& l) { l.Delete(-1); },
                      +[](TWideStrings& l) { l.PutObject(4, nullptr); }, +[](TWideStrings& l) { l.Put(4, u"x"); }}) {
    try {
      action(list);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"WideStrings index out of bounds");
    }
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Without a handler the dialog is reported unavailable, returns false and leaves the name as it
// was. A name ending in a delimiter reaches the handler as that folder plus "default", Open
// carries the call's flag, and the chosen name is written back. A handler returning false leaves
// the name alone. The handler is cleared at the end so other tests see none.
TEST(FileDialog, PresetsFolderNamesAndReportsCancellation) {
  String name = u"/home/user/";
  SetFileDialogHandler({});
  EXPECT_FALSE(FileDialogAvailable());
  EXPECT_FALSE(VODOpenSaveFileDialog(nullptr, u"vod", u"All|*.*", true, name, u"Title", u"/tmp"));
  EXPECT_EQ(name, u"/home/user/");

  TFileDialogRequest seen;
  // The request is copied before FileName is changed, so seen holds what the dialog was given.
  SetFileDialogHandler([&](TFileDialogRequest& request) {
    seen = request;
    request.FileName = u"/tmp/chosen.vod";
    return true;
  });
  EXPECT_TRUE(VODOpenSaveFileDialog(nullptr, u"vod", u"All|*.*", false, name, u"Title", u"/tmp"));
  EXPECT_EQ(seen.FileName, u"/home/user/default");
  EXPECT_FALSE(seen.Open);
  EXPECT_EQ(seen.Filter, u"All|*.*");
  EXPECT_EQ(name, u"/tmp/chosen.vod");

  SetFileDialogHandler([](TFileDialogRequest&) { return false; });
  EXPECT_FALSE(VODOpenSaveFileDialog(nullptr, u"", u"", true, name, u"", u""));
  EXPECT_EQ(name, u"/tmp/chosen.vod");
  SetFileDialogHandler({});
}

// A dataset-like component with the published properties a test gives it.
using TTexts = std::vector<std::pair<String, String>>;

// Names are matched with SameText, so case does not matter. Writing changes only a name given at
// construction, and lines are served only for "SQL" when a text was passed. FSql is not owned: the
// String it points to must outlive the component.
class TPropertyComponent : public TComponent, public IPublishedProperties {
 public:
  explicit TPropertyComponent(TTexts texts, const String* sql = nullptr)
      : TComponent(nullptr), FTexts(std::move(texts)), FSql(sql) {}

  bool ReadPublishedText(StringView name, String& value) const override {
    for (const auto& [n, v] : FTexts) {
      if (SameText(n, name)) {
        value = v;
        return true;
      }
    }
    return false;
  }
  bool WritePublishedText(StringView name, const String& value) override {
    for (auto& [n, v] : FTexts) {
      if (SameText(n, name)) {
        v = value;
        return true;
      }
    }
    return false;
  }
  bool ReadPublishedLines(StringView name, String& lines) const override {
    if (FSql == nullptr || !SameText(name, u"SQL")) return false;
    lines = *FSql;
    return true;
  }

 private:
  std::vector<std::pair<String, String>> FTexts;
  const String* FSql;
};

// TableName loses its extension; CommandText is taken as it is. From SQL the word after FROM is
// taken across the line break, and "dbo.Items" gives only "dbo". Text without FROM gives its first
// word, "exec". No property, a plain component or nullptr give an empty name.
TEST(TableNames, ComeFromTableNameCommandTextOrSql) {
  const String query = u"select *\r\nfrom Orders where Id=1";
  const String join = u"SELECT a FROM dbo.Items\r\nWHERE x=1";
  const String noFrom = u"exec proc";
  TPropertyComponent table(TTexts{{u"TableName", u"customer.db"}});
  TPropertyComponent command(TTexts{{u"CommandText", u"Invoices"}});
  TPropertyComponent sql(TTexts{}, &query);
  TPropertyComponent dotted(TTexts{}, &join);
  TPropertyComponent procedure(TTexts{}, &noFrom);
  TPropertyComponent none(TTexts{});
  TComponent plain(nullptr);
  EXPECT_EQ(GetParsedTableName(&table), u"customer");
  EXPECT_EQ(GetParsedTableName(&command), u"Invoices");
  EXPECT_EQ(GetParsedTableName(&sql), u"Orders");
  EXPECT_EQ(GetParsedTableName(&dotted), u"dbo");
  EXPECT_EQ(GetParsedTableName(&procedure), u"exec");
  EXPECT_EQ(GetParsedTableName(&none), u"");
  EXPECT_EQ(GetParsedTableName(&plain), u"");
  EXPECT_EQ(GetParsedTableName(nullptr), u"");
}

// true reads the property into value and false writes value into it. Reading a missing property,
// or from a component without published properties, empties value.
TEST(TableNames, ReadWritePropAsString) {
  TPropertyComponent table(TTexts{{u"IndexFieldName", u"Id"}});
  String value = u"stale";
  ReadWritePropAsString(&table, u"IndexFieldName", true, value);
  EXPECT_EQ(value, u"Id");
  value = u"Name";
  ReadWritePropAsString(&table, u"IndexFieldName", false, value);
  ReadWritePropAsString(&table, u"IndexFieldName", true, value);
  EXPECT_EQ(value, u"Name");
  ReadWritePropAsString(&table, u"Missing", true, value);
  EXPECT_EQ(value, u"");
  TComponent plain(nullptr);
  value = u"x";
  ReadWritePropAsString(&plain, u"IndexFieldName", true, value);
  EXPECT_EQ(value, u"");
}

// Each input is decoded once, so "&amp;lt;" becomes "&lt;" and not "<". Some named entities are
// decoded without a semicolon, while "&LT;" and unknown names stay as written. "&#376" reads as
// "&#37" followed by "6".
TEST(HtmlEntities, DecodedInOnePass) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a&lt;b", u"a<b"},
      {u"x&nbsp;y&nbspz", u"x y z"},
      // Between digits it groups them, as the numeric reference does.
      {u"1&nbsp;234&nbsp;567,5 &nbsp;2 2&nbsp; 1&#160;000", u"1\u00A0234\u00A0567,5  2 2  1\u00A0000"},
      {u"&eacute;&Eacute;&euro;&hellip;&mdash;&szlig;&scaron;", u"\u00E9\u00C9\u20AC\u2026\u2014\u00DF\u0161"},
      {u"a&ltb&gt", u"a<b>"},
      {u"&deg;&#176 &para;&plusmn;&copy;&trade;&copy", u"\u00B0\u00B0 \u00B6\u00B1\u00A9\u2122\u00A9"},
      {u"&quot;&#34;&#034;&apos;&#39;&#039;&#37;", u"\"\"\"'''%"},
      {u"&car;&ret;&#009;&#x9;&#010;&#xa;&#013;&#xd;&brvbar;", u"\n\r\t\t\n\n\r\r\u00A6"},
      // An escaped entity stays the entity's text.
      {u"&amp;lt;", u"&lt;"},
      {u"&amp;amp;", u"&amp;"},
      {u"&&amp;lt", u"&&lt"},
      {u"&LT; &unknown; & ;", u"&LT; &unknown; & ;"},
      {u"&#376", u"%6"},
      // Complete numeric references stand for their characters.
      {u"&#22810;&#x17D;&#345;&#x1F600;", u"\u591A\u017D\u0159\U0001F600"},
      {u"&amp;#22810;", u"&#22810;"},
      {u"", u""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(StringToUtf8(input));
    String text = input;
    ReplaceHTMLChars(text);
    EXPECT_EQ(text, expected);
  }
}

// The code pages are set to 1250 and 852 for the test and put back at the end. Each character is
// taken as its byte in the ANSI page and reread in the OEM page. An embedded NUL ends the result,
// so "a\0b" gives "a".
TEST(OemText, ReadsAnsiBytesInTheOemCodePage) {
  const int ansi = AnsiCodePage(), oem = OemCodePage();
  SetAnsiCodePage(1250);
  SetOemCodePage(852);
  EXPECT_EQ(OemToAnsiStr(u"\u017A"), u"\u010D");   // byte 0x9F
  EXPECT_EQ(OemToAnsiStr(u"\u00AC"), u"\u010C");   // byte 0xAC
  EXPECT_EQ(OemToAnsiStr(u"abc 123"), u"abc 123");
  EXPECT_EQ(OemToAnsiStr(String(u"a\0b", 3)), u"a");
  EXPECT_EQ(OemToAnsiStr(u""), u"");
  SetAnsiCodePage(ansi);
  SetOemCodePage(oem);
}

}  // namespace
