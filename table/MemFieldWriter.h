// Writes a run of values (an import's rows) into the record a TMemDataSet
// is appending or editing. The fields are resolved once: descriptor, kind
// of conversion and range. A value goes straight into the record only
// where nothing could tell that from the field's own road: a plain data
// field without OnValidate or OnChange, in a dataset without calculated or
// lookup fields and without a data source listening. Every other value is
// left to the caller's field road, with all its checks and events.
#pragma once

#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;
class TMemDataSet;
class TFieldDesc;

class TMemFieldWriter {
 public:
  // Resolves the fields of dataSet (any dataset: one that is not a
  // TMemDataSet takes no value).
  explicit TMemFieldWriter(TDataSet& dataSet);

  // Writes a value that is neither null nor empty into field, the current
  // record's field at index in Fields(); false when the field's own road
  // must write it.
  bool Put(Integer index, const TField& field, const Variant& value);

  // The number of records about to be appended, when known before: the
  // store takes its room for them in large blocks at once instead of
  // growing block by block. 0 forgets an earlier count.
  void ExpectAppends(Integer count);

 private:
  enum class TKind : Byte { Field, Integer, Float, DateTime, Boolean, WideText };
  struct TSlot {
    TField* Field = nullptr;
    TFieldDesc* Desc = nullptr;
    TKind Kind = TKind::Field;
  };
  bool Quiet(const TSlot& slot) const;
  // The native value into the slot's descriptor of the record.
  void Store(const TSlot& slot, TRecordBuffer record, const void* native);

  TMemDataSet* FDataSet = nullptr;
  std::vector<TSlot> FSlots;
  std::vector<char16_t> FText;  // a text cut to its field's size
};
