/*
 * Holds the process-wide display hooks and sends messages to the installed hook, or as UTF-8 to
 * standard error without one.
 */
#include "export/ExportProgress.h"

#include <cstdio>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

TExportDisplay& ExportDisplay() {
  static TExportDisplay display;
  return display;
}

void ShowExportMessage(const String& text, TExportMessageKind kind) {
  const TExportDisplay& display = ExportDisplay();
  if (display.ShowMessage) return display.ShowMessage(text, kind);
  std::fprintf(stderr, "%s\n", StringToUtf8(text).c_str());
}

