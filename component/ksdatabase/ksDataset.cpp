#include "component/ksdatabase/ksDataset.h"

#include <algorithm>
#include <mutex>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/MeasureTime.h"
#include "runtime/ksLib.h"
#include "runtime/ksLog.h"

namespace {

void Timing(const TComponent* dataset, const String& message, const String& detail) {
  TMeasureTime::Add(dataset, message, detail, mtiNone, false);
}

bool IsNumericFixType(TFieldType type) {
  return type == ftInteger || type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd ||
         type == ftLargeint;
}

bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftByte;
}

bool InNumberSet(WideChar c, WideChar thousand, WideChar decimal) {
  return c == u'(' || c == u')' || c == u'+' || c == u'-' || (c >= u'0' && c <= u'9') || c == u'E' ||
         c == thousand || c == decimal;
}

// Trims characters outside the number set from both ends; a text without
// any such character keeps its last character.
String TrimPreSuffix(const String& s, WideChar thousand, WideChar decimal) {
  if (s.empty()) return s;
  size_t first = 0;
  while (first + 1 < s.size() && !InNumberSet(s[first], thousand, decimal)) ++first;
  size_t last = s.size() - 1;
  while (last > first && !InNumberSet(s[last], thousand, decimal)) --last;
  return s.substr(first, last - first + 1);
}

String PrependMinus(const String& rest, WideChar thousand, WideChar decimal) {
  String trimmed = TrimPreSuffix(rest, thousand, decimal);
  return !trimmed.empty() && trimmed[0] == u'-' ? trimmed : u"-" + trimmed;
}

}  // namespace

void PostEventNotify(std::vector<TksDatasetPostLink*>& links, TksDataset* dataset, const String& fields) {
  std::erase(links, nullptr);
  // A copy: a link's event may add or remove links.
  const std::vector<TksDatasetPostLink*> called = links;
  for (TksDatasetPostLink* link : called)
    if (link->Event) link->Event(dataset, fields);
}

std::vector<TksDatasetPostLink*>& UListBeforePostLink() {
  static std::vector<TksDatasetPostLink*> links;
  return links;
}

std::vector<TksDatasetPostLink*>& UListAfterPostLink() {
  static std::vector<TksDatasetPostLink*> links;
  return links;
}

// ---------------------------------------------------------------------------
// Updater

TksDataset* TksDatasetUpdater::DatasetRef() const { return static_cast<TksDataset*>(FDataSet); }

bool TksDatasetUpdater::PerformSQL(const String& sql, TStatementTypes types) {
  TksDataset* dataset = DatasetRef();
  for (int t = stQuery; t <= stRecCount; ++t) {
    const auto type = static_cast<TStatementType>(t);
    if (!HasStatementType(types, type)) continue;
    if (HasStatementType(dataset->FIgnoreSQL, type)) return false;
    if (type == stUpdate && Trim(sql).empty() && dataset->ViewUpdate().EnabledSQLChange()) {
      // The generator found nothing to set (nothing changed, or only keys
      // with their own procedures, which still carry the change).
      dataset->ChangePKeyExecute(types);
      return false;
    }
    return TMSDataSetUpdater::PerformSQL(sql, types);
  }
  return false;
}

void TksDatasetUpdater::ReadBack(TStatementType type) {
  TksDataset* dataset = DatasetRef();
  TField* identity = dataset->FindField(u"anQId");
  const bool inserting = dataset->State() == dsInsert || dataset->ApplyingCachedRow();
  if (type == stInsert && inserting && identity != nullptr && identity->IsNull()) {
    // Read on the dataset's own connection: the identity is its session's,
    // and the default database may be another one.
    TMSQuery query(nullptr);
    query.SetConnection(dataset->Connection());
    query.SetSQL(u"Select @@IDENTITY");
    query.Open();
    Integer id = -1;
    if (query.RecordCount() > 0 && !query.Value(0).IsNull()) id = query.Value(0).AsInteger();
    if (id > 0) PutReadBackValue(identity, Variant(id));
  }
  TMSDataSetUpdater::ReadBack(type);
}

