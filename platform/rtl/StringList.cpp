/*
 * Keeps the items in one vector and routes every comparison through Compare, which either compares
 * as-is or upper-cases both sides first. In a sorted list, Find's binary search decides where Add
 * inserts and what IndexOf finds, so the items must stay in Compare order. SetStrings and Insert
 * are refused on a sorted list, and changing the case rule re-sorts it. Delimited text, CR LF line
 * text and name=value access are all built on these same items.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Every code unit up to and including space counts, so tab, CR, LF and NUL all separate or force
// quoting.
bool IsBlankOrControl(char16_t c) { return c <= u' '; }

// Each quote inside is doubled and the whole is wrapped: a"b becomes "a""b".
String Quoted(StringView item, WideChar quote) {
  String result(1, quote);
  for (char16_t c : item) {
    if (c == quote) result.push_back(quote);
    result.push_back(c);
  }
  result.push_back(quote);
  return result;
}

}  // namespace

int TStringList::Compare(StringView a, StringView b) const {
  if (FCaseSensitive) return CompareStr(a, b);
  return CompareStr(UpperCase(a), UpperCase(b));
}

void TStringList::CheckIndex(int index, bool allowEnd) const {
  // allowEnd lets Insert take index == Count, the append position; every other caller needs an
  // existing item.
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    throw EStringListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

const String& TStringList::Strings(int index) const {
  CheckIndex(index, false);
  return FItems[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const String& value) {
  // Overwriting an item could break the order Find relies on.
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  CheckIndex(index, false);
  FItems[static_cast<size_t>(index)] = value;
}

int TStringList::Add(const String& value) {
  if (!FSorted) {
    FItems.push_back(value);
    return Count() - 1;
  }
  // Find yields the first equal item or the insertion point, so an accepted duplicate goes in
  // before the equal items already there.
  int index = 0;
  if (Find(value, index)) {
    if (FDuplicates == TDuplicates::dupIgnore) return index;
    if (FDuplicates == TDuplicates::dupError) throw EStringListError(u"String list does not allow duplicates");
  }
  FItems.insert(FItems.begin() + index, value);
  return index;
}

void TStringList::Insert(int index, const String& value) {
  if (FSorted) throw EStringListError(u"Operation not allowed on sorted list");
  CheckIndex(index, true);
  FItems.insert(FItems.begin() + index, value);
}

void TStringList::Delete(int index) {
  CheckIndex(index, false);
  FItems.erase(FItems.begin() + index);
}

int TStringList::IndexOf(StringView value) const {
  if (FSorted) {
    int index = 0;
    return Find(value, index) ? index : -1;
  }
  // An unsorted list is searched linearly; Find's result means nothing there.
  for (int k = 0; k < Count(); ++k)
    if (Same(FItems[static_cast<size_t>(k)], value)) return k;
  return -1;
}

bool TStringList::Find(StringView value, int& index) const {
  // The first of equal items, as a sorted list with duplicates keeps them.
  int low = 0;
  // Lower-bound search: for items a, b, b, c and value b, low stops at 1.
  int high = Count();
  while (low < high) {
    const int mid = (low + high) / 2;
    if (Compare(FItems[static_cast<size_t>(mid)], value) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  index = low;
  return low < Count() && Same(FItems[static_cast<size_t>(low)], value);
}

void TStringList::Sort() {
  // Stable, so equal items keep their relative order.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const String& a, const String& b) { return Compare(a, b) < 0; });
}

void TStringList::SetSorted(bool value) {
  // Only switching on sorts; switching off leaves the current order.
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  FCaseSensitive = value;
  // The order depends on the case rule, so a sorted list is put in order again.
  if (FSorted) Sort();
}

String TStringList::DelimitedText() const {
  // A lone empty item is written as two quote characters, since empty text would read back as no
  // items.
  if (Count() == 1 && FItems[0].empty()) return String(2, FQuoteChar);
  String result;
  for (size_t k = 0; k < FItems.size(); ++k) {
    const String& item = FItems[k];
    const bool quote = std::any_of(item.begin(), item.end(), [this](char16_t c) {
      return c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && IsBlankOrControl(c));
    });
    if (k > 0) result.push_back(FDelimiter);
    result += quote ? Quoted(item, FQuoteChar) : item;
  }
  return result;
}

void TStringList::SetDelimitedText(StringView text) {
  Clear();
  const size_t n = text.size();
  size_t p = 0;
  // In strict mode blanks are kept as part of items.
  auto skipBlanks = [&] {
    if (FStrictDelimiter) return;
    while (p < n && IsBlankOrControl(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    String item;
    // Inside quotes a doubled quote is one character and a lone quote ends the item; an unclosed
    // quote runs to the end of the text.
    if (text[p] == FQuoteChar) {
      ++p;
      while (p < n) {
        if (text[p] == FQuoteChar) {
          if (p + 1 < n && text[p + 1] == FQuoteChar) {
            item.push_back(FQuoteChar);
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      const size_t start = p;
      while (p < n && text[p] != FDelimiter && (FStrictDelimiter || !IsBlankOrControl(text[p]))) ++p;
      item.assign(text.substr(start, p - start));
    }
    FItems.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == FDelimiter) {
      // A delimiter at the very end stands for one more, empty item.
      if (p + 1 == n) FItems.emplace_back();
      // After a delimiter an item always follows, so "a,,b" gives a, an empty item, then b.
      ++p;
      skipBlanks();
    }
  }
}

String TStringList::CommaText() const {
  TStringList copy;
  // The copy has the default delimiter, quote and non-strict mode, whatever this list uses.
  copy.FItems = FItems;
  return copy.DelimitedText();
}

void TStringList::SetCommaText(StringView text) {
  TStringList parsed;
  // Parsed with the defaults, then added one by one so this list's sorting and duplicate rule
  // apply.
  parsed.SetDelimitedText(text);
  Clear();
  for (String& item : parsed.FItems) Add(item);
}

String TStringList::Text() const {
  String result;
  // Every item, the last included, ends in CR LF; an empty list gives empty text.
  for (const String& item : FItems) result += item + u"\r\n";
  return result;
}

void TStringList::SetText(StringView text) {
  Clear();
  size_t start = 0;
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == u'\r' || text[p] == u'\n') {
      Add(String(text.substr(start, p - start)));
      // CR LF is one break, so "a\r\n\r\nb" gives a, an empty line, b; a final break adds no empty
      // line.
      if (text[p] == u'\r' && p + 1 < text.size() && text[p + 1] == u'\n') ++p;
      start = ++p;
    } else {
      ++p;
    }
  }
  if (start < text.size()) Add(String(text.substr(start)));
}

String TStringList::Names(int index) const {
  const String& item = Strings(index);
  // Only the first separator splits: "a=b=c" gives name a and value "b=c"; without one, both are
  // empty.
  const size_t at = item.find(FNameValueSeparator);
  return at == String::npos ? String() : item.substr(0, at);
}

String TStringList::ValueFromIndex(int index) const {
  const String& item = Strings(index);
  const size_t at = item.find(FNameValueSeparator);
  return at == String::npos ? String() : item.substr(at + 1);
}

int TStringList::IndexOfName(StringView name) const {
  for (int k = 0; k < Count(); ++k) {
    const String& item = FItems[static_cast<size_t>(k)];
    const size_t at = item.find(FNameValueSeparator);
    // An item without a separator never matches, not even an empty name.
    if (at != String::npos && Same(StringView(item).substr(0, at), name)) return k;
  }
  return -1;
}

String TStringList::Values(StringView name) const {
  const int index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

void TStringList::SetValues(StringView name, StringView value) {
  const int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  String item = String(name) + FNameValueSeparator + String(value);
  if (index < 0) {
    Add(item);
  } else if (FSorted) {
    // The changed item may belong elsewhere, so it is removed and added back in order.
    Delete(index);
    Add(item);
  } else {
    FItems[static_cast<size_t>(index)] = std::move(item);
  }
}
