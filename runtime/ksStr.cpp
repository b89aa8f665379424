/*
 * Works on delimited item lists, pads and cuts strings, compares values by operator, escapes text
 * for RTF, builds 8-bit character sets, replaces text and writes text to files. Each item routine
 * splits with Split, which uses a strict delimiter and an optional quote character. Search kinds
 * are bit flags, and the later kinds override the earlier ones. Positions here count from 1, in
 * the manner of the RTL, except in the 0-based item and array indexes.
 */
#include "runtime/ksStr.h"

#include <algorithm>
#include <set>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Clipboard.h"
#include "runtime/ksConvert.h"
#include "runtime/ksVrn.h"

namespace {

// With a strict delimiter only the delimiter splits, so blanks stay inside items. A null quoteChar
// leaves the list's own quote character in place.
TStringList Split(StringView text, WideChar delimiter, WideChar quoteChar) {
  TStringList list;
  list.SetStrictDelimiter(true);
  list.SetDelimiter(delimiter);
  if (quoteChar != u'\0') list.SetQuoteChar(quoteChar);
  list.SetDelimitedText(text);
  return list;
}

// cs chooses an exact comparison; otherwise SameText, which ignores case.
bool StartsWith(StringView s, StringView p, bool cs) {
  return s.size() >= p.size() && (cs ? s.substr(0, p.size()) == p : SameText(s.substr(0, p.size()), p));
}

bool EndsWith(StringView s, StringView p, bool cs) {
  return s.size() >= p.size() &&
         (cs ? s.substr(s.size() - p.size()) == p : SameText(s.substr(s.size() - p.size()), p));
}

bool Contains(StringView s, StringView p, bool cs) {
  if (cs) return s.find(p) != StringView::npos;
  // Ignoring case, both strings are upper-cased before the search.
  return UpperCase(s).find(UpperCase(p)) != String::npos;
}

}  // namespace

// Text made only of whitespace counts as empty.
bool TksStr::IsEmpty(StringView value, bool) { return Trim(value).empty(); }

void TksStr::ItemsToList(StringView text, WideChar delimiter, WideChar quoteChar, TStringList& list) {
  list.SetStrictDelimiter(true);
  list.SetDelimiter(delimiter);
  if (quoteChar != u'\0') list.SetQuoteChar(quoteChar);
  list.SetDelimitedText(text);
}

int TksStr::ItemCount(StringView text, WideChar delimiter, WideChar quoteChar) {
  return Split(text, delimiter, quoteChar).Count();
}

String TksStr::ItemAtIndex(StringView text, int index, WideChar delimiter, WideChar quoteChar) {
  const TStringList list = Split(text, delimiter, quoteChar);
  // An index out of range, negative included, gives an empty string.
  return index >= 0 && index < list.Count() ? list[index] : String();
}

String TksStr::ItemAtIndex1(StringView text, int index, WideChar delimiter, WideChar quoteChar) {
  // Counts from 1: ItemAtIndex1(text, 1) is the first item.
  return ItemAtIndex(text, index - 1, delimiter, quoteChar);
}

String TksStr::ItemFirst(StringView text, WideChar delimiter, WideChar quoteChar) {
  return ItemAtIndex(text, 0, delimiter, quoteChar);
}

String TksStr::ItemLast(StringView text, WideChar delimiter, WideChar quoteChar) {
  const TStringList list = Split(text, delimiter, quoteChar);
  return list.Count() > 0 ? list[list.Count() - 1] : String();
}

int TksStr::ItemIndex(StringView item, StringView text, WideChar delimiter, WideChar quoteChar) {
  // -1 when the item is absent.
  return Split(text, delimiter, quoteChar).IndexOf(item);
}

bool TksStr::ItemExists(StringView item, StringView text, WideChar delimiter, WideChar quoteChar) {
  return ItemIndex(item, text, delimiter, quoteChar) >= 0;
}

String TksStr::ItemsRemoveDuplicates(StringView text, WideChar delimiter, WideChar quoteChar) {
  const TStringList list = Split(text, delimiter, quoteChar);
  TStringList unique = Split(u"", delimiter, quoteChar);
  // Items are added to a sorted list, so the result comes out in sorted order, not in input order.
  unique.SetSorted(true);
  for (int k = 0; k < list.Count(); ++k) unique.Add(list[k]);
  return unique.DelimitedText();
}

