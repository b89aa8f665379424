// The result grid's display-free arithmetic: announced row counts, node
// data, the hit test at row boundaries, header clicks building the sort
// order, the progress line and the popup's size.
#include <gtest/gtest.h>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyTypes.h"
#include "ksLookup/core/KyGridLogic.h"
#include "platform/rtl/Strings.h"
#include "tests/support/fixed_formats.h"

namespace {

TEST(KyGridRows, AnnouncedGrownAndFinalCounts) {
  // A starting total above 300000 is announced as 300000 and marked unreliable; exactly 300000 is
  // reliable.
  EXPECT_EQ(KyGridRows::AtStreamingStart(300001, true).Rows, 300000);
  EXPECT_FALSE(KyGridRows::AtStreamingStart(300001, true).Reliable);
  EXPECT_EQ(KyGridRows::AtStreamingStart(300000, true).Rows, 300000);
  EXPECT_TRUE(KyGridRows::AtStreamingStart(300000, true).Reliable);
  // 64 bits: "everything" plus one is a large positive total, not a wrap.
  EXPECT_EQ(KyGridRows::AtStreamingStart(2147483648LL, false).Rows, 300000);
  EXPECT_EQ(KyGridRows::GrowTo(1499, DefMaxRecFetch), 2500);
  // At the end, the count is the smaller of the announced and the fetched: 1620 rows cut 2500
  // down, while an announced 100 stays.
  EXPECT_EQ(KyGridRows::AtStreamingEnd(2500, 1620), 1620);
  EXPECT_EQ(KyGridRows::AtStreamingEnd(100, 1620), 100);

  // The record number and the distinct flag share one Cardinal. Numbers up to 0x7FFFFFFF
  // round-trip, while 0x80000000 and negatives raise EKyError.
  const Cardinal data = KyGridRows::NodeData(1234, true);
  EXPECT_EQ(KyGridRows::NodeRecNo(data), 1234);
  EXPECT_TRUE(KyGridRows::NodeIsDistinct(data));
  EXPECT_FALSE(KyGridRows::NodeIsDistinct(KyGridRows::NodeData(0x7FFFFFFF, false)));
  EXPECT_THROW(KyGridRows::NodeData(0x80000000LL, false), EKyError);
  EXPECT_THROW(KyGridRows::NodeData(-1, false), EKyError);
}

TEST(KyGridRows, TheHitTestIsExactAtRowBoundaries) {
  struct Case {
    Int64 OffsetY, Y;
    bool Relative;
    Int64 Row;
  };
  // Rows 20 pixels high, 100 rows.
  const Case cases[] = {
      {0, 0, true, 1},      {0, 19, true, 1},     {0, 20, true, 2},     {-15, 4, true, 1},
      {-15, 5, true, 2},    // 15 + 5 is the first pixel of row 2
      {-1990, 9, true, 100}, {-1990, 10, true, 0}, {0, -1, true, 0},
      {0, 39, false, 2},    {0, 40, false, 3},    {0, 1999, false, 100}, {0, 2000, false, 0},
  };
  // With Relative set, Y is offset by the scroll position, so offset -15 and Y 5 land on pixel 20,
  // the first of row 2. Rows count from 1, and 0 means no row: above the first row, or past row
  // 100 at pixel 2000.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.OffsetY << " " << c.Y << (c.Relative ? " relative" : ""));
    EXPECT_EQ(KyGridRows::RowAt(c.OffsetY, c.Y, 20, 100, c.Relative), c.Row);
  }
  EXPECT_EQ(KyGridRows::Visible(-45, 100, 20).First, 2);
  EXPECT_EQ(KyGridRows::Visible(-45, 100, 20).Last, 8);
  // One wheel step of -120 scrolls three rows of 20 pixels, giving -60.
  EXPECT_EQ(KyGridRows::WheelScroll(20, 3, -120), -60);
}

TEST(KyGridSortColumns, HeaderClicks) {
  TKyDataSourceInfo source;
  source.SQL = u"SELECT anKey, acName, acCity FROM tPartner ORDER BY acCity DESC";
  source.SearchFields = u"acName";
  source.ResultField = u"acName";
  const std::vector<String> columns = {u"anKey", u"acName", u"acCity"};
  auto columnOf = [&](const String& name) -> Integer {
    for (size_t i = 0; i < columns.size(); ++i)
      if (SameText(columns[i], name)) return static_cast<Integer>(i);
    return -1;
  };
  auto order = [](const TKyGridSortColumns& sort) {
    std::string text;
    for (const auto& c : sort.Columns())
      text += std::to_string(c.Index) + (c.SortDirection == dsdAscending ? "+ " : "- ");
    return text;
  };
  TKyGridSortColumns sort;
  // A plain click on the column already sorted toggles its direction.
  sort.HeaderClick(0, u"anKey", false, false, source, columnOf);
  EXPECT_EQ(order(sort), "0+ ");
  sort.HeaderClick(0, u"anKey", false, false, source, columnOf);
  EXPECT_EQ(order(sort), "0- ");
  sort.HeaderClick(1, u"acName", true, false, source, columnOf);  // takes the last direction
  EXPECT_EQ(order(sort), "0- 1- ");
  sort.HeaderClick(1, u"acName", true, false, source, columnOf);  // already last: toggles
  EXPECT_EQ(order(sort), "0- 1+ ");
  sort.HeaderClick(0, u"anKey", true, false, source, columnOf);  // not last: keeps, moves to the end
  EXPECT_EQ(order(sort), "1+ 0- ");
  // The order is written in click order, with descending marked and ascending left bare.
  EXPECT_EQ(StringToUtf8(sort.ToOrderBy().ToSQL(nullptr, false)), "acName, anKey DESC");
  sort.HeaderClick(2, u"acCity", false, false, source, columnOf);  // without Shift: alone
  EXPECT_EQ(order(sort), "2- ");
  // Ctrl on the only column brings the data source's own order back.
  sort.HeaderClick(2, u"acCity", false, true, source, columnOf);
  // The source's own ORDER BY acCity DESC maps through columnOf to column 2, descending.
  EXPECT_EQ(order(sort), "2- ");
  // Without an order of its own, the result field (a search field) ascending.
  source.SQL = u"SELECT anKey, acName, acCity FROM tPartner";
  sort.HeaderClick(2, u"acCity", false, true, source, columnOf);
  EXPECT_EQ(order(sort), "1+ ");

  TKyGridSortColumns single;
  // With MultiSort off, a second Add leaves the first column as the only one.
  single.MultiSort = false;
  single.Add(0, u"anKey", dsdAscending);
  single.Add(1, u"acName", dsdAscending);
  EXPECT_EQ(order(single), "0+ ");
}

