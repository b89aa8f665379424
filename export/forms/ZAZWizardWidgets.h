// Small widgets and conversions the export wizard's form files share.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <functional>

#include "export/ExportGraphics.h"
#include "platform/gui/QtStrings.h"

inline QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// A widget that paints through a function: the layout preview, the side
// strip and the orientation picture.
class TPaintBox : public QWidget {
 public:
  std::function<void(QPainter&, const QRect&)> OnPaint;
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (OnPaint) OnPaint(painter, rect());
  }
};

// A combo box that tells when its list is about to drop down.
class TDropDownCombo : public QComboBox {
 public:
  std::function<void()> OnDropDown;
  using QComboBox::QComboBox;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// A colour list's item: a framed swatch of the colour.
inline QIcon Swatch(TColor color) {
  QPixmap pixmap(40, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(ToQColor(color));
  painter.drawRect(1, 1, 37, 11);
  return QIcon(pixmap);
}
