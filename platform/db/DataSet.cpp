/*
 * Implements the dataset's record navigation, its edit/insert state machine, field binding and
 * field value access on top of cursor operations such as InternalOpen, InternalFirst and
 * GetRecord. Records travel in three buffers. FActiveBuffer holds the current row, FSpareBuffer
 * receives fetches and is swapped in only on success, and FRowBuffer serves ReadRow. Calculated
 * values sit in a flagged area after GetRecordSize() bytes of each buffer. FState decides which
 * buffer a field read uses and whether a write is allowed. Changes leave through DataEvent to the
 * attached data sources unless DisableControls holds them, and TFields keeps the field list with a
 * name index that is rebuilt lazily.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/db/ValueBuffer.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeGuards.h"

// Always throws. A component with a name prefixes the text, so "Orders" with SFieldNotFound and
// "Qty" gives "Orders: Field 'Qty' not found"; callers that pass no component get the bare text.
void DatabaseErrorFmt(const String& format, std::initializer_list<FormatArg> args, const TComponent* component) {
  String message = Format(format, args);
  if (component != nullptr && !component->Name().empty()) message = component->Name() + u": " + message;
  throw EDatabaseError(message);
}

// ---------------------------------------------------------------------------
// TFields

void TFields::Add(TField* field) {
  FItems.push_back(field);
  // Must follow push_back so that Count() - 1 is the new field's index.
  FNames.Add(field->FieldName(), Count() - 1);
  field->FDataSet = FDataSet;
  Changed();
}

void TFields::Remove(TField* field) {
  // Fields are mostly removed the last first.
  auto it = std::find(FItems.rbegin(), FItems.rend(), field);
  if (it == FItems.rend()) return;
  // std::next(it).base() turns the reverse iterator into the forward iterator of the same element.
  FItems.erase(std::next(it).base());
  // Every later field's index shifts down by one, so the name index is marked stale; FindField
  // rebuilds it on its next call.
  FNames.Invalidate();
  field->FDataSet = nullptr;
  Changed();
}

void TFields::Changed() {
  // A list without a dataset raises no event.
  if (FDataSet != nullptr) FDataSet->DataEvent(deFieldListChange);
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(FItems.begin(), FItems.end(), field);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TField* TFields::FindField(StringView name) const {
  // The index is rebuilt from the current order only after Remove or SetFieldIndex has invalidated
  // it.
  if (!FNames.Valid()) {
    FNames.Reset();
    for (size_t i = 0; i < FItems.size(); ++i) FNames.Add(FItems[i]->FieldName(), static_cast<int>(i));
  }
  const int index = FNames.Find(name);
  return index >= 0 ? FItems[static_cast<size_t>(index)] : nullptr;
}

TField* TFields::FieldByName(StringView name) const {
  TField* field = FindField(name);
  // A miss throws with the dataset's name as prefix; FindField returns nullptr instead.
  if (field == nullptr) DatabaseErrorFmt(DBMessages::SFieldNotFound, {String(name)}, FDataSet);
  return field;
}

TField* TFields::FieldByNumber(Integer fieldNo) const {
  // Fields mostly stand at their number's place; a look-up per field of a
  // wide table must not walk the list.
  if (fieldNo >= 1 && static_cast<size_t>(fieldNo) <= FItems.size() &&
      FItems[static_cast<size_t>(fieldNo) - 1]->FieldNo() == fieldNo)
    return FItems[static_cast<size_t>(fieldNo) - 1];
  // Fallback when the field list's order differs from the numbers; returns nullptr when no field
  // has the number.
  for (TField* field : FItems) {
    if (field->FieldNo() == fieldNo) return field;
  }
  return nullptr;
}

void TFields::SetFieldIndex(TField* field, int index) {
  int current = IndexOf(field);
  // A field not in this list is ignored.
  if (current < 0) return;
  // Out-of-range targets are clamped: with 5 fields, 9 becomes 4 and -2 becomes 0.
  index = std::clamp(index, 0, Count() - 1);
  if (index == current) return;
  FItems.erase(FItems.begin() + current);
  FItems.insert(FItems.begin() + index, field);
  FNames.Invalidate();
  Changed();
}

// ---------------------------------------------------------------------------
// Creation

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFields(this), FFieldDefs(this) {}

TDataSet::~TDataSet() {
  // Set first so that DataEvent forwards nothing while the sources are detached below.
  FDestroying = true;
  while (!FDataSources.empty()) RemoveDataSource(FDataSources.back());
  // The dataset owns its fields and deletes them.
  DestroyFields();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(DBMessages::SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(DBMessages::SDataSetOpen);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(DBMessages::SDataSetReadOnly);
}

void TDataSet::DatabaseError(const String& message) const {
  // The same name prefix as DatabaseErrorFmt, e.g. "Orders: Cannot perform this operation on a
  // closed dataset".
  String text = Name().empty() ? message : Name() + u": " + message;
  throw EDatabaseError(text);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool value) {
  // Opening an open dataset or closing a closed one does nothing.
  if (value == Active()) return;
  if (value) {
    OpenDataSet();
  } else {
    CloseDataSet();
  }
}

void TDataSet::OpenDataSet() {
  Fire(BeforeOpen);
  // Set directly, so no deUpdateState is sent for the opening phase.
  FState = dsOpening;
  try {
    OpenCursor(false);
    InternalFirst();
    // Reads the first row straight into the active buffer; FEOF then says whether the dataset is
    // empty.
    FHasRecord = GetRecord(FActiveBuffer, gmNext, true) == grOK;
    FBOF = true;
    FEOF = !FHasRecord;
    FCursorPosChanged = false;
  } catch (...) {
    // On any failure the dataset ends inactive with its cursor closed, and the original exception
    // is rethrown.
    FState = dsInactive;
    try {
      CloseCursor();
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
  // Reached only on success, so listeners never see dsBrowse for a failed open.
  SetState(dsBrowse);
  DoAfterOpen();
  DataEvent(deDataSetChange);
}

void TDataSet::CloseDataSet() {
  Fire(BeforeClose);
  // A pending edit is dropped without Post or the cancel events.
  if (IsEditState(FState)) InternalCancel();
  FBlockReadSize = 0;
  SetState(dsInactive);
  FHasRecord = false;
  FBOF = FEOF = true;
  FCursorPosChanged = false;
  CloseCursor();
  Fire(AfterClose);
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An info query only loads the field definitions and allocates no buffers.
  if (infoQuery) {
    InternalInitFieldDefs();
    return;
  }
  // Records, before InternalOpen runs, whether the dataset had no fields.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  FActiveBuffer = AllocRecordBuffer();
  FSpareBuffer = AllocRecordBuffer();
  FRowBuffer = AllocRecordBuffer();
}

void TDataSet::CloseCursor() {
  // The buffers go whatever InternalClose does.
  TScopeExit freeBuffers([this] {
    for (TRecordBuffer* buffer : {&FActiveBuffer, &FSpareBuffer, &FRowBuffer}) {
      if (*buffer != nullptr) FreeRecordBuffer(*buffer);
      *buffer = nullptr;
    }
    // Not freed: it only points at a buffer handed to CalculateFields.
    FCalcBuffer = nullptr;
    FDefaultFields = false;
  });
  InternalClose();
}

void TDataSet::DoAfterOpen() { Fire(AfterOpen); }

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }

void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    // With the cursor closed, this path only runs InternalInitFieldDefs.
    OpenCursor(true);
  }
}

// ---------------------------------------------------------------------------
// States

void TDataSet::SetState(TDataSetState value) {
  if (value == FState) return;
  FState = value;
  // Every real state change forgets the modified mark, so FModified covers only edits made in the
  // current state.
  FModified = false;
  DataEvent(deUpdateState);
}

// Changes the state without an event or a reset of FModified; the caller must pass the returned
// value to RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState saved = FState;
  FState = value;
  return saved;
}

void TDataSet::RestoreState(TDataSetState value) { FState = value; }

TRecordBuffer TDataSet::GetActiveRecBuf() {
  // During ReadRow every field read goes to the row buffer, whatever the state.
  if (FRowReading) return FRowBuffer;
  switch (FState) {
    // Browsing an empty dataset gives no buffer, so field reads report no value.
    case dsBrowse: case dsBlockRead: return FHasRecord ? FActiveBuffer : nullptr;
    case dsEdit: case dsInsert: case dsNewValue: return FActiveBuffer;
    case dsCalcFields: case dsInternalCalc: return FCalcBuffer;
    // States such as dsSetKey, dsFilter and dsOldValue have no buffer here, so field access fails
    // in them.
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::SetBofEofFound(bool found) {
  FHasRecord = found;
  // A hit clears both flags; a miss sets both, as for an empty dataset.
  FBOF = FEOF = !found;
  FCursorPosChanged = false;
}

bool TDataSet::FetchActive(TGetMode mode) {
  // Fetching into the spare buffer leaves the active row intact when the fetch fails.
  if (GetRecord(FSpareBuffer, mode, true) != grOK) {
    // The cursor has gone past the active row, so the next relative move must first put it back.
    CursorPosChanged();
    return false;
  }
  std::swap(FActiveBuffer, FSpareBuffer);
  FHasRecord = true;
  FCursorPosChanged = false;
  return true;
}

void TDataSet::First() { MoveToEnd(false); }

void TDataSet::Last() { MoveToEnd(true); }

void TDataSet::MoveToEnd(bool last) {
  CheckBrowseMode();
  DoBeforeScroll();
  if (last) {
    InternalLast();
  } else {
    InternalFirst();
  }
  // Last reads backwards from the end, First reads forwards from the start.
  SetBofEofFound(GetRecord(FActiveBuffer, last ? gmPrior : gmNext, true) == grOK);
  (last ? FEOF : FBOF) = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // Moving towards an end already reached does nothing; a move away from it is allowed.
  if (distance == 0 || (distance > 0 && FEOF) || (distance < 0 && FBOF)) return 0;
  // Block reading moves without telling the controls or the scroll events.
  const bool blockRead = FState == dsBlockRead;
  if (!blockRead) DoBeforeScroll();
  FBOF = FEOF = false;
  // Puts the cursor back on the active row so the relative fetches start from it.
  UpdateCursorPos();
  int moved = 0;
  if (distance > 0) {
    // Example: 3 rows, on row 2, MoveBy(5) fetches row 3 (moved 1), then fails and sets FEOF, and
    // returns 1.
    while (moved < distance && !FEOF) {
      if (FetchActive(gmNext)) ++moved;
      else FEOF = true;
    }
  } else {
    while (moved > distance && !FBOF) {
      if (FetchActive(gmPrior)) --moved;
      else FBOF = true;
    }
  }
  if (blockRead) return moved;
  DataEvent(deDataSetScroll, moved);
  DoAfterScroll();
  return moved;
}

void TDataSet::UpdateCursorPos() {
  // Repositions only after something has moved the cursor off the active row.
  if (!FCursorPosChanged || FActiveBuffer == nullptr) return;
  if (FHasRecord) {
    // A record being inserted has no place yet: its flag says where it goes.
    switch (GetBookmarkFlag(FActiveBuffer)) {
      case bfEOF: InternalLast(); break;
      case bfBOF: InternalFirst(); break;
      default: InternalSetToRecord(FActiveBuffer); break;
    }
  }
  FCursorPosChanged = false;
}

// Current first, then next, then prior: after a delete this shows the following row, or the
// previous one when the last row went.
void TDataSet::Resync() {
  bool found = GetRecord(FActiveBuffer, gmCurrent, false) == grOK ||
               GetRecord(FActiveBuffer, gmNext, false) == grOK || GetRecord(FActiveBuffer, gmPrior, false) == grOK;
  SetBofEofFound(found);
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  Fire(BeforeRefresh);
  // A pending edit is posted or cancelled before the data is reread.
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync();
  Fire(AfterRefresh);
}

bool TDataSet::GetRecordAt(Integer recNo, TRecordBuffer buffer) {
  // recNo counts from 1; recNo 3 means three forward reads from the first row. The walk takes time
  // in proportion to recNo and leaves the cursor on that row.
  if (recNo < 1) return false;
  InternalFirst();
  for (Integer i = 0; i < recNo; ++i) {
    if (GetRecord(buffer, gmNext, false) != grOK) return false;
  }
  return true;
}

bool TDataSet::ReadRow(Integer recNo, const std::function<void()>& reader) {
  CheckActive();
  Assert(!FRowReading, u"DataSet", u"ReadRow inside ReadRow");
  // The row already current is read from the active buffer, without moving the cursor.
  if (FHasRecord && recNo == GetRecNo()) {
    reader();
    return true;
  }
  // The walk below moves the cursor away from the active row, so the next navigation must
  // reposition it.
  CursorPosChanged();
  // Returns false for recNo below 1 or past the last row; the active row stays as it was.
  if (!GetRecordAt(recNo, FRowBuffer)) return false;
  // Computed while FRowReading is still false, so the dsCalcFields state routes reads to
  // FRowBuffer through FCalcBuffer.
  GetCalcFields(FRowBuffer);
  // Reads by the reader go to FRowBuffer until rowReading goes out of scope and restores the flag.
  TRestoreValue rowReading(FRowReading, true);
  reader();
  return true;
}

// ---------------------------------------------------------------------------
// Editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Lets attached controls write their pending edits into the record before the decision below.
  DataEvent(deCheckBrowseMode);
  if (IsEditState(FState)) {
    UpdateRecord();
    // Only a changed data field sets FModified, so an edit that changed nothing is cancelled
    // rather than posted.
    if (FModified) {
      Post();
    } else {
      Cancel();
    }
  } else if (FState == dsSetKey) {
    Post();
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(FState) && FState != dsSetKey) DatabaseError(DBMessages::SNotEditing);
  DataEvent(deUpdateRecord);
}

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  // Sent before any cursor move, since the new row changes the current position.
  DoBeforeScroll();
  bool hadRecord = FHasRecord;
  TBookmark current;
  if (append) {
    InternalLast();
    FCursorPosChanged = false;
  } else {
    UpdateCursorPos();
    // Remembers the current row's bookmark so the new row can be placed before it.
    if (hadRecord) GetBookmarkData(FActiveBuffer, current);
  }
  try {
    InternalInsert();
    InitRecord(FActiveBuffer);
  } catch (...) {
    // The buffer may be half made: show a stored record again.
    Resync();
    throw;
  }
  if (append) {
    // The flag tells UpdateCursorPos where the unsaved row belongs: at the end for an append, at
    // the start for an empty dataset.
    SetBookmarkFlag(FActiveBuffer, bfEOF);
  } else if (!hadRecord) {
    SetBookmarkFlag(FActiveBuffer, bfBOF);
  } else {
    // The new record goes before the current one: keep where that is.
    SetBookmarkData(FActiveBuffer, current);
  }
  FHasRecord = true;
  FBOF = FEOF = false;
  // Set before OnNewRecord so that its handler may write field values.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing OnNewRecord drops the new row and shows a stored row again.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync();
    throw;
  }
  Fire(AfterInsert);
  DoAfterScroll();
  DataEvent(deDataSetChange);
}

void TDataSet::Insert() { BeginInsertAppend(false); }

void TDataSet::Append() { BeginInsertAppend(true); }

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // Set last, so whatever InternalInitRecord left in the flag is overwritten.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Edit() {
  // Calling Edit while already editing or inserting does nothing.
  if (IsEditState(FState)) return;
  if (IsEmpty()) {
    // Only a dataset without rows starts a new one: where rows are but none
    // is current, an insert would write a row the host meant to change.
    if (Active() && GetRecordCount() > 0) DatabaseError(DBMessages::SNoCurrentRecord);
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  // OnEditError may retry InternalEdit, abort it, or let the error pass.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  // Calculated values are refreshed on the row about to change before controls see dsEdit.
  GetCalcFields(FActiveBuffer);
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  // Outside edit, insert and key entry Post does nothing.
  if (!IsEditState(FState) && FState != dsSetKey) return;
  UpdateRecord();
  // A range or key being set is finished by the dataset that offers it.
  if (FState == dsSetKey) return;
  // Lets the attached controls finish before BeforePost.
  DataEvent(deCheckBrowseMode);
  Fire(BeforePost);
  CheckOperation([this] { InternalPost(); }, OnPostError);
  // Counted only after InternalPost succeeded; a throw leaves the dataset in its edit state.
  ++FChangeCount;
  SetState(dsBrowse);
  // Rereads the posted row as stored.
  Resync();
  Fire(AfterPost);
}

// The base post stores nothing; it only refuses missing required values.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
  // A daRetry from the handler runs the operation again, including the repositioning.
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& error) {
      // With no handler the action stays daFail and the error is rethrown as it is.
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, error, action);
      if (action == daFail) throw;
      // Only EDatabaseError is caught here; other exceptions pass straight through.
      if (action == daAbort) throw EAbort(u"Operation aborted");
    }
  }
}

void TDataSet::SetBlockReadSize(Integer value) {
  // A positive size enters block reading, which needs an open dataset.
  if (value > 0) {
    CheckActive();
    SetState(dsBlockRead);
  } else if (FState == dsBlockRead) {
    SetState(dsBrowse);
    FBlockReadSize = value;
    // MoveBy sent no scroll events during block reading, so controls get one full change now.
    DataEvent(deDataSetChange);
    return;
  }
  FBlockReadSize = value;
}

void TDataSet::SetSparseArrays(bool value) {
  // May only be changed while the dataset is closed.
  CheckInactive();
  FSparseArrays = value;
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields) {
    // Read-only, calculated and lookup fields are not checked.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      field->FocusControl();
      // The first missing field gets the focus and stops the post; the message has no dataset
      // prefix.
      DatabaseErrorFmt(DBMessages::SFieldRequired, {field->DisplayName()});
    }
  }
}

void TDataSet::Cancel() {
  // Only edit and insert are cancelled; key entry is left as it is.
  if (!IsEditState(FState)) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforeCancel);
  // The cursor must be on the edited row before the engine drops the changes.
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  // For a cancelled insert this shows the stored row that was current before.
  Resync();
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    // Deleting the unsaved new row just discards it.
    Cancel();
    return;
  }
  if (IsEmpty()) DatabaseError(DBMessages::SDataSetEmpty);
  DataEvent(deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  // Counted only after InternalDelete succeeded.
  ++FChangeCount;
  SetState(dsBrowse);
  Resync();
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalAddRecord(const void*, bool) { AbstractError(); }

// ---------------------------------------------------------------------------
// Bookmarks and searching

TBookmark TDataSet::GetBookmark() {
  TBookmark result;
  // Only a stored row (bfCurrent) has a bookmark; an empty dataset or an unsaved new row gives an
  // empty one.
  if (!IsEmpty() && GetBookmarkFlag(FActiveBuffer) == bfCurrent) GetBookmarkData(FActiveBuffer, result);
  return result;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored without events.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  // Read into the spare buffer so that the active row survives a miss.
  if (GetRecord(FSpareBuffer, gmCurrent, false) != grOK) {
    CursorPosChanged();
    DatabaseError(DBMessages::SRecordNotFound);
  }
  Resync();
  DoAfterScroll();
}

bool TDataSet::Locate(const String&, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const String&, const Variant&, const String&) { return Variant::Null(); }

// ---------------------------------------------------------------------------
// Fields

TFieldClass TDataSet::GetFieldClass(TFieldType fieldType) { return DefaultFieldClass(fieldType); }

TFieldClass TDataSet::GetFieldClass(TFieldDef* fieldDef) { return GetFieldClass(fieldDef->DataType()); }

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    TFieldDef* def = FFieldDefs[i];
    // Definitions of unknown type and hidden columns get no field.
    if (def->DataType() != ftUnknown && (def->Attributes() & faHiddenCol) == 0) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  while (FFields.Count() > 0) {
    // Taking the last field first keeps Remove's reverse search at one step per field.
    TField* field = FFields[FFields.Count() - 1];
    FFields.Remove(field);
    delete field;
  }
}

void TDataSet::CheckFieldCompatibility(TField* field, TFieldDef* fieldDef) {
  if (!field->IsCompatible(fieldDef->DataType())) {
    DatabaseErrorFmt(DBMessages::SFieldTypeMismatch,
                     {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(fieldDef->DataType())},
                     this);
  }
  switch (field->DataType()) {
    case ftBytes: case ftVarBytes: case ftBCD: case ftReference: case ftFMTBcd:
      // Only these types need matching sizes; for the others the type check suffices.
      if (field->Size() != fieldDef->Size()) {
        DatabaseErrorFmt(DBMessages::SFieldSizeMismatch,
                         {field->DisplayName(), Int64(field->Size()), Int64(fieldDef->Size())}, this);
      }
      break;
    default: break;
  }
}

void TDataSet::BindFields(bool binding) {
  // Layout starts afresh on each bind, so offsets follow the current field order.
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  for (TField* field : FFields) {
    if (!binding) {
      // Unbinding gives every field number 0, which leaves it outside the record.
      field->SetFieldNo(0);
      continue;
    }
    if (IsCalcKind(field->FieldKind())) {
      // The calculation area copies values as bytes, which a variant is not.
      if (field->DataType() == ftVariant) {
        DatabaseErrorFmt(DBMessages::SCalcFieldType, {field->DisplayName(), FieldTypeName(ftVariant)}, this);
      }
      // Number -1 sends reads and writes to the calculation area rather than the record.
      field->SetFieldNo(-1);
      field->SetOffset(FCalcFieldsSize);
      // Each slot is a one-byte null flag followed by the value. Example: calculated fields of
      // DataSize 4 and 8 get offsets 0 and 5, and FCalcFieldsSize becomes 14.
      FCalcFieldsSize += field->DataSize() + 1;
    } else if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
      TFieldDef* def = FFieldDefs.Find(field->FieldName());
      // A data field without a definition of the same name stops the bind.
      if (def == nullptr) DatabaseErrorFmt(DBMessages::SFieldNotFound, {field->DisplayName()}, this);
      CheckFieldCompatibility(field, def);
      if (field->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
      field->SetFieldNo(def->FieldNo());
    }
  }
}

// ---------------------------------------------------------------------------
// Calculated fields

TRecordBuffer TDataSet::CalcAreaOf(TRecordBuffer record, TField* field) {
  return record + GetRecordSize() + field->Offset();
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Zeroing the flags makes every calculated and lookup value null.
  if (FCalcFieldsSize > 0) std::memset(buffer + GetRecordSize(), 0, static_cast<size_t>(FCalcFieldsSize));
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0 && !FInternalCalcFields) return;
  // The state is dsCalcFields only during the calculation and is restored afterwards.
  TRestoreValue state(FState, dsCalcFields);
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  FCalcBuffer = buffer;
  // In dsInternalCalc the area is neither cleared nor are lookups recomputed; only OnCalcFields
  // runs.
  if (FState != dsInternalCalc) {
    ClearCalcFields(buffer);
    for (TField* field : FFields) {
      // Lookups are filled before OnCalcFields, so its handler can use them.
      if (field->FieldKind() == fkLookup) CalcLookupValue(field);
    }
  }
  Fire(OnCalcFields);
}

void TDataSet::CalcLookupValue(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // Any missing link leaves the lookup value null, as cleared, without an error.
  if (lookup == nullptr || !lookup->Active() || field->KeyFields.empty()) return;
  // KeyFields is searched as a single field name.
  TField* key = FindField(field->KeyFields);
  if (key == nullptr) return;
  Variant keyValue = key->AsVariant();
  if (keyValue.IsNull()) return;
  field->SetAsVariant(lookup->Lookup(field->LookupKeyFields, keyValue, field->LookupResultField));
}

void TDataSet::RecalcAfterFieldChange(TField* field) {
  // Only a changed data field of a row being edited or inserted triggers recalculation, and only
  // with AutoCalcFields.
  if (!AutoCalcFields || field->FieldKind() != fkData || !IsEditState(FState)) return;
  GetCalcFields(FActiveBuffer);
}

// ---------------------------------------------------------------------------
// Field values

bool TDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return false;
  // Bound fields are read by the record format; calculated ones come from the slot below.
  if (field->FieldNo() > 0) return ReadRecordField(record, field, buffer);
  if (!IsCalcKind(field->FieldKind())) return false;
  switch (FRowReading ? dsBrowse : FState) {
    case dsBrowse: case dsEdit: case dsInsert: case dsCalcFields: case dsFilter: case dsBlockRead: break;
    default: return false;
  }
  TRecordBuffer area = CalcAreaOf(record, field);
  // A zero flag means null. A null buffer asks only whether a value is present.
  if (area[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, area + 1, static_cast<size_t>(field->DataSize()));
  return true;
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // Only types with a non-native form are converted; a null buffer needs no conversion.
  if (nativeFormat || buffer == nullptr || !HasNonNativeForm(field->DataType())) return GetFieldData(field, buffer);
  TValueBuffer native(field->DataSize());
  if (!GetFieldData(field, native.Data())) return false;
  DataConvert(field, native.Data(), buffer, false);
  return true;
}

bool TDataSet::GetFieldData(Integer fieldNo, void* buffer) {
  TField* field = FFields.FieldByNumber(fieldNo);
  return field != nullptr && GetFieldData(field, buffer);
}

// By default no field has a stored value.
bool TDataSet::ReadRecordField(TRecordBuffer, TField*, void*) { return false; }

void TDataSet::WriteRecordField(TRecordBuffer, TField* field, const void*) {
  DatabaseErrorFmt(DBMessages::SFieldReadOnly, {field->DisplayName()});
}

void TDataSet::SetFieldData(TField* field, const void* buffer) {
  if (!IsWriteState(FState) || FRowReading) DatabaseError(DBMessages::SNotEditing);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) DatabaseError(DBMessages::SNotEditing);
  if (field->FieldNo() > 0) {
    // A calculation may set calculated fields only, never the stored record.
    if (FState == dsCalcFields) DatabaseError(DBMessages::SNotEditing);
    // Key and filter values may be entered even for read-only fields.
    if (field->ReadOnly() && FState != dsSetKey && FState != dsFilter) {
      DatabaseErrorFmt(DBMessages::SFieldReadOnly, {field->DisplayName()});
    }
    field->Validate(buffer);
    WriteRecordField(record, field, buffer);
  } else if (IsCalcKind(field->FieldKind())) {
    field->Validate(buffer);
    TRecordBuffer area = CalcAreaOf(record, field);
    // A null buffer clears the flag and so sets the value to null.
    area[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(area + 1, buffer, static_cast<size_t>(field->DataSize()));
  } else {
    // An unbound field has no place in the record.
    DatabaseErrorFmt(DBMessages::SFieldReadOnly, {field->DisplayName()});
  }
  // Changes made while calculating, filtering or setting new values raise no field-change event
  // and do not mark the row modified.
  if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
  }
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  if (nativeFormat || buffer == nullptr || !HasNonNativeForm(field->DataType())) {
    SetFieldData(field, buffer);
    return;
  }
  TValueBuffer native(field->DataSize());
  // The value is converted to the stored form first, then written through the checks above.
  DataConvert(field, buffer, native.Data(), true);
  SetFieldData(field, native.Data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
  switch (field->DataType()) {
    case ftDate:
    case ftTime: {
      if (toNative) {
        TDateTime value;
        std::memcpy(&value, source, sizeof value);
        TTimeStamp stamp = DateTimeToTimeStamp(value);
        // Dates are stored as the day number of the time stamp, times as its time-of-day part.
        Integer native = field->DataType() == ftDate ? stamp.Date : stamp.Time;
        std::memcpy(dest, &native, sizeof native);
      } else {
        Integer native;
        std::memcpy(&native, source, sizeof native);
        // A time is the time of day on the day TDateTime counts from.
        TDateTime value = field->DataType() == ftDate ? TimeStampToDateTime({0, native})
                                                      : TimeStampToDateTime({native, DateDelta});
        std::memcpy(dest, &value, sizeof value);
      }
      break;
    }
    case ftDateTime: {
      double value;
      std::memcpy(&value, source, sizeof value);
      // A date-time is stored as a millisecond count held in a double.
      value = toNative ? TimeStampToMSecs(DateTimeToTimeStamp(value)) : TimeStampToDateTime(MSecsToTimeStamp(value));
      std::memcpy(dest, &value, sizeof value);
      break;
    }
    case ftBCD: {
      if (toNative) {
        Currency value;
        std::memcpy(&value, source, sizeof value);
        TBcd bcd;
        // Precision 32 and the field's Size as scale; a value that does not fit raises an
        // out-of-range error.
        if (!CurrToBCD(value, bcd, 32, field->Size())) {
          DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {field->DisplayName()});
        }
        std::memcpy(dest, &bcd, sizeof bcd);
      } else {
        TBcd bcd;
        std::memcpy(&bcd, source, sizeof bcd);
        Currency value;
        if (!BCDToCurr(bcd, value)) DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {field->DisplayName()});
        std::memcpy(dest, &value, sizeof value);
      }
      break;
    }
    default: CopyFieldValue(field, source, dest); break;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

void TDataSet::ReadBlobData(TField* field, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<TStream> stream = CreateBlobStream(field, bmRead);
  if (!stream) return;
  // A negative stream size gives an empty result; without a stream the bytes stay empty.
  bytes.resize(static_cast<size_t>(std::max<Int64>(stream->Size(), 0)));
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

// The base dataset offers no direct view of field or row data; callers fall back to GetFieldData.
bool TDataSet::ViewFieldData(TField*, TFieldDataView&) { return false; }

bool TDataSet::ViewRows(std::vector<const void*>&) { return false; }

bool TDataSet::ViewRowFieldData(TField*, const void*, TFieldDataView&) const { return false; }

bool TDataSet::ReadRowBlobData(TField*, const void*, std::string&) { return false; }

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  // Only stored fields have old, new or current values; others give null.
  if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) return Variant::Null();
  // The read goes through GetActiveRecBuf under that state and ends with the earlier state
  // restored.
  TRestoreValue temp(FState, state);
  return field->AsVariant();
}

// ---------------------------------------------------------------------------
// Data events

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deFieldChange && info != 0) {
    auto* field = reinterpret_cast<TField*>(info);
    // Only data and internal-calc changes mark the row modified, and this happens even while
    // controls are disabled.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) FModified = true;
    if (FState != dsSetKey) {
      RecalcAfterFieldChange(field);
      field->Change();
    }
  }
  if (FDestroying) return;
  // While disabled, events are dropped and only noted; EnableControls sends one deDataSetChange
  // instead.
  if (FDisableCount > 0) {
    FEventsHeld = true;
    return;
  }
  SendToSources(event, info);
}

void TDataSet::SendToSources(TDataEvent event, std::intptr_t info) {
  ForEachListed(FDataSources, [&](TDataSource* source) { source->DataEvent(event, info); });
}

void TDataSet::DisableControls() {
  // Only the outermost call remembers the state; nested calls just count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEventsHeld = false;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored. Example: Disable, three scrolls, Enable sends one
  // deDataSetChange in place of three scroll events.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  bool held = FEventsHeld;
  FEventsHeld = false;
  // The state change is reported first, so sources see the new state before the redraw.
  if (FDisableState != FState) DataEvent(deUpdateState);
  if (held) DataEvent(deDataSetChange);
}

void TDataSet::AddDataSource(TDataSource* source) {
  // Adding a source twice does nothing.
  if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end()) return;
  FDataSources.push_back(source);
  source->FDataSet = this;
  // Lets the source pick up the dataset's current state.
  source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  auto it = std::find(FDataSources.begin(), FDataSources.end(), source);
  // Removing a source that is not attached does nothing.
  if (it == FDataSources.end()) return;
  FDataSources.erase(it);
  source->FDataSet = nullptr;
  source->UpdateState();
}
