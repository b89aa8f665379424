// The table engine's filter expressions applied to rows held as values:
// each row is put in one record of a store with the rows' columns and the
// expression evaluated on it, so a filter means what it means on a dataset.
// Memo and blob fields read as null in an expression.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/sql/MSQuery.h"

class TksRowFilter {
 public:
  // Parses text for columns; a faulty text raises.
  TksRowFilter(const String& text, TFilterOptions options, const std::vector<TMSFieldDef>& columns);
  ~TksRowFilter();
  TksRowFilter(const TksRowFilter&) = delete;
  TksRowFilter& operator=(const TksRowFilter&) = delete;

  // Whether the filter was made for these columns.
  bool MadeFor(const std::vector<TMSFieldDef>& columns) const;
  bool Accept(const std::vector<Variant>& row);

 private:
  class TStore;
  std::unique_ptr<TStore> FStore;
  std::vector<TMSFieldDef> FColumns;
  Byte* FRecord = nullptr;
};
