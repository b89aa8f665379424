/*
 * Keeps a check combo's keys in four parallel lists (key, lowered key, display value, description)
 * and derives from them the items the drop-down shows. GetDisplayValuesList splits a typed text
 * into values. CreateItems uses those values to narrow the items, CheckStatesByText turns them
 * into one state per item, and JoinChecked and its wrappers turn states back into text. States
 * line up with the items by position, so a state vector belongs to the item list it was made for;
 * CreateItems, AddItem and ClearItems all change that list. LoadData fills the lists from a
 * dataset and then rebuilds the items.
 */
#include "controls/core/ksCheckComboModel.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// Pieces of the text between the separator; trimmed when asked.
std::vector<String> SplitAt(StringView text, WideChar separator, bool trim) {
  // Each separator closes a piece and the rest after the last one is a piece too, so "a;;b" gives
  // "a", "" and "b", and an empty text gives one empty piece.
  std::vector<String> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const StringView piece = text.substr(start, end == StringView::npos ? StringView::npos : end - start);
    pieces.push_back(trim ? Trim(piece) : String(piece));
    if (end == StringView::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Wraps the text in single quotes and doubles each quote inside, so it's becomes 'it''s'.
String QuotedStr(StringView text) {
  String result = u"'";
  for (WideChar c : text) {
    result += c;
    if (c == u'\'') result += c;
  }
  return result + u"'";
}

}  // namespace

String DoubleRightPad(StringView text, int width) {
  String result(text);
  // Computed in long so that a width below the length gives a negative count instead of a wrapped
  // unsigned one; width 5 on "ab" adds 6 blanks.
  const long missing = long(width) - long(text.size());
  if (missing > 0) result.append(size_t(missing) * 2, u' ');
  return result;
}

String TrimQuotes(StringView text) {
  if (text.empty() || text[0] != u'\'') return String(text);
  String content;
  // Reads up to the first quote that is not doubled and drops anything after it, so 'a''b'x gives
  // a'b.
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != u'\'') {
      content += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
      content += u'\'';
      ++i;
    } else {
      break;
    }
  }
  // For '' or a lone ' the content is empty, and the entry comes back with its quotes.
  return content.empty() ? String(text) : content;
}

TksValuePatterns::TksValuePatterns(const std::vector<String>& values) {
  for (const String& value : values) {
    const bool marked = HasLikeWildcards(value);
    FLowered.push_back(AnsiLowerCase(value));
    FMarked.push_back(marked);
    FPatterns.emplace_back(value, !marked);
  }
}

int TksValuePatterns::MatchIndex(StringView loweredKey, bool prefix) const {
  // All exact matches are tried before any pattern, so a key equal to a later value wins over an
  // earlier pattern it also matches.
  for (size_t j = 1; j < FLowered.size(); ++j) {
    if (FLowered[j] == loweredKey) return int(j);
  }
  for (size_t j = 0; j < FPatterns.size(); ++j) {
    // With prefix false, only values that held a wildcard are tried as patterns; a plain value
    // then matches only by equality.
    if ((prefix || FMarked[j]) && FPatterns[j].MatchesLowered(loweredKey)) return int(j);
  }
  return -1;
}

TksCheckComboModel::TksCheckComboModel() = default;

void TksCheckComboModel::SetDelimiter(const String& value) {
  if (value.empty()) throw EInvalidOperation(u"The check combo's delimiter cannot be empty");
  FDelimiter = value;
}

int TksCheckComboModel::IndexOfKey(StringView key) const {
  const String lowered = AnsiLowerCase(key);
  for (size_t i = 0; i < FLoweredKeys.size(); ++i) {
    if (FLoweredKeys[i] == lowered) return int(i);
  }
  return -1;
}

void TksCheckComboModel::AddListItem(const String& shortDescription, const String& description, bool enabled) {
  FItems.push_back({shortDescription, description, enabled});
}

void TksCheckComboModel::Assign(const TksCheckComboModel& source) {
  if (&source == this) return;
  QuotedItems = source.QuotedItems;
  AutoCheckOnPattern = source.AutoCheckOnPattern;
  AlwaysFilter = source.AlwaysFilter;
  FDelimiter = source.FDelimiter;
  FKeys = source.FKeys;
  FDisplayValues = source.FDisplayValues;
  FDescriptions = source.FDescriptions;
  FLoweredKeys = source.FLoweredKeys;
  // An empty text has no values, so nothing is filtered, and every copied key becomes an item,
  // each passed to this model's OnItemCreated.
  CreateItems(u"");
}

