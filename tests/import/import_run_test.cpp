// The import run: modes and key lookups against a table with known rows,
// load conditions and row ranges, commit batches, SQL generation, statistic
// and error handling, events, the progress hooks and the parameter prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/FormatSettings.h"
#include "table/MemData.h"
#include "tests/import/import_fixture.h"
#include "tests/import/import_run_fixture.h"
#include "tests/export/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/exception_message.h"

using namespace SMI;

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

// ID integer, NAME string, PRICE float, BIG large integer; rows 1 "a" 1.5
// and 2 "b" 2.5. The source maps ID, NAME and PRICE by column name.
class ImportRunTest : public testing::Test {
 protected:
  void SetUp() override {
    TFormatSettings settings = FormatSettings;
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    guard = std::make_unique<FormatSettingsGuard>(settings);
    table.AddField(u"ID", ftInteger);
    table.AddField(u"NAME", ftString, 20);
    table.AddField(u"PRICE", ftFloat);
    table.AddField(u"BIG", ftLargeint);
    table.Open();
    AddRow(1, u"a", 1.5);
    AddRow(2, u"b", 2.5);
    reader.SetDataSet(&table);
    reader.DataFormats().SetDecimalSeparator(u',');
    reader.DataFormats().SetThousandSeparator(u'.');
    for (const char16_t* line : {u"ID=ID", u"NAME=NAME", u"PRICE=PRICE"}) reader.Mappings().Add(line);
  }

  void AddRow(int id, const String& name, double price) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(id);
    table.FieldByName(u"NAME")->SetAsString(name);
    table.FieldByName(u"PRICE")->SetAsFloat(price);
    table.Post();
  }

  // The table as "ID:NAME" items in record order.
  std::string Rows() {
    std::string result;
    for (table.First(); !table.Eof(); table.Next()) {
      if (!result.empty()) result += " ";
      TField* name = table.FieldByName(u"NAME");
      result += Utf8(table.FieldByName(u"ID")->AsString() + u":" + (name->IsNull() ? u"null" : name->AsString()));
    }
    return result;
  }

  std::string Counts() const {
    const TSMIStatistic& s = reader.Statistic();
    return "imported " + std::to_string(s.TotalImported) + " added " + std::to_string(s.TotalAdded) + " updated " +
           std::to_string(s.TotalUpdated) + " deleted " + std::to_string(s.TotalDeleted) + " skipped " +
           std::to_string(s.TotalSkipped) + " errors " + std::to_string(s.TotalErrors);
  }

  std::unique_ptr<FormatSettingsGuard> guard;
  TImportTable table;
  TVectorReader reader;
};

// A mapping source that is one plain name is read straight from the source;
// every value must be what the expression road gives: brackets, quoted
// literals, parameters that share a column's name, columns named as user
// functions, as the component's functions or as statistic counters (the
// column wins), dotted names, trimming and empty texts alike.
TEST_F(ImportRunTest, PlainNamesReadAsTheExpressionRoadReadsThem) {
  const auto run = [&](bool expressionRoad) {
    TImportTable target;
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K"})
      target.AddField(name, ftString, 30);
    target.Open();
    TVectorReader source;
    source.SetDataSet(&target);
    source.SetTrimSpaces(tsTrimLeftRight);
    for (const char16_t* line : {u"A=ID", u"B=[NAME]", u"C=\"NAME\"", u"D=STATTOTALCOUNT", u"E=P", u"F=GOODS.NAME",
                                 u"G=[[NAME]]", u"H=LOOKUP", u"I=NAME + \"!\"", u"J=PI", u"K=PI + \"!\""})
      source.Mappings().Add(line);
    TSMIParameter* parameter = source.Parameters().Add();
    parameter->SetName(u"P");
    parameter->Expression = u"7";
    parameter->ParameterMode = ipmCalculate;
    source.Rows = {{{u"ID", u" 1 "}, {u"NAME", u"  x  "}, {u"P", u"column"}, {u"STATTOTALCOUNT", u"column"},
                    {u"LOOKUP", u"column"}, {u"GOODS.NAME", u"column"}, {u"PI", u"pie"}},
                   {{u"ID", u"   "}, {u"NAME", u""}}};
    if (expressionRoad) source.OnParsedValue = [](TComponent*, TField*, Variant&) {};
    EXPECT_TRUE(source.Execute());
    std::string rows;
    for (target.First(); !target.Eof(); target.Next()) {
      for (int f = 0; f < target.FieldCount(); ++f) {
        TField* field = target.Fields().Fields(f);
        rows += (field->IsNull() ? std::string("null") : Utf8(field->AsString())) + "|";
      }
      rows += "\n";
    }
    return rows;
  };
  const std::string direct = run(false);
  EXPECT_EQ(direct, run(true));
  EXPECT_EQ(direct.substr(0, direct.find('\n')), "1|x|NAME|column|7|column|x|column|x!|pie|pie!|");
}

