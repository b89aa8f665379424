#include "controls/core/ksLookupTypes.h"

#include <array>
#include <cstdio>

#include "platform/rtl/Exceptions.h"

namespace {

struct NamedType {
  int Ordinal;
  const char* Name;
};

// The lookup types with a name of their own. Ordinals 3, 4, 5 and 7 are
// placeholders chosen here for names whose host ordinal is not known; they
// stay fixed, since forms store the ordinal. Every other ordinal is a code
// list of the host that is named by its ordinal.
constexpr std::array<NamedType, 16> NamedTypes{{
    {ltEmpty, "ltEmpty"},
    {ltMS, "ltMS"},
    {ltCarPostopek, "ltCarPostopek"},
    {ltQZCertificates, "ltQZCertificates"},
    {ltJBResourceType, "ltJBResourceType"},
    {ltJB_SetGrapesCycles, "ltJB_SetGrapesCycles"},
    {ltCarinarnica, "ltCarinarnica"},
    {ltAcctTransItemStatus, "ltAcctTransItemStatus"},
    {ltDobavitelj, "ltDobavitelj"},
    {ltDrzava, "ltDrzava"},
    {ltDrzavaISO, "ltDrzavaISO"},
    {ltVPD, "ltVPD"},
    {lQZMailDocs, "lQZMailDocs"},  // spelled without the "t", as hosts store it
    {ltVerifyStatuses, "ltVerifyStatuses"},
    {ltTarStDeduction, "ltTarStDeduction"},
    {ltVATCalc, "ltVATCalc"},
}};

}  // namespace

AnsiString LookupTypeName(int ordinal) {
  if (ordinal < 0 || ordinal >= LookupTypeCount) throw ERangeError(u"Lookup type out of range");
  for (const NamedType& named : NamedTypes) {
    if (named.Ordinal == ordinal) return named.Name;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "ltCodeList%03d", ordinal);
  return buffer;
}

int LookupTypeFromName(std::string_view name) {
  for (int ordinal = 0; ordinal < LookupTypeCount; ++ordinal) {
    if (LookupTypeName(ordinal) == name) return ordinal;
  }
  return -1;
}
