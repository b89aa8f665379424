// Columns whose names are words of the expression language (LOOKUP,
// SUBSTITUTE, GETFIELDVALUE), a run counter's word (STATTOTALCOUNT), names
// holding "=" or blanks at an end, names that differ only in a blank,
// letters beyond ASCII, brackets and character references: each is read
// as its own column into the field of its own name, on the component's
// road and the wizard's, value for value with an independent reader of the
// same file (dbfread, openpyxl, Python's html.parser and sqlite3); our own
// dBase and Paradox exports of such names read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "import/ImportWizard.h"
#include "import/MappingLines.h"
#include "import/readers/ImportFromDBF.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/import/import_fixture.h"
#include "tests/import/import_run_fixture.h"
#include "tests/import/our_writers.h"
#include "tests/import/wizard_pages.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

using namespace SMI;

namespace awkward_names_test {

namespace {

using TRows = std::vector<std::vector<String>>;

// What an independent reader finds in a file: the column names and the
// rows' texts.
struct TReadTable {
  std::vector<String> Names;
  TRows Rows;
};

// Runs a Python script that prints the names, then each row, as lines of
// texts separated by "\x1f" (so that tabs and blanks stay); empty when the
// script cannot run (its module is not installed).
TReadTable ReadWithPython(const std::string& script, const std::string& argument) {
  const ProgramResult read = RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys\n" + script +
           "\nfor line in [names] + rows: sys.stdout.buffer.write(('\\x1f'.join(line) + '\\x1e').encode())",
       argument});
  TReadTable table;
  if (!read.Ok()) return table;
  std::istringstream lines(read.Output);
  for (std::string line; std::getline(lines, line, '\x1e');) {
    std::vector<String> cells;
    size_t start = 0;
    for (size_t end; (end = line.find('\x1f', start)) != std::string::npos; start = end + 1)
      cells.push_back(Utf8ToString(line.substr(start, end - start)));
    cells.push_back(Utf8ToString(line.substr(start)));
    if (table.Names.empty()) table.Names = std::move(cells);
    else table.Rows.push_back(std::move(cells));
  }
  return table;
}

const char* const kDbfread =
    "import dbfread\n"
    "t = dbfread.DBF(sys.argv[1], load=True)\n"
    "names = t.field_names\n"
    "rows = [[str(v) for v in r.values()] for r in t.records]";
const char* const kOpenpyxl =
    "import openpyxl\n"
    "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
    "values = [[str(v) for v in r] for r in ws.iter_rows(values_only=True)]\n"
    "names, rows = values[0], values[1:]";
const char* const kHtmlParser =
    "from html.parser import HTMLParser\n"
    "class P(HTMLParser):\n"
    "  def __init__(s): super().__init__(); s.rows = []; s.cell = None\n"
    "  def handle_starttag(s, tag, a):\n"
    "    if tag == 'tr': s.rows.append([])\n"
    "    if tag in ('td', 'th'): s.cell = ''\n"
    "  def handle_endtag(s, tag):\n"
    "    if tag in ('td', 'th'): s.rows[-1].append(s.cell); s.cell = None\n"
    "  def handle_data(s, d):\n"
    "    if s.cell is not None: s.cell += d\n"
    "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
    "names, rows = p.rows[0], p.rows[1:]";
const char* const kSqlite =
    "import sqlite3\n"
    "c = sqlite3.connect(sys.argv[1]).execute('SELECT * FROM odd')\n"
    "names = [d[0] for d in c.description]\n"
    "rows = [[str(v) for v in r] for r in c.fetchall()]";

// A destination whose fields are named exactly as the source's columns.
void MakeTable(TVirtualTable& table, const std::vector<String>& names) {
  table.Close();
  table.DeleteFields();
  for (const String& name : names) table.AddField(name, ftWideString, 40);
  table.Open();
}

