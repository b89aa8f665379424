#include "app/RuntimeGuiHooks.h"

#include <QFont>
#include <QFontMetrics>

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

}  // namespace

void InstallRuntimeGuiHooks() {
  TksGuiHooks& hooks = GuiHooks();
  hooks.TextWidth = [](const String& text, const TksFont& font) {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQString(text));
  };
  // The line height of the font, as a canvas measures any text.
  hooks.TextHeight = [](const String&, const TksFont& font) { return QFontMetrics(ToQFont(font)).height(); };
}