void TksCheckComboModel::AddItem(const String& key, const String& displayValue, const String& description) {
  // The four lists grow together and must stay the same length, since IndexOfKey's result indexes
  // FDescriptions too. The new item is appended without OnItemCreated.
  FKeys.push_back(key);
  FLoweredKeys.push_back(AnsiLowerCase(key));
  FDisplayValues.push_back(displayValue);
  FDescriptions.push_back(description);
  AddListItem(key, displayValue, true);
}

void TksCheckComboModel::ClearItems() {
  FKeys.clear();
  FLoweredKeys.clear();
  FDisplayValues.clear();
  FDescriptions.clear();
  FItems.clear();
}

void TksCheckComboModel::LoadData(TDataSet& dataset, const String& keyFieldName, const String& displayFieldNames,
                                  const String& columnWidths, const String& descriptionFieldName) {
  dataset.Open();
  TField* keyField = dataset.FieldByName(keyFieldName);
  // FindField, unlike FieldByName, leaves a missing description field null, and the descriptions
  // are then empty.
  TField* descriptionField = dataset.FindField(descriptionFieldName);
  // The flag is set on each call; when it holds, nothing is appended and the items are not
  // rebuilt.
  FBigDataCount = dataset.RecordCount() > MaxDataCount;
  if (FBigDataCount) {
    if (OnLargeData) OnLargeData(dataset, keyFieldName, displayFieldNames, columnWidths, descriptionFieldName);
    return;
  }
  std::vector<TField*> displayFields;
  for (const String& name : SplitAt(displayFieldNames, u';', true)) {
    if (!name.empty()) displayFields.push_back(dataset.FieldByName(name));
  }
  // One width per display field, where 0 means no padding; width entries beyond the display fields
  // are ignored, so "Code;Name" with "4" gives widths 4 and 0.
  std::vector<int> widths(displayFields.size(), 0);
  if (!columnWidths.empty()) {
    const std::vector<String> entries = SplitAt(columnWidths, u',', true);
    for (size_t i = 0; i < entries.size() && i < widths.size(); ++i) widths[i] = StrToInt(entries[i]);
  }
  dataset.First();
  while (!dataset.Eof()) {
    String display;
    for (size_t i = 0; i < displayFields.size(); ++i) {
      if (i > 0) display += u" - ";
      // With widths 4 and 0, code "A1" and name "Alpha" give "A1" followed by four blanks and then
      // " - Alpha": the two missing characters become four blanks.
      display += DoubleRightPad(displayFields[i]->AsString(), widths[i]);
    }
    AddItem(keyField->AsString(), display, descriptionField ? descriptionField->AsString() : String());
    dataset.Next();
  }
  CreateItems(u"");
}

void TksCheckComboModel::CreateItems(StringView text) {
  FItems.clear();
  const std::vector<String> values = GetDisplayValuesList(text);
  // Filtering needs a value that names no key and either a wildcard in the text or AlwaysFilter,
  // so a text made only of keys keeps the full list. With keys A1, A2 and B1, the text "A%"
  // narrows the list to A1 and A2.
  const bool someValueIsNoKey =
      std::any_of(values.begin(), values.end(), [this](const String& v) { return IndexOfKey(v) < 0; });
  const bool filter = someValueIsNoKey && (HasLikeWildcards(text) || AlwaysFilter);
  const TksValuePatterns patterns(values);
  for (size_t i = 0; i < FKeys.size(); ++i) {
    if (filter && patterns.MatchIndex(FLoweredKeys[i], true) < 0) continue;
    AddListItem(FKeys[i], FDisplayValues[i], true);
    if (OnItemCreated) OnItemCreated(*this, FItems.back());
  }
  // The placeholder is disabled and has an empty key, so CheckStatesByText never checks it.
  if (FItems.empty() && !DataAware) {
    AddListItem(String(), String(EmptySelectionText), false);
    if (OnItemCreated) OnItemCreated(*this, FItems.back());
  }
}

std::vector<String> TksCheckComboModel::GetDisplayValuesList(StringView text) const {
  const WideChar delimiter = FDelimiter[0];
  std::vector<String> values;
  String entry;
  bool inQuotes = false;
  auto flush = [&] {
    String value = TrimQuotes(entry);
    if (!value.empty()) values.push_back(std::move(value));
    entry.clear();
  };
  for (WideChar c : text) {
    // A quote flips the state yet stays in the entry for TrimQuotes to remove. With ',' the text
    // a,'b,c',,d gives a, b,c and d, and the empty entry is dropped.
    if (c == u'\'') inQuotes = !inQuotes;
    if (c == delimiter && !inQuotes) {
      flush();
    } else {
      entry += c;
    }
  }
  flush();
  return values;
}

