/*
 * Builds default export columns from a dataset's fields or a grid's columns, and implements the
 * row walk for three sources. The event-based base answers every call through its handlers. The
 * dataset-based subclasses call the base first, so the events still fire, then move the dataset
 * and record the resulting cursor with NoteCursor. CheckUndisturbed later compares the live cursor
 * against that record. SavePosition and RestorePosition bracket a run with a bookmark. In
 * selected-records mode the dataset source yields its current row once, and the grid source visits
 * the grid's selected bookmarks in order.
 */
#include "export/RowSources.h"

#include <algorithm>

#include "export/ExportGrid.h"
#include "export/ExportMessages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// The platform's default precision of a float field means "not set".
Integer ColumnPrecision(const TField* field) {
  // Only float fields carry a precision; every other field type gives 0.
  auto* floatField = dynamic_cast<const TFloatField*>(field);
  if (floatField == nullptr) return 0;
  return floatField->Precision() == 15 ? 0 : floatField->Precision();
}

// The declared cell type of a field; its value is not read (without the
// blank-if-zero flag the type alone decides).
TCellType ColumnDataType(const TField* field) { return GetValueType(field->DataType(), Variant::Null(), false); }

// A column's width in characters. A text field's size counts characters
// already (its storage may take two bytes a character and a terminator);
// a byte string is written as two hexadecimal digits a byte.
Integer ColumnWidth(const TField* field) {
  // A string field with Size 20 and DisplayWidth 15 gets 20. A byte field of Size 8 gets at least
  // 16, two hex digits per byte.
  const TFieldType type = field->DataType();
  if (type == ftString || type == ftFixedChar || type == ftWideString || type == ftFixedWideChar)
    return std::max(field->DisplayWidth(), field->Size());
  if (type == ftBytes || type == ftVarBytes) return std::max(field->DisplayWidth(), 2 * field->Size());
  return std::max({field->DisplayWidth(), field->DataSize(), field->Size()});
}

// With rightToLeft the last index is visited first, so columns are added in reverse. A count of 0
// or less visits nothing.
template <class Visit>
void ForEachIndex(Integer count, bool rightToLeft, Visit visit) {
  if (rightToLeft) {
    for (Integer i = count - 1; i >= 0; --i) visit(i);
  } else {
    for (Integer i = 0; i < count; ++i) visit(i);
  }
}

// One column per field of the dataset, invisible fields included with Visible copied as false. The
// body is white and the title bold on silver.
void AddFieldColumns(TDataSet& dataSet, TSMEColumns& columns, bool rightToLeft) {
  ForEachIndex(dataSet.FieldCount(), rightToLeft, [&](Integer i) {
    TField* field = dataSet.Fields()[i];
    TSMEColumn& column = columns.Add();
    column.Alignment = field->Alignment();
    column.FieldName = field->FieldName();
    column.Color = clWhite;
    column.Width = ColumnWidth(field);
    column.Visible = field->Visible();
    TakeFieldType(column, *field);
    column.Title.Caption = field->DisplayLabel();
    column.Title.Alignment = field->Alignment();
    column.Title.Font.Style |= FontStyleBit(fsBold);
    column.Title.Color = clSilver;
  });
}

}  // namespace

void TakeFieldType(TSMEColumn& column, const TField& field) {
  column.Precision = ColumnPrecision(&field);
  column.DataType = ColumnDataType(&field);
}

// ---------------------------------------------------------------------------
// TSMECustomDataEngine

void TSMECustomDataEngine::SavePosition() {
  if (OnBeforeExecute) OnBeforeExecute(this);
}

void TSMECustomDataEngine::RestorePosition() {
  if (OnAfterExecute) OnAfterExecute(this);
}

// Both collections are emptied before the handler runs. Without OnFillColumns the result is empty,
// and rightToLeft is not used here.
void TSMECustomDataEngine::FillColumns(TSMEColumns& columns, TSMEColumnBands& bands, bool /*rightToLeft*/) {
  columns.Clear();
  bands.Clear();
  if (OnFillColumns) OnFillColumns(&columns);
}

void TSMECustomDataEngine::First() {
  if (OnFirst) OnFirst(this);
}

void TSMECustomDataEngine::Next() {
  // Reset on every step before the handler, so an abort the handler reports through the reference
  // counts for this step only.
  IsCanceled = false;
  if (OnNext) OnNext(this, IsCanceled);
}

Integer TSMECustomDataEngine::RecordCount() {
  // Stays 0 when no OnCount handler is set.
  Integer count = 0;
  if (OnCount) OnCount(this, count);
  return count;
}

// ---------------------------------------------------------------------------
// TSMECustomDBDataEngine

