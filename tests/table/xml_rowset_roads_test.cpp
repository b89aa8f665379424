// A rowset's rows go straight into the store where nothing watches them, and
// through the dataset's Append and Post, with every event, where something
// does. What a user gets must not depend on which: the same values, the same
// refusals, and every handler a host set still called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/MemFieldWriter.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"
#include "tests/table/xml_rowset_fixture.h"

namespace xml_rowset_roads_test {

using namespace xml_rowset_fixture;

namespace {

// How the table is watched while it loads.
enum class Watch { Nothing, RowEvent, DataSource };

// Counts what a data source's listener is told.
class CountingLink : public TDataLink {
 public:
  void DataSetChanged() override { ++Changes; }
  int Changes = 0;
};

// The table as a rowset document, which shows every value, null or not.
std::string Saved(TVirtualTable& table) {
  TMemoryStream stream;
  table.SaveToXML(stream);
  const std::vector<Byte> bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The table's content as saved after loading text watched so, or the
// refusal's message; filtered: the table shows only rows with an I.
std::string LoadedAs(const std::string& text, Watch watch, bool filtered = false) {
  TVirtualTable table;
  TDataSource source;
  CountingLink link;
  if (filtered) {
    table.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = !ds->FieldByName(u"I")->IsNull(); });
    table.SetFiltered(true);
  }
  if (watch == Watch::RowEvent) table.AfterPost = [](TDataSet*) {};
  if (watch == Watch::DataSource) {
    source.SetDataSet(&table);
    link.SetDataSource(&source);
  }
  try {
    Load(table, text);
  } catch (const Exception& e) {
    return "refused: " + StringToUtf8(e.Message());
  }
  std::string result = Saved(table);
  // The rows as the table counts and numbers them.
  int walked = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.RecNo() != ++walked)
      result += " (row " + std::to_string(walked) + " numbered " + std::to_string(table.RecNo()) + ")";
  }
  result += " records=" + std::to_string(table.RecordCount()) + " walked=" + std::to_string(walked);
  // A listening source hears of the new rows.
  if (watch == Watch::DataSource && link.Changes == 0) result += " (the data source heard nothing)";
  return result;
}

const std::string Columns =
    Col("I", "dt:type='int' dt:maxLength='4'") + Col("I2", "dt:type='i2' dt:maxLength='2'") +
    Col("F", "dt:type='float' dt:maxLength='8'") + Col("C", "dt:type='number' rs:dbtype='currency' dt:maxLength='8'") +
    Col("D", "dt:type='date' dt:maxLength='6'") + Col("T", "dt:type='time' dt:maxLength='6'") +
    Col("DT", "dt:type='datetime' rs:dbtype='variantdate' dt:maxLength='16'") +
    Col("B", "dt:type='boolean' dt:maxLength='2'") + Col("S", "dt:type='string' rs:dbtype='str' dt:maxLength='4'") +
    Col("W", "dt:type='string' dt:maxLength='3'") +
    Col("M", "dt:type='string' rs:dbtype='str' dt:maxLength='2147483647' rs:long='true'") +
    Col("BL", "dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true'");

}  // namespace

