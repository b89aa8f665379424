/*
 * Reads a DBF file with the import's TDBF reader and returns each record's cells as text.
 */
#include "tests/export/dbf_read_back.h"

#include "import/readers/DBF.h"
#include "tests/import/database_fixture.h"

std::vector<std::vector<std::string>> ReadDbfBack(const std::string& file) {
  TDBF table;
  table.IsIncrementalLoad = false;
  table.LoadFromFile(Utf8ToString(file));
  std::vector<std::vector<std::string>> rows;
  const Integer columns = static_cast<Integer>(table.Fields().size());
  for (Integer row = 0; row < table.RecordCount(); ++row) {
    std::vector<std::string> cells;
    // Cells come from the first sheet, addressed column first, one per field.
    for (Integer col = 0; col < columns; ++col) cells.push_back(DatabaseCellText(table.Sheets[0].Cells.GetValue(col, row)));
    rows.push_back(cells);
  }
  return rows;
}
