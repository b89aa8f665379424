// The reader of cells for a source type, from the source's row: the sources
// and the wizard's preview ask here, so the cell-source base needs none of
// the readers.
#pragma once

#include <memory>

#include "import/ImportTypes.h"
#include "import/readers/SpreadSheetFile.h"

// The reader for a source type and file (the Excel readers by extension);
// raises ESMISpreadsheetType "Incorrect type of spreadsheet." for a type
// without one.
std::unique_ptr<TSpreadSheetFile> CreateSpreadSheetReader(TTableTypeImport type, const String& fileName);
