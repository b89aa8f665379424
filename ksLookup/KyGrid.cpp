/*
 * Implements the lookup's result grid as a QTableView over a thin model whose only data is one
 * 32-bit word per row: a record number plus a distinct flag. The provider's notifications size the
 * row list and fill those words as pages arrive. GetNodeText then moves the provider to a row's
 * record to read its fields. A custom header paints the sort marks and forwards clicks to
 * DoHeaderClick, which rebuilds the sort list and reloads the provider. Drags from a detached grid
 * carry only the process id and a per-grid token, which a registry of live grids resolves.
 */
#include "ksLookup/KyGrid.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QMimeData>
#include <map>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ksLookup/KyGridPainter.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"

// Only the invisible root has rows; every child index reports none, which keeps the model a flat
// table.
int TKyGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Nodes.size()); }

int TKyGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Grid->ColumnCount(); }

QVariant TKyGridModel::data(const QModelIndex& index, int role) const {
  // The painter draws the cells; the text is here for accessibility and
  // for the view's own size hints.
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return ToQString(Grid->GetNodeText(index.row(), index.column()));
}

Qt::ItemFlags TKyGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // In the filter dialog a cell is dragged onto the drop zone, where it
  // becomes a criterion; the view starts no drag of an item without this.
  if (index.isValid() && Grid->Detached()) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QVariant TKyGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Rows have no headers, since the vertical header is hidden. A section past the column list gets
  // nothing, because ColumnCaption would throw on it.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= Grid->ColumnCount()) return {};
  return Grid->ColumnCaption(section);
}

// Resizes the row words between the begin and end calls so that attached views stay in step. New
// rows start at 0, the pending state, and an unchanged count does nothing.
void TKyGridModel::SetRowCount(int count) {
  const int old = int(Nodes.size());
  if (count > old) {
    beginInsertRows(QModelIndex(), old, count - 1);
    Nodes.resize(size_t(count), 0);
    endInsertRows();
  } else if (count < old) {
    beginRemoveRows(QModelIndex(), count, old - 1);
    Nodes.resize(size_t(count));
    endRemoveRows();
  }
}

void TKyGridModel::RowsChanged(int first, int last) {
  // Repaints whole rows, from column 0 to the last column. With no columns the last column clamps
  // to 0. An empty range, where first is greater than last, is ignored.
  if (first <= last) emit dataChanged(index(first, 0), index(last, std::max(0, columnCount() - 1)));
}

// Sections can be clicked and dragged into a new order. Built-in highlighting is off because
// PaintGridHeader draws the pressed look. The 20-pixel minimum matches the minimum width that
// AddColumn sets.
TKyGridHeader::TKyGridHeader(TKyGrid* grid) : QHeaderView(Qt::Horizontal, grid), Grid(grid) {
  setSectionsClickable(true);
  setSectionsMovable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  setMinimumSectionSize(20);
}

void TKyGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  PaintGridHeader(Grid, painter, rect, logicalIndex, logicalIndex == PressedSection);
}

void TKyGridHeader::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  // end is where the last section stops in viewport coordinates. For example, sections totalling
  // 300 pixels scrolled by 50 end at 250. In a 400-pixel viewport, the strip from 250 to 400 is
  // painted as column -1, which is the plate only.
  const int end = length() - offset();
  if (end >= viewport()->width()) return;
  QPainter painter(viewport());
  PaintGridHeader(Grid, &painter, QRect(std::max(0, end), 0, viewport()->width() - std::max(0, end), viewport()->height()), -1,
                  false);
}

void TKyGridHeader::mousePressEvent(QMouseEvent* event) {
  PressedSection = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
  // A press on a section edge starts a resize, not a click.
  const int pos = event->position().toPoint().x();
  const int at = logicalIndexAt(pos);
  if (at >= 0) {
    const int left = sectionViewportPosition(at), right = left + sectionSize(at);
    if (pos - left < 4 || right - pos < 4) PressedSection = -1;
  }
  QHeaderView::mousePressEvent(event);
}

