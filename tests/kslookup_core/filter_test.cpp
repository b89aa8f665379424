/*
 * Tests the filter's storage text. Each criterion writes one line in the form "field KEYWORD
 * (type) value", and KyFilterStorageText joins the lines as "(a) AND (b)". TKyFilter reads that
 * text back into a parameterized WHERE with :FilterParam names and typed values. Most tests set
 * DataSource to ItemsSource first, because fields the source does not list are skipped. With the
 * second argument of ParseFilterStorage false, the criteria only reach a callback. Further tests
 * cover values that fail to convert, copying with Assign and Clone, and ApplyTo, which merges the
 * source SQL, the fixed segment, the criteria and the order into a TMSQuery.
 */
#include <gtest/gtest.h>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyFilter.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/MSQuery.h"
#include "tests/kslookup_core/lookup_test_support.h"
#include "table/VirtualTable.h"

namespace {

// The five column names are the fields the parser accepts in these tests, the display names reach
// the callback, and ApplyTo extends the SQL's own WHERE.
TKyDataSourceInfo ItemsSource() {
  TKyDataSourceInfo info;
  info.Name = "Items";
  info.SQL = u"SELECT acName, anQty, adDate FROM tItems WHERE acActive = 'T'";
  info.SearchFields = u"acName";
  info.Columns.FieldNames = u"acName|anQty|adDate|anPrice|acFlag";
  info.Columns.DisplayNames = u"Naziv|Količina|Datum|Cena|Oznaka";
  return info;
}

TEST(KyFilterStorageTest, CriteriaWriteTheirStorageText) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  struct Case {
    TKyFilterCriterion criterion;
    const char16_t* text;
  };
  // Each case fixes one writing rule. LIKE puts % at both ends and drops the % inside (a%b gives
  // %ab%), STARTS and ENDS add a single %, and single quotes are doubled. NULL, numbers and
  // booleans are unquoted, and a float keeps enough digits to read back exactly (0.1+0.2). A date
  // without a time prints as the date alone, and a range puts a backspace before AND between its
  // bounds.
  const Case cases[] = {
      {{u"Name", coContains, gdtString, Variant(u"a%b"), {}}, u"Name LIKE (gdtString) '%ab%'"},
      {{u"Name", coStarts, gdtString, Variant(u"ab"), {}}, u"Name STARTS (gdtString) 'ab%'"},
      {{u"Name", coEnds, gdtString, Variant(u"it's"), {}}, u"Name ENDS (gdtString) '%it''s'"},
      {{u"Name", coEquals, gdtString, Variant(u""), {}}, u"Name = (gdtString) ''"},
      {{u"Qty", coBetween, gdtInteger, Variant(1), Variant(5)}, u"Qty BETWEEN (gdtInteger) 1 \bAND 5"},
      {{u"Qty", coGTOrEquals, gdtInteger, Variant::Null(), {}}, u"Qty >= (gdtInteger) NULL"},
      {{u"Price", coLTOrEquals, gdtFloat, Variant(0.1 + 0.2), {}}, u"Price <= (gdtFloat) 0.30000000000000004"},
      {{u"Price", coDiffers, gdtFloat, Variant(1234567.5), {}}, u"Price <> (gdtFloat) 1234567.5"},
      {{u"Day", coEquals, gdtDateTime, Variant::FromDateTime(day), {}}, u"Day = (gdtDateTime) '2024-03-05'"},
      {{u"Day", coBetween, gdtDateTime, Variant(), Variant::FromDateTime(day + EncodeTime(14, 30, 0, 0))},
       u"Day BETWEEN (gdtDateTime) NULL \bAND '2024-03-05 14:30:00'"},
      {{u"Flag", coEquals, gdtBoolean, Variant(false), {}}, u"Flag = (gdtBoolean) False"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.criterion.ToStorageString(), c.text);
  // No lines give empty text; each line is wrapped in parentheses and the lines are joined by AND.
  EXPECT_EQ(KyFilterStorageText({}), u"");
  EXPECT_EQ(KyFilterStorageText({u"a", u"b"}), u"(a) AND (b)");
}

TEST(KyFilterStorageTest, StorageTextRebuildsTheCondition) {
  const String storage = KyFilterStorageText({TKyFilterCriterion{u"Name", coContains, gdtString, Variant(u"ab"), {}}.ToStorageString(),
                                              TKyFilterCriterion{u"Qty", coBetween, gdtInteger, Variant(1), Variant(5)}.ToStorageString()});
  EXPECT_EQ(storage, u"(Name LIKE (gdtString) '%ab%') AND (Qty BETWEEN (gdtInteger) 1 \bAND 5)");
  // The constructor parses the storage at once and keeps an ANSI copy in FilterStorage, and its
  // second argument becomes the order. Parameters are numbered by the line's position, and a range
  // uses the Lo and Hi forms of one number.
  TKyFilter filter(storage, u"Name DESC");
  EXPECT_EQ(filter.FilterStorage, StringToAnsi(storage));
  EXPECT_EQ(filter.ParameterizedWhere.Where, u"Name LIKE :FilterParam1 AND Qty BETWEEN :FilterParamLo2 AND :FilterParamHi2");
  EXPECT_EQ(DescribeParams(filter.ParameterizedWhere.Params),
            u"FilterParam1(Name)=%ab%; FilterParamLo2(Qty)=1; FilterParamHi2(Qty)=5");
  ASSERT_EQ(filter.OrderBy.GetCount(), 1);
  EXPECT_EQ(filter.OrderBy.Fields[0].SortDirection, dsdDescending);
  // MaxRecordFetch defaults to -1.
  EXPECT_EQ(filter.MaxRecordFetch, -1);

  // Empty storage gives no condition, no parameters and empty stored text.
  TKyFilter empty(u"", u"");
  EXPECT_EQ(empty.ParameterizedWhere.Where, u"");
  EXPECT_EQ(empty.ParameterizedWhere.Params.Count(), 0);
  EXPECT_EQ(empty.FilterStorage, "");
}

TEST(KyFilterStorageTest, ReadingStoredLines) {
  struct Case {
    const char* name;
    const char16_t* storage;
    const char16_t* where;
    const char16_t* params;
  };
  // A missing range bound takes a limit of its type: 1.1.1900 for a date, or the 32-bit integer
  // limit. Equality with NULL and LIKE NULL become IS NULL, and <> NULL becomes IS NOT NULL. >=
  // NULL is dropped, and its number stays unused. Numbers follow line position, so skipped lines
  // leave gaps. Quotes are paired to find where a value ends, so ') AND (' inside a value does not
  // split it. Text with single, undoubled quotes still parses line by line.
  const Case cases[] = {
      {"empty low date bound",
       u"(adDate BETWEEN (gdtDateTime) NULL \bAND '2024-03-05')",
       u"adDate BETWEEN :FilterParamLo1 AND :FilterParamHi1",
       u"FilterParamLo1(adDate)=1.1.1900; FilterParamHi1(adDate)=5.3.2024"},
      {"range with one value", u"(anQty BETWEEN (gdtInteger) 7)", u"anQty BETWEEN :FilterParamLo1 AND :FilterParamHi1",
       u"FilterParamLo1(anQty)=7; FilterParamHi1(anQty)=2147483647"},
      {"null bound of integers", u"(anQty BETWEEN (gdtInteger) NULL \bAND NULL)",
       u"anQty BETWEEN :FilterParamLo1 AND :FilterParamHi1",
       u"FilterParamLo1(anQty)=-2147483648; FilterParamHi1(anQty)=2147483647"},
      {">= NULL between two others",
       u"(acName = (gdtString) 'a') AND (anQty >= (gdtInteger) NULL) AND (anQty <= (gdtInteger) 9)",
       u"acName = :FilterParam1 AND anQty <= :FilterParam3", u"FilterParam1(acName)=a; FilterParam3(anQty)=9"},
      {"nulls", u"(acName = (gdtString) NULL) AND (anQty <> (gdtInteger) NULL) AND (acName LIKE (gdtString) NULL)",
       u"acName IS NULL AND anQty IS NOT NULL AND acName IS NULL", u""},
      {"lower-case null is text", u"(acName = (gdtString) 'null')", u"acName = :FilterParam1",
       u"FilterParam1(acName)=null"},
      {"float and boolean", u"(anPrice >= (gdtFloat) 1234.5) AND (acFlag = (gdtBoolean) true)",
       u"anPrice >= :FilterParam1 AND acFlag = :FilterParam2", u"FilterParam1(anPrice)=1234,5; FilterParam2(acFlag)=False"},
      {"a value holding ') AND (' is one value", u"(acName = (gdtString) 'x) AND (y') AND (anQty = (gdtInteger) 3)",
       u"acName = :FilterParam1 AND anQty = :FilterParam2", u"FilterParam1(acName)=x) AND (y; FilterParam2(anQty)=3"},
      {"doubled quotes are one quote of the value", u"(acName LIKE (gdtString) '%O''Hara) AND (''x%')",
       u"acName LIKE :FilterParam1", u"FilterParam1(acName)=%O'Hara) AND ('x%"},
      {"a text of the old form with a lone quote is split at every joint",
       u"(acName ENDS (gdtString) '%it's') AND (anQty = (gdtInteger) 3)",
       u"acName LIKE :FilterParam1 AND anQty = :FilterParam2", u"FilterParam1(acName)=%it's; FilterParam2(anQty)=3"},
      {"an old-form text whose lone quotes make an even number in all",
       u"(acName LIKE (gdtString) '%O'Brien%') AND (acName LIKE (gdtString) '%'Brien d%')",
       u"acName LIKE :FilterParam1 AND acName LIKE :FilterParam2",
       u"FilterParam1(acName)=%O'Brien%; FilterParam2(acName)=%'Brien d%"},
      {"the same values written with their quotes doubled",
       u"(acName LIKE (gdtString) '%O''Brien%') AND (acName LIKE (gdtString) '%''Brien d%')",
       u"acName LIKE :FilterParam1 AND acName LIKE :FilterParam2",
       u"FilterParam1(acName)=%O'Brien%; FilterParam2(acName)=%'Brien d%"},
      {"an old-form range whose bounds each hold a quote",
       u"(acName BETWEEN (gdtString) 'O'B' \bAND 'O'C')", u"acName BETWEEN :FilterParamLo1 AND :FilterParamHi1",
       u"FilterParamLo1(acName)=O'B; FilterParamHi1(acName)=O'C"},
      {"an old-form value with a quote before a blank", u"(acName = (gdtString) 'd' Arc') AND (anQty = (gdtInteger) 3)",
       u"acName = :FilterParam1 AND anQty = :FilterParam2", u"FilterParam1(acName)=d' Arc; FilterParam2(anQty)=3"},
      {"line breaks in values survive", u"(acName = (gdtString) 'a\r\nb')", u"acName = :FilterParam1",
       u"FilterParam1(acName)=a\r\nb"},
      {"unknown keyword and type are skipped",
       u"(acName IS (gdtString) 'a') AND (acName = (gdtText) 'b') AND (anQty = (gdtInteger) 3)",
       u"anQty = :FilterParam3", u"FilterParam3(anQty)=3"},
      {"fields that are no plain name of the source are skipped",
       u"(acName;DROP = (gdtString) 'a') AND (1=1)--x = (gdtString) 'b') AND (acOther = (gdtString) 'c')"
       u" AND (t.acName = (gdtString) 'd')",
       u"", u""},
      {"short and broken lines", u"() AND (a) AND (acName) AND (acName =) AND (acName = (gdtString) AND (acName = (gdtString)",
       u"", u""},
      {"a value cut short", u"(acName = (gdtString) ') AND (acName = (gdtString)x) AND (adDate = (gdtDateTime) NULL)",
       u"acName = :FilterParam1 AND acName = :FilterParam2 AND adDate IS NULL",
       u"FilterParam1(acName)=; FilterParam2(acName)="},
  };
  // Slovene settings make DescribeParams print 1234,5 and 5.3.2024; TRestoreValue puts the
  // previous settings back at the end of the scope.
  TRestoreValue<TFormatSettings> slovene(FormatSettings, TFormatSettings::Slovene());  // as DescribeParams writes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh filter per case makes numbering start at 1 each time.
    TKyFilter filter(u"", u"");
    filter.DataSource = ItemsSource();
    filter.ParseFilterStorage(c.storage, true);
    EXPECT_EQ(filter.ParameterizedWhere.Where, c.where);
    EXPECT_EQ(DescribeParams(filter.ParameterizedWhere.Params), c.params);
  }
}

