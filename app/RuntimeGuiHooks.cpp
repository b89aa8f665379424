#include "app/RuntimeGuiHooks.h"

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include "platform/gui/QtStrings.h"
#include "runtime/ksGuiHooks.h"

namespace {

QFont ToQFont(const TksFont& font) {
  QFont result(font.Name.empty() ? QFont().family() : ToQString(font.Name));
  if (font.Size > 0) result.setPointSize(font.Size);
  result.setBold(font.Bold);
  result.setItalic(font.Italic);
  return result;
}

// The screen cursors the runtime names, as Qt's shapes.
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crHourGlass = -11;
constexpr int crSQLWait = -17;

int ScreenCursorOf(const QCursor* cursor) {
  if (cursor == nullptr) return crDefault;
  switch (cursor->shape()) {
    case Qt::WaitCursor: return crHourGlass;
    case Qt::BusyCursor: return crSQLWait;
    default: return crArrow;  // another's override, not one to restore
  }
}

Qt::CursorShape ShapeOf(int cursor) {
  switch (cursor) {
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
  }
}

// Whether the override on top of Qt's stack is the one set here: the
// screen cursor is one value, so it takes one level and gives back only its own.
bool OwnOverride = false;

}  // namespace

void InstallRuntimeGuiHooks() {
  TksGuiHooks& hooks = GuiHooks();
  hooks.TextWidth = [](const String& text, const TksFont& font) {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQString(text));
  };
  // The line height of the font, as a canvas measures any text.
  hooks.TextHeight = [](const String&, const TksFont& font) { return QFontMetrics(ToQFont(font)).height(); };
  // The screen cursor is the application's override cursor.
  hooks.ScreenCursor = [] { return qGuiApp != nullptr ? ScreenCursorOf(QGuiApplication::overrideCursor()) : crDefault; };
  hooks.SetScreenCursor = [](int cursor) {
    if (qGuiApp == nullptr) return;
    if (cursor == crDefault) {
      if (OwnOverride) QGuiApplication::restoreOverrideCursor();
      OwnOverride = false;
    } else if (OwnOverride) {
      QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    } else {
      QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
      OwnOverride = true;
    }
  };
}
