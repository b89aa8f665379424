#include "import/readers/VCalendar.h"

#include <algorithm>

#include "import/DateMask.h"
#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/MarkupText.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

bool IsDateTimeName(StringView name) {
  return name == u"DTSTAMP" || name.starts_with(u"DTSTART") || name.starts_with(u"DTEND") ||
         name == u"LAST-MODIFIED";
}

// A text value with its escapes read: "\n" and "\N" a line break, "\,",
// "\;" and "\\" the character itself.
String Unescape(StringView value) {
  if (value.find(u'\\') == StringView::npos) return String(value);
  String out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size()) {
      const char16_t next = value[++i];
      out += next == u'n' || next == u'N' ? u'\n' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// A property line: the name ends at the first ":" or ";" outside double
// quotes, the value after the first ":" outside them (the parameters
// between are passed over). False for a line with no such ":".
bool SplitProperty(StringView line, StringView& name, StringView& value) {
  bool quoted = false;
  size_t nameEnd = StringView::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && (c == u':' || c == u';')) {
      if (nameEnd == StringView::npos) nameEnd = i;
      if (c == u':') {
        name = line.substr(0, nameEnd);
        value = line.substr(i + 1);
        return true;
      }
    }
  }
  return false;
}

// The events' raw properties, event by event: lines up to and with the
// next BEGIN:VEVENT are passed over, then property(name, raw) is called
// for each of the event's own properties (blocks inside it, an alarm's
// VALARM, have properties of their own, DESCRIPTION among them: they never
// stand for the event's). False when no event begins before the end. An
// event inside the event stops it with nested set.
template <typename F>
bool ReadEvent(TCalendarLines& lines, String& line, bool& nested, F&& property);

}  // namespace

// The lines of a calendar's text (ended by CR, LF or CR LF), one at a time;
// a line that begins with a blank continues the one before it, without
// that blank. The text comes piece by piece, and what lies behind the
// line being read is dropped.
class TCalendarLines {
 public:
  TCalendarLines(TStream& stream, const String& fileName) : FText(stream, false), FFileName(fileName) {}

  // The next line; false after the last.
  bool Next(String& line) {
    if (!FHavePending && !NextPhysical(FPending)) return false;
    FHavePending = false;
    for (String next; NextPhysical(next);) {
      if (!next.empty() && (next[0] == u' ' || next[0] == u'\t')) {
        if (FPending.size() + next.size() - 1 > kMaxValueBytes) RaiseValueTooLarge(FFileName);
        FPending.append(next, 1);
        continue;
      }
      line.swap(FPending);
      FPending.swap(next);
      FHavePending = true;
      Look(line);
      return true;
    }
    line.swap(FPending);
    FPending.clear();
    Look(line);
    return true;
  }

  // What the lines so far began and ended with.
  bool BeganWithCalendar() const { return FFirst == 1; }
  bool EndedWithCalendar() const { return FLastIsEnd; }

 private:
  // Notes whether the first line with text begins the calendar and the
  // last one so far ends it.
  void Look(const String& line) {
    const bool trimmed = !line.empty() && line.front() > u' ' && line.back() > u' ';
    if (trimmed || !Trim(line).empty()) {
      const String text = trimmed ? String() : Trim(line);
      const String& t = trimmed ? line : text;
      if (FFirst == 0) FFirst = SameText(t, u"BEGIN:VCALENDAR") ? 1 : 2;
      FLastIsEnd = SameText(t, u"END:VCALENDAR");
    }
  }

  // The next line as it stands in the text; false at the end.
  bool NextPhysical(String& line) {
    size_t from = 0;  // how far behind P the text holds no line end
    while (true) {
      size_t end = P + from;
      while (end < T.size() && T[end] != u'\r' && T[end] != u'\n') ++end;
      // A line ends before a CR, an LF or a CR LF, the pair whole: a CR
      // the piece ends with waits for what follows.
      if (end >= T.size() || (T[end] == u'\r' && end + 1 >= T.size())) {
        // A line longer than any value may be is refused before it is
        // read whole.
        if (end - P > kMaxValueBytes + 1) RaiseValueTooLarge(FFileName);
        from = end - P;
        if (More()) continue;
        end = P + from;
      }
      if (P >= T.size()) return false;
      if (end - P > kMaxValueBytes) RaiseValueTooLarge(FFileName);
      line.assign(T, P, end - P);
      P = std::min(end + (end + 1 < T.size() && T[end] == u'\r' && T[end + 1] == u'\n' ? 2 : 1), T.size());
      return true;
    }
  }