// The post's own transaction holds the row's write and its read-back, and
// is committed before the record set takes the row: a commit the server
// refuses leaves nothing written there either.
bool TksDatasetUpdater::PerformAppend() {
  // A cached row is written by statements made for it, not by those of
  // the last post.
  if (DatasetRef()->ApplyingCachedRow()) DatasetRef()->ViewUpdate().ApplyIUDSQLForCachedRow(ukInsert);
  const bool done = TMSDataSetUpdater::PerformAppend();
  if (done) DatasetRef()->CommitPostTransaction();
  return done;
}

bool TksDatasetUpdater::PerformUpdate() {
  if (DatasetRef()->ApplyingCachedRow()) {
    // A key changed under cached updates is written as a post writes it:
    // its key-change procedures run after the update, with the key the
    // server holds and the one the row has now.
    DatasetRef()->ChangePKeyPrepare();
    DatasetRef()->ViewUpdate().ApplyIUDSQLForCachedRow(ukUpdate);
  }
  const bool done = TMSDataSetUpdater::PerformUpdate();
  if (done) DatasetRef()->CommitPostTransaction();
  return done;
}

bool TksDatasetUpdater::PerformDelete() {
  try {
    return TMSDataSetUpdater::PerformDelete();
  } catch (EDatabaseError& e) {
    TDataAction action = daFail;
    TksDataset::DoOnDatasetError(FDataSet, e, action);
    if (action == daFail) throw;
    if (action == daAbort) throw EAbort(u"Operation aborted");
    return false;
  }
}

void TksDataSetService::CreateDataSetUpdater() { SetDataSetUpdater(new TksDatasetUpdater(this)); }

void TksDataset::DoOnDatasetError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
  if (!DeleteErrorCheck || DeleteErrorCheckSuspended || dataSet == nullptr) return;
  DeleteErrorCheck(dataSet, error, action, false, String());
}

// ---------------------------------------------------------------------------
// Life

TksDataset::TksDataset(TComponent* owner)
    : TCustomMSDataSet(owner), FViewUpdate(std::make_unique<TksDatasetViewUpdate>(this)) {
  Options.ReturnParams = true;
  Options.QueryIdentity = true;
  SetDatabase(DefDatabase);
  RegisterExternalDataSet(this);
}

TksDataset::~TksDataset() {
  try {
    Close();
  } catch (...) {  // a destructor reports nothing
  }
  UnRegisterExternalDataSet(this);
  SetDatabase(nullptr);
}

void TksDataset::SetDatabase(TksDatabase* value) {
  if (value == FDatabase) return;
  Close();
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) {
    FDatabase->AddDependent(this);
    FDatabase->Setup();
    SetConnection(FDatabase->Connection());
  }
}

void TksDataset::Notification(TComponent* component, bool removing) {
  TCustomMSDataSet::Notification(component, removing);
  if (removing && component == FDatabase) {
    try {
      Close();
    } catch (...) {  // the database is going whatever the close says
    }
    FDatabase = nullptr;
  }
}

void TksDataset::TakeConnection() {
  if (FDatabase == nullptr) return;
  // The calling thread's connection, connected on first use: a worker
  // thread's comes from the pool unconnected. On a database disconnected
  // on purpose the use fails as on any closed connection.
  TMSConnection* connection = FDatabase->Connection();
  if (connection != nullptr && !connection->Connected() && FDatabase->CanConnect) connection->Connect();
  SetConnection(connection);
}

void TksDataset::SetName(const String& value) {
  TCustomMSDataSet::SetName(value);
  if (!value.empty()) RegisterExternalDataSet(this);
}

void TksDataset::SetFetchAll(bool value) {
  if (value || (FDatabase != nullptr && FDatabase->AllowFetchAllFalse())) TCustomMSDataSet::SetFetchAll(value);
}

void TksDataset::SetIgnoreSQL(TStatementTypes value) {
  FIgnoreSQL = value;
  if (HasStatementType(value, stInsert)) RefreshOptions |= RefreshOptionBit(roAfterInsert);
}

