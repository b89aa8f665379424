// Source columns whose names are no plain identifiers (numbers, operator
// words, operators, calls, closers) are read by their names through the
// default mapping: the component's own run, and the wizard's preview and
// run, value for value with what dbfread reads from the same table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "import/ExpressionLexer.h"
#include "import/ImportWizard.h"
#include "import/WizardPreview.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromDBF.h"
#include "import_run_fixture.h"
#include "wizard_pages.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace source_names_test {

namespace {

const std::filesystem::path kTable = std::filesystem::path("fixtures") / "dbf" / "odd_names.dbf";

// The table's field names and rows as python3-dbfread reads them; empty
// when it is not installed.
struct TDbfreadTable {
  std::vector<String> Names;
  std::vector<std::vector<String>> Rows;
};

TDbfreadTable ReadWithDbfread(const std::filesystem::path& file) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
      "print('\\t'.join(t.field_names))\n"
      "for r in t.records: print('\\t'.join(str(v) for v in r.values()))\" " +
      file.string() + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  TDbfreadTable table;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<String> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '\t');) cells.push_back(Utf8ToString(cell));
    if (table.Names.empty()) table.Names = std::move(cells);
    else table.Rows.push_back(std::move(cells));
  }
  return table;
}

// A destination whose fields are named as the source's columns.
void MakeTable(TVirtualTable& table, const std::vector<String>& names) {
  for (const String& name : names) table.AddField(name, ftWideString, 20);
  table.Open();
}

std::vector<std::vector<String>> RowsOf(TVirtualTable& table) {
  std::vector<std::vector<String>> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<String> row;
    for (TField* field : table.Fields()) row.push_back(field->AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Every name, written as a mapping line writes it, is read back as that
// name by the run: the reader is asked for each column by its own name.
TEST(SourceNames, EveryWrittenNameReadsAsItsColumn) {
  const std::vector<String> names = {
      u"2023",   u"1990.5", u"NOT",    u"and",      u"OR",       u"A+B",   u"X*Y",         u"Q1(2024)",
      u"1ST",    u"GETDATE", u"A B",   u"a]b",      u"x]",       u"[x]",   u"[[y]]",       u"\"quoted\"",
      u"O'Brien", u"it's \"so\"", u"'", u"]",       u"a,b",      u"-1",    u"Šifra",       u"plain_1"};
  TVirtualTable table;
  std::vector<String> fields;
  for (size_t i = 0; i < names.size(); ++i) fields.push_back(u"F" + IntToStr(static_cast<Int64>(i)));
  MakeTable(table, fields);
  TVectorReader reader;
  reader.SetDataSet(&table);
  TSourceRow row;
  for (size_t i = 0; i < names.size(); ++i) {
    row[names[i]] = u"v" + IntToStr(static_cast<Int64>(i));
    reader.Mappings().Add(fields[i] + u"=" + TRADerevuBaseComponent::MappedSourceName(names[i]));
  }
  reader.Rows = {row, row};
  reader.Execute();
  EXPECT_EQ(reader.Statistic().TotalErrors, 0);
  ASSERT_EQ(table.RecordCount(), 2);
  table.First();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(names[i]) + " written " + StringToUtf8(TRADerevuBaseComponent::MappedSourceName(names[i])));
    EXPECT_EQ(table.Fields()[static_cast<int>(i)]->AsString(), u"v" + IntToStr(static_cast<Int64>(i)));
    String read;
    EXPECT_EQ(ReadBracketedName(WrittenName(names[i]), read), WrittenName(names[i]) != names[i]);
  }
  // Plain identifiers stay as they are; what a user wrote in brackets
  // before reads as it did.
  EXPECT_EQ(WrittenName(u"plain_1"), u"plain_1");
  EXPECT_EQ(WrittenName(u"Šifra"), u"Šifra");
  EXPECT_EQ(WrittenName(u"a]b"), u"[a]]b]");
  table.Close();
  table.DeleteFields();
  MakeTable(table, {u"F0"});
  TVectorReader older;
  older.SetDataSet(&table);
  older.Rows = {{{u"First Name", u"Ann"}}};
  older.Mappings().Add(u"F0=[[First Name]]");
  older.Execute();
  table.First();
  EXPECT_EQ(table.Fields()[0]->AsString(), u"Ann");
}

// A dBase table of Python's dbf module whose fields carry such names
// (fixtures/dbf/make_odd_names.py): the component's own run maps and reads
// every column as dbfread reads it.
TEST(SourceNames, ADbaseTableComesBackThroughTheComponent) {
  const TDbfreadTable expected = ReadWithDbfread(kTable);
  if (expected.Names.empty()) GTEST_SKIP() << "python3-dbfread is not installed";
  ASSERT_EQ(expected.Rows.size(), 3u);
  TVirtualTable table;
  MakeTable(table, expected.Names);
  TRADerevuFromDBF source;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(kTable.string()));
  source.SetDataSet(&table);
  source.Execute();
  EXPECT_EQ(source.Statistic().TotalErrors, 0);
  EXPECT_EQ(RowsOf(table), expected.Rows);
}

// The wizard's road: the default mappings it makes, its data preview and
// its run show the same values.
TEST(SourceNames, ADbaseTableComesBackThroughTheWizard) {
  const TDbfreadTable expected = ReadWithDbfread(kTable);
  if (expected.Names.empty()) GTEST_SKIP() << "python3-dbfread is not installed";
  TVirtualTable table;
  MakeTable(table, expected.Names);
  TSMIWizardDlg wizard;
  wizard.SetTableType(teDBase);
  wizard.SetOptions(0);
  wizard.SetAnimatedStatus(false);
  wizard.SetSourceFileName(Utf8ToString(kTable.string()));
  wizard.SetDataSet(&table);
  PassWizardPages(wizard, table, expected.Names, expected.Rows);
  if (HasFatalFailure()) return;
  wizard.ExecuteWithoutDialog();
  EXPECT_EQ(wizard.Statistic().TotalErrors, 0);
  EXPECT_EQ(RowsOf(table), expected.Rows);
}

// A workbook column lettered OR, AND or NOT, without a names row, is read
// by its letters.
TEST(SourceNames, WorkbookColumnsLetteredAsOperatorWords) {
  TRADerevuFromCell cells;
  String written;
  const std::pair<Integer, const char16_t*> columns[] = {{407, u"[OR]"}, {1043, u"[AND]"}, {9873, u"[NOT]"}, {0, u"A"}};
  for (const auto& [index, expected] : columns) {
    cells.GetColumnFieldName(index, written);
    EXPECT_EQ(written, expected);
  }
}

}  // namespace source_names_test
