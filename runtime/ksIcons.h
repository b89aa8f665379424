// TksIcons: the library's two built-in icons, kept as hexadecimal text of
// bitmap files.
#pragma once

#include "platform/rtl/Types.h"
#include "runtime/ksGraphics.h"

enum TksIconKind { ictDeafult, ictCloseButton };

class TksIcons {
 public:
  // ictCloseButton: a 4-byte little-endian length (374) and a 10 x 10
  // 24-bit BMP of a black cross on white; ictDeafult: a 17 x 17 32-bit BMP
  // (1,210 bytes) in grey tones. Two upper-case hexadecimal digits a byte.
  static String IconString(TksIconKind kind);
  // Fills the bitmap with the default icon; nothing for the close button.
  static void FillIcon(TksBitmap* bitmap, TksIconKind kind);
};