void TksDataset::SetParam(const String& name, const String& value) {
  TParam& param = ParamByName(name);
  param.SetParamType(ptInput);
  param.SetAsString(value);
}

void TksDataset::SetParam(const String& name, Integer value) {
  TParam& param = ParamByName(name);
  param.SetParamType(ptInput);
  param.SetAsInteger(value);
}

void TksDataset::Execute() {
  TakeConnection();
  TCustomMSDataSet::Execute();
}

void TksDataset::Prepare() {
  try {
    TCustomMSDataSet::Prepare();
  } catch (...) {  // preparing is a hint only
  }
}

void TksDataset::UnPrepare() {
  try {
    TCustomMSDataSet::UnPrepare();
  } catch (...) {  // as Prepare
  }
}

// ---------------------------------------------------------------------------
// Opening and closing

void TksDataset::LogOpen(bool after) {
  if (_trace && (!after || FTraceOpen)) {
    FTraceOpen = !after;
    AddToLog(this, after ? u"AfterOpen" : u"BeforeOpen", u"SQL --> " + SQL());
  }
  if (FDatabase == nullptr || !FDatabase->LogProcedure) return;
  if (!after) {
    FOpenStamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    FDatabase->LogProcedure(this, u"Before Open", SQL(), 0, FOpenStamp);
    FOpenStarted = GetTickCount64();
    FOpenLogged = true;
    return;
  }
  if (!FOpenLogged) return;
  FOpenLogged = false;
  FDatabase->LogProcedure(this, u"After Open", u"Records: " + IntToStr(RecordCount()),
                          static_cast<Word>(GetTickCount64() - FOpenStarted), FOpenStamp);
}

void TksDataset::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    TCustomMSDataSet::OpenCursor(true);
    return;
  }
  if (FDatabase == nullptr && DefDatabase != nullptr) SetDatabase(DefDatabase);
  FillMasterParams();
  LogOpen(false);
  DisableControls();
  try {
    Timing(this, u"(DoBeforeOpen)", SQL());
    RegisterExternalDataSet(this);
    if (FDatabase != nullptr) {
      if (FDatabase->ModifyFetchAll == faFalse) SetFetchAll(false);
      else if (FDatabase->ModifyFetchAll == faTrue) SetFetchAll(true);
      if (RebuildFieldsBeforeOpen) RebuildFields();
    }
    TakeConnection();
    TCustomMSDataSet::OpenCursor(false);
  } catch (...) {
    FOpenLogged = false;
    EnableControls();
    throw;
  }
}

void TksDataset::InternalOpen() {
  TCustomMSDataSet::InternalOpen();
  if (FDatabase != nullptr && FieldNamesToUpperCase)
    for (TField* field : Fields()) field->SetFieldName(UpperCase(field->FieldName()));
}

void TksDataset::DoAfterOpen() {
  {
    TScopeExit enable([this] { EnableControls(); });
    TCustomMSDataSet::DoAfterOpen();
    Timing(this, u"(DoAfterOpen)", SQL());
    FViewUpdate->ApplyIUDSQLToOwnerDataset();
    Timing(this, u"ApplyIUDSQLToOwnerDataset", String());
    if (FloatFormatFix) {
      Timing(this, u"FloatFormatFix", String());
      InstallNumericTextFix();
    }
    // Every open makes all fields writable.
    for (TField* field : Fields()) field->SetReadOnly(false);
  }
  LogOpen(true);
}

void TksDataset::DoAfterScroll() {
  // Without a timing record nobody reads the entries: a move costs no text.
  const bool timed = TMeasureTime::Enabled(this);
  if (timed) Timing(this, u"(DoAfterScroll) ", u"inherited");
  TCustomMSDataSet::DoAfterScroll();
  if (timed) Timing(this, u"(DoAfterScroll) ", u"RecNo=" + IntToStr(RecNo()) + u"/" + IntToStr(RecordCount()));
}

