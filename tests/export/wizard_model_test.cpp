// The export wizard without a display: the pages each target walks, the
// target-dependent controls, the file name rules, and the copying between
// the settings and the controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "export/WizardDlg.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "tests/export/export_fixture.h"
#include "tests/export/run_tool.h"
#include "tests/support/exception_message.h"

using namespace SME;

namespace fs = std::filesystem;

namespace {

// Builds the sequence of pages a target walks, starting at page 1 going forward or at the last
// page going back. Every page counts as valid, so only the target decides which pages are passed.
// Each step found is recorded until the far end is reached, so each list begins at one end and
// finishes at the other.
std::vector<Integer> Walk(TTableTypeExport target, bool forward) {
  const auto all = [](Integer) { return true; };
  std::vector<Integer> steps;
  Integer step = forward ? 1 : WizardStepCount;
  steps.push_back(step);
  while (forward ? step < WizardStepCount : step > 1) {
    step = forward ? WizardNextStep(step, target, all) : WizardPrevStep(step, target, all);
    steps.push_back(step);
  }
  return steps;
}

// A wizard's model filled as the form starts, with the given target chosen
// in the plain list.
TZAZWizardControls Filled(TSMEWizardDlg& wizard) {
  TZAZWizardControls c;
  // Restrictions go on first and the settings are copied in after them. The restrictions test
  // below calls only the first step, so it sees the restrictions alone.
  wizard.SetRestrictionToControls(c);
  wizard.PropertiesToControls(c);
  return c;
}

}  // namespace

TEST(WizardNavigationTest, EveryTargetWalksItsOwnPagesBothWays) {
  using S = std::vector<Integer>;
  // The five page sets all share pages 1, 2, 5, 6 and 10. Only the text set adds page 3, only the
  // page set adds page 8, and page 9 comes with the sheet, page and text sets.
  const S none = {1, 2, 5, 6, 10}, sheet = {1, 2, 5, 6, 7, 9, 10}, page = {1, 2, 5, 6, 7, 8, 9, 10},
          plain = {1, 2, 5, 6, 7, 10}, text = {1, 2, 3, 5, 6, 7, 9, 10};
  // There is one expected walk per target, indexed by the target's enum value. Entry 11 is the
  // only walk through page 4.
  const S expected[TableTypeCount] = {
      none,  none,  text,  sheet, sheet, page,  page,  plain, plain, sheet, sheet, {1, 2, 4, 5, 6, 7, 10},
      plain, none,  text,  sheet, plain, page,  plain, none,  sheet, sheet, plain};
  for (Integer n = 0; n < TableTypeCount; ++n) {
    SCOPED_TRACE(n);
    const auto target = static_cast<TTableTypeExport>(n);
    EXPECT_EQ(Walk(target, true), expected[n]);
    // Walking back must visit exactly the forward pages in reverse order. The reverse walk is not
    // allowed to find other pages.
    S back(expected[n].rbegin(), expected[n].rend());
    EXPECT_EQ(Walk(target, false), back);
  }
}

TEST(WizardNavigationTest, PagesWhoseControlsAreAllDisabledArePassed) {
  TSMEWizardDlg wizard;
  TZAZWizardControls c = Filled(wizard);
  // Unticked header and footer boxes leave their memos off, yet the page
  // that holds the boxes is still shown: it is the only way to tick them.
  c.chkHeader.Checked = c.chkFooter.Checked = false;
  // Syncs each memo's Enabled to its box, so unticked boxes switch both memos off.
  WizardHeaderFooterClick(c);
  EXPECT_FALSE(c.memoHeader.Enabled || c.memoFooter.Enabled);
  const auto valid = [&](Integer step) { return IsValidWizardStep(c, step); };
  // Page 7 is still reached from both sides, because its boxes stay enabled even though the memos
  // are not.
  EXPECT_EQ(WizardNextStep(6, teHTML, valid), 7);
  EXPECT_EQ(WizardPrevStep(9, teHTML, valid), 7);
  // Read-only header, footer and field list: pages 6 and 7 are passed, and
  // a header given by the caller stays out of reach of the user.
  wizard.UserAccess.FieldMapping = erReadOnly;
  wizard.UserAccess.Header = wizard.UserAccess.Footer = erReadOnly;
  // The caller's header is set before the fill, which is why the read-only box below shows up
  // ticked.
  wizard.Header = {u"given"};
  TZAZWizardControls r = Filled(wizard);
  EXPECT_TRUE(r.chkHeader.Checked);
  EXPECT_FALSE(r.chkHeader.Enabled || r.memoHeader.Enabled);
  const auto restricted = [&](Integer step) { return IsValidWizardStep(r, step); };
  // With header, footer and field list all read-only, pages 6 and 7 have no enabled control. Going
  // forward from 5 jumps to 9, and going back from 9 returns to 5.
  EXPECT_EQ(WizardNextStep(5, teHTML, restricted), 9);
  EXPECT_EQ(WizardPrevStep(9, teHTML, restricted), 5);
}

