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

String TKyLookupColumnProperties::SearchDisplayText(const Variant& value, const TKyDataSourceInfo& source) const {
  return SearchRowText(value, source).value_or(VarToStr(value));
}

std::optional<String> TKyLookupColumnProperties::SearchRowText(const Variant& value,
                                                               const TKyDataSourceInfo& source) const {
  try {
    TKyDataProviderOpenParams params;
    params.ConnectionPool = LookupConnectionPool();
    params.DataSourceInfo = source;
    params.Filter.Pattern = value;
    params.Filter.SearchMode = smDistinctOnly;
    params.ReturnRows = 1;
    FProvider->Open(params);
    if (FProvider->GetRecordCount() > 0) return FProvider->GetDisplayValue(1);
  } catch (const Exception& error) {
    // The cell shows its key; the host hears why.
    TellWhyKeysShow(error);
  } catch (const std::exception& error) {
    TellWhyKeysShow(Exception(Utf8ToString(error.what())));
  }
  return std::nullopt;
}

String TKyLookupColumnProperties::GetDisplayText(const Variant& value, const TField* field) const {
  if (value.IsEmpty() || value.IsNull()) return {};
  const String key = VarToStr(value);
  const TKyDataSourceInfo* source = GetActiveDataSource();
  ForgetTextsIfChanged(source, field);
  if (const auto found = FTexts.find(key); found != FTexts.end()) return found->second;
  String text = key;
  if (!source)
    TellWhyNoSource();
  else if (!source->DisplayValue.empty())
    text = SearchDisplayText(value, *source);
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
  // is; a key the statement cannot answer for as its cell would is
  // searched as its cell searches it, so the text of a key is the one its
  // cell shows.
  const std::unordered_map<String, String> names = ReadNamesOfKeys(*source, values, missing);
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

namespace {

// The rows one statement of many keys gave a key.
struct TRowsOfKey {
  size_t Count = 0;
  bool AllKeysSent = true;  // every row's key is the very key sent
  bool OneText = true;      // every row shows the same text
  String Text;              // that of the first row
};

// Whether the row's key is the very key sent for it, compared as text: a
// server may take other values as equal (letter case, accents, a number
// written another way). A fixed-width column's padding makes no
// difference, as a key is sent without trailing blanks.
bool IsKeySent(const Variant& rowKey, const Variant& sent) {
  if (rowKey.IsEmpty() || rowKey.IsNull()) return false;
  const String text = VarToStr(rowKey);
  return (VarIsStr(rowKey) ? TrimRight(text) : text) == VarToStr(sent);
}

// The rows of the keys of params.Filter.Keys, each by the KyKeyIndex the
// server gave it; false when the statement failed.
bool ReadRowsOfKeys(TKyDataProvider& provider, const TKyDataProviderOpenParams& params, std::vector<TRowsOfKey>& rows,
                    bool& anyRow) {
  const std::vector<Variant>& keys = params.Filter.Keys;
  rows.assign(keys.size(), TRowsOfKey());
  try {
    provider.Open(params);
    const Integer count = static_cast<Integer>(provider.GetRecordCount());
    anyRow = count > 0;
    for (Integer row = 1; row <= count; ++row) {
      // The row is made current first: its key index is read from it.
      const String text = provider.GetDisplayValue(row);
      const Integer index = StrToIntDef(provider.DataSet().FieldByName(u"KyKeyIndex")->AsString(), -1);
      if (index < 0 || static_cast<size_t>(index) >= keys.size()) continue;
      TRowsOfKey& of = rows[static_cast<size_t>(index)];
      if (of.Count++ == 0)
        of.Text = text;
      else if (text != of.Text)
        of.OneText = false;
      if (!IsKeySent(provider.GetResultValue(row), keys[static_cast<size_t>(index)])) of.AllKeysSent = false;
    }
    provider.Close();
    return true;
  } catch (const Exception&) {
  } catch (const std::exception&) {
  }
  // The statement's keys go the cells' way, which tells the host when it
  // fails too.
  try {
    provider.Close();
  } catch (const Exception&) {
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

std::unordered_map<String, String> TKyLookupColumnProperties::ReadNamesOfKeys(
    const TKyDataSourceInfo& source, const std::vector<Variant>& values,
    const std::unordered_set<String>& wanted) const {
  // What is sent for a key, as a cell's search sends it: a text without its
  // trailing blanks. Keys that send the same value share its answer.
  struct TSent {
    Variant Value;              // sent
    Variant Searched;           // what the cell's own search is given
    std::vector<String> Keys;   // the keys that send it
    bool Apart = false;         // never sent in a statement of many keys
    size_t Statements = 0;      // statements of many keys it went in
  };
  std::vector<TSent> sent;
  // The values sent, by their text; the keys searched apart, by theirs.
  std::unordered_map<String, size_t> sentIndex, apartIndex;
  // Those whose text only the cell's own search can tell.
  std::vector<size_t> apart;
  for (const Variant& value : values) {
    if (value.IsEmpty() || value.IsNull()) continue;
    String key = VarToStr(value);
    if (!wanted.contains(key)) continue;
    // A key the search cannot compare with the result field, and a text of
    // blanks (which a cell's search takes for no key), go the cell's own
    // way.
    if (!IsDistinctLookupPossible(value, source) || (VarIsStr(value) && TrimRight(value.AsString()).empty())) {
      if (!apartIndex.emplace(key, sent.size()).second) continue;
      apart.push_back(sent.size());
      sent.push_back({value, value, {std::move(key)}, true});
      continue;
    }
    const Variant send = VarIsStr(value) ? Variant(TrimRight(value.AsString())) : value;
    const auto [at, added] = sentIndex.emplace(VarToStr(send), sent.size());
    if (added) sent.push_back({send, value, {}});
    std::vector<String>& keys = sent[at->second].Keys;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  // A statement tells which key a row is of by the first key the server
  // finds equal to it: keys a server may take as equal (they differ only in
  // letter case) go to different statements, the n-th of each such group
  // into the n-th round.
  std::vector<std::vector<size_t>> rounds;
  std::unordered_map<String, size_t> seen;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].Apart) continue;
    const size_t round = seen[AnsiUpperCase(VarToStr(sent[i].Value))]++;
    if (round >= rounds.size()) rounds.resize(round + 1);
    rounds[round].push_back(i);
  }
  // The statement's answer stands for a key only where it is the cell's:
  // the key's rows are all its own (its very value, one text), or the
  // statement read no row at all, so no row is equal to any of its keys. A
  // key without rows in a statement that read some may have lost them to
  // an earlier key the server takes as equal: it goes again, in a round of
  // such keys, and after cStatementsPerKey the cell's way. A key whose rows
  // are not all its own, or the keys of a statement the server refused,
  // are searched as their cells search them.
  std::unordered_map<String, String> names;
  TKyDataProviderOpenParams params;
  params.ConnectionPool = LookupConnectionPool();
  params.DataSourceInfo = source;
  // Every row of the statement, read here rather than in the background.
  params.ReturnRows = KyOpenFetchAllInBackground - 1;
  std::vector<TRowsOfKey> rows;
  for (size_t r = 0; r < rounds.size(); ++r) {
    const std::vector<size_t> round = std::move(rounds[r]);
    std::vector<size_t> again;
    for (size_t first = 0; first < round.size(); first += TKyOpenFilter::cKeysPerStatement) {
      const size_t count = std::min(TKyOpenFilter::cKeysPerStatement, round.size() - first);
      params.Filter.Keys.clear();
      for (size_t k = 0; k < count; ++k) params.Filter.Keys.push_back(sent[round[first + k]].Value);
      bool anyRow = false;
      const bool read = ReadRowsOfKeys(*FProvider, params, rows, anyRow);
      for (size_t k = 0; k < count; ++k) {
        const size_t i = round[first + k];
        TSent& key = sent[i];
        ++key.Statements;
        const TRowsOfKey& of = rows[k];
        if (!read || (of.Count > 0 && !(of.AllKeysSent && of.OneText)))
          apart.push_back(i);
        else if (of.Count > 0)
          for (const String& name : key.Keys) names.emplace(name, of.Text);
        else if (anyRow)
          (key.Statements < cStatementsPerKey ? again : apart).push_back(i);
        // else no row is equal to the key: it shows as it is
      }
    }
    if (!again.empty()) rounds.push_back(std::move(again));
  }
  // Keys that differ only in trailing blanks send the same search; where it
  // finds no row, each shows as it is, as its own cell does.
  for (const size_t i : apart) {
    const std::optional<String> text = SearchRowText(sent[i].Searched, source);
    for (const String& key : sent[i].Keys) names.emplace(key, text ? *text : key);
  }
  return names;
}