void TKyGridHeader::mouseReleaseEvent(QMouseEvent* event) {
  // PressedSection is cleared before the base handler runs, so any repaint during the release no
  // longer shows the section as pressed. A click counts only if the release lands on the same
  // section as the press.
  const int pressed = PressedSection;
  PressedSection = -1;
  QHeaderView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && pressed >= 0 && logicalIndexAt(event->position().toPoint()) == pressed) {
    // EAbort is dropped silently. Any other exception is handed to OnClickFailed, or to
    // ShowException when there is no handler, because it cannot propagate out of the event
    // handler.
    try {
      Grid->DoHeaderClick(pressed, event->modifiers());
    } catch (const EAbort&) {
      // A refusal says nothing.
    } catch (...) {
      if (Grid->OnClickFailed)
        Grid->OnClickFailed(std::current_exception());
      else
        ShowException(std::current_exception());
    }
  }
  // Repaints whether or not a click happened, so the pressed look is always cleared.
  viewport()->update();
}

namespace {
// A function-local static map from token to guarded pointer. The QPointer reads null once its grid
// is deleted, and the destructor also erases the entry.
std::map<quint64, QPointer<TKyGrid>>& LiveGrids() {
  static std::map<quint64, QPointer<TKyGrid>> grids;
  return grids;
}
// Pre-incremented in the constructor, so the first grid gets token 1. Tokens are never reused
// within the process.
quint64 NextToken = 0;
}  // namespace

// Reads the pid and the token in the order CellDragData wrote them. Short data fails the stream
// status check. Data from another process yields null, because its tokens mean nothing here.
TKyGrid* KyFindGridByToken(const QByteArray& dragData) {
  QDataStream in(dragData);
  qint64 pid = 0;
  quint64 token = 0;
  in >> pid >> token;
  if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid()) return nullptr;
  const auto found = LiveGrids().find(token);
  return found == LiveGrids().end() ? nullptr : found->second.data();
}

QByteArray TKyGrid::CellDragData() const {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out << qint64(QCoreApplication::applicationPid()) << FToken;
  return data;
}

// Only a detached grid with a current cell starts a drag. The MIME data carries the token under
// the grid's own type and the cell's display text as plain text. The drag offers copy only.
void TKyGrid::startDrag(Qt::DropActions) {
  if (!FDetached || !currentIndex().isValid()) return;
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(cGridCellMimeType), CellDragData());
  mime->setText(model()->data(currentIndex(), Qt::DisplayRole).toString());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

TKyGrid::TKyGrid(QWidget* parent)
    : QTableView(parent), TComponent(nullptr), FModel(new TKyGridModel(this)), FToken(++NextToken) {
  LiveGrids()[FToken] = this;
  FModel->setParent(this);
  setHorizontalHeader(new TKyGridHeader(this));
  setModel(FModel);
  setItemDelegate(new TKyGridPainter(this));
  setFrameShape(QFrame::NoFrame);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTabKeyNavigation(false);
  // The grid takes no focus until SetDetached switches it to StrongFocus.
  setFocusPolicy(Qt::NoFocus);
  // Tracking lets mouseMoveEvent fire with no button held, so that hovering moves the active row.
  setMouseTracking(true);
  setShowGrid(true);
  setWordWrap(false);
  // All rows one height, so positions are arithmetic and the view never
  // measures a row.
  QHeaderView* rows = verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->hide();
}

TKyGrid::~TKyGrid() {
  // Destroying is set first so that provider notifications arriving during teardown return early.
  Destroying = true;
  LiveGrids().erase(FToken);
}

// After the model reset, each earlier column's current width is applied to its section again. The
// new column then gets its own width, at least 20 pixels.
void TKyGrid::AddColumn(const QString& caption, int width, const TKyInternalColumnInfo& info) {
  FColumns.push_back({caption, std::make_unique<TKyInternalColumnInfo>(info)});
  FModel->ColumnsReset();
  for (size_t i = 0; i + 1 < FColumns.size(); ++i)
    horizontalHeader()->resizeSection(int(i), horizontalHeader()->sectionSize(int(i)));
  setColumnWidth(int(FColumns.size()) - 1, std::max(20, width));
}

void TKyGrid::ClearColumns() {
  FColumns.clear();
  FModel->ColumnsReset();
}

// Anything up to the first dot is stripped, so "T.NAME" matches a column for the field NAME,
// compared with SameText. The first matching column wins, and -1 means none matched.
int TKyGrid::GetColumnIndexByFieldName(const String& name) const {
  String plain = name;
  const size_t dot = plain.find(u'.');
  if (dot != String::npos) plain = plain.substr(dot + 1);
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (SameText(FColumns[i].Info->FFieldName, plain)) return int(i);
  return -1;
}

