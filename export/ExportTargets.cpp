// The export targets, one row each.
//
// To add a target:
//   1. its enumerator at the end of TTableTypeExport (export/ExportTypes.h),
//      and TableTypeCount past it;
//   2. its writer in export/writers/ExportTo<Format>.h/.cpp;
//   3. its row at the end of kTargets below, naming only the capabilities
//      its writer honours (a setting not named is not offered for it);
//   4. its caption at its CaptionId in export/ExportMessages.cpp;
//   5. when Offered, its bit in ExportDS::AllFormats (the build checks it).
// docs/adding.md has the whole recipe, with the tests that hold the
// published sets.
#include "export/ExportTargets.h"

#include <iterator>

#include "export/ExportFiles.h"
#include "export/ExportMonitor.h"
#include "export/writers/ExportToADO.h"
#include "export/writers/ExportToAccess.h"
#include "export/writers/ExportToBDE.h"
#include "export/writers/ExportToClipboard.h"
#include "export/writers/ExportToDBF.h"
#include "export/writers/ExportToDIF.h"
#include "export/writers/ExportToExcel.h"
#include "export/writers/ExportToHTML.h"
#include "export/writers/ExportToJSON.h"
#include "export/writers/ExportToLDIF.h"
#include "export/writers/ExportToOpenOffice.h"
#include "export/writers/ExportToPDF.h"
#include "export/writers/ExportToRTF.h"
#include "export/writers/ExportToSPSS.h"
#include "export/writers/ExportToSQL.h"
#include "export/writers/ExportToSYLK.h"
#include "export/writers/ExportToText.h"
#include "export/writers/ExportToWord.h"
#include "export/writers/ExportToWorksheet.h"
#include "export/writers/ExportToXLS.h"
#include "export/writers/ExportToXLSX.h"
#include "export/writers/ExportToXML.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/win/Automation.h"

