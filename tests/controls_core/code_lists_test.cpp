// Code lists: the field text, NthEl, the refresh question, the dataset
// hooks and the start-up registration of the lookup types.
#include <gtest/gtest.h>

#include <set>

#include "controls/core/ksCodeLists.h"
#include "ksLookup/core/KyDataSource.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"

namespace code_lists_test {

namespace {

// Converts to std::string so that gtest can print the texts.
std::string Utf8(const String& s) { return StringToUtf8(s); }

// Sets up in start-up order: the lookup registry exists before the code lists register into it,
// and teardown undoes them in reverse. Clearing both global hooks keeps a test's lambdas, which
// capture its locals, from outliving that test.
class CodeListsTest : public testing::Test {
 protected:
  // As at start-up: the lookup library's registry exists first.
  void SetUp() override {
    KyDataSourceInitialize();
    CodeListsInitialize();
  }
  void TearDown() override {
    CodeListsFinalize();
    KyDataSourceFinalize();
    CreateDatasetProcedure = nullptr;
    GlobalLookupRefresh = nullptr;
  }
};

}  // namespace

TEST(LookupTypes, NamesAndOrdinalsAreFixed) {
  struct Case {
    int Ordinal;
    const char* Name;
  };
  // Stored names map both ways, so the tests pin each pair. Ordinals run from 0 to 714; 715 and -1
  // throw ERangeError, and an unknown name gives -1.
  for (const Case& c : std::vector<Case>{{0, "ltEmpty"},
                                         {1, "ltMS"},
                                         {2, "ltCarPostopek"},
                                         {6, "ltCarinarnica"},
                                         {10, "ltDobavitelj"},
                                         {11, "ltDrzava"},
                                         {12, "ltDrzavaISO"},
                                         {25, "ltVPD"},
                                         {457, "lQZMailDocs"},
                                         {706, "ltVerifyStatuses"},
                                         {713, "ltTarStDeduction"},
                                         {714, "ltVATCalc"},
                                         {3, "ltQZCertificates"},
                                         {7, "ltAcctTransItemStatus"},
                                         {8, "ltCodeList008"},
                                         {456, "ltCodeList456"}}) {
    SCOPED_TRACE(c.Ordinal);
    EXPECT_EQ(LookupTypeName(c.Ordinal), c.Name);
    EXPECT_EQ(LookupTypeFromName(c.Name), c.Ordinal);
  }
  EXPECT_THROW(LookupTypeName(715), ERangeError);
  EXPECT_THROW(LookupTypeName(-1), ERangeError);
  EXPECT_EQ(LookupTypeFromName("ltNoSuchList"), -1);
  // Every name is distinct, so a stored name finds its one ordinal.
  std::set<AnsiString> names;
  // All LookupTypeCount names go into a set, so any duplicate would make the set smaller than the
  // count.
  for (int i = 0; i < LookupTypeCount; ++i) names.insert(LookupTypeName(i));
  EXPECT_EQ(names.size(), size_t(LookupTypeCount));
}

TEST_F(CodeListsTest, StartUpRegistersEveryLookupTypeAndFinalizationRemovesThem) {
  // The two reserved sources and one per lookup type, each carrying only
  // its name.
  for (const char16_t* name : {u"ltEmpty", u"ltMS", u"lQZMailDocs", u"ltVATCalc", u"LTDRZAVA"}) {
    SCOPED_TRACE(Utf8(name));
    TKyDataSourceInfo found;
    // "LTDRZAVA" is also found, so the lookup ignores case. IsEqualTo against an info holding only
    // the name, together with IsEmpty, shows each source carries nothing but that name.
    ASSERT_TRUE(MakeDataSourceCopy(name, found));
    TKyDataSourceInfo onlyTheName;
    onlyTheName.Name = found.Name;
    EXPECT_TRUE(found.IsEqualTo(onlyTheName));
    EXPECT_TRUE(found.IsEmpty());
  }
  EXPECT_EQ(FindDataSource(u"ltEmpty")->Name, "ltEmpty");
  int registered = 0;
  // Every one of the 715 ordinals has a registered source, counted by adding the bool result of
  // each lookup.
  for (int i = 0; i < LookupTypeCount; ++i) registered += FindDataSource(AnsiToString(LookupTypeName(i))) != nullptr;
  EXPECT_EQ(registered, 715);
  ASSERT_NE(CodeListObjects, nullptr);
  ASSERT_NE(defEventHandlers, nullptr);

  // A host's full definition under a lookup type's name replaces the bare
  // one, and finalization removes it with the others.
  TKyDataSourceInfo full;
  full.Name = "ltDrzava";
  full.SQL = u"select Sifra, Naziv from Drzave";
  // Registering under an existing name replaces the bare entry.
  RegisterDataSource(full);
  EXPECT_EQ(FindDataSource(u"ltDrzava")->SQL, u"select Sifra, Naziv from Drzave");

  // Finalization removes every lookup-type source, including the replaced one, and resets
  // CodeListObjects. Unassigned and Custom remain in the lookup registry.
  CodeListsFinalize();
  for (const char16_t* name : {u"ltEmpty", u"ltDrzava", u"ltVATCalc"}) EXPECT_EQ(FindDataSource(name), nullptr);
  EXPECT_NE(FindDataSource(u"Unassigned"), nullptr);
  EXPECT_NE(FindDataSource(u"Custom"), nullptr);
  EXPECT_EQ(CodeListObjects, nullptr);
  // Re-initializes so that TearDown's CodeListsFinalize again has its matching initialization.
  CodeListsInitialize();
}

TEST(CodeListFields, TextRoundTripsAndSortsByPosition) {
  TksCodeListFields fields;
  fields.SetFromString(u"Naziv;120;;Name;\r\nSifra;60;#,##0;Code;5\r\n");
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(Utf8(fields[0].FFieldName), "Naziv");
  EXPECT_EQ(fields[0].FWidth, 120);
  EXPECT_EQ(Utf8(fields[0].FCaption), "Name");
  EXPECT_EQ(fields[0].FPosition, 10);  // no number: line index * 10 + 10
  EXPECT_EQ(Utf8(fields[1].FDisplayFormat), "#,##0");
  EXPECT_EQ(fields[1].FPosition, 5);
  // SortFields orders the fields by position, putting 5 before 10. GetAsString writes the computed
  // positions and joins lines with CRLF, with no break after the last line.
  fields.SortFields();
  EXPECT_EQ(Utf8(fields[0].FFieldName), "Sifra");
  EXPECT_EQ(Utf8(fields.GetAsString()), "Sifra;60;#,##0;Code;5\r\nNaziv;120;;Name;10");

  fields.SetFromString(u"A;wide;;;x\nB\rC");  // bad numbers, bare line breaks
  ASSERT_EQ(fields.Count(), 3);
  EXPECT_EQ(fields[0].FWidth, 0);
  EXPECT_EQ(fields[0].FPosition, 10);
  EXPECT_EQ(Utf8(fields[2].FFieldName), "C");
  EXPECT_EQ(fields[2].FPosition, 30);
}

TEST(CodeLists, NthElSplitsAsTheElementRulesSay) {
  struct Case {
    const char16_t* Text;
    int N;
    int Quote;
    const char* Expected;
  };
  // N counts from 1. An N of 0, an N past the end, or an empty element gives "". With ' as the
  // quote, the delimiter inside quotes does not split and the quotes are kept; a Quote of -1
  // splits at every ';', so the second element is "b'".
  for (const Case& c : std::vector<Case>{{u"a;b;c", 1, -1, "a"},
                                         {u"a;b;c", 2, -1, "b"},
                                         {u"a;b;c", 3, -1, "c"},
                                         {u"a;b;c", 4, -1, ""},
                                         {u";x", 1, -1, ""},
                                         {u";x", 2, -1, "x"},
                                         {u"", 1, -1, ""},
                                         {u"", 2, -1, ""},
                                         {u"a;;c", 2, -1, ""},
                                         {u"a;", 2, -1, ""},
                                         {u"a", 0, -1, ""},
                                         {u"'a;b';c", 1, '\'', "'a;b'"},
                                         {u"'a;b';c", 2, '\'', "c"},
                                         {u"'a;b';c", 2, -1, "b'"}}) {
    SCOPED_TRACE(Utf8(c.Text) + " #" + std::to_string(c.N));
    EXPECT_EQ(Utf8(NthEl(c.Text, c.N, u';', c.Quote)), c.Expected);
  }
}

// Single values compare as variants; multi-field keys by their first two
// elements only, never reading past the end of either.
TEST(CodeLists, EditValuesAreTheSameByTheFirstTwoElementsOfAnArray) {
  // Builds an array Variant from a list, so array cases read briefly.
  const auto arr = [](std::vector<Variant> items) { return Variant::ArrayOf(std::move(items)); };
  struct Case {
    const char* Name;
    Variant A, B;
    bool Same;
  } cases[] = {
      {"equal texts", Variant(String(u"SI")), Variant(String(u"SI")), true},
      {"different texts", Variant(String(u"SI")), Variant(String(u"AT")), false},
      {"number and its text", Variant(7), Variant(String(u"7")), true},
      {"null and null", Variant::Null(), Variant::Null(), true},
      {"null and text", Variant::Null(), Variant(String(u"")), false},
      {"text and an array", Variant(String(u"SI")), arr({Variant(String(u"SI"))}), false},
      {"first elements differ", arr({Variant(1), Variant(2)}), arr({Variant(3), Variant(2)}), false},
      {"second elements differ", arr({Variant(1), Variant(2)}), arr({Variant(1), Variant(5)}), false},
      {"third elements not compared", arr({Variant(1), Variant(2), Variant(3)}),
       arr({Variant(1), Variant(2), Variant(9)}), true},
      {"one element each", arr({Variant(1)}), arr({Variant(1)}), true},
      {"one and two elements", arr({Variant(1)}), arr({Variant(1), Variant(2)}), false},
      {"empty arrays", arr({}), arr({}), true},
      {"empty and one element", arr({}), arr({Variant(1)}), false},
      {"nested second elements", arr({Variant(1), arr({Variant(2), Variant(3)})}),
       arr({Variant(1), arr({Variant(2), Variant(4)})}), false},
  };
  // Each pair is checked in both orders, so the comparison must be symmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(LookupEditValuesSame(c.A, c.B), c.Same) << c.Name;
    EXPECT_EQ(LookupEditValuesSame(c.B, c.A), c.Same) << c.Name << " (reversed)";
  }
}

