// The data-aware grid: a grid holding one level that shows one table view
// of a data source's dataset, with columns bound to fields by name, in-place
// editors, a navigator bar, multiple selection and a cell-drawing hook.
#pragma once

#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Variant.h"

class TcxCustomEditProperties;
class TcxGridDataController;
class TcxGridDBColumn;
class TcxGridDBTableView;
class TcxGridNavigator;
class TField;

// How a column finds its field.
class TcxGridDataBinding {
 public:
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& value);

 private:
  friend class TcxGridDBColumn;
  explicit TcxGridDataBinding(TcxGridDBColumn* column) : FColumn(column) {}
  TcxGridDBColumn* FColumn;
  String FFieldName;
};

class TcxGridDBColumn {
 public:
  explicit TcxGridDBColumn(TcxGridDBTableView* view);
  TcxGridDBTableView* GridView() const { return FView; }
  TcxGridDataBinding& DataBinding() { return FDataBinding; }
  const TcxGridDataBinding& DataBinding() const { return FDataBinding; }
  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  // The header's text; empty shows the field's display label.
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  // In pixels; a column that was never given one has the view's default.
  int Width() const;
  void SetWidth(int value);
  int Index() const;
  // The bound field while the view shows an active dataset.
  TField* Field() const;
  // The editor of the column's cells and the text they show; without one
  // the cell edits and shows the field as its type does.
  const std::shared_ptr<TcxCustomEditProperties>& Properties() const { return FProperties; }
  void SetProperties(std::shared_ptr<TcxCustomEditProperties> value);
  // A hidden column keeps its place and comes back where it was.
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // The cells' horizontal alignment; the field's until the user sets one.
  std::optional<TAlignment> HorzAlignment() const { return FHorzAlignment; }
  void SetHorzAlignment(std::optional<TAlignment> value);

 private:
  TcxGridDBTableView* FView;
  TcxGridDataBinding FDataBinding;
  String FName;
  String FCaption;
  int FWidth = -1;
  std::shared_ptr<TcxCustomEditProperties> FProperties;
  std::optional<TAlignment> FHorzAlignment;
  bool FVisible = true;
};

// What the drawing handler learns of the cell.
struct TcxGridTableDataCellViewInfo {
  int RecordIndex = -1;
  TcxGridDBColumn* Item = nullptr;
  Variant Value;
};

using TcxGridTableDataCellCustomDrawEvent = std::function<void(
    TcxGridDBTableView* sender, TcxCanvas& canvas, const TcxGridTableDataCellViewInfo& viewInfo, bool& done)>;

class QTimer;

// The table widget under the view: paints the empty-grid text, lets the
// view commit the editor that is open, and opens the editor when a cell of
// the selected row is clicked again.
class TcxGridSite : public QTableView {
  Q_OBJECT

 public:
  explicit TcxGridSite(QWidget* parent);
  // Writes the open cell editor's value into the model and closes it.
  void CommitOpenEditor();
  // Whether a cell editor is open.
  bool Editing() const { return state() == EditingState; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;

 private:
  // A click on a selected cell opens its editor once the double-click time
  // has passed, if the cell is still on screen; a key typed or a double
  // click before then wins, so the typed key is never lost to an editor
  // that opens late.
  QTimer* FClickEditTimer;
  bool FPressedSelected = false;
  bool FFollowing = false;  // the frame follows the dataset: the row alone is selected
  bool FForwardingKey = false;  // a key the grid took is on its way to the open editor

  friend class TcxGridDBTableView;
  // What a key or click found before the table widget moved the frame.
  struct TBeforeMove {
    int Row = -1, Rows = 0, Insert = -1;
    std::vector<int> Selected;
  };
  TBeforeMove BeforeMove() const;
  // Leaving an inserted row nothing was typed into takes it away while the
  // widget moves the frame, and the widget's selection then lands on rows
  // shifted by one: the frame and the selection are set as the user meant.
  void SettleMove(const TBeforeMove& before, Qt::KeyboardModifiers modifiers, bool click);
  void MovingByUser(bool value);
  // A click on a row's header selects the row as a click on its cell does.
  void RowHeaderPressed(int row);

 signals:
  void InsertKey();
  void DeleteKey();
  void EscapeKey();
};

class TcxGridDBTableView : public QWidget {
  Q_OBJECT

 public:
  explicit TcxGridDBTableView(QWidget* parent = nullptr);
  ~TcxGridDBTableView() override;

  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  TcxGridDataController* DataController() const { return FController.get(); }
  TcxGridSite* Site() const { return FSite; }
  TcxGridNavigator* Navigator() const { return FNavigator; }

  // Columns.
  TcxGridDBColumn* CreateColumn();
  void ClearItems();
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  TcxGridDBColumn* Columns(int index) const { return FColumns.at(static_cast<size_t>(index)).get(); }
  // The indices of the columns the grid shows, in the order it shows them:
  // a column the user hid is left out. What the grid writes or prints of
  // its rows follows this.
  std::vector<int> ShownColumns() const;
  int DefaultColumnWidth() const { return FDefaultColumnWidth; }