namespace SME {

namespace {

template <class Writer>
std::unique_ptr<TRODirezaBaseComponent> Make(TComponent* owner) {
  return std::make_unique<Writer>(owner);
}

// The table writer: Paradox when asked for, else the kind of table the
// file name says.
template <TTableType Kind>
std::unique_ptr<TRODirezaBaseComponent> MakeTable(TComponent* owner) {
  auto writer = std::make_unique<TRODirezaToBDE>(owner);
  writer->SetBDETableType(Kind);
  return writer;
}

// The database connection target runs where its writer can be made.
bool ConnectionWriterAvailable() {
  try {
    return Make<TRODirezaToADO>(nullptr) != nullptr;
  } catch (const Exception&) {
    return false;
  }
}

// The settings most file targets share: a caption row, a width per column,
// both layouts, values without display formats, lines around the rows.
constexpr TExportCapabilities kCells =
    tcTitleRow | tcColumnWidth | tcReversedColumnar | tcRawValues | tcHeaderFooter;
// A styled document or sheet: the layout page, colours, fonts, alignment.
constexpr TExportCapabilities kStyled = tcLayoutPage | tcColorsFonts | tcAlignment;
constexpr TExportCapabilities kPlainText =
    tcTextLayout | tcTitleRow | tcHeaderFooter | tcLayoutPage | tcAlignment | tcMerge;

// Type, name in files, caption, extension, category, offered, capabilities,
// installed, writer.
constexpr TExportTarget kTargets[] = {
    {teParadox, u"Paradox", 29, u".DB", cgDatabase, true,
     tcColumnWidth | tcReversedColumnar | tcRawValues | tcMerge, nullptr, &MakeTable<ttParadox>},
    {teDBase, u"DBase", 30, u".DBF", cgDatabase, true, tcColumnWidth | tcReversedColumnar | tcRawValues, nullptr,
     &Make<TRODirezaToDBF>},
    {teText, u"Text", 31, u".TXT", cgDocument, true, kPlainText, nullptr, &Make<TRODirezaToText>},
    {teHTML, u"HTML", 32, u".HTM", cgWeb, true, kStyled | tcTitleRow | tcColumnWidth | tcHeaderFooter, nullptr,
     &Make<TRODirezaToHTML>},
    {teXLS, u"XLS", 33, u".XLS", cgSpreadsheet, true, kCells | kStyled, nullptr, &Make<TRODirezaToXLS>},
    {teExcel, u"Excel", 34, u".XLS", cgSpreadsheet, true,
     kCells | kStyled | tcPageSetup | tcAutofit | tcKeyGenerator | tcMerge, &MSExcelIsInstalled,
     &Make<TRODirezaToExcel>},
    {teWord, u"Word", 35, u".DOC", cgDocument, true,
     (kCells & ~tcRawValues) | kStyled | tcPageSetup | tcAutofit | tcMerge, &MSWordIsInstalled,
     &Make<TRODirezaToWord>},
    {teSYLK, u"SYLK", 36, u".SLK", cgOther, true, kCells | tcKeyGenerator, nullptr, &Make<TRODirezaToSYLK>},
    {teDIF, u"DIF", 37, u".DIF", cgOther, true, kCells | tcKeyGenerator, nullptr, &Make<TRODirezaToDIF>},
    {teWKS, u"WKS", 38, u".WK1", cgSpreadsheet, true, kCells | kStyled, nullptr, &Make<TRODirezaToWKS>},
    {teQuattro, u"Quattro", 39, u".WQ1", cgSpreadsheet, true, kCells | kStyled, nullptr,
     &Make<TRODirezaToQuattro>},
    {teSQL, u"SQL", 40, u".SQL", cgDatabase, true,
     tcSQLScript | tcTitleRow | tcRawValues | tcHeaderFooter | tcTableName, nullptr, &Make<TRODirezaToSQL>},
    {teXML, u"XML", 41, u".XML", cgWeb, true, kCells | tcMerge, nullptr, &Make<TRODirezaToXML>},
    {teAccess, u"Access", 42, u".MDB", cgDatabase, true, (kCells & ~tcHeaderFooter) | tcTableName | tcMerge,
     &MSAccessIsInstalled, &Make<TRODirezaToAccess>},
    {teClipboard, u"Clipboard", 43, u"", cgDocument, true, kPlainText | tcNoFile, nullptr,
     &Make<TRODirezaToClipboard>},
    {teRTF, u"RTF", 44, u".RTF", cgDocument, true, (kCells & ~tcRawValues) | kStyled, nullptr,
     &Make<TRODirezaToRTF>},
    {teSPSS, u"SPSS", 45, u".SAV", cgSpreadsheet, true, kCells | tcAlignment, nullptr, &Make<TRODirezaToSPSS>},
    {tePDF, u"PDF", 46, u".PDF", cgDocument, true, (kCells & ~tcRawValues) | kStyled | tcPageSetup | tcKeyGenerator,
     nullptr, &Make<TRODirezaToPDF>},
    {teLDIF, u"LDIF", 47, u".LDIF", cgOther, true, kCells | tcColorsFonts | tcAlignment, nullptr,
     &Make<TRODirezaToLDIF>},
    {teADO, u"ADO", 48, u"", cgDatabase, true, (kCells & ~tcHeaderFooter) | tcTableName, &ConnectionWriterAvailable,
     &Make<TRODirezaToADO>},
    {teOpenOffice, u"OpenOffice", 49, u".ODT", cgDocument, true, kCells | kStyled, &OpenOfficeIsInstalled,
     &Make<TRODirezaToOpenOffice>},
    {teExcel2007, u"Excel2007", 50, u".XLSX", cgSpreadsheet, true, kCells | kStyled, nullptr,
     &Make<TRODirezaToXLSX>},
    {teJSON, u"JSON", 51, u".JSON", cgWeb, false, kCells, nullptr, &Make<TRODirezaToJSON>},
};

constexpr TExportTarget kUnknownTarget = {teParadox, u"", -1, u"", cgOther, false, 0, nullptr,
                                          &MakeTable<ttDefault>};

constexpr bool RowsFollowTheEnumeration() {
  for (size_t n = 0; n < std::size(kTargets); ++n)
    if (static_cast<size_t>(kTargets[n].Type) != n) return false;
  return true;
}

constexpr TExportFormatTypes OfferedFormats() {
  TExportFormatTypes formats = 0;
  for (const TExportTarget& target : kTargets)
    if (target.Offered) formats |= FormatBit(target.Type);
  return formats;
}

static_assert(std::size(kTargets) == TableTypeCount, "one row per target");
static_assert(RowsFollowTheEnumeration(), "the rows stand in the order of TTableTypeExport");
static_assert(OfferedFormats() == ExportDS::AllFormats, "ExportDS::AllFormats holds the offered targets");

}  // namespace

const TExportTarget& ExportTarget(TTableTypeExport tableType) {
  return tableType < std::size(kTargets) ? kTargets[tableType] : kUnknownTarget;
}

String FileNameForTarget(const String& fileName, TTableTypeExport tableType) {
  const String defaultExtension = ExportTarget(tableType).Extension;
  const String extension = FileExtension(fileName);
  if (!defaultExtension.empty() && !extension.empty()) {
    // The extensions a target's files also carry: the text writer's own
    // ".csv", the longer forms of the web page and the database file.
    StringView also;
    if (tableType == teText) also = u".CSV";
    else if (tableType == teHTML) also = u".HTML";
    else if (tableType == teAccess) also = u".ACCDB";
    if (CompareTextOrdinal(extension, defaultExtension) == 0 || (!also.empty() && CompareTextOrdinal(extension, also) == 0))
      return fileName;
  }
  return WithFileExtension(fileName, NewFileExtension(tableType));
}

String NewFileExtension(TTableTypeExport tableType) {
  const String extension = ExportTarget(tableType).Extension;
  return tableType == teDBase || tableType == teParadox ? LowerCase(extension) : extension;
}

TExportFormatTypes ExportCategoryFormats(TExportCategory category) {
  TExportFormatTypes formats = 0;
  for (const TExportTarget& target : kTargets)
    if (target.Category == category) formats |= FormatBit(target.Type);
  return formats;
}

}  // namespace SME
