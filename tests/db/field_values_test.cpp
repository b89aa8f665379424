// Every field class writing its type, storing it in a record and reading it
// back through the As* accessors and the texts, under fixed format settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "tests/db/contract_fixture.h"

namespace {

using namespace std::string_literals;

// One field of each type; the dataset is open with a record being appended.
class FieldValuesTest : public testing::Test {
 protected:
  // The process's settings are saved and the Slovene set is used instead. The expected texts show
  // it as comma decimals, point thousands and day.month.year dates, with EUR set as the currency.
  // TearDown puts the saved copy back.
  void SetUp() override {
    saved = FormatSettings;
    FormatSettings = TFormatSettings::Slovene();
    FormatSettings.CurrencyString = u"EUR";
    struct Def {
      const char16_t* name;
      TFieldType type;
      Integer size;
    };
    // There is one definition per type, with a size where the type takes one. STR holds 5
    // characters and WSTR 3 UTF-16 units, BCD keeps 2 decimals and FMT 3, and BYTES and VARB hold
    // 4 bytes.
    for (const Def& d : std::initializer_list<Def>{
             {u"STR", ftString, 5},        {u"WSTR", ftWideString, 3}, {u"GUID", ftGuid, 38},
             {u"SMALL", ftSmallint, 0},    {u"INT", ftInteger, 0},     {u"WORD", ftWord, 0},
             {u"SHORT", ftShortint, 0},    {u"BYTE", ftByte, 0},       {u"AUTO", ftAutoInc, 0},
             {u"LWORD", ftLongWord, 0},    {u"LARGE", ftLargeint, 0},  {u"FLOAT", ftFloat, 0},
             {u"CURR", ftCurrency, 0},     {u"SINGLE", ftSingle, 0},   {u"EXT", ftExtended, 0},
             {u"BCD", ftBCD, 2},           {u"FMT", ftFMTBcd, 3},      {u"BOOL", ftBoolean, 0},
             {u"DT", ftDateTime, 0},       {u"DATE", ftDate, 0},       {u"TIME", ftTime, 0},
             {u"TS", ftTimeStamp, 0},      {u"TSO", ftTimeStampOffset, 0}, {u"BYTES", ftBytes, 4},
             {u"VARB", ftVarBytes, 4},     {u"BLOB", ftBlob, 0},       {u"MEMO", ftMemo, 0},
             {u"WMEMO", ftWideMemo, 0},    {u"GRAPH", ftGraphic, 0},   {u"VAR", ftVariant, 0}}) {
      ds.FieldDefs().Add(d.name, d.type, d.size);
    }
    // With 8 digits and 3 of them decimals, FMT has room for 5 integer digits. 12345,6789 fits,
    // rounded to 12345,679, while 123456 overflows.
    ds.FieldDefs().Find(u"FMT")->SetPrecision(8);
    ds.Open();
    // Every test starts in append mode on a fresh record whose fields are all null.
    ds.Append();
  }
  void TearDown() override { FormatSettings = saved; }

  // FieldByName throws for an unknown name, so a mistyped name fails the test at once.
  TField* F(const char16_t* name) { return ds.FieldByName(name); }
  // Stores the record and reads it back into the active buffer.
  void Store() {
    // Every case is checked after this round trip, so a value that lived only in the edit buffer
    // would fail its checks.
    ds.Post();
    ds.Last();
  }

