// The shift-state bits of a Qt modifier set.
#pragma once

#include <Qt>

#include "platform/rtl/ShiftState.h"

inline TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState state = 0;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  return state;
}
