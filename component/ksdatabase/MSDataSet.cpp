#include "component/ksdatabase/MSDataSet.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/db/DBConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"
#include "platform/sql/SqlClauses.h"
#include "runtime/CBlobStream.h"
#include "table/VirtualTableData.h"

namespace {

// A text or byte column without a usable width becomes a memo or a blob.
TFieldType StoreFieldType(const TMSFieldDef& column) {
  switch (column.DataType) {
    case ftString: return column.Size > 0 && column.Size <= 8000 ? ftString : ftMemo;
    case ftWideString: return column.Size > 0 && column.Size <= 8000 ? ftWideString : ftWideMemo;
    case ftBytes:
    case ftVarBytes:
      return column.Size > 0 && column.Size <= 8000 ? column.DataType : ftBlob;
    case ftUnknown: return ftWideMemo;
    default: return column.DataType;
  }
}

constexpr char16_t SOldPrefix[] = u"OLD_";
// A post whose row was written and whose read-back then failed: told apart
// from a post that wrote nothing, which another try must repeat.
constexpr char16_t SReadBackFailed[] =
    u"The row was written to the server; only reading it back failed, and the dataset shows the row as it was "
    u"posted: %s";
// Reading the rows again would drop the cached changes not yet applied.
constexpr char16_t SRefreshWithPendingUpdates[] =
    u"The dataset has cached changes that are not applied: apply or cancel them before refreshing it";

// The store's own road for a value read: blobs as their bytes, anything
// else by the store's conversion of the value (checked by PutStoreValue).
void PutLoadedValue(TMemData& store, TFieldDesc* desc, TRecBuf record, const Variant& value, bool cutLongTexts) {
  if (!desc->FIsBlob) {
    PutStoreValue(store, desc, record, value, cutLongTexts);
  } else if (const std::vector<Byte>* bytes = value.ByteArray()) {
    store.PutLoadedBlob(desc, record, bytes->data(), static_cast<Int64>(bytes->size()));
  } else if (desc->FDataType == dtWideMemo) {
    const String text = value.AsString();
    store.PutLoadedBlob(desc, record, text.data(), static_cast<Int64>(text.size() * sizeof(char16_t)));
  } else {
    const AnsiString text = value.AsAnsiString();
    store.PutLoadedBlob(desc, record, text.data(), static_cast<Int64>(text.size()));
  }
}

bool IsNameChar(char16_t c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7F;
}

// The value of a parameter as it reads in a condition.
String ConditionValue(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return u"NULL";
  String text = u"'";
  for (char16_t c : value.AsString()) {
    if (c == u'\'') text.push_back(c);
    text.push_back(c);
  }
  return text + u"'";
}

// "update T set ... where k = :OLD_k" names the table T and the key
// "k = 'value'"; the key is the statement's condition with its values.
String StrictUpdateError(const String& sql, const TParams& params, Int64 rows) {
  const String lower = LowerCase(sql);
  const bool isDelete = lower.find(u"delete") < lower.find(u"update");
  const String verb = isDelete ? u"delete" : u"update";
  size_t at = lower.find(isDelete ? u"from" : u"update");
  at = at == String::npos ? 0 : at + (isDelete ? 4 : 6);
  while (at < sql.size() && sql[at] == u' ') ++at;
  // The table's name ends at a blank or "(" outside its quotes.
  size_t end = at;
  char16_t close = 0;
  for (; end < sql.size(); ++end) {
    const char16_t c = sql[end];
    if (close != 0) {
      if (c == close) close = 0;
    } else if (c == u'"' || c == u'[') {
      close = c == u'[' ? u']' : c;
    } else if (c == u' ' || c == u'(' || c == u'\r' || c == u'\n') {
      break;
    }
  }
  String table;
  for (char16_t c : sql.substr(at, end - at))
    if (c != u'"' && c != u'[' && c != u']') table.push_back(c);
  String key;
  const size_t where = lower.find(u" where ");
  if (where != String::npos) {
    const String condition = Trim(sql.substr(where + 7));
    for (size_t i = 0; i < condition.size(); ++i) {
      if (condition[i] != u':') {
        // The names without the quotes the statement writes them in.
        if (condition[i] != u'"' && condition[i] != u'[' && condition[i] != u']') key.push_back(condition[i]);
        continue;
      }
      size_t j = i + 1;
      while (j < condition.size() && IsNameChar(condition[j])) ++j;
      const TParam* param = params.FindParam(condition.substr(i + 1, j - i - 1));
      key += param != nullptr ? ConditionValue(param->Value()) : condition.substr(i, j - i);
      i = j - 1;
    }
  }
  return u"The " + verb + u" of table " + table + u" where " + key + u" changed " + IntToStr(rows) +
         u" rows instead of 1: another user changed or deleted the row.";
}

[[noreturn]] void RaiseValueTooLong(const TFieldDesc* desc) {
  throw EDatabaseError(u"A value of the field '" + desc->FName + u"' is longer than its size (" +
                       IntToStr(desc->FLength) + u")");
}

// Appends a result's rows to the store as the cursor hands them: a value
// whose kind the field's slot holds as it is (numbers, dates, decimals,
// texts) is written straight into the record, with no value object and no
// allocation; every other pair takes the store's own road, with the same
// result.
class TMSStoreLoader final : public TMSStoreRowSink {
 public:
  TMSStoreLoader(TMemData& store, size_t columns, bool cutLongTexts = false)
      : FStore(store), FAnsiKeepsAscii(AnsiKeepsAscii()), FCutLongTexts(cutLongTexts) {
    for (size_t i = 0; i < columns; ++i) FDescs.push_back(store.Fields()[static_cast<int>(i)]);
  }
  TItemHeader* First() const override { return FFirst; }

