#include "ksLookup/KyLookupColumn.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "ksLookup/core/KySearchSQL.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/TextConvert.h"

TKyLookupColumnProperties::TKyLookupColumnProperties() : FProvider(std::make_unique<TKyDataProvider>()) {}

TKyLookupColumnProperties::~TKyLookupColumnProperties() = default;

void TKyLookupColumnProperties::SetCustomDataSourceDef(const String& name) {
  String stored;
  if (!name.empty() && !FDefs.DataSourceNameExists(name, stored))
    throw EKyError(Format(KyLookupMessages::SNotInList, {name}));
  FCustomDataSource = stored;
  if (!name.empty())
    DataSource = cCustomDataSource;
  else if (SameText(StrFromAscii(DataSource), KyCustomName))
    DataSource = cUnassignedDataSource;
}

void TKyLookupColumnProperties::SetCustomDataSource(const TKyDataSourceInfo& dataSource) {
  FCustomDataSource.clear();
  FCustomDataSourceInfo = dataSource;
  if (FCustomDataSourceInfo->Name.empty()) FCustomDataSourceInfo->Name = cCustomDataSource;
  DataSource = cCustomDataSource;
}

const TKyDataSourceInfo* TKyLookupColumnProperties::GetActiveDataSource() const {
  if (!SameText(StrFromAscii(DataSource), KyCustomName)) return FindDataSource(StrFromAscii(DataSource));
  if (FCustomDataSource.empty()) return FCustomDataSourceInfo ? &*FCustomDataSourceInfo : nullptr;
  String stored;
  return FDefs.DataSourceNameExists(FCustomDataSource, stored) ? &FDefs.CustomDataSourceDefByName(stored).Info()
                                                               : nullptr;
}

TPopupEdit* TKyLookupColumnProperties::CreateEditor(QWidget* parent) const {
  auto* editor = new TKyLookupComboBox(parent);
  editor->Properties() = Settings;
  editor->OnBeforeButtonClick = OnBeforeButtonClick;
  editor->OnError = OnError;
  editor->Lookup().SetMatchMode(MatchMode);
  editor->Lookup().SetMatchHighlight(MatchHighlight);
  // The editor's control menu writes its match settings back to the column.
  editor->ColumnProperties = const_cast<TKyLookupColumnProperties*>(this);
  editor->Lookup().SetBoundToField(true);
  // A definition of the column's own goes to the editor whole, its paint
  // and field-mapping events with it.
  const TKyDataSourceInfo* custom =
      SameText(StrFromAscii(DataSource), KyCustomName) ? GetActiveDataSource() : nullptr;
  if (custom)
    editor->Lookup().SetCustomDataSource(*custom);
  else
    editor->Lookup().SetDataSource(DataSource);
  return editor;
}

void TKyLookupColumnProperties::TellWhyKeysShow(const Exception& error) const {
  if (error.Message() == FToldReason) return;
  FToldReason = error.Message();
  KyTellError(OnError, nullptr, 0, error, false);
}

TKyLookupColumnProperties::TTextsStamp TKyLookupColumnProperties::StampOf(const TKyDataSourceInfo* source,
                                                                         const TField* field) const {
  TTextsStamp stamp;
  if (source) {
    if (const TDataSet* rows = source->DataSet; rows && source->Kind().ReadsHostDataSet()) {
      stamp.SourceRows = rows;
      stamp.SourceActive = rows->Active();
      stamp.SourceChanges = rows->ChangeCount();
    }
  }
  if (const TDataSet* rows = field ? field->DataSet() : nullptr) {
    stamp.GridRows = rows;
    stamp.GridChanges = rows->ChangeCount();
  }
  return stamp;
}

void TKyLookupColumnProperties::Remember(const String& key, const String& text) const {
  if (FTexts.size() >= cMaxTexts) {
    FTexts.erase(FTextOrder.front());
    FTextOrder.pop_front();
  }
  FTexts[key] = text;
  FTextOrder.push_back(key);
}

