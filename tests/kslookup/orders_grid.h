// A form with a grid of orders whose first column is a lookup, and what
// its export and its cells show: the tests of a lookup column's exported
// names share it.
#pragma once

#include <QApplication>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/writers/ExportToCustomXLS.h"
#include "ksLookup/KyLookupColumn.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "table/VirtualTable.h"
#include "tests/export/run_tool.h"
#include "tests/kslookup/kslookup_fixture.h"

namespace kslookuptest {

// Kraj, a lookup column over the source, and Stevilka, the row's number.
// The test fills Orders (both fields open), then calls Show.
struct OrdersGrid {
  TVirtualTable Orders;
  TDataSource Source;
  Form Host{420, 200};
  TcxGrid* Grid = new TcxGrid(&Host);
  TcxGridDBTableView* View = Grid->CreateView();
  std::shared_ptr<TKyLookupColumnProperties> Kraj = std::make_shared<TKyLookupColumnProperties>();
  OrdersGrid(TFieldType kraj, int size) {
    Orders.AddField(u"Kraj", kraj, size);
    Orders.AddField(u"Stevilka", ftInteger);
    Orders.Open();
  }
  // Appends a row of the key (null for none).
  void Add(const Variant& key) {
    Orders.Append();
    if (!key.IsNull()) Orders.FieldByName(u"Kraj")->SetValue(key);
    Orders.FieldByName(u"Stevilka")->SetAsInteger(Orders.RecordCount() + 1);
    Orders.Post();
  }
  void Show(const char* lookup) {
    Orders.First();
    Source.SetDataSet(&Orders);
    Kraj->DataSource = lookup;
    View->BeginUpdate();
    for (const char16_t* name : {u"Kraj", u"Stevilka"}) View->CreateColumn()->DataBinding().SetFieldName(name);
    View->Columns(0)->SetProperties(Kraj);
    View->EndUpdate();
    View->DataController()->SetDataSource(&Source);
    Grid->resize(420, 200);
    Host.ShowActive();
    QApplication::processEvents();
  }
  // What the lookup column's cells show, row by row, each from the key
  // search of its own cell.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (int row = 0; row < View->DataController()->rowCount(); ++row)
      shown.push_back(View->DataController()->CellDisplayText(row, 0).toStdString());
    return shown;
  }
  ~OrdersGrid() { View->DataController()->SetDataSource(nullptr); }
};

// The first column of the first sheet of an .xls workbook below its caption
// row, read by xlrd; empty, with a failure, when it cannot be read.
inline std::vector<std::string> XlsFirstColumn(const std::string& path) {
  const ToolResult read = RunTool("/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1])"
                                  ".sheet_by_index(0); print('\\n'.join(str(s.cell_value(r, 0)) for r in range(1, "
                                  "s.nrows)))\" '" + path + "' 2>&1");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  std::vector<std::string> written;
  std::istringstream lines(read.Output);
  for (std::string line; std::getline(lines, line);) written.push_back(line);
  return read.ExitCode == 0 ? written : std::vector<std::string>();
}

}  // namespace kslookuptest
