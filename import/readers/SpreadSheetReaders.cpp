/*
 * Builds the cell reader for an import source type through the factory that the type's source row
 * holds.
 */
#include "import/readers/SpreadSheetReaders.h"

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"

using namespace SMI;

std::unique_ptr<TSpreadSheetFile> CreateSpreadSheetReader(TTableTypeImport type, const String& fileName) {
  const TImportSource& source = ImportSourceOf(type);
  // A source row without a reader factory raises here instead of returning an empty reader.
  if (source.Reader == nullptr) throw ESMISpreadsheetType(String(strESpreadsheetType));
  return source.Reader(fileName);
}