  TFormatSettings saved;
  TTestDataSet ds;
};

TEST_F(FieldValuesTest, DefaultClassesAndLayout) {
  struct Expect {
    const char16_t* field;
    const char* className;
    Integer dataSize;
    TAlignment alignment;
  };
  // DataSize is the space a field takes in the record. A string of size 5 takes 6, a wide string
  // of 3 units takes 8, and var-bytes of 4 take 6. Blob classes take 0, and IsBlob is checked to
  // agree with that. Numbers are right-aligned and every other class left-aligned.
  for (const Expect& e : std::initializer_list<Expect>{
           {u"STR", "TStringField", 6, taLeftJustify},        {u"WSTR", "TWideStringField", 8, taLeftJustify},
           {u"GUID", "TGuidField", 39, taLeftJustify},        {u"SMALL", "TSmallintField", 2, taRightJustify},
           {u"INT", "TIntegerField", 4, taRightJustify},      {u"WORD", "TWordField", 2, taRightJustify},
           {u"SHORT", "TShortintField", 2, taRightJustify},   {u"BYTE", "TByteField", 2, taRightJustify},
           {u"AUTO", "TAutoIncField", 4, taRightJustify},     {u"LWORD", "TLongWordField", 4, taRightJustify},
           {u"LARGE", "TLargeintField", 8, taRightJustify},   {u"FLOAT", "TFloatField", 8, taRightJustify},
           {u"CURR", "TCurrencyField", 8, taRightJustify},    {u"SINGLE", "TSingleField", 4, taRightJustify},
           {u"EXT", "TExtendedField", 8, taRightJustify},     {u"BCD", "TBCDField", 34, taRightJustify},
           {u"FMT", "TFMTBCDField", 34, taRightJustify},      {u"BOOL", "TBooleanField", 2, taLeftJustify},
           {u"DT", "TDateTimeField", 8, taLeftJustify},       {u"DATE", "TDateField", 4, taLeftJustify},
           {u"TIME", "TTimeField", 4, taLeftJustify},         {u"TS", "TSQLTimeStampField", 16, taLeftJustify},
           {u"TSO", "TSQLTimeStampOffsetField", 20, taLeftJustify}, {u"BYTES", "TBytesField", 4, taLeftJustify},
           {u"VARB", "TVarBytesField", 6, taLeftJustify},     {u"BLOB", "TBlobField", 0, taLeftJustify},
           {u"MEMO", "TMemoField", 0, taLeftJustify},         {u"WMEMO", "TWideMemoField", 0, taLeftJustify},
           {u"GRAPH", "TGraphicField", 0, taLeftJustify},     {u"VAR", "TVariantField", sizeof(Variant), taLeftJustify}}) {
    SCOPED_TRACE(StringToUtf8(e.field));
    TField* field = F(e.field);
    EXPECT_STREQ(field->ClassName(), e.className);
    EXPECT_EQ(field->DataSize(), e.dataSize);
    EXPECT_EQ(field->Alignment(), e.alignment);
    // Each default field keeps its definition's data type.
    EXPECT_EQ(field->DataType(), ds.FieldDefs().Find(e.field)->DataType());
    EXPECT_EQ(field->IsBlob(), field->DataSize() == 0);
  }
  // Neither type has a default class, which is the same case that makes Open refuse a cursor
  // definition.
  EXPECT_EQ(DefaultFieldClass(ftCursor), nullptr);
  EXPECT_EQ(DefaultFieldClass(ftDATimeStampOffset), nullptr);
}

// A value written one way and read back after the record was stored.
struct Case {
  const char16_t* field;
  std::function<void(TField*)> write;
  // These are the expected AsString, DisplayText and Text after the store. check, when set, runs
  // further reads on the stored field.
  String asString;
  String displayText;
  String text;
  std::function<void(TField*)> check = nullptr;
};

TEST_F(FieldValuesTest, ValuesRoundTripThroughTheRecord) {
  // The value carries a time of day. The DATE case can then show the time dropped, and the TIME
  // case the date.
  TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  std::vector<Case> cases = {
      {u"STR", [](TField* f) { f->SetAsString(u"\u017Diga"); }, u"\u017Diga", u"\u017Diga", u"\u017Diga",
       [](TField* f) { EXPECT_EQ(f->AsAnsiString(), "\x8Eiga"); }},
      // A text as long as the field fits whole.
      {u"STR", [](TField* f) { f->SetAsString(u"abcde"); }, u"abcde", u"abcde", u"abcde"},
      {u"STR", [](TField* f) { f->SetAsInteger(-42); }, u"-42", u"-42", u"-42",
       [](TField* f) { EXPECT_EQ(f->AsInteger(), -42); }},
      {u"STR", [](TField* f) { f->SetAsBoolean(true); }, u"T", u"T", u"T",
       [](TField* f) { EXPECT_TRUE(f->AsBoolean()); }},
      {u"STR", [](TField* f) { f->SetAsString(u"2,5"); }, u"2,5", u"2,5", u"2,5",
       [](TField* f) { EXPECT_EQ(f->AsFloat(), 2.5); }},
      {u"WSTR", [](TField* f) { f->SetAsString(u"\u65E5\u672C"); }, u"\u65E5\u672C", u"\u65E5\u672C", u"\u65E5\u672C",
       [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varUString); }},
      {u"WSTR", [](TField* f) { f->SetAsString(u"a\U0001F600"); }, u"a\U0001F600", u"a\U0001F600", u"a\U0001F600"},
      {u"GUID", [](TField* f) { f->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"); },
       u"{01234567-89AB-CDEF-0123-456789ABCDEF}", u"{01234567-89AB-CDEF-0123-456789ABCDEF}",
       u"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {u"SMALL", [](TField* f) { f->SetAsInteger(-32768); }, u"-32768", u"-32768", u"-32768"},
      {u"INT", [](TField* f) { f->SetAsString(u"1234567"); }, u"1234567", u"1234567", u"1234567",
       [](TField* f) {
         // The integer widens exactly to 64-bit and floating values, and its variant stays
         // varInteger.
         EXPECT_EQ(f->AsLargeInt(), 1234567);
         EXPECT_EQ(f->AsFloat(), 1234567.0);
         EXPECT_EQ(f->AsVariant().VarType(), varInteger);
       }},
      {u"INT", [](TField* f) { f->SetAsFloat(2.5); }, u"2", u"2", u"2"},
      {u"INT", [](TField* f) { f->SetAsVariant(Variant(u"17")); }, u"17", u"17", u"17"},
      {u"WORD", [](TField* f) { f->SetAsInteger(65535); }, u"65535", u"65535", u"65535"},
      {u"SHORT", [](TField* f) { f->SetAsInteger(-128); }, u"-128", u"-128", u"-128"},
      {u"BYTE", [](TField* f) { f->SetAsInteger(255); }, u"255", u"255", u"255"},
      {u"AUTO", [](TField* f) { f->SetAsInteger(7); }, u"7", u"7", u"7"},
      {u"LWORD", [](TField* f) { f->SetAsLargeInt(4000000000); }, u"4000000000", u"4000000000", u"4000000000",
       [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varLongWord); }},
      {u"LARGE", [](TField* f) { f->SetAsString(u"9007199254740993"); }, u"9007199254740993", u"9007199254740993",
       u"9007199254740993", [](TField* f) { EXPECT_EQ(f->AsLargeInt(), 9007199254740993); }},
      {u"FLOAT", [](TField* f) { f->SetAsFloat(1234.5); }, u"1234,5", u"1234,5", u"1234,5",
       [](TField* f) {
         EXPECT_EQ(f->AsInteger(), 1234);  // ties to even
         // Currency holds four decimals as a scaled integer, so 1234.5 is 12345000
         // ten-thousandths.
         EXPECT_EQ(f->AsCurrency(), Currency::FromScaled(12345000));
       }},
      {u"FLOAT", [](TField* f) { f->SetAsString(u"-0,125"); }, u"-0,125", u"-0,125", u"-0,125"},
      {u"CURR", [](TField* f) { f->SetAsFloat(1234.5); }, u"1234,5", u"1.234,50 EUR", u"1234,50"},
      {u"SINGLE", [](TField* f) { f->SetAsFloat(0.1); }, u"0,1", u"0,1", u"0,1",
       [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varSingle); }},
      {u"EXT", [](TField* f) { f->SetAsFloat(1e100); }, u"1E100", u"1E100", u"1E100"},
      // Two decimals kept, rounded half away from zero.
      {u"BCD", [](TField* f) { f->SetAsCurrency(Currency::FromScaled(123456)); }, u"12,35", u"12,35", u"12,35",
       [](TField* f) {
         // 123456 ten-thousandths is 12.3456. Kept to two decimals it reads back as 12.35, or
         // 123500 scaled. BcdToStr writes a point whatever the format settings say.
         EXPECT_EQ(f->AsCurrency(), Currency::FromScaled(123500));
         EXPECT_EQ(BcdToStr(f->AsBCD()), u"12.35");
         EXPECT_EQ(f->AsVariant().VarType(), varCurrency);
       }},
      {u"BCD", [](TField* f) { f->SetAsString(u"-7,5"); }, u"-7,5", u"-7,5", u"-7,5"},
      // Precision 8, three decimals.
      {u"FMT", [](TField* f) { f->SetAsString(u"12345,6789"); }, u"12345,679", u"12345,679", u"12345,679",
       [](TField* f) {
         // The value was rounded to 12345.679 on write. AsInteger rounds it to 12346 rather than
         // cutting it to 12345.
         EXPECT_EQ(f->AsVariant().VarType(), varFMTBcd);
         EXPECT_EQ(f->AsInteger(), 12346);
       }},
      {u"BOOL", [](TField* f) { f->SetAsBoolean(true); }, u"True", u"True", u"True",
       [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varBoolean); }},
      {u"BOOL", [](TField* f) { f->SetAsString(u"f"); }, u"False", u"False", u"False"},
      {u"DT", [when](TField* f) { f->SetAsDateTime(when); }, u"5.3.2024 14:07:09", u"5.3.2024 14:07:09",
       u"5.3.2024 14:07:09", [when](TField* f) {
         // A date-time field keeps the whole moment exactly.
         EXPECT_EQ(f->AsDateTime(), when);
         EXPECT_EQ(f->AsVariant().VarType(), varDate);
       }},
      {u"DT", [](TField* f) { f->SetAsString(u"6.4.2023"); }, u"6.4.2023", u"6.4.2023", u"6.4.2023"},
      // A date keeps no time, a time no date.
      {u"DATE", [when](TField* f) { f->SetAsDateTime(when); }, u"5.3.2024", u"5.3.2024", u"5.3.2024",
       [when](TField* f) { EXPECT_EQ(f->AsDateTime(), DateOf(when)); }},
      {u"TIME", [when](TField* f) { f->SetAsDateTime(when); }, u"14:07:09", u"14:07:09", u"14:07:09",
       [when](TField* f) { EXPECT_NEAR(f->AsDateTime(), TimeOf(when), 1e-9); }},
      {u"TS", [](TField* f) { f->SetAsSQLTimeStamp(TSQLTimeStamp{2024, 3, 5, 14, 7, 9, 250}); },
       u"5.3.2024 14:07:09", u"5.3.2024 14:07:09", u"5.3.2024 14:07:09", [](TField* f) {
         // The fraction 250 is kept even though the texts show only whole seconds.
         EXPECT_EQ(f->AsSQLTimeStamp().Fractions, 250u);
         EXPECT_EQ(f->AsVariant().VarType(), varSQLTimeStamp);
       }},
      {u"TSO", [](TField* f) { f->SetAsSQLTimeStampOffset(TSQLTimeStampOffset{2024, 3, 5, 14, 7, 9, 0, -5, 30}); },
       u"5.3.2024 14:07:09 -05:30", u"5.3.2024 14:07:09 -05:30", u"5.3.2024 14:07:09 -05:30",
       [](TField* f) { EXPECT_EQ(f->AsSQLTimeStampOffset().TimeZoneHour, -5); }},
      // Bytes are padded, var-bytes cut; their texts show the class.
      {u"BYTES", [](TField* f) { f->SetAsBytes({1, 2}); }, u"\x01\x02\0\0"s, u"(BYTES)", u"(BYTES)",
       [](TField* f) { EXPECT_EQ(f->AsBytes(), (std::vector<Byte>{1, 2, 0, 0})); }},
      {u"VARB", [](TField* f) { f->SetAsBytes({1, 2, 3, 4, 5}); }, u"\x01\x02\x03\x04", u"(VARBYTES)",
       u"(VARBYTES)", [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varByteArray); }},
      {u"BLOB", [](TField* f) { f->SetAsString(u"\u010D\0x"s); }, u"\u010D\0x"s, u"(BLOB)", u"(BLOB)",
       [](TField* f) { EXPECT_EQ(f->AsBytes(), (std::vector<Byte>{0xE8, 0, 'x'})); }},
      {u"MEMO", [](TField* f) { f->SetAsString(u"line\r\nline"); }, u"line\r\nline", u"(MEMO)", u"(MEMO)",
       [](TField* f) { EXPECT_EQ(f->AsVariant().VarType(), varString); }},
      {u"WMEMO", [](TField* f) { f->SetAsString(u"\u65E5\U0001F600"); }, u"\u65E5\U0001F600", u"(WIDEMEMO)",
       u"(WIDEMEMO)", [](TField* f) { EXPECT_EQ(f->AsBytes().size(), 6u); }},
      {u"GRAPH", [](TField* f) { f->SetAsBytes({0x89, 'P'}); }, u"\u2030P", u"(GRAPHIC)", u"(GRAPHIC)"},
      {u"VAR", [](TField* f) { f->SetAsVariant(Variant(42)); }, u"42", u"42", u"42",
       [](TField* f) {
         // The variant field keeps the variant's own type, so the integer written reads back as
         // varInteger.
         EXPECT_EQ(f->AsInteger(), 42);
         EXPECT_EQ(f->AsVariant().VarType(), varInteger);
       }},
      {u"VAR", [](TField* f) { f->SetAsString(u"x"); }, u"x", u"x", u"x"},
  };
  // All cases share one dataset. Each writes into a fresh appended record, stores it, checks the
  // reads and appends again, so each case sees only its own value.
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field) + " " + StringToUtf8(c.asString));
    TField* field = F(c.field);
    c.write(field);
    Store();
    EXPECT_FALSE(field->IsNull());
    EXPECT_EQ(field->AsString(), c.asString);
    // DisplayText is for showing and Text for editing. They differ only where a format applies, as
    // with the currency's 1.234,50 EUR against 1234,50.
    EXPECT_EQ(field->DisplayText(), c.displayText);
    EXPECT_EQ(field->Text(), c.text);
    if (c.check) c.check(field);
    ds.Append();
  }
}