TEST(WizardFormRulesTest, TheFileNameFollowsTheTarget) {
  const struct {
    const char16_t* given;
    TTableTypeExport target;
    const char16_t* expected;
  } cases[] = {
      {u"/data/table.vtd", teText, u"/data/table.TXT"},
      {u"/data/table.vtd", teClipboard, u"/data/table"},
      {u"/data/table.vtd", teExcel2007, u"/data/table.XLSX"},
      {u"/data/typed.xlsx", teExcel2007, u"/data/typed.xlsx"},
      {u"/data/typed.XLSX", teExcel2007, u"/data/typed.XLSX"},
      {u"/data.d/table", teXLS, u"/data.d/table.XLS"},
      {u"/data/table.vtd", teADO, u"Data Source=\"/data/table.vtd\""},
      {u"Provider=MSDASQL;Data Source=/db/a.mdb;X=1", teADO, u"Provider=MSDASQL;Data Source=/db/a.mdb;X=1"},
      {u"Provider=MSDASQL;Data Source=/db/a.mdb;X=1", teDBase, u"/db/a.dbf"},
      {u"", teText, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.given));
    EXPECT_EQ(WizardFileNameFor(c.given, c.target), c.expected);
  }
  // Quotes, asterisk, semicolon, angle brackets, question mark, pipe and tab are each rejected.
  for (const char16_t* bad : {u"a\"b", u"a'b", u"a*", u"a;b", u"<a", u"a>", u"a?", u"a|b", u"a\tb"})
    EXPECT_FALSE(ValidFileName(bad)) << StringToUtf8(bad);
  // Slashes, a drive colon with a backslash, non-ASCII letters and the empty name all pass.
  for (const char16_t* good : {u"/tmp/a.b", u"C:\\x", u"\u010Crka.txt", u""})
    EXPECT_TRUE(ValidFileName(good)) << StringToUtf8(good);
}

