/*
 * Keeps one hook table per process, built on first call, and raises the no-display error.
 */
#include "runtime/ksGuiHooks.h"

#include "platform/rtl/Strings.h"

TksGuiHooks& GuiHooks() {
  static TksGuiHooks hooks;
  return hooks;
}

void RaiseNoDisplay(const char* operation) {
  throw EksNoDisplay(Utf8ToString(operation) + u" needs a display, and none is installed");
}
