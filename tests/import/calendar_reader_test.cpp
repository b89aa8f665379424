// The vCalendar and iCalendar reader: a file python3-icalendar wrote (time
// zones, an all-day event, folded lines, quoted parameters, an alarm) and
// hand-made vCalendar lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <iterator>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromVCalendar.h"
#include "import/readers/VCalendar.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "tests/import/markup_fixture.h"

namespace calendar_reader_test {

namespace {

std::vector<String> FieldNames(const TSMIVCalendar& reader) {
  std::vector<String> names;
  for (Integer i = 0; i < reader.Fields().Count(); ++i) names.push_back(reader.Fields()[i].FieldName);
  return names;
}

Variant Cell(const TSMIVCalendar& reader, Integer row, const char16_t* name) {
  const Integer col = reader.Fields().GetIndexByFieldName(name);
  return reader.Sheets[0].Cells.GetValue(col, row);
}

void LoadText(TSMIVCalendar& reader, const std::string& text) {
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<Int64>(text.size()));
  stream.SetPosition(0);
  reader.LoadFromStream(stream);
}

// The process's time zone for the life of a test, the earlier one back
// afterwards: times in UTC are read as the local clock shows them.
class TZoneGuard {
 public:
  explicit TZoneGuard(const char* zone) {
    if (const char* was = std::getenv("TZ")) FWas = was;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZoneGuard() {
    if (FWas) setenv("TZ", FWas->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FWas;
};

TEST(CalendarReader, IcalendarFileOfPythonsWriter) {
  const TZoneGuard zone("UTC0");
  TSMIVCalendar reader;
  reader.LoadFromFile(Utf8ToString(MarkupFixture("python_events.ics").string()));
  EXPECT_EQ(reader.Sheets[0].Caption, u"python_events.ics");
  // Parameters never become part of a name; the alarm inside the first
  // event has properties of its own (a DESCRIPTION too), none of them the
  // event's; the to-do is no row.
  EXPECT_EQ(FieldNames(reader), (std::vector<String>{u"SUMMARY", u"DTSTART", u"DTEND", u"DTSTAMP", u"UID",
                                                     u"DESCRIPTION", u"ORGANIZER"}));
  EXPECT_EQ(reader.Sheets[0].Cells.UsedRowCount, 3);
  // Text escapes are read and UTF-8 kept.
  EXPECT_EQ(Cell(reader, 0, u"SUMMARY").AsString(), u"Sestanek, soba 1; \u017Diga");
  // The unquoted zone form, the UTC form and a date alone.
  EXPECT_EQ(Cell(reader, 0, u"DTSTART").AsDateTime(), EncodeDateTime(2024, 1, 15, 9, 30, 0, 0));
  EXPECT_EQ(Cell(reader, 1, u"DTSTART").AsDateTime(), EncodeDateTime(2024, 2, 1, 13, 0, 0, 0));
  EXPECT_EQ(Cell(reader, 2, u"DTSTART").AsDateTime(), EncodeDate(2024, 12, 25));
  EXPECT_EQ(reader.Sheets[0].Cells.GetCell(reader.Fields().GetIndexByFieldName(u"DTSTART"), 0)->CellType, ictDateTime);
  // A folded line is one value; a quoted parameter holding ":" does not
  // end the name or start the value.
  EXPECT_EQ(Cell(reader, 1, u"DESCRIPTION").AsString(),
            u"A long description that goes on and on so that the writer has to fold it over more than one line "
            u"of the file.\nSecond line.");
  EXPECT_EQ(Cell(reader, 1, u"ORGANIZER").AsString(), u"mailto:ana@example.com");
  EXPECT_TRUE(Cell(reader, 0, u"DESCRIPTION").IsNull());
  EXPECT_TRUE(Cell(reader, 0, u"ORGANIZER").IsNull());
}

TEST(CalendarReader, ImportMakesOneColumnPerProperty) {
  TRADerevuFromVCalendar source;
  source.SetSourceFileName(Utf8ToString(MarkupFixture("python_events.ics").string()));
  const TImportResult got = RunIntoTable(source);
  ASSERT_EQ(got.Columns.size(), 7u);
  ASSERT_EQ(got.Rows.size(), 3u);
  EXPECT_EQ(got.Rows[2][0], u"Holiday");
  EXPECT_EQ(got.Rows[1][4], u"two@fixture");
}

TEST(CalendarReader, VcalendarLinesAndWhatIsLeftOut) {
  TSMIVCalendar reader;
  LoadText(reader,
           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nbegin:vevent\r\nSUMMARY:lower-case markers\r\nend:vevent\r\n"
           "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20070115T093000Z\r\nDTEND:not a time\r\n"
           "DTSTART;TZID=\"Europe/Ljubljana\":20070116T100000\r\nno separator here\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\rLOCATION:Room\rEND:VEVENT\rEND:VCALENDAR\r\n");
  // Lower-case markers are no event; a later property of the same name
  // replaces the earlier one; a value that is no time stamp is left out.
  EXPECT_EQ(FieldNames(reader), (std::vector<String>{u"SUMMARY", u"DTSTART", u"DTEND", u"LOCATION"}));
  EXPECT_EQ(Cell(reader, 0, u"SUMMARY").AsString(), u"Meeting");
  EXPECT_EQ(Cell(reader, 0, u"DTSTART").AsDateTime(), EncodeDateTime(2007, 1, 16, 10, 0, 0, 0));
  EXPECT_TRUE(Cell(reader, 0, u"DTEND").IsNull());
  EXPECT_EQ(reader.Fields()[2].Length, 10);
  // The second event's new column: the first row has nothing there.
  EXPECT_TRUE(Cell(reader, 0, u"LOCATION").IsNull());
  EXPECT_EQ(Cell(reader, 1, u"LOCATION").AsString(), u"Room");
  EXPECT_EQ(reader.FindColumn(u"location"), 3);
}

// A time marked UTC ("Z") arrives as the local clock showed it then, summer
// time included; a time without the mark, or in a named zone, as written.
TEST(CalendarReader, UniversalTimesBecomeLocalTimes) {
  const TZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TSMIVCalendar reader;
  LoadText(reader,
           "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20240115T093000Z\r\nDTEND:20240115T093000\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nDTSTART:20240715T233000Z\r\nDTEND;TZID=Europe/Ljubljana:20240716T010000\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(Cell(reader, 0, u"DTSTART").AsDateTime(), EncodeDateTime(2024, 1, 15, 10, 30, 0, 0));
  EXPECT_EQ(Cell(reader, 0, u"DTEND").AsDateTime(), EncodeDateTime(2024, 1, 15, 9, 30, 0, 0));
  // Across midnight into the next day in summer time.
  EXPECT_EQ(Cell(reader, 1, u"DTSTART").AsDateTime(), EncodeDateTime(2024, 7, 16, 1, 30, 0, 0));
  EXPECT_EQ(Cell(reader, 1, u"DTEND").AsDateTime(), EncodeDateTime(2024, 7, 16, 1, 0, 0, 0));
}

TEST(CalendarReader, FileWithoutEventsHasNoFields) {
  TSMIVCalendar reader;
  LoadText(reader, "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\nEND:VCALENDAR\n");
  EXPECT_EQ(reader.Fields().Count(), 0);
  EXPECT_EQ(reader.Sheets[0].Cells.UsedRowCount, 0);
}

// A calendar of `depth` events each inside the one before, a summary in
// each.
std::string NestedEvents(int depth) {
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < depth; ++i) text += "BEGIN:VEVENT\r\nSUMMARY:level " + std::to_string(i) + "\r\n";
  for (int i = 0; i < depth; ++i) text += "END:VEVENT\r\n";
  return text + "END:VCALENDAR\r\n";
}

// An empty file, a table named .ics, a calendar the end of its file cuts
// and events nested in events fail, naming the file and the reason; no
// rows pass as all there is.
TEST(CalendarReader, FilesThatAreNoWholeCalendarFail) {
  std::ifstream in(MarkupFixture("python_events.ics"), std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t secondEvent = whole.find("BEGIN:VEVENT", whole.find("BEGIN:VEVENT") + 1);
  ASSERT_NE(secondEvent, std::string::npos);
  struct TCase {
    const char* Name;
    std::string Text;
    const char16_t* Error;  // nullptr: loads
  };
  const TCase cases[] = {
      {"whole", whole, nullptr},
      {"empty", "", u"(events.ics: the file is no calendar: it does not begin with BEGIN:VCALENDAR)"},
      {"a CSV table", "id,name\r\n1,a\r\n", u"(events.ics: the file is no calendar: it does not begin with BEGIN:VCALENDAR)"},
      {"cut inside an event", whole.substr(0, secondEvent + 40),
       u"(events.ics: the calendar is cut: it does not end with END:VCALENDAR)"},
      {"events nested in events", NestedEvents(3), u"(events.ics: event 1 holds another event, which a calendar cannot)"},
      {"an event nested in the second", whole.substr(0, secondEvent) + NestedEvents(2).substr(17),
       u"(events.ics: event 2 holds another event, which a calendar cannot)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSMIVCalendar reader;
    reader.SetFileName(u"/tmp/events.ics");
    try {
      LoadText(reader, c.Text);
      EXPECT_EQ(c.Error, nullptr);
    } catch (const ESMIFileFormatException& e) {
      ASSERT_NE(c.Error, nullptr) << StringToUtf8(e.Message());
      EXPECT_TRUE(e.Message().ends_with(c.Error)) << StringToUtf8(e.Message());
    }
  }
}

// The file is read in pieces of 64 KB: a line end, a folded line or a
// UTF-8 letter that a piece's edge cuts reads as it would whole.
TEST(CalendarReader, LinesThePiecesCutReadWhole) {
  constexpr size_t kPiece = 65536;
  const std::string head = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDESCRIPTION:";
  struct TCase {
    const char* Name;
    std::string AtEdge;  // the bytes that stand from kPiece - 1 on
    std::u16string Description;  // what follows the filler
  };
  const TCase cases[] = {
      {"CR LF across the edge, a folded line after it", "\r\n continued", u"continued"},
      {"a folded line begun across the edge", "\r\n\tnext\r\n more", u"nextmore"},
      {"a letter across the edge", "\xC5\xBD!", u"\u017D!"},
      {"a lone CR at the edge", "\rSUMMARY:s", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string filler(kPiece - 1 - head.size(), 'd');
    const std::string text = head + filler + c.AtEdge + "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:two\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    TSMIVCalendar reader;
    LoadText(reader, text);
    EXPECT_EQ(VarToStr(Cell(reader, 0, u"DESCRIPTION")), Utf8ToString(filler) + c.Description);
    EXPECT_EQ(VarToStr(Cell(reader, 1, u"SUMMARY")), u"two");
  }
}

}  // namespace

}  // namespace calendar_reader_test