TEST(WizardFormRulesTest, TargetDependentControls) {
  TSMEWizardDlg wizard;
  // With categories off, the target is chosen through the plain rgTableType list.
  wizard.Categories.ShowCategories = false;
  // Read-write access lets the key generator edit appear for the targets that use it.
  wizard.UserAccess.KeyGenerator = erReadWrite;
  TZAZWizardControls c = Filled(wizard);
  // Selects the target's position in TableTypeValues, so the target must be in that list. It then
  // runs the click handler and updates the buttons as on the last page, the way the form reacts to
  // a choice.
  const auto choose = [&](TTableTypeExport t) {
    c.rgTableType.ItemIndex = static_cast<Integer>(
        std::find(c.TableTypeValues.begin(), c.TableTypeValues.end(), t) - c.TableTypeValues.begin());
    WizardTableTypeClick(c, wizard.Context());
    UpdateWizardButtons(c, WizardStepCount, wizard.Context());
  };
  choose(teSQL);
  EXPECT_TRUE(c.cbTableNames.Visible);
  // For SQL, the blank-row box may be enabled only while the title box is ticked.
  EXPECT_FALSE(c.cbAddBlankRow.Enabled && !c.cbAddTitle.Checked);
  EXPECT_FALSE(c.rbColorsFonts.Visible);
  EXPECT_TRUE(c.rbDataOnly.Checked);
  // SQL forces data-only output and disables layout item 1. On the last page, Cancel turns into
  // Execute and Escape stops cancelling.
  EXPECT_FALSE(c.rgLayout.ItemIsEnabled(1));
  EXPECT_FALSE(c.CancelIsEscape);
  EXPECT_EQ(c.btnCancel.Caption, u"&Execute");
  choose(teClipboard);
  EXPECT_FALSE(c.edFileName.Visible);
  EXPECT_FALSE(c.cbRowsPerFile.Visible);
  EXPECT_TRUE(c.cbMerged.Enabled);
  choose(teExcel2007);
  EXPECT_TRUE(c.edFileName.Visible && c.edFileName.Enabled);
  EXPECT_FALSE(c.cbTableNames.Visible);
  EXPECT_FALSE(c.edKeyGenerator.Visible);
  EXPECT_TRUE(c.rbColorsFonts.Visible);
  EXPECT_FALSE(c.cbMerged.Enabled);
  EXPECT_TRUE(c.SMColorsCBTitle.Enabled);
  choose(tePDF);
  EXPECT_TRUE(c.edKeyGenerator.Visible);
  // Off the last page the caption reads "Step 3 of 10  ", with two trailing spaces, and Escape
  // cancels again.
  UpdateWizardButtons(c, 3, wizard.Context());
  EXPECT_EQ(c.lblStep.Caption, u"Step 3 of 10  ");
  EXPECT_TRUE(c.CancelIsEscape);
  EXPECT_EQ(c.lblCaption.Caption, u"Text Settings");
  // The plain list offers the office targets disabled: no application here.
  const auto excel = std::find(c.TableTypeValues.begin(), c.TableTypeValues.end(), teExcel) - c.TableTypeValues.begin();
  EXPECT_FALSE(c.rgTableType.ItemIsEnabled(static_cast<Integer>(excel)));
  EXPECT_EQ(c.rgTableType.Tag, 2);
}

TEST(WizardFormRulesTest, MergingIsOfferedForAnExistingFileOfATargetThatMerges) {
  const fs::path dir = FreshFolder("wizard_merge");
  // An existing a.txt fits the default text target, so merging is offered. The b.TXT below does
  // not exist, so UpdateMergeStatus turns the merge box off.
  std::ofstream(dir / "a.txt") << "x";
  TSMEWizardDlg wizard;
  wizard.FileName = Utf8ToString((dir / "a.txt").string());
  TZAZWizardControls c = Filled(wizard);
  EXPECT_TRUE(c.cbMerged.Enabled);
  c.edFileName.Text = Utf8ToString((dir / "b.TXT").string());
  UpdateMergeStatus(c, wizard.Context());
  EXPECT_FALSE(c.cbMerged.Enabled);
}

