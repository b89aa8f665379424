// What the runtime library asks of the display: forms, font metrics and
// window images. The runtime links no widgets, so the GUI fills this table
// at start-up; without it (a run with no display) each question gets the
// neutral answer said beside it, or a clear error where no answer can be
// neutral.
#pragma once

#include <functional>

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

struct TksBitmap;

RTL_DECLARE_EXCEPTION(EksNoDisplay, Exception)

// The font a text is measured with.
struct TksFont {
  String Name;
  int Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
};

struct TksGuiHooks {
  // Whether the component is a form; unset: none is.
  std::function<bool(const TComponent* component)> IsForm;
  // The application's main form; unset: none.
  std::function<TComponent*()> MainForm;
  // The control's parent control; unset: none.
  std::function<TComponent*(const TComponent* control)> Parent;
  // Pixels of the text drawn with the font; unset: 0.
  std::function<int(const String& text, const TksFont& font)> TextWidth;
  std::function<int(const String& text, const TksFont& font)> TextHeight;
  // The control's window image, 24-bit; unset: raises EksNoDisplay.
  std::function<TksBitmap(TComponent* control)> CaptureControl;
  // Window operations on a control; unset: raise EksNoDisplay.
  std::function<void(TComponent* control)> DragControlWithMouse;
  std::function<void(TComponent* form)> FormTitleBarHide;
  std::function<void(TComponent* control)> UnparentWinControls;
  // The screen's cursor (crDefault 0, crHourGlass -11, crSQLWait -17);
  // unset: the default cursor, and setting it does nothing.
  std::function<int()> ScreenCursor;
  std::function<void(int cursor)> SetScreenCursor;
};

// The process's table; the GUI assigns its members once while it starts.
TksGuiHooks& GuiHooks();

// Raises EksNoDisplay naming the operation that needs a display.
[[noreturn]] void RaiseNoDisplay(const char* operation);