  // Changes inside an update are applied once, at its outermost end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  void Invalidate();

  bool NavigatorVisible() const;
  void SetNavigatorVisible(bool value);
  bool MultiSelect() const;
  void SetMultiSelect(bool value);
  // Whether the user may filter by a column's values (the filter dialog).
  bool ColumnFiltering() const { return FColumnFiltering; }
  void SetColumnFiltering(bool value) { FColumnFiltering = value; }
  // The box above the header that columns are dragged into for grouping;
  // this grid does not group, so it is a setting only.
  bool GroupByBox() const { return FGroupByBox; }
  void SetGroupByBox(bool value) { FGroupByBox = value; }
  // Long captions end in an ellipsis instead of being cut.
  bool HeaderEndEllipsis() const;
  void SetHeaderEndEllipsis(bool value);
  bool HeaderAutoHeight() const { return FHeaderAutoHeight; }
  void SetHeaderAutoHeight(bool value) { FHeaderAutoHeight = value; }
  // Called once the grid has made the view and it is ready for use.
  virtual void Loaded() {}

  // Asks for a filter expression over the view's dataset and applies it;
  // an empty one shows every row again. Raises what the dataset refuses.
  void ShowFilterCustomizeDialog();

  // Called for every data cell before it is drawn; may change its brush or
  // draw the cell itself (done).
  TcxGridTableDataCellCustomDrawEvent OnCustomDrawCell;
  // What the host adds to the question before the rows are deleted (what
  // goes with them); empty for nothing.
  std::function<String(const std::vector<int>& rows)> OnDeletingNote;

  // Navigation and editing, as the navigator's buttons do them.
  void GoFirst();
  void GoPrior();
  void GoNext();
  void GoLast();
  void InsertRecord();
  // Deletes, after the question, the rows ChosenRows names; one row is
  // brought into view first, so that the user sees what he is asked about.
  void DeleteRecords();
  // The rows a delete or an export of the selected records takes, in
  // ascending order: the rows shown selected where there are any, else the
  // focused row (the one the frame shows).
  std::vector<int> ChosenRows() const;
  void EditRecord();
  void PostRecord();
  void CancelRecord();
  void RefreshRecords();
  // Commits the open cell editor and posts the record being edited.
  void PostEditing();
  // The rows the user selected, in ascending order.
  std::vector<int> SelectedRows() const;

 private:
  friend class TcxGridDBColumn;
  friend class TcxGridDataBinding;
  friend class TcxGridSite;
  void LayoutColumns();
  void ColumnWidthChanged(TcxGridDBColumn* column);
  // Moves the frame to the row, selecting it alone; with select also when
  // the frame is there already.
  void FollowFocusedRow(int row, bool select = false);
  void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);

  String FName;
  std::unique_ptr<TcxGridDataController> FController;
  TcxGridSite* FSite;
  TcxGridNavigator* FNavigator;
  std::vector<std::unique_ptr<TcxGridDBColumn>> FColumns;
  int FUpdateCount = 0;
  bool FColumnsChanged = false;
  bool FFollowing = false;
  bool FUserMove = false;  // the site is moving the frame for a key or click
  // Wide enough for a name or a date in the default font.
  int FDefaultColumnWidth = 100;
  bool FColumnFiltering = true;
  bool FGroupByBox = true;
  bool FHeaderAutoHeight = false;
};

// A level of the grid: which view it shows.
class TcxGridLevel {
 public:
  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  TcxGridDBTableView* GridView() const { return FGridView; }

 private:
  friend class TcxGrid;
  String FName;
  TcxGridDBTableView* FGridView = nullptr;
};

// The view classes a grid can show, by the name a form designer lists them
// under.
using TcxGridViewFactory = std::function<TcxGridDBTableView*(QWidget* grid)>;
void RegisterGridViewClass(const String& description, TcxGridViewFactory factory);
void UnregisterGridViewClass(const String& description);
// The descriptions in the order they were registered.
std::vector<String> RegisteredGridViewClasses();
// A new view of the registered class; nullptr for an unknown description.
TcxGridDBTableView* CreateRegisteredGridView(const String& description, QWidget* grid);

// The grid control: one level showing one table view.
class TcxGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TcxGrid(QWidget* parent = nullptr);
  ~TcxGrid() override;
  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  TcxGridLevel* Level() const { return FLevel.get(); }
  // Makes a view of the class the level shows (owned by the grid).
  template <class TView = TcxGridDBTableView>
  TView* CreateView() {
    auto* view = new TView(this);
    AttachView(view);
    return view;
  }

 private:
  void AttachView(TcxGridDBTableView* view);

  String FName;
  std::unique_ptr<TcxGridLevel> FLevel;
};