TEST(WizardFormRulesTest, FileAndTableNamesAreCheckedAsTheUserLeavesThem) {
  const fs::path dir = FreshFolder("wizard_names");
  std::ofstream(dir / "a.TXT") << "x";
  TSMEWizardDlg wizard;
  TZAZWizardControls c = Filled(wizard);
  // With categories on, CategoryChecked decides the target for each case.
  c.ShowCategories = true;
  // The table-name check raises the text it is handed, and this string is what the SQL case with a
  // blank name expects.
  const String tableMissing = wizard.GetLanguageString(0);
  const struct {
    TTableTypeExport target;
    const char16_t* fileName;
    const char16_t* tableName;
    const char* fileError;   // of the file name's check
    const char* tableError;  // of the table name's
  } cases[] = {
      {teText, u"out*.txt", u"", "File name out*.txt is not valid.", "no error"},
      {teADO, u"Data Source=\"a;b\"", u"", "no error", "no error"},
      {teSQL, u"/tmp/out.sql", u"  ", "no error", "Property TableName is not specified."},
      {teSQL, u"/tmp/out.sql", u"people", "no error", "no error"},
      {teAccess, u"/tmp/out.mdb", u"", "no error", "no error"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(StringToUtf8(t.fileName));
    c.CategoryChecked = t.target;
    c.edFileName.Text = t.fileName;
    c.cbTableNames.Text = t.tableName;
    EXPECT_EQ(ExceptionMessage<ESMEInvalidFileNameException>([&] { WizardFileNameChanged(c, wizard.Context()); }),
              t.fileError);
    EXPECT_EQ(ExceptionMessage<ESMEInvalidFileNameException>([&] { WizardTableNameExit(c, tableMissing); }),
              t.tableError);
  }
  // A new file name empties the table list of a target that lists tables,
  // and the merge box follows the file.
  c.CategoryChecked = teText;
  // The table list is made visible by hand, so that the file-name change takes the branch that
  // empties it.
  c.cbTableNames.Visible = true;
  c.cbTableNames.SetItems({u"people"});
  c.edFileName.Text = Utf8ToString((dir / "a.TXT").string());
  // a.TXT exists, so the same handler that empties the list also enables merging. The missing
  // b.TXT then disables it.
  WizardFileNameChanged(c, wizard.Context());
  EXPECT_TRUE(c.cbTableNames.Items.empty());
  EXPECT_TRUE(c.cbMerged.Enabled);
  c.edFileName.Text = Utf8ToString((dir / "b.TXT").string());
  WizardFileNameChanged(c, wizard.Context());
  EXPECT_FALSE(c.cbMerged.Enabled);
}

TEST(WizardCategoriesTest, JsonOnlyWhenAddedAndTargetsOutsideEveryCategoryAreNotOffered) {
  TSMEWizardDlg wizard;
  TZAZWizardControls c = Filled(wizard);
  size_t offered = 0;
  for (const TWizardCategory& group : c.CategoryGroups) offered += group.Targets.size();
  // These are the targets offered by default. JSON is not among them.
  EXPECT_EQ(offered, 22u);
  EXPECT_EQ(c.CategoryGroups[3].Caption, u" WEB publishing");
  EXPECT_EQ(GetTableTypeIndex(c), teText);

  wizard.Formats |= FormatBit(teJSON);
  // Adding JSON and dropping the three other formats gives 22 + 1 - 3 = 20 offered targets. The
  // four groups that still hold targets remain, and JSON is appended last to the web group.
  wizard.Categories.OtherFormats = 0;  // SYLK, DIF and LDIF belong nowhere now
  c = Filled(wizard);
  offered = 0;
  for (const TWizardCategory& group : c.CategoryGroups) offered += group.Targets.size();
  EXPECT_EQ(offered, 20u);
  ASSERT_EQ(c.CategoryGroups.size(), 4u);
  EXPECT_EQ(c.CategoryGroups[3].Targets.back(), teJSON);
}

TEST(WizardSettingsTest, RestrictionsHideOrDisableTheirControls) {
  TSMEWizardDlg wizard;
  // A disabled file name hides its edit, its button and its label. A read-only header stays
  // visible but disabled, and turning Specification off hides the specs button.
  wizard.UserAccess.SourceFileName = erDisabled;
  wizard.UserAccess.Header = erReadOnly;
  wizard.UserAccess.Specification = false;
  TZAZWizardControls c;
  wizard.SetRestrictionToControls(c);
  EXPECT_FALSE(c.edFileName.Visible || c.btnFileName.Visible || c.lblFileName.Visible);
  EXPECT_TRUE(c.memoHeader.Visible && c.chkHeader.Visible);
  EXPECT_FALSE(c.memoHeader.Enabled);
  EXPECT_FALSE(c.btnSpecs.Visible);
  // The key generator is hidden by default and its label remembers it.
  EXPECT_FALSE(c.edKeyGenerator.Visible);
  EXPECT_EQ(c.lblKeyGenerator.Tag, 0);
}

TEST(WizardSettingsTest, RandomSettingsComeBackFromTheControls) {
  // A fixed seed makes every round, and any failure in it, repeat from run to run.
  std::mt19937 random(20261211);
  // The modulo maps the generator onto 0 to n-1.
  const auto pick = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  const auto flag = [&] { return pick(2) == 1; };
  const String texts[] = {u"", u"a", u"\u010Ce", u"x y", u"99"};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    TSMEWizardDlg a;
    a.Categories.ShowCategories = flag();
    // Only the first 22 target values are drawn.
    a.SetTableType(static_cast<TTableTypeExport>(pick(22)));
    a.FileName = u"/tmp/out" + IntToStr(round) + TSMECustomBaseComponent::GetDefExt(a.TableType());
    a.SQLOptions.AddCreateTable = flag();
    a.SQLOptions.MultiRowInsert = flag();
    a.SQLOptions.FieldNameCharCase = static_cast<TFieldCharCase>(pick(4));
    a.SQLOptions.CommitTerm = texts[pick(5)];
    a.SQLOptions.SQLTerm = texts[pick(5)];
    a.SQLOptions.SQLQuote = pick(2) ? u'\'' : u'\0';
    a.SQLOptions.BatchRecCount = pick(1000);
    a.DataFormats.DateOrder = static_cast<TSMEDateOrder>(pick(6));
    a.DataFormats.DateSeparator = pick(2) ? u'.' : u'\0';
    a.DataFormats.TimeSeparator = u':';
    a.DataFormats.FourDigitYear = flag();
    a.DataFormats.LeadingZerosInDate = flag();
    a.DataFormats.DecimalSeparator = pick(2) ? u',' : u'.';
    a.DataFormats.ThousandSeparator = u' ';
    a.DataFormats.CurrencyString = pick(2) ? u"EUR" : u"$";
    a.DataFormats.BooleanTrue = texts[pick(5)];
    a.DataFormats.BooleanFalse = texts[pick(5)];
    // Character 0 stands for no separator, as the second-fill test shows for radio item 0.
    const String separators[] = {String(1, u'\0'), u"\t", u";", u",", u" ", u"#", u"::"};
    a.Separator = separators[pick(7)];
    a.Fixed = flag();
    a.AutoFitColumns = flag();
    const String records[] = {u"\r\n", u"\r", u"\n", u"~"};
    a.RecordSeparator = records[pick(4)];
    const String qualifiers[] = {String(1, u'\0'), u"\"", u"'", u"`"};
    a.TextQualifier = qualifiers[pick(4)];
    a.BlankIfZero = flag();
    a.AddTitle = flag();
    // The options are drawn from the low 14 bits.
    a.Options = static_cast<TSMOptions>(pick(0x4000));
    a.CharacterSet = static_cast<TCharacterSet>(pick(5));
    a.ActionAfterExport = static_cast<TActionAfterExport>(pick(3));
    a.TableName = texts[pick(5)] + u"t";
    a.RowsPerFile = pick(3) * 100;
    a.Layout = static_cast<TSMELayout>(pick(3));
    a.ExportStyle.SetStyle(static_cast<TSMEStyle>(pick(12)));
    a.KeyGenerator = texts[pick(5)];
    a.PageSetup.Orientation = static_cast<TSMEOrientation>(pick(3));
    // Quarters and eighths of whole numbers below 100 are exact in binary, so the exact
    // comparisons below hold after the trip through the margin edits.
    a.PageSetup.LeftMargin = static_cast<float>(pick(100)) / 4;
    a.PageSetup.TopMargin = static_cast<float>(pick(100)) / 8;
    a.PageSetup.RightMargin = 1.5f;
    a.PageSetup.BottomMargin = 0;
    a.Header = std::vector<String>(static_cast<size_t>(pick(3)), u"h");
    a.Footer = std::vector<String>(static_cast<size_t>(pick(3)), u"f");
    for (Integer k = 0, n = pick(4); k < n; ++k) {
      TSMEColumn& column = a.Columns.Add();
      column.FieldName = u"F" + IntToStr(k);
      column.Title.Caption = texts[pick(5)];
      column.Visible = flag();
      column.Width = pick(40);
      column.Color = ColorValues[pick(44)];
    }
    TZAZWizardControls c = Filled(a);
    // A fresh wizard gets only what the controls carry, so every match below passed through them.
    TSMEWizardDlg b;
    b.ControlsToProperties(c);

    EXPECT_EQ(b.TableType(), a.TableType());
    // The file name comes back in the form the target's naming rule gives it, not necessarily as
    // set.
    EXPECT_EQ(b.FileName, WizardFileNameFor(a.FileName, a.TableType()));
    EXPECT_EQ(b.SQLOptions.AddCreateTable, a.SQLOptions.AddCreateTable);
    EXPECT_EQ(b.SQLOptions.MultiRowInsert, a.SQLOptions.MultiRowInsert);
    EXPECT_EQ(b.SQLOptions.FieldNameCharCase, a.SQLOptions.FieldNameCharCase);
    EXPECT_EQ(b.SQLOptions.CommitTerm, a.SQLOptions.CommitTerm);
    EXPECT_EQ(b.SQLOptions.SQLTerm, a.SQLOptions.SQLTerm);
    EXPECT_EQ(b.SQLOptions.SQLQuote, a.SQLOptions.SQLQuote);
    EXPECT_EQ(b.SQLOptions.BatchRecCount, a.SQLOptions.BatchRecCount);
    EXPECT_EQ(b.DataFormats.DateOrder, a.DataFormats.DateOrder);
    EXPECT_EQ(b.DataFormats.DateSeparator, a.DataFormats.DateSeparator);
    EXPECT_EQ(b.DataFormats.FourDigitYear, a.DataFormats.FourDigitYear);
    EXPECT_EQ(b.DataFormats.LeadingZerosInDate, a.DataFormats.LeadingZerosInDate);
    EXPECT_EQ(b.DataFormats.DecimalSeparator, a.DataFormats.DecimalSeparator);
    EXPECT_EQ(b.DataFormats.CurrencyString, a.DataFormats.CurrencyString);
    EXPECT_EQ(b.DataFormats.BooleanTrue, a.DataFormats.BooleanTrue);
    EXPECT_EQ(b.DataFormats.BooleanFalse, a.DataFormats.BooleanFalse);
    EXPECT_EQ(b.Separator, a.Separator);
    EXPECT_EQ(b.Fixed, a.Fixed);
    EXPECT_EQ(b.AutoFitColumns, a.AutoFitColumns);
    EXPECT_EQ(b.RecordSeparator, a.RecordSeparator);
    EXPECT_EQ(b.TextQualifier, a.TextQualifier);
    EXPECT_EQ(b.BlankIfZero, a.BlankIfZero);
    EXPECT_EQ(b.AddTitle, a.AddTitle);
    for (TSMOption o : {soBlankRowAfterCaptions, soColorsFonts, soFieldMask})
      EXPECT_EQ(HasOption(b.Options, o), HasOption(a.Options, o)) << o;
    // Merging survives only while the merge box was enabled for the filled file.
    EXPECT_EQ(HasOption(b.Options, soMergeData), HasOption(a.Options, soMergeData) && c.cbMerged.Enabled);
    EXPECT_EQ(b.CharacterSet, a.CharacterSet);
    EXPECT_EQ(b.ActionAfterExport, a.ActionAfterExport);
    EXPECT_EQ(b.TableName, a.TableName);
    EXPECT_EQ(b.RowsPerFile, a.RowsPerFile);
    EXPECT_EQ(b.Layout, a.Layout);
    EXPECT_EQ(b.ExportStyle.Style(), a.ExportStyle.Style());
    EXPECT_EQ(b.KeyGenerator, a.KeyGenerator);
    EXPECT_EQ(b.PageSetup.Orientation, a.PageSetup.Orientation);
    EXPECT_EQ(b.PageSetup.LeftMargin, a.PageSetup.LeftMargin);
    EXPECT_EQ(b.PageSetup.TopMargin, a.PageSetup.TopMargin);
    EXPECT_EQ(b.PageSetup.RightMargin, a.PageSetup.RightMargin);
    EXPECT_EQ(b.Header, a.Header);
    EXPECT_EQ(b.Footer, a.Footer);
    ASSERT_EQ(b.Columns.Count(), a.Columns.Count());
    for (Integer k = 0; k < a.Columns.Count(); ++k) {
      EXPECT_EQ(b.Columns[k].FieldName, a.Columns[k].FieldName);
      EXPECT_EQ(b.Columns[k].Title.Caption, a.Columns[k].Title.Caption);
      EXPECT_EQ(b.Columns[k].Visible, a.Columns[k].Visible);
      EXPECT_EQ(b.Columns[k].Width, a.Columns[k].Width);
      EXPECT_EQ(b.Columns[k].Color, a.Columns[k].Color);
    }
  }
}

