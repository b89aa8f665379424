// The run writes each value into the destination record: straight into the
// record when nothing listens, through the field when a handler, a
// calculated field or a data source does. Both must leave the same table,
// the same statistic and the same errors; the handlers see every value.
#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <functional>

#include "import/TextRoom.h"
#include "import/readers/ImportFromText.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/import/import_run_fixture.h"

using namespace SMI;

namespace {

using TTypedRow = std::vector<Variant>;

const char16_t* const kFields[] = {u"ID", u"PRICE", u"COST", u"BORN", u"SEEN", u"AT", u"OK", u"NAME", u"NOTE"};

// A source whose rows hold typed values, as a database table gives them;
// column k is named as the field k.
class TTypedReader : public TRADerevuBaseComponent {
 public:
  TTypedReader() {
    SetAnimatedStatus(false);
    SetOptions(0);
    SetAbortOnProblem(false);
    for (const char16_t* name : kFields) Mappings().Add(String(name) + u"=" + name);
  }
  std::vector<TTypedRow> Rows;

  void GoFirst() override { FRow = 0; }
  void GoNext() override { ++FRow; }
  bool NeedMore() override { return FRow < Rows.size(); }
  Integer GetTotalCount() override { return static_cast<Integer>(Rows.size()); }
  void GetFieldValue(const Variant& name, Variant& value) override {
    value = Variant::Null();
    for (size_t k = 0; k < std::size(kFields); ++k) {
      if (name.AsString() == kFields[k] && k < Rows[FRow].size()) value = Rows[FRow][k];
    }
  }