TEST_F(ImportRunTest, ModesAppendUpdateOrDeleteByTheKeyField) {
  struct Case {
    TImportMode Mode;
    std::string Rows, Counts;
  };
  const std::vector<Case> cases = {
      {imAppend, "1:a 2:b 2:B2 3:c", "imported 2 added 2 updated 0 deleted 0 skipped 0 errors 0"},
      {imUpdate, "1:a 2:B2", "imported 2 added 0 updated 1 deleted 0 skipped 0 errors 0"},
      {imAppendUpdate, "1:a 2:B2 3:c", "imported 2 added 1 updated 1 deleted 0 skipped 0 errors 0"},
      {imDelete, "1:a", "imported 2 added 0 updated 0 deleted 1 skipped 0 errors 0"},
      {imAppendNewOnly, "1:a 2:b 3:c", "imported 2 added 1 updated 0 deleted 0 skipped 0 errors 0"},
      {imCopy, "2:B2 3:c", "imported 2 added 2 updated 0 deleted 2 skipped 0 errors 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    table.First();
    while (!table.Eof()) table.Delete();
    AddRow(1, u"a", 1.5);
    AddRow(2, u"b", 2.5);
    reader.SetMode(c.Mode);
    reader.SetDatasetKeys(u"ID");
    reader.Rows = {{{u"ID", u"2"}, {u"NAME", u"B2"}, {u"PRICE", u"9"}}, {{u"ID", u"3"}, {u"NAME", u"c"}}};
    EXPECT_TRUE(reader.Execute());
    EXPECT_EQ(reader.Statistic().Result, irExecuted);
    EXPECT_EQ(Rows(), c.Rows);
    EXPECT_EQ(Counts(), c.Counts);
  }
}

TEST_F(ImportRunTest, SeveralKeyFieldsLocateByAllOfThem) {
  reader.SetMode(imAppendUpdate);
  reader.SetDatasetKeys(u"ID;NAME");
  reader.Rows = {{{u"ID", u"2"}, {u"NAME", u"a"}, {u"PRICE", u"7"}},
                 {{u"ID", u"2"}, {u"NAME", u"b"}, {u"PRICE", u"8"}}};
  reader.Execute();
  EXPECT_EQ(Rows(), "1:a 2:b 2:a");
  EXPECT_EQ(Counts(), "imported 2 added 1 updated 1 deleted 0 skipped 0 errors 0");
  ASSERT_TRUE(table.Locate(u"ID;NAME", Variant::ArrayOf({Variant(u"2"), Variant(u"b")}), 0));
  EXPECT_EQ(table.FieldByName(u"PRICE")->AsFloat(), 8.0);
}

// A key names its field exactly, as a mapping line does: a field beside
// another of its name with an end blank, or holding ";", locates its own
// rows, so Append/Update updates them and Update never adds. A key that
// names no mapped field (a typo, a field no line maps) is refused before
// the first row with the key named, the table as it was.
TEST_F(ImportRunTest, KeysNameTheirFieldExactlyAndAKeyNamingNoneIsRefused) {
  struct Case {
    const char16_t* Keys;
    TImportMode Mode;
    std::string Rows;     // "Total |Total|A;B" per row, after the run
    const char* Refused;  // the key the refusal names; "" for none
  };
  const Case cases[] = {
      {u"Total ", imAppendUpdate, "1|20|y 2|20|y 3|10|z", ""},
      {u"total ", imUpdate, "1|20|y 2|20|y", ""},
      {u"A;B", imAppendUpdate, "1|10|x 1|20|y 3|10|z", ""},
      {u"A;B;Total ", imAppendUpdate, "1|10|x 2|20|y 1|20|y 3|10|z", ""},
      // An older list's blank after ";" ("Total" itself, not "Total ").
      {u"A;B; Total", imAppendUpdate, "1|10|x 1|20|y 3|10|z", ""},
      {u"Totl", imUpdate, "1|10|x 2|20|y", "Totl"},
      {u"Total ;Price", imAppendUpdate, "1|10|x 2|20|y", "Price"},
      {u"A", imAppendUpdate, "1|10|x 2|20|y", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Keys));
    TImportTable target;
    for (const char16_t* name : {u"Total ", u"Total", u"A;B"}) target.AddField(name, ftString, 10);
    target.Open();
    const auto add = [&](const char16_t* a, const char16_t* b, const char16_t* c3) {
      target.Append();
      target.Fields()[0]->SetAsString(a);
      target.Fields()[1]->SetAsString(b);
      target.Fields()[2]->SetAsString(c3);
      target.Post();
    };
    add(u"1", u"10", u"x");
    add(u"2", u"20", u"y");
    TVectorReader source;
    source.SetDataSet(&target);
    for (const char16_t* line : {u"Total =T1", u"Total=T2", u"[A;B]=AB"}) source.Mappings().Add(line);
    source.SetMode(c.Mode);
    source.SetDatasetKeys(c.Keys);
    // Each row's key field holds a value of the table; the other fields
    // hold the other rows' values.
    source.Rows = {{{u"T1", u"1"}, {u"T2", u"20"}, {u"AB", u"y"}}, {{u"T1", u"3"}, {u"T2", u"10"}, {u"AB", u"z"}}};
    String shown;
    source.SetOptions(OptionBit(soShowMessage));
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
    const bool executed = source.Execute();
    ImportDisplay().ShowMessage = nullptr;
    std::string rows;
    for (target.First(); !target.Eof(); target.Next())
      rows += (rows.empty() ? "" : " ") + Utf8(target.Fields()[0]->AsString() + u"|" + target.Fields()[1]->AsString() +
                                               u"|" + target.Fields()[2]->AsString());
    if (*c.Refused != '\0') {
      EXPECT_FALSE(executed);
      EXPECT_EQ(source.Statistic().Result, irFailed);
      EXPECT_EQ(source.Statistic().TotalImported, 0);
      EXPECT_NE(Utf8(shown).find("The key \"" + std::string(c.Refused) + "\" names no mapped field"), std::string::npos)
          << Utf8(shown);
    } else {
      EXPECT_TRUE(executed);
    }
    EXPECT_EQ(rows, c.Rows);
  }
}

