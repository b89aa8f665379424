// The data provider over a host's in-memory table (no database, no thread):
// the pattern filtered by the table engine with its own escapes, key
// searches, the display value built in one pass, and the closed state.
#include <gtest/gtest.h>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/db/Field.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"

namespace {

class HostDataSetTest : public testing::Test {
 protected:
  void SetUp() override {
    Host.AddField(u"acCode", ftWideString, 20);
    Host.AddField(u"acName", ftWideString, 40);
    Host.AddField(u"acCity", ftWideString, 40);
    Host.Open();
    const char16_t* rows[][3] = {
        {u"ab_c", u"Slabo [acCode]", u"Kranj"}, {u"abxc", u"Dobro", nullptr}, {u"AB_C 2", u"Zelo 100%", u"Bled"},
        {u"zz", u"Nič", u"Celje"},              {u"k%", u"x*y", u"Ptuj"},
    };
    for (const auto& row : rows) {
      Host.Append();
      for (int i = 0; i < 3; ++i)
        if (row[i] != nullptr) Host.Fields()[i]->SetAsString(row[i]);
      Host.Post();
    }
    Provider.AttachToGrid(nullptr);
  }

  TKyDataProviderOpenParams Request(const String& pattern, TKySearchMode mode = smFullTextSearch) {
    TKyDataProviderOpenParams params;
    params.DataSourceInfo.Name = "Codes";
    params.DataSourceInfo.Source = dsDataSet;
    params.DataSourceInfo.DataSet = &Host;
    params.DataSourceInfo.SearchFields = u"acCode|acName";
    params.DataSourceInfo.ResultField = u"acCode";
    params.DataSourceInfo.Columns.FieldNames = u"acCode|acCity";
    params.DataSourceInfo.Columns.NullValues = u"|(ni kraja)";
    params.Filter.Pattern = Variant(pattern);
    params.Filter.SearchMode = mode;
    params.ReturnRows = 10;
    return params;
  }
  std::string Codes() {
    std::string codes;
    for (Integer r = 1; r <= Provider.GetRecordCount(); ++r) {
      Provider.SetRecNo(r);
      codes += StringToUtf8(VarToStr(Provider.GetRecordValue(0))) + ";";
    }
    return codes;
  }

  TVirtualTable Host;
  TQueueMailbox Mailbox;
  TKyDataProvider Provider{nullptr, &Mailbox};
};

TEST_F(HostDataSetTest, ThePatternIsFilteredWithTheTableEnginesOwnEscapes) {
  struct Case {
    const char16_t* Pattern;
    TKyMatchMode MatchMode;
    bool FreeEntry;
    std::string Codes;
  };
  const Case cases[] = {
      {u"ab_c", mmAnywhere, false, "ab_c;AB_C 2;"},  // "_" is literal, letter case ignored
      {u"100%", mmAnywhere, false, "AB_C 2;"},       // "%" is literal
      {u"x*y", mmAnywhere, false, "k%;"},            // so is the engine's "*"
      {u"b", mmBeginning, false, ""},
      {u"ab", mmBeginning, false, "ab_c;abxc;AB_C 2;"},
      {u"a%c", mmAnywhere, true, "ab_c;abxc;"},  // free entry: its own wildcards, nothing added
      {u"", mmAnywhere, false, "ab_c;abxc;AB_C 2;zz;k%;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Pattern));
    TKyDataProviderOpenParams params = Request(c.Pattern);
    params.Filter.MatchMode = c.MatchMode;
    params.IsFreeEntry = c.FreeEntry;
    Provider.Open(params);
    EXPECT_EQ(Codes(), c.Codes);
  }
  // The host's own position and rows are untouched.
  EXPECT_EQ(Host.RecordCount(), 5);
}

TEST_F(HostDataSetTest, KeySearches) {
  Provider.Open(Request(u"zz", smDistinctOnly));
  EXPECT_EQ(Provider.GetRecordCount(), 1);
  EXPECT_EQ(Provider.GetRecNo(), 1);
  Provider.Open(Request(u"none", smDistinctOnly));
  EXPECT_EQ(Provider.GetRecNo(), 0);
  EXPECT_EQ(Provider.DataSet().DistinctRecNo, -1);
  Provider.Open(Request(u"zz", smDistinctWithAll));
  EXPECT_EQ(Provider.GetRecordCount(), 5);
  EXPECT_EQ(Provider.GetRecNo(), 4);  // the key row is current
  EXPECT_EQ(StringToUtf8(VarToStr(Provider.GetResultValue(0))), "zz");
}

TEST_F(HostDataSetTest, TheDisplayValueIsBuiltInOnePass) {
  TKyDataProviderOpenParams params = Request(u"");
  params.DataSourceInfo.DisplayValue = u"[acName] - [acCity] ([acCode])";
  Provider.Open(params);
  // A value that holds a token is not read again as one.
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(1)), "Slabo [acCode] - Kranj (ab_c)");
  // A null field shows its column's null text.
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(2)), "Dobro - (ni kraja) (abxc)");
  params.DataSourceInfo.DisplayValue = u"";  // the first search field
  Provider.Open(params);
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(3)), "AB_C 2");
}

TEST_F(HostDataSetTest, AClosedProviderAndItsErrors) {
  EXPECT_EQ(Provider.GetRecordCount(), -1);
  EXPECT_EQ(ExceptionMessage([&] { Provider.GetDisplayValue(1); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ExceptionMessage([&] { Provider.SetRecNo(1); }), "Cannot perform this operation on a closed dataset");
  Provider.Open(Request(u"nothing like it"));
  EXPECT_EQ(Provider.GetRecordCount(), 0);
  EXPECT_EQ(ExceptionMessage([&] { Provider.GetResultValue(0); }), "Ni aktivnega zapisa.");
  // Keeping a record beyond the rows is refused, not asserted.
  Provider.Open(Request(u""));
  EXPECT_EQ(ExceptionMessage([&] { Provider.Hibernate(9); }), "Invalid record bookmark.");
}

}  // namespace
