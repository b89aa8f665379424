// The lookup's result grid: a flat list over the provider's result table.
// Each row holds only a record number (0 while the row has not arrived),
// with the top bit marking the provider's selected distinct row; texts are
// read from the provider when a row is painted. The row count is announced
// by the provider and grows as pages arrive. The grid also owns the sort
// order: a header click reloads the provider with a new ORDER BY.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "ksLookup/core/KyDataProvider.h"
#include "ksLookup/core/KyGridLogic.h"
#include "ksLookup/core/KySQLParser.h"
#include "platform/rtl/Component.h"

class TKyGrid;

// What a grid column shows: a field of the result table.
struct TKyInternalColumnInfo {
  String FFieldName;
  String FDisplayFormat;
  bool FIsSearchColumn = false;
  TField* Field = nullptr;
  int FieldIndex = -1;
  String NullValue;
};

class TKyGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TKyGridModel(TKyGrid* grid) : QAbstractTableModel(), Grid(grid) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetRowCount(int count);
  void ColumnsReset() {
    beginResetModel();
    endResetModel();
  }
  void RowsChanged(int first, int last);
  std::vector<std::uint32_t> Nodes;

 private:
  TKyGrid* Grid;
};

// The header: plates with the sort marks and, when sorting by several
// columns, each one's place in the order. A click is handed to the grid
// with the modifiers of the click itself.
class TKyGridHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TKyGridHeader(TKyGrid* grid);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  // The strip right of the last column takes the header's colour too.
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TKyGrid* Grid;
  int PressedSection = -1;
};

// Record number bits of a row and its distinct flag.
inline constexpr std::uint32_t cRecNoMask = 0x7FFFFFFF;
inline constexpr std::uint32_t cDistinctFlag = 0x80000000;
// At most this many rows are made for an announced total.
inline constexpr int cMaxAllocatedRows = 300000;
inline constexpr char16_t cPendingRowText[] = u"(čakam)";

// The drag data of a grid cell names its grid by a token of this process;
// a drop looks the token up among the live grids and never takes a pointer
// from the data.
inline constexpr char cGridCellMimeType[] = "application/x-kylookup-gridcell";
TKyGrid* KyFindGridByToken(const QByteArray& dragData);

// A component too, so that the data source's cell-paint hook hears the
// grid as its sender, as a host's other paint hooks hear theirs.
class TKyGrid : public QTableView, public IKyGrid, public TComponent {
  Q_OBJECT

 public:
  TKyGrid(QWidget* parent = nullptr);
  ~TKyGrid() override;
  const char* ClassName() const override { return "TKyGrid"; }

  void AttachToProvider(IKyDataProviderEx* provider) { InternalDataProvider = provider; }
  IKyDataProviderEx* Provider() const { return InternalDataProvider; }

  // Columns, each showing one field; the grid owns the column infos.
  void AddColumn(const QString& caption, int width, const TKyInternalColumnInfo& info);
  void ClearColumns();
  int ColumnCount() const { return int(FColumns.size()); }
  TKyInternalColumnInfo& ColumnInfo(int column) { return *FColumns.at(size_t(column)).Info; }
  QString ColumnCaption(int column) const { return FColumns.at(size_t(column)).Caption; }
  int GetColumnIndexByFieldName(const String& name) const;
  String GetFieldNameByColumnIndex(int column) const;
  // The field a column shows in the current result; null while the
  // result's fields have not arrived. Asks nothing of the provider, which
  // would run its last search again to have fields.
  TField* BoundField(int column) const;

  // Header height and row height from the font; once.
  void Setup();
  int RowHeight() const;
  int RowCount() const { return int(FModel->Nodes.size()); }
  void AutoResizeColumns(int clientWidth);
  int GetRequiredAutoWidth() const;
  int TotalColumnWidth() const;

  // The provider's notifications.
  void DataClearingNotification() override;
  void DataStreamingStartNotification(Int64 totalRows, Int64 availableRows, bool reliable) override;
  void DataFieldsAvailableNotification() override;
  void DataAvailableNotification(Int64 lastRowIndex, Int64 rows, bool isSelectedRow) override;
  void DataStreamingEndNotification(Int64 totalRows) override;
  void SyncSelectionToRecNo() override;
  void SetTotalRowCount(Int64 value);
  Int64 TotalRowCount() const { return FTotalRowCount; }
  // Whether the last announced count is only an estimate.
  bool RowCountReliable() const { return FRowCountReliable; }

