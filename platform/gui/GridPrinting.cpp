#include "platform/gui/GridPrinting.h"

#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"

TdxComponentPrinter::TdxComponentPrinter(QObject* owner)
    : QObject(owner), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

TdxComponentPrinter::~TdxComponentPrinter() = default;

TdxGridReportLink::TdxGridReportLink(QObject* owner) : QObject(owner) {}

void TdxGridReportLink::Preview(bool modal) {
  if (FComponent == nullptr || FPrinter == nullptr) return;
  QPrinter& printer = FPrinter->Printer();
  printer.setPageSize(QPageSize(QPageSize::id(FPrinterPage.PaperSize)));
  QPrintPreviewDialog dialog(&printer, FComponent->window());
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(*p); });
  if (modal) {
    dialog.exec();
  } else {
    dialog.show();
  }
}

namespace {

struct PrintColumn {
  int Index;  // the grid column's
  QString Caption;
  int Width;
  Qt::Alignment Alignment;
};

}  // namespace

void TdxGridReportLink::Print(QPrinter& printer) {
  if (FComponent == nullptr || FComponent->Level()->GridView() == nullptr) return;
  TcxGridDBTableView* view = FComponent->Level()->GridView();
  TcxGridDataController* controller = view->DataController();
  QPainter painter;
  if (!painter.begin(&printer)) return;
  QFont font = view->Site()->font();
  painter.setFont(font);
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  // Screen pixels of the grid become printer pixels at the screen's ratio,
  // narrowed as a whole when the columns are wider than the page.
  const double screenToPrinter = printer.resolution() / 96.0;
  // The columns the grid shows, in its order: one the user hid is not printed.
  std::vector<PrintColumn> columns;
  double total = 0;
  for (const int c : view->ShownColumns()) {
    const int width = view->Columns(c)->Width();
    const QVariant align = controller->data(controller->index(0, c), Qt::TextAlignmentRole);
    columns.push_back({c, controller->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), width,
                       align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter});
    total += width * screenToPrinter;
  }
  const double scale = total > page.width() ? page.width() / total : 1.0;
  const double rowHeight = painter.fontMetrics().height() * 1.4;
  const double padding = rowHeight * 0.2;
  const int rows = controller->rowCount();

  // A Boolean cell prints the check box the grid shows for it: a box,
  // ticked when the value is true (empty for false and for null, as on
  // screen). The room it takes is returned.
  auto drawCheck = [&](const QRectF& cell, bool checked) {
    const double side = std::min(painter.fontMetrics().ascent() * 1.0, cell.height() - 2 * padding);
    const QRectF box(cell.left() + padding, cell.center().y() - side / 2, side, side);
    painter.drawRect(box);
    if (checked) {
      const QPen frame = painter.pen();
      painter.setPen(QPen(Qt::black, side * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF tick[] = {box.topLeft() + QPointF(side * 0.2, side * 0.52),
                              box.topLeft() + QPointF(side * 0.42, side * 0.74),
                              box.topLeft() + QPointF(side * 0.8, side * 0.26)};
      painter.drawPolyline(tick, 3);
      painter.setPen(frame);
    }
    return side + padding;
  };
  double y = 0;
  // checkOf gives a cell's check state, invalid for a cell without a box.
  auto drawRow = [&](auto&& textOf, auto&& checkOf, bool header) {
    double x = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      const double w = columns[c].Width * screenToPrinter * scale;
      const QRectF cell(x, y, w, rowHeight);
      if (header) painter.fillRect(cell, QColor(0xE0, 0xE0, 0xE0));
      painter.drawRect(cell);
      QRectF textRect = cell.adjusted(padding, 0, -padding, 0);
      if (const QVariant check = checkOf(columns[c].Index); check.isValid())
        textRect.setLeft(textRect.left() + drawCheck(cell, check.toInt() == Qt::Checked));
      const Qt::Alignment alignment = header ? Qt::AlignLeft | Qt::AlignVCenter : columns[c].Alignment;
      painter.drawText(textRect, static_cast<int>(alignment | Qt::AlignVCenter),
                       painter.fontMetrics().elidedText(textOf(c), Qt::ElideRight,
                                                        static_cast<int>(std::max(0.0, textRect.width()))));
      x += w;
    }
    y += rowHeight;
  };
  auto drawHeader = [&] {
    drawRow([&](size_t c) { return columns[c].Caption; }, [](int) { return QVariant(); }, true);
  };

  painter.setPen(QPen(Qt::black, 0));
  drawHeader();
  // As the grid shows it: a lookup column prints its names, not its keys,
  // found for every row at once as the export finds them.
  std::vector<int> indices;
  for (const PrintColumn& column : columns) indices.push_back(column.Index);
  const std::vector<std::optional<TcxGridDataController::TShownTexts>> shown =
      controller->ShownTextsOfColumns(indices);
  auto textOf = [&](int r, size_t c) {
    if (const auto& texts = shown[c]) {
      const Variant value = controller->CellValue(r, columns[c].Index);
      if (value.IsNull() || value.IsEmpty()) return QString();
      if (const auto found = texts->find(VarToStr(value)); found != texts->end()) return ToQString(found->second);
    }
    return controller->CellDisplayText(r, columns[c].Index);
  };
  for (int r = 0; r < rows; ++r) {
    if (y + rowHeight > page.height()) {
      printer.newPage();
      y = 0;
      drawHeader();
    }
    drawRow([&](size_t c) { return textOf(r, c); },
            [&](int c) { return controller->data(controller->index(r, c), Qt::CheckStateRole); }, false);
  }
  painter.end();
}