String TKyGrid::GetFieldNameByColumnIndex(int column) const {
  if (column < 0 || column >= ColumnCount()) return {};
  return FColumns[size_t(column)].Info->FFieldName;
}

void TKyGrid::Setup() {
  if (FInitialized) return;
  FInitialized = true;
  // The header as high as its text needs; the rows as high as the header.
  const int h = std::max(QFontMetrics(GridHeaderFont(this)).height(), QFontMetrics(GridCellFont(this)).height()) + 6;
  horizontalHeader()->setFixedHeight(h);
  verticalHeader()->setDefaultSectionSize(h);
}

int TKyGrid::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

int TKyGrid::TotalColumnWidth() const { return horizontalHeader()->length(); }

// This is the outer width that shows every column without horizontal scrolling. For example, a
// width of 400, a viewport of 380 and columns totalling 500 give 520.
int TKyGrid::GetRequiredAutoWidth() const { return width() + TotalColumnWidth() - viewport()->width(); }

// Spreads the gap evenly and gives the remainder to the last column. For example, w 503, t 400 and
// n 3 give 34, 34 and 35. A negative gap shrinks the columns the same way, since division
// truncates toward zero: w 395 gives -1, -1 and -3. A clientWidth of 0 means the viewport's width.
void TKyGrid::AutoResizeColumns(int clientWidth) {
  const int n = ColumnCount();
  if (n == 0 || RowCount() == 0) return;
  const int w = clientWidth ? clientWidth : viewport()->width();
  const int t = TotalColumnWidth();
  if (w == t) return;
  const int d = (w - t) / n;
  for (int i = 0; i < n; ++i) {
    const int grow = i + 1 < n ? d : d + (w - t) % n;
    setColumnWidth(i, columnWidth(i) + grow);
  }
}

void TKyGrid::SetRowCount(Int64 count) {
  // The count is clamped to 0..cRecNoMask so that it fits an int and every row's number stays
  // clear of the flag bit. An active row past the new end is dropped.
  FModel->SetRowCount(int(std::clamp<Int64>(count, 0, cRecNoMask)));
  if (FActiveNode >= RowCount()) FActiveNode = -1;
}

// Resets all per-result state: the fields are unbound, the rows are removed, first-row focus is
// armed again, and there is no fixed total.
void TKyGrid::DataClearingNotification() {
  FFieldsBound = false;
  SetRowCount(0);
  FActiveNode = -1;
  FFocusedOnce = false;
  FTotalRowCount = -1;
}

void TKyGrid::DataStreamingStartNotification(Int64 totalRows, Int64 /*availableRows*/, bool reliable) {
  if (Destroying) return;
  Int64 count = totalRows;
  // An announced total above the cap is cut and marked unreliable. For example, 1,000,000 becomes
  // 300,000 rows with FRowCountReliable false.
  if (count > cMaxAllocatedRows) {
    count = cMaxAllocatedRows;
    reliable = false;
  }
  FRowCountReliable = reliable;
  SetRowCount(count);
  if (!reliable) viewport()->update();
  if (OnRowsAllocated) OnRowsAllocated(this);
}

void TKyGrid::DataFieldsAvailableNotification() {
  // Rebinds each column to the provider's field of the same name. A column with no name, or with
  // no matching field, keeps a null Field and index -1. NullValue goes back to empty text.
  for (Column& column : FColumns) {
    TKyInternalColumnInfo& info = *column.Info;
    info.Field = nullptr;
    info.FieldIndex = -1;
    info.NullValue.clear();
    if (!info.FFieldName.empty() && InternalDataProvider) {
      info.Field = InternalDataProvider->FindField(info.FFieldName);
      if (info.Field) info.FieldIndex = info.Field->Index();
    }
  }
  FFieldsBound = true;
  viewport()->update();
  if (OnFieldsAvailable) OnFieldsAvailable(this);
}

TField* TKyGrid::BoundField(int column) const {
  if (!FFieldsBound || column < 0 || column >= ColumnCount()) return nullptr;
  return FColumns[size_t(column)].Info->Field;
}

