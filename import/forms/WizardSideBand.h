// The wizard's left-hand column: an orange band with the form's title, or
// the picture a host gives in its place.
#pragma once

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

class TWizardSideBand : public QWidget {
 public:
  static constexpr int BandWidth = 34, WidestPicture = 200;
  explicit TWizardSideBand(QWidget* parent) : QWidget(parent) { setFixedWidth(BandWidth); }
  // A host's picture takes the band's place, as wide as it is (within
  // bounds); none brings the band back.
  void SetPicture(const QPixmap& picture) {
    FPicture = picture;
    setFixedWidth(picture.isNull() ? BandWidth : std::clamp(picture.width(), BandWidth, WidestPicture));
    update();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(255, 148, 0));
    gradient.setColorAt(1, QColor(255, 104, 1));
    painter.fillRect(rect(), gradient);
    if (!FPicture.isNull()) {
      painter.drawPixmap(0, 0, FPicture.width() > width() ? FPicture.scaledToWidth(width(), Qt::SmoothTransformation)
                                                          : FPicture);
      return;
    }
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(Qt::white);
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("  ") + window()->windowTitle().toUpper());
  }

 private:
  QPixmap FPicture;
};
