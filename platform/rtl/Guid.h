// Globally unique identifiers: random (version 4) values and their
// 38-character text in braces.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

struct TGUID {
  LongWord D1 = 0;
  Word D2 = 0;
  Word D3 = 0;
  std::array<Byte, 8> D4{};

  bool operator==(const TGUID&) const = default;
};

// A new random identifier from the system's entropy source.
TGUID CreateGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
String GUIDToString(const TGUID& guid);
// The identifier of such a text (braces required); EConvertError otherwise.
TGUID StringToGUID(StringView text);
// GUIDToString(CreateGUID()).
String CreateGUIDStr();