TRows RowsOf(TVirtualTable& table) {
  TRows rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<String> row;
    for (TField* field : table.Fields()) row.push_back(field->AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

struct TSource {
  const char* Name;
  TTableTypeImport Type;
  std::string File;     // a fixture, or the database made for the case
  String TableName;     // the SQL source's table
  bool NamesRow;        // the first row names the columns
  const char* Reader;   // the independent reader's script; nullptr: Written
  TReadTable Written;   // what our own writer wrote, where no reader is at hand
};

void Configure(TRADerevuBaseComponent& component, const TSource& source, TVirtualTable& table) {
  component.SetOptions(0);
  component.SetAnimatedStatus(false);
  component.SetSourceFileName(Utf8ToString(source.File));
  if (source.Type == teADO) component.SetSourceFileName(u"Driver=SQLite3;Database=" + Utf8ToString(source.File));
  if (!source.TableName.empty()) component.SetTableName(source.TableName);
  if (source.NamesRow) {
    component.SetRowFieldNames(1);
    component.SetRowFirst(2);
  }
  component.SetDataSet(&table);
}

bool SqliteDriverInstalled() {
  return RunProgram({"odbcinst", "-q", "-d"}).Output.find("[SQLite3]") != std::string::npos;
}

// The SQLite table of every kind of name, made by Python's sqlite3.
std::string MakeSqliteTable(const TempFolder& folder) {
  const std::string path = folder.PathOf("odd.db");
  RunProgram({"/usr/bin/python3", "-c",
              "import sqlite3, sys\n"
              "names = ['LOOKUP', 'SUBSTITUTE', 'GETFIELDVALUE', 'STATTOTALCOUNT', 'STATERRORCOUNT', 'Größe',\n"
              "         '名前', '[x]', 'a=b', 'Paid (1=yes)', 'Amount ', ' Name']\n"
              "db = sqlite3.connect(sys.argv[1])\n"
              "db.execute('CREATE TABLE odd (%s)' % ', '.join('\"%s\" TEXT' % n for n in names))\n"
              "for r in range(1, 4):\n"
              "  db.execute('INSERT INTO odd VALUES (%s)' % ', '.join('?' * len(names)),\n"
              "             ['r%d č%d' % (r, c) for c in range(len(names))])\n"
              "db.commit()",
              path});
  return path;
}

}  // namespace

// Every source's awkward names, through the component's own run and the
// wizard's run without its dialog, into fields of the same names.
TEST(AwkwardNames, EveryColumnFillsTheFieldOfItsOwnName) {
  const TempFolder folder;
  std::vector<TSource> sources = {
      {"dBase (dbf module)", teDBase, "fixtures/dbf/word_names.dbf", u"", false, kDbfread, {}},
      {"workbook (openpyxl)", teXLS, "fixtures/excel/awkward_headers.xlsx", u"", true, kOpenpyxl, {}},
      {"HTML", teHTML, "fixtures/markup/awkward_headers.html", u"", true, kHtmlParser, {}},
  };
  if (SqliteDriverInstalled())
    sources.push_back({"SQL (SQLite's ODBC driver)", teADO, MakeSqliteTable(folder), u"odd", false, kSqlite, {}});
  // Our own exports of such names: dBase read back by dbfread; Paradox,
  // which no Python module reads, against what was written.
  const auto written = [](std::vector<String> names) {
    TReadTable table{names, {}};
    for (int r = 1; r <= 3; ++r) {
      table.Rows.emplace_back();
      for (size_t c = 0; c < names.size(); ++c)
        table.Rows.back().push_back(u"r" + IntToStr(r) + u" \u010D" + IntToStr(static_cast<Int64>(c)));
    }
    return table;
  };
  const auto csv = [](const TReadTable& table) {
    TCsvRows rows{table.Names};
    rows.insert(rows.end(), table.Rows.begin(), table.Rows.end());
    return rows;
  };
  const TReadTable dbf = written({u"LOOKUP", u"SUBSTITUTE", u"A=B", u"PAID (1=Y)", u"N"});
  ASSERT_TRUE(WriteDbfWithOurWriter(csv(dbf), folder.PathOf("ours.dbf")));
  sources.push_back({"dBase (our export)", teDBase, folder.PathOf("ours.dbf"), u"", false, kDbfread, {}});
  const TReadTable paradox = written({u"LOOKUP", u"GETFIELDVALUE", u"STATTOTALCOUNT", u"STATERRORCOUNT", u"a=b",
                                      u"Paid (1=yes)", u"Gr\u00F6\u00DFe"});
  ASSERT_TRUE(WriteParadoxWithOurWriter(csv(paradox), folder.PathOf("ours.db")));
  sources.push_back({"Paradox (our export)", teParadox, folder.PathOf("ours.db"), u"", false, nullptr, paradox});
  for (const TSource& source : sources) {
    SCOPED_TRACE(source.Name);
    const TReadTable expected = source.Reader != nullptr ? ReadWithPython(source.Reader, source.File) : source.Written;
    if (expected.Names.empty()) {
      ADD_FAILURE() << "the independent reader cannot read " << source.File;
      continue;
    }
    ASSERT_EQ(expected.Rows.size(), 3u);
    TVirtualTable table;
    for (const bool wizardRoad : {false, true}) {
      SCOPED_TRACE(wizardRoad ? "the wizard's run" : "the component's run");
      MakeTable(table, expected.Names);
      TSMIStatistic statistic;
      if (wizardRoad) {
        // The wizard's run without its dialog.
        TSMIWizardDlg wizard;
        wizard.SetTableType(source.Type);
        Configure(wizard, source, table);
        // A source with a preview shows it, and makes the mappings, on the
        // pages before the run.
        if (ImportSourceOf(source.Type).Preview != TSourcePreview::None) {
          PassWizardPages(wizard, table, expected.Names, expected.Rows);
          if (HasFatalFailure()) return;
        }
        wizard.ExecuteWithoutDialog();
        statistic.Assign(wizard.Statistic());
      } else {
        std::unique_ptr<TRADerevuBaseComponent> component(
            GetImportComponentByType(nullptr, source.Type, source.TableName));
        ASSERT_NE(component, nullptr);
        Configure(*component, source, table);
        component->Execute();
        statistic.Assign(component->Statistic());
      }
      EXPECT_EQ(statistic.TotalErrors, 0);
      const TRows got = RowsOf(table);
      if (got.size() != expected.Rows.size()) {
        ADD_FAILURE() << got.size() << " rows imported of " << expected.Rows.size();
        continue;
      }
      for (size_t r = 0; r < got.size(); ++r)
        for (size_t c = 0; c < expected.Names.size(); ++c)
          EXPECT_EQ(got[r][c], expected.Rows[r][c]) << "column \"" << StringToUtf8(expected.Names[c]) << "\"";
    }
  }
}

// A destination holding "=" or starting with "[" is written in brackets
// and reads back whole, through a saved and reloaded specification; lines
// of older files, and lines written by hand with blanks around "=", name
// their fields as before.
TEST(AwkwardNames, MappingLinesKeepEveryDestination) {
  struct TCase {
    const char16_t *Destination, *Line;
  };
  const TCase cases[] = {{u"a=b", u"[a=b]=[x]"},         {u"Paid (1=yes)", u"[Paid (1=yes)]=[x]"},
                         {u"[k]", u"[[k]]]=[x]"},         {u"Amount ", u"Amount =[x]"},
                         {u" Name", u" Name=[x]"},        {u"plain", u"plain=[x]"},
                         {u"x]=y", u"[x]]=y]=[x]"},       {u"", u"=[x]"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Line));
    EXPECT_EQ(MappingLine(c.Destination, u"[x]"), c.Line);
    EXPECT_EQ(MappingDestination(c.Line), c.Destination);
    EXPECT_EQ(MappingSource(c.Line), u"[x]");
  }
  // Lines of older files: no bracket pair ends before "=".
  EXPECT_EQ(MappingDestination(u"[a]b=c"), u"[a]b");
  EXPECT_EQ(MappingSource(u"[a]b=c"), u"c");
  EXPECT_EQ(MappingDestination(u"name"), u"name");
  EXPECT_EQ(MappingSource(u"name"), u"");

  // Fields of every kind of name filled from one source column, the
  // mapping saved to a specification file and loaded again; a hand-written
  // line with blanks around "=" and an older line naming "[old]" as it was.
  const TempFolder folder;
  TVirtualTable table;
  const std::vector<String> fields = {u"a=b", u"Paid (1=yes)", u"Amount ", u" Name", u"Name", u"[old]", u"Trim"};
  MakeTable(table, fields);
  TVectorReader saved;
  for (const String& field : fields) saved.Mappings().Add(MappingLine(field, u"[v " + field + u"]"));
  saved.Mappings().Put(6, u" Trim = [v Trim]");
  saved.Mappings().Put(5, u"[old]=[v [old]]]");
  const String spec = Utf8ToString(folder.PathOf("names.vod"));
  saved.SaveSpecification(u"names", spec, false);
  TVectorReader loaded;
  loaded.LoadSpecification(spec);
  loaded.SetDataSet(&table);
  TSourceRow row;
  for (const String& field : fields) row[u"v " + field] = u"value of " + field;
  loaded.Rows = {row};
  loaded.Execute();
  EXPECT_EQ(loaded.Statistic().TotalErrors, 0);
  ASSERT_EQ(table.RecordCount(), 1);
  table.First();
  for (const String& field : fields)
    EXPECT_EQ(table.Fields().FieldByName(field)->AsString(), u"value of " + field) << StringToUtf8(field);
}