TEST_F(FieldValuesTest, NullFieldsReadAsEmpty) {
  // Storing the untouched appended record leaves every field null.
  Store();
  for (TField* field : ds.Fields()) {
    SCOPED_TRACE(StringToUtf8(field->FieldName()));
    EXPECT_TRUE(field->IsNull());
    EXPECT_TRUE(field->AsVariant().IsNull());
    // Blob and binary fields show their class in brackets even when null. All other fields read as
    // empty text.
    if (field->IsBlob() || dynamic_cast<TBinaryField*>(field) != nullptr) {
      // The class without a value: "(Blob)", not "(BLOB)".
      EXPECT_EQ(field->DisplayText().front(), u'(');
      // The null text is not all upper case, which tells it apart from the text shown when a value
      // is present.
      EXPECT_NE(field->DisplayText(), AnsiUpperCase(field->DisplayText()));
      EXPECT_TRUE(field->AsBytes().empty());
    } else {
      EXPECT_EQ(field->AsString(), u"");
      EXPECT_EQ(field->DisplayText(), u"");
    }
    // Numeric fields read a null as 0.
    if (dynamic_cast<TNumericField*>(field) != nullptr) {
      EXPECT_EQ(field->AsFloat(), 0);
    }
  }
  EXPECT_EQ(F(u"BLOB")->DisplayText(), u"(Blob)");  // lower case without a value
  // A null boolean reads as false.
  EXPECT_FALSE(F(u"BOOL")->AsBoolean());
}

