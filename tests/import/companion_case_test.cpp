// A table's memo or BLOB file is found whatever the case of its name's
// letters (People.Dbf with People.Dbt, P.db with P.Mb), unless it pairs
// with another table beside it; a new table's is its own name's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "import/readers/Advantage.h"
#include "import/readers/DBF.h"
#include "import/readers/Paradox.h"
#include "tablefiles/TableFileParts.h"
#include "tests/import/database_fixture.h"

using namespace SMI;

namespace companion_case_test {

namespace {

namespace fs = std::filesystem;

struct TScratch {
  fs::path Dir;
  explicit TScratch(const std::string& name) {
    Dir = fs::temp_directory_path() / ("companion_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~TScratch() { fs::remove_all(Dir); }
  void Touch(const std::string& name) const { WriteFileBytes(Dir / name, "x"); }
  String Path(const std::string& name) const { return Utf8ToString((Dir / name).string()); }
};

// Every record the reader loads, as "value\tvalue..." lines; a refusal's
// text.
template <class TReader>
std::vector<std::string> Rows(const fs::path& file, Integer fields) {
  TReader table;
  table.IsIncrementalLoad = false;
  try {
    table.LoadFromFile(Utf8ToString(file.string()));
  } catch (const Exception& e) {
    return {StringToUtf8(e.Message())};
  }
  std::vector<std::string> lines;
  const TSpreadSheetCells& cells = table.Sheets[0].Cells;
  for (Integer r = 0; r < cells.Count(); ++r) {
    std::string line;
    for (Integer c = 0; c < fields; ++c) {
      if (const TSMICell* cell = cells.Rows(r)->Cols.GetCell(c)) line += DatabaseCellText(cell->Value);
      line += "\t";
    }
    lines.push_back(line);
  }
  return lines;
}

// The fixture's table and companion copied under other names; the rows
// read must be those of the fixture as named, memos and all, and differ
// from the rows read without the companion.
template <class TReader>
void ExpectFound(const fs::path& table, const fs::path& companion, const std::string& tableAs,
                 const std::string& companionAs, Integer fields) {
  SCOPED_TRACE(tableAs + " with " + companionAs);
  TScratch scratch("found");
  const std::vector<std::string> expected = Rows<TReader>(table, fields);
  fs::copy_file(table, scratch.Dir / tableAs);
  EXPECT_NE(Rows<TReader>(scratch.Dir / tableAs, fields), expected) << "the memos are not what tells";
  fs::copy_file(companion, scratch.Dir / companionAs);
  EXPECT_EQ(Rows<TReader>(scratch.Dir / tableAs, fields), expected);
}

TEST(CompanionCase, ReadersFindACompanionOfAnyCase) {
  const fs::path dbf = fs::path("fixtures") / "dbf", adt = fs::path("fixtures") / "adt",
                 paradox = fs::path("fixtures") / "paradox";
  ExpectFound<TDBF>(dbf / "people.dbf", dbf / "people.dbt", "People.Dbf", "People.Dbt", 6);
  ExpectFound<TDBF>(dbf / "people.dbf", dbf / "people.dbt", "PEOPLE.DBF", "people.dbt", 6);
  ExpectFound<TDBF>(dbf / "foxpro.dbf", dbf / "foxpro.fpt", "Fox.dbf", "Fox.FpT", 8);
  ExpectFound<TADT>(adt / "people.adt", adt / "people.adm", "People.Adt", "People.Adm", 17);
  ExpectFound<TDBParadox>(paradox / "types.db", paradox / "types.mb", "P.db", "P.Mb", 14);
}

// Which file is a table's companion, by the files beside it.
TEST(CompanionCase, ACompanionPairingWithAnotherTableIsNotTheTablesOwn) {
  const struct {
    std::vector<std::string> Files;
    const char* Table;
    const char* Found;  // CompanionFileName
    const char* New;    // NewCompanionFileName
  } cases[] = {
      {{"orders.dbf", "orders.dbt"}, "orders.dbf", "orders.dbt", "orders.dbt"},
      {{"PEOPLE.DBF", "PEOPLE.DBT"}, "PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.DBT"},
      {{"People.Dbf", "People.Dbt"}, "People.Dbf", "People.Dbt", "People.dbt"},
      {{"PEOPLE.DBF", "people.dbt"}, "PEOPLE.DBF", "people.dbt", "PEOPLE.DBT"},
      {{"orders.dbf", "orders.DBT"}, "orders.dbf", "orders.DBT", "orders.dbt"},
      // Another program's orders.dbf owns orders.dbt; orders.DBF has none.
      {{"orders.dbf", "orders.dbt", "orders.DBF"}, "orders.DBF", "orders.DBT", "orders.DBT"},
      {{"orders.dbf", "orders.dbt", "orders.DBF", "orders.DBT"}, "orders.DBF", "orders.DBT", "orders.DBT"},
      {{"people.dbf", "people.dbt", "PEOPLE.DBF"}, "PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.DBT"},
      {{"t"}, "t", "t.dbt", "t.dbt"},
      {{"T"}, "T", "T.DBT", "T.DBT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    TScratch scratch("names");
    for (const std::string& file : c.Files) scratch.Touch(file);
    EXPECT_EQ(CompanionFileName(scratch.Path(c.Table), u".dbt"), scratch.Path(c.Found));
    EXPECT_EQ(NewCompanionFileName(scratch.Path(c.Table), u".dbt"), scratch.Path(c.New));
  }
}

}  // namespace

}  // namespace companion_case_test