TEST(WizardSettingsTest, SecondFillKeepsListsAndEmptyTextsReadBackAsTheProcessSays) {
  TSMEWizardDlg wizard;
  TZAZWizardControls c = Filled(wizard);
  // Filling a second time must not duplicate the lists. Their sizes match the enum ranges drawn in
  // the random test: 6 date orders, 12 styles and 5 character sets.
  wizard.PropertiesToControls(c);
  EXPECT_EQ(c.cbDateOrder.Items.size(), 6u);
  EXPECT_EQ(c.cbColorStyle.Items.size(), 12u);
  EXPECT_EQ(c.cbCharacterSet.Items.size(), 5u);
  // "none" as the separator is character 0; an empty symbol is a space; an
  // empty decimal symbol is the process's; a margin that is no number fails.
  c.rgSeparator.ItemIndex = 0;
  c.edDecimalSymbol.Text.clear();
  wizard.ControlsToProperties(c);
  EXPECT_EQ(wizard.Separator, String(1, u'\0'));
  EXPECT_EQ(wizard.DataFormats.DecimalSeparator, FormatSettings.DecimalSeparator);
  // Item 5 with an empty symbol gives a space. The unreadable top margin then throws, but the
  // separator has already been written. The copy does not roll back settings made before the
  // failure.
  c.rgSeparator.ItemIndex = 5;
  c.edSymbol.Text.clear();
  c.edMarginTop.Text = u"wide";
  EXPECT_THROW(wizard.ControlsToProperties(c), Exception);
  EXPECT_EQ(wizard.Separator, u" ");
}

