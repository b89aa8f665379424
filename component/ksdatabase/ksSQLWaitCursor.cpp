#include "component/ksdatabase/ksSQLWaitCursor.h"

#include "runtime/ksGuiHooks.h"
#include "runtime/ksThreads.h"

namespace {

// Touched on the main thread only.
int Level = 0;
int OldCursor = crDefault;

int ScreenCursor() { return GuiHooks().ScreenCursor ? GuiHooks().ScreenCursor() : crDefault; }

void SetScreenCursor(int cursor) {
  if (GuiHooks().SetScreenCursor) GuiHooks().SetScreenCursor(cursor);
}

}  // namespace

void SQLWaitCursor() {
  if (!IsMainThread()) return;
  if (++Level != 1) return;
  OldCursor = ScreenCursor();
  if (OldCursor != crHourGlass) SetScreenCursor(crSQLWait);
}

void SQLRestoreCursor() {
  if (!IsMainThread() || Level == 0) return;
  // Only the default cursor is put back: a cursor some other code set
  // meanwhile (or saved) is left to that code.
  if (--Level == 0 && OldCursor == crDefault) SetScreenCursor(crDefault);
}

int SQLWaitCursorLevel() { return Level; }
