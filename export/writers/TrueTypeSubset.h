// A TrueType font cut down to the glyphs a document draws, for embedding:
// the whole program of a font of some thousand glyphs would otherwise go
// into every document, however few characters it shows.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// A character and the glyph the font draws it with.
struct TGlyphOfChar {
  char16_t Char = 0;
  Word Glyph = 0;
};

// The font program of `font` (a TrueType file, or the first font of a
// collection) holding glyph 0, the given glyphs and the parts of the
// composite ones, numbered anew in that order, with a character map from
// the given characters to them; the hinting tables are kept. A glyph number
// the font does not have is left out. Raises EReadError for a file that is
// not a TrueType font with outlines, or whose tables do not fit it.
std::string SubsetTrueTypeFont(std::span<const Byte> font, const std::vector<TGlyphOfChar>& glyphs);