 private:
  size_t FRow = 0;
};

// ID integer at most 1000, PRICE float from -10 to 100, COST float, BORN
// date, SEEN date and time, AT time, OK boolean, NAME wide text of 4,
// NOTE text of 10 (left out when withNote is false, leaving only fields
// whose values the run writes into the record itself).
void MakeTable(TImportTable& table, bool withNote = true) {
  table.AddField(u"ID", ftInteger);
  table.AddField(u"PRICE", ftFloat);
  table.AddField(u"COST", ftFloat);
  table.AddField(u"BORN", ftDate);
  table.AddField(u"SEEN", ftDateTime);
  table.AddField(u"AT", ftTime);
  table.AddField(u"OK", ftBoolean);
  table.AddField(u"NAME", ftWideString, 4);
  if (withNote) table.AddField(u"NOTE", ftString, 10);
  table.Open();
  static_cast<TIntegerField*>(table.FieldByName(u"ID"))->SetMaxValue(1000);
  static_cast<TIntegerField*>(table.FieldByName(u"ID"))->SetMinValue(-1000);
  static_cast<TFloatField*>(table.FieldByName(u"PRICE"))->SetMinValue(-10);
  static_cast<TFloatField*>(table.FieldByName(u"PRICE"))->SetMaxValue(100);
}

std::string Dump(TImportTable& table) {
  std::string result;
  for (table.First(); !table.Eof(); table.Next()) {
    for (TField* field : table.Fields())
      result += field->IsNull() ? "null" : StringToUtf8(field->AsString()) + "|" + StringToUtf8(VarToStr(field->Value()));
    result += ";\n";
  }
  return result;
}

std::string Counts(const TSMIStatistic& s) {
  return "added " + std::to_string(s.TotalAdded) + " updated " + std::to_string(s.TotalUpdated) + " errors " +
         std::to_string(s.TotalErrors) + " skipped " + std::to_string(s.TotalSkipped);
}

TDateTime Moment(Word y, Word m, Word d, Word h, Word n, Word s, Word ms) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

// Rows of every kind of value: whole numbers of several widths, floats,
// currency, dates, times, booleans, texts that fit, that are cut (never
// inside a surrogate pair) and that are numbers, nulls; and values each
// field refuses.
std::vector<TTypedRow> AppendRows() {
  const Variant null = Variant::Null();
  return {
      {Variant(1), Variant(1.5), Variant(Currency::FromDouble(2.25)), Variant::FromDateTime(EncodeDate(2020, 2, 29)),
       Variant::FromDateTime(Moment(2020, 2, 29, 13, 45, 30, 250)), Variant::FromDateTime(EncodeTime(18, 0, 0, 0)),
       Variant(true), Variant(u"abc"), Variant(u"x")},
      {Variant(static_cast<long long>(2)), Variant(static_cast<short>(-10)), Variant(7), null, null, null,
       Variant(false), Variant(12345), null},
      {Variant(3.0), Variant(100.0), null, Variant::FromDateTime(Moment(1899, 12, 30, 0, 0, 0, 0)),
       Variant::FromDateTime(Moment(2000, 1, 1, 0, 0, 0, 1)), Variant(0.5), Variant(1), Variant(u"abc\xD83D\xDE00"),
       Variant(u"too long for ten")},
      {Variant(4), null, Variant(-0.0), null, null, null, null, Variant(u"ab\xD83D\xDE00z"), Variant(1.25)},
      {Variant(5000), Variant(1.0)},                     // ID out of range: an error
      {Variant(6), Variant(100.5)},                      // PRICE out of range: an error
      {Variant(7), Variant(u"not a number")},            // an error before the write
      {Variant(static_cast<long long>(1) << 40)},        // beyond 32 bits: an error
      {Variant(8), Variant(std::nan("")), null, null, null, null, null, Variant(u""), Variant(u"")},
      // A time of day the date field would drop: an error.
      {Variant(10), Variant(1.0), null, Variant::FromDateTime(Moment(2020, 3, 7, 14, 30, 0, 0))},
  };
}

// Rows that change the first four by their ID: values replaced, values
// cleared by nulls.
std::vector<TTypedRow> UpdateRows() {
  const Variant null = Variant::Null();
  return {
      {Variant(1), null, Variant(9.75), null, Variant::FromDateTime(Moment(2021, 1, 1, 0, 0, 0, 0)), null,
       Variant(false), Variant(u"wxyz"), null},
      {Variant(2), Variant(50), null, Variant::FromDateTime(EncodeDate(1999, 12, 31)), null, null, null, null,
       Variant(u"new")},
      {Variant(4), Variant(200.0)},  // out of range on an update
  };
}

struct TRunResult {
  std::string Table;
  std::string AppendCounts;
  std::string UpdateCounts;
  std::string Errors;
  int Changes = 0;
  int Validations = 0;
};

// Appends, then updates by ID, with whatever listener `listen` installs.
TRunResult RunBothImports(const std::function<void(TImportTable&, TRunResult&)>& listen) {
  TImportTable table;
  MakeTable(table);
  TRunResult result;
  listen(table, result);
  TTypedReader append;
  append.SetDataSet(&table);
  append.Rows = AppendRows();
  const auto keep = [&result](TComponent*, const Exception& error, bool&) {
    result.Errors += StringToUtf8(error.Message()) + "\n";
  };
  append.OnErrorEvent = keep;
  append.Execute();
  result.AppendCounts = Counts(append.Statistic());
  TTypedReader update;
  update.SetDataSet(&table);
  update.SetMode(imUpdate);
  update.SetDatasetKeys(u"ID");
  update.Rows = UpdateRows();
  update.OnErrorEvent = keep;
  update.Execute();
  result.UpdateCounts = Counts(update.Statistic());
  result.Table = Dump(table);
  return result;
}

TEST(ImportWriteRoad, EveryListenerSeesTheTableTheShortRoadWrites) {
  const TRunResult quiet = RunBothImports([](TImportTable&, TRunResult&) {});
  EXPECT_EQ(quiet.AppendCounts, "added 5 updated 0 errors 5 skipped 0");
  EXPECT_EQ(quiet.UpdateCounts, "added 0 updated 2 errors 1 skipped 0");
  // The handler is given the reasons the user reads.
  EXPECT_EQ(quiet.Errors,
            "Row 5, column ID, field ID, value \"5000\": 5000 is not a valid value for field 'ID'. The allowed range "
            "is -1000 to 1000\n"
            "Row 6, column PRICE, field PRICE, value \"100,5\": a number out of the range the field holds.\n"
            "Row 7, column PRICE, field PRICE, value \"not a number\": not a number.\n"
            "Row 8, column ID, field ID, value \"1099511627776\": 1099511627776 is not a valid value for field 'ID'. The "
            "allowed range is -1000 to 1000\n"
            "Row 10, column BORN, field BORN, value \"7.3.2020 14:30:00\": a date with a time of day: the field holds "
            "the date alone.\n"
            "Row 3, column PRICE, field PRICE, value \"200\": a number out of the range the field holds.\n");
  // The cut text keeps the surrogate pair whole or drops it whole.
  EXPECT_NE(quiet.Table.find("ab\xF0\x9F\x98\x80"), std::string::npos) << quiet.Table;
  EXPECT_NE(quiet.Table.find("abc|abc"), std::string::npos) << quiet.Table;

  const TRunResult changed = RunBothImports([](TImportTable& table, TRunResult& result) {
    for (TField* field : table.Fields()) field->OnChange = [&result](TField*) { ++result.Changes; };
  });
  EXPECT_EQ(changed.Table, quiet.Table);
  EXPECT_EQ(changed.AppendCounts, quiet.AppendCounts);
  EXPECT_EQ(changed.UpdateCounts, quiet.UpdateCounts);
  EXPECT_EQ(changed.Errors, quiet.Errors);
  // Every field written: 28 values of the five rows added, the IDs of the
  // two rows refused at PRICE, the ID and PRICE of the one refused at BORN,
  // 9 + 9 values (nulls clear) of the two rows updated and the ID of the
  // one refused.
  EXPECT_EQ(changed.Changes, 28 + 2 + 2 + 18 + 1);

  const TRunResult validated = RunBothImports([](TImportTable& table, TRunResult& result) {
    for (TField* field : table.Fields()) field->OnValidate = [&result](TField*) { ++result.Validations; };
  });
  EXPECT_EQ(validated.Table, quiet.Table);
  EXPECT_EQ(validated.Errors, quiet.Errors);
  EXPECT_EQ(validated.Validations, changed.Changes);

  TDataSource source;
  int dataChanges = 0;
  source.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
  const TRunResult linked = RunBothImports([&](TImportTable& table, TRunResult&) { source.SetDataSet(&table); });
  EXPECT_EQ(linked.Table, quiet.Table);
  EXPECT_EQ(linked.AppendCounts, quiet.AppendCounts);
  EXPECT_EQ(linked.UpdateCounts, quiet.UpdateCounts);
  EXPECT_EQ(linked.Errors, quiet.Errors);
  EXPECT_GT(dataChanges, 0);
}

// A handler that appears during the run is called from its next value on.
TEST(ImportWriteRoad, AHandlerSetDuringTheRunSeesTheRestOfTheValues) {
  TImportTable table;
  MakeTable(table);
  TTypedReader reader;
  reader.SetDataSet(&table);
  for (int id = 1; id <= 4; ++id) reader.Rows.push_back({Variant(id), Variant(id * 1.5)});
  int changes = 0;
  int rows = 0;
  reader.OnAfterRecordEvent = [&](TComponent*, bool&) {
    if (++rows == 2) table.FieldByName(u"PRICE")->OnChange = [&](TField*) { ++changes; };
  };
  reader.Execute();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(table.RecordCount(), 4);
}

// The code units beyond ASCII of every wide text, in order: Dump's UTF-8
// hides half a surrogate pair.
std::string WideUnits(TImportTable& table) {
  std::string result;
  for (table.First(); !table.Eof(); table.Next()) {
    for (TField* field : table.Fields()) {
      if (field->DataType() != ftWideString) continue;
      for (char16_t c : field->AsString()) {
        if (c >= 0x80) result += std::to_string(c) + ",";
      }
    }
  }
  return result;
}

// An appending run adds its rows straight to the store when the table has
// no row events; with an event it appends and posts each row. Both leave
// the same rows, counts and errors (a row the short road cannot write
// whole is written through the table, which refuses it), and the events
// fire for every row added.
struct TRoadRun {
  std::string Table;
  std::string Counts;
  std::string Errors;
  uint64_t ChangeCount = 0;
  int Posts = 0;
  int Inserts = 0;
};

template <class TSource>
TRoadRun RunOneRoad(bool events, const std::function<void(TImportTable&)>& makeTable,
                    const std::function<void(TSource&)>& prepare) {
  TImportTable table;
  makeTable(table);
  TRoadRun run;
  if (events) {
    table.AfterPost = [&run](TDataSet*) { ++run.Posts; };
    table.BeforeInsert = [&run](TDataSet*) { ++run.Inserts; };
  }
  TSource source;
  source.SetDataSet(&table);
  source.SetAnimatedStatus(false);
  source.SetOptions(0);
  source.SetAbortOnProblem(false);
  source.OnErrorEvent = [&run](TComponent*, const Exception& error, bool&) {
    run.Errors += StringToUtf8(error.Message()) + "\n";
  };
  prepare(source);
  run.Counts = Counts(source.Statistic());
  run.ChangeCount = table.ChangeCount();
  run.Table = Dump(table) + "records " + std::to_string(table.RecordCount()) + "\nunits " + WideUnits(table);
  return run;
}

template <class TSource>
void ExpectSameRoads(const std::function<void(TImportTable&)>& makeTable, const std::function<void(TSource&)>& prepare,
                     int added) {
  const TRoadRun store = RunOneRoad<TSource>(false, makeTable, prepare);
  const TRoadRun events = RunOneRoad<TSource>(true, makeTable, prepare);
  EXPECT_EQ(store.Table, events.Table);
  EXPECT_EQ(store.Counts, events.Counts);
  EXPECT_EQ(store.Errors, events.Errors);
  EXPECT_EQ(store.ChangeCount, events.ChangeCount);
  // added < 0: the rows added were not counted beforehand.
  if (added < 0) added = static_cast<int>(store.ChangeCount);
  EXPECT_EQ(store.ChangeCount, static_cast<uint64_t>(added));
  EXPECT_EQ(events.Posts, added);
  EXPECT_GE(events.Inserts, added);
}

TEST(ImportWriteRoad, TheStoreRoadAndTheEventRoadLeaveTheSameTable) {
  // Every field one the short road writes; ID must have a value.
  const auto makeTable = [](TImportTable& table) {
    MakeTable(table, false);
    table.FieldByName(u"ID")->SetRequired(true);
  };
  {
    SCOPED_TRACE("typed values");
    std::vector<TTypedRow> rows = AppendRows();
    rows.push_back({Variant::Null(), Variant(2.0)});  // no ID: refused by Post
    rows.push_back({Variant(9), Variant(3.0), Variant(1e16)});
    const auto prepare = [&rows](TTypedReader& reader) {
      reader.Rows = rows;
      reader.Execute();
      EXPECT_EQ(reader.Statistic().TotalErrors, 6);
    };
    ExpectSameRoads<TTypedReader>(makeTable, prepare, 6);
  }
  {
    SCOPED_TRACE("text file");
    const std::string text = "1;abc\r\n5000;out of range\r\n;no id\r\n2;longer than four\r\n3;\r\n";
    const auto prepare = [&text](TRADerevuFromText& reader) {
      reader.SetFieldDelimiterCustom(u';');
      reader.SetRowFirst(1);
      reader.Mappings().Add(u"ID=Field1");
      reader.Mappings().Add(u"NAME=Field2");
      TMemoryStream stream;
      stream.Write(text.data(), static_cast<Int64>(text.size()));
      stream.SetPosition(0);
      reader.LoadFromStream(stream);
      EXPECT_EQ(reader.Statistic().TotalErrors, 2);
    };
    ExpectSameRoads<TRADerevuFromText>(makeTable, prepare, 3);
  }
}

// A text of ";"-separated lines, every one a row, read into the table by
// both roads: the same table, counts, errors and last value. errors and
// added < 0: not counted beforehand.
void ExpectTextRoadsAgree(const std::string& text, Integer options, std::initializer_list<const char16_t*> mappings,
                          int errors, int added) {
  const auto makeTable = [](TImportTable& table) {
    MakeTable(table, false);
    table.FieldByName(u"ID")->SetRequired(true);
  };
  const auto rows = static_cast<Integer>(std::count(text.begin(), text.end(), '\n'));
  std::vector<String> lastValues;
  const auto prepare = [&](TRADerevuFromText& reader) {
    reader.SetFieldDelimiterCustom(u';');
    reader.SetRowFirst(1);
    reader.SetOptions(options);
    for (const char16_t* line : mappings) reader.Mappings().Add(line);
    TMemoryStream stream;
    stream.Write(text.data(), static_cast<Int64>(text.size()));
    stream.SetPosition(0);
    reader.LoadFromStream(stream);
    if (errors >= 0) {
      EXPECT_EQ(reader.Statistic().TotalErrors, errors);
    }
    EXPECT_EQ(reader.Statistic().TotalImported, rows);
    lastValues.push_back(VarToStr(reader.Statistic().CurrentParsedValue));
  };
  ExpectSameRoads<TRADerevuFromText>(makeTable, prepare, added);
  ASSERT_EQ(lastValues.size(), 2u);
  EXPECT_EQ(lastValues[0], lastValues[1]);
}

// A long text is cut and converted in blocks and added in order; the rows
// that cannot be written whole (a value out of range, a value that is no
// number, a missing required value, a row the load skips) are read again
// in their turn, while later lines are taken. Faults sit on and around the
// blocks' edges.
void ExpectBlocksLeaveWhatRowsLeave() {
  std::string text;
  int added = 0;
  int errors = 0;
  for (int row = 1; row <= 20000; ++row) {
    const int id = row % 1000;
    if (row % 1024 == 0 || row % 97 == 0) {
      text += "5000;out of range\r\n";
      ++errors;
    } else if (row % 1024 == 1 || row % 131 == 0) {
      text += ";no id\r\n";
      ++errors;
    } else if (row % 211 == 0) {
      text += "x7;2020-01-01;not a number\r\n";
      ++errors;
    } else if (row % 250 == 0) {
      text += "0;;0\r\n";  // skipped: nothing but zeros
    } else {
      text += std::to_string(id) + ";" + (row % 3 == 0 ? "\"a;\"\"b\"" : "n" + std::to_string(row)) + ";" +
              std::to_string(row % 100 - 10) + ";" + (row % 2 == 0 ? "true" : "false") + "\r\n";
      ++added;
    }
  }
  ExpectTextRoadsAgree(text, OptionBit(soSkipEmptyRow), {u"ID=Field1", u"NAME=Field2", u"PRICE=Field3", u"OK=Field4"},
                       errors, added);
}

// With several processors the blocks are converted on other threads while
// one more takes the lines.
TEST(ImportWriteRoad, ATextReadInBlocksLeavesWhatRowByRowLeaves) { ExpectBlocksLeaveWhatRowsLeave(); }

// On one processor the run's own thread takes, converts and adds each
// block in turn.
TEST(ImportWriteRoad, ATextReadInBlocksOnOneProcessorLeavesWhatRowByRowLeaves) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  ExpectBlocksLeaveWhatRowsLeave();
  EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The block road reads the commonest texts straight into the record (plain
// digits for a whole number, a plain decimal, a boolean's word, a text as it
// is) and any other through the value the row road makes of it. Texts on
// both sides of that line, in every kind of field, leave what the row road
// leaves.
TEST(ImportWriteRoad, TextsReadStraightIntoTheRecordLeaveWhatTheRowRoadLeaves) {
  const std::vector<std::string> ids = {"7",    "-7",  "-0",   "007",  "+7",    "0x1F", "$1F", "12.0",
                                        "1e2",  " 7 ", "1 000", "1000", "1001", "-1001", "99999999999999999999",
                                        "-",    "",    "abc",  "1234567890123456789"};
  const std::vector<std::string> prices = {"1.5", "-9.75", "1e1", ".5",  "1,5",   "NULL", "null", "100",
                                           "100.0001", "1,000", "1 5", "abc", "5.", "-10", "-10.5", "0"};
  const std::vector<std::string> oks = {"true", "false", "True", "1",   "0",  "T",    "F",
                                        "Y",    "N",     "-1",   "yes", "TRUE", "2", ""};
  const std::vector<std::string> names = {"abcd", "abcde", "[CDATA[x]]", "abc\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80",
                                          std::string("a\0b", 3), "\"q;\"\"\"", "\xC5\xA0ko", "", "x"};
  std::string text;
  for (size_t row = 0; row < 3000; ++row) {
    text += ids[row % ids.size()] + ";" + prices[row % prices.size()] + ";" + oks[row % oks.size()] + ";" +
            names[row % names.size()] + "\r\n";
  }
  ExpectTextRoadsAgree(text, 0, {u"ID=Field1", u"PRICE=Field2", u"OK=Field3", u"NAME=Field4"}, -1, -1);
}

// The room of a text field in its own units, and the longest start of a
// text that fits it: never inside a surrogate pair, nor inside a character
// of several bytes in the code page.
TEST(ImportWriteRoad, ATextIsCutInTheUnitsOfItsField) {
  struct TCase {
    int CodePage;
    TFieldType Type;
    Integer Size;
    const char16_t* Text;
    const char16_t* Expected;
  };
  const TCase cases[] = {
      {1250, ftString, 5, u"1234567890", u"12345"},
      {1250, ftString, 3, u"\u0160ok", u"\u0160ok"},
      {1250, ftString, 2, u"\u0160ok", u"\u0160o"},
      {932, ftString, 3, u"\u65E5\u672C\u8A9E", u"\u65E5"},
      {932, ftString, 4, u"\u65E5\u672C\u8A9E", u"\u65E5\u672C"},
      {65001, ftString, 5, u"a\u00E9\u20AC", u"a\u00E9"},
      {65001, ftString, 6, u"a\u00E9\u20AC", u"a\u00E9\u20AC"},
      {1250, ftWideString, 4, u"abc\xD83D\xDE00z", u"abc"},
      {1250, ftWideString, 5, u"abc\xD83D\xDE00z", u"abc\xD83D\xDE00"},
      {1250, ftWideString, 6, u"abc\xD83D\xDE00z", u"abc\xD83D\xDE00z"},
  };
  const int codePage = AnsiCodePage();
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text) + " in " + std::to_string(c.Size) + " of code page " + std::to_string(c.CodePage));
    SetAnsiCodePage(c.CodePage);
    TImportTable table;
    table.AddField(u"F", c.Type, c.Size);
    table.Open();
    const TTextRoom room = TextRoomOf(*table.FieldByName(u"F"));
    EXPECT_EQ(room.Size, static_cast<size_t>(c.Size));
    EXPECT_EQ(TextFits(room, c.Text), String(c.Text) == c.Expected);
    EXPECT_EQ(CutToRoom(room, c.Text), c.Expected);
  }
  SetAnsiCodePage(codePage);
  TImportTable table;
  table.AddField(u"N", ftInteger);
  table.Open();
  EXPECT_EQ(TextRoomOf(*table.FieldByName(u"N")).Size, 0u);
}

