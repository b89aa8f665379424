#include "controls/ksLookupGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 16-unit square and scaled to the pixmap's size.
QPixmap DrawLookupImage(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 16.0, size / 16.0);
  // Three lines of a list behind the glass.
  painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.2, Qt::SolidLine, Qt::RoundCap));
  for (const double y : {3.0, 6.0, 9.0}) painter.drawLine(QPointF(1.5, y), QPointF(8.0, y));
  // The glass: a light lens with a dark rim and a handle to the lower right.
  painter.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.6));
  painter.setBrush(QColor(0xDC, 0xEB, 0xFA, 0xE0));
  painter.drawEllipse(QPointF(9.5, 7.5), 3.6, 3.6);
  painter.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 2.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(12.2, 10.2), QPointF(14.6, 12.6));
  return pixmap;
}

}  // namespace

QIcon LookupImageGlyph() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) icon.addPixmap(DrawLookupImage(size));
  return icon;
}
