/*
 * Holds the process-wide code-list registry and the hooks a host sets, with helpers for field
 * definitions and lookup values. CodeListsInitialize makes the registry and the default handlers,
 * and CodeListsFinalize frees them; in between, the host adds its code lists and sets
 * CreateDatasetProcedure and GlobalLookupRefresh. A code list's dataset comes from
 * CreateDatasetProcedure through GetNewDataset or InitializeDataset. CheckGlobalLookupRefresh
 * compares each list's LastRefresh stamp with now before asking GlobalLookupRefresh. Field
 * definitions are stored as text, one semicolon-separated line per column, and read back with
 * NthEl.
 */
#include "controls/core/ksCodeLists.h"

#include <algorithm>

#include "ksLookup/core/KyDataSource.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

std::unique_ptr<TksCodeListObjects> CodeListObjects;
std::function<void(TDataSet*&, const std::vector<String>&)> CreateDatasetProcedure;
std::function<void(TksLookupType, bool&)> GlobalLookupRefresh;
std::unique_ptr<TkscxEventHandlers> defEventHandlers;

bool LookupEditValuesSame(const Variant& a, const Variant& b) {
  const std::vector<Variant>* left = a.ArrayItems();
  const std::vector<Variant>* right = b.ArrayItems();
  // ArrayItems is null for a value that is not an array; if either side is not one, the two are
  // compared as single values.
  if (left == nullptr || right == nullptr) {
    try {
      return VarSameValue(a, b);
    } catch (const Exception&) {
      return false;
    }
  }
  if (left->empty() || right->empty()) return left->empty() && right->empty();
  if (!LookupEditValuesSame((*left)[0], (*right)[0])) return false;
  if (left->size() < 2 || right->size() < 2) return left->size() < 2 && right->size() < 2;
  return LookupEditValuesSame((*left)[1], (*right)[1]);
}

String NthEl(StringView text, int n, WideChar delimiter, int quote) {
  // Positions count from 1 as in the element rules: start and stop are the
  // delimiters around the element (0 and length + 1 at the ends).
  size_t count = 1;
  size_t start = 0;
  size_t stop = 0;
  bool stopped = false;
  bool inQuotes = false;
  if (n < 1) return String();
  if (!text.empty() && text[0] == delimiter && n == 1) start = 1;
  // Each delimiter outside quotes raises count, so element n lies between the delimiters that make
  // count n and n + 1. With "a;b;;c", n = 2 gives start 2, stop 4 and "b"; n = 3 gives start 4,
  // stop 5 and an empty element; n = 4 runs to the end and gives "c"; n = 5 gives nothing.
  for (size_t p = 1; p <= text.size(); ++p) {
    const WideChar c = text[p - 1];
    // Quote characters only flip the state and stay in the result: with quote ' the first element
    // of 'a;b';c is 'a;b'.
    if (quote >= 0 && c == WideChar(quote)) {
      inQuotes = !inQuotes;
      continue;
    }
    if (c != delimiter || inQuotes) continue;
    ++count;
    if (count == size_t(n)) start = p;
    if (count == size_t(n) + 1) {
      stop = p;
      stopped = true;
      break;
    }
  }
  // No n-th delimiter was seen for an n of 2 or more, so the text has fewer than n elements.
  if (start == 0 && !stopped && n >= 2) return String();
  if (!stopped) stop = text.size() + 1;
  if (stop <= start + 1) return String();
  return String(text.substr(start, stop - start - 1));
}

String TksCodeListFields::GetAsString() const {
  String result;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TksCodeListField& field = FItems[i];
    if (i > 0) result += u"\r\n";
    result += field.FFieldName + u";" + IntToStr(field.FWidth) + u";" + field.FDisplayFormat + u";" +
              field.FCaption + u";" + IntToStr(field.FPosition);
  }
  return result;
}

