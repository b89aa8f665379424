/*
 * Maps each cell font of a PDF export to a font entry and produces what that entry's PDF objects
 * need. FontFromTable and CompositeFromTable look up or add entries, reusing one of the same name
 * and face; a new entry gets its file from FontFileLocator (fontconfig by default) and its metrics
 * from FreeType. A single-byte entry measures one width per code through its character set's code
 * page, and MarkUsed records the codes drawn so FontProgram keeps only those glyphs. A composite
 * entry keeps a TPDFGlyphFace open that numbers each new character as GlyphCode asks, and
 * CompositeProgram cuts the file to those glyphs. Programs and subset names depend on what was
 * drawn, so they are taken after all cells are written.
 */
#include "export/writers/PdfFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "export/writers/TrueTypeSubset.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// The Windows code page of a character set; 0 for none.
int CodePageOfCharSet(Byte charSet) {
  // Character sets without a single-byte code page here give 0, and callers then treat each code
  // as the character of the same number.
  switch (charSet) {
    case 0: return 1252;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// The character a code of the code page stands for; 0 for none (a code
// the page leaves undefined comes back as a control character).
char16_t CharOfCode(int codePage, Byte code) {
  // The code is converted as a one-byte text, so a multi-character or empty result also counts as
  // no character.
  const String text = CodePageToString(std::string(1, static_cast<char>(code)), codePage);
  // Replacement characters, SUB and C1 controls are how undefined codes come back, so each of them
  // is reported as 0.
  if (text.size() != 1 || text[0] == 0xFFFD || text[0] == 0x1A || (text[0] >= 0x80 && text[0] < 0xA0)) return 0;
  return text[0];
}

// The glyph names of the Latin Extended-A letters, U+0100 to U+017F.
constexpr const char* kLatinExtendedA[128] = {
    "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
    "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
    "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron",
    "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent",
    "gcommaaccent", "Hcircumflex", "hcircumflex", "Hbar", "hbar", "Itilde", "itilde", "Imacron", "imacron",
    "Ibreve", "ibreve", "Iogonek", "iogonek", "Idotaccent", "dotlessi", "IJ", "ij", "Jcircumflex", "jcircumflex",
    "Kcommaaccent", "kcommaaccent", "kgreenlandic", "Lacute", "lacute", "Lcommaaccent", "lcommaaccent", "Lcaron",
    "lcaron", "Ldot", "ldot", "Lslash", "lslash", "Nacute", "nacute", "Ncommaaccent", "ncommaaccent", "Ncaron",
    "ncaron", "napostrophe", "Eng", "eng", "Omacron", "omacron", "Obreve", "obreve", "Ohungarumlaut",
    "ohungarumlaut", "OE", "oe", "Racute", "racute", "Rcommaaccent", "rcommaaccent", "Rcaron", "rcaron", "Sacute",
    "sacute", "Scircumflex", "scircumflex", "Scedilla", "scedilla", "Scaron", "scaron", "Tcommaaccent",
    "tcommaaccent", "Tcaron", "tcaron", "Tbar", "tbar", "Utilde", "utilde", "Umacron", "umacron", "Ubreve",
    "ubreve", "Uring", "uring", "Uhungarumlaut", "uhungarumlaut", "Uogonek", "uogonek", "Wcircumflex",
    "wcircumflex", "Ycircumflex", "ycircumflex", "Ydieresis", "Zacute", "zacute", "Zdotaccent", "zdotaccent",
    "Zcaron", "zcaron", "longs"};

// The glyph name a PDF reader knows the character by.
std::string GlyphName(char16_t c) {
  // The table is indexed from U+0100, so U+0141 reads entry 0x41, "Lslash".
  if (c >= 0x100 && c < 0x180) return kLatinExtendedA[c - 0x100];
  switch (c) {
    case 0x02C7: return "caron";
    case 0x02D8: return "breve";
    case 0x02D9: return "dotaccent";
    case 0x02DB: return "ogonek";
    case 0x02DD: return "hungarumlaut";
    default: {
      // Eight bytes hold "uni", four hex digits and the terminator, enough for any char16_t;
      // U+0416 gives "uni0416".
      char name[8];
      std::snprintf(name, sizeof name, "uni%04X", static_cast<unsigned>(c));
      return name;
    }
  }
}

// Expects the first argument already upper-cased, as FontFamily passes it, so the match ignores
// case.
bool Contains(const String& upper, StringView part) { return upper.find(part) != String::npos; }

// The closest file fontconfig has for the family, weight and slant, which may belong to another
// family; empty when no configuration loads or the match has no file.
String FontConfigFile(const TFont& font) {
  // A configuration is loaded and destroyed on each call, so nothing fontconfig holds outlives the
  // call.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return String();
  const std::string family = StringToUtf8(font.Name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (font.Style & FontStyleBit(fsBold)) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (font.Style & FontStyleBit(fsItalic)) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The substitution steps fill in the pattern's defaults before matching, as fontconfig's
  // matching expects.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  String file;
  FcChar8* path = nullptr;
  // The path belongs to the match, so it is converted before the match is destroyed on the next
  // line.
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = Utf8ToString(reinterpret_cast<const char*>(path));
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return file;
}

// Fills in what the font's file tells: its kind, licence, widths and heights.
void ReadMetrics(TPDFFont& font) {
  FT_Library library = nullptr;
  // Without a file or a library the entry keeps its defaults: a cap height of 700 and no widths.
  if (font.FileName.empty() || FT_Init_FreeType(&library) != 0) return;
  FT_Face face = nullptr;
  if (FT_New_Face(library, StringToUtf8(font.FileName).c_str(), 0, &face) == 0) {
    const char* format = FT_Get_Font_Format(face);
    // FreeType reports "CFF" for fonts with PostScript outlines, so only fonts with TrueType
    // outlines count.
    font.IsTrueType = format != nullptr && std::string(format) == "TrueType";
    font.IsEmbeddable = (FT_Get_FSType_Flags(face) & FT_FSTYPE_RESTRICTED_LICENSE_EMBEDDING) == 0;
    // Font units are scaled to thousandths of the size: with 2048 units per em, an advance of 1229
    // becomes lround(600.1) = 600.
    const double scale = face->units_per_EM > 0 ? 1000.0 / face->units_per_EM : 1.0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      if (os2->sCapHeight > 0) font.CapHeight = static_cast<Integer>(std::lround(os2->sCapHeight * scale));
      font.Weight = os2->usWeightClass;
    }
    const int codePage = CodePageOfCharSet(font.CharSet);
    // One width is pushed per code from FirstChar to LastChar, 224 with the defaults, so Widths[k]
    // belongs to code FirstChar + k.
    font.Widths.clear();
    for (Integer code = font.FirstChar; code <= font.LastChar; ++code) {
      const char16_t c = codePage != 0 ? CharOfCode(codePage, static_cast<Byte>(code)) : static_cast<char16_t>(code);
      // Glyph 0 is the font's missing glyph, so an undefined code or absent character takes that
      // glyph's width rather than 0.
      const FT_UInt glyph = c != 0 ? FT_Get_Char_Index(face, c) : 0;
      Integer width = 0;
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
        width = static_cast<Integer>(std::lround(face->glyph->metrics.horiAdvance * scale));
      font.Widths.push_back(width);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace

// The face stays open for the run: each new character's glyph and width is
// asked as a cell draws it.
class TPDFGlyphFace {
 public:
  // A failure leaves the library or face null; Face() then returns null and CodeOf gives 0 for
  // every character.
  explicit TPDFGlyphFace(const String& fileName) {
    if (FT_Init_FreeType(&FLibrary) != 0) {
      FLibrary = nullptr;
      return;
    }
    if (FT_New_Face(FLibrary, StringToUtf8(fileName).c_str(), 0, &FFace) != 0) FFace = nullptr;
  }
  ~TPDFGlyphFace() {
    if (FFace != nullptr) FT_Done_Face(FFace);
    if (FLibrary != nullptr) FT_Done_FreeType(FLibrary);
  }
  // The object owns FreeType handles freed in the destructor, so it is shared through shared_ptr
  // rather than copied.
  TPDFGlyphFace(const TPDFGlyphFace&) = delete;
  TPDFGlyphFace& operator=(const TPDFGlyphFace&) = delete;

  FT_Face Face() const { return FFace; }

  // Codes are given from 1 in the order characters first arrive: 'H', 'i', 'H' gives 1, 2, 1.
  Word CodeOf(char32_t c) {
    // Misses are cached as 0 as well, so a character the font lacks is looked up only once.
    if (const auto found = FCodes.find(c); found != FCodes.end()) return found->second;
    Word code = 0;
    const FT_UInt glyph = FFace != nullptr ? FT_Get_Char_Index(FFace, c) : 0;
    // Codes run to 0xFFFF; a text of more distinct characters than that
    // draws the rest as missing. Characters the font draws with one glyph
    // keep codes of their own, so each maps back to itself.
    if (glyph != 0 && glyph <= 0xFFFF && FGlyphs.size() < 0xFFFE) {
      const double scale = FFace->units_per_EM > 0 ? 1000.0 / FFace->units_per_EM : 1.0;
      Integer width = 0;
      if (FT_Load_Glyph(FFace, glyph, FT_LOAD_NO_SCALE) == 0)
        width = static_cast<Integer>(std::lround(FFace->glyph->metrics.horiAdvance * scale));
      FGlyphs.push_back({static_cast<Word>(glyph), width, c});
      // The code is the glyph's position in FGlyphs plus one, the numbering GlyphsOf and
      // CompositeProgram rely on.
      code = static_cast<Word>(FGlyphs.size());
    }
    FCodes.emplace(c, code);
    return code;
  }
  const std::vector<TPDFGlyph>& Glyphs() const { return FGlyphs; }

 private:
  FT_Library FLibrary = nullptr;
  FT_Face FFace = nullptr;
  std::unordered_map<char32_t, Word> FCodes;
  std::vector<TPDFGlyph> FGlyphs;
};

// Static, so a replacement set by a test affects every TPDFFonts until it is reset.
std::function<String(const TFont& font)> TPDFFonts::FontFileLocator = FontConfigFile;

Byte TPDFFonts::CharSetOf(const TFont& font) {
  // Any set other than the default (1) is taken as given.
  if (font.Charset != 1) return font.Charset;
  // Only the listed ANSI code pages have a set; any other falls back to 0.
  switch (AnsiCodePage()) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    default: return 0;
  }
}

// Character sets 128, 129, 134 and 136 take a fixed family name whatever the font; others map by
// the font's name.
String TPDFFonts::FontFamily(const TFont& font, Byte charSet) {
  switch (charSet) {
    case 128: return u"JapanFont";
    case 129: return u"KoreanFont";
    case 134: return u"ChineseSimplifiedFont";
    case 136: return u"ChineseTraditionalFont";
    default: break;
  }
  const bool bold = font.Style & FontStyleBit(fsBold), italic = font.Style & FontStyleBit(fsItalic);
  const String upper = UpperCase(font.Name);
  // A name matching none of the checks stays Times-Roman whatever its weight or slant, so bold
  // Tahoma is plain "Times-Roman".
  String result = u"Times-Roman";
  const auto sans = [&](const String& family) {
    return family + (bold && italic ? u"-BoldOblique" : bold ? u"-Bold" : italic ? u"-Oblique" : u"");
  };
  // The checks run in order and a later match overrides an earlier one: a name with "ARIAL" and
  // "SYMBOL" ends as "Symbol".
  if (Contains(upper, u"ARIAL") || Contains(upper, u"MS SANS SERIF")) result = sans(u"Helvetica");
  if (Contains(upper, u"COURIER")) result = sans(u"Courier");
  if (Contains(upper, u"TIMES"))
    result = String(u"Times-") + (bold && italic ? u"BoldItalic" : bold ? u"Bold" : italic ? u"Italic" : u"Roman");
  if (Contains(upper, u"SYMBOL")) result = u"Symbol";
  if (Contains(upper, u"ZAPFDINGBATS") || Contains(upper, u"WINGDINGS")) result = u"ZapfDingbats";
  return result;
}

// Set 0 keeps the base name, so entries of that set carry the bare standard name.
String TPDFFonts::GetFontName(const String& baseFont, Byte charSet) {
  switch (charSet) {
    case 0: return baseFont;
    case 2: return baseFont + u"-Symbol";
    case 77: return baseFont + u"-MAC";
    case 161: return baseFont + u"-Greek";
    case 162: return baseFont + u"-Turkish";
    case 186: return baseFont + u"-Baltic";
    case 204: return baseFont + u"-Russian";
    case 238: return baseFont + u"-EastEurope";
    case 255: return baseFont + u"-OEM";
    // Unlisted sets end in their number: "JapanFont" in set 128 becomes "JapanFont-128".
    default: return baseFont + u"-" + IntToStr(charSet);
  }
}

bool TPDFFonts::IsStandard(const TPDFFont& font) {
  // The whole name must match, ignoring case, so "Helvetica-Bold" or "Helvetica-Russian" is not
  // standard and gets a font file looked up.
  for (StringView name : {u"Helvetica", u"Courier", u"Times", u"Symbol", u"ZapfDingbats"})
    if (SameText(font.FontName, name)) return true;
  return false;
}

String TPDFFonts::EncodingName(const TPDFFont& font) {
  // This tests the source font's name, not the PDF name, together with set 2.
  if (SameText(font.Name, u"ZapfDingbats") || SameText(font.Name, u"Symbol") || font.CharSet == 2)
    return u"StandardEncoding";
  return font.CharSet == 77 ? u"MacRomanEncoding" : u"WinAnsiEncoding";
}

std::string TPDFFonts::Differences(Byte charSet) {
  const int codePage = CodePageOfCharSet(charSet);
  // Sets without a code page, and the one WinAnsiEncoding already matches, need no differences.
  if (codePage == 0 || codePage == 1252) return std::string();
  std::string out = "/Differences [";
  for (int code = 128; code < 256; ++code) {
    const char16_t c = CharOfCode(codePage, static_cast<Byte>(code));
    // Only codes 128 to 255 are compared, and a code whose character is undefined or equal to the
    // WinAnsi one is left out.
    if (c == 0 || c == CharOfCode(1252, static_cast<Byte>(code))) continue;
    out += "\r\n" + std::to_string(code) + " /" + GlyphName(c);
  }
  return out + "]";
}

Integer TPDFFonts::FontFromTable(const TFont& font, const std::function<String()>& nextRef) {
  const Byte charSet = CharSetOf(font);
  const String baseFont = FontFamily(font, charSet);
  // Several fonts share a base name (a bold Tahoma and a plain one are both
  // "Times-Roman"), but an embedded program draws only its own face: the
  // entry must be of the same font and weight, or a bold title would make
  // every cell after it bold.
  const TFontStyles face = font.Style & (FontStyleBit(fsBold) | FontStyleBit(fsItalic));
  // Composite entries are skipped, so a font drawn both ways keeps two entries.
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TPDFFont& item = *FItems[i];
    if (!item.Composite && item.BaseFont == baseFont && item.CharSet == charSet && SameText(item.Name, font.Name) &&
        (item.Style & (FontStyleBit(fsBold) | FontStyleBit(fsItalic))) == face)
      return static_cast<Integer>(i);
  }
  auto entry = std::make_unique<TPDFFont>();
  // The object number is taken before the file is looked up, so every new single-byte entry uses
  // one.
  entry->RefIndex = nextRef();
  entry->BaseFont = baseFont;
  entry->CharSet = charSet;
  entry->Name = font.Name;
  entry->Style = font.Style;
  entry->FontName = GetFontName(baseFont, charSet);
  if (font.Style & FontStyleBit(fsItalic)) entry->Flags += 64;
  // Standard fonts are not looked up, so they keep no file, no widths and the default heights.
  if (!IsStandard(*entry) && FontFileLocator) {
    entry->FileName = FontFileLocator(font);
    ReadMetrics(*entry);
  }
  FItems.push_back(std::move(entry));
  return static_cast<Integer>(FItems.size() - 1);
}

Integer TPDFFonts::CompositeFromTable(const TFont& font, const std::function<String()>& nextRef) {
  const TFontStyles face = font.Style & (FontStyleBit(fsBold) | FontStyleBit(fsItalic));
  // Lookup ignores character set and base font: one composite entry serves every set of a name and
  // face.
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TPDFFont& item = *FItems[i];
    if (item.Composite && SameText(item.Name, font.Name) &&
        (item.Style & (FontStyleBit(fsBold) | FontStyleBit(fsItalic))) == face)
      return static_cast<Integer>(i);
  }
  // A font already found to have no composite form returns -1 without reading its file again.
  for (const auto& [name, style] : FNoComposite)
    if (style == face && SameText(name, font.Name)) return -1;
  auto entry = std::make_unique<TPDFFont>();
  entry->Composite = true;
  entry->Name = font.Name;
  entry->Style = font.Style;
  entry->CharSet = CharSetOf(font);
  entry->BaseFont = FontFamily(font, entry->CharSet);
  entry->FontName = entry->BaseFont;
  if (font.Style & FontStyleBit(fsItalic)) entry->Flags += 64;
  if (FontFileLocator) entry->FileName = FontFileLocator(font);
  ReadMetrics(*entry);
  // Only a TrueType program can be embedded and drawn by glyph number; a
  // font without one is noted, and its cells keep to the code page.
  if (entry->IsTrueType && entry->IsEmbeddable) {
    auto glyphs = std::make_shared<TPDFGlyphFace>(entry->FileName);
    // A file FreeType cannot open leaves Glyphs unset, and the font is then noted as having no
    // composite form.
    if (const FT_Face ft = glyphs->Face()) {
      const double scale = ft->units_per_EM > 0 ? 1000.0 / ft->units_per_EM : 1.0;
      const auto scaled = [scale](long value) { return static_cast<Integer>(std::lround(value * scale)); };
      entry->BBox[0] = scaled(ft->bbox.xMin);
      entry->BBox[1] = scaled(ft->bbox.yMin);
      entry->BBox[2] = scaled(ft->bbox.xMax);
      entry->BBox[3] = scaled(ft->bbox.yMax);
      entry->Ascent = scaled(ft->ascender);
      entry->Descent = scaled(ft->descender);
      // The file's PostScript name, when it has one, replaces the standard family name.
      if (const char* name = FT_Get_Postscript_Name(ft)) entry->FontName = Utf8ToString(name);
      entry->Glyphs = std::move(glyphs);
    }
  }
  if (!entry->Glyphs) {
    FNoComposite.emplace_back(font.Name, face);
    return -1;
  }
  // The object number is taken only for an entry kept, so a failed lookup uses none.
  entry->RefIndex = nextRef();
  FItems.push_back(std::move(entry));
  return static_cast<Integer>(FItems.size() - 1);
}

Word TPDFFonts::GlyphCode(Integer index, char32_t c) {
  // Out-of-range indices and single-byte entries give 0, as a missing glyph does.
  if (index < 0 || index >= Count() || !FItems[static_cast<size_t>(index)]->Glyphs) return 0;
  return FItems[static_cast<size_t>(index)]->Glyphs->CodeOf(c);
}

const std::vector<TPDFGlyph>& TPDFFonts::GlyphsOf(const TPDFFont& font) {
  // A static empty vector lets the reference stay valid for entries without glyphs.
  static const std::vector<TPDFGlyph> kNone;
  return font.Glyphs ? font.Glyphs->Glyphs() : kNone;
}

std::string TPDFFonts::CompositeProgram(const TPDFFont& font, bool* subset) {
  *subset = false;
  // An unreadable file gives an empty program; `subset` must not be null here.
  std::ifstream in(StringToUtf8(font.FileName), std::ios::binary);
  if (!in) return std::string();
  const std::string file(std::istreambuf_iterator<char>(in), {});
  // Each glyph in the order of its code: the cut-down font numbers them
  // 1, 2, ... after glyph 0, so a code is its glyph's number there.
  std::vector<TGlyphOfChar> glyphs;
  // A character beyond U+FFFF is handed over as 0, with its glyph kept at the same position.
  for (const TPDFGlyph& glyph : GlyphsOf(font))
    glyphs.push_back({glyph.Char <= 0xFFFF ? static_cast<char16_t>(glyph.Char) : char16_t{0}, glyph.Glyph});
  try {
    std::string program =
        SubsetTrueTypeFont(std::span<const Byte>(reinterpret_cast<const Byte*>(file.data()), file.size()), glyphs);
    *subset = true;
    return program;
  } catch (const Exception&) {
    // A file the subsetter rejects is embedded whole, with `subset` left false.
    return file;
  }
}

void TPDFFonts::MarkUsed(Integer index, std::string_view codes) {
  if (index < 0 || index >= Count()) return;
  std::bitset<256>& used = FItems[static_cast<size_t>(index)]->UsedCodes;
  // The cast to Byte keeps a byte such as 0xE9 at bit 233 where char is signed.
  for (const char code : codes) used.set(static_cast<Byte>(code));
}

std::string TPDFFonts::FontProgram(const TPDFFont& font, bool* subset) {
  // Stays false on every path that returns the whole file, including a failed FreeType start.
  if (subset != nullptr) *subset = false;
  std::ifstream in(StringToUtf8(font.FileName), std::ios::binary);
  if (!in) return std::string();
  const std::string file(std::istreambuf_iterator<char>(in), {});
  // The glyph of each code used, as the widths were measured.
  std::vector<TGlyphOfChar> glyphs;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return file;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file.data()), static_cast<FT_Long>(file.size()),
                         0, &face) == 0) {
    const int codePage = CodePageOfCharSet(font.CharSet);
    // Codes map to glyphs as ReadMetrics measured them, so each embedded glyph matches its
    // declared width.
    for (Integer code = font.FirstChar; code <= font.LastChar; ++code) {
      if (!font.UsedCodes.test(static_cast<size_t>(code))) continue;
      const char16_t c = codePage != 0 ? CharOfCode(codePage, static_cast<Byte>(code)) : static_cast<char16_t>(code);
      const FT_UInt glyph = c != 0 ? FT_Get_Char_Index(face, c) : 0;
      // Codes without a glyph, or with a glyph number beyond two bytes, are left out of the cut.
      if (glyph != 0 && glyph <= 0xFFFF) glyphs.push_back({c, static_cast<Word>(glyph)});
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  try {
    std::string program =
        SubsetTrueTypeFont(std::span<const Byte>(reinterpret_cast<const Byte*>(file.data()), file.size()), glyphs);
    if (subset != nullptr) *subset = true;
    return program;
  } catch (const Exception&) {
    // A font this cannot cut goes in whole, as a reader may still draw it.
    return file;
  }
}

// The tag depends only on the used codes, the composite glyph numbers and the name, so the same
// input always gives the same name.
String TPDFFonts::SubsetName(const TPDFFont& font, const String& name) {
  // Six capital letters from the codes used and the font's name.
  UInt64 hash = 1469598103934665603ull;
  // Each value is XORed into the hash, which is then multiplied by a fixed odd number, so the
  // order of values matters.
  const auto mix = [&hash](UInt64 value) { hash = (hash ^ value) * 1099511628211ull; };
  for (size_t code = 0; code < 256; ++code)
    if (font.UsedCodes.test(code)) mix(code);
  for (const TPDFGlyph& glyph : GlyphsOf(font)) mix(glyph.Glyph);
  for (const char16_t c : name) mix(c);
  String tag;
  // The hash is read as base-26 digits, least significant first, one letter A to Z each, giving a
  // name such as "ABCDEF+" then the name.
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char16_t>(u'A' + hash % 26);
  return tag + u"+" + name;
}
