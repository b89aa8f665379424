// The import wizard without a display: its steps for every source, the
// transfer of its settings through the form state, its specification files
// and its run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "import/ImportMessages.h"
#include "import/ImportWizard.h"
#include "import/WizardFormState.h"
#include "import/WizardSteps.h"
#include "import/readers/ImportFromOutlook.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace {

// Lists the 21 sources the fixture offers. FormatChosen takes a position in FormatItems, and the
// fixture passes a type's own value as that position, so each type here must sit at the index
// equal to its value. Otherwise the fixture would select a different source than the one named.
constexpr TTableTypeImport AllSources[] = {teParadox, teDBase,  teText,    teHTML,      teXLS,    teWKS,     teQuattro,
                                           teXML,     teAccess, teWord,    teADO,       teSPSS,   teADT,     teDBISAM,
                                           teClarion, teClipboard, teWAB,  teVCalendar, teODS,    teOutlook, teSkype};

// A form state offering every source, with a file, a table name and one
// mapped field, so that every check passes.
struct StepFixture {
  TWizardFormState State;
  // Declared after State because members are initialised in declaration order and the steps hold
  // the form state they were given. The null second argument leaves the steps without a wizard,
  // which CloseQuery later depends on.
  TWizardSteps Steps{State, nullptr};
  std::vector<String> Errors;

  explicit StepFixture(TTableTypeImport type, bool fixed = false) {
    State.ShowCategories = false;
    State.FormatItems.assign(std::begin(AllSources), std::end(AllSources));
    // FormatChosen can rewrite FileName for the chosen source (see
    // ChoosingAFormatAdjustsTheFileName), so the name is set again afterwards to keep the file
    // check's input fixed.
    State.FileName = u"source.dat";
    State.FormatChosen(static_cast<Integer>(type));
    State.FileName = u"source.dat";
    State.TableName = u"T";
    State.Fixed = fixed;
    // One field with a non-empty source, so the mapping check passes. A mapping such as "ID="
    // would count as unmapped.
    State.Mappings.Add(u"ID=Field1");
    // Every file is reported present and every error is collected instead of shown, so walks never
    // stop on the file check and tests can read the messages.
    Steps.Hooks.FileExists = [](const String&) { return true; };
    Steps.Hooks.ShowError = [this](const String& text) { Errors.push_back(text); };
    // Each walk starts from the first step, whatever step the form state's construction left
    // current.
    Steps.SetCurStep(1);
  }

  // Returns the starting step followed by each step reached. It stops when Next or Back leaves the
  // current step unchanged, which happens at either end or when a check refuses the move. A
  // refused check would therefore shorten the path rather than loop forever.
  std::vector<Integer> Walk(bool forward) {
    std::vector<Integer> seen{Steps.CurStep()};
    for (;;) {
      const Integer before = Steps.CurStep();
      forward ? Steps.Next() : Steps.Back();
      if (Steps.CurStep() == before) return seen;
      seen.push_back(Steps.CurStep());
    }
  }
};

}  // namespace

