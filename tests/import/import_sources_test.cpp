// The rows that say what each import source is: a row wired to another
// source's component, a name two rows share or a preview without a reader
// would each send one source down another's road.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "import/ImportComponent.h"
#include "import/ImportSources.h"
#include "import/ImportWizard.h"
#include "import/WizardFormState.h"
#include "import_fixture.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace import_sources_test {

TEST(ImportSources, EachRowMakesItsOwnSourceAndIsFoundByItsName) {
  std::vector<int> pages;
  for (int number = 0; number < ImportTableTypeCount; ++number) {
    const auto type = static_cast<TTableTypeImport>(number);
    const TImportSource& source = ImportSourceOf(type);
    SCOPED_TRACE(StringToUtf8(source.Name));
    EXPECT_EQ(source.Type, type);
    ASSERT_NE(source.Caption, nullptr);
    EXPECT_EQ(GetCaptionForFormat(number), *source.Caption);
    // Specification files name the source; any case reads back.
    EXPECT_EQ(FindImportSourceNamed(source.Name), &source);
    EXPECT_EQ(FindImportSourceNamed(LowerCase(source.Name)), &source);
    // The preview reads cells only through the source's reader.
    EXPECT_EQ(source.Preview == TSourcePreview::Cells, source.Reader != nullptr);
    if (source.Component != nullptr) {
      const std::unique_ptr<TRADerevuBaseComponent> component(source.Component(nullptr, u"T"));
      ASSERT_NE(component, nullptr);
      // The clipboard's component is the text source reading another place:
      // it keeps the text's type.
      EXPECT_EQ(component->TableType(), type == teClipboard ? teText : type);
    }
    pages.push_back(source.PageOrder);
  }
  std::sort(pages.begin(), pages.end());
  for (int i = 0; i < ImportTableTypeCount; ++i) EXPECT_EQ(pages[static_cast<size_t>(i)], i) << "page positions";
}

// Without categories the first page lists the sources in its own order, the
// documents' Word beside the spreadsheets; a source without a component here
// (SPSS) is left out.
TEST(ImportSources, FirstPageOrderWithoutCategories) {
  TWizardFormState state;
  state.BuildFormatList(~TImportFormatTypes{0}, teText, false, nullptr);
  const std::vector<TTableTypeImport> expected = {
      teParadox, teDBase, teText,   teHTML,      teXLS,     teWord, teWKS,       teQuattro, teXML,     teAccess,
      teADO,     teADT,   teDBISAM, teClarion,   teClipboard, teWAB, teVCalendar, teODS,     teOutlook, teSkype};
  EXPECT_EQ(state.FormatItems, expected);
  EXPECT_EQ(state.TableType(), teText);
}

// The category page's blocks as the rows fill them are the published
// defaults, every source in one block and none in "Other".
TEST(ImportSources, DefaultCategoriesAreThePublishedSets) {
  const TSMICategories categories;
  EXPECT_EQ(categories.DocumentFormats, 33284u);
  EXPECT_EQ(categories.DatabaseFormats, 29955u);
  EXPECT_EQ(categories.SpreadsheetFormats, 264304u);
  EXPECT_EQ(categories.WEBFormats, 1245320u);
  EXPECT_EQ(categories.EMailFormats, 524288u);
  EXPECT_EQ(categories.OtherFormats, 0u);
}

TEST(ImportSources, ANumberOutsideTheEnumerationHasNoSource) {
  const auto past = static_cast<TTableTypeImport>(ImportTableTypeCount);
  const TImportSource& none = ImportSourceOf(past);
  EXPECT_EQ(none.Caption, nullptr);
  EXPECT_EQ(none.Reader, nullptr);
  EXPECT_EQ(none.Component, nullptr);
  EXPECT_EQ(GetCaptionForFormat(ImportTableTypeCount), u"unknown");
  EXPECT_EQ(GetImportComponentByType(nullptr, past, {}), nullptr);
  EXPECT_EQ(FindImportSourceNamed(u"Lotus"), nullptr);
  EXPECT_EQ(FindImportSourceNamed(u""), nullptr);
}

// Every source starts its run from the base's settings: a pause left over
// from an earlier run (one cancelled while paused) would hold the new run
// still for ever, and formats taken from the regional settings would keep
// those of the run before. The base does it before the source opens, so a
// source that cannot be opened has done it too.
TEST(ImportSources, EverySourceStartsItsRunUnpausedWithTheRegionalFormatsOfNow) {
  TFormatSettings now = TFormatSettings::Slovene();
  now.DecimalSeparator = u',';
  now.ThousandSeparator = u'.';
  FormatSettingsGuard guard(now);
  for (int number = 0; number < ImportTableTypeCount; ++number) {
    const TImportSource& source = ImportSourceOf(static_cast<TTableTypeImport>(number));
    if (source.Component == nullptr) continue;
    SCOPED_TRACE(StringToUtf8(source.Name));
    const std::unique_ptr<TRADerevuBaseComponent> component(source.Component(nullptr, u"T"));
    component->SetSourceFileName(u"no such folder/no such file");
    component->DataFormats().SetUseRegionalSettings(true);
    component->DataFormats().SetDecimalSeparator(u'#');
    component->DataFormats().SetThousandSeparator(u'#');
    component->PauseImport();
    try {
      component->BeforeImport();
    } catch (const Exception&) {
    }
    component->AfterImport();
    EXPECT_FALSE(component->PausedProcess);
    EXPECT_EQ(component->DataFormats().DecimalSeparator(), u',');
    EXPECT_EQ(component->DataFormats().ThousandSeparator(), u'.');
  }
}

}  // namespace import_sources_test
