/*
 * Builds the two built-in icons as hexadecimal text: the close button is drawn in a bitmap and
 * saved through the picture's BMP writer, while the default icon is written byte by byte. FillIcon
 * turns that text back into bytes and loads it through TksGraphics.
 */
#include "runtime/ksIcons.h"

#include <cstdlib>
#include <vector>

namespace {

// Little-endian: 0x01020304 is pushed as 04 03 02 01.
void PutU32(std::vector<Byte>& out, Cardinal v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

String Hex(const std::vector<Byte>& bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  String text;
  text.reserve(bytes.size() * 2);
  for (Byte b : bytes) {
    text.push_back(static_cast<char16_t>(Digits[b >> 4]));
    text.push_back(static_cast<char16_t>(Digits[b & 15]));
  }
  return text;
}

// One character per byte, read from two upper-case digits each as Hex writes them; an odd last
// digit is dropped.
String HexToBytes(StringView hex) {
  auto digit = [](char16_t c) { return c <= u'9' ? c - u'0' : c - u'A' + 10; };
  String bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char16_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// Black on both diagonals, white elsewhere.
TksBitmap CloseButton() {
  TksBitmap b(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) b.At(x, y) = x == y || x == 9 - y ? TRGBQuad{} : TRGBQuad{255, 255, 255, 0};
  return b;
}

// A grey disc shaded from light at the top to dark at the bottom, on a
// light grey ground.
std::vector<Byte> DefaultIconBmp() {
  constexpr int Size = 17;
  std::vector<Byte> bmp = {'B', 'M'};
  // File size: a 14-byte file header, a 40-byte info header and 4 bytes a pixel, 1,210 for 17 x
  // 17.
  PutU32(bmp, 14 + 40 + Size * Size * 4);
  PutU32(bmp, 0);
  PutU32(bmp, 14 + 40);
  for (Cardinal v : {40u, Cardinal{Size}, Cardinal{Size}}) PutU32(bmp, v);
  bmp.insert(bmp.end(), {1, 0, 32, 0});  // planes, bits per pixel
  for (Cardinal v : {0u, Cardinal{Size * Size * 4}, 3780u, 3780u, 0u, 0u}) PutU32(bmp, v);
  for (int row = 0; row < Size; ++row) {  // bottom row first
    const int y = Size - 1 - row;
    for (int x = 0; x < Size; ++x) {
      const int dx = x - 8, dy = y - 8;
      // A disc of radius 8 about (8, 8), its grey falling from 200 on the top row to 72 on the
      // bottom one.
      const Byte grey = dx * dx + dy * dy <= 64 ? static_cast<Byte>(200 - y * 8) : 224;
      bmp.insert(bmp.end(), {grey, grey, grey, 0});
    }
  }
  return bmp;
}

}  // namespace

String TksIcons::IconString(TksIconKind kind) {
  if (kind == ictCloseButton) {
    const std::vector<Byte> file = CloseButton().ToPicture().BmpFile();
    std::vector<Byte> bytes;
    // Only the close button carries the 4-byte length ahead of its file.
    PutU32(bytes, static_cast<Cardinal>(file.size()));
    bytes.insert(bytes.end(), file.begin(), file.end());
    return Hex(bytes);
  }
  return Hex(DefaultIconBmp());
}

void TksIcons::FillIcon(TksBitmap* bitmap, TksIconKind kind) {
  if (kind == ictDeafult) TksGraphics::TextToBitmap(HexToBytes(IconString(kind)), bitmap);
}

TksIconStorage::TksIconStorage(TComponent* owner) : TComponent(owner) {
  imlNavigator = new TksImageList(this);
  imlNavigator->SetName(u"imlNavigator");
  imlCommon = new TksImageList(this);
  imlCommon->SetName(u"imlCommon");
}

TksIconStorage& TksIcons::IconStorage() {
  // call_once makes the storage once even when first calls race.
  std::call_once(FStorageMade, [this] { FIconStorage = std::make_unique<TksIconStorage>(); });
  return *FIconStorage;
}
