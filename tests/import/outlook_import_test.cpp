// The Outlook source against a recording automation server that plays a
// profile: folder paths and entry identifiers, items of a folder and its
// sub-folders (appended, never written over), member values and Nulls, the
// column lookups, the wizard's preview; and the clear failure on this
// platform, where no Outlook server exists.
#include <gtest/gtest.h>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromOutlook.h"
#include "import/readers/Outlook.h"
#include "platform/rtl/Strings.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/import/markup_fixture.h"

using namespace SMI;

namespace {

// The object path the fake uses for the Inbox; the tests count calls made on it.
constexpr char16_t kInbox[] = u"Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(6)";

// A profile whose Inbox holds RootItems items and one sub-folder with
// SubItems items; items answer Subject and Location, other members Null.
struct FakeOutlook {
  // The server records every call, and Log and LogOf let the tests check what the reader asked.
  std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>(u"Outlook");
  // Registers Server under this program name; the first test builds no FakeOutlook and sees the
  // reader fail.
  TAutomationRegistration Use{u"Outlook.Application", Server};
  Integer RootItems = 2;
  Integer SubItems = 1;
  // The answer to DefaultItemType: 0 gives the 20 mail columns, and the last test sets 1.
  Integer ItemType = 0;

  FakeOutlook() {
    Server->OnCall = [this](const TAutomationCall& call, Variant& result) {
      const String& o = call.Object;
      // True when the object path goes through the Inbox's first sub-folder.
      const bool sub = o.find(u".Folders.Item(1)") != String::npos;
      if (call.Name == u"DefaultItemType") return (result = ItemType), true;
      if (call.Name == u"Count" && o.ends_with(u".Items")) return (result = sub ? SubItems : RootItems), true;
      // The Inbox has one sub-folder and that sub-folder has none, so reading sub-folders stops
      // after one level.
      if (call.Name == u"Count" && o.ends_with(u".Folders")) return (result = sub ? 0 : 1), true;
      const size_t item = o.rfind(u".Items.Item(");
      // Only members of an item itself are answered; any dot after ".Items.Item(" means a deeper
      // object, and false leaves the call unanswered.
      if (item == String::npos || o.find(u'.', item + 12) != String::npos) return false;
      // Skips the 12 characters of ".Items.Item(" and drops the closing ")", so "….Items.Item(2)"
      // gives "2".
      const String number = o.substr(item + 12, o.size() - item - 13);
      if (call.Name == u"Subject") return (result = String(sub ? u"sub " : u"root ") + number), true;
      // Empty text, unlike the Null answered below, still yields a cell.
      if (call.Name == u"Location") return (result = String()), true;
      // A throwing member checks that one failing member does not stop the rest of the item.
      if (call.Name == u"Body") throw EOleException(u"Body is not available");
      return (result = Variant::Null()), true;
    };
  }
};

TImportResult ImportOutlook(const TSMIOutlookProperties& properties) {
  TRADerevuFromOutlook source;
  source.SetProperties(properties);
  return RunIntoTable(source);
}

// A missing column records a test failure and returns 0, so the caller keeps running.
size_t ColumnOf(const TImportResult& got, const String& name) {
  for (size_t c = 0; c < got.Columns.size(); ++c)
    if (got.Columns[c] == name) return c;
  ADD_FAILURE() << "no column " << StringToUtf8(name);
  return 0;
}

TEST(OutlookImport, WithoutAnOutlookServerTheRunSaysSo) {
  TSMIOutlookProperties properties;
  try {
    // No FakeOutlook exists here, so no server is registered.
    ImportOutlook(properties);
    FAIL() << "the run must not succeed";
  } catch (const ESMIFileException& e) {
    EXPECT_EQ(e.Message(), strOutlookNotInstalled);
  }
  EXPECT_THROW(VODRetrieveOutlookFolders(nullptr, nullptr), ESMIFileException);
}

TEST(OutlookImport, SubFolderItemsFollowTheirParentsItems) {
  FakeOutlook outlook;
  TSMIOutlookProperties properties;
  // With sub-folders loaded, the sub-folder's item is appended after the root's two: 2 + 1 = 3
  // rows.
  properties.LoadSubFolders = true;
  const TImportResult got = ImportOutlook(properties);
  EXPECT_EQ(got.Statistic.Result, irExecuted);
  ASSERT_EQ(got.Columns.size(), 20u);  // the mail columns
  const size_t subject = ColumnOf(got, u"Subject");
  ASSERT_EQ(got.Rows.size(), 3u);
  EXPECT_EQ(got.Rows[0][subject], u"root 1");
  EXPECT_EQ(got.Rows[1][subject], u"root 2");
  EXPECT_EQ(got.Rows[2][subject], u"sub 1");
  // A failing member leaves its cell empty and the item's other members read.
  EXPECT_EQ(got.Rows[0][ColumnOf(got, u"Body")], u"");
  const std::vector<String> log = outlook.Server->Log();
  // The Inbox is resolved once and Outlook created once, even though two folders are read.
  EXPECT_EQ(std::count(log.begin(), log.end(), u"call " + String(kInbox)), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), u"create Outlook"), 1);
}

