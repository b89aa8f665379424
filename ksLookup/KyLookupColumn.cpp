#include "ksLookup/KyLookupColumn.h"

#include <unordered_map>
#include <unordered_set>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/Locale.h"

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
  // A few keys are searched one by one, as the cells search them.
  if (!source || source->DisplayValue.empty() || missing.size() <= cKeysSearchedApart)
    return TcxCustomEditProperties::GetDisplayTexts(values, field);
  // More are found in one read of every row of the source: a statement a
  // key would keep the caller waiting for each. A key is matched as it is,
  // else without trailing blanks and regardless of letter case, as a
  // server compares keys.
  std::unordered_map<String, String> names, loose;
  try {
    TKyDataProviderOpenParams params;
    params.ConnectionPool = LookupConnectionPool();
    params.DataSourceInfo = *source;
    params.Filter.SearchMode = smFullTextSearch;
    // Every row, read here rather than in the background.
    params.ReturnRows = KyOpenFetchAllInBackground - 1;
    FProvider->Open(params);
    const Integer rows = static_cast<Integer>(FProvider->GetRecordCount());
    for (Integer row = 1; row <= rows; ++row) {
      const String key = VarToStr(FProvider->GetResultValue(row));
      const String text = FProvider->GetDisplayValue(row);
      names.emplace(key, text);
      loose.emplace(AnsiUpperCase(TrimRight(key)), text);
    }
    FProvider->Close();
  } catch (const Exception& error) {
    TellWhyKeysShow(error);
  } catch (const std::exception& error) {
    TellWhyKeysShow(Exception(Utf8ToString(error.what())));
  }
  std::vector<String> texts;
  texts.reserve(values.size());
  for (const Variant& value : values) {
    if (value.IsEmpty() || value.IsNull()) {
      texts.emplace_back();
      continue;
    }
    const String key = VarToStr(value);
    if (const auto found = FTexts.find(key); found != FTexts.end()) {
      texts.push_back(found->second);
    } else if (const auto named = names.find(key); named != names.end()) {
      texts.push_back(named->second);
    } else if (const auto near = loose.find(AnsiUpperCase(TrimRight(key))); near != loose.end()) {
      texts.push_back(near->second);
    } else {
      texts.push_back(key);  // a key without a row shows as it is
    }
  }
  return texts;
}