String TksStr::ItemsRemoveEmpty(StringView text, WideChar delimiter, WideChar quoteChar) {
  const TStringList list = Split(text, delimiter, quoteChar);
  TStringList kept = Split(u"", delimiter, quoteChar);
  for (int k = 0; k < list.Count(); ++k)
    if (!IsEmpty(list[k])) kept.Add(list[k]);
  return kept.DelimitedText();
}

String TksStr::ItemsToLength(String& items, int length, WideChar delimiter, WideChar quoteChar) {
  TStringList list = Split(items, delimiter, quoteChar);
  String result;
  int taken = 0;
  while (taken < list.Count()) {
    const String& item = list[taken];
    // Each item costs its length plus one, even the first. For "ab,cd,ef" with length 6: "ab"
    // costs 3, which is below 6, so it is taken. "ab,cd" costs 5, also taken. Adding "ef" would
    // cost 8, so the loop stops there.
    if (static_cast<int>(result.size() + 1 + item.size()) >= length) break;
    if (!result.empty()) result.push_back(delimiter);
    result += item;
    ++taken;
  }
  // The taken items are removed from the front and the rest is written back into items, or an
  // empty string when every item was taken. In the example, items becomes "ef".
  for (int k = 0; k < taken; ++k) list.Delete(0);
  items = list.Count() > 0 ? list.DelimitedText() : String();
  return result;
}

int TksStr::ItemIndexInArray(StringView text, const std::vector<String>& items, TksSearchKinds kinds,
                             int startWithIndex) {
  const bool cs = (kinds & (1u << sckCaseSensitive)) != 0;
  // A negative startWithIndex starts from 0.
  for (size_t k = startWithIndex < 0 ? 0 : static_cast<size_t>(startWithIndex); k < items.size(); ++k) {
    const String& item = items[k];
    // Later kinds decide; none of them means equality.
    bool match = cs ? item == text : SameText(item, text);
    // When several kinds are set, the last one tested decides: StartsWith with Contains acts as
    // Contains.
    if (kinds & (1u << sckStartsWith)) match = StartsWith(item, text, cs);
    if (kinds & (1u << sckEndsWith)) match = EndsWith(item, text, cs);
    if (kinds & (1u << sckContains)) match = Contains(item, text, cs);
    if (kinds & (1u << sckEquals)) match = cs ? item == text : SameText(item, text);
    if (match) return static_cast<int>(k);
  }
  return -1;
}

String TksStr::AddToText(StringView addToText, StringView text, StringView delimiter, bool addBefore) {
  // A blank side returns the other side alone, with no delimiter.
  if (IsEmpty(addToText)) return String(text);
  if (IsEmpty(text)) return String(addToText);
  return addBefore ? String(addToText) + String(delimiter) + String(text)
                   : String(text) + String(delimiter) + String(addToText);
}

int TksStr::Pos(StringView sub, StringView str, int skipChars) {
  // The skip is clamped to the length of str. The result is the 1-based position within the rest
  // of str, not within str: Pos("b", "abab", 2) searches "ab" and returns 2. The result is 0 when
  // sub is not found.
  const size_t skip = std::min<size_t>(skipChars < 0 ? 0 : static_cast<size_t>(skipChars), str.size());
  const size_t at = str.substr(skip).find(sub);
  return at == StringView::npos ? 0 : static_cast<int>(at) + 1;
}

String TksStr::ReplicateChars(WideChar c, int count) {
  // A count of zero or less gives an empty string.
  return count > 0 ? String(static_cast<size_t>(count), c) : String();
}

String TksStr::CutToLength(StringView str, int toLength, bool fromRight) {
  const size_t n = toLength < 0 ? 0 : static_cast<size_t>(toLength);
  if (str.size() <= n) return String(str);
  // fromRight keeps the left part: "abcdef" cut to 3 gives "abc", or "def" without fromRight.
  return fromRight ? String(str.substr(0, n)) : String(str.substr(str.size() - n));
}

