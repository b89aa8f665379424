// TMemDataSet: local master/detail. The detail keeps only the records whose
// link fields equal the master's current values; the master's moves reach
// it through TDADetailDataLink, and the refresh runs at once or, with a
// detail delay, when the one-shot timer fires.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "table/MemData.h"
#include "table/MemDataSet.h"

namespace {
// Thrown by SetLocalMDLinks when the master has no TMemDataSet store to read link values from.
constexpr char16_t SMasterNotMemDataSet[] = u"Master dataset must be inherited from TMemDataSet";
// Thrown by SetMasterSource before anything is changed.
constexpr char16_t SCircularDataLink[] = u"Circular datalinks are not allowed";

// Yields null both when no master source is set and when the source has no dataset; every master
// lookup in this file goes through here.
TDataSet* MasterOf(const TMemDataSet* dataSet) {
  TDataSource* source = dataSet->MasterSource();
  return source != nullptr ? source->DataSet() : nullptr;
}

// Calls pair(masterName, detailName) for the two field lists walked in step
// until either runs out.
template <class Pair>
void ForEachFieldPair(const String& masterFields, const String& detailFields, Pair pair) {
  std::vector<String> masterNames = SplitFieldNames(masterFields);
  std::vector<String> detailNames = SplitFieldNames(detailFields);
  // Names beyond the shorter list are ignored: "A;B;C" with "X;Y" visits A-X and B-Y only.
  for (size_t i = 0; i < masterNames.size() && i < detailNames.size(); ++i) pair(masterNames[i], detailNames[i]);
}
}  // namespace

// Reads from pos up to the next ';' or the end, trims the name and moves pos past the separator.
// For "ID; Name": from 0 it returns "ID" with pos 3, then " Name" trimmed to "Name" with pos 9,
// past the size of 8.
String SplitFieldName(const String& fields, size_t& pos) {
  size_t end = fields.find(u';', pos);
  if (end == String::npos) end = fields.size();
  String name = Trim(StringView(fields).substr(pos, end - pos));
  pos = end + 1;
  return name;
}

// An empty string yields no names, and a trailing ';' adds none because pos then reaches the size;
// "A;;B" yields "A", an empty name and "B".
std::vector<String> SplitFieldNames(const String& fields) {
  std::vector<String> names;
  for (size_t pos = 0; pos < fields.size();) names.push_back(SplitFieldName(fields, pos));
  return names;
}

// ---------------------------------------------------------------------------
// The link

void TDADetailDataLink::ActiveChanged() {
  // The detail rereads the master only while the detail is open and the link reports itself
  // active.
  if (FDataSet != nullptr && FDataSet->Active() && Active()) FDataSet->MasterRecordChanged();
}

// A null field means the master's whole record changed, for example by a scroll, and always
// refreshes; a change to a field that belongs to another dataset is ignored.
void TDADetailDataLink::RecordChanged(TField* field) {
  if (FDataSet == nullptr || !FDataSet->Active()) return;
  TDataSet* master = DataSet();
  if (field != nullptr && field->DataSet() != master) return;
  // A master field typed while the detail edits, or into a new master
  // record, waits: the detail's records must not vanish under its edit.
  if (field == nullptr ||
      (!IsEditState(FDataSet->State()) &&
       (master == nullptr || master->State() != dsInsert || FDataSet->RefreshParamsOnInsert))) {
    FDataSet->MasterRecordChanged();
  }
}

// Hands on the master's request that the detail leave edit mode.
void TDADetailDataLink::CheckBrowseMode() {
  if (FDataSet == nullptr || !FDataSet->Active()) return;
  TDataSet* master = DataSet();
  // A detail record made for a new master record is kept open until the
  // master is posted.
  if (master != nullptr && master->State() == dsInsert && IsEditState(FDataSet->State())) return;
  FDataSet->CheckBrowseMode();
}

// ---------------------------------------------------------------------------
// Properties

bool TMemDataSet::UseLocalMasterDetailFilter() {
  // Local filtering needs a master source and both field lists; with any of them missing, no
  // filter is installed and the detail shows all its records.
  return MasterSource() != nullptr && !FMasterFields.empty() && !FDetailFields.empty();
}

// Has to run again after the master source or either field list changes; without a store there is
// nothing to hook into.
void TMemDataSet::InstallMDFilter() {
  if (FData == nullptr) return;
  // The hook captures this, so the store calls back into this dataset for each record it checks.
  if (UseLocalMasterDetailFilter()) FData->FFilterMDFunc = [this](TRecBuf recBuf) { return LocalDetailFilter(recBuf); };
  else FData->FFilterMDFunc = nullptr;
}