// What the filter dialog writes comes back as it was, whatever the text
// of a value holds.
TEST(KyFilterStorageTest, StringValuesSurviveTheRoundTrip) {
  // Each text is written through ToStorageString and read back. Doubling quotes on write and
  // pairing them on read must give back the original value and keep the second criterion separate.
  for (const char16_t* text : {u"x) AND (y", u"O'Hara) AND (", u"'", u"''", u"a') AND (b", u") AND ('", u"plain"}) {
    SCOPED_TRACE(StringToUtf8(text));
    const String storage =
        KyFilterStorageText({TKyFilterCriterion{u"acName", coEquals, gdtString, Variant(String(text)), {}}.ToStorageString(),
                             TKyFilterCriterion{u"anQty", coEquals, gdtInteger, Variant(3), {}}.ToStorageString()});
    TKyFilter filter(u"", u"");
    filter.DataSource = ItemsSource();
    filter.ParseFilterStorage(storage, true);
    EXPECT_EQ(filter.ParameterizedWhere.Where, u"acName = :FilterParam1 AND anQty = :FilterParam2");
    ASSERT_EQ(filter.ParameterizedWhere.Params.Count(), 2);
    EXPECT_EQ(filter.ParameterizedWhere.Params.ParamList[0]->Value.AsString(), text);
  }
}