void TksDataset::InstallNumericTextFix() {
  FHelperList.clear();
  FFixedFields.clear();
  for (TField* field : Fields()) {
    field->SetRequired(false);
    if (!IsNumericFixType(field->DataType()) || field->ReadOnly() || field->FieldKind() != fkData) continue;
    if (field->OnSetText) FHelperList.emplace_back(field, field->OnSetText);
    field->OnSetText = [this](TField* sender, const String& text) { DoSetNumericFieldText(sender, text); };
    FFixedFields.push_back(field);
  }
}

void TksDataset::RemoveNumericTextFix() {
  for (TField* field : FFixedFields) field->OnSetText = nullptr;
  for (auto& [field, handler] : FHelperList) field->OnSetText = handler;
  FHelperList.clear();
  FFixedFields.clear();
}

void TksDataset::CloseCursor() {
  if (FloatFormatFix) RemoveNumericTextFix();
  StopKeepingDetailRows();
  TCustomMSDataSet::CloseCursor();
}

void TksDataset::InternalRefresh() {
  // The rows read again are the current master row's only.
  CheckUpdatesApplied();
  StopKeepingDetailRows();
  TCustomMSDataSet::InternalRefresh();
}

String TksDataset::RowKeyFields() const {
  return !Trim(KeyFields).empty() ? KeyFields : FViewUpdate->PrimaryFields();
}

String TksDataset::FixFloatText(const String& text, bool integerOnly) {
  const WideChar thousand = ThousandSeparator();
  const WideChar decimal = DecimalSeparator();
  String result = Trim(text);
  const bool both = result.find(thousand) != String::npos && result.find(decimal) != String::npos;
  bool placed = integerOnly;
  for (size_t i = result.size(); i-- > 0;) {
    const WideChar c = result[i];
    if (c > 255 || (c != thousand && c != decimal)) continue;
    if (placed) {
      result.erase(i, 1);
      continue;
    }
    if (both) result[i] = decimal;
    else if (c == thousand) result.erase(i, 1);
    placed = true;
  }
  if (result.empty()) return result;
  result = TrimPreSuffix(result, thousand, decimal);
  if (result.back() == u'+') {
    result.pop_back();
  } else if (result.back() == u'-') {
    result = PrependMinus(result.substr(0, result.size() - 1), thousand, decimal);
  } else if (result.front() == u'-') {
    result = PrependMinus(result.substr(1), thousand, decimal);
  } else if (result.size() >= 2 && result.front() == u'(' && result.back() == u')') {
    result = PrependMinus(result.substr(1, result.size() - 2), thousand, decimal);
  }
  return result;
}

Variant TksDataset::StrToFloatFix(const String& text) {
  return Variant(StrToFloat(FixFloatText(text, false)));
}

Variant TksDataset::StrToIntFix(const String& text) {
  // A fraction is refused, never read as a larger whole number.
  const String fixed = FixFloatText(text, false);
  if (fixed.find(DecimalSeparator()) != String::npos)
    throw EConvertError(u"'" + text + u"' is not a valid integer value");
  Int64 value = 0;
  if (!TryStrToInt64(fixed, value)) throw EConvertError(u"'" + text + u"' is not a valid integer value");
  return Variant(value);
}

void TksDataset::DoSetNumericFieldText(TField* field, const String& text) {
  const String fixed = FixFloatText(text, false);
  // "1,5" in an integer field is a fraction the field cannot hold: it is
  // refused, never read as 15.
  if (IsIntegerType(field->DataType()) && fixed.find(DecimalSeparator()) != String::npos)
    throw EConvertError(u"'" + text + u"' is not a valid integer value");
  for (auto& [owner, handler] : FHelperList)
    if (owner == field && handler) {
      handler(field, fixed);
      return;
    }
  field->SetAsString(fixed);
}

// ---------------------------------------------------------------------------
// Editing and posting

void TksDataset::InternalEdit() {
  if (GlobalBeforeEdit) GlobalBeforeEdit(this);
  TCustomMSDataSet::InternalEdit();
}

void TksDataset::InternalPost() {
  Timing(this, u"(DoBeforePost)", SQL());
  PostEventNotify(UListBeforePostLink(), this, FViewUpdate->LastModifiedFields());
  ChangePKeyPrepare();
  CheckColumnCodePages();
  FViewUpdate->ApplyIUDSQLToOwnerDataset();
  TCustomMSDataSet::InternalPost();
}

