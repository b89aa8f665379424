/*
 * Tests the grid copier, which puts the selected or focused rows on the clipboard as text when
 * Ctrl+C or Ctrl+Insert is pressed outside editing. CopyText drives the copier through its own
 * OnKeyDown on a test grid and reads the clipboard back, so each test checks the exact text: a
 * tab-separated line of captions, then the quoted cell texts, with rows joined by CRLF. Other
 * tests cover which keys copy, how a spreadsheet application that cannot start is tried only once
 * before the text route is used alone, and how field types map to column data types.
 */
#include <gtest/gtest.h>

#include "controls/core/ksCopyGridToClipboard.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/win/Clipboard.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/controls_core/test_grid.h"

namespace {

// Copies with the copier's own key handling; the clipboard's text after it.
String CopyText(IksGridCopySource& grid) {
  // The clipboard is set to "before" first, so a copy that wrote nothing would show. A key reset
  // to 0 means the copier handled it.
  TksCopyGridToClipboard copier;
  Word key = VK_C;
  Clipboard().SetUnicodeText(u"before");
  copier.OnKeyDown(grid, key, ssCtrl, false);
  EXPECT_EQ(key, 0);
  return Clipboard().GetUnicodeText();
}

using CopyGrid = CopyGridFormatsTest;

}  // namespace

TEST_F(CopyGrid, SelectedRowsAsTabSeparatedQuotedText) {
  TTestGrid grid = NameQtyGrid();
  grid.Selection = {0, 1};
  // A caption line comes first. Every value is then double-quoted, and a null becomes "". Each
  // selected row ends with CRLF, and the copy leaves grid.Updates at zero.
  EXPECT_EQ(CopyText(grid), u"Name\tQty\r\n\"Ana\"\t\"1200\"\r\n\"Bor\"\t\"\"\r\n");
  EXPECT_EQ(grid.Updates, 0);

  // Selection order is kept; without a selection the focused row alone, with
  // no line break after it.
  grid.Selection = {1, 0};
  EXPECT_EQ(CopyText(grid), u"Name\tQty\r\n\"Bor\"\t\"\"\r\n\"Ana\"\t\"1200\"\r\n");
  // With no selection, only the focused row is copied, with no line break after it.
  grid.Selection.clear();
  grid.Focused = 1;
  EXPECT_EQ(CopyText(grid), u"Name\tQty\r\n\"Bor\"\t\"\"");
}

// The text is all a paste gets: each value as its own text, never rounded
// to a display format (a source gives its cells' texts, see RowTexts).
TEST_F(CopyGrid, ValuesAsTheirTextsUnroundedAndQuotesDoubled) {
  TTestGrid grid;
  grid.Cols = {{u"Text", ftString}, {u"Price", ftCurrency}, {u"Ratio", ftFloat}, {u"When", ftDateTime},
               {u"Day", ftDateTime}, {u"Flag", ftBoolean}, {u"Big", ftUnknown}};
  // 2026-12-11 08:30:15 is day 46367.
  grid.Rows = {{Variant(String(u"12\" \"pipe\"")), Variant(1234.5), Variant(-0.125),
                Variant::FromDateTime(46367.0 + (8.5 * 3600 + 15) / 86400), Variant::FromDateTime(46367.0),
                Variant(true), Variant(String(u"tab\there"))}};
  // Quotes inside a value are doubled, and a tab inside a value is kept as it is. Numbers are
  // written unrounded, dates as day.month.year with the time only when there is one, and true as
  // "True".
  EXPECT_EQ(CopyText(grid),
            u"Text\tPrice\tRatio\tWhen\tDay\tFlag\tBig\r\n"
            u"\"12\"\" \"\"pipe\"\"\"\t\"1234.5\"\t\"-0.125\"\t\"11.12.2026 8:30:15\"\t\"11.12.2026\"\t\"True\"\t\"tab\there\"");
}

TEST_F(CopyGrid, EmptyCaptionsAndNullsStillCopy) {
  TTestGrid grid;
  grid.Cols = {{u"", ftString}};
  grid.Rows = {{Variant::Null()}};
  // An empty caption still gives an empty header line, and a null cell gives "".
  EXPECT_EQ(CopyText(grid), u"\r\n\"\"");
}

TEST_F(CopyGrid, OnlyCtrlCAndCtrlInsertOutsideEditingCopy) {
  struct Case { Word key; unsigned shift; bool editing; bool copies; };
  // Only Ctrl alone with C or Insert copies, and only outside editing. Added Shift or Alt, no
  // Ctrl, or another key leaves the key and the clipboard as they were.
  const Case cases[] = {
      {VK_C, ssCtrl, false, true},          {VK_INSERT, ssCtrl, false, true},
      {VK_C, ssCtrl | ssShift, false, false}, {VK_C, ssAlt, false, false},
      {VK_C, ssCtrl, true, false},          {VK_INSERT, 0, false, false},
      {VK_C, 0, false, false},              {Word('V'), ssCtrl, false, false},
  };
  TTestGrid grid = NameQtyGrid();
  TksCopyGridToClipboard copier;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.shift << " " << c.editing);
    Clipboard().SetUnicodeText(u"before");
    Word key = c.key;
    // OnKeyDown returns false in every case; handling is shown only by zeroing the key.
    EXPECT_FALSE(copier.OnKeyDown(grid, key, c.shift, c.editing));
    EXPECT_EQ(key, c.copies ? 0 : c.key);
    EXPECT_EQ(Clipboard().GetUnicodeText() != u"before", c.copies);
  }
}

TEST_F(CopyGrid, SpreadsheetIsTriedOnceThenTheTextRouteAlone) {
  // A spreadsheet application that is registered but cannot start.
  auto server = std::make_shared<TRecordingServer>(u"Excel");
  // The spreadsheet server is registered but cannot be created.
  server->Creatable = false;
  TAutomationRegistration use(ExcelApplicationProgID, server);
  TTestGrid grid = NameQtyGrid();
  {
    TksCopyGridToClipboard copier;
    for (int i = 0; i < 3; ++i) {
      Word key = VK_C;
      copier.OnKeyDown(grid, key, ssCtrl, false);
      EXPECT_EQ(key, 0);
    }
    // After the first failed attempt the copier records ExcelAppFailed and uses the text route.
    // The clipboard holds the focused row with no trailing break.
    EXPECT_TRUE(copier.ExcelAppFailed());
    EXPECT_EQ(Clipboard().GetUnicodeText(), u"Name\tQty\r\n\"Ana\"\t\"1200\"");
  }
  // Tried once, and never quit: it never ran.
  EXPECT_EQ(server->Log(), std::vector<String>{u"create Excel"});
}

// Memo maps to string, AutoInc to integer, and Date and Time to DateTime; Largeint and Blob have
// no column type.
TEST(CopyGridTypes, ColumnDataTypesFromFieldTypes) {
  struct Case { TFieldType field; TFieldType expected; };
  const Case cases[] = {
      {ftString, ftString},   {ftMemo, ftString},       {ftWideString, ftWideString}, {ftSmallint, ftSmallint},
      {ftInteger, ftInteger}, {ftAutoInc, ftInteger},   {ftWord, ftWord},             {ftBoolean, ftBoolean},
      {ftFloat, ftFloat},     {ftCurrency, ftCurrency}, {ftDate, ftDateTime},         {ftTime, ftDateTime},
      {ftDateTime, ftDateTime}, {ftLargeint, ftUnknown}, {ftBlob, ftUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDataTypeByFieldType(c.field), c.expected) << int(c.field);
}