  void BeginRow() override {
    FItem = FStore.AppendReadRecord();
    if (FFirst == nullptr) FFirst = FItem;
    FRecord = TBlockManager::GetRecordPtr(FItem);
  }
  void EndRow() override { FStore.FinishLoadedRecord(FItem); }
  // A new record's fields are null.
  void PutNull(size_t) override {}

  void PutInteger(size_t column, Int64 value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    switch (desc->FDataType) {
      case dtInt16: case dtUInt16: case dtBoolean: return PutSlot(desc, static_cast<Word>(value));
      case dtInt32: case dtUInt32: return PutSlot(desc, static_cast<Cardinal>(value));
      case dtInt64: return PutSlot(desc, value);
      default: return PutLoaded(desc, Variant(value));
    }
  }
  void PutReal(size_t column, double value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    // A value read from the server keeps its digits (no scale applied).
    if (desc->FDataType == dtFloat || desc->FDataType == dtCurrency) return PutSlot(desc, value);
    PutLoaded(desc, Variant(value));
  }
  void PutDateTime(size_t column, TDateTime value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    if (desc->FDataType == dtDate || desc->FDataType == dtTime || desc->FDataType == dtDateTime)
      return PutSlot(desc, value);
    PutLoaded(desc, Variant::FromDateTime(value));
  }
  void PutDecimal(size_t column, const TBcd& value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    if (desc->FDataType == dtFMTBCD && desc->FSize >= static_cast<Integer>(sizeof(TBcd))) return PutSlot(desc, value);
    PutLoaded(desc, Variant(value));
  }
  void PutText(size_t column, StringView value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    switch (desc->FDataType) {
      case dtString: return PutAnsiText(desc, value);
      case dtWideString: return PutWideText(desc, value);
      case dtWideMemo:
        FStore.PutLoadedBlob(desc, FRecord, value.data(), static_cast<Int64>(value.size() * sizeof(char16_t)));
        return;
      case dtMemo: {
        const AnsiString bytes = StringToAnsi(value);
        FStore.PutLoadedBlob(desc, FRecord, bytes.data(), static_cast<Int64>(bytes.size()));
        return;
      }
      default: return PutLoaded(desc, Variant(String(value)));
    }
  }
  // ASCII straight into an 8-bit text slot of a code page that keeps it;
  // PutText takes every other case.
  bool PutAscii(size_t column, std::string_view value) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return false;
    if (desc->FDataType == dtWideMemo) {
      // ASCII is the same characters in every code page.
      FStore.PutLoadedNarrowText(desc, FRecord, value.data(), static_cast<Int64>(value.size()));
      return true;
    }
    if (!FAnsiKeepsAscii) return false;
    if (desc->FDataType == dtMemo) {
      // The bytes are the memo's 8-bit text as they are.
      FStore.PutLoadedBlob(desc, FRecord, value.data(), static_cast<Int64>(value.size()));
      return true;
    }
    if (desc->FDataType != dtString) return false;
    CheckLength(desc, value.size());
    const size_t room = desc->FSize > 0 ? static_cast<size_t>(desc->FSize - 1) : 0;
    const size_t n = std::min(value.size(), room);
    char* slot = reinterpret_cast<char*>(Slot(desc));
    std::memcpy(slot, value.data(), n);
    slot[n] = 0;
    Stored(desc);
    return true;
  }
  void PutBytes(size_t column, const Byte* data, size_t count) override {
    TFieldDesc* desc = Desc(column);
    if (desc == nullptr) return;
    if (desc->FIsBlob) return FStore.PutLoadedBlob(desc, FRecord, data, static_cast<Int64>(count));
    PutLoaded(desc, Variant(std::vector<Byte>(data, data + count)));
  }