String TksStr::CutOrReplicate(StringView str, int length, bool cutFromRight, WideChar replicateChar,
                              bool addFromRight) {
  String result = CutToLength(str, length, cutFromRight);
  // Pads up to length, at the end when addFromRight and at the front otherwise.
  const int missing = length - static_cast<int>(result.size());
  if (missing > 0)
    result = addFromRight ? result + ReplicateChars(replicateChar, missing) : ReplicateChars(replicateChar, missing) + result;
  return result;
}

String TksStr::ReplaceShorterOrReplicate(StringView str, int length, bool cutFromRight, WideChar replicateChar,
                                         bool addFromRight) {
  // A string longer than length is replaced entirely: "12345" with length 3 and '*' gives "***".
  if (static_cast<int>(str.size()) > length) return ReplicateChars(replicateChar, length);
  return CutOrReplicate(str, length, cutFromRight, replicateChar, addFromRight);
}

String TksStr::AddLeadingChars(StringView str, WideChar c, int maxLength) {
  // AddLeadingChars("42", '0', 5) gives "00042"; a longer string keeps its first maxLength
  // characters.
  return CutOrReplicate(str, maxLength, true, c, false);
}

String TksStr::FixLengthStrL(StringView str, int length, WideChar c, bool cut) {
  // A string that is too long is cut to its first length characters with cut, or filled with c
  // without it. A shorter one is padded on the right.
  if (static_cast<int>(str.size()) > length)
    return cut ? CutToLength(str, length, true) : ReplicateChars(c, length);
  return CutOrReplicate(str, length, true, c, true);
}

bool TksStr::CompareValueOperatorValue(StringView value1, StringView op, StringView value2, bool compareNum) {
  // The operator " " accepts every pair.
  if (op == u" ") return true;
  int order = 0;
  if (compareNum) {
    const double a = TksConvert::ToNum(value1, -1);
    const double b = TksConvert::ToNum(value2, -1);
    order = a < b ? -1 : (a > b ? 1 : 0);
  }
  // = and <> on text ignore case through SameText, while the ordering operators compare with
  // CompareStr.
  if (op == u"=") return compareNum ? order == 0 : SameText(value1, value2);
  if (op == u"<>") return compareNum ? order != 0 : !SameText(value1, value2);
  if (!compareNum) order = CompareStr(value1, value2);
  if (op == u"<") return order < 0;
  if (op == u"<=") return order <= 0;
  if (op == u">") return order > 0;
  if (op == u">=") return order >= 0;
  // Any other operator raises an Exception.
  throw Exception(u"Add support for AOperator! " + String(op));
}

