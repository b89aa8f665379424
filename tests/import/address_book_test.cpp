// The address-book source over vCard files: a file python3-vobject wrote
// (3.0) and hand-written 2.1 and 4.0 files (quoted-printable with soft line
// breaks, character sets, folded lines, several e-mail addresses, photos, a
// group), imported into a table column by column; the property texts and
// the column lookups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromWAB.h"
#include "import/readers/WAB.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/TextConvert.h"
#include "tests/import/markup_fixture.h"
#include "tests/support/temp_folder.h"

using namespace SMI;

namespace {

std::filesystem::path VCardFixture(const char* name) {
  return std::filesystem::current_path() / "fixtures" / "vcard" / name;
}

// The imported rows as maps from column name to non-empty value.
std::vector<std::map<String, String>> ImportBook(const std::filesystem::path& file, TSMIStatistic* statistic = nullptr) {
  TRADerevuFromWAB source;
  source.SetSourceFileName(Utf8ToString(file.string()));
  const TImportResult got = RunIntoTable(source);
  if (statistic != nullptr) statistic->Assign(got.Statistic);
  EXPECT_EQ(got.Columns.size(), 291u);
  std::vector<std::map<String, String>> rows;
  for (const auto& row : got.Rows) {
    std::map<String, String> values;
    for (size_t c = 0; c < row.size(); ++c)
      if (!row[c].empty()) values[got.Columns[c]] = row[c];
    rows.push_back(std::move(values));
  }
  return rows;
}

TEST(AddressBook, ContactsOfPythonVobjectLandInTheirColumns) {
  TSMIStatistic statistic;
  const auto rows = ImportBook(VCardFixture("python_contacts.vcf"), &statistic);
  EXPECT_EQ(statistic.Result, irExecuted);
  ASSERT_EQ(rows.size(), 2u);
  const std::map<String, String> ana = {
      {u"ENTRYID", u"1"},
      {u"OBJECT_TYPE", u"6"},
      {u"DISPLAY_NAME", u"Ana Novak"},
      {u"SURNAME", u"Novak"},
      {u"GIVEN_NAME", u"Ana"},
      {u"MIDDLE_NAME", u"Marija"},
      // The preferred address is the contact's address; the list keeps all.
      {u"EMAIL_ADDRESS", u"ana.novak@work.example"},
      {u"ADDRTYPE", u"SMTP"},
      {u"CONTACT_EMAIL_ADDRESSES", u"ana@example.org"},
      {u"CONTACT_DEFAULT_ADDRESS_INDEX", u"1"},
      {u"COMPANY_NAME", u"Žito d.d."},
      {u"DEPARTMENT_NAME", u"Razvoj"},
      {u"TITLE", u"Vodja; projektov"},
      {u"BUSINESS_TELEPHONE_NUMBER", u"+386 1 234 5678"},
      {u"MOBILE_TELEPHONE_NUMBER", u"+386 41 000 111"},
      {u"HOME_ADDRESS_STREET", u"Čopova 1"},
      {u"HOME_ADDRESS_CITY", u"Ljubljana"},
      {u"HOME_ADDRESS_POSTAL_CODE", u"1000"},
      {u"HOME_ADDRESS_COUNTRY", u"Slovenija"},
      {u"BIRTHDAY", DateTimeToStr(EncodeDate(1980, 4, 15))},
      {u"COMMENT", u"Prva vrstica\nDruga, z vejico " + [] {
         String s;
         for (int i = 0; i < 5; ++i) s += u"in dolgim besedilom ";
         return s;
       }()},
      {u"PERSONAL_HOME_PAGE", u"https://ana.example.org/"},
  };
  EXPECT_EQ(rows[0], ana);
  EXPECT_EQ(rows[1].at(u"DISPLAY_NAME"), u"Janez Kovač");
  EXPECT_EQ(rows[1].at(u"EMAIL_ADDRESS"), u"janez@example.si");
  EXPECT_EQ(rows[1].at(u"ENTRYID"), u"2");
}

TEST(AddressBook, HandWrittenVersionsTwoAndFour) {
  const auto old = ImportBook(VCardFixture("hand_21.vcf"));
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].at(u"DISPLAY_NAME"), u"Mojca Žagar");
  EXPECT_EQ(old[0].at(u"SURNAME"), u"Žagar");
  EXPECT_EQ(old[0].at(u"COMMENT"), u"Vrstica ena\r\nvrstica dva");
  EXPECT_EQ(old[0].at(u"EMAIL_ADDRESS"), u"mojca@pref.example");
  EXPECT_EQ(old[0].at(u"CONTACT_EMAIL_ADDRESSES"), u"mojca@example.org");
  EXPECT_EQ(old[0].at(u"HOME_TELEPHONE_NUMBER"), u"01 111 222");
  EXPECT_EQ(old[0].at(u"BUSINESS_FAX_NUMBER"), u"01 333 444");
  // Business addresses share their identifiers with the plain address
  // properties, so they land in those columns.
  EXPECT_EQ(old[0].at(u"STREET_ADDRESS"), u"Tržaška 5");
  EXPECT_EQ(old[0].at(u"LOCALITY"), u"Maribor");
  EXPECT_EQ(old[0].at(u"BIRTHDAY"), DateTimeToStr(EncodeDate(1975, 1, 2)));
  EXPECT_EQ(old[0].count(u"DISPLAY_NAME_W"), 0u);
  EXPECT_EQ(old[1].at(u"DISPLAY_NAME"), u"Imena Brez");

  const auto now = ImportBook(VCardFixture("hand_40.vcf"));
  ASSERT_EQ(now.size(), 2u);
  // A group is a distribution list: a row without values.
  EXPECT_TRUE(now[0].empty());
  EXPECT_EQ(now[1].at(u"DISPLAY_NAME_PREFIX"), u"dr.");
  EXPECT_EQ(now[1].at(u"GENDER"), u"2");
  EXPECT_EQ(now[1].at(u"NICKNAME"), u"Pero");
  EXPECT_EQ(now[1].at(u"EMAIL_ADDRESS"), u"peter@example.com");
  EXPECT_EQ(now[1].at(u"MOBILE_TELEPHONE_NUMBER"), u"tel:+386-40-123-456");
  EXPECT_EQ(now[1].at(u"BUSINESS_HOME_PAGE"), u"https://firma.example/");
  EXPECT_EQ(now[1].at(u"WEDDING_ANNIVERSARY"), DateTimeToStr(EncodeDate(2005, 6, 18)));
  EXPECT_EQ(now[1].at(u"COMMENT"), u"Dolga opomba, ki se  nadaljuje\n na drugi vrstici");
}

