// The data provider over a host's in-memory table (no database, no thread):
// the pattern filtered by the table engine with its own escapes, key
// searches, the display value built in one pass, and the closed state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataProvider.h"
#include "ksLookup/core/KyStagedPage.h"
#include "platform/db/Field.h"
#include "platform/rtl/Bcd.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"
#include "tests/support/fixed_formats.h"

namespace {

class HostDataSetTest : public testing::Test {
 protected:
  void SetUp() override {
    Host.AddField(u"acCode", ftWideString, 20);
    Host.AddField(u"acName", ftWideString, 40);
    Host.AddField(u"acCity", ftWideString, 40);
    Host.AddField(u"anPrice", ftFloat);
    Host.Open();
    const char16_t* rows[][3] = {
        {u"ab_c", u"Slabo [acCode]", u"Kranj"}, {u"abxc", u"Dobro", nullptr}, {u"AB_C 2", u"Zelo 100%", u"Bled"},
        {u"zz", u"Nič", u"Celje"},              {u"k%", u"x*y", u"Ptuj"},
    };
    for (const auto& row : rows) {
      Host.Append();
      for (int i = 0; i < 3; ++i)
        if (row[i] != nullptr) Host.Fields()[i]->SetAsString(row[i]);
      Host.Fields()[3]->SetValue(Variant(1234.5));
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
    params.DataSourceInfo.Columns.FieldNames = u"acCode|acCity|anPrice";
    params.DataSourceInfo.Columns.NullValues = u"|(ni kraja)";
    params.DataSourceInfo.Columns.DisplayFormats = u"||#,##0.00";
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
  FixedFormats slovene;
  TKyDataProviderOpenParams params = Request(u"");
  params.DataSourceInfo.DisplayValue = u"[acName] - [acCity] ([acCode])";
  Provider.Open(params);
  // A value that holds a token is not read again as one.
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(1)), "Slabo [acCode] - Kranj (ab_c)");
  // A null field shows its column's null text.
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(2)), "Dobro - (ni kraja) (abxc)");
  // A number shows in its column's display format.
  params.DataSourceInfo.DisplayValue = u"[acCode]: [anPrice]";
  Provider.Open(params);
  EXPECT_EQ(StringToUtf8(Provider.GetDisplayValue(4)), "zz: 1.234,50");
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

namespace data_provider_test {

// Hands a row to a sink as a driver does: an ASCII text as its bytes where
// the sink takes them so, every other value by its kind.
void PutAsDriver(TOdbcRowSink& sink, const TKyRow& row) {
  sink.BeginRow();
  for (size_t c = 0; c < row.size(); ++c) {
    const String* text = row[c].StringValue();
    const bool ascii = text != nullptr && std::all_of(text->begin(), text->end(), [](char16_t ch) {
      return ch > 0 && ch < 0x80;
    });
    if (ascii && sink.PutAscii(c, std::string(text->begin(), text->end()))) continue;
    PutOdbcValue(sink, c, row[c]);
  }
  sink.EndRow();
}

// The rows of a result reach the provider's table straight through the
// store's row sink, from the open's rows and from a page the fetch thread
// staged: every kind of value a cursor reads, into every kind of field,
// gives the record the field road gives, long texts cut as the fields cut
// them (also before a surrogate pair's second half).
TEST(MemoryDataSetTest, RowsOfACursorLandAsTheFieldsWouldStoreThem) {
  const std::vector<TKyFieldDef> defs = {
      {u"anKey", ftInteger, 0},      {u"anBig", ftLargeint, 0},  {u"anFloat", ftFloat, 0},
      {u"anDec", ftFMTBcd, 4},       {u"adDate", ftDateTime, 0}, {u"abFlag", ftBoolean, 0},
      {u"acShort", ftString, 5},     {u"acWide", ftWideString, 5}, {u"acMemo", ftWideMemo, 0},
      {u"anText", ftInteger, 0},     {u"acAscii", ftWideString, 6}, {u"anSmall", ftSmallint, 0},
  };
  const String surrogates = String(3999, u'm') + u"\U0001F600";
  const std::vector<TKyRow> rows = {
      {Variant(Int64(7)), Variant(Int64(1) << 40), Variant(2.5), Variant(StrToBcd(u"12.3456")),
       Variant::FromDateTime(45292.75), Variant(Int64(1)), Variant(u"abcdefg"), Variant(u"čšžćđx"),
       Variant(surrogates), Variant(u"42"), Variant(u"plain ascii, cut"), Variant(Int64(-3))},
      {Variant::Null(), Variant(), Variant::Null(), Variant::Null(), Variant::Null(), Variant(Int64(0)),
       Variant(String()), Variant(u"ok"), Variant(String(4001, u'x')), Variant::Null(), Variant(u""),
       Variant(-2.0e-300)},
      // A shorter row leaves the rest null.
      {Variant(Integer(9))},
  };
  TKyMemoryDataSet byField, bySink, byPage;
  byField.InitFields(defs);
  bySink.InitFields(defs);
  byPage.InitFields(defs);
  for (const TKyRow& row : rows) byField.AddRecord(row);
  bySink.AddRecords(rows.data(), rows.size());
  TKyStagedPage page;
  for (const TKyRow& row : rows) PutAsDriver(page, row);
  // A row a failing fetch left unfinished is no row of the page.
  page.BeginRow();
  page.PutInteger(0, 99);
  ASSERT_EQ(page.RowCount(), rows.size());
  // As the provider takes a page: the first row alone, then the rest.
  byPage.AddRecords(page, 0, 1);
  byPage.AddRecords(page, 1, page.RowCount());
  for (TKyMemoryDataSet* loaded : {&bySink, &byPage}) {
    ASSERT_EQ(loaded->RecordCount(), 3);
    for (Integer r = 1; r <= 3; ++r) {
      byField.SetRecNo(r);
      loaded->SetRecNo(r);
      for (Integer f = 0; f < byField.FieldCount(); ++f) {
        SCOPED_TRACE(testing::Message() << (loaded == &byPage ? "page" : "rows") << " row " << r << " "
                                        << StringToUtf8(byField.Fields()[f]->FieldName()));
        const Variant expected = byField.Fields()[f]->Value();
        const Variant actual = loaded->Fields()[f]->Value();
        EXPECT_EQ(expected.IsNull(), actual.IsNull());
        EXPECT_EQ(StringToUtf8(VarToStr(expected)), StringToUtf8(VarToStr(actual)));
      }
    }
    loaded->SetRecNo(1);
    EXPECT_EQ(loaded->FieldByName(u"acMemo")->AsString().size(), 3999u);  // not half of the pair
  }
  // A page cleared for reuse holds nothing, and takes rows anew.
  page.Clear();
  EXPECT_EQ(page.RowCount(), 0u);
  PutAsDriver(page, rows[2]);
  byPage.AddRecords(page, 0, page.RowCount());
  byPage.Last();
  EXPECT_EQ(byPage.RecordCount(), 4);
  EXPECT_EQ(byPage.FieldByName(u"anKey")->AsInteger(), 9);
  EXPECT_TRUE(byPage.FieldByName(u"acWide")->IsNull());
}

}  // namespace data_provider_test