TEST(WizardColumnsPageTest, ReorderCheckEditAndInsertSystemVariables) {
  TSMEWizardDlg wizard;
  for (const char16_t* name : {u"A", u"B", u"C"}) {
    TSMEColumn& column = wizard.Columns.Add();
    column.FieldName = column.Title.Caption = name;
    // This colour is not in the list, so the title colour combo falls back to index 0.
    column.Title.Color = 0x123456;  // none of the list's colours
  }
  TZAZWizardControls c = Filled(wizard);
  EXPECT_EQ(c.SMColorsCBTitle.ItemIndex, 0);
  // Moving A from 0 to 2 makes B, C, A, and the selection follows A.
  WizardMoveField(c, 0, 2);
  EXPECT_EQ(c.FieldItems[2].Column.FieldName, u"A");
  EXPECT_EQ(c.clbFields.ItemIndex, 2);
  // Loads the selected field into the editors. The exits below write its caption (property 1) and
  // its width (property 9) back.
  WizardFieldsClick(c);
  c.edTitleCaption.Text = u"Alpha";
  WizardPropertyExit(c, 1, dfFull);
  c.edWidth.Text = u"x";
  WizardPropertyExit(c, 9, dfFull);
  // The list caption joins the field name and the title with "  :  ". The unreadable width "x"
  // becomes 0.
  EXPECT_EQ(c.FieldItems[2].Caption, u"A  :  Alpha");
  EXPECT_EQ(c.FieldItems[2].Column.Width, 0);
  // An untouched colour stays as it was.
  EXPECT_EQ(c.FieldItems[2].Column.Title.Color, 0x123456u);
  // Mode 2 cleared the tick and the visibility of item 0, B.
  WizardSelectAll(c, 2);
  EXPECT_FALSE(c.FieldItems[0].Checked || c.FieldItems[0].Column.Visible);
  c.clbFields.ItemIndex = 1;
  // Inserting at index 1 adds the row-number variable as a ticked ROWNO column of kind ckSysVar,
  // which gives B, ROWNO, C, A.
  WizardInsertSysVar(c, 1, u"row number", dfFull);
  EXPECT_EQ(c.FieldItems[1].Column.FieldName, u"ROWNO");
  EXPECT_EQ(c.FieldItems[1].Column.ColumnKind, ckSysVar);
  EXPECT_TRUE(c.FieldItems[1].Checked);
  wizard.ControlsToProperties(c);
  ASSERT_EQ(wizard.Columns.Count(), 4);
  EXPECT_EQ(wizard.Columns[0].FieldName, u"B");
  EXPECT_EQ(wizard.Columns[1].FieldName, u"ROWNO");
  EXPECT_FALSE(wizard.Columns[0].Visible);
  EXPECT_EQ(wizard.Columns[3].Title.Caption, u"Alpha");
}

