/*
 * Painters answer from the TksSkinData they hold and are kept by name in one manager that owns
 * them. The user-skin painter is built from DefaultUserSkinData, which is written as a container
 * and read back through LoadFromStream before it is registered under UserSkinName.
 */
#include "controls/core/ksSkinPainters.h"

#include "platform/rtl/Exceptions.h"

void TdxSkinLookAndFeelPainter::GetBevelShapeColors(TColor& color1, TColor& color2) const {
  const TColor light = FSkin.ColorOf("BevelLight");
  const TColor dark = FSkin.ColorOf("BevelDark");
  // clNone from ColorOf means the skin lacks that name, so white and grey stand in.
  color1 = light != clNone ? light : 0xFFFFFF;
  color2 = dark != clNone ? dark : 0x808080;
}

bool TdxSkinsUserSkinPainter::LoadFromStream(std::span<const Byte> blob, String* reason) {
  TksSkinData skin;
  // Reading into a local means a failed read leaves FSkin untouched.
  if (!TryReadSkinContainer(blob, skin, reason)) return false;
  FSkin = std::move(skin);
  return true;
}

void TdxSkinsPainterManager::Register(const String& name, std::unique_ptr<TdxSkinLookAndFeelPainter> painter) {
  // operator[] replaces a painter already under that name, and the old one is destroyed.
  FPainters[name] = std::move(painter);
}

void TdxSkinsPainterManager::Unregister(const String& name) { FPainters.erase(name); }

TdxSkinLookAndFeelPainter* TdxSkinsPainterManager::Find(const String& name) const {
  const auto it = FPainters.find(name);
  return it != FPainters.end() ? it->second.get() : nullptr;
}

TdxSkinsPainterManager& SkinPainterManager() {
  // A function-local static, built on the first call and shared by every caller.
  static TdxSkinsPainterManager manager;
  return manager;
}

std::string DefaultUserSkinData() {
  // The library's default look: the surface and grid colours of the skin
  // defaults, the edit style's ground, and the dark border of the palette.
  const TksSkinData skin{{{"Window", 0xE6E4E3},
                          {"WindowText", 0x000000},
                          {"Base", 0xFFFFFF},
                          {"AlternateBase", 0xF4F2F0},
                          {"Text", 0x000000},
                          {"Button", 0xEFEAE6},
                          {"ButtonText", 0x000000},
                          {"Highlight", 0xBBE9FF},
                          {"HighlightedText", 0x000000},
                          {"BevelLight", 0xFFFFFF},
                          {"BevelDark", 0xA09482}}};
  return WriteSkinContainer(skin);
}

void RegisterUserSkinPainter() {
  // Unregistering first means that if the load below throws, no painter is left under UserSkin.
  SkinPainterManager().Unregister(String(UserSkinName));
  const std::string data = DefaultUserSkinData();
  auto painter = std::make_unique<TksdxSkinsUserSkinPainter>();
  String reason;
  if (!painter->LoadFromStream({reinterpret_cast<const Byte*>(data.data()), data.size()}, &reason)) {
    throw EInvalidOperation(u"The default user skin cannot be read: " + reason);
  }
  SkinPainterManager().Register(String(UserSkinName), std::move(painter));
}

void UnregisterUserSkinPainter() { SkinPainterManager().Unregister(String(UserSkinName)); }