  // Reads the next piece behind what is still to take; false at the end.
  bool More() {
    if (P > 0) {
      T.erase(0, P);
      P = 0;
    }
    return FText.ReadPiece(T);
  }

  TSourceTextReader FText;
  String FFileName;
  String T;
  size_t P = 0;
  String FPending;
  bool FHavePending = false;
  int FFirst = 0;  // 0: no line with text yet; 1: BEGIN:VCALENDAR; 2: another
  bool FLastIsEnd = false;
};

namespace {

template <typename F>
bool ReadEvent(TCalendarLines& lines, String& line, bool& nestedEvent, F&& property) {
  nestedEvent = false;
  bool begun = false;
  while (!begun && lines.Next(line)) begun = line == u"BEGIN:VEVENT";
  if (!begun) return false;
  Integer nested = 0;
  while (lines.Next(line)) {
    if (nested == 0 && line == u"END:VEVENT") break;
    if (line == u"BEGIN:VEVENT") {
      nestedEvent = true;
      return true;
    }
    if (line.starts_with(u"BEGIN:")) {
      ++nested;
      continue;
    }
    if (line.starts_with(u"END:")) {
      nested = std::max<Integer>(nested - 1, 0);
      continue;
    }
    if (nested > 0) continue;
    StringView name, raw;
    if (!SplitProperty(line, name, raw) || name.empty()) continue;
    property(name, raw);
  }
  return true;
}

// An event holds alarms, never another event: events nested in one
// another are a damaged calendar, whose events would otherwise be read as
// one row or none.
[[noreturn]] void RaiseNestedEvent(const String& fileName, Int64 number) {
  RaiseDamagedFile(fileName, Format(u"event %d holds another event, which a calendar cannot", {number}));
}

}  // namespace

// ---- fields -----------------------------------------------------------------------

void TSMIVCFields::Clear() {
  FFields.clear();
  FByUpperName.clear();
}

Integer TSMIVCFields::GetIndexByFieldName(StringView name) const {
  const auto it = FByUpperName.find(UpperCase(name));
  return it == FByUpperName.end() ? -1 : it->second;
}

Integer TSMIVCFields::Ensure(const String& name) {
  const auto [it, added] = FByUpperName.try_emplace(UpperCase(name), Count());
  if (added) {
    auto field = std::make_unique<TSMIVCField>();
    field->FieldName = name;
    field->FieldType = IsDateTimeName(name) ? ictDateTime : ictString;
    FFields.push_back(std::move(field));
  }
  return it->second;
}

// ---- the reader -------------------------------------------------------------------

TSMIVCalendar::TSMIVCalendar(TComponent* owner) : TSpreadSheetFile(owner) { FNameKind = nkFieldName; }

TSMIVCalendar::~TSMIVCalendar() {
  if (IsIncrementalLoad) AfterLoad();
}

void TSMIVCalendar::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  // Read on demand, the file is read on after the load: the reader keeps it.
  FLines.reset();
  FFile = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(*FFile);
}

void TSMIVCalendar::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  lstFields.Clear();
  BeforeLoad();
  FLines.reset();
  FRecord = 0;
  try {
    const Int64 start = stream.Position();
    SurveyCalendar(stream);
    stream.SetPosition(start);
    // A mark decides the encoding; else UTF-8 when the bytes are valid
    // UTF-8 (as iCalendar files are), else the ANSI code page.
    FLines = std::make_unique<TCalendarLines>(stream, FFileName);
    // Read on demand, the calendar stops after the first rows; the rest
    // come as the rows are asked for (LoadRowsThrough).
    ReadEvents(RowsOnDemand > 0 && !IsIncrementalLoad ? RowsOnDemand : -1);
  } catch (...) {
    if (!IsIncrementalLoad) AfterLoad();
    throw;
  }
  if (!FLines && !IsIncrementalLoad) AfterLoad();
}