  // Rows are indexes 0..RowCount-1; -1 is no row.
  std::uint32_t NodeData(int row) const { return FModel->Nodes.at(size_t(row)); }
  Int64 GetNodeRecNo(int row) const { return row < 0 ? 0 : NodeData(row) & cRecNoMask; }
  // The text of a cell and what kind of row it is in.
  String GetNodeText(int row, int column, TFieldType* dataType = nullptr, bool* isPending = nullptr,
                     bool* isDistinct = nullptr) const;
  // The row under a point: relative to the visible area, or in the whole
  // list's coordinates. A point on a row's first pixel is in that row.
  int GetNodeAt(int x, int y) const { return GetNodeAtFast(x, y, true); }
  int GetNodeAtFast(int x, int y, bool relative) const;
  // The row that is the combo box's current choice.
  void SetActiveNode(int row);
  int ActiveNode() const { return FActiveNode; }
  void MouseWheel(int delta);
  // The drag data of the focused cell: this process and this grid's token.
  QByteArray CellDragData() const;

  // Sorting.
  TKyGridSortColumns& SortColumns() { return FSortColumns; }
  void SetMultiSort(bool value);
  bool MultiSort() const { return FMultiSort; }
  // A header click with the modifiers of the click.
  void DoHeaderClick(int column, Qt::KeyboardModifiers modifiers);
  // Whether header clicks sort (an SQL data source, or a host handler).
  bool SortByHeaderClick = true;
  // The data source's hook that may colour a result cell before it is
  // painted; it reads the row from the provider's record.
  TKyBeforeGridCellPaintEvent CustomBeforeGridCellPaint;
  // The data source's own order, used when the user's order goes empty.
  std::vector<TKyGridSortColumn> DefaultSort;
  void UseDataSourceDefaultSort();

  // Painting state set by the combo box.
  bool Detached() const { return FDetached; }
  void SetDetached(bool value);
  bool DroppedDownByUserTyping = false;
  // The typed text to highlight in search columns; empty for none.
  QString HighlightText;
  bool Destroying = false;
  int SortColumnIndex = -1;
  // The fetch limit, which sets the step the row count grows by.
  Int64 MaxRecordFetch = 10000;

  // After a header click changed the order, with the click's modifiers.
  std::function<void(TKyGrid*, Qt::KeyboardModifiers)> OnUserSort;
  std::function<void(TKyGrid*, Int64 recNo)> OnScrollRow;
  std::function<void(TKyGrid*)> OnRowsAllocated;
  // The columns were bound to the fields of a new result (with the first
  // rows, which a background fetch may bring after the search returned).
  std::function<void(TKyGrid*)> OnFieldsAvailable;
  // A click on an arrived row (not in detached mode): its record number.
  std::function<void(TKyGrid*, Int64 recNo)> OnRowClick;
  // The sort direction a header click chose, for the combo box's KeyOrder.
  std::function<void(TKySortDirection)> OnKeyOrder;
  // A header click's search that failed (or a sort handler's failure): the
  // click came from the event loop, which cannot carry it, so the owner
  // tells the user; without a handler the application's error box does.
  std::function<void(std::exception_ptr)> OnClickFailed;

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TKyGridModel;
  struct Column {
    QString Caption;
    std::unique_ptr<TKyInternalColumnInfo> Info;
  };
  void SetRowCount(Int64 count);
  void VisibleWindow(int& first, int& last) const;
  TKyGridModel* FModel;
  std::vector<Column> FColumns;
  TKyGridSortColumns FSortColumns;
  bool FMultiSort = true;
  bool FDetached = false;
  bool FInitialized = false;
  bool FRowCountReliable = true;
  // The columns' fields belong to the current result.
  bool FFieldsBound = false;
  Int64 FTotalRowCount = -1;
  int FActiveNode = -1;
  bool FFocusedOnce = false;
  int PreSortOffsetX = 0;
  QPoint LastMousePos;
  IKyDataProviderEx* InternalDataProvider = nullptr;
  quint64 FToken;
};