TEST_F(ImportRunTest, KeyedModeWithoutKeysIsRefusedBeforeTheSourceOpens) {
  reader.SetMode(imUpdate);
  reader.SetDatasetKeys(String());
  try {
    reader.Execute();
    FAIL() << "no exception";
  } catch (const ESMIInvalidPropertyException& e) {
    EXPECT_EQ(Utf8(e.Message()), "Property DatasetKeys wasn't specified.");
  }
  EXPECT_EQ(reader.Opened, 0);
  EXPECT_EQ(reader.Statistic().Result, irUnknown);
}

TEST_F(ImportRunTest, EmptyValueClearsOnUpdateAndLocateEventCanDecide) {
  reader.SetMode(imUpdate);
  reader.SetDatasetKeys(u"ID");
  reader.Rows = {{{u"ID", u"1"}, {u"PRICE", u"3"}}};
  reader.Execute();
  EXPECT_EQ(Rows(), "1:null 2:b");

  // A handler that knows the record exists spares the lookup: the current
  // record is updated as found.
  int locates = 0;
  reader.OnLocateRecord = [&](TComponent*, const String& keys, const Variant& values, bool& exist, bool& execute) {
    ++locates;
    EXPECT_EQ(keys, u"ID");
    EXPECT_EQ(values.AsString(), u"9");
    exist = true;
    execute = false;
  };
  table.Last();
  reader.Rows = {{{u"ID", u"9"}, {u"NAME", u"z"}}};
  reader.Execute();
  EXPECT_EQ(locates, 1);
  EXPECT_EQ(reader.Statistic().TotalUpdated, 1);
}

// An appending run tells the store how many rows come: they fill the free
// slots of its first block and then one block made for the rest, instead of
// blocks that double as the rows come (25, 50, 100, ...).
TEST_F(ImportRunTest, AnAppendingRunSizesTheStoreForItsRows) {
  reader.Rows.clear();
  for (int i = 0; i < 300; ++i) reader.Rows.push_back({{u"ID", IntToStr(i + 3)}, {u"NAME", u"n"}, {u"PRICE", u"1"}});
  reader.Execute();
  EXPECT_EQ(table.RecordCount(), 302);
  TBlockManager& store = dynamic_cast<TMemData&>(*table.Data()).BlockManager();
  std::vector<int> blocks;
  for (TBlockHeader* b = store.FirstBlock; b != nullptr; b = b->Next) blocks.push_back(b->ItemCount);
  EXPECT_EQ(blocks, (std::vector<int>{277, 25}));
  // Rows added later grow the store as before.
  AddRow(400, u"z", 1);
  EXPECT_EQ(store.FirstBlock->ItemCount, 302);
}

TEST_F(ImportRunTest, LoadConditionsAndRowRangeChooseTheRows) {
  for (int i = 1; i <= 6; ++i) reader.Rows.push_back({{u"ID", IntToStr(10 + i)}, {u"NAME", i % 2 ? u"odd" : u"even"}});
  reader.SetRowFirst(2);
  reader.SetRowLast(5);
  reader.LoadCondition().SetSkipIf(u"NAME = \"odd\"");
  reader.Execute();
  EXPECT_EQ(Rows(), "1:a 2:b 12:even 14:even");
  EXPECT_EQ(reader.Statistic().TotalCount, 5);
  EXPECT_EQ(Counts(), "imported 4 added 2 updated 0 deleted 0 skipped 2 errors 0");

  reader.LoadCondition().SetSkipIf(String());
  reader.LoadCondition().SetLoadWhen(u"ID = \"16\"");
  reader.SetRowFirst(1);
  reader.SetRowLast(2147483647);
  reader.Execute();
  EXPECT_EQ(Rows(), "1:a 2:b 12:even 14:even 16:even");
}

TEST_F(ImportRunTest, CommitBatchesAndACountBelowOne) {
  for (int i = 1; i <= 5; ++i) reader.Rows.push_back({{u"ID", IntToStr(10 + i)}});
  std::string log;
  reader.OnStartTransaction = [&](TComponent*) { log += "S"; };
  reader.OnFinishTransaction = [&](TComponent*) { log += "F"; };
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) { log += "r"; };
  struct Case {
    Integer CommitCount;
    std::string Log;
  };
  for (const Case& c : {Case{2, "SrrFSrrFSrF"}, Case{0, "SrFSrFSrFSrFSrF"}, Case{-3, "SrFSrFSrFSrFSrF"}}) {
    SCOPED_TRACE(c.CommitCount);
    log.clear();
    reader.SetCommitCount(c.CommitCount);
    EXPECT_TRUE(reader.Execute());
    EXPECT_EQ(log, c.Log);
  }
}

