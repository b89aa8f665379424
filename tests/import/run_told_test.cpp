// What a run must tell rather than do quietly: a text written into an
// 8-bit field with "?" for the characters its code page lacks is counted
// and named, as a cut text is, on both roads of a text import; a run whose
// source has no column of any field's name, with no mapping given, is
// refused instead of adding one empty row per source row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/import/row_reasons_fixture.h"

using namespace SMI;

namespace run_told_test {

namespace {

// Runs the CSV (";"-separated, names in the first line) through the text
// source and gives what its end shows the user.
std::string RunCsv(TRADerevuFromText& source, TVirtualTable& table, const std::string& csv) {
  SetFormats(source);
  source.SetDataSet(&table);
  source.SetFieldDelimiterCustom(u';');
  source.SetRowFieldNames(1);
  source.SetRowFirst(2);
  String shown;
  source.SetOptions(OptionBit(soShowMessage));
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
  TMemoryStream stream;
  stream.WriteBuffer(csv.data(), static_cast<Int64>(csv.size()));
  stream.SetPosition(0);
  source.LoadFromStream(stream);
  ImportDisplay().ShowMessage = nullptr;
  return StringToUtf8(shown);
}

std::string Replaced(int row, const char* text, const char* field) {
  return StringToUtf8(Format(strValueReplaced, {Int64{row}, String(u"Field2"), Utf8ToString(text), Utf8ToString(field),
                                                Int64{AnsiCodePage()}}));
}

}  // namespace

// "Москва" has no character of the ANSI code page (1250 unless the
// environment says otherwise); "Čačak" has all of them.
TEST(RunTold, CharactersTheCodePageLacksAreCountedPerValue) {
  struct TCase {
    const char16_t* Field;
    TFieldType Type;
  };
  for (const TCase c : {TCase{u"NAME", ftString}, TCase{u"NOTE", ftMemo}}) {
    // 0: the row road alone; 3,000 lines before: blocks (a memo field keeps
    // a run on the row road).
    for (int copies : {0, 3000}) {
      SCOPED_TRACE(StringToUtf8(c.Field) + ", lines before " + std::to_string(copies));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(c.Field, c.Type, c.Type == ftString ? 20 : 0);
      table.Open();
      TRADerevuFromText source;
      source.Mappings().Add(u"ID=Field1");
      source.Mappings().Add(String(c.Field) + u"=Field2");
      std::string csv = "ID;V\r\n";
      for (int i = 0; i < copies; ++i) csv += "1;a\r\n";
      csv += "2;\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\n3;\xC4\x8C\x61\xC4\x8D\x61k\r\n";
      const std::string shown = RunCsv(source, table, csv);
      const TSMIStatistic& statistic = source.Statistic();
      EXPECT_EQ(statistic.TotalAdded, copies + 2);
      EXPECT_EQ(statistic.TotalReplaced, 1);
      const std::string line = Replaced(copies + 1, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", StringToUtf8(c.Field).c_str());
      EXPECT_EQ(shown, StringToUtf8(strImportReplaced) + "\r\n" + StringToUtf8(strValuesReplaced) + " 1\r\n" + line);
      table.Last();
      table.Prior();
      EXPECT_EQ(StringToUtf8(table.FieldByName(c.Field)->AsString()), "??????");
      table.Last();
      EXPECT_EQ(StringToUtf8(table.FieldByName(c.Field)->AsString()), "\xC4\x8C\x61\xC4\x8D\x61k");
    }
  }
}

// A text that is UTF-8 but for a few bytes keeps the one rule (read whole
// in the ANSI code page, 1250 here) and says so at its end, naming the page
// and the first line that is not UTF-8, wherever that line is, before the
// UTF-8 or after it; a text wholly in either says nothing. Both roads: the
// rows alone, and blocks behind 3,000 lines.
TEST(RunTold, AFileUtf8ButForAFewBytesSaysWhereItIsNot) {
  SetAnsiCodePage(1250);
  const std::string utf8Row = "1;\xC5\xBD" "aba \xC4\x8D\r\n";    // "Žaba č" in UTF-8
  const std::string cp1250Row = "2;\x8E\x61\x62\x61 \xE8\r\n";  // "Žaba č" in Windows-1250
  const std::string asciiRow = "3;Zaba c\r\n";
  struct TCase {
    const char* Name;
    std::string Body;
    int NotUtf8Line;  // 0: nothing to tell
  };
  for (int copies : {0, 3000}) {
    std::string before, asciiBefore;
    for (int i = 0; i < copies; ++i) before += utf8Row;
    for (int i = 0; i < copies; ++i) asciiBefore += asciiRow;
    const TCase cases[] = {
        {"first row in Windows-1250", cp1250Row + before + utf8Row, 2},
        {"Windows-1250 row after ASCII ones, UTF-8 after it", asciiBefore + asciiRow + cp1250Row + utf8Row + asciiRow,
         copies + 3},
        {"last row in Windows-1250", before + utf8Row + utf8Row + cp1250Row, copies + 4},
        {"one stray byte", before + utf8Row + "3;a\xFF\r\n" + utf8Row, copies + 3},
        {"a character cut by the end", before + utf8Row + "4;\xC5", copies + 3},
        {"wholly UTF-8", before + utf8Row + utf8Row, 0},
        {"wholly Windows-1250", cp1250Row + cp1250Row, 0},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", lines before " + std::to_string(copies));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 20);
      table.Open();
      TRADerevuFromText source;
      source.Mappings().Add(u"ID=Field1");
      source.Mappings().Add(u"NAME=Field2");
      const std::string shown = RunCsv(source, table, "ID;NAME\r\n" + c.Body);
      const std::string note =
          StringToUtf8(Format(strTextNotWhollyUtf8, {Int64{1250}, Int64{c.NotUtf8Line}}));
      if (c.NotUtf8Line > 0) {
        EXPECT_EQ(shown, StringToUtf8(strImportOk) + "\r\n" + note);
        // The one rule holds: every row is read in the code page.
        for (table.First(); !table.Eof(); table.Next()) {
          const Integer id = table.FieldByName(u"ID")->AsInteger();
          const String name = table.FieldByName(u"NAME")->AsString();
          if (id == 1) {
            ASSERT_EQ(name, AnsiToString("\xC5\xBD" "aba \xC4\x8D"));
          } else if (id == 2) {
            ASSERT_EQ(name, u"Žaba č");
          }
        }
      } else {
        EXPECT_EQ(shown, StringToUtf8(strImportOk));
        table.Last();
        EXPECT_EQ(table.FieldByName(u"NAME")->AsString(), u"Žaba č");
      }
    }
  }
}

TEST(RunTold, NoColumnOfAFieldsNameAndNoMappingRefusesTheRun) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftWideString, 20);
  table.Open();
  TRADerevuFromText source;
  const std::string shown = RunCsv(source, table, "Code;Title\r\n4;d\r\n5;e\r\n");
  EXPECT_EQ(source.Statistic().Result, irFailed);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(shown, StringToUtf8(strImportError) + "\r\n" +
                       StringToUtf8(Format(strNoColumnMatched, {String(u"ID, NAME"), String(u"Code, Title")})));
  EXPECT_EQ(source.Mappings().Count(), 0);

  // One column of a field's name is enough: the rows go in by it.
  TRADerevuFromText named;
  RunCsv(named, table, "Code;Name\r\n4;d\r\n5;e\r\n");
  EXPECT_EQ(named.Statistic().Result, irExecuted);
  EXPECT_EQ(table.RecordCount(), 2);
}

}  // namespace run_told_test
