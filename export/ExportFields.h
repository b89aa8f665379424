// Which fields the export treats as text (quoted by the text writers, for
// instance).
#pragma once

#include <algorithm>

#include "platform/db/DBTypes.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"

// The field types whose values are text.
constexpr bool IsStringFieldType(TFieldType type) {
  switch (type) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// A text field: one of the text types, or any field that reports itself as a
// blob. No field is no text field.
inline bool IsStringField(const TField* field) {
  return field != nullptr && (IsStringFieldType(field->DataType()) || field->IsBlob());
}

// A field whose values are numbers (the numeric field classes).
inline bool IsNumericField(const TField* field) { return dynamic_cast<const TNumericField*>(field) != nullptr; }

// A blob whose value is text (the memo types), as against binary data.
inline bool IsMemoField(const TField* field) {
  if (field == nullptr) return false;
  const TFieldType type = field->DataType();
  return type == ftMemo || type == ftFmtMemo || type == ftWideMemo || type == ftOraClob;
}

// A field whose values are raw bytes: the binary blobs and the fixed and
// variable byte strings.
inline bool IsBinaryField(const TField* field) {
  if (field == nullptr) return false;
  const TFieldType type = field->DataType();
  return type == ftBytes || type == ftVarBytes || (field->IsBlob() && !IsMemoField(field));
}

// The digits and decimals a column of exact decimals declares for a field:
// those the field declares; a BCD field without a precision holds a
// currency, 15 digits before the point. Other fields leave both as given.
inline void DecimalShape(const TField* field, Integer& digits, Integer& decimals) {
  if (const auto* bcd = dynamic_cast<const TBCDField*>(field)) {
    decimals = std::clamp<Integer>(bcd->Size(), 0, 4);
    digits = bcd->Precision() > 0 ? bcd->Precision() : 15 + decimals;
  } else if (const auto* fmt = dynamic_cast<const TFMTBCDField*>(field)) {
    decimals = std::clamp<Integer>(fmt->Size(), 0, MaxFMTBcdScale);
    // Without a precision: the most digits servers take.
    digits = fmt->Precision() > 0 ? fmt->Precision() : 38;
  }
  if (digits <= 0 || digits < decimals) digits = decimals + 15;
}
