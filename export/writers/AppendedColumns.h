// How the columns of a run that adds rows to an existing table find the
// table's fields: the one rule of the dBase, FoxPro and Paradox appends.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// For each exported column (by its FieldName, in export order) the index of
// the table field it fills: the field of its name (without regard to case),
// else the field at its place among the exported columns. A field taken by
// a name is not taken again by a place, so two columns never fill one
// field. A field the table fills itself (an auto-increment field, marked
// in `namedOnly`) is taken by a name alone, never by a place. A column left
// without a field raises the field-not-found error, before any row is
// written.
std::vector<Integer> AppendedColumnFields(const std::vector<String>& columns, const std::vector<String>& fields,
                                          const std::vector<bool>& namedOnly = {});
