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
  void Clear() { FItems.clear(); }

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
};
