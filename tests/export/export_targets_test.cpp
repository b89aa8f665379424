// The rows that say what each export target is: a row wired to another
// target's writer, or carrying another target's name, caption or extension,
// would send one target's run down another's road, and a specification file
// saved by one target would load as another.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "export/ExportComponent.h"
#include "export/ExportMessages.h"
#include "export/ExportMonitor.h"
#include "export/ExportTargets.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace export_targets_test {

// The names specification files store, the captions the wizard lists and the
// default extensions are published: files and host programs hold them.
struct TPublishedTarget {
  TTableTypeExport Type;
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Extension;
};

constexpr TPublishedTarget kPublished[] = {
    {teParadox, u"Paradox", u"Paradox file (*.db)", u".DB"},
    {teDBase, u"DBase", u"DBase file (*.dbf)", u".DBF"},
    {teText, u"Text", u"Text file (*.txt)", u".TXT"},
    {teHTML, u"HTML", u"HTML file (*.htm)", u".HTM"},
    {teXLS, u"XLS", u"Excel spreadsheet (*.xls)", u".XLS"},
    {teExcel, u"Excel", u"Excel file (*.xls)", u".XLS"},
    {teWord, u"Word", u"Word file (*.doc)", u".DOC"},
    {teSYLK, u"SYLK", u"SYLK (Symbolic Link) (*.slk)", u".SLK"},
    {teDIF, u"DIF", u"DIF (Data Interchange Format) (*.dif)", u".DIF"},
    {teWKS, u"WKS", u"Lotus 1-2-3 file (*.wk1)", u".WK1"},
    {teQuattro, u"Quattro", u"QuattroPro file (*.wq1)", u".WQ1"},
    {teSQL, u"SQL", u"SQL script file (*.sql)", u".SQL"},
    {teXML, u"XML", u"XML file (*.xml)", u".XML"},
    {teAccess, u"Access", u"MS Access database (*.mdb, *.accdb)", u".MDB"},
    {teClipboard, u"Clipboard", u"MS Windows clipboard", u""},
    {teRTF, u"RTF", u"Rich Text format (*.rtf)", u".RTF"},
    {teSPSS, u"SPSS", u"SPSS format (*.sav)", u".SAV"},
    {tePDF, u"PDF", u"Adobe Acrobat Document (*.pdf)", u".PDF"},
    {teLDIF, u"LDIF", u"LDAP DataInterchangeFormat (*.ldif)", u".LDIF"},
    {teADO, u"ADO", u"ADO connection", u""},
    {teOpenOffice, u"OpenOffice", u"Open Office Writer", u".ODT"},
    {teExcel2007, u"Excel2007", u"MS Excel 2007 (*.xlsx)", u".XLSX"},
    {teJSON, u"JSON", u"JavaScript Object Notation (*.json)", u".JSON"},
};

static_assert(std::size(kPublished) == TableTypeCount, "one published row per target");

TEST(ExportTargets, EachRowMakesItsOwnWriterUnderItsOwnNameCaptionAndExtension) {
  std::set<String> names;
  for (const TPublishedTarget& published : kPublished) {
    const TExportTarget& target = ExportTarget(published.Type);
    SCOPED_TRACE(StringToUtf8(published.Name));
    EXPECT_EQ(target.Type, published.Type);
    EXPECT_EQ(String(target.Name), published.Name);
    EXPECT_TRUE(names.insert(UpperCase(target.Name)).second) << "two targets share a name";
    EXPECT_EQ(ExportMessageText(target.CaptionId), published.Caption);
    EXPECT_EQ(String(target.Extension), published.Extension);
    EXPECT_EQ(TSMECustomBaseComponent::GetDefExt(published.Type), published.Extension);
    // A target whose engine is absent here may refuse to make its writer;
    // one that makes it must make its own.
    std::unique_ptr<TRODirezaBaseComponent> writer;
    try {
      writer = CreateExportWriter(published.Type, nullptr);
    } catch (const Exception&) {
      ASSERT_NE(target.Installed, nullptr) << "a target that needs nothing made no writer";
      continue;
    }
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->TableType(), published.Type);
  }
}

// A specification file names its target; saved by one target it loads back
// as the same one.
TEST(ExportTargets, ASpecificationSavedByATargetLoadsAsIt) {
  for (const TPublishedTarget& published : kPublished) {
    SCOPED_TRACE(StringToUtf8(published.Name));
    TRODirezaMonitor saved(nullptr);
    saved.SetTableType(published.Type);
    const std::vector<String> lines = saved.SaveSpecificationToStringList(u"spec");
    EXPECT_NE(std::find(lines.begin(), lines.end(), String(u"TableType=") + published.Name), lines.end());
    TRODirezaMonitor loaded(nullptr);
    loaded.SetTableType(published.Type == teText ? teXML : teText);
    loaded.LoadSpecificationFromStrings(lines);
    EXPECT_EQ(loaded.TableType(), published.Type);
  }
}

}  // namespace export_targets_test