std::optional<TAlignment> TKyLookupColumnProperties::DisplayAlignment() const {
  const TKyDataSourceInfo* source = GetActiveDataSource();
  if (source && !source->DisplayValue.empty()) return taLeftJustify;
  return std::nullopt;
}

void TKyLookupColumnProperties::ForgetTextsIfChanged(const TKyDataSourceInfo* source, const TField* field) const {
  const TTextsStamp stamp = StampOf(source, field);
  const TTextsStamp& old = FTextsStamp;
  const bool same = stamp.SourceRows == old.SourceRows && stamp.SourceActive == old.SourceActive &&
                    stamp.SourceChanges == old.SourceChanges && stamp.GridRows == old.GridRows &&
                    stamp.GridChanges == old.GridChanges && (source ? source : &KyUnassignedDataSource())->IsEqualTo(old.Source);
  if (same) return;
  const TKyDataSourceInfo& now = source ? *source : KyUnassignedDataSource();
  // A source set anew may fail for the same reason: that is told again.
  if (!now.IsEqualTo(FTextsStamp.Source)) FToldReason.clear();
  FTexts.clear();
  FTextOrder.clear();
  FTextsStamp = stamp;
  FTextsStamp.Source = now;
}

void TKyLookupColumnProperties::TellWhyNoSource() const {
  const String name = StrFromAscii(DataSource);
  if (SameText(name, KyCustomName) && !FCustomDataSource.empty())
    TellWhyKeysShow(EKyError(Format(KyLookupMessages::SNotInList, {FCustomDataSource})));
  else if (!name.empty() && !SameText(name, KyUnassignedName))
    TellWhyKeysShow(EKyError(Format(SNotRegistered, {name})));
}

String TKyLookupColumnProperties::GetDisplayText(const Variant& value, const TField* field) const {
  if (value.IsEmpty() || value.IsNull()) return {};
  const String key = VarToStr(value);
  const TKyDataSourceInfo* source = GetActiveDataSource();
  ForgetTextsIfChanged(source, field);
  if (const auto found = FTexts.find(key); found != FTexts.end()) return found->second;
  String text = key;
  if (!source) {
    TellWhyNoSource();
  } else if (!source->DisplayValue.empty()) {
    try {
      TKyDataProviderOpenParams params;
      params.ConnectionPool = LookupConnectionPool();
      params.DataSourceInfo = *source;
      params.Filter.Pattern = value;
      params.Filter.SearchMode = smDistinctOnly;
      params.ReturnRows = 1;
      FProvider->Open(params);
      if (FProvider->GetRecordCount() > 0) text = FProvider->GetDisplayValue(1);
    } catch (const Exception& error) {
      // The cell shows its key; the host hears why.
      TellWhyKeysShow(error);
    } catch (const std::exception& error) {
      TellWhyKeysShow(Exception(Utf8ToString(error.what())));
    }
  }
  Remember(key, text);
  return text;
}

std::vector<String> TKyLookupColumnProperties::GetDisplayTexts(const std::vector<Variant>& values,
                                                                const TField* field) const {
  const TKyDataSourceInfo* source = GetActiveDataSource();
  ForgetTextsIfChanged(source, field);
  std::unordered_set<String> missing;
  for (const Variant& value : values)
    if (!value.IsEmpty() && !value.IsNull() && !FTexts.contains(VarToStr(value))) missing.insert(VarToStr(value));
  // A few keys are searched one by one, as the cells search them; so are
  // the keys of a source over a host's table (found in memory).
  if (!source || source->DisplayValue.empty() || missing.size() <= cKeysSearchedApart ||
      source->Kind().Rows != rsStatementCursor)
    return TcxCustomEditProperties::GetDisplayTexts(values, field);
  // More are asked of the server in statements of many keys each: the rows
  // of the grid's keys only, matched by the server as a cell's key search
  // is, so the text of a key is the one its cell shows.
  const std::unordered_map<String, String> names = ReadNamesOfKeys(*source, values, missing, field);
  std::vector<String> texts;
  texts.reserve(values.size());
  for (const Variant& value : values) {
    if (value.IsEmpty() || value.IsNull()) {
      texts.emplace_back();
      continue;
    }
    const String key = VarToStr(value);
    if (const auto found = FTexts.find(key); found != FTexts.end())
      texts.push_back(found->second);
    else if (const auto named = names.find(key); named != names.end())
      texts.push_back(named->second);
    else
      texts.push_back(key);  // a key without a row shows as it is
  }
  return texts;
}

