/*
 * Keeps the table of sources as a compile-time array in enumeration order and answers lookups on
 * it: by enumerator through direct indexing, by specification-file name through a case-insensitive
 * search, and by category as a bit set. The reader and component factories are plain function
 * pointers. Templates make them for sources that need no arguments, and hand-written functions
 * make them where the file name or the table name matters. A static assertion ties the rows to
 * TTableTypeImport, and that tie is what lets the direct indexing hold.
 */
#include "import/ImportSources.h"

#include <array>
#include <iterator>

#include "import/ImportMessages.h"
#include "import/readers/Advantage.h"
#include "import/readers/Clarion.h"
#include "import/readers/DBF.h"
#include "import/readers/DBISAM.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromDBF.h"
#include "import/readers/ImportFromDatabase.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromOLE.h"
#include "import/readers/ImportFromOpenOfficeCalc.h"
#include "import/readers/ImportFromOutlook.h"
#include "import/readers/ImportFromQuattro.h"
#include "import/readers/ImportFromSkype.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromVCalendar.h"
#include "import/readers/ImportFromWAB.h"
#include "import/readers/ImportFromWKS.h"
#include "import/readers/ImportFromXLS.h"
#include "import/readers/ImportFromXML.h"
#include "import/readers/Lotus123.h"
#include "import/readers/MSExcel.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/Outlook.h"
#include "import/readers/Paradox.h"
#include "import/readers/QuattroPro.h"
#include "import/readers/Skype.h"
#include "import/readers/VCalendar.h"
#include "import/readers/WAB.h"
#include "platform/rtl/Strings.h"