// Whole numbers of 16 digits and more that a source holds as doubles keep
// every digit in a large-integer and in a text field.
TEST_F(ImportRunTest, WholeDoublesKeepEveryDigit) {
  reader.Mappings().Add(u"BIG=BIG");
  reader.DoubleColumns = {u"BIG", u"NAME"};
  reader.Rows = {{{u"ID", u"5"}, {u"BIG", u"1234567890123456"}, {u"NAME", u"1234567890123456"}},
                 {{u"ID", u"6"}, {u"BIG", u"-4611686018427387904"}, {u"NAME", u"12345"}}};
  EXPECT_TRUE(reader.Execute());
  table.Locate(u"ID", Variant(u"5"), 0);
  EXPECT_EQ(table.FieldByName(u"BIG")->AsString(), u"1234567890123456");
  EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), u"1234567890123456");
  table.Locate(u"ID", Variant(u"6"), 0);
  EXPECT_EQ(table.FieldByName(u"BIG")->AsString(), u"-4611686018427387904");
  EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), u"12345");
}

TEST_F(ImportRunTest, RowsThatFailAreErrorsAndTheRunIsNoPlainSuccess) {
  String shown;
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
  reader.SetOptions(OptionBit(soShowMessage));
  reader.Mappings().Add(u"BIG=BIG");
  // Row 2 has an ID the integer field cannot take (conversion fails at the
  // write); row 3 one beyond 32 bits (no wrap to -1).
  reader.Rows = {
      {{u"ID", u"5"}, {u"BIG", u"9007199254740993"}}, {{u"ID", u"x5"}}, {{u"ID", u"4294967295"}}, {{u"ID", u"6"}}};
  EXPECT_FALSE(reader.Execute());
  ImportDisplay().ShowMessage = nullptr;
  EXPECT_EQ(Rows(), "1:a 2:b 5:null 6:null");
  EXPECT_EQ(Counts(), "imported 4 added 2 updated 0 deleted 0 skipped 0 errors 2");
  EXPECT_EQ(reader.Statistic().Result, irFailed);
  // The report gives the counts and the first reasons with their rows.
  EXPECT_EQ(Utf8(shown),
            "The data import process has completed with refused rows: 2 added, 2 refused.\r\nErrors: 2\r\n"
            "Row 2, column ID, field ID, value \"x5\": not a whole number.\r\n"
            "Row 3, column ID, field ID, value \"4294967295\": a number out of the range the field holds "
            "(-2147483648 to 2147483647).");
  table.Locate(u"ID", Variant(u"5"), 0);
  EXPECT_EQ(table.FieldByName(u"BIG")->AsString(), u"9007199254740993");

  // A failure before the write (an expression that cannot be evaluated)
  // is an error too.
  reader.SetOptions(0);
  reader.Rows = {{{u"ID", u"7"}, {u"NAME", u"abc"}}};
  reader.LoadCondition().SetLoadWhen(u"NAME > 1");
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(Counts(), "imported 1 added 0 updated 0 deleted 0 skipped 0 errors 1");
}

// Memory that runs out stops the run at that row with one message: no error
// for every row after it, and no bare C++ exception out of Execute.
TEST_F(ImportRunTest, MemoryThatRunsOutEndsTheRunWithItsOwnMessage) {
  for (bool system : {true, false}) {
    SCOPED_TRACE(system);
    String shown;
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
    reader.SetOptions(OptionBit(soShowMessage));
    reader.Rows = {{{u"ID", u"5"}}, {{u"ID", u"6"}}, {{u"ID", u"7"}}};
    reader.OnBeforeRecordEvent = [&](TComponent*, const String&, std::vector<TSMIValueEntry>&, bool&) {
      if (reader.Statistic().CurrentRow < 2) return;
      if (system) throw std::bad_alloc();
      throw EOutOfMemory(u"Out of memory");
    };
    bool done = true;
    EXPECT_NO_THROW(done = reader.Execute());
    ImportDisplay().ShowMessage = nullptr;
    reader.OnBeforeRecordEvent = nullptr;
    EXPECT_FALSE(done);
    EXPECT_EQ(reader.Statistic().Result, irFailed);
    // The row added before stays, and the user reads so.
    EXPECT_EQ(Utf8(shown), "An error has occurred during the data import process.\r\nOut of memory.\r\n"
                           "1 row was added before the import stopped; the table keeps it. Rows in the table: " +
                               std::to_string(reader.DataSet()->RecordCount()) + ".");
    EXPECT_EQ(reader.Statistic().TotalImported, 2);
  }
  EXPECT_EQ(Rows(), "1:a 2:b 5:null 5:null");
  // A source that runs out while it reads its file before the first row
  // raises its failure to the caller, as an unreadable file does.
  reader.OnOpen = [] { throw std::bad_alloc(); };
  EXPECT_EQ(ExceptionMessage<EOutOfMemory>([&] { reader.Execute(); }), "Out of memory.");
}

TEST_F(ImportRunTest, ErrorHandlerDecidesWhetherTheRunStops) {
  reader.Rows = {{{u"ID", u"x"}}, {{u"ID", u"8"}}};
  std::vector<std::string> errors;
  reader.OnErrorEvent = [&](TComponent*, const Exception& e, bool&) { errors.push_back(e.what()); };
  EXPECT_FALSE(reader.Execute());
  // Abort stays at AbortOnProblem (True): the write handler and the row
  // handler both report the error, and the run fails with its text.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], errors[1]);
  EXPECT_EQ(reader.Statistic().Result, irFailed);
  EXPECT_EQ(Counts(), "imported 1 added 0 updated 0 deleted 0 skipped 0 errors 1");
  EXPECT_EQ(Rows(), "1:a 2:b");

  errors.clear();
  reader.OnErrorEvent = [&](TComponent*, const Exception& e, bool& abort) {
    errors.push_back(e.what());
    abort = false;
  };
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Rows(), "1:a 2:b 8:null");
  EXPECT_EQ(reader.Statistic().Result, irFailed);
}

