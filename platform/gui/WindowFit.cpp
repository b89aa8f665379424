/*
 * Shrinks a window to its screen's available area less its frame, then clamps its position so the
 * whole frame lies inside that area.
 */
#include "platform/gui/WindowFit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

void FitIntoScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // Before the window manager framed the window its frame is unknown: allow
  // for a title bar.
  QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                 window->geometry().top() - window->frameGeometry().top(),
                 window->frameGeometry().right() - window->geometry().right(),
                 window->frameGeometry().bottom() - window->geometry().bottom());
  if (frame.isNull()) frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (room.width() <= 0 || room.height() <= 0) return;
  const QSize fitted = window->size().boundedTo(room);
  if (fitted != window->size()) {
    // The minimum size is lowered first, because resize cannot go below it.
    window->setMinimumSize(window->minimumSize().boundedTo(fitted));
    window->resize(fitted);
  }
  // A window's position is its frame's.
  const int x = std::clamp(window->x(), area.left(), area.right() + 1 - fitted.width() - frame.left() - frame.right());
  const int y = std::clamp(window->y(), area.top(), area.bottom() + 1 - fitted.height() - frame.top() - frame.bottom());
  if (x != window->x() || y != window->y()) window->move(x, y);
}