// A call is still the function, and a counter the source has no column
// for is still the counter: only a plain name the source has, or a
// bracketed one, is the column.
TEST(AwkwardNames, FunctionsAndCountersStillAnswerWhereNoColumnIsMeant) {
  TVirtualTable table;
  MakeTable(table, {u"A", u"B", u"C", u"D", u"E"});
  TVectorReader reader;
  reader.SetDataSet(&table);
  for (const char16_t* line : {u"A=LOOKUP", u"B=[SUBSTITUTE]", u"C=STATERRORCOUNT", u"D=STATTOTALCOUNT",
                               u"E=SUBSTITUTE(LOOKUP, \"v;w\", \"one;two\")"})
    reader.Mappings().Add(line);
  reader.Rows = {{{u"LOOKUP", u"v"}, {u"SUBSTITUTE", u"s"}, {u"STATERRORCOUNT", u"e"}},
                 {{u"LOOKUP", u"w"}, {u"SUBSTITUTE", u"t"}, {u"STATERRORCOUNT", u"f"}}};
  reader.Execute();
  EXPECT_EQ(reader.Statistic().TotalErrors, 0);
  EXPECT_EQ(RowsOf(table), (TRows{{u"v", u"s", u"e", u"2", u"one"}, {u"w", u"t", u"f", u"2", u"two"}}));
}

}  // namespace awkward_names_test