TEST_F(ImportRunTest, AbortFromAnEventCancelsAndASecondRunIsRefused) {
  for (int i = 1; i <= 4; ++i) reader.Rows.push_back({{u"ID", IntToStr(10 + i)}});
  int nested = -1;
  reader.OnAfterRecordEvent = [&](TComponent*, bool& abort) {
    if (nested < 0) nested = reader.Execute() ? 1 : 0;
    abort = reader.Statistic().TotalImported == 2;
  };
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(reader.Statistic().Result, irCanceled);
  EXPECT_EQ(Rows(), "1:a 2:b 11:null 12:null");
  EXPECT_EQ(reader.Opened, 1);
  EXPECT_FALSE(reader.Running());
}

TEST_F(ImportRunTest, WithoutMappingsSourceColumnsMatchFieldsByName) {
  reader.Mappings().Clear();
  reader.Rows = {{{u"ID", u"4"}, {u"NAME", u"d"}}};
  EXPECT_TRUE(reader.Execute());
  EXPECT_EQ(Rows(), "1:a 2:b 4:d");
  EXPECT_EQ(reader.Mappings().Count(), 0);
  EXPECT_EQ(reader.Columns().Count(), 4);
}

TEST_F(ImportRunTest, SqlModeWritesStatementsAndLeavesTheTableAlone) {
  reader.SetActionKind(akGenerateSQL);
  reader.SQLOptions().SetSQLQuote(u'\'');
  reader.Mappings().Add(u"BIG=BIG");
  std::vector<std::string> statements;
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) {
    statements.push_back(Utf8(reader.Statistic().LastGeneratedSQL));
  };
  struct Case {
    TImportMode Mode;
    String Keys;
    TSourceRow Row;
    std::string Sql;
  };
  const std::vector<Case> cases = {
      {imAppend,
       u"",
       {{u"ID", u"3"}, {u"NAME", u"O'Brien"}, {u"PRICE", u"1,5"}, {u"BIG", u"12"}},
       "INSERT INTO GOODS (ID, [NAME], PRICE, BIG) VALUES (3, 'O''Brien', 1.5, 12)"},
      // A 64-bit number stands bare as every other number.
      {imAppend,
       u"",
       {{u"ID", u"6"}, {u"BIG", u"-9223372036854775808"}},
       "INSERT INTO GOODS (ID, [NAME], PRICE, BIG) VALUES (6, NULL, NULL, -9223372036854775808)"},
      // A number by every digit it holds: 15 digits wrote 0.3, and the
      // largest double as a text that reads past it.
      {imAppend,
       u"",
       {{u"ID", u"4"}, {u"PRICE", u"0,30000000000000004"}},
       "INSERT INTO GOODS (ID, [NAME], PRICE, BIG) VALUES (4, NULL, 0.30000000000000004, NULL)"},
      {imAppend,
       u"",
       {{u"ID", u"5"}, {u"PRICE", u"1,7976931348623157E308"}},
       "INSERT INTO GOODS (ID, [NAME], PRICE, BIG) VALUES (5, NULL, 1.7976931348623157e+308, NULL)"},
      // A numeric field whose text is no number is quoted like any text.
      {imAppend,
       u"",
       {{u"ID", u"1); DROP TABLE GOODS; --"}},
       "INSERT INTO GOODS (ID, [NAME], PRICE, BIG) VALUES ('1); DROP TABLE GOODS; --', NULL, NULL, NULL)"},
      {imUpdate,
       u"ID;NAME",
       {{u"ID", u"1"}, {u"NAME", u"a"}, {u"PRICE", u"7"}},
       "UPDATE GOODS SET PRICE=7, BIG=NULL WHERE (ID=1) AND ([NAME]='a')"},
      {imDelete, u"ID", {{u"ID", u"2"}}, "DELETE FROM GOODS WHERE (ID=2)"},
      {imDelete, u"ID", {{u"ID", u"99"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    statements.clear();
    reader.SetMode(c.Mode);
    reader.SetDatasetKeys(c.Keys);
    reader.Rows = {c.Row};
    EXPECT_TRUE(reader.Execute());
    EXPECT_EQ(statements, std::vector<std::string>{c.Sql});
    EXPECT_EQ(Rows(), "1:a 2:b");
  }

  // Key names are bracketed in WHERE as in SET and INSERT.
  const TSMIValueEntry firstName{u"FIRST NAME", Variant(u"x"), Variant(u"Ana"), -1};
  EXPECT_EQ(Utf8(reader.GetSQLPart(firstName, nullptr)), "([FIRST NAME]='Ana')");
  const TSMIValueEntry none{u"FIRST NAME", Variant(u"x"), Variant::Null(), -1};
  EXPECT_EQ(Utf8(reader.GetSQLPart(none, nullptr)), "([FIRST NAME] IS NULL)");

  statements.clear();
  reader.SetMode(imCopy);
  reader.Rows = {};
  reader.Execute();
  EXPECT_EQ(Utf8(reader.Statistic().LastGeneratedSQL), "DELETE FROM GOODS");
  EXPECT_EQ(reader.Statistic().TotalDeleted, 2);
  EXPECT_EQ(Rows(), "1:a 2:b");
}

// The statements a run writes go into sqlite3 as they are: every 64-bit
// number, each past what a double holds, is stored as the integer it is,
// and found again by a key comparison. A column without a declared type
// keeps what it is given, so a quoted number stays text there.
TEST_F(ImportRunTest, SqlModeNumbersAreNumbersToSqlite) {
  if (!HasProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed (package sqlite3)";
  TempFolder folder;
  reader.SetActionKind(akGenerateSQL);
  reader.SQLOptions().SetSQLQuote(u'\'');
  reader.Mappings().Add(u"BIG=BIG");
  std::string script = "CREATE TABLE GOODS (ID INTEGER, NAME TEXT, PRICE REAL, BIG);";
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) { script += Utf8(reader.Statistic().LastGeneratedSQL) + ";"; };
  reader.Rows = {{{u"ID", u"1"}, {u"BIG", u"9223372036854775807"}},
                 {{u"ID", u"2"}, {u"BIG", u"-9223372036854775808"}},
                 {{u"ID", u"3"}, {u"BIG", u"9007199254740993"}}};
  EXPECT_TRUE(reader.Execute());
  // A key condition on the field finds its row.
  const TSMIValueEntry key{u"BIG", Variant(u"BIG"), Variant(Int64{9007199254740993}), -1};
  script += "UPDATE GOODS SET ID=4 WHERE " + Utf8(reader.GetSQLPart(key, table.FieldByName(u"BIG"))) + ";";
  script += "SELECT ID, typeof(BIG), BIG FROM GOODS ORDER BY ID;";
  const ToolResult out = RunTool("sqlite3 '" + folder.PathOf("goods.db") + "' \"" + script + "\" 2>&1");
  EXPECT_EQ(out.Output,
            "1|integer|9223372036854775807\n"
            "2|integer|-9223372036854775808\n"
            "4|integer|9007199254740993\n")
      << script;
}

TEST_F(ImportRunTest, SqlFieldNamesFollowTheCaseOption) {
  struct Case {
    TSMIFieldCharCase Case;
    const char16_t* Name;
    std::string Expected;
  };
  for (const Case& c : std::vector<Case>{{ifcNormal, u"Unit Price", "[Unit Price]"},
                                         {ifcUpperCase, u"price", "PRICE"},
                                         {ifcLowerCase, u"PRICE", "price"},
                                         {ifcProper, u"pRICE", "Price"},
                                         {ifcNormal, u"desc", "[desc]"}}) {
    SCOPED_TRACE(c.Expected);
    reader.SQLOptions().SetFieldNameCharCase(c.Case);
    EXPECT_EQ(Utf8(reader.GetSQLFieldName(c.Name)), c.Expected);
  }
}

// A progress window that records what the run asks of it.
class TRecordingWindow : public IImportProgressWindow {
 public:
  std::vector<std::string>& Log;
  bool Pause = false;
  bool Cancel = false;
  // Given the details the run ends with.
  std::function<void(const std::string&)> OnEnded;
  explicit TRecordingWindow(std::vector<std::string>& log) : Log(log) {}
  void Show(const TImportProgressLayout& layout) override {
    Log.push_back("show " + Utf8(layout.Caption) + " " + Utf8(layout.CancelCaption) + " " +
                  Utf8(layout.CounterCaptions[0]) + " " + (layout.ShowCounters ? "counters" : "plain"));
  }
  void SetRange(Integer minimum, Integer maximum, Integer position) override {
    Log.push_back("range " + std::to_string(minimum) + "-" + std::to_string(maximum) + "@" + std::to_string(position));
  }
  void Update(const String& status, const TImportCounters& c) override {
    Log.push_back("update " + Utf8(status) + " " + std::to_string(c.Processed) + "/" + std::to_string(c.Added));
  }
  bool PausePressed() const override { return Pause; }
  void SetPausePressed(bool value) override { Pause = value; }
  bool CancelPressed() const override { return Cancel; }
  void StopAnimation() override { Log.push_back("stop"); }
  void ShowEnded(const String& caption, const String& details) override {
    Log.push_back("ended " + Utf8(caption));
    if (OnEnded) OnEnded(Utf8(details));
  }
  void WaitForClose(const String& caption, bool autoClose) override {
    Log.push_back("wait " + Utf8(caption) + (autoClose ? " auto" : ""));
  }
};

class ImportProgressTest : public ImportRunTest {
 protected:
  void TearDown() override { ImportDisplay() = TImportDisplay(); }
};

TEST_F(ImportProgressTest, RunShowsProgressAndStopsOnCancel) {
  std::vector<std::string> log;
  TRecordingWindow* window = nullptr;
  ImportDisplay().CreateProgressWindow = [&] {
    auto made = std::make_unique<TRecordingWindow>(log);
    window = made.get();
    return made;
  };
  reader.SetAnimatedStatus(true);
  reader.SetOptions(OptionBit(soExtendedStatistic) | OptionBit(soAutoCloseStatistic));
  reader.Statistic().UpdateStep = 2;
  for (int i = 1; i <= 5; ++i) reader.Rows.push_back({{u"ID", IntToStr(10 + i)}});
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) { window->Cancel = reader.Statistic().TotalImported == 4; };
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(reader.Statistic().Result, irCanceled);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "show Importing... &Cancel Processed: counters", "range 0-5@0", "update Importing... 2/2",
                     "update The data import process was canceled by the user.\r\n4 rows were added before the import "
                     "was canceled; the table keeps them. 4/4",
                     "stop", "ended Import canceled", "wait &OK", "stop"}));
  EXPECT_EQ(reader.frmVODProcess, nullptr);
}

