/*
 * Paints the grid's cells and header sections. For each cell, paint asks the grid for the text,
 * field type and row state, and picks colours from the skin defaults or the palette. It lets the
 * data source's hook restyle the cell, then draws it one of three ways: a distinct row underlined,
 * a typed match inverted, or plain text. PaintGridHeader, called by the header, draws the plate,
 * the elided caption, the borders, and the sort triangle with a place number when several columns
 * sort. Both use the font helpers, which Setup also uses to size the rows.
 */
#include "ksLookup/KyGridPainter.h"

#include <QHeaderView>
#include <QPainter>

#include "controls/core/ksSkinDefaults.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtStrings.h"

namespace {

// Numeric and date or time types are right-aligned; all other types are left-aligned.
bool RightAligned(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftDate:
    case ftTime: case ftDateTime: case ftLargeint: case ftTimeStamp: case ftFMTBcd: case ftByte:
      return true;
    default:
      return false;
  }
}

// An empty name keeps the base family, and a size of 0 or less keeps the base size.
QFont SkinFont(const QFont& base, const String& name, int size) {
  QFont font = base;
  if (!name.empty()) font.setFamily(ToQString(name));
  if (size > 0) font.setPointSize(size);
  return font;
}

}  // namespace

QFont GridCellFont(const TKyGrid* grid) { return SkinFont(grid->font(), USkinDefaults.FFontName, USkinDefaults.FFontSize); }

QFont GridHeaderFont(const TKyGrid* grid) {
  // A skin without a header font of its own heads the columns in the cells' font.
  const QFont cells = GridCellFont(grid);
  return SkinFont(cells, USkinDefaults.FFontNameHeader, USkinDefaults.FFontSizeHeader);
}

bool FindMatch(const QString& cellText, const QString& typed, int& start, int& length) {
  // Compared letter by letter, ignoring case, in the cell text itself: an
  // upper-cased copy can differ in length ("ß" becomes "SS") and would
  // shift the positions.
  if (typed.isEmpty()) return false;
  // start is -1 when there is no match. length is set either way.
  start = int(cellText.indexOf(typed, 0, Qt::CaseInsensitive));
  length = int(typed.size());
  return start >= 0;
}

// Owned by its grid, which frees it.
TKyGridPainter::TKyGridPainter(TKyGrid* grid) : QStyledItemDelegate(grid), Grid(grid) {}

void TKyGridPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row(), column = index.column();
  const bool detached = Grid->Detached();
  const bool focused = Grid->hasFocus();
  bool selected = option.state & QStyle::State_Selected;
  // In detached mode with focus, the current cell itself paints unselected, which marks the cursor
  // inside the chosen row.
  if (detached && focused && column == Grid->currentIndex().column() && row == Grid->currentIndex().row())
    selected = false;
  // Outside detached mode, the active row paints selected whether or not the view selected it.
  if (!detached && row == Grid->ActiveNode()) selected = true;

  TFieldType type = ftUnknown;
  bool pending = false, distinct = false;
  const QString text = ToQString(Grid->GetNodeText(row, column, &type, &pending, &distinct));
  const Int64 recNo = Grid->GetNodeRecNo(row);
  const QPalette& pal = Grid->palette();
  QColor back, fore;
  if (UEnabledDefaultSkin) {
    fore = ToQColor(USkinDefaults.FColorGridRowFont);
    // Stripes follow the record number, not the row index, so pending rows, whose number is 0,
    // take the even colour. For example, record 7 gives the odd colour.
    back = ToQColor(recNo % 2 ? USkinDefaults.FColorGridRowOdd : USkinDefaults.FColorGridRowEven);
    // A selected row in an unfocused detached grid keeps its stripe colour.
    if (selected && !(detached && !focused)) back = ToQColor(USkinDefaults.FColorGridRowSelected);
  } else if (selected) {
    const bool dim = detached && !focused;
    back = dim ? pal.color(QPalette::Button) : pal.color(QPalette::Highlight);
    fore = dim ? pal.color(QPalette::WindowText) : pal.color(QPalette::HighlightedText);
  } else {
    back = pal.color(QPalette::Base);
    fore = pal.color(QPalette::Text);
  }
  // Pending rows are greyed out over any other colour.
  if (pending) fore = pal.color(QPalette::Disabled, QPalette::Text);
  TKyFontStyles style;
  if (distinct) style.insert(kfsBold);
  const TKyInternalColumnInfo& info = Grid->ColumnInfo(column);
  // The hook runs only for arrived rows whose column is bound to a field. The record is the
  // provider itself when it is an IKyRecord, and otherwise a TKyDataProvider's Record(). The
  // colours go in as TColor integers and are read back, so the hook can change the background, the
  // text colour and the font style.
  if (!pending && info.Field && Grid->CustomBeforeGridCellPaint) {
    // The provider stands on the painted row (GetNodeText went there).
    IKyDataProviderEx* provider = Grid->Provider();
    IKyRecord* record = dynamic_cast<IKyRecord*>(provider);
    if (!record)
      if (auto* own = dynamic_cast<TKyDataProvider*>(provider)) record = &own->Record();
    TKyGridCellPaintInfo paintInfo{column, info.FieldIndex, Integer(FromQColor(back)), Integer(FromQColor(fore)), style,
                                   selected};
    Grid->CustomBeforeGridCellPaint(Grid, record, paintInfo);
    back = ToQColor(TColor(paintInfo.BackColor));
    fore = ToQColor(TColor(paintInfo.TextColor));
    style = paintInfo.FontStyle;
  }

  painter->save();
  QFont font = GridCellFont(Grid);
  font.setBold(style.count(kfsBold) > 0);
  font.setItalic(style.count(kfsItalic) > 0);
  font.setUnderline(style.count(kfsUnderline) > 0);
  font.setStrikeOut(style.count(kfsStrikeOut) > 0);
  painter->setFont(font);
  const QRect cell = option.rect;
  painter->fillRect(cell, back);
  const QRect textRect = cell.adjusted(2, 0, -2, 0);
  const bool right = RightAligned(type);
  const int flags = Qt::TextSingleLine | Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft);

  int start = 0, length = 0;
  if (distinct) {
    painter->setPen(fore);
    painter->drawText(textRect, flags, text);
    // A one-pixel black line along the bottom of a distinct row's cell, one pixel wider on each
    // side so that it covers the grid lines.
    painter->fillRect(QRect(cell.left() - 1, cell.bottom(), cell.width() + 2, 1), Qt::black);
  } else if (!pending && info.FIsSearchColumn && Grid->DroppedDownByUserTyping &&
             FindMatch(text, Grid->HighlightText, start, length)) {
    // Three pieces, each placed by its measured width; the match inverted.
    const QFontMetrics fm(font);
    const QString pieces[3] = {text.left(start), text.mid(start, length), text.mid(start + length)};
    const int widths[3] = {fm.horizontalAdvance(pieces[0]), fm.horizontalAdvance(pieces[1]),
                           fm.horizontalAdvance(pieces[2])};
    const int total = widths[0] + widths[1] + widths[2];
    // When right-aligned, the pieces start their total width left of the right edge. For example,
    // a right edge of 199 and a total of 60 give x = 140.
    int x = right ? textRect.right() + 1 - total : textRect.left();
    for (int i = 0; i < 3; ++i) {
      const QRect piece(x, textRect.top(), widths[i], textRect.height());
      if (i == 1) {
        // The band is the font's height, centred vertically. The match is drawn in the background
        // colour on a band of the text colour.
        const QRect band(x, textRect.top() + (textRect.height() - fm.height()) / 2, widths[i], fm.height());
        painter->fillRect(band, fore);
      }
      painter->setPen(i == 1 ? back : fore);
      painter->drawText(piece, Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, pieces[i]);
      x += widths[i];
    }
  } else {
    painter->setPen(fore);
    painter->drawText(textRect, flags, text);
  }
  painter->restore();
}