// Values at the edges of what each column takes, as other programs write
// them: texts of exactly the column's size, empty texts and blobs (empty,
// not null), 8-bit text beyond ASCII and with a "?", numbers in other
// forms, the other spellings of a boolean, a date with a blank before its
// time, a row of nulls, a row with content; and documents the roads refuse
// or read again wider. Each reads the same whatever watches the table, and
// with a filter hiding some of the rows.
TEST(XmlRowsetRoads, EveryRoadReadsTheSame) {
  const std::string rows =
      "<z:row I='2147483647' I2='-32768' F='1.5E3' C='12.3456' D='2024-02-29' T='12:34:56.789' "
      "DT='2024-02-29T23:59:59.999' B='true' S='abcd' W='\xC5\xBE\xC5\xA1\xC4\x8D' M='Delivered' BL='0A0b FF'/>"
      "<z:row I='-0' I2='0' F='-0' C='0' B='0' S='' W='' M='' BL=''/>"
      "<z:row I='+7' F=' 2.5' D='2024-01-02 10:11:12' B='False' S='\xC3\xA9?' M='caf\xC3\xA9?' T='00:00:00'/>"
      "<z:row B='1'/><z:row I='9'><child a='1'/></z:row><z:row/>"
      "<z:row I='10'><child a='2'/></z:row>";
  const std::vector<std::pair<const char*, std::string>> documents = {
      {"edge values", Doc(Columns, rows)},
      // A letter the 8-bit memo lacks: read again with the memo wide.
      {"memo widened", Doc(Columns, "<z:row I='1' M='\xCE\xA9'/><z:row I='2' M='plain'/>")},
      {"not a whole number", Doc(Columns, "<z:row I='1'/><z:row I='12x'/>")},
      {"whole number past its type", Doc(Columns, "<z:row I='99999999999'/>")},
      {"small number past its type", Doc(Columns, "<z:row I2='40000'/>")},
      {"not a number", Doc(Columns, "<z:row F='abc'/>")},
      {"no date", Doc(Columns, "<z:row D='2024-13-01'/>")},
      {"no time", Doc(Columns, "<z:row T='25:61:00'/>")},
      {"boolean of another spelling", Doc(Columns, "<z:row B='yes'/>")},
      {"boolean of no spelling", Doc(Columns, "<z:row B='maybe'/>")},
      {"text past its size", Doc(Columns, "<z:row S='abcde'/>")},
      {"wide text past its size", Doc(Columns, "<z:row W='abcd'/>")},
      {"odd hexadecimal digits", Doc(Columns, "<z:row BL='ABC'/>")},
      {"no such column", Doc(Columns, "<z:row I='1'/><z:row Q='1'/>")},
      {"required value missing",
       Doc(Columns + Col("R", "dt:type='int' dt:maxLength='4' rs:maybenull='false'"), "<z:row R='1'/><z:row I='2'/>")},
  };
  for (const auto& [what, text] : documents) {
    SCOPED_TRACE(what);
    const std::string direct = LoadedAs(text, Watch::Nothing);
    EXPECT_EQ(direct, LoadedAs(text, Watch::RowEvent));
    EXPECT_EQ(direct, LoadedAs(text, Watch::DataSource));
    EXPECT_EQ(LoadedAs(text, Watch::Nothing, true), LoadedAs(text, Watch::RowEvent, true));
  }
}

// A host's handlers are called as the rows come: a row event for every row,
// a field's change and validation handlers for every value of the field.
TEST(XmlRowsetRoads, HostHandlersHearEveryRowAndValue) {
  const std::string text = Doc(Columns, "<z:row I='1' S='a'/><z:row I='2'/><z:row S='c'/>");
  TVirtualTable table;
  table.AddField(u"I", ftInteger);
  table.AddField(u"S", ftString, 4);
  // Persistent fields: they and their handlers stay through the loads.
  for (int i = 0; i < table.FieldDefs().Count(); ++i) table.FieldDefs()[i]->CreateField(&table);
  int posted = 0, changed = 0, validated = 0;
  table.AfterPost = [&](TDataSet*) { ++posted; };
  Load(table, text, false);
  EXPECT_EQ(posted, 3);
  EXPECT_EQ(table.RecordCount(), 3);

  table.Close();
  table.AfterPost = nullptr;
  TField* field = table.FieldByName(u"I");
  field->OnChange = [&](TField*) { ++changed; };
  field->OnValidate = [&](TField*) { ++validated; };
  Load(table, text, false);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(validated, 2);
  ASSERT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.FieldByName(u"I")->AsInteger(), 1);
  EXPECT_EQ(table.FieldByName(u"S")->AsString(), u"a");
}

// Rows written straight into the store while the dataset's controls are
// disabled reach a listening data source as a change of the whole dataset
// when the controls are enabled again, as rows posted meanwhile would; a
// writer not told that sources are held leaves such a dataset to the
// dataset's road.
TEST(XmlRowsetRoads, HeldSourcesHearDirectRowsWhenControlsAreEnabled) {
  TVirtualTable table;
  table.AddField(u"I", ftInteger);
  table.Open();
  TDataSource source;
  CountingLink link;
  source.SetDataSet(&table);
  link.SetDataSource(&source);
  table.DisableControls();
  {
    TMemFieldWriter unheld(table);
    EXPECT_FALSE(unheld.AppendsDirectly({0}));
  }
  TMemFieldWriter writer(table);
  ASSERT_TRUE(writer.AppendsDirectly({0}, false, true));
  ASSERT_TRUE(writer.BeginDirectRow());
  ASSERT_TRUE(writer.PutDirectWhole(0, *table.Fields()[0], 5));
  ASSERT_TRUE(writer.EndDirectRow());
  writer.EndDirectRows();
  link.Changes = 0;
  table.EnableControls();
  EXPECT_GE(link.Changes, 1);
  table.First();
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.Fields()[0]->AsInteger(), 5);
}

}  // namespace xml_rowset_roads_test