// A source that learns its rows as it reads them: the count and the
// progress range follow it, so the statistic ends with every row.
TEST_F(ImportProgressTest, CountOfASourceReadOnDemandFollowsTheRows) {
  std::vector<std::string> log;
  ImportDisplay().CreateProgressWindow = [&] { return std::make_unique<TRecordingWindow>(log); };
  reader.SetAnimatedStatus(true);
  reader.SetOptions(OptionBit(soAutoCloseStatistic));
  reader.Statistic().UpdateStep = 100;
  reader.CountsRowsAsItReads = true;
  for (int i = 1; i <= 3; ++i) reader.Rows.push_back({{u"ID", IntToStr(10 + i)}});
  EXPECT_TRUE(reader.Execute());
  EXPECT_EQ(reader.Statistic().TotalCount, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"show Importing... &Cancel Processed: plain", "range 0-1@0",
                                           "range 0-2@2", "range 0-3@3",
                                           "update The data import process has completed successfully. 3/3", "stop",
                                           "ended Import completed", "wait &OK auto", "stop"}));
}

// A run that lost rows stays on screen with the counts and the first
// reasons, whatever the auto-close option says; a clean run still closes by
// itself. Numbers grouped by no-break spaces (a web page's "1&#160;384")
// read as numbers, and a cell no field can take is one counted row error,
// not the end of the run.
TEST_F(ImportProgressTest, ARunThatLostRowsWaitsWithItsReasons) {
  std::vector<std::string> log;
  std::string details;
  ImportDisplay().CreateProgressWindow = [&] {
    auto window = std::make_unique<TRecordingWindow>(log);
    window->OnEnded = [&](const std::string& text) { details = text; };
    return window;
  };
  reader.SetAnimatedStatus(true);
  reader.SetOptions(OptionBit(soExtendedStatistic) | OptionBit(soAutoCloseStatistic));
  reader.Statistic().UpdateStep = 100;
  reader.Rows = {{{u"ID", u"1\u00A0384"}, {u"NAME", u"nbsp"}},
                 {{u"ID", u"2\u202F500\u202F000"}, {u"NAME", u"narrow"}},
                 {{u"ID", u"x1"}, {u"NAME", u"bad"}},
                 {{u"ID", u"4"}, {u"NAME", u"ok"}}};
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(Counts(), "imported 4 added 3 updated 0 deleted 0 skipped 0 errors 1");
  EXPECT_EQ(Rows(), "1:a 2:b 1384:nbsp 2500000:narrow 4:ok");
  ASSERT_EQ(reader.Statistic().ErrorReasons.size(), 1u);
  EXPECT_EQ(Utf8(reader.Statistic().ErrorReasons[0]), "Row 3, column ID, field ID, value \"x1\": not a whole number.");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], "wait &OK");
  // It added the rows it could: it is no failed run.
  EXPECT_EQ(log[log.size() - 3], "ended Import completed with refused rows");
  EXPECT_EQ(details, "Row 3, column ID, field ID, value \"x1\": not a whole number.\n");
  const std::string& report = log[log.size() - 5];
  EXPECT_TRUE(report.starts_with("update The data import process has completed with refused rows: 3 added, 1 refused.\r\n"
                                "Errors: 1\r\nRow 3, column ID, "))
      << report;

  log.clear();
  reader.Rows = {{{u"ID", u"7"}, {u"NAME", u"clean"}}};
  EXPECT_TRUE(reader.Execute());
  EXPECT_TRUE(reader.Statistic().ErrorReasons.empty());
  EXPECT_EQ(log[log.size() - 2], "wait &OK auto");
}

