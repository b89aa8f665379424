// The statement helper's dataset utilities on an in-memory table.
#include <gtest/gtest.h>

#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksSQL.h"
#include "table/VirtualTable.h"

namespace sql_dataset_test {

namespace {

// Converts to UTF-8 so that gtest can print the values when they differ.
std::string U8(StringView s) { return StringToUtf8(s); }

// A table with one posted row: Id 7, a name with an apostrophe for the quote-doubling checks, a
// price, and a Note memo left Null.
struct TTable {
  TVirtualTable Table;
  TTable() {
    Table.AddField(u"Id", ftInteger);
    // Text field with a length of 30.
    Table.AddField(u"Full Name", ftString, 30);
    Table.AddField(u"Price", ftFloat);
    Table.AddField(u"Note", ftMemo);
    // The table must be open before Append; Post then returns it to browse state on the new row.
    Table.Open();
    Table.Append();
    Table.FieldByName(u"Id")->SetAsInteger(7);
    Table.FieldByName(u"Full Name")->SetAsString(u"O'Brien");
    Table.FieldByName(u"Price")->SetAsFloat(2.5);
    Table.Post();
  }
};

// DatasetEdit and DatasetPost return true only when they actually change the state.
TEST(KsSQLDataset, EditAndPostOnlyWhenTheyApply) {
  TTable t;
  // In browse state there is nothing to post, so false is returned and the table stays as it is.
  EXPECT_FALSE(TksSQL::DatasetPost(t.Table));  // browsing: nothing to post
  EXPECT_TRUE(TksSQL::DatasetEdit(t.Table));
  EXPECT_EQ(t.Table.State(), dsEdit);
  // Already in edit state, so nothing changes and the result is false.
  EXPECT_FALSE(TksSQL::DatasetEdit(t.Table));
  t.Table.FieldByName(u"Id")->SetAsInteger(8);
  // The pending change is posted: true, back in browse state, and the new Id is kept.
  EXPECT_TRUE(TksSQL::DatasetPost(t.Table));
  EXPECT_EQ(t.Table.State(), dsBrowse);
  EXPECT_EQ(t.Table.FieldByName(u"Id")->AsInteger(), 8);
  t.Table.Append();
  // An inserted record is not switched to edit; the state stays dsInsert and the result is false.
  EXPECT_FALSE(TksSQL::DatasetEdit(t.Table));  // inserting stays inserting
  EXPECT_EQ(t.Table.State(), dsInsert);
}

TEST(KsSQLDataset, NamesAndValuesAsDelimitedText) {
  TTable t;
  // A quote character of '\0' selects the double quote, and only the name with a blank is quoted.
  EXPECT_EQ(U8(TksSQL::DatasetFieldNames(t.Table, u';', u'\0')), "Id;\"Full Name\";Price;Note");
  // A given quote character, here '|', is used instead of the double quote.
  EXPECT_EQ(U8(TksSQL::DatasetFieldNames(t.Table, u',', u'|')), "Id,|Full Name|,Price,Note");
  // Numbers bare (in the process's locale), text quoted with its quote
  // doubled, Null as an empty text.
  const std::string price = "Price=" + U8(FloatToStr(2.5));
  // The whole Full Name pair is quoted because it holds a blank, the apostrophe in O'Brien is
  // doubled, and the Null memo gives ''.
  EXPECT_EQ(U8(TksSQL::DatasetFieldsAndValuesToText(t.Table, u"", u';', u'\0')),
            "Id=7;\"Full Name='O''Brien'\";" + price + ";Note=''");
  // Blanks separate the wanted names too; their order is the dataset's.
  EXPECT_EQ(U8(TksSQL::DatasetFieldsAndValuesToText(t.Table, u"Price Id", u';', u'\0')), "Id=7;" + price);
  // No field matches the wanted names, so the result is an empty text.
  EXPECT_EQ(U8(TksSQL::DatasetFieldsAndValuesToText(t.Table, u"Missing", u';', u'\0')), "");

  // Starts with stale content to show that a call finding nothing clears the output.
  String missing = u"stale";
  // "id" matches the field Id without regard to case, so nothing is missing, the result is false
  // and the output is emptied.
  EXPECT_FALSE(TksSQL::DatasetFindMissingFields(t.Table, u"id;Full Name", u';', missing));
  EXPECT_EQ(U8(missing), "");
  // Names are split only at ';', so "Full" and "Name" are looked up separately and both fail;
  // missing names keep their given order.
  EXPECT_TRUE(TksSQL::DatasetFindMissingFields(t.Table, u"Code;Price;Full;Name", u';', missing));
  EXPECT_EQ(U8(missing), "Code;Full;Name");
}

// IsFieldModified compares a field's current value with its value before editing, not with whether
// a setter was called.
TEST(KsSQLDataset, ModifiedFields) {
  TTable t;
  t.Table.Edit();
  TField& id = *t.Table.FieldByName(u"Id");
  TField& price = *t.Table.FieldByName(u"Price");
  TField& note = *t.Table.FieldByName(u"Note");
  id.SetAsInteger(9);
  // Setting the same 2.5 again counts as unchanged.
  price.SetAsFloat(2.5);  // the same value again
  EXPECT_TRUE(TksSQL::IsFieldModified(id));
  EXPECT_FALSE(TksSQL::IsFieldModified(price));
  EXPECT_FALSE(TksSQL::IsFieldModified(note));  // Null before and after
  note.SetAsString(u"memo");
  EXPECT_TRUE(TksSQL::IsFieldModified(note));
  // Cancel drops the edits; Append starts a new record whose memo is Null.
  t.Table.Cancel();
  t.Table.Append();
  // On a new record a field is unchanged until it gets a value.
  EXPECT_FALSE(TksSQL::IsFieldModified(*t.Table.FieldByName(u"Note")));
  t.Table.FieldByName(u"Note")->SetAsString(u"x");
  EXPECT_TRUE(TksSQL::IsFieldModified(*t.Table.FieldByName(u"Note")));
}

// An empty Variant and Null both map to ftString; Int64 and Byte map to ftInteger, Word to ftWord,
// and the single float to ftFloat.
TEST(KsSQLDataset, FieldTypeOfAVariant) {
  const std::pair<Variant, TFieldType> cases[] = {
      {Variant(), ftString},           {Variant::Null(), ftString},          {Variant(u"x"), ftString},
      {Variant(short{1}), ftSmallint}, {Variant(1), ftInteger},              {Variant(Int64{1}), ftInteger},
      {Variant(Byte{1}), ftInteger},   {Variant(Word{1}), ftWord},           {Variant(1.5), ftFloat},
      {Variant(1.5f), ftFloat},        {Variant(Currency()), ftCurrency},    {Variant(true), ftBoolean},          {Variant::FromDateTime(1.0), ftDateTime}};
  // VarType is printed on failure so the failing case can be identified.
  for (const auto& [value, type] : cases) EXPECT_EQ(TksSQL::DataType(value), type) << value.VarType();
}

}  // namespace

}  // namespace sql_dataset_test