TEST(ImportWizardSteps, EverySourceWalksItsOwnSteps) {
  using Path = std::vector<Integer>;
  // Expected forward paths. Delimited text visits 1 to 9 except 5, and fixed-width text adds 5.
  // Sheet sources also drop 3, and database-like sources drop 3 and 4 as well.
  const Path text{1, 2, 3, 4, 6, 7, 8, 9}, fixedText{1, 2, 3, 4, 5, 6, 7, 8, 9}, sheet{1, 2, 4, 6, 7, 8, 9},
      database{1, 2, 6, 7, 8, 9};
  struct Case {
    TTableTypeImport Type;
    bool Fixed;
    Path Forward;
  };
  const Case cases[] = {
      {teText, false, text},        {teText, true, fixedText},      {teClipboard, false, text},
      {teClipboard, true, fixedText}, {teHTML, false, sheet},       {teXLS, false, sheet},
      {teWKS, false, sheet},        {teQuattro, false, sheet},      {teWord, false, sheet},
      {teODS, false, sheet},        {teSkype, false, sheet},        {teXML, false, text},
      {teXML, true, text},          {teAccess, false, database},    {teADO, false, database},
      {teParadox, false, database}, {teDBase, false, database},     {teSPSS, false, database},
      {teADT, false, database},     {teDBISAM, false, database},    {teClarion, false, database},
      {teWAB, false, database},     {teVCalendar, true, database},
  };
  for (const Case& c : cases) {
    // Packs the type and the fixed flag into one traced number, so a failing case shows both. For
    // example, a type of value 2 with Fixed true traces as 21.
    SCOPED_TRACE(c.Type * 10 + c.Fixed);
    StepFixture f(c.Type, c.Fixed);
    EXPECT_EQ(f.Walk(true), c.Forward);
    // Walking back from the last step must retrace the forward path in reverse, so no step is
    // reachable in only one direction.
    Path back(c.Forward.rbegin(), c.Forward.rend());
    EXPECT_EQ(f.Walk(false), back);
    // The fixture's file, table name and mapping satisfy every check, so no case may report an
    // error along the way.
    EXPECT_TRUE(f.Errors.empty());
  }
}

TEST(ImportWizardSteps, OutlookSkipsTheFileStepUntilAFolderIsChosen) {
  StepFixture chosen(teOutlook);
  chosen.State.OutlookFolder = u"Inbox";
  // With a folder chosen, Outlook walks the plain text path including step 2.
  EXPECT_EQ(chosen.Walk(true), (std::vector<Integer>{1, 2, 3, 4, 6, 7, 8, 9}));
  StepFixture none(teOutlook);
  // Without a folder, step 2 is skipped in both directions, while PageOf still maps the
  // file-settings step to the Outlook page.
  EXPECT_EQ(none.Walk(true), (std::vector<Integer>{1, 3, 4, 6, 7, 8, 9}));
  EXPECT_EQ(none.Walk(false), (std::vector<Integer>{9, 8, 7, 6, 4, 3, 1}));
  EXPECT_EQ(none.Steps.PageOf(STEP_FILESETTINGS), wpStep3Outlook);
}

TEST(ImportWizardSteps, FailedChecksKeepTheStep) {
  struct Case {
    TTableTypeImport Type;
    String FileName, TableName;
    bool Exists;
    Integer From;
    String Error;
  };
  const Case cases[] = {
      {teAccess, u"a.mdb", u"", true, 2, u"Property Table Name wasn't specified."},
      {teText, u"missing.csv", u"", false, 2, u"Property File Name wasn't specified."},
      {teXLS, u"", u"", true, 2, u"Property File Name wasn't specified."},
      {teADO, u"Provider=X", u"T", false, 2, u""},  // a connection text needs no file
      {teClipboard, u"", u"", false, 2, u""},       // nor does the clipboard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    StepFixture f(c.Type);
    // Overrides the fixture's passing values, so the second Next runs the check on exactly these
    // inputs.
    f.State.FileName = c.FileName;
    f.State.TableName = c.TableName;
    f.Steps.Hooks.FileExists = [&](const String&) { return c.Exists; };
    // The first Next leaves step 1 and must succeed for every case. The assertion stops the case
    // if it does not, since the second Next would then test the wrong step.
    f.Steps.Next();
    ASSERT_EQ(f.Steps.CurStep(), 2);
    f.Steps.Next();
    // An empty expected error means the check must let the walk past step 2 silently. Otherwise
    // the walk stays at 2 with exactly that one message.
    if (c.Error.empty()) {
      EXPECT_GT(f.Steps.CurStep(), 2);
      EXPECT_TRUE(f.Errors.empty());
    } else {
      EXPECT_EQ(f.Steps.CurStep(), 2);
      EXPECT_EQ(f.Errors, std::vector<String>{c.Error});
    }
  }
  StepFixture unmapped(teText);
  unmapped.State.Mappings.Clear();
  // A mapping whose source side is blank counts as no mapping, so heading for step 8 stops on step
  // 7 with the mapping error.
  unmapped.State.Mappings.Add(u"ID=");
  unmapped.Steps.GoToward(8);
  EXPECT_EQ(unmapped.Steps.CurStep(), 7);
  EXPECT_EQ(unmapped.Errors, std::vector<String>{u"You did not map any fields."});
}

