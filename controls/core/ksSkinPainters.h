// The skin painters: what a skinned control asks of the skin beyond its
// colours (the width of a container's border, the two colours of a bevel),
// kept by name in one process-wide painter manager. The program's own
// painter stands under "UserSkin" from start-up, made from the default user
// skin, and takes each skin the skin manager loads.
#pragma once

#include <map>
#include <memory>
#include <span>

#include "controls/core/ksSkinContainer.h"

// The general skin painter: its answers come from the skin it holds.
class TdxSkinLookAndFeelPainter {
 public:
  explicit TdxSkinLookAndFeelPainter(TksSkinData skin = {}) : FSkin(std::move(skin)) {}
  virtual ~TdxSkinLookAndFeelPainter() = default;
  const TksSkinData& Skin() const { return FSkin; }
  // Containers are framed by one pixel.
  virtual int GetContainerBorderWidth() const { return 1; }
  // The skin's "BevelLight" and "BevelDark" colours; white and grey for a
  // skin without them.
  virtual void GetBevelShapeColors(TColor& color1, TColor& color2) const;

 protected:
  TksSkinData FSkin;
};

// The user skin's painter: its skin is loaded from a skin container.
class TdxSkinsUserSkinPainter : public TdxSkinLookAndFeelPainter {
 public:
  using TdxSkinLookAndFeelPainter::TdxSkinLookAndFeelPainter;
  // Takes the blob's skin; false (the skin unchanged) for a blob that is
  // not a skin container, with the reason.
  bool LoadFromStream(std::span<const Byte> blob, String* reason = nullptr);
};

// The program's user-skin painter. Its container border and bevel colours
// are the general painter's, which the user skin's painter here already
// gives, so it adds nothing but its start from the default user skin.
class TksdxSkinsUserSkinPainter : public TdxSkinsUserSkinPainter {
 public:
  using TdxSkinsUserSkinPainter::TdxSkinsUserSkinPainter;
};

// The painters by name; the manager owns them.
class TdxSkinsPainterManager {
 public:
  void Register(const String& name, std::unique_ptr<TdxSkinLookAndFeelPainter> painter);
  void Unregister(const String& name);
  TdxSkinLookAndFeelPainter* Find(const String& name) const;

 private:
  std::map<String, std::unique_ptr<TdxSkinLookAndFeelPainter>> FPainters;
};

TdxSkinsPainterManager& SkinPainterManager();

inline constexpr StringView UserSkinName = u"UserSkin";

// The program's default user skin ("DefaultUserSkinData"): the colours of
// the library's default look in a skin container.
std::string DefaultUserSkinData();

// Start-up: the painter under "UserSkin" is replaced by the program's,
// made from the default user skin. Finalization removes it.
void RegisterUserSkinPainter();
void UnregisterUserSkinPainter();