 private:
  TFieldDesc* Desc(size_t column) const { return column < FDescs.size() ? FDescs[column] : nullptr; }
  void PutLoaded(TFieldDesc* desc, const Variant& value) {
    PutLoadedValue(FStore, desc, FRecord, value, FCutLongTexts);
  }
  void CheckLength(const TFieldDesc* desc, size_t length) const {
    if (length > desc->FLength && !FCutLongTexts) RaiseValueTooLong(desc);
  }
  Byte* Slot(const TFieldDesc* desc) const { return FRecord + desc->FOffset; }
  void Stored(TFieldDesc* desc) {
    *FStore.NullIndicator(desc, FRecord) = 0;
    FStore.SetChanged(desc, FRecord, true);
  }
  template <class T>
  void PutSlot(TFieldDesc* desc, const T& value) {
    std::memcpy(Slot(desc), &value, sizeof value);
    Stored(desc);
  }
  // 8-bit text in the ANSI code page, ended by a zero; a text longer than
  // its field is refused, never cut.
  void PutAnsiText(TFieldDesc* desc, StringView text) {
    CheckLength(desc, text.size());
    const size_t room = desc->FSize > 0 ? static_cast<size_t>(desc->FSize - 1) : 0;
    char* slot = reinterpret_cast<char*>(Slot(desc));
    size_t n = 0;
    bool ascii = FAnsiKeepsAscii;
    for (; ascii && n < text.size() && n < room; ++n) {
      const char16_t c = text[n];
      if (c >= 0x80) ascii = false;
      else if (c == 0) break;
      else slot[n] = static_cast<char>(c);
    }
    if (!ascii) {
      const AnsiString bytes = StringToAnsi(text);
      n = std::min({std::strlen(bytes.c_str()), bytes.size(), room});
      std::memcpy(slot, bytes.data(), n);
    }
    slot[n] = 0;
    Stored(desc);
  }
  void PutWideText(TFieldDesc* desc, StringView text) {
    CheckLength(desc, text.size());
    const size_t room = desc->FSize >= 2 ? static_cast<size_t>(desc->FSize / 2 - 1) : 0;
    size_t n = 0;
    while (n < text.size() && n < room && text[n] != 0) ++n;
    // A cut never leaves half of a surrogate pair.
    if (n < text.size() && n > 0 && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    Byte* slot = Slot(desc);
    std::memcpy(slot, text.data(), n * sizeof(char16_t));
    const char16_t end = 0;
    std::memcpy(slot + n * sizeof(char16_t), &end, sizeof end);
    Stored(desc);
  }

  TMemData& FStore;
  const bool FAnsiKeepsAscii;
  const bool FCutLongTexts;
  std::vector<TFieldDesc*> FDescs;
  TItemHeader* FFirst = nullptr;
  TItemHeader* FItem = nullptr;
  TRecBuf FRecord = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// TMSQueryData

void TMSQueryData::InternalOpen(bool disableInitFields) {
  if (!disableInitFields) InitFields();
  TMemData::InternalOpen(disableInitFields);
}

std::unique_ptr<TMSStoreRowSink> NewStoreRowSink(TMemData& store, size_t columns, bool cutLongTexts) {
  return std::make_unique<TMSStoreLoader>(store, columns, cutLongTexts);
}

void PutStoreValue(TMemData& store, TFieldDesc* desc, TRecBuf record, const Variant& value, bool cutLongTexts) {
  // A driver may report a size its values exceed; the store would cut them.
  const String* text = value.StringValue();
  const std::vector<Byte>* bytes = value.ByteArray();
  const bool textTooLong = text != nullptr && (desc->FDataType == dtString || desc->FDataType == dtWideString) &&
                           text->size() > desc->FLength;
  const bool bytesTooLong = bytes != nullptr && (desc->FDataType == dtBytes || desc->FDataType == dtVarBytes) &&
                            bytes->size() > desc->FLength;
  if ((textTooLong || bytesTooLong) && !cutLongTexts) RaiseValueTooLong(desc);
  store.PutFieldAsVariant(desc, record, value, true);
}

void TMSQueryData::CreateFieldDescs() {
  for (const TMSFieldDef& column : Columns) {
    std::unique_ptr<TFieldDesc> desc(CreateFieldDesc());
    const TFieldType type = StoreFieldType(column);
    const bool decimal = type == ftFMTBcd || type == ftBCD;
    const bool sized = type == ftString || type == ftWideString || type == ftGuid || type == ftBytes ||
                       type == ftVarBytes;
    // A GUID field takes one size, its braced text's, whatever the driver
    // says of the text it gives (36 characters, without the braces).
    const Integer size = type == ftGuid ? 38 : sized ? static_cast<Integer>(column.Size) : decimal ? column.Scale : 0;
    const Integer precision = decimal ? static_cast<Integer>(column.Size) : 0;
    if (!DescribeVirtualTableField(*desc, type, size, precision))
      DescribeVirtualTableField(*desc, ftWideMemo, 0, 0);
    desc->FName = column.Name;
    desc->FFixed = column.Fixed && (type == ftString || type == ftWideString);
    desc->FFieldNo = static_cast<Word>(Fields().Count() + 1);
    Fields().Add(desc.release());
  }
}

// ---------------------------------------------------------------------------
// TMSDataSetUpdater

TMSDataSetUpdater::TMSDataSetUpdater(TDataSetService* owner) : TDataSetUpdater(owner) {}

TCustomMSDataSet* TMSDataSetUpdater::MSDataSet() const { return static_cast<TCustomMSDataSet*>(FDataSet); }

bool TMSDataSetUpdater::PerformAppend() {
  const bool done = PerformSQL(MSDataSet()->UpdateStatement(stInsert), StatementTypeBit(stInsert));
  if (done) ReadBackWritten(stInsert);
  return done;
}

bool TMSDataSetUpdater::PerformUpdate() {
  const bool done = PerformSQL(MSDataSet()->UpdateStatement(stUpdate), StatementTypeBit(stUpdate));
  if (done) ReadBackWritten(stUpdate);
  return done;
}

void TMSDataSetUpdater::ReadBack(TStatementType type) {
  const TRefreshOption option = type == stInsert ? roAfterInsert : roAfterUpdate;
  if ((MSDataSet()->RefreshOptions & RefreshOptionBit(option)) != 0) PerformRefreshRecord();
}

void TMSDataSetUpdater::ReadBackWritten(TStatementType type) {
  try {
    ReadBack(type);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    MSDataSet()->ReadBackFailed(e);
  }
}

bool TMSDataSetUpdater::PerformDelete() { return PerformSQL(MSDataSet()->UpdateStatement(stDelete), StatementTypeBit(stDelete)); }

bool TMSDataSetUpdater::PerformSQL(const String& sql, TStatementTypes types) {
  TCustomMSDataSet* dataSet = MSDataSet();
  // A change with no statement to write it would live only in memory while
  // the caller believes it stored.
  if (Trim(sql).empty())
    dataSet->DatabaseError(u"The dataset has no statement that writes this change to the server");
  dataSet->CheckConnection();
  TParams params;
  dataSet->FillStatementParams(sql, params);
  if (dataSet->BeforeUpdateExecute) dataSet->BeforeUpdateExecute(dataSet, types, params);
  const Int64 rows = dataSet->Connection()->ExecSQL(sql, params);
  // Another session deleted the row or changed its key: the change would
  // live only in memory. A count the driver does not tell (-1) is no proof.
  const bool strict = HasStatementType(types, stUpdate) || HasStatementType(types, stDelete);
  if (strict && dataSet->Options.StrictUpdate && rows >= 0 && rows != 1)
    dataSet->DatabaseError(StrictUpdateError(sql, params, rows));
  dataSet->DoAfterUpdateExecute(types, params);
  return true;
}

void TMSDataSetUpdater::PerformRefreshRecord() {
  TCustomMSDataSet* dataSet = MSDataSet();
  const String& sql = dataSet->UpdateStatement(stRefresh);
  if (Trim(sql).empty()) return;
  TMSQuery query(nullptr);
  query.SetConnection(dataSet->Connection());
  query.SetSQL(sql);
  dataSet->FillStatementParams(sql, query.Params());
  query.Open();
  if (query.RecordCount() == 0) return;
  for (Integer i = 0; i < query.FieldCount(); ++i) {
    TField* field = dataSet->FindField(query.FieldDefs(i).Name);
    if (field != nullptr && field->FieldKind() == fkData) PutReadBackValue(field, query.Value(i));
  }
}

void TMSDataSetUpdater::PutReadBackValue(TField* field, const Variant& value) {
  TCustomMSDataSet* dataSet = MSDataSet();
  // A cached row's new values are in the apply's buffer, which the record
  // takes once the row is applied.
  const bool applying = dataSet->ApplyingCachedRow();
  const TDataSetState saved = applying ? dataSet->SetTempState(dsNewValue) : dataSet->State();
  const bool readOnly = field->ReadOnly();
  field->SetReadOnly(false);
  TScopeExit restore([&] {
    field->SetReadOnly(readOnly);
    if (applying) dataSet->RestoreState(saved);
  });
  field->SetAsVariant(value);
}

void TMSDataSetService::CreateDataSetUpdater() { SetDataSetUpdater(new TMSDataSetUpdater(this)); }

// ---------------------------------------------------------------------------
// TCustomMSDataSet

TCustomMSDataSet::TCustomMSDataSet(TComponent* owner) : TCustomMSDataSet(owner, std::make_unique<TMSQuery>(nullptr)) {}

TCustomMSDataSet::TCustomMSDataSet(TComponent* owner, std::unique_ptr<TMSQuery> query)
    : TMemDataSet(owner), FQuery(std::move(query)) {
  CreateIRecordSet();
}

TCustomMSDataSet::~TCustomMSDataSet() {
  try {
    Close();
  } catch (...) {  // a destructor reports nothing
  }
  SetConnection(nullptr);
}

void TCustomMSDataSet::CreateIRecordSet() { SetIRecordSet(new TMSQueryData()); }

void TCustomMSDataSet::SetConnection(TMSConnection* value) {
  if (value == FConnection) return;
  if (FConnection != nullptr) FConnection->RemoveFreeNotification(this);
  FConnection = value;
  if (FConnection != nullptr) FConnection->FreeNotification(this);
}

void TCustomMSDataSet::Notification(TComponent* component, bool removing) {
  TMemDataSet::Notification(component, removing);
  if (removing && component == FConnection) FConnection = nullptr;
  if (removing && component == FUpdateObject) FUpdateObject = nullptr;
}

void TCustomMSDataSet::SetSQL(const String& value) {
  // Closing would drop the changes waiting to be applied: a host that
  // re-queries over them applies or cancels them first.
  CheckUpdatesApplied();
  Close();
  FSQL = value;
  FQuery->SetParamCheck(ParamCheck);
  FQuery->SetSQL(Trim(FFilterSQL).empty() ? FSQL : SqlAddWhere(FSQL, FFilterSQL));
}

TParams& TCustomMSDataSet::Params() {
  // A change of ParamCheck shows in the parameters the next time they are asked.
  FQuery->SetParamCheck(ParamCheck);
  return FQuery->Params();
}

void TCustomMSDataSet::SetFilterSQL(const String& value) {
  if (value == FFilterSQL) return;
  const bool active = Active();
  if (active) CheckUpdatesApplied();
  Close();
  FFilterSQL = value;
  SetSQL(FSQL);
  if (active) Open();
}

void TCustomMSDataSet::SetUpdateObject(TMSUpdateSQL* value) {
  if (value == FUpdateObject) return;
  if (FUpdateObject != nullptr) FUpdateObject->RemoveFreeNotification(this);
  FUpdateObject = value;
  if (FUpdateObject != nullptr) FUpdateObject->FreeNotification(this);
}

const String& TCustomMSDataSet::UpdateStatement(TStatementType type) const {
  const String* own = &SQLRefresh;
  const String* shared = FUpdateObject != nullptr ? &FUpdateObject->RefreshSQL : nullptr;
  switch (type) {
    case stInsert: own = &SQLInsert; shared = FUpdateObject != nullptr ? &FUpdateObject->InsertSQL : nullptr; break;
    case stUpdate: own = &SQLUpdate; shared = FUpdateObject != nullptr ? &FUpdateObject->ModifySQL : nullptr; break;
    case stDelete: own = &SQLDelete; shared = FUpdateObject != nullptr ? &FUpdateObject->DeleteSQL : nullptr; break;
    default: break;
  }
  return shared != nullptr && !Trim(*shared).empty() ? *shared : *own;
}

void TCustomMSDataSet::CheckConnection() const {
  if (FConnection == nullptr) throw EDatabaseError(u"Connection is not defined");
  // A failure found the connection gone (a server restarted): the next use
  // connects anew rather than failing until the host reconnects by hand.
  if (FConnection->FindLost()) FConnection->Connect();
}

void TCustomMSDataSet::Execute() {
  CheckConnection();
  FQuery->SetConnection(FConnection);
  FQuery->CommandTimeout = CommandTimeout;
  FQuery->SetParamCheck(ParamCheck);
  bool done = false;
  TScopeExit after([&] {
    if (AfterExecute) AfterExecute(this, done);
  });
  FQuery->Execute();
  FRowsAffected = FQuery->RowsAffected();
  done = true;
}

void TCustomMSDataSet::OpenQuery() {
  if (!FOpeningNext) {
    CheckConnection();
    FQuery->SetConnection(FConnection);
    FQuery->CommandTimeout = CommandTimeout;
    FQuery->SetParamCheck(ParamCheck);
    // The rows go from the cursor straight into the store once it has its
    // fields (LoadRows), never through the query's own rows.
    FQuery->FetchAll = false;
    FQuery->FetchRows = std::max(FetchRows, 1);
    FQuery->OpenCursor();
    FRowsAffected = FQuery->RowsAffected();
  }
  // Trailing blanks go as the options say, when the values are read.
  Store()->SetTrimFixedChar(Options.TrimFixedChar);
  Store()->SetTrimVarChar(Options.TrimVarChar);
  Store()->Columns.clear();
  for (Integer i = 0; i < FQuery->FieldCount(); ++i) Store()->Columns.push_back(FQuery->FieldDefs(i));
}

const String& TCustomMSDataSet::ColumnName(const TField& field) const {
  const size_t number = static_cast<size_t>(std::max(field.FieldNo(), 0));
  if (Data() == nullptr || number < 1 || number > Store()->Columns.size()) return field.FieldName();
  const String& column = Store()->Columns[number - 1].Name;
  return SameText(column, field.FieldName()) ? column : field.FieldName();
}

void TCustomMSDataSet::InternalOpen() {
  OpenQuery();
  try {
    TMemDataSet::InternalOpen();
    LoadRows(FFetchAll);
  } catch (...) {
    FQuery->Close();
    throw;
  }
}

void TCustomMSDataSet::InternalClose() {
  TScopeExit close([this] {
    if (!FOpeningNext) FQuery->Close();
  });
  TMemDataSet::InternalClose();
}

void TCustomMSDataSet::InternalFirst() {
  // A unidirectional dataset reads forward only: once past its first row
  // it cannot go back to it.
  if (UniDirectional && Active() && RecNo() > 1) throw EDatabaseError(u"Operation not allowed on a unidirectional dataset");
  TMemDataSet::InternalFirst();
}

void TCustomMSDataSet::InternalLast() {
  if (FQuery->HasCursor()) LoadRows(true);
  TMemDataSet::InternalLast();
}

TGetResult TCustomMSDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  // Leaving the last row read for the next one reads a block more first.
  if (mode == gmNext && FQuery->HasCursor() && Data()->GetRecordNo() >= Data()->GetRecordCount()) FetchMoreRows();
  return TMemDataSet::GetRecord(buffer, mode, doCheck);
}

Integer TCustomMSDataSet::GetRecordCount() {
  if (Active()) FQuery->CheckFetched();
  return TMemDataSet::GetRecordCount();
}

bool TCustomMSDataSet::FetchMoreRows() {
  if (!FQuery->HasCursor()) return false;
  return LoadRows(false);
}

bool TCustomMSDataSet::OpenNext() {
  CheckActive();
  bool found = false;
  {
    FOpeningNext = true;
    TScopeExit clear([this] { FOpeningNext = false; });
    found = FQuery->OpenNext();
    Close();
    // The next result has columns of its own.
    FieldDefs().SetUpdated(false);
    if (found) Open();
  }
  if (!found) Close();
  return found;
}

void TCustomMSDataSet::InternalInitFieldDefs() {
  if (Data()->Active()) return;
  OpenQuery();
  FQuery->Close();
  TMemDataSet::InternalInitFieldDefs();
}

bool TCustomMSDataSet::LoadRows(bool every) {
  TMSQueryData& store = *Store();
  const size_t columns = std::min<size_t>(static_cast<size_t>(FQuery->FieldCount()),
                                          static_cast<size_t>(store.Fields().Count()));
  TMSStoreLoader loader(store, columns);
  TScopeExit endLoad([&] { store.EndLoad(loader.First()); });
  // A further result's rows, read when the one before it ended, are held
  // by the query; the current result's come from its cursor: the next
  // block, or when asked every row left.
  FQuery->TakeRows(loader);
  if (every)
    FQuery->FetchRest(loader);
  else
    FQuery->FetchNextBlock(loader);
  return loader.First() != nullptr;
}

void TCustomMSDataSet::CheckUpdatesApplied() {
  // The rows read again would take the place of every edit, new row and
  // delete still waiting to be applied, and the next apply would write
  // nothing: the host applies or cancels them first.
  if (Active() && CachedUpdates() && UpdatesPending()) DatabaseError(SRefreshWithPendingUpdates);
}

bool TCustomMSDataSet::RowUpdatePending() {
  return Active() && CachedUpdates() && UpdateStatus() != usUnmodified && InternalGetUpdateResult() != urApplied;
}

void TCustomMSDataSet::AddKeyText(String& key, const Variant& value) {
  if (value.IsNull()) {
    key += u"N;";
    return;
  }
  const String text = value.AsString();
  key += u"V" + IntToStr(static_cast<Integer>(text.size())) + u":" + text + u";";
}

void TCustomMSDataSet::AppendQueryRows(const String& keyFields) {
  // What the last run left unread comes first: the cursor is needed anew.
  if (FQuery->HasCursor()) LoadRows(true);
  TMSQueryData& store = *Store();
  const std::vector<TFieldDesc*> keys = KeyDescs(keyFields);
  // The keys the store holds, as its rows stand and as the server had
  // them when they were read: a row read again is one the store has.
  auto keyOf = [&](TItemHeader* item) { return ItemKey(item, keys); };
  std::set<String> held;
  TItemHeader* last = store.GetLastItem();
  if (!keys.empty())
    for (TItemHeader* item = store.GetFirstItem(); item != nullptr; item = store.NextItem(item)) {
      held.insert(keyOf(item));
      if (TItemHeader* before = store.RollbackOf(item)) held.insert(keyOf(before));
    }
  OpenQuery();
  try {
    LoadRows(true);
  } catch (...) {
    FQuery->Close();
    throw;
  }
  if (held.empty()) return;
  std::vector<TItemHeader*> again;
  for (TItemHeader* item = last != nullptr ? store.NextItem(last) : store.GetFirstItem(); item != nullptr;
       item = store.NextItem(item))
    if (held.count(keyOf(item)) != 0) again.push_back(item);
  // The store's own row stands; the server's read of it goes.
  for (TItemHeader* item : again) {
    TRecBookmark mark{store.GetRefreshIteration(), -1, item, store.BlockManager().SerialOf(item)};
    store.SetToBookmark(&mark);
    store.RemoveRecord();
  }
}

std::vector<TFieldDesc*> TCustomMSDataSet::KeyDescs(const String& keyFields) const {
  std::vector<TFieldDesc*> keys;
  for (const String& name : SplitFieldNames(keyFields))
    if (TFieldDesc* desc = Store()->FindField(name)) keys.push_back(desc);
  return keys;
}

String TCustomMSDataSet::ItemKey(TItemHeader* item, const std::vector<TFieldDesc*>& keys) const {
  String key;
  for (TFieldDesc* desc : keys) AddKeyText(key, Store()->GetFieldValue(desc, TBlockManager::GetRecordPtr(item)));
  return key;
}

void TCustomMSDataSet::InternalRefresh() {
  CheckUpdatesApplied();
  // The row that was current is found again among the rows read: by its
  // key where the dataset knows one, else by its number.
  TMSQueryData& store = *Store();
  TItemHeader* current = IsEmpty() ? nullptr : store.GetCurrentItem();
  std::vector<TFieldDesc*> keys = KeyDescs(RowKeyFields());
  const String key = current != nullptr && !keys.empty() ? ItemKey(current, keys) : String();
  const Integer number = current != nullptr ? store.GetRecordNo() : 0;
  // The statement runs again; the store takes its rows in place of the old.
  OpenQuery();
  try {
    for (TRecordBuffer buffer : {ActiveBuffer(), FRowBuffer})
      if (buffer != nullptr) FreeRefComplexFields(buffer);
    DataReopen();
    LoadRows(FFetchAll);
  } catch (...) {
    FQuery->Close();
    throw;
  }
  // The reopened store stands at its end, as if empty, whatever rows it
  // read: from its start the refresh's resync finds its first row.
  store.SetToBegin();
  if (!key.empty()) {
    keys = KeyDescs(RowKeyFields());  // the store made its field descriptions anew
    for (TItemHeader* item = store.GetFirstItem();; item = store.NextItem(item)) {
      if (item == nullptr) {
        TItemHeader* last = store.GetLastItem();
        if (!FetchMoreRows()) break;
        item = last != nullptr ? store.NextItem(last) : store.GetFirstItem();
        if (item == nullptr) break;
      }
      if (store.OmitRecord(item) || ItemKey(item, keys) != key) continue;
      TRecBookmark mark{store.GetRefreshIteration(), -1, item, store.BlockManager().SerialOf(item)};
      store.SetToBookmark(&mark);
      break;
    }
  } else if (number > 0) {
    while (store.GetRecordCount() < number && FetchMoreRows()) {
    }
    if (number <= store.GetRecordCount()) store.SetRecordNo(number);
  }
}

void TCustomMSDataSet::ReadBackFailed(const Exception& error) {
  // The failure ended the host's transaction (the server undid it upon the
  // error, or it went with the link): the write went with it, so the post
  // fails and the row stays to be posted again.
  if (FConnection != nullptr && FConnection->Odbc().TransactionLost()) throw;
  if (FReadBackFailure.empty()) FReadBackFailure = error.Message();
}

void TCustomMSDataSet::RaisingReadBackFailure(const std::function<void()>& write) {
  FReadBackFailure.clear();
  TScopeExit forget([this] { FReadBackFailure.clear(); });
  write();
  if (FReadBackFailure.empty()) return;
  DatabaseErrorFmt(SReadBackFailed, {FReadBackFailure});
}

void TCustomMSDataSet::Post() {
  RaisingReadBackFailure([this] { TMemDataSet::Post(); });
}

void TCustomMSDataSet::ApplyUpdates(TUpdateRecKinds kinds) {
  RaisingReadBackFailure([this, kinds] { TMemDataSet::ApplyUpdates(kinds); });
}

void TCustomMSDataSet::RefreshRecord() {
  CheckActive();
  if (RowUpdatePending()) DatabaseError(SRefreshWithPendingUpdates);
  if (auto* updater = dynamic_cast<TMSDataSetUpdater*>(Updater())) {
    const bool browsing = State() == dsBrowse;
    if (browsing) Edit();
    try {
      updater->PerformRefreshRecord();
    } catch (...) {
      if (browsing) Cancel();
      throw;
    }
    if (browsing) {
      // The values read are the stored ones: nothing is written back.
      const bool local = LocalUpdate();
      SetLocalUpdate(true);
      TScopeExit restore([&] { SetLocalUpdate(local); });
      Post();
    }
  }
}

void TCustomMSDataSet::InternalEdit() {
  TMemDataSet::InternalEdit();
  auto* updater = dynamic_cast<TMSDataSetUpdater*>(Updater());
  if ((RefreshOptions & RefreshOptionBit(roBeforeEdit)) == 0 || updater == nullptr) return;
  // A row whose cached change waits to be applied is edited as the host
  // left it: the server's row read over it would drop that change.
  if (RowUpdatePending()) return;
  // The row as the server holds it now becomes the stored row the edit
  // starts from (and a cancel returns to), so the edit neither shows nor
  // writes back values another session has changed since the rows were read.
  const TDataSetState saved = SetTempState(dsEdit);
  try {
    updater->PerformRefreshRecord();
    const bool local = LocalUpdate();
    SetLocalUpdate(true);
    TScopeExit restore([&] { SetLocalUpdate(local); });
    Data()->PostRecord(ActiveBuffer());
    Data()->EditRecord(ActiveBuffer());
  } catch (...) {
    InternalCancel();
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

void TCustomMSDataSet::DoAfterUpdateExecute(TStatementTypes types, TParams& params) {
  if (AfterUpdateExecute) AfterUpdateExecute(this, types, params);
}

Variant TCustomMSDataSet::StatementValue(TField* field, bool old) {
  if (old) return field->OldValue();
  if (auto* blob = dynamic_cast<TBlobField*>(field)) {
    // The stored bytes as they are: a compressed value stays compressed. The
    // store tells an empty value from null, which the field does not.
    TFieldDesc* desc = GetFieldDesc(field);
    const bool null = desc != nullptr && GetActiveRecBuf() != nullptr ? Data()->GetNull(desc, GetActiveRecBuf())
                                                                       : blob->IsNull();
    if (null) return Variant::Null();
    std::string bytes;
    TMemDataSet::ReadBlobData(field, bytes);
    const auto* raw = reinterpret_cast<const Byte*>(bytes.data());
    if (blob->BlobType() == ftBlob || blob->BlobType() == ftGraphic ||
        CBlobHasHeader(raw, static_cast<Int64>(bytes.size())))
      return Variant::FromBytes(bytes.data(), bytes.size());
    if (bytes.empty()) return Variant(String());
    // A driver that takes texts as C strings would store the memo cut at
    // its first NUL and report the post done.
    if (FConnection != nullptr && FConnection->Odbc().CutsTextAtNul())
      if (const size_t nul = field->AsString().find(u'\0'); nul != String::npos)
        DatabaseErrorFmt(DBMessages::SFieldTextHoldsNul, {field->DisplayName(), Int64(nul + 1)});
    return field->AsVariant();
  }
  return field->AsVariant();
}

void TCustomMSDataSet::FillStatementParams(const String& sql, TParams& params) {
  for (const String& name : ParseNamedParams(sql).Names) {
    TParam* found = params.FindParam(name);
    TParam& param = found != nullptr ? *found : params.Add(name, ptInput);
    // A field's own name first; "OLD_" and a field's name its value before the edit.
    bool old = false;
    TField* field = FindField(name);
    if (field == nullptr && name.size() > 4 && SameText(StringView(name).substr(0, 4), SOldPrefix)) {
      field = FindField(StringView(name).substr(4));
      old = true;
    }
    if (field != nullptr && field->FieldKind() == fkData) {
      param.SetValue(StatementValue(field, old));
    } else if (TParam* own = Params().FindParam(name)) {
      param.SetValue(own->Value());
    }
  }
}
