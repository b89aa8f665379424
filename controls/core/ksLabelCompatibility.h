// What a light label does with a property stored by the heavier editor
// label it stands in for: the few it can show are read into its own
// properties, every other known name is read and dropped. Nothing of these
// names is ever written back.
#pragma once

#include "platform/rtl/Types.h"

enum TksStoredLabelProperty : Byte {
  slpUnknown,    // not a name of the heavier label: the label's own reader decides
  slpSkipped,    // known, read and dropped
  slpColor,
  slpFontColor,
  slpFontHeight,
  slpFontStyle,
  slpAlignment,  // horizontal alignment
  slpWordWrap,
};

// The role of a stored name; names compare without regard to case. The
// styles "Style", "StyleDisabled", "StyleFocused" and "StyleHot" (each also
// after "EditLabel.") all feed the label's one look, so the last stored wins.
TksStoredLabelProperty ClassifyStoredLabelProperty(StringView name);