TEST(OutlookImport, FolderPathAndEntryIdentifierChooseTheFolder) {
  const struct {
    const char16_t* FolderName;
    const char16_t* EntryID;
    const char16_t* StoreID;
    std::vector<String> Calls;
  } cases[] = {
      {u"Projekti\\2024", u"", u"",
       {u"call Outlook.GetNameSpace(\"MAPI\")", u"call Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(6)",
        u"call " + String(kInbox) + u".Folders(\"Projekti\")",
        u"call " + String(kInbox) + u".Folders(\"Projekti\").Folders(\"2024\")"}},
      {u"", u"ID1", u"", {u"call Outlook.GetNameSpace(\"MAPI\")", u"call Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(9)",
                          u"call Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(9).GetItemFromID(\"ID1\")"}},
      {u"", u"ID1", u"S1",
       {u"call Outlook.GetNameSpace(\"MAPI\")", u"call Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(9)",
        u"call Outlook.GetNameSpace(\"MAPI\").GetDefaultFolder(9).GetItemFromID(\"ID1\", \"S1\")"}},
  };
  // Each case gets a fresh fake with an empty Inbox; dropping ".Items" lines leaves only the calls
  // that choose the folder. A path becomes nested Folders() calls under the Inbox, while an entry
  // identifier goes through GetDefaultFolder(9) and GetItemFromID, with the store identifier added
  // only when given.
  for (const auto& c : cases) {
    FakeOutlook outlook;
    outlook.RootItems = 0;
    TSMIOutlook reader;
    reader.Properties().ItemType = oitAppointment;
    reader.Properties().FolderName = c.FolderName;
    reader.Properties().FolderEntryID = c.EntryID;
    reader.Properties().FolderStoreID = c.StoreID;
    reader.LoadFromFile(u"x");
    std::vector<String> calls;
    for (const String& line : outlook.Server->LogOf(u"call Outlook.GetNameSpace(\"MAPI\")"))
      if (line.find(u".Items") == String::npos) calls.push_back(line);
    EXPECT_EQ(calls, c.Calls);
  }
}

TEST(OutlookImport, ColumnsFollowTheFolderWhileOpenAndTheItemTypeOtherwise) {
  FakeOutlook outlook;
  outlook.RootItems = 0;
  TSMIOutlook reader;
  reader.Properties().ItemType = oitContact;
  // With no folder open, the lookup uses the item type's table, where "email" is column 1.
  EXPECT_EQ(reader.FindColumn(u"email"), 1);  // no folder open: the contact table
  reader.Properties().FolderName = u"Pošta";
  reader.LoadFromFile(u"x");
  // Once the folder is loaded, its DefaultItemType answer (0) picks the mail table instead of the
  // contact one.
  EXPECT_EQ(reader.FindColumn(u"subject"), 1);  // the open folder holds mail
  TColumnList list;
  reader.FillColumnList(list, String());
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[19].Name, u"SentOn");
  EXPECT_EQ(list[19].Column, 19);
  reader.AfterLoad();

  Integer count = 0;
  // Codes 7, 12 and 14 have no table.
  for (Integer code : {7, 12, 14}) EXPECT_EQ(OutlookFieldTable(code, count), nullptr) << code;
  const struct {
    Integer Code;
    Integer Count;
    const char16_t* Last;
  } tables[] = {{0, 20, u"SentOn"}, {1, 22, u"Start"},   {2, 88, u"WebPage"}, {3, 23, u"TotalWork"},
                {4, 20, u"Start"},  {5, 12, u"Width"},   {6, 19, u"SentOn"},  {13, 20, u"SentOn"}};
  // For each code, checks the column count and the name at count - 1, the table's last entry.
  for (const auto& t : tables) {
    const TSMIOutlookField* table = OutlookFieldTable(t.Code, count);
    ASSERT_EQ(count, t.Count) << t.Code;
    EXPECT_EQ(String(table[count - 1].Name), t.Last);
  }
}

TEST(OutlookImport, EmptyTextIsStoredAndNullLeavesNoCell) {
  FakeOutlook outlook;
  // The folder answers type 1, whose table puts Location at 15 and Organizer at 16.
  outlook.ItemType = 1;
  outlook.RootItems = 1;
  TSMIOutlook reader;
  reader.Properties().ItemType = oitAppointment;
  reader.LoadFromFile(u"x");
  const TSpreadSheetRow* row = reader.Sheets.Spreadsheet(0).Cells.Rows(0);
  ASSERT_NE(row, nullptr);
  const TSMICell* location = row->Cols.GetCell(15);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->Value.AsString(), u"");
  // Organizer answered Null, so no cell exists, while Location's empty text made one.
  EXPECT_EQ(row->Cols.GetCell(16), nullptr);  // Organizer answered Null
  EXPECT_EQ(row->Cols.GetCell(0)->Value.AsString(), u"root 1");
}

TEST(OutlookImport, PreviewOfTwentyRowsReadsTwentyOneItems) {
  FakeOutlook outlook;
  outlook.RootItems = 50;
  outlook.SubItems = 0;
  TColumnList columns;
  std::vector<Integer> numbers;
  // Asks for 20 preview rows out of 50 items; the callback gets count 20 and the Subject in
  // values[1].
  LoadOutlookPreview(nullptr, String(), 1, 2147483647, 20, false, columns,
                     [&](void*, Integer count, Integer number, bool, std::vector<TPreviewValue>& values) {
                       EXPECT_EQ(count, 20);
                       EXPECT_EQ(values[1].Value.AsString(), u"root " + IntToStr(number));
                       numbers.push_back(number);
                     },
                     nullptr, TSMIOutlookProperties());
  ASSERT_EQ(numbers.size(), 20u);
  EXPECT_EQ(numbers.front(), 1);
  EXPECT_EQ(numbers.back(), 20);
  // 21 item reads for 20 rows: one item past the preview is read.
  EXPECT_EQ(outlook.Server->LogOf(u"call " + String(kInbox) + u".Items.Item(").size(), 21u);
}

}  // namespace