void TMemDataSet::SetMasterSource(TDataSource* value) {
  if (value == MasterSource()) return;
  // A chain of masters that comes back to this dataset would refresh forever.
  TDataSet* ds = value != nullptr ? value->DataSet() : nullptr;
  // Walks up the chain of masters as far as each is a TMemDataSet. Example: with A the master of
  // B, making B A's master finds B, then B's master A, which is this, and throws.
  while (ds != nullptr) {
    if (ds == this) throw Exception(SCircularDataLink);
    auto* mem = dynamic_cast<TMemDataSet*>(ds);
    ds = mem != nullptr ? MasterOf(mem) : nullptr;
  }
  // Read before the data link changes, so dropping a master also refreshes and shows the
  // unfiltered records again.
  bool wasConnected = MasterSource() != nullptr;
  FDataLink.SetDataSource(value);
  InstallMDFilter();
  if (wasConnected || value != nullptr) MDPropertiesChanged();
}

// A change takes effect only when a master is set, because without one the filter is not used.
void TMemDataSet::SetMasterFields(const String& value) {
  if (value == FMasterFields) return;
  FMasterFields = value;
  InstallMDFilter();
  if (MasterSource() != nullptr) MDPropertiesChanged();
}

// Same rule as the master field list: the filter is rebuilt, and the view refreshed only when a
// master is set.
void TMemDataSet::SetDetailFields(const String& value) {
  if (value == FDetailFields) return;
  FDetailFields = value;
  InstallMDFilter();
  if (MasterSource() != nullptr) MDPropertiesChanged();
}

// The timer is made on the first change and kept afterwards; an interval of 0 makes
// MasterRecordChanged refresh at once rather than through the timer.
void TMemDataSet::SetDetailDelay(Cardinal value) {
  if (value == FDetailDelay) return;
  if (FDetailRefreshTimer == nullptr) {
    FDetailRefreshTimer = std::make_unique<TOneShotTimer>();
    FDetailRefreshTimer->OnTimer = [this](TOneShotTimer*) { RefreshDetail(); };
  }
  FDetailRefreshTimer->SetInterval(value);
  FDetailDelay = value;
}

// A closed dataset is skipped; otherwise the links are renewed before the view is rebuilt.
void TMemDataSet::MDPropertiesChanged() {
  if (!Active()) return;
  MDLinksRefreshed();
  RefreshView(false);
}

// A master name that is not found skips its pair, but a detail name that is not found still keeps
// its master field, so the two lists can end up with different lengths.
void TMemDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSet* master = MasterOf(this);
  if (master == nullptr || !master->Active() || FMasterFields.empty() || FDetailFields.empty()) return;
  ForEachFieldPair(FMasterFields, FDetailFields, [&](const String& masterName, const String& detailName) {
    TField* masterField = master->FindField(masterName);
    if (masterField == nullptr) return;
    masterFields.push_back(masterField);
    if (TField* detailField = FindField(detailName)) detailFields.push_back(detailField);
  });
}

// ---------------------------------------------------------------------------
// Links and the filter

bool TMemDataSet::SetLocalMDLinks() {
  // Captures the master's current values, converted to each detail field's mapped type, so that
  // the filter can compare them with raw record buffers. With no open master or no store the list
  // stays empty and every record passes.
  FLocalMDLinks.clear();
  TDataSet* masterDataSet = MasterOf(this);
  if (masterDataSet == nullptr || !masterDataSet->Active() || FData == nullptr) return true;
  auto* master = dynamic_cast<TMemDataSet*>(masterDataSet);
  // Raised only when the master is open, because link values are read from its store.
  if (master == nullptr || master->Data() == nullptr) throw Exception(SMasterNotMemDataSet);
  ForEachFieldPair(FMasterFields, FDetailFields, [&](const String& masterName, const String& detailName) {
    TField* masterField = master->FindField(masterName);
    if (masterField == nullptr || FindField(detailName) == nullptr) return;
    TFieldDesc* detailDesc = FData->FieldByName(detailName);
    master->Data()->FieldByName(masterName);  // the master field must have a descriptor too
    TLocalMDLink link;
    link.FieldNo = detailDesc->FFieldNo;
    link.IsNull = masterField->IsNull();
    // A master value that CopyFieldValue cannot convert is treated as null, so it matches only
    // null detail values.
    if (!link.IsNull) {
      link.IsNull = !CopyFieldValue(masterField->AsVariant(), link.Buffer, true, detailDesc->GetMappedDataType(),
                                    link.BufferType);
    }
    FLocalMDLinks.push_back(std::move(link));
  });
  return true;
}

