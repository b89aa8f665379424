/*
 * Implements the column, band and grouping settings: copying, caption choice, lookup by field
 * name, and finding the runs of visible columns that share a band. It also holds the change test
 * for groupings and the mapping between dataset field types and writer cell types. Each column
 * knows the collection that added it, which TSMEColumns::Add sets, so Index can search that
 * collection. Each collection's Assign replaces its items with copies of the source's items.
 */
#include "export/ExportColumns.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"

using namespace SME;

// Gives -1 for a column that was not added through a collection.
Integer TSMEColumn::Index() const { return FCollection != nullptr ? FCollection->IndexOf(this) : -1; }

void TSMEColumn::Assign(const TSMEColumn& source) {
  if (&source == this) return;
  FieldName = source.FieldName;
  Font = source.Font;
  Color = source.Color;
  Width = source.Width;
  Precision = source.Precision;
  Alignment = source.Alignment;
  Visible = source.Visible;
  DataType = source.DataType;
  ColumnKind = source.ColumnKind;
  BandIndex = source.BandIndex;
  TypeFromField = source.TypeFromField;
  // The bound Field and the owning collection are left as they were.
  Title.Assign(source.Title);
}

String TSMEColumn::GetItemCaption(TSMEFieldDisplayFormat format) const {
  switch (format) {
    case dfFull:
      // Example: FieldName "Qty" with caption "Quantity" gives "Qty  :  Quantity"; when the two
      // texts are equal, the name is shown once.
      return FieldName == Title.Caption ? FieldName : FieldName + u"  :  " + Title.Caption;
    case dfFieldCaption:
      return Title.Caption;
    case dfFieldName:
      break;
  }
  return FieldName;
}

TSMEColumn& TSMEColumns::Add() {
  TSMEColumn& column = Append(std::make_unique<TSMEColumn>());
  column.FCollection = this;
  return column;
}

Integer TSMEColumns::ColumnByFieldName(StringView name) const {
  for (Integer i = 0; i < Count(); ++i)
    if ((*this)[i].FieldName == name) return i;
  return -1;
}

void TSMEColumns::ClearFields() {
  // Drops the fields bound in a run, so the next run binds them again.
  for (auto& column : FItems) column->Field = nullptr;
}

Integer TSMEColumns::MergedColStart(Integer bandIndex) const {
  for (Integer i = 0; i < Count(); ++i) {
    const TSMEColumn& column = (*this)[i];
    // Invisible columns are skipped even when they belong to the band.
    if (column.Visible && column.BandIndex == bandIndex) return i;
  }
  return -1;
}

Integer TSMEColumns::MergedColCount(Integer bandIndex, Integer start) const {
  Integer count = 0;
  // A negative start counts from the first column, so MergedColCount(b, MergedColStart(b)) gives 0
  // for a band with no visible column. Example: visible columns in bands 0, 0, 1, 0 give 2 for
  // band 0 from index 0, because the count stops at the band-1 column.
  for (Integer i = std::max<Integer>(start, 0); i < Count(); ++i) {
    const TSMEColumn& column = (*this)[i];
    if (!column.Visible || column.BandIndex != bandIndex) break;
    ++count;
  }
  return count;
}

void TSMEColumns::Assign(const TSMEColumns& source) {
  if (&source == this) return;
  // The self check above keeps Clear from emptying the source before it is copied.
  Clear();
  for (const auto& column : source) Add().Assign(*column);
}

void TSMEColumnBands::Assign(const TSMEColumnBands& source) {
  if (&source == this) return;
  Clear();
  for (const auto& band : source) Add().Assign(*band);
}

void TSMEGroupings::Assign(const TSMEGroupings& source) {
  if (&source == this) return;
  Clear();
  for (const auto& grouping : source) Add().Assign(*grouping);
}

void TSMEGroupings::InitPrevDataValues() {
  // Previous values are set to Null rather than left unassigned, so GroupIsChanged's unassigned
  // test does not apply to them.
  for (auto& grouping : FItems) grouping->FPrevValue = Variant::Null();
}

bool TSMEGrouping::GroupIsChanged() const {
  if (Expression.empty()) return false;
  // A grouping with no expression never counts as changed. One whose current or previous value is
  // unassigned always does.
  if (FCurrValue.IsEmpty() || FPrevValue.IsEmpty()) return true;
  try {
    return VarCompareValue(FCurrValue, FPrevValue) != vrEqual;
  } catch (const EVariantError&) {
    // Values that cannot be compared (a date against a text) are different.
    return true;
  }
}

namespace {

// Null, unassigned, or equal to the text "0" as variants compare: the number
// 0 and the text "0" are zero, the text "0.00" is not.
bool IsBlankValue(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return true;
  try {
    return VarCompareValue(value, Variant(u"0")) == vrEqual;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

TCellType GetValueType(TFieldType fieldType, const Variant& value, bool blankIfZero) {
  // Example with blankIfZero: an integer column holding 0 or null gives ctBlank, and one holding 5
  // gives ctInteger. Without blankIfZero, the value is never looked at.
  auto blankOr = [&](TCellType type) { return blankIfZero && IsBlankValue(value) ? ctBlank : type; };
  switch (fieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      return blankOr(ctInteger);
    case ftBoolean:
      // Booleans are never blank, even when false or null.
      return ctBoolean;
    case ftFloat: case ftBCD: case ftFMTBcd:
      return blankOr(ctDouble);
    case ftCurrency:
      return blankOr(ctCurrency);
    // A date that is kept goes out as text when blanks are asked for, so
    // that the writer does not apply its own date format to it.
    case ftDate:
      return blankIfZero ? blankOr(ctString) : ctDate;
    case ftTime:
      return blankIfZero ? blankOr(ctString) : ctTime;
    case ftDateTime:
      return blankIfZero ? blankOr(ctString) : ctDateTime;
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
      // Binary, memo and graphic types keep their cell type whatever the value is.
      return ctBLOB;
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo:
      return ctMEMO;
    case ftGraphic:
      return ctGraphic;
    default:
      return ctString;
  }
}

TFieldType CellType2FieldType(TCellType cellType) {
  switch (cellType) {
    case ctInteger: return ftInteger;
    case ctDouble: return ftFloat;
    case ctDateTime: return ftDateTime;
    case ctDate: return ftDate;
    case ctCurrency: return ftCurrency;
    case ctTime: return ftTime;
    case ctMEMO: return ftMemo;
    case ctGraphic: return ftGraphic;
    case ctBoolean: return ftBoolean;
    case ctBLOB: return ftBlob;
    // ctBlank, ctString and any cell type not listed above become ftString.
    default: return ftString;
  }
}
