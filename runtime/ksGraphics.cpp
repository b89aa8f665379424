/*
 * Converts between the platform's packed colours, quad pixels and pictures, and edits bitmaps held
 * wholly in memory. Resizing builds a fresh target bitmap and moves it over the source; colour
 * edits go through Target, which picks the bitmap itself or a copy in result. Hue and saturation
 * changes round-trip each pixel through integer HLS on a 0 to 240 scale, and only font metrics and
 * window capture reach the GUI hooks.
 */
#include "runtime/ksGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

// Hue, luminance and saturation on the platform's scale of 0 to 240.
constexpr int HlsMax = 240;
constexpr int RgbMax = 255;
// The hue a grey gets; since its saturation is 0, HlsToRgb never reads it.
constexpr int UndefinedHue = HlsMax * 2 / 3;

struct THls {
  int H, L, S;
};

// Integer RGB to HLS, rounding each division half up. Pure red (255, 0, 0): L = 61455 / 510 = 120,
// S = 61327 / 255 = 240, gd = bd = 40, so H = 40 - 40 = 0.
THls RgbToHls(const TRGBQuad& q) {
  const int r = q.Red, g = q.Green, b = q.Blue;
  const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  THls hls{UndefinedHue, ((cMax + cMin) * HlsMax + RgbMax) / (2 * RgbMax), 0};
  if (cMax == cMin) return hls;
  const int sum = cMax + cMin, diff = cMax - cMin;
  hls.S = hls.L <= HlsMax / 2 ? (diff * HlsMax + sum / 2) / sum
                              : (diff * HlsMax + (2 * RgbMax - sum) / 2) / (2 * RgbMax - sum);
  // rd, gd and bd are each channel's distance below the maximum, scaled to a sixth of the hue
  // circle (40).
  const int rd = ((cMax - r) * (HlsMax / 6) + diff / 2) / diff;
  const int gd = ((cMax - g) * (HlsMax / 6) + diff / 2) / diff;
  const int bd = ((cMax - b) * (HlsMax / 6) + diff / 2) / diff;
  if (r == cMax) hls.H = bd - gd;
  else if (g == cMax) hls.H = HlsMax / 3 + rd - bd;
  else hls.H = 2 * HlsMax / 3 + gd - rd;
  if (hls.H < 0) hls.H += HlsMax;
  if (hls.H > HlsMax) hls.H -= HlsMax;
  return hls;
}

// A channel's level for a hue, after wrapping it into 0..240: rising from n1 to n2 over the first
// sixth, n2 up to half, falling back to n1 by two thirds, then n1.
int HueToRgb(int n1, int n2, int hue) {
  if (hue < 0) hue += HlsMax;
  if (hue > HlsMax) hue -= HlsMax;
  if (hue < HlsMax / 6) return n1 + ((n2 - n1) * hue + HlsMax / 12) / (HlsMax / 6);
  if (hue < HlsMax / 2) return n2;
  if (hue < HlsMax * 2 / 3) return n1 + ((n2 - n1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
  return n1;
}

// Inverse of RgbToHls. For H 0, L 120, S 240: m2 = 57720 / 240 = 240 and m1 = 0; blue uses hue
// -80, wrapped to 160, giving 0; green hue 0 gives 0; red hue 80 gives 240, scaled to 255.
TRGBQuad HlsToRgb(const THls& hls) {
  if (hls.S == 0) {
    const Byte v = static_cast<Byte>(std::clamp(hls.L * RgbMax / HlsMax, 0, 255));
    return {v, v, v, 0};
  }
  const int m2 = hls.L <= HlsMax / 2 ? (hls.L * (HlsMax + hls.S) + HlsMax / 2) / HlsMax
                                     : hls.L + hls.S - (hls.L * hls.S + HlsMax / 2) / HlsMax;
  const int m1 = 2 * hls.L - m2;
  auto channel = [&](int hue) {
    return static_cast<Byte>(std::clamp((HueToRgb(m1, m2, hue) * RgbMax + HlsMax / 2) / HlsMax, 0, 255));
  };
  return {channel(hls.H - HlsMax / 3), channel(hls.H), channel(hls.H + HlsMax / 3), 0};
}

// With createNew the bitmap is copied into result and that copy is edited; otherwise the bitmap
// itself is edited and result is left untouched.
TksBitmap& Target(TksBitmap& bitmap, bool createNew, TksBitmap& result) {
  if (!createNew) return bitmap;
  result = bitmap;
  return result;
}

}  // namespace

TksBitmap::TksBitmap(int width, int height, Word bitCount)
    : Width(std::max(width, 0)), Height(std::max(height, 0)), BitCount(bitCount),
      Pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height)) {}