TEST(WizardSettingsTest, ASpecificationCannotChangeTheWizardsProtectedOptions) {
  TSMEWizardDlg wizard;
  const TSMOptions before = wizard.Options;
  // "Options=0" clears every bit except the six protected ones, which keep their earlier values.
  // soAutoCloseStatistic being set afterwards means it was already set before.
  const std::vector<String> lines = {u"TableType=XLS", u"Options=0"};
  wizard.LoadSpecificationFromStrings(lines);
  EXPECT_EQ(wizard.TableType(), teXLS);
  EXPECT_TRUE(HasOption(wizard.Options, soAutoCloseStatistic));
  EXPECT_EQ(wizard.Options, before & (OptionBit(soWaitCursor) | OptionBit(soDisableControls) |
                                      OptionBit(soUseFieldNameAsCaption) | OptionBit(soExportBands) |
                                      OptionBit(soExportInvisibleFields) | OptionBit(soAutoCloseStatistic)));
}

TEST(WizardRunTest, ABareFileNameGoesIntoTheCurrentFolderNotTheRoot) {
  const fs::path dir = FreshFolder("wizard_bare");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"Ana", 2.5, 40000}});
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&ds);
  wizard.ColumnSource = csDataSet;
  wizard.AnimatedStatus = false;
  // With the closing message switched off, the run shows nothing.
  wizard.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  wizard.FileName = u"bare.TXT";
  wizard.ExecuteWithoutDialog();
  fs::current_path(previous);
  EXPECT_EQ(wizard.Statistic.Result, erCompleted);
  EXPECT_TRUE(fs::exists(dir / "bare.TXT"));
  // A bare name is resolved against the current folder, and the stored FileName becomes that full
  // path.
  EXPECT_EQ(wizard.FileName, Utf8ToString((dir / "bare.TXT").string()));

  // The earlier folder has been restored by now. The file landing in "chosen" therefore shows that
  // InitialDir, not the current folder, places a bare name.
  wizard.InitialDir = Utf8ToString((dir / "chosen").string());
  fs::create_directories(dir / "chosen");
  wizard.FileName = u"other.TXT";
  wizard.ExecuteWithoutDialog();
  EXPECT_TRUE(fs::exists(dir / "chosen" / "other.TXT"));
}

TEST(WizardRunTest, WithoutAFormExecuteRaisesAndLeavesNoColumnsBehind) {
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"Ana", 2.5, 40000}});
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&ds);
  wizard.ColumnSource = csDataSet;
  // Without a form factory, Execute raises. The columns it built from the dataset must not survive
  // the failure.
  SetZAZWizardFormFactory(nullptr);
  EXPECT_THROW(wizard.Execute(), Exception);
  EXPECT_TRUE(wizard.Columns.Empty());
}
