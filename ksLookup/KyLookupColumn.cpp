#include "ksLookup/KyLookupColumn.h"

#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

TKyLookupColumnProperties::TKyLookupColumnProperties() : FProvider(std::make_unique<TKyDataProvider>()) {}

TKyLookupColumnProperties::~TKyLookupColumnProperties() = default;

TPopupEdit* TKyLookupColumnProperties::CreateEditor(QWidget* parent) const {
  auto* editor = new TKyLookupComboBox(parent);
  editor->Properties() = Settings;
  editor->Lookup().SetMatchMode(MatchMode);
  editor->Lookup().SetMatchHighlight(MatchHighlight);
  // The editor's control menu writes its match settings back to the column.
  editor->ColumnProperties = const_cast<TKyLookupColumnProperties*>(this);
  editor->Lookup().SetBoundToField(true);
  editor->Lookup().SetDataSource(DataSource);
  return editor;
}

TKyLookupColumnProperties::TTextsStamp TKyLookupColumnProperties::StampOf(const TKyDataSourceInfo* source,
                                                                         const TField* field) const {
  TTextsStamp stamp;
  if (source) {
    if (const TDataSet* rows = source->DataSet; rows && !source->Kind().RunsStatement) {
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
  const TKyDataSourceInfo* source = FindDataSource(StrFromAscii(DataSource));
  if (source && !source->DisplayValue.empty()) return taLeftJustify;
  return std::nullopt;
}

String TKyLookupColumnProperties::GetDisplayText(const Variant& value, const TField* field) const {
  if (value.IsEmpty() || value.IsNull()) return {};
  const String key = VarToStr(value);
  const TKyDataSourceInfo* source = FindDataSource(StrFromAscii(DataSource));
  const TTextsStamp stamp = StampOf(source, field);
  const TTextsStamp& old = FTextsStamp;
  const bool same = stamp.SourceRows == old.SourceRows && stamp.SourceActive == old.SourceActive &&
                    stamp.SourceChanges == old.SourceChanges && stamp.GridRows == old.GridRows &&
                    stamp.GridChanges == old.GridChanges && (source ? source : &KyUnassignedDataSource())->IsEqualTo(old.Source);
  if (!same) {
    FTexts.clear();
    FTextOrder.clear();
    FTextsStamp = stamp;
    FTextsStamp.Source = source ? *source : KyUnassignedDataSource();
  }
  if (const auto found = FTexts.find(key); found != FTexts.end()) return found->second;
  String text = key;
  if (source && !source->DisplayValue.empty()) {
    try {
      TKyDataProviderOpenParams params;
      params.ConnectionPool = LookupConnectionPool();
      params.DataSourceInfo = *source;
      params.Filter.Pattern = value;
      params.Filter.SearchMode = smDistinctOnly;
      params.ReturnRows = 1;
      FProvider->Open(params);
      if (FProvider->GetRecordCount() > 0) text = FProvider->GetDisplayValue(1);
    } catch (const std::exception&) {
      // A cell whose key cannot be looked up shows the key.
    }
  }
  Remember(key, text);
  return text;
}