TEST(ImportWizardSteps, RestrictedPagesDisappearAndHandlersFreeze) {
  TSMIUserAccess access;
  // Disabling field adjustment removes steps 5 and 6, so even a fixed-width text walks 1 to 4 and
  // then 7 to 9, in both directions.
  access.FieldAdjustment = irDisabled;
  StepFixture fixed(teText, true);
  SetRestrictionToControls(access, fixed.State);
  EXPECT_EQ(fixed.Walk(true), (std::vector<Integer>{1, 2, 3, 4, 7, 8, 9}));
  EXPECT_EQ(fixed.Walk(false), (std::vector<Integer>{9, 8, 7, 4, 3, 2, 1}));

  StepFixture frozen(teText);
  // A StepChange hook that returns false vetoes every move, so even Last stays on step 1.
  frozen.Steps.Hooks.StepChange = [] { return false; };
  frozen.Steps.Last();
  EXPECT_EQ(frozen.Steps.CurStep(), 1);
}

TEST(ImportWizardSteps, ButtonsOfTheFirstAndLastStep) {
  StepFixture f(teText);
  EXPECT_FALSE(f.Steps.Buttons().BackEnabled);
  // Shows the label's exact form, including its two trailing spaces and the total of nine steps.
  EXPECT_EQ(f.Steps.Buttons().StepLabel, u"Step 1 of 9  ");
  EXPECT_EQ(f.Steps.Buttons().Header, u"File Format");
  // A single row whose key flag is false, giving the mode check no key field to work with.
  f.State.MappingRows = {{u"ID", u"ID", u"Field1", false}};
  f.Steps.Last();
  EXPECT_EQ(f.Steps.CurStep(), 9);
  EXPECT_FALSE(f.Steps.Buttons().NextEnabled);
  // On the last step the cancel button becomes Execute and pressing it sets RunFlag instead of
  // cancelling.
  EXPECT_EQ(f.Steps.Buttons().CancelCaption, u"Execute");
  // Without a key field only Append and Copy can be chosen.
  const bool expected[6] = {true, false, false, false, true, false};
  for (int mode = 0; mode < 6; ++mode) EXPECT_EQ(f.State.ModeEnabled[mode], expected[mode]) << mode;
  f.Steps.CancelButtonPressed();
  EXPECT_TRUE(f.Steps.RunFlag);
  // Closing after Execute asks for confirmation first. Without a Confirm hook that accepts, the
  // close is refused.
  EXPECT_FALSE(f.Steps.CloseQuery());  // without a wizard it asks first
  f.Steps.Hooks.Confirm = [](const String& text) { return text == u"Do you want to start the import process?"; };
  // A hook that accepts only the start-import question lets the close proceed, and CancelFlag
  // stays clear because this close is the run, not a cancel.
  EXPECT_TRUE(f.Steps.CloseQuery());
  EXPECT_FALSE(f.Steps.CancelFlag);
}