void TSMIVCalendar::SurveyCalendar(TStream& stream) {
  TCalendarLines lines(stream, FFileName);
  String line;
  // A nested event is told after the checks of the whole calendar, which
  // say more.
  Int64 nestedIn = 0;
  bool nested = false;
  for (Int64 number = 1; ReadEvent(lines, line, nested, [this](StringView name, StringView raw) {
         TSMIVCField& field = lstFields[lstFields.Ensure(String(name))];
         field.Length = std::max(field.Length, static_cast<Integer>(std::min<size_t>(raw.size(), 2147483647)));
       });
       ++number) {
    if (!nested) continue;
    nestedIn = number;
    while (lines.Next(line)) {
    }
    break;
  }
  // Anything else (an empty file, a table named .ics) or a calendar the end
  // of the file cuts would otherwise import as a few rows or none, as if
  // that were all it held.
  if (!lines.BeganWithCalendar())
    RaiseDamagedFile(FFileName, u"the file is no calendar: it does not begin with BEGIN:VCALENDAR");
  if (!lines.EndedWithCalendar())
    RaiseDamagedFile(FFileName, u"the calendar is cut: it does not end with END:VCALENDAR");
  if (nestedIn > 0) RaiseNestedEvent(FFileName, nestedIn);
}

void TSMIVCalendar::ReadEvents(Integer through) {
  if (through >= 0) {
    while (FLines && FRecord <= through) LoadRecord(FRecord++);
    return;
  }
  // A whole load tells how far into the file it is, every so many events.
  const Int64 size = FFile ? FFile->Size() : 0;
  while (FLines) {
    LoadRecord(FRecord++);
    if (FFile && FRecord % 1024 == 0) UpdateProgress(FFile->Position(), size);
  }
  if (FFile) UpdateProgress(size, size);
}

void TSMIVCalendar::LoadRowsThrough(Integer row) {
  if (!FLines) return;
  // Row `row` is read once an event at or after it holds a cell (the
  // events between hold none) or the calendar ends.
  TSpreadSheetCells& cells = Sheets.Spreadsheet(0).Cells;
  while (FLines && cells.UsedRowCount <= row) ReadEvents(FRecord);
  cells.ReleaseRowsBefore(row);
}

void TSMIVCalendar::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  TSpreadSheet& sheet = Sheets.Spreadsheet(0);
  const size_t slash = FFileName.rfind(u'/');
  sheet.Caption = slash == String::npos ? FFileName : FFileName.substr(slash + 1);
  sheet.Cells.AutoUsedRangeDetect = true;
}

void TSMIVCalendar::AfterLoad() {
  FLines.reset();
  FFile.reset();
  TSpreadSheetFile::AfterLoad();
}

bool TSMIVCalendar::LoadRecord(Integer recNo) {
  const bool answer = TSpreadSheetFile::LoadRecord(recNo);
  if (!FLines) return answer;
  String line;
  bool nested = false;
  const bool event = ReadEvent(*FLines, line, nested, [&](StringView name, StringView raw) {
    const Integer index = lstFields.GetIndexByFieldName(name);
    const TSMIVCField& field = lstFields[index];
    Variant value;
    if (field.FieldType == ictDateTime) {
      // A "Z" after the time marks UTC: the table holds local times, as
      // the user's clock shows them. A time without it is already local
      // (or in the zone its TZID names) and is taken as written.
      StringView stamp = raw;
      const bool universal = !stamp.empty() && (stamp.back() == u'Z' || stamp.back() == u'z');
      if (universal) stamp.remove_suffix(1);
      try {
        const TDateTime written = GetDTByMask(stamp, u"yyyymmddThhnnssZ", 0, 0);
        value = Variant::FromDateTime(universal ? UniversalToLocalTime(written) : written);
      } catch (const Exception&) {
        return;  // one value that is no time stamp is left out, not the load
      }
    } else {
      value = Variant(Unescape(raw));
    }
    if (OnCellValue) OnCellValue(this, 0, recNo, index, 0, value, taLeftJustify, field.FieldType);
  });
  if (nested) RaiseNestedEvent(FFileName, Int64{recNo} + 1);
  // After the last event the lines are let go.
  if (!event) FLines.reset();
  return answer;
}

Integer TSMIVCalendar::FindColumn(const String& fieldName) {
  const Integer index = lstFields.GetIndexByFieldName(fieldName);
  return index >= 0 ? index : TSpreadSheetFile::FindColumn(fieldName);
}

void TSMIVCalendar::FillColumnList(TColumnList& list, const String& fieldList) {
  TSpreadSheetFile::FillColumnList(list, fieldList);
  for (Integer i = 0; i < lstFields.Count(); ++i) list.push_back({lstFields[i].FieldName, i});
}