void TSMECustomDBDataEngine::EnableControls() {
  if (TDataSet* dataSet = GetDataset()) dataSet->EnableControls();
}

void TSMECustomDBDataEngine::DisableControls() {
  if (TDataSet* dataSet = GetDataset()) dataSet->DisableControls();
}

void TSMECustomDBDataEngine::SavePosition() {
  TSMECustomDataEngine::SavePosition();
  // Cleared first so a bookmark from an earlier run is never restored. A closed or empty dataset
  // leaves it empty.
  bkmark.clear();
  TDataSet* dataSet = GetDataset();
  if (dataSet != nullptr && dataSet->Active() && !dataSet->IsEmpty()) bkmark = dataSet->GetBookmark();
}

void TSMECustomDBDataEngine::RestorePosition() {
  TSMECustomDataEngine::RestorePosition();
  TDataSet* dataSet = GetDataset();
  // A row deleted meanwhile cannot be returned to; the dataset stays where
  // the run left it.
  if (!bkmark.empty() && dataSet != nullptr && dataSet->Active() && dataSet->BookmarkValid(bkmark))
    dataSet->GotoBookmark(bkmark);
  // Cleared after use so a second RestorePosition without a SavePosition does nothing.
  bkmark.clear();
}

void TSMECustomDBDataEngine::FillColumns(TSMEColumns& columns, TSMEColumnBands& bands, bool rightToLeft) {
  TSMECustomDataEngine::FillColumns(columns, bands, rightToLeft);
  // Field columns are appended after any the OnFillColumns handler added.
  if (TDataSet* dataSet = GetDataset()) AddFieldColumns(*dataSet, columns, rightToLeft);
}

bool TSMECustomDBDataEngine::Eof() {
  TDataSet* dataSet = GetDataset();
  // Without a dataset the walk ends at once.
  return dataSet == nullptr || dataSet->Eof();
}

void TSMECustomDBDataEngine::First() {
  TSMECustomDataEngine::First();
  if (TDataSet* dataSet = GetDataset()) dataSet->First();
  // Recorded after the move, so CheckUndisturbed compares against the position this step chose.
  NoteCursor();
}

void TSMECustomDBDataEngine::Next() {
  TSMECustomDataEngine::Next();
  if (TDataSet* dataSet = GetDataset()) dataSet->Next();
  // OnNext runs and IsCanceled is set before the dataset moves; the move itself does not depend on
  // the abort flag.
  NoteCursor();
}

void TSMECustomDBDataEngine::NoteCursor() {
  TDataSet* dataSet = GetDataset();
  FCursor = TCursorNote();
  // Without an active dataset the note keeps DataSet null, which makes CheckUndisturbed return
  // without checking.
  if (dataSet == nullptr || !dataSet->Active()) return;
  FCursor.DataSet = dataSet;
  FCursor.Changes = dataSet->ChangeCount();
  FCursor.Eof = dataSet->Eof();
  FCursor.RecNo = dataSet->RecNo();
  // A bookmark is kept only when RecNo gives no usable number (0 or less) and there is a row to
  // mark.
  if (FCursor.RecNo <= 0 && !dataSet->IsEmpty()) FCursor.Bookmark = dataSet->GetBookmark();
}

void TSMECustomDBDataEngine::CheckUndisturbed() {
  TDataSet* dataSet = FCursor.DataSet;
  if (dataSet == nullptr) return;
  const char16_t* what = nullptr;
  // Checks run in order and the first failing one names the reason in the raised message. For
  // example, an edit in progress is reported before any change count or position difference.
  if (dataSet != GetDataset() || !dataSet->Active()) {
    what = u"the dataset was closed";
  } else if (dataSet->State() != dsBrowse) {
    what = u"a row was being edited or inserted";
  } else if (dataSet->ChangeCount() != FCursor.Changes) {
    what = u"rows were added, changed or deleted";
  } else if (dataSet->Eof() != FCursor.Eof || dataSet->RecNo() != FCursor.RecNo ||
             (!FCursor.Bookmark.empty() &&
              (dataSet->IsEmpty() || dataSet->CompareBookmarks(dataSet->GetBookmark(), FCursor.Bookmark) != 0))) {
    what = u"the current row was moved";
  }
  if (what != nullptr) throw Exception(Format(SME::strRowsMovedDuringRun, {String(what)}));
}

Variant TSMECustomDBDataEngine::GetFieldValue(TSMEColumn& column) {
  // The field found is cached on the column. A column without a matching field stays null, so the
  // lookup is retried and Null returned each time.
  if (column.Field == nullptr) column.Field = FindFieldByColumn(&column);
  return column.Field != nullptr ? column.Field->AsVariant() : Variant::Null();
}