TEST_F(CodeListsTest, RefreshAsksTheHostEveryTimeAndStampsTheList) {
  EXPECT_FALSE(CheckGlobalLookupRefresh(ltDrzava));  // no hook: never asked
  int asked = 0;
  // The host hook sets reload for ltDrzava only and counts how often it is asked.
  GlobalLookupRefresh = [&](TksLookupType type, bool& reload) {
    ++asked;
    reload = type == ltDrzava;
  };
  // ltEmpty is answered without asking the host.
  EXPECT_FALSE(CheckGlobalLookupRefresh(ltEmpty));
  EXPECT_EQ(asked, 0);
  // The registry owns the list and returns a raw pointer to it. LastRefresh starts at 0 so that
  // stamping can be seen.
  TksCodeList* list = CodeListObjects->Add(std::make_unique<TksCodeList>());
  list->SetLookupType(ltDrzava);
  list->SetLastRefresh(0);
  // The host is asked again on each call, even right after a reload. A reload stamps the
  // registered list with the current date-time, a day number above 40000 rather than 0.
  EXPECT_TRUE(CheckGlobalLookupRefresh(ltDrzava));
  EXPECT_TRUE(CheckGlobalLookupRefresh(ltDrzava));
  EXPECT_GT(list->LastRefresh(), 40000.0);
  EXPECT_FALSE(CheckGlobalLookupRefresh(ltVPD));  // asked although no list exists
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(CodeListObjects->FindCodeList(ltDrzava), list);
  EXPECT_EQ(CodeListObjects->FindCodeList(ltVPD), nullptr);
}