TEST_F(FieldValuesTest, EmptyTextAndNullVariantClear) {
  // These are text, numeric, BCD, date, timestamp, blob and variant fields, each of which accepts
  // the text 1.
  for (const char16_t* name : {u"STR", u"INT", u"FLOAT", u"BCD", u"FMT", u"DT", u"TS", u"BLOB", u"VAR"}) {
    SCOPED_TRACE(StringToUtf8(name));
    TField* field = F(name);
    field->SetAsString(u"1");
    EXPECT_FALSE(field->IsNull());
    field->SetAsString(u"");
    // Either outcome passes: the empty text clears the field or leaves it reading as empty.
    EXPECT_TRUE(field->IsNull() || field->AsString().empty());
    field->SetAsString(u"1");
    // A null variant clears the field whatever its class.
    field->SetAsVariant(Variant::Null());
    EXPECT_TRUE(field->IsNull());
  }
}

TEST_F(FieldValuesTest, NumberFormats) {
  TNumericField* integer = static_cast<TNumericField*>(F(u"INT"));
  integer->SetAsInteger(1234567);
  integer->SetDisplayFormat(u"#,##0");
  EXPECT_EQ(integer->DisplayText(), u"1.234.567");
  EXPECT_EQ(integer->Text(), u"1.234.567");  // the display format edits too
  // An edit format takes over Text from the display format. AsString uses neither format.
  integer->SetEditFormat(u"0");
  EXPECT_EQ(integer->Text(), u"1234567");
  EXPECT_EQ(integer->AsString(), u"1234567");

  auto* real = static_cast<TFloatField*>(F(u"FLOAT"));
  real->SetAsFloat(1234.5678);
  // Precision counts significant digits, so 5 shows 1234.5678 as 1234,6.
  real->SetPrecision(5);
  EXPECT_EQ(real->DisplayText(), u"1234,6");
  // Precision is clamped to the range 2 to 15: 1 becomes 2 and 99 becomes 15.
  real->SetPrecision(1);
  EXPECT_EQ(real->Precision(), 2);
  real->SetPrecision(99);
  EXPECT_EQ(real->Precision(), 15);
  // The currency flag gives two decimals, thousands separators and the currency string, so
  // 1234.5678 shows as 1.234,57 EUR.
  real->SetCurrency(true);
  EXPECT_EQ(real->DisplayText(), u"1.234,57 EUR");
  // An explicit display format wins over the currency flag.
  real->SetDisplayFormat(u"0.0");
  EXPECT_EQ(real->DisplayText(), u"1234,6");

  auto* bcd = static_cast<TBCDField*>(F(u"BCD"));
  bcd->SetAsString(u"1234,5");
  bcd->SetCurrency(true);
  EXPECT_EQ(bcd->DisplayText(), u"1.234,50 EUR");
  // The edit text of a currency BCD drops the separators and the symbol but keeps two decimals.
  EXPECT_EQ(bcd->Text(), u"1234,50");

  auto* date = static_cast<TDateTimeField*>(F(u"DT"));
  date->SetAsDateTime(EncodeDateTime(2024, 3, 5, 0, 0, 0, 0));
  EXPECT_EQ(date->DisplayText(), u"5.3.2024");  // midnight shows no time
  date->SetDisplayFormat(u"yyyy-mm-dd hh:nn");
  EXPECT_EQ(date->DisplayText(), u"2024-03-05 00:00");
  // The display format applies only to DisplayText. Text still uses the settings' short date.
  EXPECT_EQ(date->Text(), u"5.3.2024");

  auto* stamp = static_cast<TSQLTimeStampField*>(F(u"TS"));
  stamp->SetAsSQLTimeStamp(TSQLTimeStamp{2024, 3, 5, 14, 7, 9, 0});
  stamp->SetDisplayFormat(u"dd.mm.yy");
  EXPECT_EQ(stamp->DisplayText(), u"05.03.24");
  // Text ignores the timestamp's display format and shows the date and the full time.
  EXPECT_EQ(stamp->Text(), u"5.3.2024 14:07:09");

  auto* flag = static_cast<TBooleanField*>(F(u"BOOL"));
  // The true and false texts are separated by a semicolon. A written text picks either one
  // regardless of case: n selects Ne and DA selects Da. The display width is that of the longer
  // text, here 2.
  flag->SetDisplayValues(u"Da;Ne");
  flag->SetAsString(u"n");
  EXPECT_EQ(flag->AsString(), u"Ne");
  flag->SetAsString(u"DA");
  EXPECT_TRUE(flag->AsBoolean());
  EXPECT_EQ(flag->DisplayWidth(), 2);
  // With an empty false text, the empty string is a valid false value rather than a null.
  flag->SetDisplayValues(u"Yes;");
  flag->SetAsString(u"");  // the empty text is the false value now
  EXPECT_FALSE(flag->IsNull());
  EXPECT_FALSE(flag->AsBoolean());
}

