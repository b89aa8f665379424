#include "export/writers/AppendedColumns.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

std::vector<Integer> AppendedColumnFields(const std::vector<String>& columns, const std::vector<String>& fields,
                                          const std::vector<bool>& namedOnly) {
  std::vector<Integer> map(columns.size(), -1);
  std::vector<bool> taken(fields.size(), false);
  // Names first, so that a column named like a later field keeps it from a
  // column that would reach it by its place.
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t f = 0; f < fields.size(); ++f) {
      if (taken[f] || !SameText(fields[f], columns[c])) continue;
      map[c] = static_cast<Integer>(f);
      taken[f] = true;
      break;
    }
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    if (map[c] >= 0) continue;
    if (c >= fields.size() || taken[c] || (c < namedOnly.size() && namedOnly[c])) throw EDatabaseError(Format(DBMessages::SFieldNotFound, {columns[c]}));
    map[c] = static_cast<Integer>(c);
    taken[c] = true;
  }
  return map;
}
