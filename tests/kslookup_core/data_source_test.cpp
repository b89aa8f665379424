/*
 * Tests the data source registry and data source definitions. The registry looks names up
 * regardless of case and holds two reserved entries, which KyDataSourceInitialize puts back. Other
 * tests cover the pipe-separated column lists, field mappings, key and result fields, the sanity
 * check, equality and text form, per-kind statements and SQL rewriting. The registry is shared
 * global state, so its fixture reinitializes before and after each test, while the other tests
 * build local TKyDataSourceInfo values with Named. RaisedMessage turns an expected
 * EKyDataSourceError into its message, so each expected failure becomes a plain string comparison.
 */
#include <gtest/gtest.h>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyLookupSettings.h"
#include "table/VirtualTable.h"

namespace {

// Runs f and returns the message of the EKyDataSourceError it throws, or a fixed marker when
// nothing is thrown. That lets a test compare the exact text and also see when no error happened.
// An exception of any other type passes through and fails the test.
template <class F>
String RaisedMessage(F&& f) {
  try {
    f();
  } catch (const EKyDataSourceError& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

// Only Name and SQL are set and every other field keeps its default; ToString below shows that
// default Source is dsSQL. The default empty SQL lets tests reach the empty-statement checks.
TKyDataSourceInfo Named(const char* name, const char16_t* sql = u"") {
  TKyDataSourceInfo info;
  info.Name = name;
  info.SQL = sql;
  return info;
}

class KyDataSourceRegistry : public testing::Test {
 protected:
  // Every test starts from the state after start-up.
  void SetUp() override { KyDataSourceInitialize(); }
  // Reinitializing on teardown as well means a test that unregisters everything, as the
  // replacement test does, leaves the registry as it was at start-up.
  void TearDown() override { KyDataSourceInitialize(); }
};

TEST_F(KyDataSourceRegistry, ReservedNamesAreRegisteredAtStartUpAndRefusedAgain) {
  // Lookup ignores case, so both the lower-case and the upper-case spelling find the reserved
  // entries, while the stored name keeps its own spelling.
  ASSERT_NE(FindDataSource(u"unassigned"), nullptr);
  ASSERT_NE(FindDataSource(u"Custom"), nullptr);
  EXPECT_EQ(FindDataSource(u"Unassigned")->Name, "Unassigned");

  // A reserved name is refused in any spelling, and the message quotes the entry as stored, not as
  // passed; an empty name gets a message of its own.
  EXPECT_EQ(RaisedMessage([] { RegisterDataSource(Named("custom")); }),
            u"'Custom' je rezervirano ime vira podatkov in ne more biti ponovno registrirano.");
  EXPECT_EQ(RaisedMessage([] { RegisterDataSource(Named("UNASSIGNED")); }),
            u"'Unassigned' je rezervirano ime vira podatkov in ne more biti ponovno registrirano.");
  EXPECT_EQ(RaisedMessage([] { RegisterDataSource(Named("")); }), u"Vir podatkov mora biti imenovan!");
  // The refused registrations did not touch the reserved entry, whose SQL is still empty.
  EXPECT_TRUE(FindDataSource(u"Custom")->SQL.empty());

  // Once unregistered, a reserved name is no longer protected: registering it again succeeds and
  // stores the new SQL.
  UnregisterDataSource(u"CUSTOM");
  EXPECT_EQ(FindDataSource(u"Custom"), nullptr);
  RegisterDataSource(Named("custom", u"SELECT a FROM t"));
  EXPECT_EQ(FindDataSource(u"Custom")->SQL, u"SELECT a FROM t");
}

TEST_F(KyDataSourceRegistry, SecondRegistrationReplacesTheFirstAndCopiesAreIndependent) {
  RegisterDataSource(Named("Partners", u"SELECT 1 FROM a"));
  // FindDataSource returns a pointer into the registry; holding it across the next registration
  // shows that the same entry is reused.
  const TKyDataSourceInfo* first = FindDataSource(u"partners");
  RegisterDataSource(Named("PARTNERS", u"SELECT 2 FROM b"));
  EXPECT_EQ(FindDataSource(u"Partners"), first);  // the entry is overwritten in place
  EXPECT_EQ(first->SQL, u"SELECT 2 FROM b");
  // The replacement also takes the spelling of the new name.
  EXPECT_EQ(first->Name, "PARTNERS");

  TKyDataSourceInfo copy = Named("untouched", u"x");
  // A copy for an unknown name returns false and leaves the target as it was; a successful copy is
  // a separate value, so editing it does not reach the registry entry.
  EXPECT_FALSE(MakeDataSourceCopy(u"Nobody", copy));
  EXPECT_EQ(copy.Name, "untouched");
  EXPECT_TRUE(MakeDataSourceCopy(u"partners", copy));
  copy.SQL = u"changed";
  EXPECT_EQ(first->SQL, u"SELECT 2 FROM b");

  // Unlike UnregisterDataSource, this clears the reserved entries too; TearDown restores them.
  UnregisterAllDataSources();
  EXPECT_EQ(FindDataSource(u"Unassigned"), nullptr);
}

TEST(KyDataSourceColumnsTest, ListEntriesWidthsAndDisplayNames) {
  TKyDataSourceColumns columns;
  // Entries are split at '|' and trimmed, so ' acKey ' reads as acKey. With DisplayNames empty,
  // its count is zero, yet GetDisplayNameByIndex(1) falls back to the field name acName.
  columns.FieldNames = u" acKey |acName";
  columns.Widths = u"120|abc|-80";
  EXPECT_EQ(columns.GetCount(cctFieldNames), 2);
  EXPECT_EQ(columns.GetCount(cctDisplayNames), 0);
  // A number is used as written; a non-number such as abc, and any index outside the list, give
  // the default 100; a negative width is read as its absolute value, so -80 gives 80.
  const Integer widths[] = {120, 100, 80, 100, 100, 100};
  for (Integer i = 0; i < 6; ++i) EXPECT_EQ(columns.GetWidthByIndex(i), widths[i]) << i;
  EXPECT_EQ(columns.GetWidthByIndex(-1), 100);
  EXPECT_EQ(columns.GetDisplayNameByIndex(1), u"acName");
  EXPECT_EQ(columns.GetFieldNameByIndex(0), u"acKey");
  EXPECT_EQ(columns.GetColumnIndex(u"ACNAME"), 1);
  EXPECT_EQ(columns.GetColumnIndex(u"none"), -1);

  columns.Widths.clear();
  EXPECT_EQ(columns.GetWidthByIndex(0), 100);
  // INT_MIN has no positive counterpart in 32 bits, so the expected result is the default 100
  // rather than a wrapped value; INT_MAX is kept.
  columns.Widths = u"-2147483648|2147483647";
  EXPECT_EQ(columns.GetWidthByIndex(0), 100);  // no overflow on the absolute value
  EXPECT_EQ(columns.GetWidthByIndex(1), 2147483647);

  // Writing replaces exactly the entry; a missing entry is not created.
  columns.DisplayNames = u"a||c";
  columns.SetDisplayNameByIndex(1, u"Naziv");
  columns.SetDisplayNameByIndex(5, u"lost");
  EXPECT_EQ(columns.DisplayNames, u"a|Naziv|c");
  // Only the first of the two entries is rewritten; the INT_MAX entry after it stays.
  columns.SetWidthByIndex(0, 75);
  EXPECT_EQ(columns.Widths, u"75|2147483647");
}

TEST(KyDataSourceColumnsTest, EnsureColumnsPadsEachShortList) {
  TKyDataSourceColumns columns;
  columns.FieldNames = u"acKey";
  columns.NullValues = u"a|b|c|d";
  // EnsureColumns(3) pads FieldNames, Widths and DisplayNames to three entries, with a single
  // blank for each missing name and 100 for each missing width. NullValues, which already has four
  // entries, is unchanged. A blank entry reads back as an empty field name because entries are
  // trimmed.
  columns.EnsureColumns(3);
  EXPECT_EQ(columns.FieldNames, u"acKey| | ");
  EXPECT_EQ(columns.Widths, u"100|100|100");
  EXPECT_EQ(columns.DisplayNames, u" | | ");
  EXPECT_EQ(columns.NullValues, u"a|b|c|d");
  EXPECT_EQ(columns.GetFieldNameByIndex(2), u"");
  EXPECT_EQ(columns.GetWidthByIndex(2), 100);
}

TEST(KyDataSourceInfoTest, FieldMappings) {
  TKyDataSourceInfo info = Named("Items", u"SELECT acIdent, acName FROM tHE_SetItem");
  // Each mapping is 'name = expression', trimmed on both sides; an entry without '=' maps to an
  // empty expression.
  info.SQLFieldMappings = u"acIdent = i.acIdent |acName";
  info.SearchFields = u"acIdent|acName";
  // Mapping lookup ignores case. A field with no entry maps to itself, and one whose entry has no
  // expression maps to empty.
  EXPECT_EQ(info.GetActiveSQLFieldMapping(u"ACIDENT"), u"i.acIdent");
  EXPECT_EQ(info.GetActiveSQLFieldMapping(u"acName"), u"");
  EXPECT_EQ(info.GetActiveSQLFieldMapping(u"other"), u"other");
  EXPECT_EQ(info.GetSQLFieldMappingNameByIndex(0), u"acIdent");
  EXPECT_EQ(info.GetSQLFieldMappingAliasByIndex(1), u"");
  EXPECT_EQ(info.GetCount(dctSQLFieldMappings), 2);
  // IsSearchField compares against the mapped expression, not the bare name: I.ACIDENT matches
  // because case is ignored, while acIdent does not.
  EXPECT_TRUE(info.IsSearchField(u"I.ACIDENT"));
  EXPECT_FALSE(info.IsSearchField(u"acIdent"));

  // The result field falls back to the first search field, mapped the
  // other way round.
  EXPECT_EQ(info.GetResultField(true), u"acIdent");
  EXPECT_EQ(info.GetResultField(false), u"i.acIdent");

  TStringList saved;
  saved.Add(u"stale");
  // Saving clears the list first, so the stale line goes. It then writes one name=expression line
  // per mapping, with blanks removed and an empty right side kept.
  info.SaveSQLFieldMappings(saved);
  ASSERT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved[0], u"acIdent=i.acIdent");
  EXPECT_EQ(saved[1], u"acName=");

  // With a dataset source, mappings are not applied and the field name comes back as given.
  info.Source = dsDataSet;
  EXPECT_EQ(info.GetActiveSQLFieldMapping(u"acIdent"), u"acIdent");
}

TEST(KyDataSourceInfoTest, KeyFieldsStartWithTheResultField) {
  TKyDataSourceInfo info = Named("Docs", u"SELECT * FROM t");
  info.ResultField = u"acKey";
  info.KeyFields = u"ACKEY|anNo|acType";
  std::vector<String> keys;
  // The list begins with the result field in its own spelling, and the ACKEY entry that equals it
  // is not repeated, giving three keys.
  EXPECT_EQ(info.GetKeyFields(keys), 3);
  EXPECT_EQ(keys, (std::vector<String>{u"acKey", u"anNo", u"acType"}));
}

TEST(KyDataSourceInfoTest, DisplayValueIsSimpleField) {
  struct Case {
    const char16_t* displayValue;
    bool simple;
    const char16_t* field;
  };
  // A display value counts as a simple field only when it is a single bracketed name, with blanks
  // inside allowed, and the field comes back mapped (n.acName). Two names, no brackets, empty
  // brackets, a lone bracket, empty text, and a name that is neither mapped nor in the select list
  // all return false. Each of them also empties the output, which starts as 'stale' to show that
  // it is overwritten.
  const Case cases[] = {
      {u"[acName]", true, u"n.acName"}, {u"[ acName ]", true, u"n.acName"}, {u"[acName] [acKey]", false, u""},
      {u"acName", false, u""},          {u"[acMissing]", false, u""},        {u"[]", false, u""},
      {u"[", false, u""},               {u"", false, u""},
  };
  TKyDataSourceInfo info = Named("Names", u"select acKey, acName from t");
  info.SQLFieldMappings = u"acName=n.acName";
  for (const Case& c : cases) {
    info.DisplayValue = c.displayValue;
    String field = u"stale";
    EXPECT_EQ(info.DisplayValueIsSimpleField(field), c.simple) << StringToUtf8(c.displayValue);
    EXPECT_EQ(field, c.field);
  }
}

TEST(KyDataSourceInfoTest, CheckSanityNamesTheFirstDefect) {
  TKyDataSourceInfo info = Named("X");
  info.Source = dsDataSet;
  // Each step fills in what the previous message asked for, so the sequence fixes the order of the
  // checks: dataset link, then the SQL text, search field, result field and columns.
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"Vir podatkov ni povezan z zunanjim virom.");
  info.Source = dsSQL;
  EXPECT_TRUE(info.IsEmpty());
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"Vir podatkov nima nastavljenega SQL stavka.");
  info.SQL = u"SELECT a FROM t";
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"Vir podatkov ne vsebuje definicije iskalnega polja.");
  info.SearchFields = u"|a";  // the result falls back to the empty first entry
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"Vir podatkov ne vsebuje definicije polja za rezultat.");
  info.SearchFields = u"a";
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"Vir podatkov ne vsebuje definicije stolpcev.");
  info.Columns.FieldNames = u"a";
  EXPECT_EQ(RaisedMessage([&] { info.CheckSanity(); }), u"(nothing raised)");
}

