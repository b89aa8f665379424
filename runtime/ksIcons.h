// TksIcons: the library's two built-in icons, kept as hexadecimal text of
// bitmap files.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Types.h"
#include "runtime/ksGraphics.h"
#include "runtime/ksLibBase.h"

enum TksIconKind { ictDeafult, ictCloseButton };

// A list of pictures of one size for the host's buttons and menus.
class TksImageList : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TImageList"; }
  std::vector<TksBitmap> Images;
  // Device-dependent: the pictures take the screen's colour depth.
  bool DeviceDependentColorDepth = true;
};

// The library's image lists, for the host to fill and share: the
// navigator's pictures and the common ones.
class TksIconStorage : public TComponent {
 public:
  explicit TksIconStorage(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TksIconStorage"; }
  TksImageList* imlNavigator;
  TksImageList* imlCommon;
};

class TksIcons final : public TksLibBase {
 public:
  TksIcons() { DoInit(); }
  ~TksIcons() override { DoUnInit(); }
  // The image lists, made on first use with no owner.
  TksIconStorage& IconStorage();

  // ictCloseButton: a 4-byte little-endian length (374) and a 10 x 10
  // 24-bit BMP of a black cross on white; ictDeafult: a 17 x 17 32-bit BMP
  // (1,210 bytes) in grey tones. Two upper-case hexadecimal digits a byte.
  static String IconString(TksIconKind kind);
  // Fills the bitmap with the default icon; nothing for the close button.
  static void FillIcon(TksBitmap* bitmap, TksIconKind kind);

 protected:
  void DoInit() override {}
  // The image lists go with their helper.
  void DoUnInit() override { FIconStorage.reset(); }

 private:
  std::once_flag FStorageMade;
  std::unique_ptr<TksIconStorage> FIconStorage;
};
