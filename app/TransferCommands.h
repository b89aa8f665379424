// The editor's "Export data" and "Import data" commands: each runs its
// suite's wizard over the open table.
#pragma once

#include <vector>

#include "component/ksdatabase/ksVirtualTable.h"

// The export wizard over the open table; it starts with the table file's
// name, which takes the chosen target's extension. selectedRows: the
// record numbers (from 0) of the rows selected in the grid that "Selected
// records only" exports; empty when that is the current row alone.
void RunExportWizard(TksVirtualTable& table, const String& fileName, const std::vector<int>& selectedRows = {});
// The import wizard with the table as its destination, open or not.
void RunImportWizard(TksVirtualTable& table);
