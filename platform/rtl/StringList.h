// A list of strings with the platform's rules: delimited text (delimiter,
// quote character, strict delimiting), names and values, sorted and
// case-sensitive modes, and text with line breaks.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EStringListError for an index out of range.
  const String& Strings(int index) const;
  void SetStrings(int index, const String& value);
  const String& operator[](int index) const { return Strings(index); }

  // Appends, or in a sorted list inserts in order; the index it got (the
  // existing one for an ignored duplicate).
  int Add(const String& value);
  void Insert(int index, const String& value);
  void Delete(int index);
  void Clear() { FItems.clear(); }
  // Index of the first equal item (by the list's case rule), -1 when none.
  int IndexOf(StringView value) const;
  // Binary search in a sorted list: true and the index when found, else
  // false and the insertion index.
  bool Find(StringView value, int& index) const;
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }

  WideChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(WideChar value) { FDelimiter = value; }
  WideChar QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(WideChar value) { FQuoteChar = value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }
  WideChar NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(WideChar value) { FNameValueSeparator = value; }

  // Items joined by the delimiter, quoted where they hold the delimiter or
  // the quote character (or, unless strict, a blank or control character).
  String DelimitedText() const;
  // Splits at the delimiter; a quoted item may hold anything, with the
  // quote doubled. Unless strict, blanks also separate items.
  void SetDelimitedText(StringView text);
  // Delimited text with "," and '"', never strict.
  String CommaText() const;
  void SetCommaText(StringView text);
  // Lines, each ended by CR LF.
  String Text() const;
  // Splits at CR LF, CR or LF.
  void SetText(StringView text);

  String Names(int index) const;
  String ValueFromIndex(int index) const;
  // The value of the first item named name (by the case rule); empty when none.
  String Values(StringView name) const;
  // Sets or adds name=value; an empty value deletes the item.
  void SetValues(StringView name, StringView value);
  int IndexOfName(StringView name) const;

 private:
  int Compare(StringView a, StringView b) const;
  bool Same(StringView a, StringView b) const { return Compare(a, b) == 0; }
  void CheckIndex(int index, bool allowEnd) const;

  std::vector<String> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  WideChar FDelimiter = u',';
  WideChar FQuoteChar = u'"';
  bool FStrictDelimiter = false;
  WideChar FNameValueSeparator = u'=';
};