TEST(AddressBook, UnreadableBooksFailTheRun) {
  TempFolder folder;
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {{"old.wab", "\x9c\xcb\xcb\x8d\x13\x75\xd2\x11", ".wab"},
               {"notes.vcf", "just some text\n", "no vCard"},
               // A file that ends inside a contact would otherwise import the
               // contacts before the cut as the whole book.
               {"cut.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n",
                "Invalid file version or file format. (cut.vcf: the file is cut: contact 2 ends before its END:VCARD)"},
               {"cut_agent.vcf", "BEGIN:VCARD\nVERSION:2.1\nAGENT:\nBEGIN:VCARD\nFN:Agent\nEND:VCARD\nFN:A",
                "(cut_agent.vcf: the file is cut: contact 1 ends before its END:VCARD)"},
               {"cut_begin.vcf", "BEGIN:VCARD", "(cut_begin.vcf: the file is cut: contact 1 ends before its END:VCARD)"},
               // The end of the file inside the second card's first line.
               {"cut_in_begin.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCA",
                "(cut_in_begin.vcf: the file is cut: contact 2 ends inside its BEGIN:VCARD line)"},
               {"cut_after_begin_word.vcf", "BEGIN:VCARD\nFN:A\nEND:VCARD\nbegin",
                "(cut_after_begin_word.vcf: the file is cut: contact 2 ends inside its BEGIN:VCARD line)"}};
  for (const auto& c : cases) {
    std::ofstream(folder.PathOf(c.Name), std::ios::binary) << c.Bytes;
    TRADerevuFromWAB source;
    source.SetSourceFileName(folder.File(c.Name));
    try {
      RunIntoTable(source);
      ADD_FAILURE() << c.Name << " must not import as a success";
    } catch (const ESMIFileFormatException& e) {
      EXPECT_NE(StringToUtf8(e.Message()).find(c.Message), std::string::npos) << StringToUtf8(e.Message());
    }
  }
}

