// One fuzz input: the bytes are a font file to embed in a PDF export, cut
// down to a few glyphs. A clear error (EReadError) is a correct outcome;
// anything else escapes and counts as a fault. A font that is cut must cut
// again: the result is itself a font the same routine reads. The fuzz
// target and the corpus replay test share this path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/writers/TrueTypeSubset.h"
#include "platform/rtl/Exceptions.h"

// "" when the input is handled soundly, else what went wrong.
inline std::string CheckTrueTypeSubsetInput(std::string_view data) {
  // Characters and glyph numbers of every kind: low, high and past any font.
  const std::vector<TGlyphOfChar> glyphs = {{u'A', 1}, {u'B', 2}, {u'e', 3}, {0x17D, 40}, {0xFFFF, 5}, {u'x', 65535}};
  std::string subset;
  try {
    subset = SubsetTrueTypeFont(std::span<const Byte>(reinterpret_cast<const Byte*>(data.data()), data.size()), glyphs);
  } catch (const EReadError&) {
    return "";
  }
  try {
    const std::vector<TGlyphOfChar> again = {{u'A', 1}, {u'B', 2}};
    SubsetTrueTypeFont(std::span<const Byte>(reinterpret_cast<const Byte*>(subset.data()), subset.size()), again);
  } catch (const EReadError&) {
    return "a cut font cannot be cut again";
  }
  return "";
}