void TksDataset::Post() {
  if (!IsEditState(State())) {
    TCustomMSDataSet::Post();
    return;
  }
  const bool ownTransaction = AutoTransactOnPost && FDatabase != nullptr && !FDatabase->InTransaction();
  bool started = false;
  try {
    // A transaction that cannot start fails the post like any other step,
    // and AfterPostEx hears of it.
    if (ownTransaction) FDatabase->StartTransact();
    started = FPostTransaction = ownTransaction;
    TCustomMSDataSet::Post();
    // A post that sent nothing still ends its transaction.
    CommitPostTransaction();
  } catch (...) {
    // The row is saved once the dataset has left insert or edit state with
    // its own transaction (if any) committed: a failure after that, such as
    // an AfterPost handler's, undid nothing.
    const bool saved = !IsEditState(State()) && !FPostTransaction;
    FPostTransaction = false;
    // Also when the connection was lost with it: the rollback then only
    // forgets the work the server let go.
    if (started && !saved) {
      try {
        FDatabase->RollBack();
      } catch (...) {  // the post's own failure is the one to report
      }
    }
    DoAfterPostEx(!saved);
    throw;
  }
  DoAfterPostEx(false);
  PostEventNotify(UListAfterPostLink(), this, FViewUpdate->LastModifiedFields());
  Timing(this, u"(DoAfterPost)", String());
}

void TksDataset::ReadBackFailed(const Exception& error) {
  // In the post's own transaction the write goes with the failure: the post
  // fails and rolls it back, and the row stays in insert or edit state.
  if (FPostTransaction) throw;
  TCustomMSDataSet::ReadBackFailed(error);
}

void TksDataset::CommitPostTransaction() {
  if (!FPostTransaction) return;
  FPostTransaction = false;
  // Committed before the record set takes the row: a commit the server
  // refuses leaves nothing written there either, and the row stays in edit
  // for another try.
  try {
    FDatabase->Commit();
  } catch (...) {
    try {
      FDatabase->RollBack();
    } catch (...) {  // the commit's failure is the one to report
    }
    throw;
  }
}

void TksDataset::DoAfterPostEx(bool fromError) {
  if (AfterPostEx) AfterPostEx(this, fromError);
}

void TksDataset::DoAfterUpdateExecute(TStatementTypes types, TParams& params) {
  ChangePKeyExecute(types);
  TCustomMSDataSet::DoAfterUpdateExecute(types, params);
}

// ---------------------------------------------------------------------------
// Blobs

bool TksDataset::CanCompressField(const TField* field) {
  switch (field->DataType()) {
    case ftBlob: case ftMemo: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftOraBlob: return true;
    default: return false;
  }
}

std::unique_ptr<TStream> TksDataset::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  bool compress = CompressBlobs;
  TksCompressionAlgorithm algorithm = CompressionAlg;
  TksCompressionLevel level = CompressionLevel;
  if (OnGetCompressionOptions) OnGetCompressionOptions(field, compress, algorithm, level);
  std::unique_ptr<TStream> stream = TCustomMSDataSet::CreateBlobStream(field, mode);
  if (!stream || !CanCompressField(field) || !(mode == bmRead || compress)) return stream;
  if (mode != bmWrite) {
    // A value stored without the header is read as it is.
    Byte head[TCBlobStream::HeaderSize] = {};
    stream->SetPosition(0);
    const Int64 got = stream->Read(head, sizeof head);
    stream->SetPosition(0);
    if (!CBlobHasHeader(head, got)) return stream;
  }
  // Owned by the compressed stream from here; a value it cannot read is
  // freed by it before the failure passes on.
  auto compressed = std::make_unique<TCBlobStream>(stream.release(), mode == bmWrite, true);
  if (mode == bmWrite) {
    compressed->SetCompressed(compress);
    compressed->SetCompressionAlg(algorithm);
    compressed->SetCompressionLevel(level);
  }
  return compressed;
}

