// TksGraphics: bitmap and colour operations of the utility facade on
// pixels held in memory, so they run without a display. Colours are the
// platform's: red + green * 256 + blue * 65536.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Picture.h"
#include "platform/rtl/Types.h"
#include "runtime/ksGuiHooks.h"
#include "runtime/ksLibBase.h"

using TksColor = std::uint32_t;

// One pixel as it lies in a bitmap's memory: blue, green, red, reserved.
struct TRGBQuad {
  Byte Blue = 0;
  Byte Green = 0;
  Byte Red = 0;
  Byte Reserved = 0;
  bool operator==(const TRGBQuad&) const = default;
};

// A bitmap: Pixels holds Width x Height quads, top row first.
struct TksBitmap {
  int Width = 0;
  int Height = 0;
  Word BitCount = 24;  // 24 or 32
  std::vector<TRGBQuad> Pixels;
  bool Transparent = false;
  TksColor TransparentColor = 0;

  TksBitmap() = default;
  TksBitmap(int width, int height, Word bitCount = 24);
  bool Empty() const { return Width <= 0 || Height <= 0; }
  TRGBQuad& At(int x, int y) { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]; }
  const TRGBQuad& At(int x, int y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + x];
  }
  // The picture's pixels (any bit count it reads), and a 24-bit picture of
  // these.
  static TksBitmap FromPicture(const TPicture& picture);
  TPicture ToPicture() const;
};

class TksGraphics final : public TksLibBase {
 public:
  TksGraphics() { DoInit(); }
  ~TksGraphics() override { DoUnInit(); }
  // A copy of the bitmap (an empty one for none); the caller owns it.
  static TksBitmap CopyBitmap(const TksBitmap* bitmap);
  static TksBitmap CopyBitmap32(const TksBitmap* bitmap);
  // The bitmap becomes width x height, 32-bit, with its old image stretched
  // into the rectangle (bevel, bevel) to (width - bevel, height - bevel).
  static void ResizeBitmap(TksBitmap& bitmap, int width, int height, int bevel);
  // Bilinear resampling to (width - bevel) x (height - bevel), 24-bit. The
  // source needs at least 2 x 2 pixels; a smaller one raises EInvalidGraphic.
  static void ResizeBitmapSmooth(TksBitmap& bitmap, int width, int height, int bevel);
  // Every pixel equal to the old colour's quad becomes the new colour's, on
  // the bitmap or, with createNew, on a copy placed in result.
  static TksBitmap& ColorReplace(TksBitmap& bitmap, TksColor oldColor, TksColor newColor, bool createNew,
                                 TksBitmap& result);
  // Every pixel takes the hue and saturation of the colour and keeps its
  // luminance; then the top-left pixel's colour becomes transparent.
  static TksBitmap& ColorChangeHS(TksBitmap& bitmap, TksColor newColor, bool createNew, TksBitmap& result);
  static void ColorTransparent(TksBitmap& bitmap);
  static void ColorTransparent(TksBitmap& bitmap, TksColor color);
  static TRGBQuad ColorToRGBQuad(TksColor color);
  static TksColor RGBQuadToColor(const TRGBQuad& quad);
  // Font metrics come from the display; 0 without one or on any failure.
  static int TextWidth(const String& text, const TksFont& font);
  static int TextHeight(const String& text, const TksFont& font);
  // Loads the bitmap from a BMP whose bytes are the text's characters
  // (one per character); nothing for no bitmap. Raises EInvalidGraphic for
  // bytes that are no bitmap.
  static void TextToBitmap(StringView text, TksBitmap* bitmap);
  // The control's window image; raises EksNoDisplay without a display.
  static void CaptureControl(TComponent* control, TksBitmap& graphics);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};