// Two distinct handlers with identical empty bodies, so only handler identity can tell them apart.
void PaintA(TComponent*, IKyRecord*, TKyGridCellPaintInfo&) {}
void PaintB(TComponent*, IKyRecord*, TKyGridCellPaintInfo&) {}

TEST(KyDataSourceInfoTest, IsEqualToAndToString) {
  TKyDataSourceInfo a = Named("A", u"  SELECT a FROM t  ");
  TKyDataSourceInfo b = a;
  b.SQLFieldMappings = u"a=b";  // not compared
  EXPECT_TRUE(a.IsEqualTo(b));
  // An unset handler differs from a set one, the same handler on both sides compares equal, and
  // two different handlers do not.
  a.BeforeGridCellPaint = PaintA;
  EXPECT_FALSE(a.IsEqualTo(b));
  b.BeforeGridCellPaint = PaintA;
  EXPECT_TRUE(a.IsEqualTo(b));
  b.BeforeGridCellPaint = PaintB;
  EXPECT_FALSE(a.IsEqualTo(b));
  b = a;
  // Column widths take part in the comparison.
  b.Columns.Widths = u"10";
  EXPECT_FALSE(a.IsEqualTo(b));

  // The modes print as feUnbound before feBound, although they are written the other way round.
  // The SQL prints trimmed, and an unassigned dataset prints as empty quotes.
  a.FreeEntryModes = {feBound, feUnbound};
  EXPECT_EQ(a.ToString(),
            u"Data source:\r\n{\r\n  Name: 'A'\r\n  SearchFields: ''\r\n  KeyFields: ''\r\n  ResultField: ''\r\n"
            u"  DisplayValue: ''\r\n  FreeEntryModes: [feUnbound, feBound]\r\n  HiddenButtons: []\r\n"
            u"  Source: dsSQL\r\n  SQL: 'SELECT a FROM t'\r\n  DataSet.Name: ''\r\n}");
  TVirtualTable dataSet;
  // A dataset without a name prints as (unnamed), without quotes.
  a.DataSet = &dataSet;
  EXPECT_NE(a.ToString().find(u"  DataSet.Name: (unnamed)\r\n}"), String::npos);
}

