// The skin container: named colours in the project's own small binary
// format (SkinContainer.md beside this file).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "controls/core/ksSkinDefaults.h"
#include "platform/rtl/Types.h"

struct TksSkinColor {
  AnsiString Name;
  TColor Color = 0;
  bool operator==(const TksSkinColor&) const = default;
};

struct TksSkinData {
  std::vector<TksSkinColor> Colors;
  // The colour of that name, clNone when the skin has none.
  TColor ColorOf(std::string_view name) const;
};

std::string WriteSkinContainer(const TksSkinData& skin);
// False, with the reason, for a blob that is not a skin container.
bool TryReadSkinContainer(std::span<const Byte> blob, TksSkinData& skin, String* reason = nullptr);
