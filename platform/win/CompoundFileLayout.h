// The marks of a compound file that its reader and its writer share: the
// signature its header starts with and the special sector numbers of its
// allocation table and directory.
#pragma once

#include "platform/rtl/Types.h"

namespace compound_file {

inline constexpr Byte kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr Cardinal kFreeSector = 0xFFFFFFFF;
inline constexpr Cardinal kEndOfChain = 0xFFFFFFFE;
inline constexpr Cardinal kTableSector = 0xFFFFFFFD;
inline constexpr Cardinal kExtensionSector = 0xFFFFFFFC;
// A directory entry's sibling or child that is not there.
inline constexpr Cardinal kNoEntry = 0xFFFFFFFF;

}  // namespace compound_file
