// TksStr: text and delimited-list helpers of the utility facade. Lists are
// split and joined by the string list with strict delimiting and the given
// quote character (0 keeps the double quote); lookups ignore case.
#pragma once

#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

enum TksSearchKind { sckCaseSensitive, sckStartsWith, sckEndsWith, sckContains, sckEquals };
using TksSearchKinds = unsigned;  // bits 1 << TksSearchKind
constexpr TksSearchKinds SearchKinds(std::initializer_list<TksSearchKind> kinds) {
  TksSearchKinds set = 0;
  for (TksSearchKind k : kinds) set |= 1u << k;
  return set;
}

class TksStr {
 public:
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
};
