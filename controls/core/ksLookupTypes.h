// The code-list lookup types: one value per code list of a host, stored by
// forms as the LookupType of a combo. Ordinals 0 to 714, named in one table
// (ksLookupTypes.cpp).
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

// The values that code names directly. Every ordinal from 0 to 714 is a
// valid lookup type; LookupTypeName gives each one's name.
enum TksLookupType : std::uint16_t {
  ltEmpty = 0,
  ltMS = 1,
  ltCarPostopek = 2,
  ltQZCertificates = 3,
  ltJBResourceType = 4,
  ltJB_SetGrapesCycles = 5,
  ltCarinarnica = 6,
  ltAcctTransItemStatus = 7,
  ltDobavitelj = 10,
  ltDrzava = 11,
  ltDrzavaISO = 12,
  ltVPD = 25,
  lQZMailDocs = 457,
  ltVerifyStatuses = 706,
  ltTarStDeduction = 713,
  ltVATCalc = 714,
};

inline constexpr int LookupTypeCount = 715;
inline constexpr TksLookupType LookupTypeLast = ltVATCalc;

// The type's name as 8-bit text ("ltDrzava"); names of host code lists
// that are not known here read "ltCodeList" and the three-digit ordinal.
// An ordinal outside 0..714 raises ERangeError.
AnsiString LookupTypeName(int ordinal);
// The ordinal of a name (as LookupTypeName gives it), -1 when none.
int LookupTypeFromName(std::string_view name);