TEST_F(FieldValuesTest, ValidateReadsValuesInTheFieldsOwnForm) {
  // A date is stored as days and a BCD as a TBcd; OnValidate still sees the
  // date and the currency being written.
  TDateTime when = EncodeDate(2024, 3, 5);
  TDateTime seenDate = 0;
  // The handler reads the field during the write. The date comes back as the same date even though
  // it is stored as days.
  F(u"DATE")->OnValidate = [&](TField* f) { seenDate = f->AsDateTime(); };
  F(u"DATE")->SetAsDateTime(when);
  EXPECT_EQ(seenDate, when);
  Currency seenMoney;
  F(u"BCD")->OnValidate = [&](TField* f) { seenMoney = f->AsCurrency(); };
  F(u"BCD")->SetAsString(u"12,5");
  // 12,5 is 125000 ten-thousandths. The handler sees the currency even though the record holds a
  // TBcd.
  EXPECT_EQ(seenMoney, Currency::FromScaled(125000));
}

TEST_F(FieldValuesTest, TextEventsReplaceTheTexts) {
  TField* field = F(u"INT");
  field->SetAsInteger(5);
  // OnGetText replaces both texts, and display tells which of the two is being asked for.
  field->OnGetText = [](TField* f, String& text, bool display) {
    text = (display ? u"shown " : u"edited ") + f->AsString();
  };
  String written;
  // OnSetText takes over SetText. This handler stores nothing, so the field keeps 5 after the text
  // 9 is set.
  field->OnSetText = [&](TField*, const String& text) { written = text; };
  EXPECT_EQ(field->DisplayText(), u"shown 5");
  EXPECT_EQ(field->Text(), u"edited 5");
  field->SetText(u"9");
  EXPECT_EQ(written, u"9");
  EXPECT_EQ(field->AsInteger(), 5);
  EXPECT_EQ(field->AsString(), u"5");
}

