#include "ksLookup/KyLookupColumn.h"

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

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

String TKyLookupColumnProperties::GetDisplayText(const Variant& value, const TField* field) const {
  if (value.IsEmpty() || value.IsNull()) return {};
  const String key = VarToStr(value);
  const TKyDataSourceInfo* source = GetActiveDataSource();
  const TTextsStamp stamp = StampOf(source, field);
  const TTextsStamp& old = FTextsStamp;
  const bool same = stamp.SourceRows == old.SourceRows && stamp.SourceActive == old.SourceActive &&
                    stamp.SourceChanges == old.SourceChanges && stamp.GridRows == old.GridRows &&
                    stamp.GridChanges == old.GridChanges && (source ? source : &KyUnassignedDataSource())->IsEqualTo(old.Source);
  if (!same) {
    const TKyDataSourceInfo& now = source ? *source : KyUnassignedDataSource();
    // A source set anew may fail for the same reason: that is told again.
    if (!now.IsEqualTo(FTextsStamp.Source)) FToldReason.clear();
    FTexts.clear();
    FTextOrder.clear();
    FTextsStamp = stamp;
    FTextsStamp.Source = now;
  }
  if (const auto found = FTexts.find(key); found != FTexts.end()) return found->second;
  String text = key;
  if (!source) {
    const String name = StrFromAscii(DataSource);
    if (SameText(name, KyCustomName) && !FCustomDataSource.empty())
      TellWhyKeysShow(EKyError(Format(KyLookupMessages::SNotInList, {FCustomDataSource})));
    else if (!name.empty() && !SameText(name, KyUnassignedName))
      TellWhyKeysShow(EKyError(Format(SNotRegistered, {name})));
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
