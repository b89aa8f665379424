// Where a caption label sits beside its control: pure functions of the
// control's bounds, the label's size, the side and the spacing. Halving is
// integer division toward zero, so a label one pixel taller than its
// control stays at the control's top.
#pragma once

#include "platform/rtl/Types.h"

enum TkscxLabelPosition : Byte { lpoAbove = 0, lpoBelow = 1, lpoLeft = 2, lpoRight = 3 };
enum TkscxComponentSize : Byte { csSmall = 0, csNormal = 1, csLarge = 2 };

struct TksBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TksPoint {
  int X = 0, Y = 0;
  bool operator==(const TksPoint&) const = default;
};

// A helper's caption label: one pixel in from the control's left above and
// below, the spacing away on every side.
TksPoint EditLabelPlace(TkscxLabelPosition position, int spacing, const TksBounds& control, int labelWidth,
                        int labelHeight);
// A combo's bound label: three pixels in and two pixels away above and
// below (the spacing is not used there), the spacing away left and right.
TksPoint BoundLabelPlace(TkscxLabelPosition position, int spacing, const TksBounds& control, int labelWidth,
                         int labelHeight);