// ---------------------------------------------------------------------------
// Conversion errors

struct ErrorCase {
  const char16_t* field;
  std::function<void(TField*)> action;
  const char* message;
};

TEST_F(FieldValuesTest, ConversionErrors) {
  // Each case must throw with exactly this message. Parse errors name the text and the field, and
  // range errors give the class's limits. Numbers in messages follow the settings, as the SINGLE
  // limits with a decimal comma show. A NaN has no number to show.
  std::vector<ErrorCase> cases = {
      {u"INT", [](TField* f) { f->SetAsString(u"12x"); }, "'12x' is not a valid integer value for field 'INT'"},
      {u"LARGE", [](TField* f) { f->SetAsString(u"1e3"); }, "'1e3' is not a valid integer value for field 'LARGE'"},
      {u"FLOAT", [](TField* f) { f->SetAsString(u"1.5"); }, "'1.5' is not a valid floating point value for field 'FLOAT'"},
      {u"BCD", [](TField* f) { f->SetAsString(u"abc"); }, "'abc' is not a valid floating point value for field 'BCD'"},
      {u"FMT", [](TField* f) { f->SetAsString(u"1,2,3"); }, "'1,2,3' is not a valid floating point value for field 'FMT'"},
      {u"BOOL", [](TField* f) { f->SetAsString(u"maybe"); }, "'maybe' is not a valid boolean value for field 'BOOL'"},
      {u"SMALL", [](TField* f) { f->SetAsInteger(40000); },
       "40000 is not a valid value for field 'SMALL'. The allowed range is -32768 to 32767"},
      {u"SHORT", [](TField* f) { f->SetAsString(u"128"); },
       "128 is not a valid value for field 'SHORT'. The allowed range is -128 to 127"},
      {u"BYTE", [](TField* f) { f->SetAsInteger(-1); },
       "-1 is not a valid value for field 'BYTE'. The allowed range is 0 to 255"},
      {u"WORD", [](TField* f) { f->SetAsFloat(70000.0); },
       "70000 is not a valid value for field 'WORD'. The allowed range is 0 to 65535"},
      {u"INT", [](TField* f) { f->SetAsLargeInt(3000000000); },
       "3000000000 is not a valid value for field 'INT'. The allowed range is -2147483648 to 2147483647"},
      {u"INT", [](TField* f) { f->SetAsFloat(1e300); },
       "1E300 is not a valid value for field 'INT'. The allowed range is -2147483648 to 2147483647"},
      {u"INT", [](TField* f) { f->SetAsFloat(std::nan("")); }, "Invalid value for field 'INT'"},
      {u"LWORD", [](TField* f) { f->SetAsInteger(-1); },
       "-1 is not a valid value for field 'LWORD'. The allowed range is 0 to 4294967295"},
      {u"SINGLE", [](TField* f) { f->SetAsFloat(1e300); },
       "1E300 is not a valid value for field 'SINGLE'. The allowed range is -3,40282346638529E38 to "
       "3,40282346638529E38"},
      // Values that do not fit the type asked for are refused, never wrapped.
      {u"LWORD", [](TField* f) { f->SetAsLargeInt(4000000000); f->AsInteger(); },
       "Value of field 'LWORD' is out of range"},
      {u"LARGE", [](TField* f) { f->SetAsLargeInt(1LL << 40); f->AsInteger(); },
       "Value of field 'LARGE' is out of range"},
      {u"FLOAT", [](TField* f) { f->SetAsFloat(1e10); f->AsInteger(); }, "Value of field 'FLOAT' is out of range"},
      {u"FMT", [](TField* f) { f->SetAsString(u"123456"); }, "BCD overflow"},
      // A text longer than its field is refused whole, never stored cut,
      // by every road into the field.
      {u"STR", [](TField* f) { f->SetAsString(u"abcdefgh"); }, "Field 'STR' cannot hold a text of 8 characters: its size is 5"},
      {u"STR", [](TField* f) { f->SetAsAnsiString("abcdef"); }, "Field 'STR' cannot hold a text of 6 characters: its size is 5"},
      {u"STR", [](TField* f) { f->SetAsInteger(-123456); }, "Field 'STR' cannot hold a text of 7 characters: its size is 5"},
      {u"STR", [](TField* f) { f->SetAsVariant(Variant(u"\u017Dabica")); },
       "Field 'STR' cannot hold a text of 6 characters: its size is 5"},
      // A size counts UTF-16 code units, an emoji two of them: the text is
      // told in characters and units.
      {u"WSTR", [](TField* f) { f->SetAsString(u"ab\U0001F600"); },
       "Field 'WSTR' cannot hold a text of 3 characters (4 UTF-16 code units): its size is 3 code units"},
      // A stored text ends at its first NUL: one with characters after it
      // is refused, where what follows would be lost.
      {u"WSTR", [](TField* f) { f->SetAsString(String(u"x\0y", 3)); },
       "Field 'WSTR' cannot hold a text with a NUL character (character 2): the text would end there"},
      {u"STR", [](TField* f) { f->SetAsAnsiString(AnsiString("ab\0\0c", 5)); },
       "Field 'STR' cannot hold a text with a NUL character (character 3): the text would end there"},
      {u"STR", [](TField* f) { f->SetAsString(String(u"\0z", 2)); },
       "Field 'STR' cannot hold a text with a NUL character (character 1): the text would end there"},
      {u"WSTR", [](TField* f) { f->SetAsAnsiString("abcd"); }, "Field 'WSTR' cannot hold a text of 4 characters: its size is 3"},
      {u"GUID", [](TField* f) { f->SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}x"); },
       "Field 'GUID' cannot hold a text of 39 characters: its size is 38"},
      // Types a field cannot give or take.
      {u"BOOL", [](TField* f) { f->AsDateTime(); }, "Cannot access field 'BOOL' as type DateTime"},
      {u"INT", [](TField* f) { f->AsBoolean(); }, "Cannot access field 'INT' as type Boolean"},
      {u"DT", [](TField* f) { f->SetAsInteger(1); }, "Cannot access field 'DT' as type Integer"},
      {u"BLOB", [](TField* f) { f->AsFloat(); }, "Cannot access field 'BLOB' as type Float"},
      {u"STR", [](TField* f) { f->AsSQLTimeStamp(); }, "Cannot access field 'STR' as type SQLTimeStamp"},
      {u"FLOAT", [](TField* f) { f->SetAsBytes({1}); }, "Cannot access field 'FLOAT' as type Bytes"},
  };
  // ADD_FAILURE marks a case that returned without throwing. Catching the Exception base means
  // database and conversion errors are both compared by message.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.action(F(c.field));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.message);
    }
  }
}

