// A lookup's settings without widgets: choosing registered, custom and
// ad-hoc data sources, the design-time definitions and their names, the
// columns and buttons a definition makes, and the match settings in force.
#include <gtest/gtest.h>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "ksLookup/core/KyLookupSettings.h"
#include "platform/rtl/Locale.h"
#include "tests/support/exception_message.h"

namespace {

// Each test gets "Partners" registered afresh. TearDown unregisters it so that the process-wide
// registry is left as it was found.
class LookupSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    TKyDataSourceInfo partners;
    partners.Name = "Partners";
    partners.SQL = u"SELECT anKey, acName, acCity FROM tPartner";
    partners.SearchFields = u"acName";
    partners.ResultField = u"anKey";
    partners.DisplayValue = u"[acName]";
    partners.Columns.FieldNames = u"acName|acCity";
    partners.Columns.DisplayNames = u"Naziv|Kraj";
    // The second width is negative; the column built from it reads back a width of 80.
    partners.Columns.Widths = u"150|-80";
    // Hiding btCustom removes KyButtonCustom from a lookup's button tags when this source is
    // chosen.
    partners.HiddenButtons = {btCustom};
    // Only the bound in-place editor allows free entry for this source.
    partners.FreeEntryModes = {feBound};
    RegisterDataSource(partners);
    // Counts how often the previous data source is closed; choosing a source fires it once.
    Settings.OnDataSourceClosing = [this] { ++Closings; };
  }
  void TearDown() override { UnregisterDataSource(u"Partners"); }

  TKyLookupSettings Settings;
  int Closings = 0;
};

TEST_F(LookupSettingsTest, ChoosingARegisteredDataSourceBuildsColumnsAndButtons) {
  Settings.ButtonTags = {KyButtonHost, KyButtonDropDown, KyButtonCustom};
  // The name matches case-insensitively.
  Settings.SetDataSource(u"partners");
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "Partners");  // the registered spelling
  EXPECT_TRUE(Settings.InitializedForDataSource());
  EXPECT_EQ(Closings, 1);
  ASSERT_EQ(Settings.Columns().size(), 2u);
  EXPECT_EQ(StringToUtf8(Settings.Columns()[1].Caption), "Kraj");
  EXPECT_EQ(Settings.Columns()[1].Width, 80);
  // acName is the search field, so only its column is marked as a search column.
  EXPECT_TRUE(Settings.Columns()[0].IsSearchColumn);
  EXPECT_FALSE(Settings.Columns()[1].IsSearchColumn);
  // btCustom hidden: the host's button and the drop-down.
  EXPECT_EQ(Settings.ButtonTags, (std::vector<Integer>{KyButtonHost, KyButtonDropDown}));
  EXPECT_EQ(Settings.GetButtonTypeByIndex(1), ebDropDown);
  // After the removal only two tags remain, so index 2 has no button type.
  EXPECT_EQ(Settings.GetButtonTypeByIndex(2), ebUnknown);
  // Free entry only for the bound in-place editor.
  EXPECT_FALSE(Settings.IsFreeEntry());
  EXPECT_TRUE(Settings.HasDisplayValue());
  // The same source on a lookup with BoundEditor set allows free entry.
  TKyLookupSettings bound;
  bound.BoundEditor = true;
  bound.SetDataSource(u"Partners");
  EXPECT_TRUE(bound.IsFreeEntry());

  // An empty name unassigns the source, so there is nothing to display and nothing to copy.
  Settings.SetDataSource(u"");
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "Unassigned");
  EXPECT_FALSE(Settings.HasDisplayValue());
  TKyDataSourceInfo copy;
  EXPECT_FALSE(Settings.MakeCurrentDataSourceCopy(copy));
  Settings.SetDataSource(u"NoSuchSource");  // kept as given
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "NoSuchSource");
  // A name that is not registered selects no active source.
  EXPECT_EQ(Settings.GetActiveDataSource(), nullptr);
}

