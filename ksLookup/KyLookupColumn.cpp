#include "ksLookup/KyLookupColumn.h"

#include "ksLookup/core/KyLookupGlobals.h"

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

String TKyLookupColumnProperties::GetDisplayText(const Variant& value, const TField*) const {
  if (value.IsEmpty() || value.IsNull()) return {};
  const String key = VarToStr(value);
  if (const auto found = FTexts.find(key); found != FTexts.end()) return found->second;
  String text = key;
  const TKyDataSourceInfo* source = FindDataSource(StrFromAscii(DataSource));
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
  FTexts[key] = text;
  return text;
}
