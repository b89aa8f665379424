// The data provider over a host's in-memory table (no database, no thread):
// the pattern filtered by the table engine with its own escapes, key
// searches, the display value built in one pass, the closed state, and
// every kind of a host's field keeping its values in the lookup's table; a
// result's rows stored through the row sink as the fields would store them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// A search of a host's table by its code, for at most 10 rows.
TKyDataProviderOpenParams HostRequest(TDataSet& host, const String& searchFields, const String& pattern,
                                      TKySearchMode mode) {
  TKyDataProviderOpenParams params;
  params.DataSourceInfo.Name = "Codes";
  params.DataSourceInfo.Source = dsDataSet;
  params.DataSourceInfo.DataSet = &host;
  params.DataSourceInfo.SearchFields = searchFields;
  params.DataSourceInfo.ResultField = u"acCode";
  params.Filter.Pattern = Variant(pattern);
  params.Filter.SearchMode = mode;
  params.ReturnRows = 10;
  return params;
}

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
    TKyDataProviderOpenParams params = HostRequest(Host, u"acCode|acName", pattern, mode);
    params.DataSourceInfo.Columns.FieldNames = u"acCode|acCity|anPrice";
    params.DataSourceInfo.Columns.NullValues = u"|(ni kraja)";
    params.DataSourceInfo.Columns.DisplayFormats = u"||#,##0.00";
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

using TKyRow = std::vector<Variant>;

// The field road a row's values are measured against: an append, each
// value set by its field, a post; a text cut to its field as the lookup
// cuts its rows (never inside a surrogate pair).
void AppendByFields(TDataSet& table, const TKyRow& row) {
  table.Append();
  const Integer count = std::min<Integer>(table.FieldCount(), static_cast<Integer>(row.size()));
  for (Integer i = 0; i < count; ++i) {
    const Variant& value = row[static_cast<size_t>(i)];
    if (value.IsNull() || value.IsEmpty()) continue;
    TField* field = table.Fields()[i];
    const String* text = value.StringValue();
    const size_t size = static_cast<size_t>(field->Size());
    if (text != nullptr && (field->DataType() == ftString || field->DataType() == ftWideString) && text->size() > size) {
      size_t length = size;
      if (length > 0 && (*text)[length - 1] >= 0xD800 && (*text)[length - 1] <= 0xDBFF) --length;
      field->SetValue(Variant(text->substr(0, length)));
    } else {
      field->SetValue(value);
    }
  }
  table.Post();
}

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
  for (const TKyRow& row : rows) AppendByFields(byField, row);
  // Each value by its kind, as the open reads a cursor's rows.
  TKyStagedPage byValue;
  for (const TKyRow& row : rows) {
    byValue.BeginRow();
    for (size_t c = 0; c < row.size(); ++c) PutOdbcValue(byValue, c, row[c]);
    byValue.EndRow();
  }
  bySink.AddRecords(byValue, 0, byValue.RowCount());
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