TEST(KyProgressInfo, TheProgressLine) {
  FixedFormats slovene;
  TKyProgressInfo info;
  // The last argument is a time, and the finished line shows the time since the start: 3345 - 1000
  // gives 2,35 seconds with the decimal comma. The total appears beside the count only when the
  // flag is true.
  info.Record(KyFetchStarting, 0, true, 1000);
  EXPECT_EQ(StringToUtf8(info.Text()), "Povezujem...");
  info.Record(160, 1000, true, 1100);
  EXPECT_EQ(StringToUtf8(info.Text()), "Prenašam... (160 of 1000)");
  info.Record(240, 0, false, 1200);
  EXPECT_EQ(StringToUtf8(info.Text()), "Prenašam... (240)");
  info.Record(KyFetchFinished, 1620, true, 3345);
  EXPECT_EQ(StringToUtf8(info.Text()), "Prenešenih 1620 zapisov v 2,35 sekundah.");
  // Each count in its Slovene form.
  for (const auto& [count, words] : {std::pair{1, "Prenešen 1 zapis v "}, std::pair{102, "Prenešena 102 zapisa v "},
                                     std::pair{4, "Prenešeni 4 zapisi v "}, std::pair{11, "Prenešenih 11 zapisov v "}}) {
    info.Record(KyFetchFinished, count, true, 3345);
    EXPECT_EQ(StringToUtf8(info.Text()).rfind(words, 0), 0u) << StringToUtf8(info.Text());
  }
  // Zero rows give a line of their own instead of a count.
  info.Record(KyFetchFinished, 0, true, 3345);
  EXPECT_EQ(StringToUtf8(info.Text()), "Ni zapisov, ki bi ustrezali vnosu.");
}

TEST(KyPopupSize, RowsWidthsAndThePanelOnlyCase) {
  KyPopupSize::TInput in;
  in.Extents = {1, 1, 1, 24};
  in.RowHeight = 18;
  in.HeaderHeight = 20;
  in.TotalColumnWidth = 300;
  in.ScrollBarWidth = 17;
  in.ComboWidth = 200;
  in.DropDownRows = 8;
  in.GridRowCount = 3;  // fewer rows than the drop-down shows
  // Height uses the grid's row count when that is below DropDownRows, and DropDownRows when the
  // count is 0. A combo wider than the grid sets the width, and PopupMinHeight raises the height.
  EXPECT_EQ(KyPopupSize::Calculate(in).Height, 3 * 18 + 20 + 25);
  EXPECT_EQ(KyPopupSize::Calculate(in).Width, 300 + 2 + 17);
  in.GridRowCount = 0;  // unknown yet: the drop-down rows
  EXPECT_EQ(KyPopupSize::Calculate(in).Height, 8 * 18 + 20 + 25);
  in.ComboWidth = 500;
  EXPECT_EQ(KyPopupSize::Calculate(in).Width, 500);
  in.PopupMinHeight = 400;
  EXPECT_EQ(KyPopupSize::Calculate(in).Height, 400);
  in.PanelOnly = true;
  in.NoRecordsTextWidth = 480;
  // With only the panel shown, width follows the no-records text (480 gives 530), and height is 23
  // whatever the rows or minimum height.
  EXPECT_EQ(KyPopupSize::Calculate(in).Width, 530);
  EXPECT_EQ(KyPopupSize::Calculate(in).Height, 23);

  std::vector<Integer> widths = {100, 100, 90};
  // Widths totalling 290 grow to 300, the 10 extra pixels going 3, 3 and 4.
  KyPopupSize::AutoResizeColumns(widths, 300);
  EXPECT_EQ(widths, (std::vector<Integer>{103, 103, 94}));
  KyPopupSize::AutoResizeColumns(widths, 250);  // narrower: unchanged
  EXPECT_EQ(widths, (std::vector<Integer>{103, 103, 94}));
}

}  // namespace
