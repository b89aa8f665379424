// The check combo's model: its keys with their display values and
// descriptions, the items its drop-down shows, the split of a typed text
// into values, the states checked by a text, the join of checked items into
// a value, and loading from a dataset. No display is needed.
#pragma once

#include <functional>
#include <vector>

#include "controls/core/ksLikePattern.h"
#include "platform/rtl/Types.h"

class TDataSet;

enum TcxCheckBoxState : Byte { cbsUnchecked = 0, cbsChecked = 1, cbsGrayed = 2 };
using TcxCheckStates = std::vector<TcxCheckBoxState>;

// What the drop-down shows for one key: the key, its display value, and
// whether it can be checked (only the "nothing to show" item cannot).
struct TksCheckComboItem {
  String ShortDescription;
  String Description;
  bool Enabled = true;
};

// The drop-down's text when no key is there to show.
inline constexpr StringView EmptySelectionText = u"None selected";

// Appends 2 * (width - length) blanks when that is positive.
String DoubleRightPad(StringView text, int width);
// An entry that starts with "'" becomes its quoted content with doubled
// quotes made single; an empty content leaves the entry as it was.
String TrimQuotes(StringView text);

// The typed values compiled once for a rebuild of the list or a check
// pass: each as a whole pattern when it holds a LIKE wildcard, else as a
// prefix.
class TksValuePatterns {
 public:
  explicit TksValuePatterns(const std::vector<String>& values);
  // The index of the first value that the key matches, -1 when none: a key
  // equal to a value other than the first; a value with a wildcard matching
  // the whole key; with prefix, a value without one that starts the key.
  int MatchIndex(StringView loweredKey, bool prefix) const;

 private:
  std::vector<String> FLowered;
  std::vector<bool> FMarked;  // the value held a wildcard
  std::vector<TksLikePattern> FPatterns;
};

class TksCheckComboModel {
 public:
  TksCheckComboModel();

  // Keys, display values and descriptions, parallel; duplicates allowed.
  const std::vector<String>& Keys() const { return FKeys; }
  const std::vector<String>& DisplayValues() const { return FDisplayValues; }
  const std::vector<String>& Descriptions() const { return FDescriptions; }
  // The position of a key, ignoring case; -1 when none.
  int IndexOfKey(StringView key) const;
  const std::vector<TksCheckComboItem>& Items() const { return FItems; }

  bool QuotedItems = false;
  bool AutoCheckOnPattern = false;
  bool AlwaysFilter = false;
  // The data-aware variant shows no "nothing to show" item.
  bool DataAware = false;
  Integer MaxDataCount = 3000;
  // Whether the last LoadData found more rows than MaxDataCount.
  bool BigDataCount() const { return FBigDataCount; }

  // The delimiter's first character separates values. An empty delimiter
  // is refused with EInvalidOperation: the text could not be split.
  const String& Delimiter() const { return FDelimiter; }
  void SetDelimiter(const String& value);

  // Fired for each item the list adds.
  std::function<void(TksCheckComboModel& sender, const TksCheckComboItem& item)> OnItemCreated;
  // Called by LoadData instead of loading when the dataset holds more rows
  // than MaxDataCount (dataset, key, display fields, widths, description).
  std::function<void(TDataSet& dataset, const String& keyField, const String& displayFields,
                     const String& widths, const String& descriptionField)>
      OnLargeData;

  // Takes the source's keys, display values, descriptions, delimiter and
  // flags, and shows every key. MaxDataCount, BigDataCount and the events
  // stay this model's own.
  void Assign(const TksCheckComboModel& source);
  void AddItem(const String& key, const String& displayValue, const String& description);
  void ClearItems();
  // Appends the dataset's rows: the key field's text, the display fields
  // (names separated by ";") joined by " - " and padded to the widths
  // (comma text), and the description field's text when it exists.
  void LoadData(TDataSet& dataset, const String& keyFieldName, const String& displayFieldNames,
                const String& columnWidths, const String& descriptionFieldName);
  // Rebuilds the items from the keys, narrowed to those the text matches
  // when it holds a value that is no key and a wildcard (or AlwaysFilter).
  void CreateItems(StringView text);

  // The text's values: split at the delimiter outside single quotes,
  // unquoted, empty ones dropped.
  std::vector<String> GetDisplayValuesList(StringView text) const;
  // One state per item: checked when the text is "*", when the item's key
  // is one of the values, or (AutoCheckOnPattern) when a typed pattern
  // matches it whole.
  TcxCheckStates CheckStatesByText(StringView text) const;
  // The checked items joined by the delimiter: with quoteAll (or a comma
  // or blank in it) a key is single-quoted; withDescriptions adds "-" and
  // the key's description and a blank after each delimiter.
  String JoinChecked(const TcxCheckStates& states, bool quoteAll, bool withDescriptions) const;
  String EditValueByCheckStates(const TcxCheckStates& states) const { return JoinChecked(states, false, false); }
  String DisplayValueByCheckStates(const TcxCheckStates& states) const {
    return JoinChecked(states, QuotedItems, false);
  }
  String EditValueByText(StringView text) const { return EditValueByCheckStates(CheckStatesByText(text)); }
  // The text's checked keys, each quoted; with descriptions.
  String QuotedText(StringView text) const { return JoinChecked(CheckStatesByText(text), true, false); }
  String LongText(StringView text) const { return JoinChecked(CheckStatesByText(text), false, true); }
  // The text with its checked keys swapped for the unchecked ones.
  String InverseText(StringView text) const;
  // The checked keys' text followed, for each typed value that is no key,
  // by "," and the value: typed patterns stay visible.
  String WithUnknownValues(const String& checkedText, StringView typedText) const;
  // The value a field stores for the states and the text the box shows
  // them with: the checked keys, then each value of the text that names no
  // key, in the order the box shows them (quoted as a key would be), so a
  // code the list lacks is kept, not dropped by a change of the others.
  // A typed pattern (a value with a LIKE wildcard) and "*" are the user's
  // search, not codes: they store the keys they check.
  String StoredValue(const TcxCheckStates& states, StringView text) const;
  // An empty first key becomes a single blank, in the list and its item.
  void FixEmptyEntry();

 private:
  void AddListItem(const String& shortDescription, const String& description, bool enabled);
  std::vector<String> FKeys, FDisplayValues, FDescriptions;
  std::vector<String> FLoweredKeys;
  std::vector<TksCheckComboItem> FItems;
  String FDelimiter = u",";
  bool FBigDataCount = false;
};
