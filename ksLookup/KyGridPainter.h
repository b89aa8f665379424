// How the result grid paints: cells in the skin's alternating colours, bold
// distinct rows with a line below, grey pending rows, the typed text
// inverted inside search cells, and header plates with sort marks.
#pragma once

#include <QStyledItemDelegate>

class TKyGrid;

// Where the typed text lies in a cell text, ignoring case, in the cell
// text's own positions; false when it is not there.
bool FindMatch(const QString& cellText, const QString& typed, int& start, int& length);

class TKyGridPainter : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TKyGridPainter(TKyGrid* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TKyGrid* Grid;
};

// The fonts of the cells and of the header: the skin's, else the grid's.
QFont GridCellFont(const TKyGrid* grid);
QFont GridHeaderFont(const TKyGrid* grid);

void PaintGridHeader(TKyGrid* grid, QPainter* painter, const QRect& rect, int column, bool pressed);