namespace {

// Every setting the wizard's form carries, as one text.
String Fingerprint(TSMIWizardDlg& wizard) {
  // Concatenates the specification text with the delimiters and the Outlook settings, so equal
  // fingerprints mean the two wizards agree on all of these.
  TWideStrings list;
  wizard.SaveSpecificationToStringList(list, u"spec");
  const TSMIOutlookProperties& outlook = wizard.OutlookProperties();
  return list.GetText() + IntToStr(wizard.FieldDelimiter()) + IntToStr(wizard.TextQualifier()) +
         IntToStr(wizard.RecordSeparator()) + u"|" + IntToStr(outlook.ItemType) + outlook.FolderName +
         IntToStr(outlook.LoadSubFolders);
}

void Randomize(TSMIWizardDlg& wizard, std::mt19937& random) {
  // Returns a value from 0 to n - 1 by taking the generator's output modulo n.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto word = [&](int maxLength) {
    String text;
    // Produces 0 to maxLength lowercase letters. For example, word(8) picks a length from 0 to 8.
    for (int i = pick(maxLength + 1); i > 0; --i) text += static_cast<char16_t>(u'a' + pick(26));
    return text;
  };
  const TTableTypeImport offered[] = {teText, teClipboard, teXLS, teDBase};
  wizard.SetTableType(offered[pick(4)]);
  wizard.SetSourceFileName(u"/data/" + word(8) + u".txt");
  wizard.SetCharacterSet(static_cast<TSMICharacterSet>(pick(3)));
  // Chooses between a named separator (values 1 to 3) and a custom text starting with "|", so both
  // branches of the separator setting are covered.
  if (pick(2))
    wizard.SetRecordSeparator(static_cast<TSMIRecordSeparator>(1 + pick(3)));
  else
    wizard.SetRecordSeparatorCustom(u"|" + word(3));
  wizard.SetTrimSpaces(static_cast<TSMITrimSpaces>(pick(4)));
  if (pick(2))
    wizard.SetTextQualifier(std::array{tqNone, tqQuot, tqApos}[static_cast<size_t>(pick(3))]);
  else
    wizard.SetTextQualifierCustom(u'#');
  if (pick(2))
    wizard.SetFieldDelimiter(std::array{fdNone, fdTab, fdSemicolon, fdComma, fdSpace}[static_cast<size_t>(pick(5))]);
  else
    wizard.SetFieldDelimiterCustom(u'|');
  wizard.SetFixed(pick(2));
  wizard.SetRowFirst(pick(5));
  // Either no last row or a row from 10 to 109.
  wizard.SetRowLast(pick(2) ? NoLastRow : 10 + pick(100));
  wizard.SetRowFieldNames(1 + pick(3));
  TWideStrings mappings;
  String keys;
  // Zero to four mappings named F4 down to F1. About a third get a blank source, and about half
  // are added to the ";"-joined keys.
  for (int i = pick(5); i > 0; --i) {
    const String name = u"F" + IntToStr(i);
    mappings.Add(name + u"=" + (pick(3) ? u"[Col " + word(3) + u"]" : String()));
    if (pick(2)) keys += (keys.empty() ? u"" : u";") + name;
  }
  wizard.SetMappings(mappings);
  wizard.SetDatasetKeys(keys);
  TSMIDataFormats& formats = wizard.DataFormats();
  // One round in three sets a custom date format instead of a date order.
  if (pick(3) == 0)
    formats.SetCustomDateTimeFormat(u"dd/mm/yyyy");
  else
    formats.SetDateOrder(static_cast<TSMIDateOrder>(pick(6)));
  formats.SetDateSeparator(pick(4) ? u'-' : 0);
  formats.SetTimeSeparator(pick(2) ? u'.' : u':');
  formats.SetFourDigitYear(pick(2));
  formats.SetLeadingZerosInDate(pick(2));
  formats.SetDecimalSeparator(pick(2) ? u',' : u'.');
  formats.SetThousandSeparator(pick(2) ? u' ' : u'\'');
  formats.SetCurrencyString(pick(2) ? u"EUR" : u"$");
  formats.SetBooleanTrue(word(4));
  formats.SetBooleanFalse(word(4));
  wizard.SetMode(static_cast<TImportMode>(pick(6)));
  wizard.SetTableName(word(6));
  // From -1 to 2, so a negative sheet index travels through the form too.
  wizard.SheetIndex = pick(4) - 1;
  wizard.LoadCondition().SetLoadWhen(pick(2) ? u"ID > " + IntToStr(pick(9)) : String());
  wizard.LoadCondition().SetSkipIf(pick(2) ? String(u"ISNULL(NAME)") : String());
  wizard.OutlookProperties().ItemType = static_cast<TSMIOutlookItemType>(pick(7));
  wizard.OutlookProperties().FolderName = pick(2) ? word(5) : String();
  wizard.OutlookProperties().LoadSubFolders = pick(2);
}

}  // namespace