// Every refused row's reason is kept for the window's details, up to a
// cap that the end of the run names when it was reached; the report reads
// the first three and says how many more there are and where. A run that
// refused every row failed.
TEST_F(ImportProgressTest, EveryRefusedRowIsKeptForTheDetailsUpToTheCap) {
  const size_t cap = TSMIStatistic::KeptErrorReasons;
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "progress window" : "message box");
    std::vector<std::string> log;
    std::string details;
    std::vector<std::string> messages;
    ImportDisplay() = TImportDisplay();
    if (window) {
      ImportDisplay().CreateProgressWindow = [&] {
        auto made = std::make_unique<TRecordingWindow>(log);
        made->OnEnded = [&](const std::string& text) { details = text; };
        return made;
      };
    }
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { messages.push_back(Utf8(text)); };
    reader.SetAnimatedStatus(window);
    reader.SetOptions(OptionBit(soShowMessage) | OptionBit(soAutoCloseStatistic));
    reader.Statistic().UpdateStep = 100000;
    reader.Rows.clear();
    for (size_t i = 0; i < cap + 3; ++i) reader.Rows.push_back({{u"ID", u"x" + IntToStr(static_cast<Int64>(i))}});
    EXPECT_FALSE(reader.Execute());
    const TSMIStatistic& statistic = reader.Statistic();
    EXPECT_EQ(statistic.TotalErrors, static_cast<Integer>(cap + 3));
    ASSERT_EQ(statistic.ErrorReasons.size(), cap);
    EXPECT_EQ(Utf8(statistic.ErrorReasons.back()),
              "Row " + std::to_string(cap) + ", column ID, field ID, value \"x" + std::to_string(cap - 1) +
                  "\": not a whole number.");
    const std::string notKept = "Only the first " + std::to_string(cap) + " refused rows are listed; 3 more were refused.";
    const std::string more = "and " + std::to_string(cap) + " more";
    std::string report;
    if (window) {
      ASSERT_GE(log.size(), 5u);
      EXPECT_EQ(log[log.size() - 3], "ended Import failed");
      report = log[log.size() - 5];
      EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), static_cast<std::ptrdiff_t>(cap + 1));
      EXPECT_TRUE(details.starts_with("Row 1, column ID, field ID, value \"x0\": not a whole number.\n")) << details.substr(0, 200);
      EXPECT_TRUE(details.ends_with("\": not a whole number.\n" + notKept + "\n"));
      EXPECT_NE(report.find(more + ": the refused rows are listed under Details, which can be saved as a text file.\r\n"),
                std::string::npos)
          << report;
    } else {
      ASSERT_EQ(messages.size(), 1u);
      report = messages[0];
      EXPECT_NE(report.find(more + ".\r\n"), std::string::npos) << report;
    }
    // Three reasons, then how many more, then what the cap left out.
    EXPECT_NE(report.find("value \"x2\": not a whole number.\r\n" + more), std::string::npos) << report;
    EXPECT_EQ(report.find("value \"x3\""), std::string::npos) << report;
    EXPECT_NE(report.find(notKept), std::string::npos) << report;
  }
}

