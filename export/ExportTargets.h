// What the export suite knows about each target outside its writer: one row
// per target (its name in specification files, its caption, its default
// extension, its place in the wizard's category list, its writer, and which
// of the wizard's settings apply to it). The wizard's rules, the
// dispatcher, the specification files and the setup dialog all read these
// rows, so that a target is described in one place.
#pragma once

#include <memory>

#include "export/ExportTypes.h"

class TComponent;
class TRODirezaBaseComponent;

namespace SME {

// The wizard's settings a target can take; the controls of a setting are
// offered only to the targets whose row names it.
enum TExportCapability : Cardinal {
  tcTextLayout = 1u << 0,         // delimited or fixed-width text: separators, qualifier, record end
  tcSQLScript = 1u << 1,          // SQL statements: the SQL page, and a table name is required
  tcHeaderFooter = 1u << 2,       // lines before and after the rows
  tcPageSetup = 1u << 3,          // orientation and margins of printed pages
  tcLayoutPage = 1u << 4,         // the layout and style page
  tcColorsFonts = 1u << 5,        // writes colours and fonts of a style
  tcAlignment = 1u << 6,          // column alignment; colours and fonts per column unless plain text
  tcTitleRow = 1u << 7,           // a row of column captions
  tcRawValues = 1u << 8,          // values may be written without their display format
  tcAutofit = 1u << 9,            // column widths fitted to their contents
  tcReversedColumnar = 1u << 10,  // the reversed columnar layout
  tcColumnWidth = 1u << 11,       // a width per column (text targets only when fixed-width)
  tcTableName = 1u << 12,         // writes into a named table
  tcKeyGenerator = 1u << 13,      // names its sheet or page with the key generator
  tcMerge = 1u << 14,             // may add to what the destination already holds
  tcNoFile = 1u << 15,            // has no destination file (the clipboard)
};
using TExportCapabilities = Cardinal;

// The group of the wizard's category list a target belongs to by default.
enum TExportCategory : Byte { cgDocument, cgSpreadsheet, cgDatabase, cgWeb, cgOther };

using TExportWriterFactory = std::unique_ptr<TRODirezaBaseComponent> (*)(TComponent* owner);

struct TExportTarget {
  TTableTypeExport Type;
  const char16_t* Name;       // as specification files store it
  Integer CaptionId;          // the message number of its caption
  const char16_t* Extension;  // the default file extension; empty for none
  TExportCategory Category;
  bool Offered;  // among the targets a new component offers (ExportDS::AllFormats)
  TExportCapabilities Capabilities;
  // Whether the application or engine the target runs through is present;
  // nullptr for a target that needs nothing beside its writer.
  bool (*Installed)();
  TExportWriterFactory CreateWriter;

  bool Can(TExportCapability capability) const { return (Capabilities & capability) != 0; }
};

// The row of a target. A value past the last target has a row without
// name, extension or capabilities, whose writer is the database table
// writer taking the kind of table from the file name.
const TExportTarget& ExportTarget(TTableTypeExport tableType);

// The file name a target writes to: the name as it is when its extension
// already names the target, compared without regard to case (x.xlsx stays
// x.xlsx, out.csv stays out.csv for text), else with the target's default
// extension in place of its own (none for the clipboard).
String FileNameForTarget(const String& fileName, TTableTypeExport tableType);
// The extension a new file of the target gets: its default extension, in
// small letters for the tables whose memo or BLOB file pairs with them by
// name (orders.dbf with orders.dbt), as the programs that read them write
// and look for them.
String NewFileExtension(TTableTypeExport tableType);
// Whether a target takes a setting.
inline bool TargetCan(TTableTypeExport tableType, TExportCapability capability) {
  return ExportTarget(tableType).Can(capability);
}
// The targets of a category, as the category list starts.
TExportFormatTypes ExportCategoryFormats(TExportCategory category);

}  // namespace SME

using SME::TExportCapabilities;
using SME::TExportCategory;
using SME::TExportTarget;
