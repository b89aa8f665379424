// Writing a table with our WK1 or WQ1 writer, for the tests that read the
// file back: the table's fields as columns, their names as a title row.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "export/writers/ExportToWorksheet.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"

namespace worksheet {

inline void WriteWithTitle(TRODirezaToWorksheet& writer, TDataSet& table, const std::filesystem::path& file) {
  table.First();
  writer.SetDataSet(&table);
  writer.ColumnSource = SME::csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(SME::soShowMessage));
  writer.AnimatedStatus = false;
  writer.AddTitle = true;
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, SME::erCompleted);
}

}  // namespace worksheet
