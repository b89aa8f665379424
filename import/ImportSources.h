// What each source format is, in one row per format: its name in
// specification files, its caption, its default extension, where the first
// page lists it, the road the wizard's steps take for it, its preview, and
// the factories of its reader and its import component. Every part of the
// suite that behaves by source reads its row here instead of a switch of its
// own.
//
// To add a source: append its enumerator to TTableTypeImport and move
// ImportTableTypeCount past it (specification files store the number), write
// its reader under import/readers/ (through the checked byte reader, with a
// fuzz target) and its component TRADerevuFrom<Source> in
// import/readers/ImportFrom<Source>.h/.cpp, and add its row to
// kImportSources in ImportSources.cpp. Nothing else names the source. A
// reader's file holds the reader only; the sources that share a family's
// base sit in the base's file (ImportFromDatabase: the table files,
// ImportFromOLE: the automation servers, ImportFromText: text and clipboard).
// docs/adding.md has the whole recipe: the caption text, the fuzz target and
// the tests that hold the published sets.
#pragma once

#include <memory>

#include "import/ImportTypes.h"

class TComponent;
class TRADerevuBaseComponent;
class TSpreadSheetFile;

namespace SMI {

// The wizard's road after the file page: which pages the source shows and
// which steps it skips.
enum class TSourceSteps : Byte {
  Text,      // delimited or fixed-width text: the text settings, the columns when fixed
  Sheet,     // a workbook or a document of tables: the row range, no settings, no columns
  XMLTags,   // the XML tags page, then the row range
  Outlook,   // the folder page, then the row range
  Query,     // a database reached by a table name or a statement: the row range
  Records,   // a table file: straight to the preview
};

// What the file preview of the wizard shows: nothing, the text's lines, the
// tables of an HTML page, the records of an XML file, or a reader's cells.
enum class TSourcePreview : Byte { None, Lines, HtmlTables, XmlRecords, Cells };

// Where the data comes from: the file page's box and its check.
enum class TSourceOrigin : Byte {
  File,           // a file that must exist
  Connection,     // a connection string: not a file, wrapped as a data source
  Clipboard,      // nothing to name
  OutlookFolder,  // the folder chosen on the settings page
};

// The block of the category page that lists the source by default.
enum class TSourceCategory : Byte { Documents, Spreadsheets, EMail, Databases, WEB, Other };

// The file dialog's filter: from the source's caption and default extension,
// or from the component's own list.
enum class TSourceFilter : Byte { Caption, Component };

struct TImportSource {
  TTableTypeImport Type;
  // The name "TableType=" holds in a specification file.
  const char16_t* Name;
  // The text variable of the caption on the first page (read at use: a host
  // may replace it); nullptr for the row past the end.
  const String* Caption;
  // The default extension with its dot; empty when the source has none.
  const char16_t* Extension;
  // The position on the first page without categories.
  int PageOrder;
  TSourceSteps Steps;
  TSourcePreview Preview;
  TSourceOrigin Origin;
  TSourceFilter Filter;
  TSourceCategory Category;
  // Whether the file page asks for a table name (or a statement).
  bool AsksTableName;
  // Whether the source writes a date and its time joined by "T", as XML
  // does: its date-time mask expects them so.
  bool XmlDateTime;
  // The source's reader of cells; nullptr when it reads otherwise.
  std::unique_ptr<TSpreadSheetFile> (*Reader)(const String& fileName);
  // The source's import component, owned by owner; nullptr when no reader
  // for the source is available here. tableName is the table or statement
  // for a source that asks for one.
  TRADerevuBaseComponent* (*Component)(TComponent* owner, const String& tableName);
};

// The row of a source; a row with nothing (no caption, no factories) for a
// number outside the enumeration.
const TImportSource& ImportSourceOf(TTableTypeImport type);

// The source of that specification-file name (without regard to case);
// nullptr when no source has it.
const TImportSource* FindImportSourceNamed(StringView name);

// The sources a category lists by default, one bit per source.
TImportFormatTypes DefaultCategoryFormats(TSourceCategory category);

// The text sources: their columns are "Text<start>-<end>" when fixed.
inline bool IsTextSource(TTableTypeImport type) { return ImportSourceOf(type).Steps == TSourceSteps::Text; }

}  // namespace SMI

using SMI::TImportSource;