Integer TSMECustomDBDataEngine::RecordCount() {
  // 0 marks "not counted yet", so a dataset that really has no rows is asked again on every call.
  if (FRecordCount == 0) {
    TDataSet* dataSet = GetDataset();
    FRecordCount = dataSet != nullptr ? dataSet->RecordCount() : 0;
  }
  return FRecordCount;
}

bool TSMECustomDBDataEngine::RequiredByColumn(const TSMEColumn* column) {
  // A column without a matching field counts as neither required nor read-only.
  TField* field = FindFieldByColumn(column);
  return field != nullptr && field->Required();
}

bool TSMECustomDBDataEngine::ReadOnlyByColumn(const TSMEColumn* column) {
  TField* field = FindFieldByColumn(column);
  return field != nullptr && field->ReadOnly();
}

TField* TSMECustomDBDataEngine::FindFieldByColumn(const TSMEColumn* column) {
  TDataSet* dataSet = GetDataset();
  if (column == nullptr || dataSet == nullptr) return nullptr;
  return dataSet->FindField(column->FieldName);
}

// ---------------------------------------------------------------------------
// TSMEDatasetDataEngine

bool TSMEDatasetDataEngine::Eof() {
  // In selected mode First clears the flag and Next sets it, so exactly one row is written: the
  // current one.
  return FSelectedRecords ? FIsRecProcessed : TSMECustomDBDataEngine::Eof();
}

void TSMEDatasetDataEngine::First() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::First();
  // Skips the dataset base class so the cursor stays on the current row; only OnFirst fires.
  TSMECustomDataEngine::First();
  FIsRecProcessed = false;
  NoteCursor();
}

void TSMEDatasetDataEngine::Next() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::Next();
  TSMECustomDataEngine::Next();
  FIsRecProcessed = true;
  NoteCursor();
}

Integer TSMEDatasetDataEngine::RecordCount() {
  // Matches the single row the selected-mode walk yields.
  return FSelectedRecords ? 1 : TSMECustomDBDataEngine::RecordCount();
}

// ---------------------------------------------------------------------------
// TSMEDBGridDataEngine

TDataSet* TSMEDBGridDataEngine::GetDataset() { return FDBGrid != nullptr ? FDBGrid->GridDataSet() : nullptr; }

// The base is not called, so OnFillColumns never fires for a grid. A column without a field gets
// width 10 and keeps the type and precision Add gave it.
void TSMEDBGridDataEngine::FillColumns(TSMEColumns& columns, TSMEColumnBands& bands, bool rightToLeft) {
  columns.Clear();
  bands.Clear();
  if (FDBGrid == nullptr) return;
  ForEachIndex(FDBGrid->GridColumnCount(), rightToLeft, [&](Integer i) {
    const TExportGridColumn source = FDBGrid->GridColumn(i);
    TSMEColumn& column = columns.Add();
    column.FieldName = source.FieldName;
    column.Alignment = source.Alignment;
    column.Color = source.Color;
    column.Font = source.Font;
    column.Visible = source.Visible;
    column.Width = source.Field != nullptr ? source.Field->DisplayWidth() : 10;
    if (source.Field != nullptr) TakeFieldType(column, *source.Field);
    column.Title.Caption = source.TitleCaption;
    column.Title.Alignment = source.TitleAlignment;
    column.Title.Font = source.TitleFont;
    column.Title.Color = source.TitleColor;
  });
}

bool TSMEDBGridDataEngine::Eof() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::Eof();
  // With three selected rows, indexes 0, 1 and 2 are walked, and index 3 ends the walk.
  return FDBGrid == nullptr || intCurrentSelectedRow >= FDBGrid->SelectedRowCount();
}

void TSMEDBGridDataEngine::GotoSelected() {
  TDataSet* dataSet = GetDataset();
  // Past the last selected row the dataset is not moved. NoteCursor still runs, so the jump is
  // recorded as the run's own move.
  if (dataSet != nullptr && !Eof()) dataSet->GotoBookmark(FDBGrid->SelectedRow(intCurrentSelectedRow));
  NoteCursor();
}

void TSMEDBGridDataEngine::First() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::First();
  TSMECustomDataEngine::First();
  // Starts at the first selected row; OnFirst has already fired through the base.
  intCurrentSelectedRow = 0;
  GotoSelected();
}

void TSMEDBGridDataEngine::Next() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::Next();
  TSMECustomDataEngine::Next();
  ++intCurrentSelectedRow;
  GotoSelected();
}

Integer TSMEDBGridDataEngine::RecordCount() {
  if (!FSelectedRecords) return TSMECustomDBDataEngine::RecordCount();
  // Without a grid nothing is selected, so 0.
  return FDBGrid != nullptr ? FDBGrid->SelectedRowCount() : 0;
}
