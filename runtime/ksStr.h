// TksStr: text and delimited-list helpers of the utility facade. Lists are
// split and joined by the string list with strict delimiting and the given
// quote character (0 keeps the double quote); lookups ignore case.
#pragma once

#include <bitset>
#include <string_view>
#include <vector>

#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"
#include "runtime/ksLibBase.h"

enum TksSearchKind { sckCaseSensitive, sckStartsWith, sckEndsWith, sckContains, sckEquals };
using TksSearchKinds = unsigned;  // bits 1 << TksSearchKind
constexpr TksSearchKinds SearchKinds(std::initializer_list<TksSearchKind> kinds) {
  TksSearchKinds set = 0;
  for (TksSearchKind k : kinds) set |= 1u << k;
  return set;
}

// A set of 8-bit characters; a character above 255 is in none.
using TksSetOfChar = std::bitset<256>;
TksSetOfChar CharSetOf(std::string_view chars);
TksSetOfChar CharSetNumber();
TksSetOfChar CharSetAlpha();
TksSetOfChar CharSetAlphaNum();
TksSetOfChar CharSetAlphaNum0();  // with character 0

// Flags of Replace.
enum TksReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };

class TksStr final : public TksLibBase {
 public:
  TksStr() { DoInit(); }
  ~TksStr() override { DoUnInit(); }
  // Always trims, whatever trim says.
  static bool IsEmpty(StringView value, bool trim = true);
  static void ItemsToList(StringView text, WideChar delimiter, WideChar quoteChar, TStringList& list);
  static int ItemCount(StringView text, WideChar delimiter, WideChar quoteChar);
  static String ItemAtIndex(StringView text, int index, WideChar delimiter, WideChar quoteChar);
  static String ItemAtIndex1(StringView text, int index, WideChar delimiter, WideChar quoteChar);
  static String ItemFirst(StringView text, WideChar delimiter, WideChar quoteChar);
  static String ItemLast(StringView text, WideChar delimiter, WideChar quoteChar);
  static int ItemIndex(StringView item, StringView text, WideChar delimiter, WideChar quoteChar);
  static bool ItemExists(StringView item, StringView text, WideChar delimiter, WideChar quoteChar);
  static String ItemsRemoveDuplicates(StringView text, WideChar delimiter, WideChar quoteChar);
  static String ItemsRemoveEmpty(StringView text, WideChar delimiter, WideChar quoteChar);
  // Items from the front while the result stays shorter than length; the
  // rest stay in items.
  static String ItemsToLength(String& items, int length, WideChar delimiter, WideChar quoteChar);
  static int ItemIndexInArray(StringView text, const std::vector<String>& items, TksSearchKinds kinds,
                              int startWithIndex = -1);
  static String AddToText(StringView addToText, StringView text, StringView delimiter, bool addBefore);
  // 1-based position of sub in str after its first skipChars characters,
  // counted from the first remaining one; 0 when absent.
  static int Pos(StringView sub, StringView str, int skipChars = 0);
  static String ReplicateChars(WideChar c, int count);
  static String CutToLength(StringView str, int toLength, bool fromRight);
  static String CutOrReplicate(StringView str, int length, bool cutFromRight, WideChar replicateChar,
                               bool addFromRight);
  static String ReplaceShorterOrReplicate(StringView str, int length, bool cutFromRight, WideChar replicateChar,
                                          bool addFromRight);
  static String AddLeadingChars(StringView str, WideChar c, int maxLength);
  static String AddLeadingZeros(StringView str, int maxLength) { return AddLeadingChars(str, u'0', maxLength); }
  static String FixLengthStrL(StringView str, int length, WideChar c, bool cut);
  // Raises "Add support for AOperator! " and the operator for an unknown one.
  static bool CompareValueOperatorValue(StringView value1, StringView op, StringView value2, bool compareNum);
  static String ToRichText(StringView str);

  // The first element from start (-1 meaning 0) that is not blank; def
  // when there is none.
  static Variant Coalesce(const std::vector<String>& values, const Variant& def, int start = -1);
  // Adds each element to text in order as the other AddToText does.
  static String AddToText(const std::vector<String>& values, String& text, StringView delimiter, bool addBefore);
  static bool ItemInArray(StringView text, const std::vector<String>& items, TksSearchKinds kinds,
                          int startWithIndex = -1);
  // Keeps the lines that contain the filter ignoring case; a blank filter
  // keeps all.
  static void ListFilter(TStringList& list, StringView filter);
  // The first character not in the set; character 0 when there is none.
  static WideChar FirstDifferentChar(StringView str, const TksSetOfChar& set);
  // The texts of find and replace (empty for an empty value) replaced in
  // str by the flags.
  static String Replace(const Variant& str, const Variant& find, const Variant& replace, unsigned flags);
  // Puts the text on the clipboard only when it already holds text.
  static bool CopyToClipboard(const String& text);
  // Whether the text's UTF-16 units look like Unicode text: a byte-order
  // mark, only ASCII, 16-bit line breaks, tabs or spaces, or high bytes
  // that vary less than low bytes. Empty text and the non-characters
  // U+FFFE and U+FFFF are not.
  static bool IsTextUnicode(StringView text);
  // Writes the text as UTF-8 to a new file (rewrite, or no file yet) or
  // appends a line break and the text; raises EInOutError on failure.
  static bool TextToFile(StringView text, const String& fileName, bool rewrite);
  // A run of c at the start shortened to one c.
  static String SuppressLeadingChars(StringView value, WideChar c);
  // Every later look-up of the resource text gives the new one.
  static void HookResourceString(TcxResourceString id, const String& newStr);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};
