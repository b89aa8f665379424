/*
 * Pure helpers behind the lookup grid and its popup: row counts and hit tests while rows stream
 * in, node data that packs a record number with a distinct flag, the sort columns that header
 * clicks build, the progress text and the popup's size. None of it touches a window; callers pass
 * in measurements and get numbers or texts back. TKyGridSortColumns keeps its order of columns as
 * the ORDER BY order, and HeaderClick relies on Add and Clear to reach it.
 */
#include "ksLookup/core/KyGridLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/Strings.h"

namespace KyGridRows {

// A total above KyGridMaxRows is capped and then never reliable; a negative total becomes 0 rows.
TAllocation AtStreamingStart(Int64 totalRows, bool reliable) {
  if (totalRows > KyGridMaxRows) return {KyGridMaxRows, false};
  return {std::max<Int64>(totalRows, 0), reliable};
}

// Ten percent of the fetch limit, truncated, is added as room: last index 99 and limit 500 give
// 150.
Int64 GrowTo(Int64 lastRowIndex, Integer fetchLimit) {
  return lastRowIndex + 1 + static_cast<Int64>(std::trunc(fetchLimit * 0.1));
}

Int64 AtStreamingEnd(Int64 rowCount, Int64 totalRows) { return rowCount > totalRows ? totalRows : rowCount; }

// The low 31 bits hold the record number and the top bit the distinct flag, so a number above
// 0x7FFFFFFF would collide with the flag and throws; recNo 5, distinct, gives 0x80000005.
Cardinal NodeData(Int64 recNo, bool distinct) {
  if (recNo < 0 || recNo > 0x7FFFFFFF) throw EKyError(Format(u"Record number out of range: %d", {recNo}));
  return static_cast<Cardinal>(recNo) | (distinct ? 0x80000000u : 0u);
}

Int64 NodeRecNo(Cardinal data) { return data & 0x7FFFFFFFu; }

bool NodeIsDistinct(Cardinal data) { return (data & 0x80000000u) != 0; }

// A 1-based row, or 0 for none; relative adds the scroll offset's size: offset -100, y 30, height
// 20 give row 7.
Int64 RowAt(Int64 offsetY, Int64 y, Integer rowHeight, Int64 rowCount, bool relative) {
  if (rowHeight <= 0 || y < 0) return 0;
  const Int64 top = relative ? std::llabs(offsetY) + y : y;
  const Int64 row = top / rowHeight + 1;
  return row > rowCount ? 0 : row;
}

// The first row index and one past the last, counting a partly shown row: offset -45, client 100,
// height 20 give 2 and 8.
TVisibleRows Visible(Int64 offsetY, Integer clientHeight, Integer rowHeight) {
  if (rowHeight <= 0) return {0, 0};
  const Int64 first = std::llabs(offsetY) / rowHeight;
  return {first, first + clientHeight / rowHeight + 1};
}

// A wheel notch is 120 units: height 18, 3 lines and delta -120 give -54 pixels.
Integer WheelScroll(Integer rowHeight, Integer lines, Integer wheelDelta) {
  return static_cast<Integer>(std::lround(static_cast<double>(rowHeight) * lines * wheelDelta / 120.0));
}

}  // namespace KyGridRows

// ---- sort columns ----

Integer TKyGridSortColumns::IndexOf(Integer columnIndex) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].Index == columnIndex) return static_cast<Integer>(i);
  return -1;
}

// A column already sorted moves to the end with its new direction; a new column is ignored when
// others are sorted and MultiSort is off.
void TKyGridSortColumns::Add(Integer columnIndex, const String& fieldName, TKySortDirection direction) {
  const Integer at = IndexOf(columnIndex);
  if (at >= 0) {
    TKyGridSortColumn column = FColumns[static_cast<size_t>(at)];
    column.SortDirection = direction;
    FColumns.erase(FColumns.begin() + at);
    FColumns.push_back(column);
    return;
  }
  if (FColumns.empty() || MultiSort) FColumns.push_back({columnIndex, fieldName, direction});
}

void TKyGridSortColumns::Remove(Integer columnIndex) {
  const Integer at = IndexOf(columnIndex);
  if (at >= 0) FColumns.erase(FColumns.begin() + at);
}

TKySQLOrderBy TKyGridSortColumns::ToOrderBy() const {
  TKySQLOrderBy order;
  for (const TKyGridSortColumn& column : FColumns) order.AddField(column.FieldName, column.SortDirection, 3);
  return order;
}

// columnOf answers below 0 for a field without a grid column; such fields are skipped. Only when
// none of the ordering lands does the result field, if searchable, sort ascending.
void TKyGridSortColumns::UseDataSourceDefaultSort(const TKyDataSourceInfo& dataSource,
                                                  const std::function<Integer(const String& fieldName)>& columnOf) {
  Clear();
  if (!dataSource.Kind().RunsStatement()) return;
  for (const TKySQLOrderByField& field : dataSource.GetOrderByEx().Fields) {
    const Integer column = columnOf(field.FieldName);
    if (column >= 0) Add(column, field.FieldName, field.SortDirection);
  }
  if (!FColumns.empty()) return;
  const String result = dataSource.GetResultField(false);
  if (!dataSource.IsSearchField(result)) return;
  const Integer column = columnOf(result);
  if (column >= 0) Add(column, result, dsdAscending);
}