void TKyGrid::DataAvailableNotification(Int64 lastRowIndex, Int64 rows, bool isSelectedRow) {
  if (Destroying || lastRowIndex < 0 || rows <= 0) return;
  // When a page runs past the list, the list grows to one past the last row plus a tenth of
  // MaxRecordFetch. For example, last row 9999 with a fetch of 10000 gives 11000 rows. A fixed
  // total from SetTotalRowCount then overrides this. If the last row still lies past the end,
  // nothing is stored.
  if (lastRowIndex >= RowCount()) SetRowCount(lastRowIndex + 1 + Int64(std::trunc(double(MaxRecordFetch) * 0.1)));
  if (FTotalRowCount > 0) SetRowCount(FTotalRowCount);
  if (lastRowIndex >= RowCount()) return;
  // The page covers rows first..lastRowIndex, clamped at 0. For example, last 49 with 50 rows
  // gives first 0.
  const Int64 first = std::max<Int64>(0, lastRowIndex - rows + 1);
  const std::uint32_t flag = isSelectedRow && !FDetached ? cDistinctFlag : 0;
  // Each word is the 1-based record number, which is the row index plus 1, OR'd with the flag when
  // this is the selected row outside detached mode. For example, row 4 selected gives 5 |
  // cDistinctFlag.
  for (Int64 i = first; i <= lastRowIndex; ++i) FModel->Nodes[size_t(i)] = std::uint32_t(i + 1) | flag;
  // Only rows in sight are repainted.
  int top = 0, bottom = -1;
  VisibleWindow(top, bottom);
  // The filled range is intersected with the rows in sight. A page entirely off screen signals
  // nothing.
  const int from = int(std::max<Int64>(first, top)), to = int(std::min<Int64>(lastRowIndex, bottom));
  if (from <= to) FModel->RowsChanged(from, to);
  // In detached mode the first row becomes current once per result, when the page holding row 0
  // arrives. DataClearingNotification re-arms FFocusedOnce.
  if (first == 0 && !FFocusedOnce && FDetached) {
    FFocusedOnce = true;
    SetActiveNode(0);
  }
}

void TKyGrid::DataStreamingEndNotification(Int64 totalRows) {
  if (Destroying) return;
  // The count only ever shrinks here. A larger final total leaves it as it is, and a negative
  // total counts as 0.
  if (RowCount() > totalRows) SetRowCount(std::max<Int64>(0, totalRows));
}

// While FTotalRowCount is positive, DataAvailableNotification keeps snapping the row count back to
// it.
void TKyGrid::SetTotalRowCount(Int64 value) {
  FTotalRowCount = value;
  SetRowCount(value);
}

// For example, a scroll of 130, rows 20 pixels high and a viewport 90 pixels high give first 6 and
// last 6+4+1 = 11. The +1 covers a partly shown row. The result is not clamped to RowCount, so
// callers intersect it.
void TKyGrid::VisibleWindow(int& first, int& last) const {
  const int h = std::max(1, RowHeight());
  first = verticalScrollBar()->value() / h;
  last = first + viewport()->height() / h + 1;
}

String TKyGrid::GetNodeText(int row, int column, TFieldType* dataType, bool* isPending, bool* isDistinct) const {
  // The out-parameters are reset first, so every early return leaves them defined.
  if (dataType) *dataType = ftUnknown;
  if (isPending) *isPending = false;
  if (isDistinct) *isDistinct = false;
  if (column < 0 || column >= ColumnCount() || row < 0 || row >= RowCount()) return {};
  const std::uint32_t data = NodeData(row);
  if (isDistinct) *isDistinct = (data & cDistinctFlag) != 0;
  const Int64 recNo = data & cRecNoMask;
  // A row counts as arrived only when it has a record number and the provider's JumpTo lands on
  // exactly that record. The jump also leaves the provider standing on this row, which the
  // painter's hook relies on.
  if (recNo > 0 && InternalDataProvider && InternalDataProvider->JumpTo(Integer(recNo)) == recNo) {
    const TKyInternalColumnInfo& info = *FColumns[size_t(column)].Info;
    if (!info.Field) return {};
    if (dataType) *dataType = info.Field->DataType();
    // A null field shows the column's NullValue, which binding sets to empty.
    if (info.Field->IsNull()) return info.NullValue;
    return info.Field->DisplayText();
  }
  // A pending row shows cPendingRowText in column 0 only; its other cells are empty.
  if (isPending) *isPending = true;
  return column == 0 ? String(cPendingRowText) : String();
}

// x is ignored, because every column shares the row positions.
int TKyGrid::GetNodeAtFast(int /*x*/, int y, bool relative) const {
  const int h = RowHeight();
  if (h <= 0) return -1;
  // One division of the absolute position: the row boundary belongs to
  // the row below it, whatever the scroll offset.
  const Int64 absolute = relative ? Int64(std::abs(verticalScrollBar()->value())) + y : y;
  if (absolute < 0) return -1;
  // For example, with rows 20 pixels high, a scroll of 35 and y of 5 give 40, which is row 2. A y
  // of 4 gives 39, which is row 1. A point past the last row gives -1.
  const Int64 row = absolute / h;
  return row < RowCount() ? int(row) : -1;
}

