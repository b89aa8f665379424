// A grid view showing a table: one column per named field, bound through
// the data source.
#pragma once

#include <initializer_list>

#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"

inline void ShowTableInView(TcxGridDBTableView* view, TDataSource& source, TDataSet& table,
                            std::initializer_list<const char16_t*> fieldNames) {
  table.First();
  source.SetDataSet(&table);
  view->BeginUpdate();
  for (const char16_t* name : fieldNames) view->CreateColumn()->DataBinding().SetFieldName(name);
  view->EndUpdate();
  view->DataController()->SetDataSource(&source);
}