TEST(AddressBook, PropertyTextsAndColumnLookups) {
  auto prop = [](Word type) {
    SPropValue v;
    v.ulPropTag = PROP_TAG(type, 0x3A00);
    return v;
  };
  SPropValue shortValue = prop(PT_I2);
  shortValue.l = -5;
  SPropValue flag = prop(PT_BOOLEAN);
  flag.l = 1;
  SPropValue four = prop(PT_BINARY);
  four.bin = {0x2A, 0, 0, 0};
  SPropValue three = prop(PT_BINARY);
  three.bin = {1, 2, 3};
  SPropValue eight = prop(PT_BINARY);
  eight.bin = {0, 0, 0, 0, 0, 0, 4, 0x40};  // 2.5, low byte first, in the separators of the locale
  SPropValue emptyList = prop(PT_MV_UNICODE);
  SPropValue emptyAnsiList = prop(PT_MV_STRING8);
  SPropValue ansi = prop(PT_STRING8);
  ansi.lpszA = "\x8a";  // Š in the ANSI code page
  const struct {
    SPropValue Value;
    String Text;
  } cases[] = {{shortValue, u"-5"},      {flag, u"1"},      {prop(PT_ERROR), u""}, {four, u"42"},
               {three, u""},             {eight, FormatFloat(u"#,##0.00", 2.5)},
               {emptyList, u""},         {emptyAnsiList, u""}, {ansi, u"Š"},
               {prop(0x48), u"[Unknown type 48]"}};
  for (const auto& c : cases) EXPECT_EQ(SPropValueToStr(c.Value), c.Text) << PROP_TYPE(c.Value.ulPropTag);

  TSMIWAB reader;
  EXPECT_EQ(reader.FindColumn(u"email_address"), 4);
  // The last entry is found too.
  EXPECT_EQ(reader.FindColumn(u"RECIPIENT_TYPE"), 291);
  EXPECT_EQ(reader.FindColumn(u"NOPE"), -1);
  TColumnList list;
  reader.FillColumnList(list, String());
  ASSERT_EQ(list.size(), 291u);
  EXPECT_EQ(list.back().Name, u"RECIPIENT_TYPE");
  EXPECT_EQ(list.back().Column, 291);
  EXPECT_EQ(String(WABTagNames()[17].Caption), u"Display Name (Unicode)");
  EXPECT_EQ(String(WABTagNames()[288].Caption), u"Business Address State");
  // Entries sharing an identifier: the value lands in the first one.
  SPropValue wide;
  wide.ulPropTag = 0x3001001F;
  EXPECT_EQ(GetTagIndex(wide), 3);
}

}  // namespace

namespace address_book_test {

// UTF-16 bytes of the text, with its byte-order mark.
std::string Utf16Bytes(const std::string& utf8, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : Utf8ToString(utf8)) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += little ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// A book reads alike in UTF-8 and in UTF-16 of either order (converted as
// it is read, characters outside the first plane across the pieces' edges
// too) and through a named pipe, which exists though it is no file.
TEST(AddressBook, UnicodeBooksAndPipesReadAsTheFile) {
  TempFolder folder;
  std::string note;
  for (int i = 0; i < 30000; ++i) note += "a\xF0\x9F\x98\x80";  // "a" and an emoji, across many pieces
  const std::string book = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana \xC5\xBD" "agar\r\nNOTE:" + note +
                           "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Janez\r\nEND:VCARD\r\n";
  std::ofstream(folder.PathOf("utf8.vcf"), std::ios::binary) << book;
  const auto expected = ImportBook(folder.Path() / "utf8.vcf");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[0].at(u"DISPLAY_NAME"), u"Ana Žagar");
  EXPECT_TRUE(expected[0].at(u"COMMENT").starts_with(u"a\U0001F600a\U0001F600"));
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "UTF-16LE" : "UTF-16BE");
    std::ofstream(folder.PathOf("utf16.vcf"), std::ios::binary) << Utf16Bytes(book, little);
    EXPECT_EQ(ImportBook(folder.Path() / "utf16.vcf"), expected);
  }
  const std::string pipe = folder.PathOf("pipe.vcf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t at = 0; at < book.size();) {
      const ssize_t n = ::write(fd, book.data() + at, book.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  std::vector<std::map<String, String>> piped;
  try {
    piped = ImportBook(pipe);
  } catch (const Exception& e) {
    ADD_FAILURE() << StringToUtf8(e.Message());
  }
  // A reader that never opened the pipe would leave the writer waiting.
  const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (unblock >= 0) ::close(unblock);
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(piped, expected);
}

}  // namespace address_book_test