TEST(ImportWizardFormState, SettingsThroughTheFormComeBackUnchanged) {
  // A fixed seed makes all 300 rounds repeat exactly, so a failing round number can be rerun.
  std::mt19937 random(20261211);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    TSMIWizardDlg source, target;
    // Alternates the categories display so both layouts of the format list are exercised.
    source.Categories().ShowCategories = round % 2 == 0;
    Randomize(source, random);
    // A custom date format leaves the date order as it was.
    if (!source.DataFormats().CustomDateTimeFormat().empty())
      source.DataFormats().SetDateOrder(target.DataFormats().DateOrder());
    TWizardFormState state;
    PropertiesToControls(source, state);
    // A fresh target receives only what passed through the form state, so any setting the form
    // loses or alters breaks the equality. ASSERT stops at the first such round.
    ControlsToProperties(state, target);
    ASSERT_EQ(Fingerprint(target), Fingerprint(source));
  }
}

TEST(ImportWizardFormState, ControlTextsBecomeSettings) {
  TSMIWizardDlg wizard;
  TWizardFormState state;
  PropertiesToControls(wizard, state);
  // A cleared decimal text falls back to the platform's decimal separator, and a cleared date
  // separator becomes 0.
  state.DecimalText.clear();
  state.DateSeparatorText.clear();
  // A record separator text that names none of the fixed choices becomes a custom separator
  // holding that text.
  state.RecordSeparatorText = u"~~";
  // Row texts that are not numbers become defaults: "x" gives first row 0, an empty last row gives
  // NoLastRow, and "?" gives field-name row 1.
  state.FirstRowText = u"x";
  state.LastRowText = u"";
  state.FieldNameRowText = u"?";
  state.Mappings.Clear();
  // Keys are gathered in row order from rows marked as key, so ID and CODE give "ID;CODE". NAME,
  // unmarked and with no source, contributes nothing.
  state.MappingRows = {{u"ID", u"ID", u"A", true}, {u"NAME", u"NAME", u"", false}, {u"CODE", u"CODE", u"B", true}};
  ControlsToProperties(state, wizard);
  EXPECT_EQ(wizard.DataFormats().DecimalSeparator(), FormatSettings.DecimalSeparator);
  EXPECT_EQ(wizard.DataFormats().DateSeparator(), 0);
  EXPECT_EQ(wizard.RecordSeparator(), rsCustom);
  EXPECT_EQ(wizard.RecordSeparatorCustom(), u"~~");
  EXPECT_EQ(wizard.RowFirst(), 0);
  EXPECT_EQ(wizard.RowLast(), NoLastRow);
  EXPECT_EQ(wizard.RowFieldNames(), 1);
  EXPECT_EQ(wizard.DatasetKeys(), u"ID;CODE");
}

TEST(ImportWizardFormState, KeyMarksAndFieldNames) {
  TWizardFormState state;
  state.Mappings.Add(u"ID=A");
  state.Mappings.Add(u"NAME=B");
  // The marks are the keys the run locates by: an older list's blank after
  // ";" names NAME as the run reads it; a name that is none marks nothing.
  for (const auto& [keys, nameMarked] :
       {std::pair<String, bool>{u"ID; NAME", true}, {u"id;name", true}, {u"ID;NAM", false}}) {
    state.KeyText = keys;
    state.MappingRows.clear();
    // Rebuilds the rows from Mappings and KeyText, which is why the rows are cleared before each
    // case.
    state.BuildListField(nullptr);
    ASSERT_EQ(state.MappingRows.size(), 2u);
    EXPECT_TRUE(state.MappingRows[0].Key);
    EXPECT_EQ(state.MappingRows[1].Key, nameMarked);
  }
  // Names with a space or slash are bracketed, and quotes inside are doubled. Passing false undoes
  // both.
  EXPECT_EQ(GetNormalizedFieldName(u"Order Date", true), u"[Order Date]");
  EXPECT_EQ(GetNormalizedFieldName(u"a/b", true), u"[a/b]");
  EXPECT_EQ(GetNormalizedFieldName(u"\"x y\"", true), u"[\"\"x y\"\"]");
  EXPECT_EQ(GetNormalizedFieldName(u"[\"\"x y\"\"]", false), u"\"x y\"");
  EXPECT_EQ(GetNormalizedFieldName(u"[Order Date]", false), u"Order Date");
  // The lookup ignores the surrounding blanks, the brackets and the letter case, finding source B
  // at index 1. An empty name finds nothing.
  EXPECT_EQ(GetMapIndex(state.Mappings, u" [b] ", false, nullptr), 1);
  EXPECT_EQ(GetMapIndex(state.Mappings, u"", false, nullptr), -1);
}

