/*
 * Builds the lookup popup's bottom panel and its sizing. TKyPopupProgress turns the provider's
 * progress calls into one cached status line. TKyPopupPanel paints a refresh button and that line,
 * tracks hover and press, and calls the window's OnRefresh when a click ends on the button. The
 * window stacks the grid over the fixed-height panel and can hide the grid to show the panel
 * alone. CalculatePopupSize derives the popup's height from the visible rows and its width from
 * the columns, the scroll bar and the combo box.
 */
#include "ksLookup/KyPopupWindow.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ksLookup/KyGrid.h"

void TKyPopupProgress::Record(int current, int total, bool reliable, Int64 nowTicks) {
  // The -1 call stores the start tick, and the -2 call turns it into the elapsed time. For
  // example, a start at 1000 and an end at 3500 leave 2500, which Text shows as "2.50" seconds.
  if (current == -1) LoadTimeTicks = nowTicks;
  if (current == -2) LoadTimeTicks = nowTicks - LoadTimeTicks;
  ProgressCurrent = current;
  ProgressTotal = total;
  RowCountReliable = reliable;
  Changed = true;
}

const QString& TKyPopupProgress::Text() {
  if (!Changed) return ProgressStr;
  Changed = false;
  // A finished fetch with no rows shows the empty-result message instead of the time taken.
  if (ProgressCurrent == -2 && ProgressTotal <= 0) {
    ProgressStr = QString::fromUtf16(cNoRowsText);
  } else if (ProgressCurrent == -2) {
    const QString seconds = QString::asprintf("%8.2f", double(LoadTimeTicks) / 1000.0).trimmed();
    ProgressStr = QStringLiteral("Prenešenih %1 zapisov v %2 sekundah.").arg(ProgressTotal).arg(seconds);
  } else if (ProgressCurrent == -1) {
    ProgressStr = QStringLiteral("Povezujem...");
  } else if (RowCountReliable) {
    ProgressStr = QStringLiteral("Prenašam... (%1 of %2)").arg(ProgressCurrent).arg(ProgressTotal);
  } else {
    ProgressStr = QStringLiteral("Prenašam... (%1)").arg(ProgressCurrent);
  }
  return ProgressStr;
}

// The bottom panel: refresh button at the left, the progress line centred.
class TKyPopupPanel : public QWidget {
 public:
  explicit TKyPopupPanel(TKyPopupEditPopupWindow* window) : QWidget(window), Window(window) {
    // Without tracking, move events arrive only while a button is held, and the refresh button
    // would not light up on hover.
    setMouseTracking(true);
  }
  // A square at the left edge, one pixel inside the panel on every side.
  QRect ButtonRect() const { return QRect(1, 1, height() - 2, height() - 2); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    // The separator line is drawn only when the grid sits above the panel.
    if (!Window->PanelOnly()) {
      p.setPen(pal.color(QPalette::Mid));
      p.drawLine(0, 0, width(), 0);
    }
    const QRect button = ButtonRect();
    if (Hot) {
      p.fillRect(button, Down ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
      p.setPen(pal.color(QPalette::Dark));
      p.drawRect(button.adjusted(0, 0, -1, -1));
    }
    // The refresh glyph: a circular arrow.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = pal.color(QPalette::Disabled, QPalette::Text);
    const QRectF arc = QRectF(button).adjusted(5, 5, -5, -5);
    p.setPen(QPen(ink, 1.5));
    // Qt angles are in sixteenths of a degree: the arc starts at 60° and runs 280°, leaving a gap
    // where the arrow head goes.
    p.drawArc(arc, 60 * 16, 280 * 16);
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + 0.5);
    QPolygonF head;
    head << tip + QPointF(-3, -3) << tip + QPointF(2, 0) << tip + QPointF(-3, 3);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
    p.setPen(pal.color(QPalette::WindowText));
    const QRect textRect = rect().adjusted(button.right() + 4, 0, -4, 0);
    // Text() rebuilds the line only after a Record call, so repaints without new progress reuse
    // the cached string.
    const QString text = fontMetrics().elidedText(Window->Progress().Text(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool hot = ButtonRect().contains(e->position().toPoint());
    if (hot != Hot) {
      Hot = hot;
      update(ButtonRect());
    }
  }
  void leaveEvent(QEvent*) override {
    Hot = false;
    update(ButtonRect());
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    Down = true;
    update(ButtonRect());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    Down = false;
    update(ButtonRect());
    // A press anywhere in the panel sets Down, but OnRefresh fires only when the left button is
    // released inside the button's square.
    if (ButtonRect().contains(e->position().toPoint()) && Window->OnRefresh) Window->OnRefresh();
  }

 private:
  TKyPopupEditPopupWindow* Window;
  bool Hot = false;
  bool Down = false;
};

TKyPopupEditPopupWindow::TKyPopupEditPopupWindow(TKyGrid* grid, QWidget* parent)
    : QWidget(parent), FGrid(grid), FPanel(new TKyPopupPanel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The grid takes all the stretch; the panel stays fixed at PanelHeight, which is the font's
  // height plus 8.
  layout->addWidget(grid, 1);
  layout->addWidget(FPanel);
  FPanel->setFixedHeight(PanelHeight());
}

int TKyPopupEditPopupWindow::PanelHeight() const { return fontMetrics().height() + 8; }

QWidget* TKyPopupEditPopupWindow::Panel() const { return FPanel; }

void TKyPopupEditPopupWindow::RefreshPanel() { FPanel->update(); }

void TKyPopupEditPopupWindow::SetPanelOnly(bool value) {
  FPanelOnly = value;
  FGrid->setVisible(!value);
  FPanel->update();
}

QSize CalculatePopupSize(TKyPopupEditPopupWindow* window, const TKyPopupSizeInput& input) {
  TKyGrid* grid = window->Grid();
  const int panel = window->PanelHeight();
  const int frame = input.Frame;
  // With the panel alone, the height is the panel plus frame. The width is the message's width
  // plus 50, or the combo box's width if that is larger.
  if (window->PanelOnly()) {
    const int textWidth = window->fontMetrics().horizontalAdvance(QString::fromUtf16(cNoRowsText));
    return {std::max(textWidth + 50, input.ComboWidth), panel + frame};
  }
  int height = input.PopupHeight;
  if (height <= 0) {
    // Without a set height, rows = max(1, DropDownRows), capped by the grid's row count when it
    // has rows. For example, 8 wanted and 3 present, with rows of 20, a header of 24, a panel of
    // 22 and a frame of 2, give 60+24+22+2 = 108, then raised to PopupMinHeight.
    int rows = std::max(1, input.DropDownRows);
    if (grid->RowCount() != 0) rows = std::min(rows, grid->RowCount());
    height = rows * grid->RowHeight() + grid->horizontalHeader()->height() + panel + frame;
    height = std::max(height, input.PopupMinHeight);
  }
  // Room for the vertical scroll bar when the rows do not all show.
  const int visibleRows = (height - panel - frame - grid->horizontalHeader()->height()) / std::max(1, grid->RowHeight());
  // In the example above, (108-22-2-24)/20 = 3 visible rows, so 3 rows need no scroll bar but 4
  // would add its width.
  const int scrollBar = grid->RowCount() > visibleRows ? grid->verticalScrollBar()->sizeHint().width() : 0;
  int width = input.PopupWidth;
  if (width <= 0) width = std::max(grid->TotalColumnWidth() + scrollBar + frame, input.PopupMinWidth);
  // Whatever was set or computed, the popup is never narrower than the combo box.
  width = std::max(width, input.ComboWidth);
  return {width, height};
}
