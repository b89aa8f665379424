// The check combo's model: patterns, the split and join of values, the
// states a text checks, the narrowed list and loading from a table.
#include <gtest/gtest.h>

#include "controls/core/ksCheckComboModel.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"

namespace check_combo_model_test {

namespace {

// Converts to std::string so gtest can compare and print the model's texts in failure messages.
std::string Utf8(const String& s) { return StringToUtf8(s); }

// The keys the list shows, joined by blanks.
std::string Shown(const TksCheckComboModel& model) {
  std::string result;
  // ShortDescription holds the key for items added by AddItem. A blank goes before every item but
  // the first, so an empty list gives an empty string. A key with blanks, such as "Bosna in H",
  // reads as several words in the result.
  for (const TksCheckComboItem& item : model.Items()) {
    if (!result.empty()) result += ' ';
    result += Utf8(item.ShortDescription);
  }
  return result;
}

TksCheckComboModel Countries() {
  TksCheckComboModel model;
  // Seven keys with empty descriptions, listed in this order by Shown. "S_X" holds an underscore,
  // a LIKE wildcard, so only "[_]" matches it literally. "Bosna in H" holds blanks, so edit values
  // quote it.
  for (const char16_t* key : {u"SI", u"Slo", u"AT", u"HR", u"IT", u"S_X", u"Bosna in H"}) model.AddItem(key, u"", u"");
  return model;
}

}  // namespace

TEST(LikePattern, MatchesWholeTextsIgnoringCase) {
  struct Case {
    const char16_t* Pattern;
    bool Prefix;
    const char16_t* Text;
    bool Expected;
  };
  // With Prefix false the pattern must cover the whole text; with Prefix true only its start, so
  // "sl" matches "SLO" but not "ASL". The run of eight % before a last character that differs must
  // still give false. An empty pattern matches only an empty text, while "%" also matches the
  // empty text.
  for (const Case& c : std::vector<Case>{{u"a%", false, u"ABC", true},
                                         {u"a%", false, u"bA", false},
                                         {u"%a", false, u"bA", true},
                                         {u"a%b%c", false, u"aXXbYYc", true},
                                         {u"a%b%c", false, u"aXXbYYcd", false},
                                         {u"a_c", false, u"abc", true},
                                         {u"a_c", false, u"ac", false},
                                         {u"a_c", false, u"abbc", false},
                                         {u"[ab]x", false, u"Bx", true},
                                         {u"[a-c]x", false, u"cx", true},
                                         {u"[a-c]x", false, u"dx", false},
                                         {u"[^a]x", false, u"ax", false},
                                         {u"[^a]x", false, u"zx", true},
                                         {u"%%%%%%%%x", false, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
                                         {u"%%%%%%%%x", false, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaax", true},
                                         {u"", false, u"", true},
                                         {u"", false, u"a", false},
                                         {u"%", false, u"", true},
                                         {u"sl", true, u"SLO", true},
                                         {u"sl", true, u"ASL", false},
                                         {u"a.b", true, u"a.bc", true},   // "." is no wildcard
                                         {u"a.b", true, u"axb", false},
                                         {u"(x)", false, u"(X)", true},   // nor are brackets
                                         {u"Č%", false, u"čevlji", true},  // letter case beyond ASCII
                                         {u"[ab", false, u"anything", true}}) {  // unreadable: matches all
    // Names the failing pattern and text, because the loop's EXPECT_EQ alone would not show which
    // case failed.
    SCOPED_TRACE(Utf8(c.Pattern) + " / " + Utf8(c.Text));
    EXPECT_EQ(TksLikePattern(c.Pattern, c.Prefix).Matches(c.Text), c.Expected);
  }
  // The unclosed "[ab" is reported as not Valid, and the table above shows that such a pattern
  // matches every text.
  EXPECT_FALSE(TksLikePattern(u"[ab").Valid());
  // A closing bracket alone counts as a wildcard character, while "*" does not, since only LIKE
  // syntax is recognised.
  EXPECT_TRUE(HasLikeWildcards(u"a]"));
  EXPECT_FALSE(HasLikeWildcards(u"a*b"));
}

TEST(CheckComboModel, ValuesSplitAtTheDelimiterOutsideQuotes) {
  TksCheckComboModel model;
  struct Case {
    const char16_t* Text;
    std::vector<String> Values;
  };
  // The delimiter defaults to a comma. Empty entries are dropped, but blanks inside an entry are
  // kept. Single quotes keep a comma inside a value and a doubled quote gives one quote, yet "''"
  // stays as the two raw quotes rather than vanishing.
  for (const Case& c : std::vector<Case>{{u"a,b", {u"a", u"b"}},
                                         {u",a,,b,", {u"a", u"b"}},
                                         {u"a, b", {u"a", u" b"}},
                                         {u"'x,y',z", {u"x,y", u"z"}},
                                         {u"'it''s'", {u"it's"}},
                                         {u"''", {u"''"}},  // empty content keeps the entry
                                         {u"", {}}}) {
    SCOPED_TRACE(Utf8(c.Text));
    EXPECT_EQ(model.GetDisplayValuesList(c.Text), c.Values);
  }
  model.SetDelimiter(u";x");  // only the first character counts
  EXPECT_EQ(model.GetDisplayValuesList(u"a;b,c"), (std::vector<String>{u"a", u"b,c"}));
  // An empty delimiter is rejected with this message, and the earlier ";x" stays in place.
  ExpectError<EInvalidOperation>([&] { model.SetDelimiter(u""); }, u"The check combo's delimiter cannot be empty");
  EXPECT_EQ(Utf8(model.Delimiter()), ";x");
}

TEST(CheckComboModel, TextsCheckKeysAndNarrowTheList) {
  struct Case {
    const char16_t* Text;
    bool AutoCheck, AlwaysFilter;
    const char* ShownKeys;
    const char* EditValue;
  };
  const char* all = "SI Slo AT HR IT S_X Bosna in H";
  // AutoCheck checks keys that a pattern matches; AlwaysFilter narrows the list by prefix even for
  // a text without wildcards. "*" checks every key and quotes "Bosna in H". A text that names no
  // key and has no wildcard leaves the list whole. An empty ShownKeys means the list narrows to
  // nothing.
  for (const Case& c : std::vector<Case>{
           {u"*", false, false, all, "SI,Slo,AT,HR,IT,S_X,'Bosna in H'"},
           {u"si,hr", false, false, all, "SI,HR"},       // keys: checked, list whole
           {u"sx", false, false, all, ""},               // no key, no wildcard: whole
           {u"sx", false, true, "", ""},                 // always filter: nothing starts with it
           {u"s", false, true, "SI Slo S_X", ""},        // prefix in any case
           {u"s%", false, false, "SI Slo S_X", ""},
           {u"s%", true, false, "SI Slo S_X", "SI,Slo,S_X"},
           {u"s_", true, false, "SI", "SI"},             // one character exactly
           {u"s[_]x", true, false, "S_X", "S_X"},
           {u"at,h%", true, false, "AT HR", "AT,HR"},
           {u"at,h%", false, false, "AT HR", "AT"},
           {u"", false, true, all, ""}}) {
    SCOPED_TRACE(Utf8(c.Text));
    // Each case gets a fresh model, so checks and narrowing from one case never carry into the
    // next.
    TksCheckComboModel model = Countries();
    model.AutoCheckOnPattern = c.AutoCheck;
    model.AlwaysFilter = c.AlwaysFilter;
    model.CreateItems(c.Text);
    // When nothing matches, the model shows one disabled "None selected" placeholder instead of an
    // empty list.
    if (*c.ShownKeys == 0) {
      ASSERT_EQ(model.Items().size(), 1u);
      EXPECT_FALSE(model.Items()[0].Enabled);
      EXPECT_EQ(Utf8(model.Items()[0].Description), "None selected");
    } else {
      EXPECT_EQ(Shown(model), c.ShownKeys);
    }
    // Without AutoCheck a pattern only narrows the list. So "at,h%" checks AT, which is named as a
    // key, and only shows HR, giving "AT".
    EXPECT_EQ(Utf8(model.EditValueByText(c.Text)), c.EditValue);
  }
}

TEST(CheckComboModel, JoinsQuoteAndDescribeCheckedKeys) {
  TksCheckComboModel model;
  model.AddItem(u"A", u"Alpha", u"first");
  model.AddItem(u"B C", u"", u"");
  model.AddItem(u"it's", u"", u"third");
  model.AddItem(u"D", u"", u"");
  // Keys are found without regard to case and returned as stored. "B C" is quoted because of its
  // blank, while "it's" is left bare although it holds a quote.
  EXPECT_EQ(Utf8(model.EditValueByText(u"a,b c,it's")), "A,'B C',it's");
  // QuotedText quotes every key and doubles an inner quote; an empty text gives an empty result.
  EXPECT_EQ(Utf8(model.QuotedText(u"a,it's")), "'A','it''s'");
  EXPECT_EQ(Utf8(model.QuotedText(u"")), "");
  // LongText joins entries with ", " as key-description, or the key alone when its description is
  // empty; the quoted "'b c'" still finds B C.
  EXPECT_EQ(Utf8(model.LongText(u"a,'b c',it's")), "A-first, B C, it's-third");
  // InverseText gives the unchecked keys in list order, with the same quoting as an edit value.
  EXPECT_EQ(Utf8(model.InverseText(u"a,d")), "'B C',it's");
  model.QuotedItems = true;
  // With QuotedItems set, even a plain key such as D comes back in quotes.
  EXPECT_EQ(Utf8(model.DisplayValueByCheckStates(model.CheckStatesByText(u"d"))), "'D'");
  // Values that match no key are appended after the first argument; "a" matches A, so it is
  // dropped. An empty first argument still yields the leading comma.
  EXPECT_EQ(Utf8(model.WithUnknownValues(u"A", u"a,x%,zz")), "A,x%,zz");
  EXPECT_EQ(Utf8(model.WithUnknownValues(u"", u"zz")), ",zz");
}

TEST(CheckComboModel, EmptyListShowsOneDisabledItemButNotWhenDataAware) {
  TksCheckComboModel model;
  int created = 0;
  // Counts the OnItemCreated calls, to show that the placeholder item also raises the event.
  model.OnItemCreated = [&](TksCheckComboModel&, const TksCheckComboItem&) { ++created; };
  model.CreateItems(u"");
  ASSERT_EQ(model.Items().size(), 1u);
  EXPECT_EQ(created, 1);
  // The placeholder is never checked, so "*" yields an empty edit value.
  EXPECT_EQ(Utf8(model.EditValueByText(u"*")), "");  // the placeholder is never checked
  // A data-aware model leaves an empty list empty, with no placeholder.
  model.DataAware = true;
  model.CreateItems(u"");
  EXPECT_TRUE(model.Items().empty());
}

TEST(CheckComboModel, PadsAndUnquotes) {
  // Pads with two blanks per missing character: "ab" to width 5 gets 2*(5-2)=6 blanks. A width at
  // or below the length, or a negative one, leaves the text unchanged.
  EXPECT_EQ(Utf8(DoubleRightPad(u"ab", 5)), "ab      ");
  EXPECT_EQ(Utf8(DoubleRightPad(u"ab", 2)), "ab");
  EXPECT_EQ(Utf8(DoubleRightPad(u"ab", -4)), "ab");
  // Outer quotes are removed and inner doubled quotes undone. A lone leading quote is also
  // stripped, but a lone trailing quote is kept.
  EXPECT_EQ(Utf8(TrimQuotes(u"'a''b'")), "a'b");
  EXPECT_EQ(Utf8(TrimQuotes(u"'ab")), "ab");
  EXPECT_EQ(Utf8(TrimQuotes(u"ab'")), "ab'");
}

namespace {

// Row i gets Code "K<i>" and Name "N<i>"; only the first row has a Note, so later descriptions are
// empty.
void FillCodes(TVirtualTable& table, int rows) {
  table.AddField(u"Code", ftString, 10);
  table.AddField(u"Name", ftString, 20);
  table.AddField(u"Note", ftString, 20);
  table.Open();
  for (int i = 1; i <= rows; ++i) {
    table.Append();
    table.FieldByName(u"Code")->SetAsString(u"K" + IntToStr(i));
    table.FieldByName(u"Name")->SetAsString(u"N" + IntToStr(i));
    table.FieldByName(u"Note")->SetAsString(i == 1 ? String(u"first") : String());
    table.Post();
  }
}

}  // namespace

TEST(CheckComboModel, LoadDataFillsUpToTheLimitAndHandsOnLargerTables) {
  TVirtualTable table;
  FillCodes(table, 3);
  TksCheckComboModel model;
  // The arguments are the key field, the display fields split at ';', their widths "3,1", and the
  // description field. Each row yields a key, a display value and a description.
  model.LoadData(table, u"Code", u"Name;Code", u"3,1", u"Note");
  ASSERT_EQ(model.Keys().size(), 3u);
  EXPECT_EQ(Utf8(model.DisplayValues()[0]), "N1   - K1");
  EXPECT_EQ(Utf8(model.Descriptions()[0]), "first");
  EXPECT_EQ(Shown(model), "K1 K2 K3");
  // A second load appends to the existing items rather than replacing them. A description field
  // the table lacks gives empty descriptions instead of an error.
  model.LoadData(table, u"Code", u"Name", u"", u"Missing");  // loading twice appends
  EXPECT_EQ(model.Keys().size(), 6u);
  EXPECT_EQ(Utf8(model.Descriptions()[3]), "");

  // An unknown key or display field raises EDatabaseError; a width that is not a number raises
  // EConvertError.
  EXPECT_THROW(model.LoadData(table, u"Nope", u"Name", u"", u""), EDatabaseError);
  EXPECT_THROW(model.LoadData(table, u"Code", u"Nope", u"", u""), EDatabaseError);
  EXPECT_THROW(model.LoadData(table, u"Code", u"Name", u"wide", u""), EConvertError);

  // With MaxDataCount 3, the three-row table still loads. ClearItems drops the six keys left by
  // the earlier loads.
  model.MaxDataCount = 3;
  int handedOn = 0;
  model.ClearItems();
  // Receives the dataset and the LoadData arguments when the table has more rows than MaxDataCount
  // allows.
  model.OnLargeData = [&](TDataSet&, const String& key, const String&, const String&, const String&) {
    ++handedOn;
    EXPECT_EQ(Utf8(key), "Code");
  };
  model.LoadData(table, u"Code", u"Name", u"", u"");
  EXPECT_FALSE(model.BigDataCount());
  table.Append();
  table.FieldByName(u"Code")->SetAsString(u"K4");
  table.Post();
  model.ClearItems();
  model.LoadData(table, u"Code", u"Name", u"", u"");
  // A fourth row exceeds the limit: BigDataCount turns true, the handler runs once, and no keys
  // are loaded.
  EXPECT_TRUE(model.BigDataCount());
  EXPECT_EQ(handedOn, 1);
  EXPECT_TRUE(model.Keys().empty());
}

TEST(CheckComboModel, AssignTakesKeysAndFlagsButNotTheLimitOrEvents) {
  // Assign copies the keys, the flags and the delimiter. The list is rebuilt from all the keys,
  // not from the source's narrowed view.
  TksCheckComboModel source = Countries();
  source.QuotedItems = true;
  source.AutoCheckOnPattern = true;
  source.SetDelimiter(u";");
  source.CreateItems(u"s%");  // a narrowed list is not what the copy shows
  TksCheckComboModel copy;
  copy.MaxDataCount = 10;
  int created = 0;
  // Counts the copy's own OnItemCreated calls, which Assign keeps rather than taking the source's
  // event.
  copy.OnItemCreated = [&](TksCheckComboModel&, const TksCheckComboItem&) { ++created; };
  copy.AddItem(u"old", u"", u"");
  copy.Assign(source);
  EXPECT_EQ(Shown(copy), "SI Slo AT HR IT S_X Bosna in H");
  EXPECT_EQ(copy.MaxDataCount, 10);
  // The count of 7 equals the seven Countries keys, so the rebuilt list replaces "old" rather than
  // adding to it.
  EXPECT_EQ(created, 7);  // the copy's own event, for its rebuilt list
  // The copied AutoCheck, QuotedItems and ";" delimiter together give three quoted keys joined by
  // semicolons.
  EXPECT_EQ(Utf8(copy.DisplayValueByCheckStates(copy.CheckStatesByText(u"s%"))), "'SI';'Slo';'S_X'");
}

}  // namespace check_combo_model_test
