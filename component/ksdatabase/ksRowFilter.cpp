/*
 * Evaluates a filter expression on rows of plain values by loading each row into the single record
 * of a store built from the same columns. The constructor opens the store, stores the case and
 * partial-compare options, sets the text and allocates the one record that Accept clears and
 * refills for every row; the destructor frees that record.
 */
#include "component/ksdatabase/ksRowFilter.h"

#include "component/ksdatabase/MSDataSet.h"

class TksRowFilter::TStore : public TMSQueryData {
 public:
  // With no filter expression every record passes.
  bool Evaluate(TRecBuf record) { return !HasFilterExpression() || EvaluateFilterExpression(record); }
};

TksRowFilter::TksRowFilter(const String& text, TFilterOptions options, const std::vector<TMSFieldDef>& columns)
    : FStore(std::make_unique<TStore>()), FColumns(columns) {
  FStore->Columns = columns;
  FStore->Open();
  FStore->FFilterCaseInsensitive = (options & foCaseInsensitive) != 0;
  FStore->FFilterNoPartialCompare = (options & foNoPartialCompare) != 0;
  FStore->SetFilterText(text);
  FRecord = FStore->AllocRecBuf();
}

TksRowFilter::~TksRowFilter() { TData::FreeRecBuf(FRecord); }

// Compares name, type, size and scale column by column in order, so a reordered or resized column
// set needs a new filter.
bool TksRowFilter::MadeFor(const std::vector<TMSFieldDef>& columns) const {
  if (columns.size() != FColumns.size()) return false;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Name != FColumns[i].Name || columns[i].DataType != FColumns[i].DataType ||
        columns[i].Size != FColumns[i].Size || columns[i].Scale != FColumns[i].Scale)
      return false;
  return true;
}

bool TksRowFilter::Accept(const std::vector<Variant>& row) {
  // Clearing first keeps the previous row's values out of fields the loop below skips.
  FStore->InitRecord(FRecord);
  // Surplus values are ignored and a short row leaves the remaining fields cleared; e.g. 5 values
  // on 3 fields fill fields 0 to 2.
  const size_t count = std::min<size_t>(row.size(), static_cast<size_t>(FStore->Fields().Count()));
  for (size_t i = 0; i < count; ++i) {
    TFieldDesc* desc = FStore->Fields()[static_cast<int>(i)];
    // Blob fields and null or empty values are not written, so they read as null in the
    // expression.
    if (!desc->FIsBlob && !row[i].IsNull() && !row[i].IsEmpty()) PutStoreValue(*FStore, desc, FRecord, row[i]);
  }
  return FStore->Evaluate(FRecord);
}
