// Stored names of the heavier label, as the light label reads them.
#include <gtest/gtest.h>

#include "controls/core/ksLabelCompatibility.h"
#include "platform/rtl/Strings.h"

TEST(LabelCompatibility, ReadsWhatItCanShowAndSkipsTheRest) {
  struct Case {
    const char16_t* Name;
    TksStoredLabelProperty Role;
  };
  // Names match without regard to case and may start with "EditLabel.". Style, StyleHot,
  // StyleDisabled and StyleFocused give colour and font roles, while StyleOther is unknown. Font
  // name, skin, angle, anchors and layout are recognised but skipped, yet "EditLabel.AnchorX" is
  // unknown.
  for (const Case& c : std::vector<Case>{{u"Style.Color", slpColor},
                                         {u"StyleHot.Font.Color", slpFontColor},
                                         {u"EditLabel.StyleDisabled.Font.Height", slpFontHeight},
                                         {u"stylefocused.font.style", slpFontStyle},
                                         {u"Style.Font.Name", slpSkipped},
                                         {u"Style.LookAndFeel.SkinName", slpSkipped},
                                         {u"Properties.Alignment.Horz", slpAlignment},
                                         {u"EditLabel.Properties.WordWrap", slpWordWrap},
                                         {u"Properties.Angle", slpSkipped},
                                         {u"AnchorX", slpSkipped},
                                         {u"Layout", slpSkipped},
                                         {u"Caption", slpUnknown},
                                         {u"StyleOther.Color", slpUnknown},
                                         {u"EditLabel.AnchorX", slpUnknown}}) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    // Each name maps to one role, and slpSkipped is kept apart from slpUnknown, so a known but
    // unshown property differs from a foreign one.
    EXPECT_EQ(ClassifyStoredLabelProperty(c.Name), c.Role);
  }
}