String TksStr::ToRichText(StringView str) {
  // Backslash and braces are escaped with a backslash. Characters 128 to 255 become \' and two
  // lowercase hex digits: é (233 = 0xE9) becomes \'e9. Characters above 255 are copied as they
  // are.
  static constexpr char Hex[] = "0123456789abcdef";
  String result;
  for (char16_t c : str) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      result.push_back(u'\\');
      result.push_back(c);
    } else if (c >= 128 && c <= 255) {
      result += u"\\'";
      result.push_back(static_cast<char16_t>(Hex[c >> 4]));
      result.push_back(static_cast<char16_t>(Hex[c & 15]));
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// Sets the bit for each byte value in chars.
TksSetOfChar CharSetOf(std::string_view chars) {
  TksSetOfChar set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

TksSetOfChar CharSetNumber() { return CharSetOf("0123456789"); }
TksSetOfChar CharSetAlpha() { return CharSetOf("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"); }
TksSetOfChar CharSetAlphaNum() { return CharSetAlpha() | CharSetNumber(); }
// Adds bit 0 so that the null character counts as a member.
TksSetOfChar CharSetAlphaNum0() { return CharSetAlphaNum().set(0); }

// Returns the first value that is not blank, starting at start, with a negative start read as 0;
// def when there is none.
Variant TksStr::Coalesce(const std::vector<String>& values, const Variant& def, int start) {
  for (size_t k = start < 0 ? 0 : static_cast<size_t>(start); k < values.size(); ++k)
    if (!IsEmpty(values[k])) return Variant(values[k]);
  return def;
}

String TksStr::AddToText(const std::vector<String>& values, String& text, StringView delimiter, bool addBefore) {
  // Each value is added in turn through the single-value overload; text is changed in place and
  // also returned.
  for (const String& value : values) text = AddToText(value, text, delimiter, addBefore);
  return text;
}

bool TksStr::ItemInArray(StringView text, const std::vector<String>& items, TksSearchKinds kinds,
                         int startWithIndex) {
  return ItemIndexInArray(text, items, kinds, startWithIndex) >= 0;
}

void TksStr::ListFilter(TStringList& list, StringView filter) {
  if (IsEmpty(filter)) return;
  // Walks backwards so that Delete never shifts an index still to be visited; the match ignores
  // case.
  for (int k = list.Count(); k-- > 0;)
    if (!Contains(list[k], filter, false)) list.Delete(k);
}

WideChar TksStr::FirstDifferentChar(StringView str, const TksSetOfChar& set) {
  for (char16_t c : str)
    if (c > 0xFF || !set.test(c)) return c;
  return u'\0';
}

String TksStr::Replace(const Variant& str, const Variant& find, const Variant& replace, unsigned flags) {
  const String text = TksVrn::ToStr(str), from = TksVrn::ToStr(find), to = TksVrn::ToStr(replace);
  // An empty search text leaves the string unchanged.
  if (from.empty()) return text;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  String result;
  size_t k = 0;
  while (k < text.size()) {
    const StringView here = StringView(text).substr(k, from.size());
    // Scanning resumes after the inserted text, so a replacement is never scanned again: replacing
    // "aa" with "a" in "aaa" gives "aa".
    if (here.size() == from.size() && (ignoreCase ? SameText(here, from) : here == from)) {
      result += to;
      k += from.size();
      // Without rfReplaceAll only the first match is replaced, and the rest is copied as it is.
      if (!(flags & rfReplaceAll)) return result + text.substr(k);
    } else {
      result.push_back(text[k++]);
    }
  }
  return result;
}

bool TksStr::CopyToClipboard(const String& text) {
  if (Clipboard().GetUnicodeText().empty()) return false;
  Clipboard().SetUnicodeText(text);
  return true;
}

bool TksStr::IsTextUnicode(StringView text) {
  if (text.empty()) return false;
  // Text holding U+FFFE or U+FFFF is rejected. A leading U+FEFF, text that is all ASCII, or any
  // CR, LF, tab or blank gives true.
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c == 0xFFFE || c == 0xFFFF; })) return false;
  if (text.front() == 0xFEFF) return true;
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return true;
  if (text.find_first_of(u"\r\n\t ") != StringView::npos) return true;
  // Otherwise the distinct high and low bytes are counted: U+0410 to U+0415 have one high byte and
  // six low bytes, so the result is true.
  std::set<int> high, low;
  for (char16_t c : text) {
    high.insert(c >> 8);
    low.insert(c & 0xFF);
  }
  return high.size() < low.size();
}

bool TksStr::TextToFile(StringView text, const String& fileName, bool rewrite) {
  try {
    // Written beside the file and renamed over it: a failed write leaves the
    // old file whole (an addition starts from a copy of it).
    const bool create = rewrite || !FileExists(fileName);
    TSafeFileWriter file(fileName, !create);
    const std::string bytes = (create ? "" : "\n") + StringToUtf8(text);
    file.Stream().WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    file.Commit();
  } catch (const EStreamError& e) {
    // Stream errors come out as EInOutError with the same message; on every path that does not
    // throw, the result is true.
    throw EInOutError(e.Message());
  }
  return true;
}

String TksStr::SuppressLeadingChars(StringView value, WideChar c) {
  size_t run = 0;
  while (run < value.size() && value[run] == c) ++run;
  // A run of two or more leading c characters is cut down to one: "000123" with '0' gives "0123".
  // A single c stays.
  return String(run > 1 ? value.substr(run - 1) : value);
}

// Passes the resource id and the new text on to SetResourceString.
void TksStr::HookResourceString(TcxResourceString id, const String& newStr) { SetResourceString(id, newStr); }