namespace SMI {

namespace {

using TReaderFactory = std::unique_ptr<TSpreadSheetFile> (*)(const String& fileName);
using TComponentFactory = TRADerevuBaseComponent* (*)(TComponent* owner, const String& tableName);

// A lambda with no captures converts to the function pointer that the row stores; the file name
// goes unused because such a reader does not depend on it.
template <typename TReader>
constexpr TReaderFactory ReaderOf() {
  return [](const String&) -> std::unique_ptr<TSpreadSheetFile> { return std::make_unique<TReader>(); };
}

// Works like ReaderOf for components: tableName is dropped, since these sources ask for no table.
template <typename TSource>
constexpr TComponentFactory ComponentOf() {
  return [](TComponent* owner, const String&) -> TRADerevuBaseComponent* { return new TSource(owner); };
}

// A workbook's container decides its reader: the package extensions hold
// zipped XML, any other name the compound file.
std::unique_ptr<TSpreadSheetFile> ExcelReader(const String& fileName) {
  // The name alone makes the choice, and the file's contents are not read here. XLS is the only
  // row whose reader factory uses its argument.
  if (TMSExcelX::IsPackageExtension(fileName)) return std::make_unique<TMSExcelX>();
  return std::make_unique<TMSExcel>();
}

// The table name is set before the component is returned. Access and ADO are the only rows with
// AsksTableName, so theirs are the only factories that read tableName.
TRADerevuBaseComponent* AccessComponent(TComponent* owner, const String& tableName) {
  auto* access = new TRADerevuFromAccess(owner);
  access->SetTableName(tableName);
  return access;
}

// For ADO the file page's table name is a statement, so it goes to SetSQL and not to a table name.
TRADerevuBaseComponent* ADOComponent(TComponent* owner, const String& tableName) {
  auto* ado = new TRADerevuFromADO(owner);
  ado->SetSQL(tableName);
  return ado;
}

// One row per source, in the order of TTableTypeImport.
constexpr auto kImportSources = [] {
  // The enumerators open only here: the suite's files batched after this one
  // must not see names as common as File or Text.
  using enum TSourceSteps;
  using enum TSourcePreview;
  using enum TSourceOrigin;
  using enum TSourceFilter;
  using enum TSourceCategory;
  // The rows must stay in enumeration order, while PageOrder keeps the first page's order on its
  // own: Word, the tenth row, is fifth there. DBISAM and Clarion share ".DAT", so an extension
  // alone does not fix the source. SPSS has neither a reader nor a component, so callers must test
  // both pointers before calling them. Only XML sets xmlDT. Text and Clipboard both take the Text
  // steps, so IsTextSource holds for both.
  return std::array{
    // clang-format off
    //            type         name          caption      ext      pg  steps    preview     origin         filter     category      table  xmlDT  reader                                 component
    TImportSource{teParadox,   u"Paradox",   &strFormat1, u".DB",  0,  Records, Cells,      File,          Caption,   Databases,    false, false, ReaderOf<TDBParadox>(),                ComponentOf<TRADerevuFromParadox>()},
    TImportSource{teDBase,     u"DBase",     &strFormat2, u".DBF", 1,  Records, Cells,      File,          Caption,   Databases,    false, false, ReaderOf<TDBF>(),                      ComponentOf<TRADerevuFromDBF>()},
    TImportSource{teText,      u"Text",      &strFormat3, u".TXT", 2,  Text,    Lines,      File,          Component, Documents,    false, false, nullptr,                               ComponentOf<TRADerevuFromText>()},
    TImportSource{teHTML,      u"HTML",      &strFormat4, u".HTM", 3,  Sheet,   HtmlTables, File,          Component, WEB,          false, false, nullptr,                               ComponentOf<TRADerevuFromHTML>()},
    TImportSource{teXLS,       u"XLS",       &strFormat6, u".XLS", 4,  Sheet,   Cells,      File,          Component, Spreadsheets, false, false, ExcelReader,                           ComponentOf<TRADerevuFromXLS>()},
    TImportSource{teWKS,       u"WKS",       &strFormatA, u".WK1", 6,  Sheet,   Cells,      File,          Component, Spreadsheets, false, false, ReaderOf<TLotus123>(),                 ComponentOf<TRADerevuFromWKS>()},
    TImportSource{teQuattro,   u"Quattro",   &strFormatB, u".WQ1", 7,  Sheet,   Cells,      File,          Component, Spreadsheets, false, false, ReaderOf<TQuattroPro>(),               ComponentOf<TRADerevuFromQuattro>()},
    TImportSource{teXML,       u"XML",       &strFormatD, u".XML", 8,  XMLTags, XmlRecords, File,          Component, WEB,          false, true,  nullptr,                               ComponentOf<TRADerevuFromXML>()},
    TImportSource{teAccess,    u"Access",    &strFormatE, u".MDB", 9,  Query,   None,       File,          Component, Databases,    true,  false, nullptr,                               AccessComponent},
    TImportSource{teWord,      u"Word",      &strFormat7, u"",     5,  Sheet,   None,       File,          Component, Documents,    false, false, nullptr,                               ComponentOf<TRADerevuFromWord>()},
    TImportSource{teADO,       u"ADO",       &strFormatG, u"",     10, Query,   None,       Connection,    Component, Databases,    true,  false, nullptr,                               ADOComponent},
    TImportSource{teSPSS,      u"SPSS",      &strFormatH, u".SAV", 12, Records, None,       File,          Caption,   Spreadsheets, false, false, nullptr,                               nullptr},
    TImportSource{teADT,       u"ADT",       &strFormatI, u".ADT", 11, Records, Cells,      File,          Component, Databases,    false, false, ReaderOf<TADT>(),                      ComponentOf<TRADerevuFromAdvantage>()},
    TImportSource{teDBISAM,    u"DBISAM",    &strFormatJ, u".DAT", 13, Records, Cells,      File,          Component, Databases,    false, false, ReaderOf<TDBISAM>(),                   ComponentOf<TRADerevuFromDBISAM>()},
    TImportSource{teClarion,   u"Clarion",   &strFormatK, u".DAT", 14, Records, Cells,      File,          Component, Databases,    false, false, ReaderOf<TClarion>(),                  ComponentOf<TRADerevuFromClarion>()},
    TImportSource{teClipboard, u"Clipboard", &strFormatF, u"",     15, Text,    Lines,      Clipboard,     Caption,   Documents,    false, false, nullptr,                               ComponentOf<TRADerevuFromClipboard>()},
    TImportSource{teWAB,       u"WAB",       &strFormatL, u"",     16, Records, Cells,      File,          Component, WEB,          false, false, ReaderOf<TSMIWAB>(),                   ComponentOf<TRADerevuFromWAB>()},
    TImportSource{teVCalendar, u"VCalendar", &strFormatM, u"",     17, Records, Cells,      File,          Component, WEB,          false, false, ReaderOf<TSMIVCalendar>(),             ComponentOf<TRADerevuFromVCalendar>()},
    TImportSource{teODS,       u"ODS",       &strFormatN, u"",     18, Sheet,   Cells,      File,          Component, Spreadsheets, false, false, ReaderOf<TSMIOpenOfficeSpreadsheet>(), ComponentOf<TRADerevuFromOpenOfficeCalc>()},
    TImportSource{teOutlook,   u"Outlook",   &strFormatO, u"",     19, Outlook, None,       OutlookFolder, Component, EMail,        false, false, nullptr,                               ComponentOf<TRADerevuFromOutlook>()},
    TImportSource{teSkype,     u"Skype",     &strFormatP, u"",     20, Sheet,   Cells,      File,          Component, WEB,          false, false, ReaderOf<TSMISkype>(),                 ComponentOf<TRADerevuFromSkype>()},
    // clang-format on
  };
}();

// Row i must carry enumerator i and the count must equal ImportTableTypeCount. The static_assert
// below evaluates this at compile time, so a missing, extra or moved row stops the build.
constexpr bool RowsFollowTheEnumeration() {
  for (size_t i = 0; i < std::size(kImportSources); ++i)
    if (kImportSources[i].Type != static_cast<TTableTypeImport>(i)) return false;
  return std::size(kImportSources) == ImportTableTypeCount;
}
static_assert(RowsFollowTheEnumeration(), "one row per source, in the order of TTableTypeImport");

// Returned for numbers past the table: PageOrder -1, no caption and null factories. It sits
// outside kImportSources, so the name search and the category sets never see it.
constexpr TImportSource kNoSource = {static_cast<TTableTypeImport>(ImportTableTypeCount),
                                     u"",
                                     nullptr,
                                     u"",
                                     -1,
                                     TSourceSteps::Records,
                                     TSourcePreview::None,
                                     TSourceOrigin::File,
                                     TSourceFilter::Component,
                                     TSourceCategory::Other,
                                     false,
                                     false,
                                     nullptr,
                                     nullptr};

}  // namespace

// Direct indexing is sound because the static_assert ties each index to its enumerator; a value at
// or past the table's size gets kNoSource instead of a read past the array.
const TImportSource& ImportSourceOf(TTableTypeImport type) {
  const auto index = static_cast<size_t>(type);
  return index < std::size(kImportSources) ? kImportSources[index] : kNoSource;
}

// Example: Spreadsheets sets the bits of XLS, WKS, Quattro, SPSS and ODS, and Databases sets seven
// bits; Other sets none, since no row has that category.
TImportFormatTypes DefaultCategoryFormats(TSourceCategory category) {
  TImportFormatTypes formats = 0;
  for (const TImportSource& source : kImportSources)
    if (source.Category == category) formats |= ImportFormatBit(source.Type);
  return formats;
}

// The first matching row in table order wins. The pointer points into the static table and stays
// valid for the life of the program; SameText lets "paradox" find the Paradox row.
const TImportSource* FindImportSourceNamed(StringView name) {
  for (const TImportSource& source : kImportSources)
    if (SameText(source.Name, name)) return &source;
  return nullptr;
}

}  // namespace SMI