void TKyGrid::SetActiveNode(int row) {
  clearSelection();
  // An out-of-range row clears the current index with NoUpdate, so nothing is selected. A valid
  // row becomes current in the current column, or in column 0 when there is none, and its whole
  // row is selected.
  FActiveNode = row >= 0 && row < RowCount() ? row : -1;
  if (FActiveNode < 0) {
    QModelIndex none;
    selectionModel()->setCurrentIndex(none, QItemSelectionModel::NoUpdate);
    return;
  }
  const int column = std::max(0, currentIndex().column());
  selectionModel()->setCurrentIndex(FModel->index(FActiveNode, column),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Starts with no row, then mirrors the provider's 1-based record number onto row recNo-1 if that
// row exists. An empty provider gives 0, which scrolls to the top left. The horizontal position is
// saved and restored around scrollTo, because EnsureVisible may also scroll sideways.
void TKyGrid::SyncSelectionToRecNo() {
  SetActiveNode(-1);
  const Int64 recNo = InternalDataProvider && InternalDataProvider->GetRecordCount() > 0
                          ? InternalDataProvider->GetRecNo()
                          : 0;
  if (recNo >= 1 && recNo <= RowCount()) {
    SetActiveNode(int(recNo - 1));
    const int x = horizontalScrollBar()->value();
    scrollTo(FModel->index(FActiveNode, 0), QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(x);
    if (recNo == 1) verticalScrollBar()->setValue(0);
  } else {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  }
}

// Turning multi-sort off removes entries from the front of the list until one remains.
void TKyGrid::SetMultiSort(bool value) {
  FMultiSort = value;
  FSortColumns.MultiSort = value;
  if (!value)
    while (FSortColumns.Count() > 1) FSortColumns.Remove(FSortColumns.Columns().front().Index);
}

// Detached mode takes the focus and allows dragging cells out, but never dropping onto the grid.
void TKyGrid::SetDetached(bool value) {
  FDetached = value;
  setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
  setDragEnabled(value);
  setDragDropMode(value ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
  // Rows are chosen in both modes; the current cell (the column a drag
  // takes) shows as a cursor inside the chosen row while the grid has the
  // focus.
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TKyGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The chosen row gets a focus rectangle across its columns; in the
  // filter dialog only while the grid has the focus, so the user sees
  // which row Enter and the OK button take.
  const QModelIndex current = currentIndex();
  const int row = FDetached ? current.row() : FActiveNode;
  if (row < 0 || row >= RowCount() || ColumnCount() == 0 || (FDetached && !hasFocus())) return;
  if (!selectionModel()->isRowSelected(row, QModelIndex())) return;
  // The union of the visible columns' rectangles spans the row even when columns are reordered or
  // hidden. If every column is hidden, left stays above right and nothing is drawn.
  int left = INT_MAX, right = INT_MIN;
  for (int column = 0; column < ColumnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    const QRect cell = visualRect(FModel->index(row, column));
    left = std::min(left, cell.left());
    right = std::max(right, cell.right());
  }
  if (left > right) return;
  const QRect cell = visualRect(FModel->index(row, 0));
  QPainter painter(viewport());
  QPen pen(Qt::black);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The rectangle is drawn one pixel in from the right and bottom edges of the cells.
  painter.drawRect(QRect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom() - 1)));
}

// Rebuilds the order from DefaultSort, skipping any field that no column shows.
void TKyGrid::UseDataSourceDefaultSort() {
  FSortColumns.Clear();
  for (const TKyGridSortColumn& column : DefaultSort) {
    const int index = GetColumnIndexByFieldName(column.FieldName);
    if (index >= 0) FSortColumns.Add(index, GetFieldNameByColumnIndex(index), column.SortDirection);
  }
}

void TKyGrid::DoHeaderClick(int column, Qt::KeyboardModifiers modifiers) {
  // Ctrl removes the column, and reverts to the default order if that empties a list that had
  // entries. Otherwise, a column not in the list takes the last entry's direction, or ascending
  // when the list is empty. A column already in the list flips, except under Shift when it is not
  // the last of several, where it keeps its direction. For example, with [A asc, B desc],
  // Shift-clicking C appends C desc, and clicking A alone gives just A desc.
  if (column < 0 || column >= ColumnCount() || !(SortByHeaderClick || OnUserSort)) return;
  if (modifiers & Qt::ControlModifier) {
    const bool had = FSortColumns.Count() > 0;
    FSortColumns.Remove(column);
    if (had && FSortColumns.Count() == 0) UseDataSourceDefaultSort();
  } else {
    const bool shift = modifiers & Qt::ShiftModifier;
    const int at = FSortColumns.IndexOf(column);
    TKySortDirection direction;
    if (at < 0) {
      direction = FSortColumns.Count() ? FSortColumns.Columns().back().SortDirection : dsdAscending;
    } else {
      const TKySortDirection current = FSortColumns.Columns()[size_t(at)].SortDirection;
      const bool keep = shift && FSortColumns.Count() > 1 && at != FSortColumns.Count() - 1;
      direction = keep ? current : current == dsdAscending ? dsdDescending : dsdAscending;
    }
    if (OnKeyOrder) {
      try {
        // A failing OnKeyOrder is ignored, and the sort goes on.
        OnKeyOrder(direction);
      } catch (...) {
      }
    }
    if (!shift) FSortColumns.Clear();
    FSortColumns.Add(column, GetFieldNameByColumnIndex(column), direction);
  }
  // The horizontal position is saved here and written back after the reload. While SortColumnIndex
  // is set, scrollContentsBy ignores dx.
  PreSortOffsetX = horizontalScrollBar()->value();
  SortColumnIndex = column;
  // This guard runs on a normal return and also when OnUserSort or Reload throws. Either way it
  // clears SortColumnIndex and pops the busy cursor pushed just below.
  struct Restore {
    TKyGrid* grid;
    ~Restore() {
      grid->SortColumnIndex = -1;
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  QApplication::setOverrideCursor(Qt::BusyCursor);
  if (OnUserSort) OnUserSort(this, modifiers);
  horizontalHeader()->viewport()->update();
  if (InternalDataProvider) InternalDataProvider->Reload(FSortColumns.ToOrderBy());
  horizontalScrollBar()->setValue(PreSortOffsetX);
}

void TKyGrid::MouseWheel(int delta) {
  const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
  // The wheel delta is in eighths of a degree, with 120 per notch. For example, rows 20 pixels
  // high, 3 lines and one notch of 120 move 60 pixels. A positive delta scrolls toward the top.
  // When the system reports 0 lines or fewer, 3 is used.
  const int step = int(std::lround(double(RowHeight()) * lines * delta / 120.0));
  verticalScrollBar()->setValue(verticalScrollBar()->value() - step);
}

void TKyGrid::wheelEvent(QWheelEvent* event) {
  // Replaces the view's own wheel handling. The horizontal delta is ignored.
  MouseWheel(event->angleDelta().y());
  event->accept();
}

void TKyGrid::scrollContentsBy(int dx, int dy) {
  // A header click keeps the horizontal position while it reloads.
  if (SortColumnIndex >= 0) dx = 0;
  QTableView::scrollContentsBy(dx, dy);
}

void TKyGrid::mouseMoveEvent(QMouseEvent* event) {
  if (FDetached) {
    QTableView::mouseMoveEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // Outside detached mode, hovering moves the active row. A repeated event at the same point, or a
  // point past the last row, changes nothing.
  if (at == LastMousePos) return;
  LastMousePos = at;
  const int row = GetNodeAt(at.x(), at.y());
  if (row >= 0 && row != FActiveNode) SetActiveNode(row);
}

void TKyGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (FDetached || event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // A point below the last row gives -1, and so a record number of 0. Pending rows also have 0, so
  // only arrived rows are reported.
  const int row = GetNodeAt(at.x(), at.y());
  const Int64 recNo = GetNodeRecNo(row);
  if (recNo > 0 && OnRowClick) OnRowClick(this, recNo);
}

void TKyGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!OnScrollRow) return;
  const Int64 recNo = current.isValid() ? GetNodeRecNo(current.row()) : 0;
  // OnScrollRow gets the record number only once the provider has fetched that record, and 0
  // otherwise.
  const bool fetched = recNo > 0 && InternalDataProvider && InternalDataProvider->IsRecNoFetched(recNo);
  OnScrollRow(this, fetched ? recNo : 0);
}