TEST_F(ImportProgressTest, PauseWithoutAWindowHoldsTheRunUntilContinued) {
  int served = 0;
  ImportDisplay().ProcessMessages = [&] {
    if (++served == 2) reader.ContinueImport();
  };
  reader.Rows = {{{u"ID", u"5"}}, {{u"ID", u"6"}}};
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) {
    if (reader.Statistic().TotalImported == 1) reader.PauseImport();
  };
  EXPECT_TRUE(reader.Execute());
  EXPECT_EQ(served, 2);
  EXPECT_FALSE(reader.ProgressPaused());
  EXPECT_EQ(Rows(), "1:a 2:b 5:null 6:null");
}

TEST_F(ImportProgressTest, ParametersAreComputedAskedAndRequired) {
  TSMIParameter* calculated = reader.Parameters().Add();
  calculated->SetName(u"CALC");
  calculated->Expression = u"2 + 3";
  calculated->ParameterMode = ipmCalculate;
  TSMIParameter* asked = reader.Parameters().Add();
  asked->SetName(u"ASKED");
  asked->Expression = u"2 + 3";
  asked->ParameterMode = ipmAsk;
  asked->Required = true;

  // No dialog hook: the computed values stand.
  ASSERT_TRUE(reader.AskParameters());
  EXPECT_EQ(calculated->Value.AsInteger(), 5);
  EXPECT_EQ(asked->Value.AsString(), u"2 + 3");

  std::vector<TSMIParameter*> shown;
  String answer = u"";
  bool ok = true;
  ImportDisplay().PromptParameters = [&](const std::vector<TSMIParameter*>& prompted) {
    shown = prompted;
    for (TSMIParameter* p : prompted) p->Value = Variant(answer);
    return ok;
  };
  reader.Rows = {{{u"ID", u"5"}}};
  // A required parameter answered empty stops the run before the source
  // opens; so does Cancel.
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(shown, std::vector<TSMIParameter*>{asked});
  answer = u"x";
  ok = false;
  EXPECT_FALSE(reader.Execute());
  EXPECT_EQ(reader.Opened, 0);
  EXPECT_EQ(reader.Statistic().Result, irUnknown);
  ok = true;
  EXPECT_TRUE(reader.Execute());
  EXPECT_EQ(Rows(), "1:a 2:b 5:null");
}

TEST(ImportParameterEditors, CheckBoxAndListSelectionFromTheValue) {
  struct CheckCase {
    Variant Value;
    bool Checked;
  };
  for (const CheckCase& c : std::vector<CheckCase>{{Variant::Null(), false},
                                                   {Variant(u""), false},
                                                   {Variant(u"True"), true},
                                                   {Variant(true), true},
                                                   {Variant(1), true},
                                                   {Variant(u"no"), false}}) {
    SCOPED_TRACE(Utf8(VarToStr(c.Value)));
    EXPECT_EQ(ParameterChecked(c.Value), c.Checked);
  }
  TSMIParameter parameter;
  for (const char16_t* item : {u"red", u"green", u"blue"}) parameter.ParamPromptValues.Add(item);
  struct IndexCase {
    Variant Value;
    int Index;
  };
  for (const IndexCase& c : std::vector<IndexCase>{
           {Variant::Null(), 0}, {Variant(2), 2}, {Variant(7), -1}, {Variant(u"green"), 1}, {Variant(u"pink"), -1}}) {
    SCOPED_TRACE(Utf8(VarToStr(c.Value)));
    parameter.Value = c.Value;
    EXPECT_EQ(ParameterItemIndex(parameter), c.Index);
  }
}

}  // namespace