TksBitmap TksBitmap::FromPicture(const TPicture& picture) {
  if (picture.Empty()) return {};
  TksBitmap b(picture.Width(), picture.Height(), picture.BitCount() == 32 ? 32 : 24);
  const std::vector<Byte> rgb = picture.Rgb24();
  // Rgb24 gives three bytes a pixel, read here in red, green, blue order and stored reversed into
  // the quad with Reserved 0.
  for (size_t i = 0; i < b.Pixels.size(); ++i) b.Pixels[i] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], 0};
  return b;
}

TPicture TksBitmap::ToPicture() const {
  if (Empty()) return {};
  std::vector<Cardinal> rgb(Pixels.size());
  for (size_t i = 0; i < Pixels.size(); ++i)
    rgb[i] = Pixels[i].Blue | (Cardinal{Pixels[i].Green} << 8) | (Cardinal{Pixels[i].Red} << 16);
  return TPicture::FromPixels(Width, Height, rgb);
}

TksBitmap TksGraphics::CopyBitmap(const TksBitmap* bitmap) { return bitmap ? *bitmap : TksBitmap(); }

TksBitmap TksGraphics::CopyBitmap32(const TksBitmap* bitmap) {
  TksBitmap copy = CopyBitmap(bitmap);
  copy.BitCount = 32;
  return copy;
}

void TksGraphics::ResizeBitmap(TksBitmap& bitmap, int width, int height, int bevel) {
  TksBitmap target(width, height, 32);
  const int left = bevel, top = bevel;
  const int w = width - 2 * bevel, h = height - 2 * bevel;
  // Nearest neighbour: a 4-pixel-wide source with width 10 and bevel 1 fills x 1 to 8 from source
  // columns 0,0,1,1,2,2,3,3, and the bevel border keeps its zeroed black quads. Int64 keeps the
  // product from overflowing.
  if (!bitmap.Empty() && w > 0 && h > 0) {
    for (int y = std::max(top, 0); y < std::min(top + h, target.Height); ++y)
      for (int x = std::max(left, 0); x < std::min(left + w, target.Width); ++x)
        target.At(x, y) = bitmap.At(static_cast<int>(Int64{x - left} * bitmap.Width / w),
                                    static_cast<int>(Int64{y - top} * bitmap.Height / h));
  }
  bitmap = std::move(target);
}

void TksGraphics::ResizeBitmapSmooth(TksBitmap& bitmap, int width, int height, int bevel) {
  if (bitmap.Width < 2 || bitmap.Height < 2)
    throw EInvalidGraphic(u"A bitmap needs at least 2 x 2 pixels to be resized smoothly");
  // A negative size is clamped to 0 by the constructor, leaving an empty target that the loops
  // never enter.
  TksBitmap target(width - bevel, height - bevel, 24);
  // Dividing by Width - 1 spreads the source's last column across the target; capping ix at Width
  // - 2 keeps ix + 1 inside the source.
  const double xScale = static_cast<double>(target.Width) / (bitmap.Width - 1);
  const double yScale = static_cast<double>(target.Height) / (bitmap.Height - 1);
  for (int y = 0; y < target.Height; ++y) {
    const double sy = y / yScale;
    const int iy = std::min(static_cast<int>(sy), bitmap.Height - 2);
    const double fy = sy - iy;
    for (int x = 0; x < target.Width; ++x) {
      const double sx = x / xScale;
      const int ix = std::min(static_cast<int>(sx), bitmap.Width - 2);
      const double fx = sx - ix;
      const TRGBQuad &p00 = bitmap.At(ix, iy), &p10 = bitmap.At(ix + 1, iy);
      const TRGBQuad &p01 = bitmap.At(ix, iy + 1), &p11 = bitmap.At(ix + 1, iy + 1);
      auto mix = [&](Byte TRGBQuad::*c) {
        const double v = p00.*c * (1 - fx) * (1 - fy) + p10.*c * fx * (1 - fy) + p01.*c * (1 - fx) * fy +
                         p11.*c * fx * fy;
        return static_cast<Byte>(std::clamp(std::lround(v), 0L, 255L));
      };
      target.At(x, y) = {mix(&TRGBQuad::Blue), mix(&TRGBQuad::Green), mix(&TRGBQuad::Red), 0};
    }
  }
  bitmap = std::move(target);
}

