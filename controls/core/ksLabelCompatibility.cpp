/*
 * Decides what a light label does with one stored property name of the heavier label by comparing
 * it, without regard to case, against built candidates in a fixed order. The three bare names come
 * first, then each style name with each style suffix, then the property paths, with the style and
 * property rounds run first without a prefix and then after "EditLabel.". The first match returns
 * the role stored beside its text in one of two tables, and a name that matches nothing gives
 * slpUnknown.
 */
#include "controls/core/ksLabelCompatibility.h"

#include <array>

#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// A name ending and the role that a match gives it.
struct Suffix {
  const char16_t* Text;
  TksStoredLabelProperty Role;
};

// Suffixes tried after each of the four style names. Only the colour, font colour, font height and
// font style endings carry a role; all the others are read and dropped.
constexpr std::array<Suffix, 31> StyleSuffixes{{
    {u".AssignedValues", slpSkipped},  {u".BorderColor", slpSkipped},
    {u".BorderStyle", slpSkipped},     {u".ButtonStyle", slpSkipped},
    {u".ButtonTransparency", slpSkipped}, {u".IsFontAssigned", slpSkipped},
    {u".Color", slpColor},             {u".Edges", slpSkipped},
    {u".Font.Charset", slpSkipped},    {u".Font.Color", slpFontColor},
    {u".Font.Height", slpFontHeight},  {u".Font.Name", slpSkipped},
    {u".Font.Orientation", slpSkipped}, {u".Font.Pitch", slpSkipped},
    {u".Font.Size", slpSkipped},       {u".Font.Style", slpFontStyle},
    {u".Font.Quality", slpSkipped},    {u".Gradient", slpSkipped},
    {u".GradientDirection", slpSkipped}, {u".HotTrack", slpSkipped},
    {u".LookAndFeel.AssignedValues", slpSkipped}, {u".LookAndFeel.Kind", slpSkipped},
    {u".LookAndFeel.NativeStyle", slpSkipped}, {u".LookAndFeel.SkinName", slpSkipped},
    {u".PopupBorderStyle", slpSkipped}, {u".Shadow", slpSkipped},
    {u".StyleController", slpSkipped}, {u".TextColor", slpSkipped},
    {u".TextStyle", slpSkipped},       {u".ShadowedColor", slpSkipped},
    {u".TransparentBorder", slpSkipped},
}};

// The label's own settings under "Properties.". Only horizontal alignment and word wrap carry a
// role.
constexpr std::array<Suffix, 15> PropertyNames{{
    {u"Properties.Alignment.Horz", slpAlignment}, {u"Properties.WordWrap", slpWordWrap},
    {u"Properties.Alignment.Vert", slpSkipped},   {u"Properties.Angle", slpSkipped},
    {u"Properties.Depth", slpSkipped},            {u"Properties.Glyph", slpSkipped},
    {u"Properties.LabelEffect", slpSkipped},      {u"Properties.LabelStyle", slpSkipped},
    {u"Properties.LineOptions", slpSkipped},      {u"Properties.Orientation", slpSkipped},
    {u"Properties.PenWidth", slpSkipped},         {u"Properties.ShadowedColor", slpSkipped},
    {u"Properties.ShowAccelChar", slpSkipped},    {u"Properties.ShowEndEllipsis", slpSkipped},
    {u"Properties.Transparent", slpSkipped},
}};

}  // namespace

TksStoredLabelProperty ClassifyStoredLabelProperty(StringView name) {
  // These three match only as whole names, never after "EditLabel." or a style.
  for (const char16_t* skipped : {u"AnchorX", u"AnchorY", u"Layout"}) {
    if (AnsiSameText(name, skipped)) return slpSkipped;
  }
  // The empty prefix is tried first, so both "Style.Color" and "EditLabel.Style.Color" give
  // slpColor.
  for (const char16_t* prefix : {u"", u"EditLabel."}) {
    const String p(prefix);
    for (const char16_t* style : {u"Style", u"StyleDisabled", u"StyleFocused", u"StyleHot"}) {
      for (const Suffix& suffix : StyleSuffixes) {
        // For example, "Style" + ".Font.Height" builds "Style.Font.Height", so a stored
        // "STYLEHOT.FONT.HEIGHT" also matches, through the "StyleHot" round.
        if (AnsiSameText(name, p + style + suffix.Text)) return suffix.Role;
      }
    }
    for (const Suffix& property : PropertyNames) {
      if (AnsiSameText(name, p + property.Text)) return property.Role;
    }
  }
  // Any other name, such as "Caption", is left to the label's own reader.
  return slpUnknown;
}