// Without CreateDatasetProcedure, InitializeDataset leaves the data source empty, while
// GetNewDataset raises this error.
TEST_F(CodeListsTest, DatasetsComeFromTheHookAndOnlyUnownedOnesAreFreed) {
  auto list = std::make_unique<TksCodeList>();
  list->SetSQL({u"select * from tDrzava"});
  list->InitializeDataset();  // no hook: nothing happens
  EXPECT_EQ(list->DataSource()->DataSet(), nullptr);
  ExpectError<EInvalidOperation>([&] { list->GetNewDataset(); },
                                 u"No dataset procedure is set: the host must set CreateDatasetProcedure "
                                 u"before a code list makes its dataset");

  std::vector<String> seenSql;
  // The hook receives the list's SQL lines and hands back a new table that has no owner.
  CreateDatasetProcedure = [&](TDataSet*& dataset, const std::vector<String>& sql) {
    seenSql = sql;
    dataset = new TVirtualTable();
  };
  list->InitializeDataset();
  ASSERT_NE(list->DataSource()->DataSet(), nullptr);
  EXPECT_EQ(seenSql, std::vector<String>{u"select * from tDrzava"});
  // Destroying the list frees the unowned table it received from the hook.
  list.reset();  // frees the unowned table (the leak check sees otherwise)

  // A table with an owner component is left alone when the code list is destroyed, so the owner
  // still lists it.
  TComponent owner(nullptr);
  auto owned = new TVirtualTable(&owner);
  {
    TksCodeList second;
    second.DataSource()->SetDataSet(owned);
  }
  // The owner still holds the table: it is one of its components.
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), owned);
}

}  // namespace code_lists_test