TKySortDirection TKyGridSortColumns::HeaderClick(Integer columnIndex, const String& fieldName, bool shift,
                                                 bool ctrl, const TKyDataSourceInfo& dataSource,
                                                 const std::function<Integer(const String& fieldName)>& columnOf) {
  // Removing the last sort column brings back the data source's default ordering.
  if (ctrl) {
    const bool had = !FColumns.empty();
    Remove(columnIndex);
    if (had && FColumns.empty()) UseDataSourceDefaultSort(dataSource, columnOf);
    return dsdAscending;
  }
  const Integer at = IndexOf(columnIndex);
  TKySortDirection direction;
  // A new column takes the last column's direction. A clicked column flips, except a shift-click
  // on a sorted column other than the last, which keeps its direction and only moves to the end.
  if (at < 0) {
    direction = FColumns.empty() ? dsdAscending : FColumns.back().SortDirection;
  } else {
    direction = FColumns[static_cast<size_t>(at)].SortDirection;
    const bool last = at == Count() - 1;
    if (!(shift && Count() > 1 && !last)) direction = direction == dsdAscending ? dsdDescending : dsdAscending;
  }
  // Without shift the clicked column becomes the only one; clearing first also keeps Add from
  // ignoring it.
  if (!shift) Clear();
  Add(columnIndex, fieldName, direction);
  return direction;
}

// ---- progress ----

void TKyProgressInfo::Record(Int64 current, Int64 total, bool reliable, Int64 now) {
  // LoadTimeTicks holds the start tick until the end turns it into the elapsed time, so a finish
  // needs a start before it: 1000 then 3500 shows 2.50 seconds.
  if (current == KyFetchStarting)
    LoadTimeTicks = now;
  else if (current == KyFetchFinished)
    LoadTimeTicks = now - LoadTimeTicks;
  ProgressCurrent = current;
  ProgressTotal = total;
  RowCountReliable = reliable;
  Changed = true;
}

String TKyProgressInfo::Text() const {
  if (ProgressCurrent == KyFetchFinished) {
    if (ProgressTotal <= 0) return KyPopupSize::SNoRecords;
    const String seconds = Trim(Format(u"%8.2f", {static_cast<double>(LoadTimeTicks) / 1000.0}));
    // CountedForm picks one of the four forms by ProgressTotal.
    return Format(CountedForm(TTextLanguage::Slovene,
                              u"Prenešen %d zapis v %s sekundah.|Prenešena %d zapisa v %s sekundah.|"
                              u"Prenešeni %d zapisi v %s sekundah.|Prenešenih %d zapisov v %s sekundah.",
                              ProgressTotal),
                  {ProgressTotal, seconds});
  }
  if (ProgressCurrent == KyFetchStarting) return u"Povezujem...";
  if (RowCountReliable) return Format(u"Prenašam... (%d of %d)", {ProgressCurrent, ProgressTotal});
  return Format(u"Prenašam... (%d)", {ProgressCurrent});
}

// ---- popup size ----

namespace KyPopupSize {

TSize Calculate(const TInput& in) {
  const TExtents& e = in.Extents;
  // A panel alone only needs room for the no-records text plus 50, and at least the combo's width.
  if (in.PanelOnly) {
    const Integer height = std::max(e.Top, e.Bottom) - 1;
    return {std::max(in.NoRecordsTextWidth + 50, in.ComboWidth), height};
  }
  Integer height;
  if (in.PopupHeight <= 0) {
    // DropDownRows 0 counts as one row; 8 rows of 18 with a 20 header and extents of 2 give 168.
    Int64 rows = in.DropDownRows == 0 ? 1 : in.DropDownRows;
    if (in.GridRowCount != 0) rows = std::min<Int64>(rows, in.GridRowCount);
    height = static_cast<Integer>(rows) * in.RowHeight + in.HeaderHeight + e.Top + e.Bottom;
    height = std::max(height, in.PopupMinHeight);
  } else {
    height = in.PopupHeight;
  }
  // The grid is given its columns' width plus room; what its scroll bar
  // takes comes on top.
  const Integer extra = e.Left + e.Right + in.ScrollBarWidth;
  Integer width;
  // A non-adjustable popup takes PopupWidth as it stands, with no minimum applied.
  if (in.Adjustable) {
    if (in.PopupWidth > 0)
      width = in.PopupWidth;
    else
      width = std::max(in.TotalColumnWidth + extra, in.PopupMinWidth);
    width = std::max(width, in.ComboWidth);
  } else {
    width = in.PopupWidth;
  }
  return {width, height};
}

// Spare width is spread evenly and the remainder goes to the last column: 100, 100, 100 in 310
// give 103, 103, 104. Columns wider than the client are left as they are.
void AutoResizeColumns(std::vector<Integer>& widths, Integer clientWidth) {
  if (widths.empty()) return;
  Integer total = 0;
  for (Integer w : widths) total += w;
  const Integer extra = clientWidth - total;
  if (extra <= 0) return;
  const Integer share = extra / static_cast<Integer>(widths.size());
  for (Integer& w : widths) w += share;
  widths.back() += extra - share * static_cast<Integer>(widths.size());
}

}  // namespace KyPopupSize