TEST_F(LookupSettingsTest, CustomDefinitionsAndTheAdHocOne) {
  TKyCustomDataSourceDefs& defs = Settings.CustomDataSourceDefs();
  // Added definitions are named DataSource1, DataSource2 and so on by their position.
  for (int i = 0; i < 3; ++i) defs.Add();
  EXPECT_EQ(StringToUtf8(defs.Items(2).Name()), "DataSource3");
  // Names are compared case-insensitively. The error quotes the name as it was given.
  EXPECT_EQ(ExceptionMessage<EKyError>([&] { defs.SetName(2, u"datasource1"); }),
            "Vir podatkov s tem imenom že obstaja: 'datasource1'.");
  EXPECT_EQ(ExceptionMessage<EKyError>([&] { defs.SetName(0, u"DATASOURCE1"); }),
            "Vir podatkov s tem imenom že obstaja: 'DATASOURCE1'.");
  defs.SetName(0, u"DataSource1");  // its own name: nothing changes
  // Key fields given with ';' are stored with '|' separators.
  defs.Items(0).SetKeyFields(u"acKey;anNo");
  EXPECT_EQ(StringToUtf8(defs.Items(0).Info().KeyFields), "acKey|anNo");
  EXPECT_EQ(ExceptionMessage<EKyError>([&] { defs.Items(0).SetSQL(u"SELECT 1\r\nFROM t"); }),
            "String value cannot contain CRLF characters.");
  // A single-line statement is accepted.
  defs.Items(0).SetSQL(u"SELECT acKey FROM tItem");
  defs.Items(0).SetColumnFieldName(0, u"acKey");

  // Only names in the definition list can be chosen.
  EXPECT_EQ(ExceptionMessage<EKyError>([&] { Settings.SetCustomDataSourceDef(u"Other"); }),
            "Vir podatkov 'Other' ni definiran v seznamu virov.");
  // The name matches case-insensitively. DataSource then reads "Custom", and CustomDataSource
  // gives the definition's own spelling.
  Settings.SetCustomDataSourceDef(u"datasource1");
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "Custom");
  EXPECT_EQ(StringToUtf8(Settings.CustomDataSource()), "DataSource1");
  ASSERT_NE(Settings.GetActiveDataSource(), nullptr);
  EXPECT_EQ(StringToUtf8(Settings.GetActiveDataSource()->SQL), "SELECT acKey FROM tItem");
  // An empty name unassigns the lookup.
  Settings.SetCustomDataSourceDef(u"");
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "Unassigned");

  TKyDataSourceInfo adHoc;
  adHoc.SQL = u"SELECT acCode FROM tCode";
  adHoc.Columns.FieldNames = u"acCode";
  // An ad-hoc definition also makes the data source "Custom".
  Settings.SetCustomDataSource(adHoc);
  EXPECT_EQ(StringToUtf8(Settings.DataSource()), "Custom");
  TKyDataSourceInfo copy;
  ASSERT_TRUE(Settings.MakeCurrentDataSourceCopy(copy));
  EXPECT_EQ(copy.Name, "Custom");  // an unnamed copy is named so
  // Sets the search fields of the active custom source in place.
  Settings.UpdateCustomDataSourceInplace(u"acCode");
  EXPECT_EQ(StringToUtf8(Settings.GetActiveDataSource()->SearchFields), "acCode");
  // "custom" in small letters selects the custom definition too (only
  // "Custom" exactly starts it afresh).
  Settings.SetDataSource(u"custom");
  ASSERT_NE(Settings.GetActiveDataSource(), nullptr);
  EXPECT_EQ(StringToUtf8(Settings.GetActiveDataSource()->SQL), "SELECT acCode FROM tCode");
  Settings.SetDataSource(u"Custom");
  // The ad-hoc statement is gone once the definition is started afresh.
  EXPECT_TRUE(Settings.GetActiveDataSource()->SQL.empty());
}

// The defaults are mmBeginning and 250. Because only the timeout is overridden, the lookup's own
// match mode stays in force.
TEST_F(LookupSettingsTest, TheMatchSettingsInForce) {
  EXPECT_EQ(Settings.MatchMode(), mmBeginning);
  EXPECT_EQ(Settings.TypingTimeout(), 250);
  Settings.OwnMatchMode = mmAnywhere;
  KyGlobalSettings().GlobalOverrides = {goTypingTimeout};
  EXPECT_EQ(Settings.TypingTimeout(), 200);
  EXPECT_EQ(Settings.MatchMode(), mmAnywhere);
  // Restores the start-up globals for later tests.
  KyGlobalSettings() = TKyGlobalSettings();
}

}  // namespace
