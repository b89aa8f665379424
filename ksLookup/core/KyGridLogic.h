// The arithmetic of the lookup's result grid and popup that needs no
// display: how many rows the grid announces while rows stream in, which row
// a point hits, the sort order that header clicks build, the progress line,
// and the popup's size. The widgets call these; tests check them directly.
#pragma once

#include <functional>
#include <vector>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KySQLParser.h"
#include "platform/rtl/Types.h"

// The most rows the grid allocates for an announced total.
inline constexpr Int64 KyGridMaxRows = 300000;

namespace KyGridRows {
// The row count at the start of streaming, and whether it stays reliable
// (a capped total is not).
struct TAllocation {
  Int64 Rows;
  bool Reliable;
};
TAllocation AtStreamingStart(Int64 totalRows, bool reliable);
// The count a page beyond the allocated rows raises it to: the page's last
// row plus a tenth of the fetch limit.
Int64 GrowTo(Int64 lastRowIndex, Integer fetchLimit);
// At the end of a fetch the count drops to what came.
Int64 AtStreamingEnd(Int64 rowCount, Int64 totalRows);

// A row's 4 bytes of node data: the record number in bits 0 to 30, the key
// row's mark in bit 31. Record numbers beyond 31 bits are refused.
Cardinal NodeData(Int64 recNo, bool distinct);
Int64 NodeRecNo(Cardinal data);
bool NodeIsDistinct(Cardinal data);

// The 1-based row at a point: relative to the client area (scrolled by
// offsetY, which is 0 or negative) or to the top of all rows. Exact at row
// boundaries: the first pixel of a row belongs to it. 0 when the point is
// past the last row or above the first.
Int64 RowAt(Int64 offsetY, Int64 y, Integer rowHeight, Int64 rowCount, bool relative);
// The window of visible rows: the first index and one past the last one
// that can show.
struct TVisibleRows {
  Int64 First;
  Int64 Last;
};
TVisibleRows Visible(Int64 offsetY, Integer clientHeight, Integer rowHeight);
// Pixels a wheel turn scrolls: rows of `lines` per notch of 120.
Integer WheelScroll(Integer rowHeight, Integer lines, Integer wheelDelta);
}  // namespace KyGridRows

// The grid's sort order, built by header clicks.
struct TKyGridSortColumn {
  Integer Index = -1;
  String FieldName;
  TKySortDirection SortDirection = dsdAscending;
};

class TKyGridSortColumns {
 public:
  bool MultiSort = true;

  const std::vector<TKyGridSortColumn>& Columns() const { return FColumns; }
  Integer Count() const { return static_cast<Integer>(FColumns.size()); }
  Integer IndexOf(Integer columnIndex) const;
  void Clear() { FColumns.clear(); }
  // An existing column takes the direction and moves to the end; a new one
  // is appended when the list is empty or several columns may sort.
  void Add(Integer columnIndex, const String& fieldName, TKySortDirection direction);
  void Remove(Integer columnIndex);
  // Every column with weight 3, in order.
  TKySQLOrderBy ToOrderBy() const;
  // The data source's own order over the columns that show its fields, or
  // else its result field ascending when that is a search field shown in a
  // column. columnOf answers a field's column index, or -1.
  void UseDataSourceDefaultSort(const TKyDataSourceInfo& dataSource,
                                const std::function<Integer(const String& fieldName)>& columnOf);
  // A left click on a column's header with the modifiers held: Ctrl removes
  // the column (the data source's order comes back when none is left),
  // otherwise the column sorts (toggled when it sorted already), alone
  // without Shift. The direction chosen is returned.
  TKySortDirection HeaderClick(Integer columnIndex, const String& fieldName, bool shift, bool ctrl,
                               const TKyDataSourceInfo& dataSource,
                               const std::function<Integer(const String& fieldName)>& columnOf);

 private:
  std::vector<TKyGridSortColumn> FColumns;
};

// The popup's progress line.
struct TKyProgressInfo {
  Int64 ProgressCurrent = 0;
  Int64 ProgressTotal = 0;
  bool RowCountReliable = false;
  Int64 LoadTimeTicks = 0;  // the start's tick, then the load's length
  bool Changed = false;

  // Records a progress call of the provider at tick `now`.
  void Record(Int64 current, Int64 total, bool reliable, Int64 now);
  // "Povezujem...", "Prenašam... (n of m)", "Prenešenih n zapisov v s sekundah." ...
  String Text() const;
};

namespace KyPopupSize {
inline constexpr char16_t SNoRecords[] = u"Ni zapisov, ki bi ustrezali vnosu.";

// The borders of the popup around its grid, the panel included.
struct TExtents {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TInput {
  TExtents Extents;
  Integer PopupHeight = 0;  // set by the user or the properties; <= 0 computes it
  Integer PopupWidth = 0;
  Integer PopupMinHeight = 0;
  Integer PopupMinWidth = 0;
  Integer DropDownRows = 8;
  Int64 GridRowCount = 0;
  Integer RowHeight = 0;
  Integer HeaderHeight = 0;
  Integer TotalColumnWidth = 0;
  Integer ScrollBarWidth = 0;  // what the grid's scroll bar takes from its client width
  Integer ComboWidth = 0;
  Integer NoRecordsTextWidth = 0;  // width of SNoRecords in the popup's font
  bool PanelOnly = false;
  bool Adjustable = true;
};
struct TSize {
  Integer Width;
  Integer Height;
};
TSize Calculate(const TInput& input);
// Widens the columns to fill clientWidth: the extra is shared evenly and
// the remainder goes to the last column. Nothing when they fill it already.
void AutoResizeColumns(std::vector<Integer>& widths, Integer clientWidth);
}  // namespace KyPopupSize