TksBitmap& TksGraphics::ColorReplace(TksBitmap& bitmap, TksColor oldColor, TksColor newColor, bool createNew,
                                     TksBitmap& result) {
  TksBitmap& target = Target(bitmap, createNew, result);
  const TRGBQuad from = ColorToRGBQuad(oldColor), to = ColorToRGBQuad(newColor);
  // The comparison includes Reserved, so a pixel whose Reserved byte is not 0 never matches.
  for (TRGBQuad& p : target.Pixels)
    if (p == from) p = to;
  return target;
}

TksBitmap& TksGraphics::ColorChangeHS(TksBitmap& bitmap, TksColor newColor, bool createNew, TksBitmap& result) {
  TksBitmap& target = Target(bitmap, createNew, result);
  const THls hls = RgbToHls(ColorToRGBQuad(newColor));
  for (TRGBQuad& p : target.Pixels) p = HlsToRgb({hls.H, RgbToHls(p).L, hls.S});
  // The transparent colour is read after recolouring, from the new top-left pixel.
  ColorTransparent(target);
  return target;
}

void TksGraphics::ColorTransparent(TksBitmap& bitmap) {
  ColorTransparent(bitmap, bitmap.Empty() ? 0 : RGBQuadToColor(bitmap.At(0, 0)));
}

void TksGraphics::ColorTransparent(TksBitmap& bitmap, TksColor color) {
  bitmap.Transparent = true;
  bitmap.TransparentColor = color;
}

TRGBQuad TksGraphics::ColorToRGBQuad(TksColor color) {
  return {static_cast<Byte>(color >> 16), static_cast<Byte>(color >> 8), static_cast<Byte>(color), 0};
}

TksColor TksGraphics::RGBQuadToColor(const TRGBQuad& quad) {
  return quad.Red + quad.Green * 256u + quad.Blue * 65536u;
}

int TksGraphics::TextWidth(const String& text, const TksFont& font) {
  try {
    return GuiHooks().TextWidth ? GuiHooks().TextWidth(text, font) : 0;
  } catch (...) {
    return 0;
  }
}

int TksGraphics::TextHeight(const String& text, const TksFont& font) {
  try {
    return GuiHooks().TextHeight ? GuiHooks().TextHeight(text, font) : 0;
  } catch (...) {
    return 0;
  }
}

void TksGraphics::TextToBitmap(StringView text, TksBitmap* bitmap) {
  if (!bitmap) return;
  std::vector<Byte> bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) {
    // Checked before any decoding, so a character above 255 is never truncated into a byte.
    if (c > 0xFF) throw EInvalidGraphic(u"Bitmap image is not valid: a character is no byte");
    bytes.push_back(static_cast<Byte>(c));
  }
  *bitmap = TksBitmap::FromPicture(TPicture::FromBytes(bytes));
}

void TksGraphics::CaptureControl(TComponent* control, TksBitmap& graphics) {
  // RaiseNoDisplay never returns, so the hook is called only when it is set.
  if (!GuiHooks().CaptureControl) RaiseNoDisplay("Capturing a control's image");
  graphics = GuiHooks().CaptureControl(control);
}