// A refused text leaves the value the field had: nothing of it is stored.
TEST_F(FieldValuesTest, ATextTooLongLeavesTheFieldsValue) {
  // These are the values the refused writes below must leave in place.
  F(u"STR")->SetAsString(u"abc");
  F(u"WSTR")->SetAsString(u"xyz");
  EXPECT_THROW(F(u"STR")->SetAsString(u"abcdefgh"), EDatabaseError);
  EXPECT_THROW(F(u"WSTR")->SetAsString(u"wxyz"), EDatabaseError);
  EXPECT_THROW(F(u"WSTR")->SetAsString(String(u"a\0b", 3)), EDatabaseError);
  // NULs that only pad the end are padding, as in a fixed-size text.
  F(u"STR")->SetAsAnsiString(AnsiString("ab\0\0", 4));
  // After the store, STR reads ab without its padding NULs. WSTR still holds xyz after all three
  // refusals.
  Store();
  EXPECT_EQ(F(u"STR")->AsString(), u"ab");
  EXPECT_EQ(F(u"WSTR")->AsString(), u"xyz");
}

TEST_F(FieldValuesTest, RuntimeConversionErrorsPassThrough) {
  // Errors the runtime raises while parsing a date or checking a timestamp reach the caller as
  // EConvertError. An integer variant past the INT range is a database range error.
  EXPECT_THROW(F(u"DT")->SetAsString(u"32.1.2024"), EConvertError);
  EXPECT_THROW(F(u"TS")->SetAsSQLTimeStamp(TSQLTimeStamp{2024, 13, 1, 0, 0, 0, 0}), EConvertError);
  // The refused timestamp leaves the field null.
  EXPECT_TRUE(F(u"TS")->IsNull());
  F(u"STR")->SetAsString(u"abc");
  // A non-numeric text is stored as written. Reading it as an integer is what fails.
  EXPECT_THROW(F(u"STR")->AsInteger(), EConvertError);
  EXPECT_THROW(F(u"INT")->SetAsVariant(Variant(5000000000LL)), EDatabaseError);
}