void TksCodeListFields::SetFromString(StringView text) {
  FItems.clear();
  const std::vector<String> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    TksCodeListField field;
    field.FFieldName = NthEl(lines[i], 1, u';');
    field.FWidth = StrToIntDef(NthEl(lines[i], 2, u';'), 0);
    field.FDisplayFormat = NthEl(lines[i], 3, u';');
    field.FCaption = NthEl(lines[i], 4, u';');
    field.FPosition = StrToIntDef(NthEl(lines[i], 5, u';'), Integer(i) * 10 + 10);
    FItems.push_back(std::move(field));
  }
}

void TksCodeListFields::SortFields() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const TksCodeListField& a, const TksCodeListField& b) {
    return a.FPosition < b.FPosition;
  });
}

TksCodeList::TksCodeList() : FDataSource(std::make_unique<TDataSource>()), FLastRefresh(Now()) {}

TksCodeList::~TksCodeList() {
  TDataSet* dataset = FDataSource->DataSet();
  // The dataset is detached before it is deleted, so the data source never holds a freed pointer;
  // a dataset with an owner is left to that owner.
  if (dataset != nullptr && dataset->Owner() == nullptr) {
    FDataSource->SetDataSet(nullptr);
    delete dataset;
  }
}

TDataSet* TksCodeList::GetNewDataset() const {
  if (!CreateDatasetProcedure) {
    throw EInvalidOperation(u"No dataset procedure is set: the host must set CreateDatasetProcedure "
                            u"before a code list makes its dataset");
  }
  // The hook writes the dataset into this pointer; if it writes none, null is returned.
  TDataSet* dataset = nullptr;
  CreateDatasetProcedure(dataset, FSQL);
  return dataset;
}

void TksCodeList::InitializeDataset() {
  // Unlike GetNewDataset, this does nothing when the hook is unset, and it keeps an existing
  // dataset.
  if (FDataSource->DataSet() != nullptr || !CreateDatasetProcedure) return;
  FDataSource->SetDataSet(GetNewDataset());
}

TksCodeList* TksCodeListObjects::Add(std::unique_ptr<TksCodeList> codeList) {
  FItems.push_back(std::move(codeList));
  return FItems.back().get();
}

TksCodeList* TksCodeListObjects::FindCodeList(TksLookupType lookupType) const {
  for (const auto& codeList : FItems) {
    if (codeList->LookupType() == lookupType) return codeList.get();
  }
  return nullptr;
}

bool CheckGlobalLookupRefresh(TksLookupType lookupType) {
  if (!GlobalLookupRefresh || lookupType == ltEmpty) return false;
  TksCodeList* codeList = CodeListObjects ? CodeListObjects->FindCodeList(lookupType) : nullptr;
  const TDateTime now = Now();
  if (codeList != nullptr) {
    // TDateTime counts days, so the difference times 86400 is in seconds.
    const double elapsedSeconds = (now - codeList->LastRefresh()) * 86400.0;
    // A clock set back counts as time passed, so the host is still asked.
    if (elapsedSeconds < REFRESH_DELAY_INTERVAL && elapsedSeconds >= 0) return false;
  }
  // A type with no registered code list has no stamp, so the host is asked on every call.
  bool reload = false;
  GlobalLookupRefresh(lookupType, reload);
  if (codeList != nullptr) codeList->SetLastRefresh(now);
  return reload;
}

void CodeListsInitialize() {
  GlobalLookupRefresh = nullptr;
  CodeListObjects = std::make_unique<TksCodeListObjects>();
  defEventHandlers = std::make_unique<TkscxEventHandlers>();
  // A definition that carries only the name: a combo bound to the lookup
  // type finds it, and the host fills in the rest when it registers its code
  // list.
  for (int ordinal = 0; ordinal < LookupTypeCount; ++ordinal) {
    TKyDataSourceInfo dataSource;
    dataSource.Name = LookupTypeName(ordinal);
    RegisterDataSource(dataSource);
  }
}

void CodeListsFinalize() {
  for (int ordinal = 0; ordinal < LookupTypeCount; ++ordinal) {
    // Unregisters the names registered at start-up, then frees the handlers and the registry in
    // the reverse order of their making.
    UnregisterDataSource(AnsiToString(LookupTypeName(ordinal)));
  }
  defEventHandlers.reset();
  CodeListObjects.reset();
}
