// The string list's delimited text, names and values, sorting and lines.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Items renders every item as "<item>" in UTF-8, so empty items stay visible: a list of "a" and ""
// gives "<a><>", and an empty list gives "".
std::string Items(const TStringList& list) {
  std::string out;
  for (int k = 0; k < list.Count(); ++k) out += "<" + StringToUtf8(list[k]) + ">";
  return out;
}

// One split case holds the text, the delimiter and quote to set, whether splitting is strict, and
// the expected Items rendering.
struct TSplitCase {
  const char16_t* text;
  char16_t delimiter;
  char16_t quote;
  bool strict;
  const char* items;
};

TEST(StringList, SplitsDelimitedText) {
  const TSplitCase cases[] = {
      {u"a,b,c", u',', u'"', false, "<a><b><c>"},
      {u"a b,c", u',', u'"', false, "<a><b><c>"},  // blanks separate unless strict
      {u"a b,c", u',', u'"', true, "<a b><c>"},
      {u" a , b ", u',', u'"', false, "<a><b>"},
      {u" a , b ", u',', u'"', true, "< a >< b >"},
      {u"\"x, y\",\"say \"\"hi\"\"\"", u',', u'"', false, "<x, y><say \"hi\">"},
      {u"a,,b", u',', u'"', true, "<a><><b>"},
      {u"a,", u',', u'"', true, "<a><>"},
      {u",", u',', u'"', false, "<><>"},
      {u"", u',', u'"', false, ""},
      {u"'a;b';c", u';', u'\'', true, "<a;b><c>"},
      {u"\"open", u',', u'"', false, "<open>"},
      {u"\"a\"b,c", u',', u'"', true, "<a><b><c>"},
      {u"a\tb", u';', u'"', false, "<a><b>"},
  };
  // Each case gets a fresh list, and the delimiter, quote and strict mode are set before
  // SetDelimitedText, so that the split reads them.
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    TStringList list;
    list.SetDelimiter(c.delimiter);
    list.SetQuoteChar(c.quote);
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(Items(list), c.items);
  }
  // Control characters, NUL among them, never stall the split.
  TStringList list;
  // The explicit length of 3 keeps the NUL inside the String, where the bare literal would end at
  // it.
  list.SetDelimitedText(String(u"a\0b", 3));
  EXPECT_EQ(list.Count(), 2);
}

TEST(StringList, JoinsAndRoundTrips) {
  TStringList list;
  // The last, empty item shows up as a trailing comma in CommaText. The blank, the comma and the
  // quotes each force quoting.
  for (const char16_t* item : {u"plain", u"with blank", u"with,comma", u"say \"hi\"", u""}) list.Add(item);
  EXPECT_EQ(StringToUtf8(list.CommaText()), "plain,\"with blank\",\"with,comma\",\"say \"\"hi\"\"\",");
  // With strict splitting and a ';' delimiter, blanks and commas no longer need quotes. Only the
  // item holding quote characters is still quoted.
  list.SetStrictDelimiter(true);
  list.SetDelimiter(u';');
  EXPECT_EQ(StringToUtf8(list.DelimitedText()), "plain;with blank;with,comma;\"say \"\"hi\"\"\";");
  TStringList again;
  again.SetStrictDelimiter(true);
  again.SetDelimiter(u';');
  again.SetDelimitedText(list.DelimitedText());
  EXPECT_EQ(Items(again), Items(list));
  TStringList single;
  single.Add(u"");
  // A lone empty item is written as "" so that its text differs from that of an empty list.
  EXPECT_EQ(StringToUtf8(single.DelimitedText()), "\"\"");
}

TEST(StringList, NamesValuesSortingAndLines) {
  TStringList list;
  // "\r\n", "\n" and a lone final "\r" each end one line, and no empty item follows the last
  // break.
  list.SetText(u"Key=1\r\nother=two=2\nlast\r");
  EXPECT_EQ(Items(list), "<Key=1><other=two=2><last>");
  // Names match without regard to case by default. The value is everything after the first '='.
  EXPECT_EQ(StringToUtf8(list.Values(u"KEY")), "1");
  EXPECT_EQ(StringToUtf8(list.Values(u"other")), "two=2");
  // An item without '=' has an empty name.
  EXPECT_EQ(StringToUtf8(list.Names(2)), "");
  list.SetValues(u"key", u"9");
  list.SetValues(u"new", u"n");
  // As the Text below shows, SetValues rewrites a matched item under the given name, appends an
  // unknown name, and removes the item when the value is empty.
  list.SetValues(u"other", u"");
  EXPECT_EQ(StringToUtf8(list.Text()), "key=9\r\nlast\r\nnew=n\r\n");
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName(u"KEY"), -1);

  TStringList sorted;
  sorted.SetSorted(true);
  for (const char16_t* item : {u"b", u"A", u"c", u"a"}) sorted.Add(item);
  // Sorting ignores case, and a duplicate is dropped silently by default.
  EXPECT_EQ(Items(sorted), "<A><b><c>");  // "a" is a duplicate ignoring case
  sorted.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(sorted.Add(u"B"), EStringListError);
  sorted.SetDuplicates(TDuplicates::dupAccept);
  sorted.Add(u"B");
  // With dupAccept, "B" sits beside "b", and IndexOf finds the entry at index 1, right after "A".
  EXPECT_EQ(sorted.IndexOf(u"b"), 1);
  EXPECT_EQ(sorted.Count(), 4);
  // Index 4 equals Count, one past the last item.
  EXPECT_THROW(sorted.Strings(4), EStringListError);
  // A position cannot be chosen in a sorted list, even an in-range one.
  EXPECT_THROW(sorted.Insert(0, u"x"), EStringListError);
}

}  // namespace
