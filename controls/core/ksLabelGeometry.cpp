/*
 * Places a caption label's top-left corner from the control's bounds and the label's size. The two
 * public functions differ only above and below the control, and both use one helper for the left
 * and right sides.
 */
#include "controls/core/ksLabelGeometry.h"

namespace {

// Left and right of the control, centred on its height.
TksPoint Beside(TkscxLabelPosition position, int spacing, const TksBounds& control, int labelWidth, int labelHeight) {
  // Example: a control at top 10 and 21 high with a label 13 high gives 10 + (21 - 13) / 2 = 14.
  const int top = control.Top + (control.Height - labelHeight) / 2;
  // The label ends the spacing before the control: a left of 100, a label 40 wide and a spacing of
  // 4 give X = 56.
  if (position == lpoLeft) return {control.Left - labelWidth - spacing, top};
  // Any position other than lpoLeft lands here, so it places the label to the right of the
  // control.
  return {control.Left + control.Width + spacing, top};
}

}  // namespace

TksPoint EditLabelPlace(TkscxLabelPosition position, int spacing, const TksBounds& control, int labelWidth,
                        int labelHeight) {
  switch (position) {
    case lpoAbove:
      return {control.Left + 1, control.Top - labelHeight - spacing};
    case lpoBelow:
      return {control.Left + 1, control.Top + control.Height + spacing};
    default:
      return Beside(position, spacing, control, labelWidth, labelHeight);
  }
}

TksPoint BoundLabelPlace(TkscxLabelPosition position, int spacing, const TksBounds& control, int labelWidth,
                         int labelHeight) {
  switch (position) {
    case lpoAbove:
      return {control.Left + 3, control.Top - labelHeight - 2};
    case lpoBelow:
      return {control.Left + 3, control.Top + control.Height + 2};
    default:
      return Beside(position, spacing, control, labelWidth, labelHeight);
  }
}
