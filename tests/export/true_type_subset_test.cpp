// The cut-down TrueType font a PDF export embeds, read back by FreeType:
// every character kept draws the very outline at the very advance of the
// whole font, composite glyphs keep their parts, other characters are gone;
// a damaged or foreign font raises instead of reading past its bytes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "export/writers/TrueTypeSubset.h"
#include "fuzz/true_type_subset_input.h"
#include "platform/rtl/Exceptions.h"

namespace true_type_subset_test {

// Path of a system font; where it is missing, ReadFont returns an empty string and each font test
// skips itself.
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, which
// the tests take as the font not being installed.
std::string ReadFont() {
  std::ifstream in(kFontFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Views the string's bytes as Byte without copying, so the span is valid only while s lives and
// stays unchanged.
std::span<const Byte> Bytes(const std::string& s) { return {reinterpret_cast<const Byte*>(s.data()), s.size()}; }

// Owns a FreeType library and one face read from memory. FreeType reads the buffer in place, so
// the string given to the constructor must outlive the TFace.
class TFace {
 public:
  // Open() reports whether FT_New_Memory_Face returned 0; when it did not, the tests stop before
  // touching Face.
  explicit TFace(const std::string& bytes) {
    FT_Init_FreeType(&FLibrary);
    FOpen = FT_New_Memory_Face(FLibrary, reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &Face) == 0;
  }
  // The face is released before the library that owns it, and only when it was opened.
  ~TFace() {
    if (FOpen) FT_Done_Face(Face);
    FT_Done_FreeType(FLibrary);
  }
  bool Open() const { return FOpen; }
  // The glyph's advance and outline points, its parts drawn in.
  std::vector<long> Outline(FT_UInt glyph) {
    std::vector<long> points;
    // Font units and no hinting make both fonts compare exactly, with no scaling. A glyph that
    // fails to load gives an empty vector.
    if (FT_Load_Glyph(Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return points;
    // The layout is the advance, the contour count, then x and y for each point. Because
    // FT_LOAD_NO_RECURSE is not set, a composite glyph arrives with its parts already expanded
    // into points.
    points.push_back(Face->glyph->metrics.horiAdvance);
    points.push_back(Face->glyph->outline.n_contours);
    for (int i = 0; i < Face->glyph->outline.n_points; ++i) {
      points.push_back(Face->glyph->outline.points[i].x);
      points.push_back(Face->glyph->outline.points[i].y);
    }
    return points;
  }
  // With FT_LOAD_NO_RECURSE FreeType leaves a composite unexpanded and reports its format as
  // composite, which is how the first test finds one.
  bool IsComposite(FT_UInt glyph) {
    return FT_Load_Glyph(Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0 &&
           Face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
  }
  FT_Face Face = nullptr;

 private:
  FT_Library FLibrary = nullptr;
  bool FOpen = false;
};

TEST(TrueTypeSubset, KeptCharactersDrawAsInTheWholeFont) {
  const std::string font = ReadFont();
  if (font.empty()) GTEST_SKIP() << kFontFile << " is not installed";
  TFace whole(font);
  ASSERT_TRUE(whole.Open());
  const std::u16string characters = u"Ana (main) \\ Žiga Čopič Špela Đurić 1234567.5 ĂăŐő";
  std::vector<TGlyphOfChar> glyphs;
  bool composite = false;
  for (const char16_t c : characters) {
    // A zero index means the whole font lacks the character, so the comparison below would be
    // meaningless.
    const FT_UInt glyph = FT_Get_Char_Index(whole.Face, c);
    ASSERT_NE(glyph, 0u) << static_cast<int>(c);
    glyphs.push_back({c, static_cast<Word>(glyph)});
    composite = composite || whole.IsComposite(glyph);
  }
  // The test means to cover glyphs drawn from parts.
  ASSERT_TRUE(composite);

  const std::string subset = SubsetTrueTypeFont(Bytes(font), glyphs);
  // The subset must be under a fiftieth of the whole font; for example, a font of 700,000 bytes
  // must cut to under 14,000.
  EXPECT_LT(subset.size(), font.size() / 50);
  TFace cut(subset);
  ASSERT_TRUE(cut.Open());
  EXPECT_LT(cut.Face->num_glyphs, 60);
  for (const TGlyphOfChar& entry : glyphs) {
    SCOPED_TRACE(static_cast<int>(entry.Char));
    const FT_UInt glyph = FT_Get_Char_Index(cut.Face, entry.Char);
    ASSERT_NE(glyph, 0u);
    // The subset may number its glyphs differently, so each side is looked up through its own cmap
    // and compared point by point.
    EXPECT_EQ(cut.Outline(glyph), whole.Outline(entry.Glyph));
  }
  // A range-for over a string literal also visits its terminating null, which must map to glyph 0
  // as well.
  for (const char16_t absent : u"Zxě") EXPECT_EQ(FT_Get_Char_Index(cut.Face, absent), 0u) << static_cast<int>(absent);
  // Glyph 0, the one drawn for a missing character, stays.
  EXPECT_EQ(cut.Outline(0), whole.Outline(0));
}

TEST(TrueTypeSubset, DamagedOrForeignFontsRaise) {
  const std::string font = ReadFont();
  if (font.empty()) GTEST_SKIP() << kFontFile << " is not installed";
  std::string manyGlyphs = font;
  // maxp's glyph count, far past what loca holds.
  const size_t maxp = font.find("maxp");
  ASSERT_NE(maxp, std::string::npos);
  const size_t maxpAt = static_cast<Byte>(font[maxp + 8]) << 24 | static_cast<Byte>(font[maxp + 9]) << 16 |
                        static_cast<Byte>(font[maxp + 10]) << 8 | static_cast<Byte>(font[maxp + 11]);
  // The glyph count is the uint16 after maxp's four-byte version. Writing FF FF makes it 65535, so
  // glyph 60000 passes that count but lies past loca.
  manyGlyphs[maxpAt + 4] = manyGlyphs[maxpAt + 5] = '\xFF';
  // Each case asks for a single glyph under 'A' and must raise EReadError. Glyph 36 is an ordinary
  // index, so only the damage to the bytes decides the result.
  const struct {
    const char* name;
    std::string bytes;
    Word glyph;
  } cases[] = {
      {"empty", "", 36},
      {"outlines of another kind", std::string("OTTO\0\0\0\0\0\0\0\0", 12), 36},
      {"an empty collection", std::string("ttcf\0\1\0\0\0\0\0\0", 12), 36},
      {"cut in the directory", font.substr(0, 40), 36},
      {"cut in the tables", font.substr(0, font.size() / 2), 36},
      {"more glyphs than places", manyGlyphs, 60000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(SubsetTrueTypeFont(Bytes(c.bytes), {{u'A', c.glyph}}), EReadError);
  }
}

TEST(TrueTypeSubset, CorpusCutsOrFailsCleanly) {
  // The path is relative, so the test runs from the directory holding the corpus. Each file must
  // give an empty string from CheckTrueTypeSubsetInput.
  for (const auto& entry : std::filesystem::directory_iterator("corpus/true_type_subset")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    EXPECT_EQ(CheckTrueTypeSubsetInput(std::string(std::istreambuf_iterator<char>(in), {})), "");
  }
}

}  // namespace true_type_subset_test