// Every kind's statement is read, set, copied and compared through its
// row, so a kind whose statement is a text of its own is seen everywhere:
// two definitions that differ only there are not equal, a copy takes it,
// the definition's text shows it, and the design-time setter writes it.
TEST(KyDataSourceInfoTest, EveryKindsStatementIsReadThroughItsRow) {
  for (int k = 0; k < KyDataSourceCount; ++k) {
    const TKyDataSource kind = static_cast<TKyDataSource>(k);
    // The trace carries the kind's name, so a failure names the kind.
    SCOPED_TRACE(StringToUtf8(KyDataSourceKind(kind).Name));
    TKyDataSourceInfo a = Named("A");
    a.Source = kind;
    String* statement = a.StatementOf(kind);
    // StatementOf gives a pointer exactly when the kind runs a statement, and writing through that
    // pointer is how the kind's statement is set.
    ASSERT_EQ(statement != nullptr, KyDataSourceKind(kind).RunsStatement());
    EXPECT_NE(a.ToString().find(u"  Source: " + String(KyDataSourceKind(kind).Name) + u"\r\n"), String::npos);
    if (statement == nullptr) {
      EXPECT_EQ(a.Statement(), u"");
      // The SQL text it holds all the same is in its text, trimmed: two
      // definitions unequal there do not read alike.
      a.SQL = u"  SELECT a FROM t  ";
      TKyDataSourceInfo b = a;
      b.SQL = u"SELECT b FROM t";
      EXPECT_FALSE(a.IsEqualTo(b));
      EXPECT_NE(a.ToString().find(u"  SQL: 'SELECT a FROM t'\r\n"), String::npos);
      EXPECT_NE(a.ToString(), b.ToString());
      continue;
    }
    *statement = u"  SELECT a FROM t  ";
    // The statement is stored untrimmed and Statement() returns it as written; only ToString trims
    // it.
    EXPECT_EQ(a.Statement(), u"  SELECT a FROM t  ");
    EXPECT_NE(a.ToString().find(u"  SQL: 'SELECT a FROM t'\r\n"), String::npos);
    TKyDataSourceInfo b = a;
    *b.StatementOf(kind) = u"SELECT b FROM t";
    EXPECT_FALSE(a.IsEqualTo(b));
    // AssignStatements copies a's statement over b's, after which the two compare equal again.
    b.AssignStatements(a);
    EXPECT_TRUE(a.IsEqualTo(b));

    TKyCustomDataSourceDefs defs;
    TKyCustomDataSourceDef& made = defs.Add(u"Made");
    // The design-time definition sets kind and statement through its own setters; Info exposes the
    // resulting definition, and Assign carries the statement over to another definition in the
    // same collection.
    made.SetSource(kind);
    made.SetStatementOf(kind, u"SELECT c FROM t");
    EXPECT_EQ(made.Info().Statement(), u"SELECT c FROM t");
    TKyCustomDataSourceDef& copy = defs.Add(u"Copy");
    copy.Assign(made);
    EXPECT_EQ(copy.Info().Statement(), u"SELECT c FROM t");
  }
  // A kind without a statement still compares the texts the definition
  // holds, as before.
  TKyDataSourceInfo a = Named("A", u"SELECT a FROM t"), b = Named("A", u"SELECT b FROM t");
  a.Source = b.Source = dsDataSet;
  EXPECT_FALSE(a.IsEqualTo(b));
  // No number past the kinds is a kind.
  EXPECT_EQ(RaisedMessage([] { KyDataSourceKind(dsKindEnd); }), u"Unknown kind of data source 2.");
}

