// A dataset that follows a master row through its statement's parameters.
#include "component/ksdatabase/ksDataset.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/rtl/StringList.h"

namespace {

// The names of a ";"-separated list, trimmed.
std::vector<String> NameList(const String& names) {
  std::vector<String> list;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(u';', start);
    if (end == String::npos) end = names.size();
    const String name = Trim(names.substr(start, end - start));
    if (!name.empty()) list.push_back(name);
    start = end + 1;
  }
  return list;
}

}  // namespace

std::vector<std::pair<TParam*, TField*>> TksDataset::MasterParams() {
  std::vector<std::pair<TParam*, TField*>> pairs;
  TDataSet* master = MasterSource() != nullptr ? MasterSource()->DataSet() : nullptr;
  if (master == nullptr || !master->Active()) return pairs;
  const std::vector<String> masterNames = NameList(MasterFields());
  const std::vector<String> detailNames = NameList(DetailFields());
  for (size_t i = 0; i < masterNames.size(); ++i) {
    TField* masterField = master->FindField(masterNames[i]);
    if (masterField == nullptr) continue;
    TParam* param = i < detailNames.size() ? Params().FindParam(detailNames[i]) : nullptr;
    if (param == nullptr) param = Params().FindParam(masterNames[i]);
    if (param != nullptr) pairs.emplace_back(param, masterField);
  }
  return pairs;
}

bool TksDataset::FillMasterParams() {
  if (LocalMasterDetail) return false;
  const std::vector<std::pair<TParam*, TField*>> pairs = MasterParams();
  for (const auto& [param, field] : pairs) {
    if (field->IsNull()) {
      param->Clear();
      param->SetDataType(field->DataType());
    } else {
      param->SetValue(field->Value());
    }
  }
  return !pairs.empty();
}

bool TksDataset::UseLocalMasterDetailFilter() {
  if (!TCustomMSDataSet::UseLocalMasterDetailFilter()) return false;
  // Rows the server chose for the master row need no filter of their own,
  // unless the rows of other master rows are kept beside them.
  return LocalMasterDetail || !FKeptMasterValues.empty() || Params().Count() == 0 || MasterParams().empty();
}

String TksDataset::MasterParamValues() {
  String key;
  for (const auto& [param, field] : MasterParams()) AddKeyText(key, param->IsNull() ? Variant::Null() : param->Value());
  return key;
}

void TksDataset::StopKeepingDetailRows() {
  if (FKeptMasterValues.empty()) return;
  FKeptMasterValues.clear();
  InstallMDFilter();
}

bool TksDataset::DetailFieldsTellMasterRows() {
  std::vector<TField*> masterFields, detailFields;
  GetDetailLinkFields(masterFields, detailFields);
  return detailFields.size() == masterFields.size() && detailFields.size() == MasterParams().size();
}

void TksDataset::CheckMasterMove() {
  // Rows kept for another master row could not be told apart: the move is
  // refused before the master leaves its row, so both stay as they were.
  if (!LocalMasterDetail && Active() && CachedUpdates() && UpdatesPending() && !MasterParams().empty() &&
      !DetailFieldsTellMasterRows())
    CheckUpdatesApplied();
  TCustomMSDataSet::CheckMasterMove();
}

void TksDataset::RefreshDetail() {
  if (LocalMasterDetail || !Active() || MasterParams().empty()) return TCustomMSDataSet::RefreshDetail();
  if (DetailRefreshTimer() != nullptr) DetailRefreshTimer()->SetEnabled(false);
  if (!CachedUpdates() || !UpdatesPending()) {
    // The statement runs again with the master row's values (filled as the
    // dataset opens).
    Close();
    Open();
    return;
  }
  // Reading the rows again would drop the detail's changes not applied yet.
  // The store keeps them, with the rows of every master row read since:
  // each master row's rows are read once, and the detail fields show those
  // of the current one, as with LocalMasterDetail. The apply writes each
  // change once, whichever master row it was made under.
  if (!DetailFieldsTellMasterRows()) CheckUpdatesApplied();  // no field tells the master rows' rows apart: refused
  if (FKeptMasterValues.empty()) FKeptMasterValues.insert(MasterParamValues());
  InstallMDFilter();
  MDLinksRefreshed();
  FillMasterParams();
  const String master = MasterParamValues();
  // A read that fails leaves the master row unread, to be read at its next visit.
  if (FKeptMasterValues.count(master) == 0)
    AppendQueryRows(RowKeyFields());
  FKeptMasterValues.insert(master);
  TCustomMSDataSet::RefreshDetail();
}
