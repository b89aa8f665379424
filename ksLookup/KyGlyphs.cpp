/*
 * Builds the lookup's button icons in code. KyGlyph hands the glyph to Draw, which paints it
 * antialiased onto a transparent 16 by 16 pixmap and wraps the result in a QIcon, so no image
 * files are needed.
 */
#include "ksLookup/KyGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(TKyGlyph glyph) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x40, 0x40, 0x40);
  switch (glyph) {
    case kgControlButton:
      // Three lines with a knob each: settings.
      p.setPen(QPen(ink, 1.2));
      for (int i = 0; i < 3; ++i) {
        // The lines sit at y 4, 8 and 12. The middle knob is on the right (x 10) and the outer two
        // are on the left (x 5), so the lines read as sliders.
        const double y = 4 + i * 4;
        p.drawLine(QPointF(2, y), QPointF(14, y));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(i == 1 ? 10 : 5, y), 1.8, 1.8);
      }
      break;
    case kgFetchStopButton: {
      // A red octagon with a white bar: the list was cut short.
      QPainterPath path;
      // The octagon's eight corners, in order around the 1..15 box. Each square corner is cut 4
      // pixels along both edges; for example, (1,1) becomes (5,1) and (1,5).
      const double c[8][2] = {{5, 1}, {11, 1}, {15, 5}, {15, 11}, {11, 15}, {5, 15}, {1, 11}, {1, 5}};
      path.moveTo(c[0][0], c[0][1]);
      for (int i = 1; i < 8; ++i) path.lineTo(c[i][0], c[i][1]);
      path.closeSubpath();
      p.fillPath(path, QColor(0xC8, 0x28, 0x28));
      p.fillRect(QRectF(4, 7, 8, 2), Qt::white);
      break;
    }
    case kgCustomButton: {
      // A funnel: the filter dialog.
      QPainterPath path;
      path.moveTo(2, 3);
      path.lineTo(14, 3);
      path.lineTo(9.5, 8.5);
      path.lineTo(9.5, 13.5);
      path.lineTo(6.5, 12);
      path.lineTo(6.5, 8.5);
      path.closeSubpath();
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(0xF2, 0xC9, 0x4C));
      p.drawPath(path);
      break;
    }
  }
  return pixmap;
}

}  // namespace

QIcon KyGlyph(TKyGlyph glyph) { return QIcon(Draw(glyph)); }