TEST(KyFilterStorageTest, ValuesThatDoNotConvertRaise) {
  // Each storage has a valid first line and a second whose value cannot convert to its type. The
  // bad values are lower-case null for an integer, a float with two points or a thousands
  // separator, an impossible date, and an unquoted date.
  for (const char16_t* storage : {u"(acName = (gdtString) 'a') AND (anQty = (gdtInteger) null)",
                                  u"(acName = (gdtString) 'a') AND (anPrice = (gdtFloat) 1.2.3)",
                                  u"(acName = (gdtString) 'a') AND (anPrice = (gdtFloat) 1,234.5)",
                                  u"(acName = (gdtString) 'a') AND (adDate = (gdtDateTime) '2024-13-45')",
                                  u"(acName = (gdtString) 'a') AND (adDate = (gdtDateTime) x)"}) {
    TKyFilter filter(u"", u"");
    filter.DataSource = ItemsSource();
    // ParseFilterStorage lets the EConvertError reach the caller.
    EXPECT_THROW(filter.ParseFilterStorage(storage, true), EConvertError) << StringToUtf8(storage);
    EXPECT_EQ(filter.ParameterizedWhere.Where, u"acName = :FilterParam1");  // earlier lines took effect
  }
}

TEST(KyFilterStorageTest, CallbackHearsCriteriaOnColumns) {
  TKyFilter filter(u"", u"");
  filter.DataSource = ItemsSource();
  filter.DataSource.KeyFields = u"acKey";
  String heard;
  // With false, the callback receives the field, its display name, the operator and type as
  // integers, the bound count and the values. anQty arrives with its display name and two values
  // ending in 5. acKey is listed only as a key field, not as a column, and is not heard.
  filter.ParseFilterStorage(u"(anQty BETWEEN (gdtInteger) 1 \bAND 5) AND (acKey = (gdtString) 'k')", false,
                            [&](const String& field, const String& display, TKyComparisonOperator op,
                                TKyGenericDataType type, const std::vector<Variant>& values, Integer count) {
                              heard += field + u"/" + display + u"/" + IntToStr(op) + u"/" + IntToStr(type) + u"/" +
                                       IntToStr(count) + u"/" + VarToStr(values.back());
                            });
  EXPECT_EQ(heard, u"anQty/Količina/5/2/2/5");
  EXPECT_EQ(filter.ParameterizedWhere.Where, u"");  // nothing rebuilt
  EXPECT_EQ(filter.FilterStorage, "");
}