namespace {

// A value as its kind's code and its exact text: doubles to 17 digits, a
// currency as its scaled integer, bytes in hex, a long text as its start
// and its length.
std::string Describe(const Variant& value) {
  char text[96];
  std::snprintf(text, sizeof text, "%04x:", value.VarType());
  std::string out = text;
  const Word type = value.VarType();
  if (value.IsNull()) return out + "null";
  if (const std::vector<Byte>* bytes = value.ByteArray()) {
    for (Byte b : *bytes) {
      std::snprintf(text, sizeof text, "%02x", b);
      out += text;
    }
    return out;
  }
  if (type == varDouble || type == varSingle || type == varDate) {
    std::snprintf(text, sizeof text, "%.17g", value.AsDouble());
    return out + text;
  }
  if (type == varCurrency) return out + "c" + std::to_string(value.AsCurrency().Scaled());
  if (type == varFMTBcd) return out + StringToUtf8(BcdToStr(value.AsBcd()));
  if (type == varSQLTimeStamp) {
    const TSQLTimeStamp t = value.AsSQLTimeStamp();
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%03u", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second, t.Fractions);
    return out + text;
  }
  const String shown = VarToStr(value);
  if (shown.size() > 40) return out + StringToUtf8(shown.substr(0, 8)) + "...(" + std::to_string(shown.size()) + ")";
  return out + StringToUtf8(shown);
}

// A host dataset's rows reach the lookup's table through the store's row
// sink value by value, in each search mode: every kind of field a host
// table holds keeps its value exactly (a currency's four decimals in a BCD
// field, a single's bits, booleans, time stamps to the millisecond, bytes),
// a null stays null and an empty text empty; a memo or a long text is cut to
// the lookup's 4000 characters (never inside a surrogate pair), an 8-bit
// memo too, where it failed the open.
TEST(HostDataSetRowsTest, EveryFieldKindKeepsItsValueInEachSearchMode) {
  struct Column {
    const char16_t* Name;
    TFieldType Type;
    Integer Size;
    Variant Values[3];
    std::string Expected[3];
  };
  const Variant null = Variant::Null();
  const String pair = String(3999, u'm') + u"\U0001F600x";
  const Column columns[] = {
      {u"acCode", ftWideString, 10, {Variant(u"k1"), Variant(u"k2"), Variant(u"k3")}, {"0102:k1", "0102:k2", "0102:k3"}},
      {u"acStr", ftString, 6, {Variant(u"abc"), Variant(u""), null}, {"0100:abc", "0100:", "0001:null"}},
      {u"anSmall", ftSmallint, 0, {Variant(short(-300)), null, Variant(short(32767))},
       {"0003:-300", "0001:null", "0003:32767"}},
      {u"anInt", ftInteger, 0, {Variant(123456), null, Variant(-2147483647 - 1)},
       {"0003:123456", "0001:null", "0003:-2147483648"}},
      {u"anWord", ftWord, 0, {Variant((unsigned short)65000), null, null}, {"0003:65000", "0001:null", "0001:null"}},
      {u"anShort", ftShortint, 0, {Variant((signed char)-7), null, null}, {"0003:-7", "0001:null", "0001:null"}},
      {u"anByte", ftByte, 0, {Variant((unsigned char)200), null, null}, {"0003:200", "0001:null", "0001:null"}},
      {u"anLong", ftLongWord, 0, {Variant(4000000000u), null, Variant(0u)}, {"0013:4000000000", "0001:null", "0013:0"}},
      {u"anBig", ftLargeint, 0, {Variant((long long)1 << 50), null, Variant(-9223372036854775807LL)},
       {"0014:1125899906842624", "0001:null", "0014:-9223372036854775807"}},
      {u"abFlag", ftBoolean, 0, {Variant(true), Variant(false), null}, {"000b:True", "000b:False", "0001:null"}},
      {u"anFloat", ftFloat, 0, {Variant(0.1), null, Variant(-2.0e-300)},
       {"0005:0.10000000000000001", "0001:null", "0005:-2.0000000000000001e-300"}},
      {u"anSingle", ftSingle, 0, {Variant(0.1f), null, Variant(3.4e38f)},
       {"0004:0.10000000149011612", "0001:null", "0004:3.3999999521443642e+38"}},
      {u"anExt", ftExtended, 0, {Variant(1.0 / 3), null, null},
       {"0005:0.33333333333333331", "0001:null", "0001:null"}},
      {u"anCur", ftCurrency, 0,
       {Variant(Currency::FromScaled(12345)), null, Variant(Currency::FromScaled(1))},
       {"0005:1.2344999999999999", "0001:null", "0005:0.0001"}},
      {u"anBcd", ftBCD, 4, {Variant(StrToBcd(u"12.3456")), null, Variant(StrToBcd(u"-0.0001"))},
       {"0006:c123456", "0001:null", "0006:c-1"}},
      {u"anFmt", ftFMTBcd, 4, {Variant(StrToBcd(u"-98765.4321")), null, null},
       {"0110:-98765.4321", "0001:null", "0001:null"}},
      {u"adDate", ftDate, 0, {Variant::FromDateTime(45292), null, null}, {"0007:45292", "0001:null", "0001:null"}},
      {u"adTime", ftTime, 0, {Variant::FromDateTime(0.75), null, null}, {"0007:0.75", "0001:null", "0001:null"}},
      {u"adStamp", ftDateTime, 0, {Variant::FromDateTime(45292.5), null, Variant::FromDateTime(45351.999988425923)},
       {"0007:45292.5", "0001:null", "0007:45351.999988425923"}},
      {u"adTS", ftTimeStamp, 0, {Variant(TSQLTimeStamp{2024, 2, 29, 6, 0, 0, 0}), null, Variant(TSQLTimeStamp{2024, 2, 29, 23, 59, 59, 999})},
       {"0111:2024-02-29 06:00:00.000", "0001:null", "0111:2024-02-29 23:59:59.999"}},
      {u"acMemo", ftMemo, 0, {Variant(u"memo text"), Variant(u""), Variant(String(4100, u'w'))},
       {"0102:memo text", "0001:null", "0102:wwwwwwww...(4000)"}},
      {u"acWMemo", ftWideMemo, 0, {Variant(u"široki \U0001F600"), Variant(u""), Variant(pair)},
       {"0102:široki \U0001F600", "0001:null", "0102:mmmmmmmm...(3999)"}},
      {u"abBytes", ftBytes, 4, {Variant(std::vector<Byte>{1, 2, 3, 4}), null, null},
       {"2011:01020304", "0001:null", "0001:null"}},
      {u"abVar", ftVarBytes, 6, {Variant(std::vector<Byte>{9, 0, 8}), null, null},
       {"2011:090008", "0001:null", "0001:null"}},
      {u"agGuid", ftGuid, 38, {Variant(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), null, null},
       {"0100:{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "0001:null", "0001:null"}},
  };
  TVirtualTable host(nullptr);
  for (const Column& column : columns) host.AddField(column.Name, column.Type, column.Size);
  host.Open();
  for (int r = 0; r < 3; ++r) {
    host.Append();
    for (const Column& column : columns)
      if (!column.Values[r].IsNull()) host.FieldByName(column.Name)->SetValue(column.Values[r]);
    host.Post();
  }
  // A row the full text search's filter leaves out.
  host.Append();
  host.FieldByName(u"acCode")->SetAsString(u"x9");
  host.Post();

  struct Mode {
    TKySearchMode SearchMode;
    const char16_t* Pattern;
    std::vector<int> Rows;  // the host rows the table holds, in order
    Integer RecNo;
  };
  const Mode modes[] = {
      {smFullTextSearch, u"k", {0, 1, 2}, 1},
      {smDistinctWithAll, u"k2", {0, 1, 2, 3}, 2},
      {smDistinctOnly, u"k3", {2}, 1},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode.SearchMode));
    TQueueMailbox mailbox;
    TKyDataProvider provider(nullptr, &mailbox);
    provider.Open(HostRequest(host, u"acCode", mode.Pattern, mode.SearchMode));
    ASSERT_EQ(provider.GetRecordCount(), static_cast<Int64>(mode.Rows.size()));
    EXPECT_EQ(provider.GetRecNo(), mode.RecNo);
    TDataSet& table = *provider.GetMemoryDataSet();
    for (size_t r = 0; r < mode.Rows.size(); ++r) {
      table.SetRecNo(static_cast<Integer>(r + 1));
      if (mode.Rows[r] == 3) {
        EXPECT_EQ(Describe(table.FieldByName(u"acCode")->Value()), "0102:x9");
        continue;
      }
      for (const Column& column : columns) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1 << " " << StringToUtf8(column.Name));
        EXPECT_EQ(Describe(table.FieldByName(column.Name)->Value()), column.Expected[mode.Rows[r]]);
      }
    }
  }
  // The host's own rows and position are untouched.
  EXPECT_EQ(host.RecordCount(), 4);
}

}  // namespace