TEST_F(FieldValuesTest, RangesSetOnTheField) {
  auto* integer = static_cast<TIntegerField*>(F(u"INT"));
  // Limits set on the field replace the type's range in both the check and the message.
  integer->SetMinValue(-9999);
  integer->SetMaxValue(9999);
  integer->SetAsInteger(9999);
  try {
    integer->SetAsString(u"10000");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"10000 is not a valid value for field 'INT'. The allowed range is -9999 to 9999");
  }
  // The refused 10000 leaves the earlier 9999.
  EXPECT_EQ(integer->AsInteger(), 9999);

  auto* large = static_cast<TLargeintField*>(F(u"LARGE"));
  large->SetMinValue(-999999999999);
  large->SetMaxValue(999999999999);
  EXPECT_THROW(large->SetAsLargeInt(1000000000000), EDatabaseError);

  auto* real = static_cast<TFloatField*>(F(u"FLOAT"));
  // The limits appear in the message with the settings' decimal comma.
  real->SetMinValue(-999999.99);
  real->SetMaxValue(999999.99);
  try {
    real->SetAsFloat(1e6);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"1000000 is not a valid value for field 'FLOAT'. The allowed range is -999999,99 to 999999,99");
  }
}

TEST_F(FieldValuesTest, FieldSizes) {
  // The pending record is dropped and the dataset closed so it can be opened again further down.
  ds.Cancel();
  ds.Close();
  TStringField text(nullptr);
  // A string field made without a definition has size 20. A size of 0 is accepted but a negative
  // size is refused.
  EXPECT_EQ(text.Size(), 20);
  text.SetSize(0);
  EXPECT_THROW(text.SetSize(-1), EDatabaseError);
  TGuidField guid(nullptr);
  // Each of these SetSize calls is refused for its class, and var-bytes refuse 70000.
  EXPECT_THROW(guid.SetSize(10), EDatabaseError);
  TBCDField bcd(nullptr);
  EXPECT_THROW(bcd.SetSize(5), EDatabaseError);
  TIntegerField integer(nullptr);
  EXPECT_THROW(integer.SetSize(4), EDatabaseError);
  TVarBytesField bytes(nullptr);
  EXPECT_THROW(bytes.SetSize(70000), EDatabaseError);
  // The records of an open dataset were laid out for the sizes it has.
  ds.Open();
  try {
    F(u"STR")->SetSize(50);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Cannot perform this operation on an open dataset");
  }
}

// ---------------------------------------------------------------------------
// Blobs through streams and files

TEST_F(FieldValuesTest, BlobStreamsAndFiles) {
  auto* blob = static_cast<TBlobField*>(F(u"BLOB"));
  std::vector<Byte> data(100000);
  // The repeating pattern over 100000 bytes makes a lost or shifted chunk show in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i * 7);
  TMemoryStream in;
  in.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  in.SetPosition(500);  // the whole stream is loaded, wherever it stands
  blob->LoadFromStream(in);
  // Loading marks the field modified before the store.
  EXPECT_TRUE(blob->Modified());
  EXPECT_EQ(blob->BlobSize(), 100000);
  Store();

  TMemoryStream out;
  blob->SaveToStream(out);
  EXPECT_EQ(out.Bytes(), data);

  // The file is written in the working directory and deleted after it is read back.
  String file = u"blob_field_test.tmp";
  blob->SaveToFile(file);
  ds.Edit();
  blob->Clear();
  // Clear nulls the blob, and the null survives the post.
  EXPECT_TRUE(blob->IsNull());
  ds.Post();
  EXPECT_TRUE(blob->IsNull());
  ds.Edit();
  blob->LoadFromFile(file);
  ds.Post();
  DeleteFile(file);
  EXPECT_EQ(blob->AsBytes(), data);

  // A cancelled edit keeps the stored value.
  ds.Edit();
  blob->SetAsString(u"other");
  ds.Cancel();
  EXPECT_EQ(blob->AsBytes(), data);

  // Writing needs an edit.
  EXPECT_DB_ERROR(blob->SetAsString(u"x"), "Dataset not in edit or insert mode");
  // A missing file fails with EFOpenError even though the dataset is not in edit mode here.
  EXPECT_THROW(blob->LoadFromFile(u"no/such/file"), EFOpenError);
}

TEST(BlobFields, DatasetsWithoutBlobStreamsRefuseWrites) {
  // The base dataset hands out no blob streams: a write must not pass as done.
  class NoBlobs : public TTestDataSet {
   public:
    // The override calls the base implementation directly instead of the test dataset's own.
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override {
      return TDataSet::CreateBlobStream(field, mode);
    }
  } ds;
  ds.FieldDefs().Add(u"BLOB", ftBlob);
  ds.Open();
  ds.Append();
  TField* blob = ds.FieldByName(u"BLOB");
  EXPECT_DB_ERROR(blob->SetAsString(u"data"), "Field 'BLOB' cannot be modified");
  // The refused write leaves the blob empty.
  EXPECT_EQ(blob->AsString(), u"");
}

TEST(Fields, WithoutADatasetHaveNoValue) {
  TIntegerField field(nullptr);
  field.SetFieldName(u"N");
  // A field with no dataset refuses both reading and writing with the same message.
  EXPECT_DB_ERROR(field.AsInteger(), "Field 'N' has no dataset");
  EXPECT_DB_ERROR(field.SetAsInteger(1), "Field 'N' has no dataset");
}

}  // namespace