std::unordered_map<String, String> TKyLookupColumnProperties::ReadNamesOfKeys(
    const TKyDataSourceInfo& source, const std::vector<Variant>& values, const std::unordered_set<String>& wanted,
    const TField* field) const {
  std::unordered_map<String, String> names;
  // What is sent for a key, as a cell's search sends it: a text without its
  // trailing blanks. Keys that send the same value share its answer.
  std::vector<Variant> sent;
  std::unordered_map<String, size_t> sentIndex;
  std::vector<std::vector<String>> keysOfSent;
  for (const Variant& value : values) {
    if (value.IsEmpty() || value.IsNull()) continue;
    const String key = VarToStr(value);
    if (!wanted.contains(key) || names.contains(key)) continue;
    // A key the search cannot compare with the result field, and a text of
    // blanks (which a cell's search takes for no key), go the cell's own
    // way.
    if (!IsDistinctLookupPossible(value, source) || (VarIsStr(value) && TrimRight(value.AsString()).empty())) {
      names.emplace(key, GetDisplayText(value, field));
      continue;
    }
    const Variant send = VarIsStr(value) ? Variant(TrimRight(value.AsString())) : value;
    const auto [at, added] = sentIndex.emplace(VarToStr(send), sent.size());
    if (added) {
      sent.push_back(send);
      keysOfSent.emplace_back();
    }
    std::vector<String>& keys = keysOfSent[at->second];
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  // A statement tells which key a row is of by the first key the server
  // finds equal to it: keys a server may take as equal (they differ only in
  // letter case) go to different statements, the n-th of each such group
  // into the n-th round.
  std::vector<std::vector<size_t>> rounds;
  std::unordered_map<String, size_t> seen;
  for (size_t i = 0; i < sent.size(); ++i) {
    const size_t round = seen[AnsiUpperCase(VarToStr(sent[i]))]++;
    if (round >= rounds.size()) rounds.resize(round + 1);
    rounds[round].push_back(i);
  }
  try {
    TKyDataProviderOpenParams params;
    params.ConnectionPool = LookupConnectionPool();
    params.DataSourceInfo = source;
    // Every row of the statement, read here rather than in the background.
    params.ReturnRows = KyOpenFetchAllInBackground - 1;
    for (const std::vector<size_t>& round : rounds) {
      for (size_t first = 0; first < round.size(); first += TKyOpenFilter::cKeysPerStatement) {
        const size_t count = std::min(TKyOpenFilter::cKeysPerStatement, round.size() - first);
        params.Filter.Keys.clear();
        for (size_t k = 0; k < count; ++k) params.Filter.Keys.push_back(sent[round[first + k]]);
        FProvider->Open(params);
        const Integer rows = static_cast<Integer>(FProvider->GetRecordCount());
        for (Integer row = 1; row <= rows; ++row) {
          const String text = FProvider->GetDisplayValue(row);
          const Integer index = StrToIntDef(FProvider->DataSet().FieldByName(u"KyKeyIndex")->AsString(), -1);
          if (index < 0 || static_cast<size_t>(index) >= count) continue;
          // A key with several rows shows its first, as its cell does.
          for (const String& key : keysOfSent[round[first + static_cast<size_t>(index)]]) names.emplace(key, text);
        }
        FProvider->Close();
      }
    }
  } catch (const Exception& error) {
    // The keys not yet named show as they are; the host hears why.
    TellWhyKeysShow(error);
  } catch (const std::exception& error) {
    TellWhyKeysShow(Exception(Utf8ToString(error.what())));
  }
  return names;
}