void PaintGridHeader(TKyGrid* grid, QPainter* painter, const QRect& rect, int column, bool pressed) {
  painter->save();
  const QPalette& pal = grid->palette();
  const QColor back = UEnabledDefaultSkin ? ToQColor(USkinDefaults.FColorLookupHeader) : pal.color(QPalette::Button);
  const QColor fore = UEnabledDefaultSkin ? ToQColor(USkinDefaults.FColorGridHeaderFont) : pal.color(QPalette::ButtonText);
  // The pressed plate is 10% darker. Column -1, the strip past the last section, gets the plate
  // only.
  painter->fillRect(rect, pressed ? back.darker(110) : back);
  if (column < 0 || column >= grid->ColumnCount()) {
    painter->restore();
    return;
  }
  const QFont font = GridHeaderFont(grid);
  painter->setFont(font);
  QRect textRect = rect.adjusted(4, 0, -2, 0);
  TKyGridSortColumns& sort = grid->SortColumns();
  const int at = sort.IndexOf(column);
  QRect mark;
  if (at >= 0) {
    // A 16-pixel mark is reserved at the right, and the caption's rectangle is narrowed to stop
    // before it.
    mark = QRect(textRect.right() - 15, rect.top(), 16, rect.height());
    textRect.setRight(mark.left() - 1);
  }
  painter->setPen(fore);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    painter->fontMetrics().elidedText(grid->ColumnCaption(column), Qt::ElideRight, textRect.width()));
  // Borders: right and bottom, and left on the first column in the popup.
  painter->setPen(pal.color(QPalette::Mid));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  // The left border is drawn only on the first visual column, and only outside detached mode.
  if (grid->horizontalHeader()->visualIndex(column) == 0 && !grid->Detached())
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
  if (at >= 0) {
    const bool ascending = sort.Columns()[size_t(at)].SortDirection == dsdAscending;
    const QPointF c = QRectF(mark).center();
    QPolygonF triangle;
    if (ascending)
      triangle << QPointF(c.x() - 4, c.y() + 2) << QPointF(c.x() + 4, c.y() + 2) << QPointF(c.x(), c.y() - 3);
    else
      triangle << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(pal.color(QPalette::Dark));
    painter->drawPolygon(triangle);
    if (sort.Count() > 1) {
      QFont small = font;
      // The number is drawn at 85% of the header size, rounded, and at least 1 point. For example,
      // 9 points becomes 7.65, which rounds to 8.
      small.setPointSizeF(std::max(1.0, std::round(font.pointSizeF() * 0.85)));
      painter->setFont(small);
      painter->setPen(pal.color(QPalette::WindowText));
      const QString number = QString::number(at + 1);
      const int w = QFontMetrics(small).horizontalAdvance(number);
      // The number starts w pixels left of the mark, so its text ends where the triangle's area
      // begins. Its place is 1-based, so entry 0 shows "1".
      painter->drawText(QRect(mark.left() - w, mark.top() - 1, mark.width() + w, mark.height() + 2),
                        Qt::AlignLeft | Qt::AlignVCenter, number);
    }
  }
  painter->restore();
}
