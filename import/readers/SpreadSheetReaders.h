// The one place that knows every reader built on TSpreadSheetFile: the
// sources and the wizard's preview ask it for the reader of a source type,
// so the cell-source base needs none of them.
#pragma once

#include <memory>

#include "import/ImportTypes.h"
#include "import/readers/SpreadSheetFile.h"

// The reader for a source type and file (the Excel readers by extension);
// raises ESMISpreadsheetType "Incorrect type of spreadsheet." for a type
// without one.
std::unique_ptr<TSpreadSheetFile> CreateSpreadSheetReader(TTableTypeImport type, const String& fileName);
