// The SQL wait cursor shown while statements run: nested calls change the
// screen's cursor once, and only the outermost restore puts it back. Both
// act on the main thread only, through the runtime's GUI hooks.
#pragma once

inline constexpr int crDefault = 0;
inline constexpr int crHourGlass = -11;
inline constexpr int crSQLWait = -17;

void SQLWaitCursor();
void SQLRestoreCursor();
// The depth of SQLWaitCursor calls not yet restored.
int SQLWaitCursorLevel();

// Shows the SQL wait cursor for its life when active, restored on every
// way out.
class TSQLWaitCursorScope {
 public:
  explicit TSQLWaitCursorScope(bool active) : FActive(active) {
    if (FActive) SQLWaitCursor();
  }
  ~TSQLWaitCursorScope() {
    if (FActive) SQLRestoreCursor();
  }
  TSQLWaitCursorScope(const TSQLWaitCursorScope&) = delete;
  TSQLWaitCursorScope& operator=(const TSQLWaitCursorScope&) = delete;

 private:
  bool FActive;
};