TEST(KyFilterStorageTest, WrittenValuesReadBack) {
  const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 30, 15, 0);
  // Values chosen to be hard to write exactly: a sum with a long binary tail, a tiny negative,
  // 2^53+1 (which a double cannot hold), a time with seconds, a boolean, and non-ASCII letters.
  // Each must come back as the same value through a one-line storage text.
  const TKyFilterCriterion criteria[] = {
      {u"anPrice", coEquals, gdtFloat, Variant(0.1 + 0.2), {}},
      {u"anPrice", coEquals, gdtFloat, Variant(-1e-300), {}},
      {u"anQty", coEquals, gdtInteger, Variant(Int64(9007199254740993)), {}},
      {u"adDate", coEquals, gdtDateTime, Variant::FromDateTime(moment), {}},
      {u"acFlag", coEquals, gdtBoolean, Variant(true), {}},
      {u"acName", coEquals, gdtString, Variant(u"Žaba ča"), {}},
  };
  for (const TKyFilterCriterion& criterion : criteria) {
    TKyFilter filter(u"(" + criterion.ToStorageString() + u")", u"");
    ASSERT_EQ(filter.ParameterizedWhere.Params.Count(), 1) << StringToUtf8(criterion.ToStorageString());
    EXPECT_TRUE(VarSameValue(filter.ParameterizedWhere.Params.Params(0).Value, criterion.Low))
        << StringToUtf8(criterion.ToStorageString());
  }
}