TEST(ImportWizardFormState, ChoosingAFormatAdjustsTheFileName) {
  TWizardFormState state;
  state.FormatItems = {teText, teADO, teXLS};
  state.FileName = u"/data/a.csv";
  // Choosing the connection source wraps a plain path as Data Source="path" and enables the table
  // name box.
  state.FormatChosen(1);
  EXPECT_EQ(state.FileName, u"Data Source=\"/data/a.csv\"");
  EXPECT_TRUE(state.TableNameBox.Enabled);
  state.FileName = u"Provider=X;Data Source=C:\\a.mdb;Persist=0";
  // Choosing the sheet source from a connection text keeps only the Data Source path with the
  // extension changed to XLS, and hides the table name box.
  state.FormatChosen(2);
  EXPECT_EQ(state.FileName, u"C:\\a.XLS");
  EXPECT_FALSE(state.TableNameBox.Visible);
}

TEST(ImportWizardFormState, OnlySourcesWithAReaderAreOffered) {
  TWizardFormState state;
  state.BuildFormatList(AllImportFormats, teText, false, nullptr);
  // Every offered type must have a reader, whatever the full set of formats requests.
  for (TTableTypeImport type : state.FormatItems) EXPECT_TRUE(ImportFormatAvailable(type)) << type;
  EXPECT_FALSE(ImportFormatAvailable(teSPSS));
  EXPECT_EQ(state.TableType(), teText);
  TSMICategories categories;
  // Every source belongs to exactly one category.
  for (int type = 0; type < ImportTableTypeCount; ++type) {
    int blocks = 0;
    // Sums over all category blocks, so a source in no block or in two blocks fails with its type
    // number shown.
    for (TImportFormatTypes block : CategoryBlocks(categories))
      blocks += (block & ImportFormatBit(static_cast<TTableTypeImport>(type))) != 0;
    EXPECT_EQ(blocks, 1) << type;
  }
  // With only the sheet format offered, the current text type is absent from the list. FormatIndex
  // becomes -1 and TableType reports teParadox.
  state.BuildFormatList(ImportFormatBit(teXLS), teText, true, &categories);
  EXPECT_EQ(state.FormatIndex, -1);
  EXPECT_EQ(state.TableType(), teParadox);
}

TEST(ImportWizard, SpecificationKeepsTheSheet) {
  // The process id in the file name keeps concurrent test processes from overwriting each other's
  // file.
  const String path = u"/tmp/import_wizard_spec_" + IntToStr(::getpid()) + u".vod";
  TSMIWizardDlg saved;
  saved.SheetIndex = 3;
  saved.SetTableType(teXLS);
  saved.SaveSpecification(u"s", path, false);
  TSMIWizardDlg loaded;
  loaded.LoadSpecification(path);
  EXPECT_EQ(loaded.SheetIndex, 3);
  EXPECT_EQ(Fingerprint(loaded), Fingerprint(saved));
  TWideStrings list;
  saved.SaveSpecificationToStringList(list, u"s");
  // The wizard's sections follow the engine's: the sheet, then the XML tags.
  ASSERT_GE(list.Count(), 8);
  // The sheet section comes eight lines from the end, followed by the XML tags section, which
  // fills the last six lines.
  EXPECT_EQ(list.Get(list.Count() - 8), u"[Sheet]");
  EXPECT_EQ(list.Get(list.Count() - 7), u"SheetIndex=3");
  EXPECT_EQ(list.Get(list.Count() - 6), u"[XMLTags]");
  // Removes the file only if every assertion above passed, because a failed ASSERT returns early.
  DeleteFile(path);
}