// Runs for each record the store checks and compares the record against the values captured by
// SetLocalMDLinks.
bool TMemDataSet::LocalDetailFilter(TRecBuf recBuf) {
  TDataSet* master = MasterOf(this);
  // An open but empty master hides every detail record unless RefreshParamsOnInsert is set.
  if (master != nullptr && master->Active() && master->IsEmpty() && !RefreshParamsOnInsert) return false;
  for (const TLocalMDLink& link : FLocalMDLinks) {
    // FieldNo counts from 1 while Fields() is indexed from 0.
    TFieldDesc* desc = FData->Fields()[link.FieldNo - 1];
    bool recordNull = FData->GetNull(desc, recBuf);
    // Null matches only null: a null link rejects a record whose value is set, and the reverse.
    if (link.IsNull || recordNull) {
      if (link.IsNull != recordNull) return false;
      continue;
    }
    if (FData->CompareFieldValue(link.Buffer.data(), link.BufferType, desc, recBuf, 0) != 0) return false;
  }
  return true;
}

// A master in dsSetKey is editing key values rather than moving, so the detail is left alone.
void TMemDataSet::MasterRecordChanged() {
  TDataSet* master = MasterOf(this);
  if (master == nullptr || !master->Active() || master->State() == dsSetKey) return;
  MDLinksRefreshed();
  if (FDetailRefreshTimer != nullptr && FDetailRefreshTimer->Interval() > 0) {
    // Restarting moves the deadline: a quick run of master moves refreshes once.
    FDetailRefreshTimer->SetEnabled(false);
    FDetailRefreshTimer->SetEnabled(true);
  } else {
    RefreshDetail();
  }
}

// Goes down the tree of details through every active TDADetailDataLink on this dataset's sources,
// detail by detail.
void TMemDataSet::CheckMasterMove() {
  // Following the master reads this dataset's rows again, which moves its
  // own details in turn.
  for (TDataSource* source : DataSources())
    for (TDataLink* link : source->DataLinks())
      if (auto* detail = dynamic_cast<TDADetailDataLink*>(link); detail != nullptr && detail->Active())
        detail->GetDetailDataSet()->CheckMasterMove();
}

// The detail walk runs before the base class's before-scroll handling.
void TMemDataSet::DoBeforeScroll() {
  if (HasDataSources()) CheckMasterMove();
  TDataSet::DoBeforeScroll();
}

// The timer is stopped first, so calling this directly also cancels a pending delayed refresh.
void TMemDataSet::RefreshDetail() {
  if (FDetailRefreshTimer != nullptr) FDetailRefreshTimer->SetEnabled(false);
  if (Active() && UseLocalMasterDetailFilter()) RefreshView(true);
}

// Copies each master link value into the matching detail field. Pairs with a missing name, or with
// a read-only detail field, are skipped.
void TMemDataSet::AssignMasterLinkValues() {
  TDataSet* master = MasterOf(this);
  if (master == nullptr || !master->Active() || FMasterFields.empty() || FDetailFields.empty()) return;
  ForEachFieldPair(FMasterFields, FDetailFields, [&](const String& masterName, const String& detailName) {
    TField* masterField = master->FindField(masterName);
    TField* detailField = FindField(detailName);
    if (masterField == nullptr || detailField == nullptr || detailField->ReadOnly()) return;
    detailField->SetAsVariant(masterField->AsVariant());
  });
}

// Throws EConvertError, naming both classes, unless the destination is a TMemDataSet.
void TMemDataSet::AssignTo(TComponent* dest) const {
  auto* target = dynamic_cast<TMemDataSet*>(dest);
  if (target == nullptr) {
    const String destName = dest != nullptr ? StrFromAscii(dest->ClassName()) : String(u"nil");
    throw EConvertError(Format(RtlMessages::SAssignError, {StrFromAscii(ClassName()), destName}));
  }
  target->SetCachedUpdates(FCachedUpdates);
  target->SetLocalConstraints(FLocalConstraints);
  target->SetLocalUpdate(FLocalUpdate);
  // The master source is set before the field lists, so each later setter that changes a value on
  // an open target refreshes it again.
  target->SetMasterSource(MasterSource());
  target->SetMasterFields(FMasterFields);
  target->SetDetailFields(FDetailFields);
  target->SetDetailDelay(FDetailDelay);
}