TEST(KyFilterTest, AssignAndClone) {
  TKyFilter source(u"(anQty = (gdtInteger) 3)", u"acName");
  source.DataSource = ItemsSource();
  source.Key.Value = Variant(u"K");
  source.FixedWhereSegment = {u"acActive = 'T'", u"Aktivni", true};
  source.FixedParams.AddField(u"anYear", Variant(2024));
  source.MaxRecordFetch = 50;
  TVirtualTable hostSet, otherSet;
  source.DataSetSource = &hostSet;
  source.CurRec.Fields = u"source";

  TKyFilter target(u"", u"");
  target.DataSetSource = &otherSet;
  target.CurRec.Fields = u"kept";
  // Assign copies the condition, key, fixed segment, fixed parameters, fetch limit and data
  // source, but not DataSetSource or CurRec, which stay the target's own. The Assign(nullptr) that
  // follows leaves the copied values in place.
  target.Assign(&source);
  target.Assign(nullptr);
  EXPECT_EQ(target.DataSetSource, &otherSet);
  EXPECT_EQ(target.CurRec.Fields, u"kept");
  EXPECT_EQ(target.ParameterizedWhere.Where, u"anQty = :FilterParam1");
  // The target's parameters are separate objects, not shared with the source.
  EXPECT_NE(&target.ParameterizedWhere.Params.Params(0), &source.ParameterizedWhere.Params.Params(0));
  EXPECT_EQ(target.Key.Value.AsString(), u"K");
  EXPECT_EQ(target.FixedWhereSegment.DisplayName, u"Aktivni");
  EXPECT_EQ(target.FixedParams.FindField(u"ANYEAR"), 0);
  EXPECT_EQ(target.MaxRecordFetch, 50);
  EXPECT_TRUE(target.DataSource.IsEqualTo(source.DataSource));

  // A clone copies the stored text and the order but leaves DataSetSource unset.
  const std::unique_ptr<TKyFilter> clone = source.Clone();
  EXPECT_EQ(clone->FilterStorage, source.FilterStorage);
  EXPECT_EQ(clone->DataSetSource, nullptr);
  EXPECT_EQ(clone->OrderBy, source.OrderBy);
}

TEST(KyFilterTest, ApplyToPutsConditionOrderAndValuesIntoTheQuery) {
  TKyFilter filter(u"", u"anQty DESC");
  filter.DataSource = ItemsSource();
  filter.ParseFilterStorage(u"(anQty >= (gdtInteger) 3) AND (acName LIKE (gdtString) '%a%')", true);
  filter.FixedWhereSegment = {u"anYear = :anYear", u"Letos", false};
  TMSQuery query(nullptr);
  // The criteria are appended to the WHERE already in the source SQL and the filter's order comes
  // last, while the disabled fixed segment is left out.
  filter.ApplyTo(query);
  EXPECT_EQ(query.SQL(), u"SELECT acName, anQty, adDate FROM tItems WHERE acActive = 'T' AND anQty >= :FilterParam1"
                         u" AND acName LIKE :FilterParam2 ORDER BY anQty DESC");
  EXPECT_EQ(query.ParamByName(u"FilterParam1").Value().AsInteger(), 3);
  // ParamByName finds the parameter under its name regardless of case.
  EXPECT_EQ(query.ParamByName(u"filterparam2").Value().AsString(), u"%a%");

  filter.FixedWhereSegment.Enabled = true;
  // Once enabled, the fixed segment comes before the criteria when ApplyTo runs again on the same
  // query.
  filter.ApplyTo(query);
  EXPECT_NE(query.SQL().find(u"anYear = :anYear AND anQty >= :FilterParam1"), String::npos) << StringToUtf8(query.SQL());
}

}  // namespace