TEST(ImportWizard, AnXmlRunReadsTheRecordsTheWizardsTagsName) {
  const std::string path = "/tmp/import_wizard_tags_" + std::to_string(::getpid()) + ".xml";
  // The source file has one LIST element holding two ITEM records.
  std::ofstream(path) << "<?xml version=\"1.0\"?><LIST><ITEM><N>1</N></ITEM><ITEM><N>2</N></ITEM></LIST>";
  TVirtualTable table;
  TSMIWizardDlg wizard;
  wizard.SetTableType(teXML);
  wizard.SetSourceFileName(Utf8ToString(path));
  wizard.SetOptions(0);
  wizard.SetAnimatedStatus(false);
  wizard.SetDataSet(&table);
  wizard.XMLTags().RecordsTag = u"LIST";
  wizard.XMLTags().RecordTag = u"ITEM";
  // Rebuilds the destination from the source's columns. The table is closed before its fields
  // change and opened again afterwards, each field a wide string of 20.
  wizard.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) table.AddField(columns[c].FieldName, ftWideString, 20);
    table.Open();
  };
  wizard.ExecuteWithoutDialog();
  EXPECT_EQ(table.RecordCount(), 2);
  std::remove(path.c_str());
}

// Mappings that give no field a source (every field left blank on the
// mapping page) are refused on every road, the wizard's without its dialog
// and the component's, before a row changes: in Copy mode the table keeps
// its rows rather than losing them to one empty row per source row.
TEST(ImportWizard, NothingMappedIsRefusedOnEveryRoadAndTheTableKeepsItsRows) {
  const std::string path = "/tmp/import_wizard_unmapped_" + std::to_string(::getpid()) + ".csv";
  // A header row and two data rows. Field-name row 1 and first row 2 make the run read the header
  // as names and import only the data.
  std::ofstream(path) << "Code,Title\r\n4,d\r\n5,e\r\n";
  // Reads back every row as "ID:NAME " so the test can show that the table kept its two original
  // rows.
  const auto rows = [](TVirtualTable& table) {
    std::string all;
    for (table.First(); !table.Eof(); table.Next())
      all += StringToUtf8(table.FieldByName(u"ID")->AsString() + u":" + table.FieldByName(u"NAME")->AsString()) + " ";
    return all;
  };
  for (const bool wizardRoad : {true, false}) {
    for (const TImportMode mode : {imCopy, imAppend}) {
      SCOPED_TRACE(std::string(wizardRoad ? "wizard" : "component") + (mode == imCopy ? ", copy" : ", append"));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 20);
      table.Open();
      for (const auto& [id, name] : {std::pair{1, u"a"}, std::pair{2, u"b"}}) {
        table.Append();
        table.FieldByName(u"ID")->SetAsInteger(id);
        table.FieldByName(u"NAME")->SetAsString(name);
        table.Post();
      }
      std::vector<String> said;
      ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { said.push_back(text); };
      TSMIWizardDlg wizard;
      TRADerevuFromText text;
      // Gives both objects the same settings through their shared base, so the only difference is
      // the road that runs them.
      TRADerevuBaseComponent& run = wizardRoad ? static_cast<TRADerevuBaseComponent&>(wizard) : text;
      if (wizardRoad) wizard.SetTableType(teText);
      run.SetSourceFileName(Utf8ToString(path));
      run.SetOptions(OptionBit(soShowMessage));
      run.SetAnimatedStatus(false);
      run.SetDataSet(&table);
      run.SetMode(mode);
      run.SetRowFieldNames(1);
      run.SetRowFirst(2);
      // Both fields get blank sources, the case that must be refused before any row changes.
      run.Mappings().Add(u"ID=");
      run.Mappings().Add(u"NAME=");
      if (wizardRoad)
        wizard.ExecuteWithoutDialog();
      else
        text.Execute();
      ImportDisplay().ShowMessage = nullptr;
      EXPECT_EQ(rows(table), "1:a 2:b ");
      EXPECT_EQ(run.Statistic().Result, irFailed);
      EXPECT_EQ(run.Statistic().TotalAdded, 0);
      EXPECT_EQ(run.Statistic().TotalDeleted, 0);
      ASSERT_EQ(said.size(), 1u);
      // Exactly one message, the import error heading followed by the mappings-not-defined text.
      EXPECT_EQ(said[0], String(strImportError) + u"\r\n" + strMappingsNotDefined);
    }
  }
  std::remove(path.c_str());
}