TEST(KyDataSourceInfoTest, StatementOperationsRewriteTheSQL) {
  TKyDataSourceInfo info = Named("T", u"SELECT a, b FROM t x WHERE a = 1 ORDER BY a");
  // fcsEntire yields the whole FROM target, alias included (t x).
  EXPECT_EQ(info.GetTableNameFromSQL(fcsEntire), u"t x");
  EXPECT_EQ(info.GetWhere(), u"a = 1");
  EXPECT_EQ(info.GetOrderBy(), u"a");
  info.AddToWhere(u"b = 2");
  // AddToWhere appends the new condition to the existing one, joined by AND.
  EXPECT_EQ(info.GetWhere(), u"a = 1 AND b = 2");
  info.AddToOrderBy(u"b DESC");
  EXPECT_EQ(info.GetOrderBy(), u"b DESC");  // replaced, not extended
  // GetOrderByEx parses the ORDER BY text into fields with directions, here one descending field.
  ASSERT_EQ(info.GetOrderByEx().GetCount(), 1);
  EXPECT_EQ(info.GetOrderByEx().Fields[0].SortDirection, dsdDescending);
  // The statement orders a statement kind's rows only: a dataset's rows
  // stand as the host keeps them, whatever text the definition still holds.
  EXPECT_EQ(info.GetDefaultOrderBy().GetCount(), 1);
  info.Source = dsDataSet;
  EXPECT_EQ(info.GetDefaultOrderBy().GetCount(), 0);
}

}  // namespace
