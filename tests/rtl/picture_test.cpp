// Pictures of graphic fields: every bitmap layout the seeds hold (written by
// corpus/picture/make_picture_seeds.py from the bytes the format defines)
// gives the drawn pixels; malformed and undecoded pictures are refused
// clearly; a saved BMP file is read back by Pillow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/picture_input.h"
#include "platform/rtl/Strings.h"

namespace {

// ctest runs each test in its own source folder.
const std::filesystem::path kCorpus = std::filesystem::path("corpus") / "picture";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Packs each 0xRRGGBB value into three bytes, red first, so 0xFF8000 becomes FF 80 00; each Byte
// cast keeps only the low eight bits of the shifted value.
std::vector<Byte> Rgb(std::initializer_list<Cardinal> pixels) {
  std::vector<Byte> out;
  for (Cardinal c : pixels) out.insert(out.end(), {Byte(c >> 16), Byte(c >> 8), Byte(c)});
  return out;
}

// Each .bmp or .dib seed draws the same 3 by 2 picture; seeds whose names start with "mono" hold
// alternating white and black pixels instead of the six colours.
TEST(Picture, EveryBitmapLayoutGivesItsPixels) {
  const auto colour = Rgb({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00});
  const auto mono = Rgb({0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0});
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    const auto ext = entry.path().extension();
    // The corpus folder also holds malformed .bin files, which are skipped here.
    if (ext != ".bmp" && ext != ".dib") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const TPicture p = TPicture::FromBytes(ReadFile(entry.path()));
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Height(), 2);
    const bool isMono = entry.path().filename().string().starts_with("mono");
    EXPECT_EQ(p.Rgb24(), isMono ? mono : colour);
    ++pictures;
  }
  // Requiring at least ten seeds means an empty or misplaced corpus folder fails the test instead
  // of letting it pass with no checks.
  EXPECT_GE(pictures, 10);
}

TEST(Picture, CorpusLoadsOrFailsCleanly) {
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    // Every corpus file, the malformed .bin files included, is expected to give an empty result
    // from the fuzz check.
    EXPECT_EQ(CheckPictureInput(ReadFile(entry.path())), "");
  }
}

TEST(Picture, RefusesWhatItCannotDecodeWithAClearMessage) {
  struct Case {
    std::string input;
    std::u16string message;
  };
  const Case cases[] = {
      {"", u"The picture is empty"},
      {"\x89PNG\r\n\x1a\n....", u"PNG pictures are not supported; store the picture as a bitmap (BMP)"},
      {"\xFF\xD8\xFF\xE0", u"JPEG pictures are not supported; store the picture as a bitmap (BMP)"},
      {"GIF89a", u"Only bitmap (BMP) pictures are supported"},
      {"plain text", u"Unknown picture format"},
      {ReadFile(kCorpus / "bad_rle.bin"), u"Bitmap image is not valid: compressed bitmaps are not supported"},
      {ReadFile(kCorpus / "bad_huge.bin"), u"Bitmap image is not valid: too large"},
  };
  for (const auto& c : cases) {
    // The first eight input bytes are enough to tell the cases apart in a failure report.
    SCOPED_TRACE(c.input.substr(0, 8));
    try {
      (void)TPicture::FromBytes(c.input);
      // Reached only when FromBytes returned instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Only the exception type is checked for the truncated file, not its message.
  EXPECT_THROW((void)TPicture::FromBytes(ReadFile(kCorpus / "bad_truncated.bin")), EInvalidGraphic);
}

TEST(Picture, KindsAndFileExtensions) {
  EXPECT_EQ(DetectGraphicKind(std::span<const Byte>()), TGraphicKind::gkUnknown);
  const std::string wmf = "\xD7\xCD\xC6\x9A";
  EXPECT_EQ(GraphicFileExtension(DetectGraphicKind({reinterpret_cast<const Byte*>(wmf.data()), wmf.size()})), u".wmf");
  EXPECT_EQ(GraphicFileExtension(TGraphicKind::gkEnhMetafile), u".emf");
  EXPECT_EQ(GraphicFileExtension(TGraphicKind::gkIcon), u".ico");
  EXPECT_EQ(GraphicFileExtension(TGraphicKind::gkBitmap), u".bmp");
  // An unknown kind falls back to the bitmap extension.
  EXPECT_EQ(GraphicFileExtension(TGraphicKind::gkUnknown), u".bmp");
}

TEST(Picture, SavedBmpIsReadByPillow) {
  const std::vector<Cardinal> pixels = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xABCDEF,
                                        0x000000, 0xFFFFFF, 0x808080, 0x123456, 0xFEDCBA};
  // Ten pixels as a 5 by 2 picture; with four-byte row alignment each 15-byte row is stored as 16.
  const TPicture p = TPicture::FromPixels(5, 2, pixels);  // 15-byte rows get padding
  // The process id in the name keeps concurrent test runs from writing the same file.
  const auto file = std::filesystem::temp_directory_path() / ("picture_test_" + std::to_string(::getpid()) + ".bmp");
  p.SaveToFile(Utf8ToString(file.string()));
  const TPicture back = TPicture::FromBytes(ReadFile(file));
  EXPECT_EQ(back.Rgb24(), p.Rgb24());
  EXPECT_EQ(back.Dib().size(), p.Dib().size());

  // Pillow is optional, so the file is removed before the skip returns from the test.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
    std::filesystem::remove(file);
    GTEST_SKIP() << "python3-pil is not installed";
  }
  const std::string command = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + file.string() +
                              "').convert('RGB'); print(im.size, ' '.join('%02x%02x%02x' % c for c in im.getdata()))\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // At most 78 characters are expected, so 512 leaves ample room for the line and its terminator.
  char line[512] = {};
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::filesystem::remove(file);
  ASSERT_TRUE(got);
  // Python's print ends the line with a newline, and fgets keeps it.
  EXPECT_EQ(std::string(line), "(5, 2) 102030 ff0000 00ff00 0000ff abcdef 000000 ffffff 808080 123456 fedcba\n");
}

}  // namespace