TEST(ImportWizard, ASourceWithoutAReaderFailsClearly) {
  TSMIWizardDlg wizard;
  wizard.SetTableType(teSPSS);
  try {
    wizard.ExecuteWithoutDialog();
    // Reached only if no exception is thrown, which would mean the run went ahead without a
    // reader.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"SPSS file (*.sav) cannot be imported: no reader for this source is available.");
  }
}

TEST(ImportWizard, WithoutDestinationFieldsItSaysSoBeforeAnyPage) {
  std::vector<String> said;
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { said.push_back(text); };
  int formsMade = 0;
  // The factory counts calls and then throws, so the test can tell whether a form was requested
  // without needing a display.
  SetImportWizardFormFactory([&](TSMIWizardDlg&) -> std::unique_ptr<IImportWizardForm> {
    ++formsMade;
    throw Exception(u"no display here");
  });
  TVirtualTable none;
  TSMIWizardDlg wizard;
  // With no data set at all, Execute returns mrAbort before any form is requested.
  EXPECT_EQ(wizard.Execute(), mrAbort);
  wizard.SetDataSet(&none);  // a table with no fields at all
  EXPECT_EQ(wizard.Execute(), mrAbort);
  EXPECT_EQ(said, (std::vector<String>{strImportNeedsTable, strImportNeedsTable}));
  EXPECT_EQ(formsMade, 0);
  // A handler that makes the fields from the source's columns is a
  // destination: the form is asked for.
  wizard.OnCreateStructure = [](TComponent*, TSMIColumns&) {};
  EXPECT_EQ(wizard.Execute(), mrAbort);
  EXPECT_EQ(formsMade, 1);
  ASSERT_EQ(said.size(), 3u);
  // The factory's exception reaches the user as the import error heading followed by its message,
  // and Execute still returns mrAbort.
  EXPECT_EQ(said[2], strImportError + String(u"\r\nno display here"));
  // Resets both global hooks so later tests get the default factory and display.
  SetImportWizardFormFactory(nullptr);
  ImportDisplay().ShowMessage = nullptr;
}

// The folder and filters chosen in the wizard travel with the Outlook
// component it makes; one made without the wizard starts empty.
TEST(ImportWizardComponents, TheOutlookComponentTakesTheWizardsFolder) {
  TSMIWizardDlg wizard;
  TSMIOutlookProperties chosen;
  chosen.FolderName = u"Inbox";
  chosen.LoadSubFolders = true;
  wizard.SetOutlookProperties(chosen);
  // Passing the wizard copies its folder and subfolder choice into the Outlook component it
  // creates.
  std::unique_ptr<TRADerevuBaseComponent> made(GetImportComponentByType(&wizard, teOutlook, u""));
  auto* outlook = dynamic_cast<TRADerevuFromOutlook*>(made.get());
  ASSERT_NE(outlook, nullptr);
  EXPECT_EQ(outlook->Properties().FolderName, u"Inbox");
  EXPECT_TRUE(outlook->Properties().LoadSubFolders);
  // Frees the first component before the second is made.
  made.reset();

  // With a null wizard there are no settings to copy, so the folder starts empty.
  std::unique_ptr<TRADerevuBaseComponent> alone(GetImportComponentByType(nullptr, teOutlook, u""));
  outlook = dynamic_cast<TRADerevuFromOutlook*>(alone.get());
  ASSERT_NE(outlook, nullptr);
  EXPECT_TRUE(outlook->Properties().FolderName.empty());
}