TcxCheckStates TksCheckComboModel::CheckStatesByText(StringView text) const {
  TcxCheckStates states(FItems.size(), cbsUnchecked);
  if (text.empty()) return states;
  const bool all = text == u"*";
  const std::vector<String> values = GetDisplayValuesList(text);
  std::vector<String> loweredValues;
  for (const String& value : values) loweredValues.push_back(AnsiLowerCase(value));
  const bool byPattern = AutoCheckOnPattern && HasLikeWildcards(text);
  const TksValuePatterns patterns(byPattern ? values : std::vector<String>());
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (!FItems[i].Enabled) continue;  // the "nothing to show" item is never checked
    const String key = AnsiLowerCase(FItems[i].ShortDescription);
    const bool isValue = std::find(loweredValues.begin(), loweredValues.end(), key) != loweredValues.end();
    // prefix false: a plain value checks only the key it equals, while "*" checks every enabled
    // item.
    if (all || isValue || (byPattern && patterns.MatchIndex(key, false) >= 0)) states[i] = cbsChecked;
  }
  return states;
}

String TksCheckComboModel::JoinChecked(const TcxCheckStates& states, bool quoteAll, bool withDescriptions) const {
  String result;
  for (size_t i = 0; i < FItems.size() && i < states.size(); ++i) {
    if (states[i] != cbsChecked) continue;
    if (!result.empty()) result += withDescriptions ? FDelimiter + u" " : FDelimiter;
    String text = FItems[i].ShortDescription.empty() ? FItems[i].Description : FItems[i].ShortDescription;
    if (withDescriptions) {
      // The description is found by key, not by item index, since a filtered list's positions
      // differ from the keys'. Key A1 with description Alpha gives A1-Alpha, joined as "A1-Alpha,
      // B1-Beta" with ','. Such text is never quoted.
      const int index = IndexOfKey(text);
      if (index >= 0 && size_t(index) < FDescriptions.size() && !FDescriptions[size_t(index)].empty()) {
        text += u"-" + FDescriptions[size_t(index)];
      }
    } else if (quoteAll || text.find_first_of(u", ") != String::npos) {
      text = QuotedStr(text);
    }
    result += text;
  }
  return result;
}

String TksCheckComboModel::InverseText(StringView text) const {
  // Only checked and unchecked states flip; the result is joined the way DisplayValueByCheckStates
  // joins it, quoting by QuotedItems.
  TcxCheckStates states = CheckStatesByText(text);
  for (TcxCheckBoxState& state : states) {
    if (state == cbsChecked) {
      state = cbsUnchecked;
    } else if (state == cbsUnchecked) {
      state = cbsChecked;
    }
  }
  return DisplayValueByCheckStates(states);
}

String TksCheckComboModel::WithUnknownValues(const String& checkedText, StringView typedText) const {
  String result = checkedText;
  for (const String& value : GetDisplayValuesList(typedText)) {
    if (IndexOfKey(value) < 0) result += u"," + value;
  }
  return result;
}

String TksCheckComboModel::StoredValue(const TcxCheckStates& states, StringView text) const {
  String result = EditValueByCheckStates(states);
  if (text == u"*") return result;
  for (const String& value : GetDisplayValuesList(text)) {
    // Keys are skipped because the states already carry them, and patterns because they are
    // searches. With A1 checked, A1,ZZ stores A1,ZZ and A1,Z% stores A1.
    if (IndexOfKey(value) >= 0 || HasLikeWildcards(value)) continue;
    if (!result.empty()) result += FDelimiter;
    result += value.find_first_of(u", ") != String::npos ? QuotedStr(value) : value;
  }
  return result;
}

void TksCheckComboModel::FixEmptyEntry() {
  if (FKeys.empty() || FItems.empty()) return;
  // Acts only when the first item's key and the first key are both empty. With a blank key,
  // JoinChecked writes the key instead of the display value, and IndexOfKey still finds it through
  // the lowered list.
  if (!FItems[0].ShortDescription.empty() || !FKeys[0].empty()) return;
  FKeys[0] = u" ";
  FLoweredKeys[0] = u" ";
  FItems[0].ShortDescription = u" ";
}