// A text too long for its field is cut to the field's size in the field's
// own units (UTF-16 units for a wide field, never half a surrogate pair;
// bytes for an 8-bit one) on every road: a few rows go row by row, many in
// blocks, and a field with a change handler takes its values through the
// field. Every cut is counted and told with its row, column and value; the
// row itself is imported, and the run does not read as a plain success.
TEST(ImportWriteRoad, TextsTooLongForTheirFieldAreCutCountedAndTold) {
  for (const bool watched : {false, true}) {
    for (const int rows : {5, 3000}) {
      SCOPED_TRACE(std::to_string(rows) + (watched ? " rows, watched" : " rows"));
      TImportTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 4);
      table.AddField(u"NOTE", ftString, 5);
      table.Open();
      int changes = 0;
      if (watched) table.FieldByName(u"NOTE")->OnChange = [&](TField*) { ++changes; };
      std::string text;
      for (int row = 1; row <= rows; ++row)
        text += std::to_string(row) + (row % 2 == 1 ? ";abc\xF0\x9F\x98\x80z;1234567890\r\n" : ";abcd;12345\r\n");
      TRADerevuFromText reader;
      reader.SetAnimatedStatus(false);
      reader.SetOptions(OptionBit(soShowMessage));
      reader.SetDataSet(&table);
      reader.SetFieldDelimiterCustom(u';');
      reader.SetRowFirst(1);
      for (const char16_t* line : {u"ID=Field1", u"NAME=Field2", u"NOTE=Field3"}) reader.Mappings().Add(line);
      String shown;
      ImportDisplay().ShowMessage = [&](const String& message, TImportMessageKind) { shown = message; };
      TMemoryStream stream;
      stream.Write(text.data(), static_cast<Int64>(text.size()));
      stream.SetPosition(0);
      reader.LoadFromStream(stream);
      ImportDisplay().ShowMessage = nullptr;
      const TSMIStatistic& statistic = reader.Statistic();
      EXPECT_EQ(statistic.TotalAdded, rows);
      EXPECT_EQ(statistic.TotalErrors, 0);
      EXPECT_EQ(statistic.TotalTruncated, (rows + 1) / 2 * 2);
      EXPECT_EQ(statistic.Result, irExecuted);
      ASSERT_EQ(statistic.TruncatedValues.size(), 3u);
      EXPECT_EQ(statistic.TruncatedValues[0],
                u"Row 1, column Field2: \"abc\xD83D\xDE00z\" was cut to the size of field NAME (4).");
      EXPECT_EQ(statistic.TruncatedValues[1], u"Row 1, column Field3: \"1234567890\" was cut to the size of field NOTE (5).");
      EXPECT_EQ(statistic.TruncatedValues[2],
                u"Row 3, column Field2: \"abc\xD83D\xDE00z\" was cut to the size of field NAME (4).");
      EXPECT_NE(shown.find(u"texts too long for their fields were cut"), String::npos) << StringToUtf8(shown);
      EXPECT_NE(shown.find(u"Values cut: " + IntToStr(statistic.TotalTruncated)), String::npos);
      EXPECT_EQ(shown.find(u"completed successfully"), String::npos);
      if (watched) {
        EXPECT_EQ(changes, rows);
      }
      table.First();
      EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), u"abc");
      EXPECT_EQ(table.FieldByName(u"NOTE")->AsString(), u"12345");
      table.Last();
      EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), rows % 2 == 1 ? u"abc" : u"abcd");
    }
  }
}

// A field watched from an error on takes the values of the rows after it
// through the table, behind the rows the short road added.
TEST(ImportWriteRoad, AFieldWatchedAfterAnErrorSeesTheRowsAfterIt) {
  TImportTable table;
  MakeTable(table, false);
  TTypedReader reader;
  reader.SetDataSet(&table);
  reader.Rows = {{Variant(1), Variant(1.5)}, {Variant(5000)}, {Variant(2), Variant(2.5)}, {Variant(3), Variant(3.5)}};
  int changes = 0;
  reader.OnErrorEvent = [&](TComponent*, const Exception&, bool&) {
    table.FieldByName(u"PRICE")->OnChange = [&](TField*) { ++changes; };
  };
  reader.Execute();
  EXPECT_EQ(changes, 2);
  std::string ids;
  for (table.First(); !table.Eof(); table.Next()) ids += StringToUtf8(table.FieldByName(u"ID")->AsString()) + ";";
  EXPECT_EQ(ids, "1;2;3;");
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.ChangeCount(), 3u);
}

}  // namespace