void TksDataset::ReadBlobData(TField* field, std::string& bytes) {
  // Compressed values are read through their stream; others straight.
  if (CanCompressField(field)) TDataSet::ReadBlobData(field, bytes);
  else TCustomMSDataSet::ReadBlobData(field, bytes);
}

// ---------------------------------------------------------------------------
// Fields rebuilt from the server

void TksDataset::RebuildFields() {
  struct Kept {
    String Name, DisplayLabel, Origin;
    std::function<void(TField*)> OnChange, OnValidate;
    std::function<void(TField*, const String&)> OnSetText;
    std::function<void(TField*, String&, bool)> OnGetText;
  };
  std::vector<Kept> kept;
  for (int i = FieldCount() - 1; i >= 0; --i) {
    TField* field = Fields()[i];
    if (field->FieldKind() != fkData) continue;
    const String label = field->DisplayLabel() == field->FieldName() ? String() : field->DisplayLabel();
    kept.push_back({field->FieldName(), label, field->Origin(), field->OnChange,
                    field->OnValidate, field->OnSetText, field->OnGetText});
    Fields().Remove(field);
    delete field;
  }
  FieldDefs().Clear();
  InitFieldDefs();
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* def = FieldDefs()[i];
    if (def->DataType() == ftDataSet) continue;
    def->SetRequired(false);
    if (FieldNamesToUpperCase) def->SetName(UpperCase(def->Name()));
    TField* field = def->CreateField(this);
    if (!Name().empty()) field->SetName(Name() + def->Name());
    for (const Kept& k : kept) {
      if (!SameText(k.Name, field->FieldName())) continue;
      if (!k.DisplayLabel.empty()) field->SetDisplayLabel(k.DisplayLabel);
      field->SetOrigin(k.Origin);
      field->OnChange = k.OnChange;
      field->OnValidate = k.OnValidate;
      field->OnSetText = k.OnSetText;
      field->OnGetText = k.OnGetText;
    }
  }
}

// ---------------------------------------------------------------------------
// Registry of named datasets

namespace {

// Datasets are made and freed on worker threads too (value queries).
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

// Told when a registered dataset of another kind goes, so that the registry
// never keeps a dataset that no longer exists.
class TNotifierProxy : public TComponent {
 public:
  TNotifierProxy() : TComponent(nullptr) {}
  const char* ClassName() const override { return "TNotifierProxy"; }

 protected:
  void Notification(TComponent* component, bool removing) override {
    TComponent::Notification(component, removing);
    if (!removing) return;
    // Compared by address: the component is already past its own destructor.
    std::lock_guard lock(RegistryLock());
    auto& list = DSetsList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [component](TDataSet* d) { return static_cast<TComponent*>(d) == component; }),
               list.end());
  }
};

TNotifierProxy& NotifierProxy() {
  static TNotifierProxy proxy;
  return proxy;
}

}  // namespace

std::vector<TDataSet*>& DSetsList() {
  static std::vector<TDataSet*> list;
  return list;
}

void RegisterExternalDataSet(TDataSet* dataSet) {
  if (dataSet == nullptr || Trim(dataSet->Name()).empty()) return;
  std::lock_guard lock(RegistryLock());
  auto& list = DSetsList();
  if (std::find(list.begin(), list.end(), dataSet) != list.end()) return;
  list.push_back(dataSet);
  if (dynamic_cast<TksDataset*>(dataSet) == nullptr) dataSet->FreeNotification(&NotifierProxy());
}

void UnRegisterExternalDataSet(TDataSet* dataSet) {
  std::lock_guard lock(RegistryLock());
  auto& list = DSetsList();
  list.erase(std::remove(list.begin(), list.end(), dataSet), list.end());
}

// ---------------------------------------------------------------------------
// Macros

void TksDataset::SetMacro(const String& name, const String& value) {
  TCustomMSDataSet::SetMacro(name, value);
  FMacros.Remember(name, value);
}

TksMacros& TksDataset::Macros() {
  FMacros.Sync(SQL());
  return FMacros;
}
