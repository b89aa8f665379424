// The fonts of a PDF export: each cell font mapped to a standard PDF font
// name and character set, with what a font object needs of the font's file
// (its widths, cap height and program), found through fontconfig and read
// with FreeType.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportGraphics.h"

// A font file opened for drawing by glyph number: the glyph and width of
// each character drawn, numbered in the order first drawn.
class TPDFGlyphFace;

struct TPDFFont {
  String RefIndex;  // object number of the font object
  String BaseFont;
  String FontName;  // the full name: base font and character-set ending
  String Name;      // the source font's name
  Byte CharSet = 0;
  TFontStyles Style = 0;
  bool IsTrueType = false;
  bool IsEmbeddable = false;
  Integer Flags = 32;
  // From the font's file: the file, the first and last character and the
  // width of each (in 1/1000 of the size), the cap height.
  String FileName;
  Integer FirstChar = 32, LastChar = 255;
  std::vector<Integer> Widths;
  Integer CapHeight = 700;
  Integer Weight = 400;
  // The codes the document draws in this font: only their glyphs are
  // embedded.
  std::bitset<256> UsedCodes;
  // A composite font (Type0, two-byte codes): draws every character its
  // file has, for texts the code page cannot hold. Its codes are the
  // numbers `GlyphCode` gives.
  bool Composite = false;
  std::shared_ptr<TPDFGlyphFace> Glyphs;
  // The font's box and heights above and below the base line, as its file
  // gives them (composite fonts).
  Integer BBox[4] = {0, 0, 0, 0};
  Integer Ascent = 1000, Descent = -250;
};

// One glyph of a composite font: its code in the document (from 1), its
// number in the font's file, its width (1/1000 of the size) and the
// character it was drawn for.
struct TPDFGlyph {
  Word Glyph = 0;
  Integer Width = 0;
  char32_t Char = 0;
};

class TPDFFonts {
 public:
  // The font file for a cell font; fontconfig's best match unless a caller
  // (a test) sets its own. Empty when none is found.
  static std::function<String(const TFont& font)> FontFileLocator;

  // The character set a font's is written in: the default set (1) becomes
  // the one of the ANSI code page.
  static Byte CharSetOf(const TFont& font);
  // The standard PDF name for a font: "Helvetica-BoldOblique", "Times-Roman", ...
  static String FontFamily(const TFont& font, Byte charSet);
  // The base name with its character set's ending ("-EastEurope", ...).
  static String GetFontName(const String& baseFont, Byte charSet);
  // One of the fonts every PDF viewer has, in its own encoding.
  static bool IsStandard(const TPDFFont& font);
  static String EncodingName(const TPDFFont& font);
  // "/Differences [...]" of a character set against WinAnsiEncoding, empty
  // for a set without differences.
  static std::string Differences(Byte charSet);

  // The entry for a cell font: an existing one of the same base font,
  // character set, font name, weight and slant, or a new one with the
  // object number `nextRef` gives.
  // Returns its position.
  Integer FontFromTable(const TFont& font, const std::function<String()>& nextRef);
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  const TPDFFont& operator[](Integer index) const { return *FItems[static_cast<size_t>(index)]; }
  void Clear() {
    FItems.clear();
    FNoComposite.clear();
  }

  // The composite font for a cell font, drawn from the same font file as
  // its entry; -1 when it has none: no file, not a TrueType font with
  // outlines, or one its licence keeps from being embedded.
  Integer CompositeFromTable(const TFont& font, const std::function<String()>& nextRef);
  // The two-byte code of a character in the composite font at `index`; 0
  // when its file has no glyph for it.
  Word GlyphCode(Integer index, char32_t c);
  // The glyphs drawn in a composite font, the one of code k at k - 1.
  static const std::vector<TPDFGlyph>& GlyphsOf(const TPDFFont& font);
  // The font's file cut down to the glyphs drawn in it, each at the number
  // of its code; the whole file when it cannot be cut (`subset` false: the
  // codes then stand for the file's glyph numbers of `GlyphsOf`).
  static std::string CompositeProgram(const TPDFFont& font, bool* subset);

  // Notes the codes of a text drawn in the font at `index`.
  void MarkUsed(Integer index, std::string_view codes);

  // The program embedded for a font: its file cut down to the glyphs of the
  // codes used; the whole file when it cannot be cut, empty when it cannot
  // be read.
  // `subset` tells which of the two it is.
  static std::string FontProgram(const TPDFFont& font, bool* subset = nullptr);
  // The name of an embedded font: a tag that differs with the glyphs
  // embedded, "+" and the font's name, as a cut-down font is named.
  static String SubsetName(const TPDFFont& font, const String& name);

 private:
  std::vector<std::unique_ptr<TPDFFont>> FItems;
  // Cell fonts found to have no composite font: their name and face.
  std::vector<std::pair<String, TFontStyles>> FNoComposite;
};
