// The wizard's file preview, break editor and data preview without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import/ImportWizard.h"
#include "import/WizardPreview.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace {

// A text file that lives as long as the object.
struct TempText {
  String Path;
  explicit TempText(const std::string& text) {
    static int serial = 0;
    Path = u"/tmp/import_wizard_preview_" + IntToStr(::getpid()) + u"_" + IntToStr(++serial) + u".txt";
    std::ofstream(StringToUtf8(Path), std::ios::binary) << text;
  }
  ~TempText() { DeleteFile(Path); }
};

struct PreviewFixture {
  TSMIWizardDlg Wizard;
  TWizardFormState State;
  TWizardPreview Preview{State, &Wizard};

  explicit PreviewFixture(const String& fileName) {
    Wizard.SetTableType(teText);
    Wizard.SetSourceFileName(fileName);
    PropertiesToControls(Wizard, State);
  }
  std::vector<String> Row(Integer row) const {
    std::vector<String> cells;
    for (Integer c = 1; c < Preview.Grid.ColCount(); ++c) cells.push_back(Preview.Grid.Cell(c, row));
    return cells;
  }
};

}  // namespace

TEST(ImportWizardPreview, DelimitedLinesBecomeColumns) {
  TempText file("a;b;\r\nc;d;e\r\n");
  PreviewFixture f(file.Path);
  f.State.DelimiterIndex = diSemicolon;
  f.Preview.LoadFileToGrid();
  // The line that ends with the delimiter shows one more, empty, field.
  EXPECT_EQ(f.Row(0), (std::vector<String>{u"Field1", u"Field2", u"Field3"}));
  EXPECT_EQ(f.Row(2), (std::vector<String>{u"a", u"b", u""}));
  EXPECT_EQ(f.Row(3), (std::vector<String>{u"c", u"d", u"e"}));
  EXPECT_EQ(f.Preview.FieldList, (std::vector<String>{u"", u"Field1", u"Field2", u"Field3"}));
}

TEST(ImportWizardPreview, FixedWidthColumnsFollowTheBreaks) {
  TempText file("abcdefghijkl\r\n");
  PreviewFixture f(file.Path);
  f.State.Fixed = true;
  f.Preview.LoadFileToGrid();
  EXPECT_EQ(f.Row(0), std::vector<String>{u"Text1-2147483647"});
  EXPECT_EQ(f.Row(2), std::vector<String>{u"abcdefghijkl"});
  f.State.Breaks = {10, 5};
  f.Preview.LoadFileToGrid();
  EXPECT_EQ(f.Row(0), (std::vector<String>{u"Text1-5", u"Text6-10"}));
  EXPECT_EQ(f.Row(2), (std::vector<String>{u"abcde", u"fghij"}));
}

TEST(ImportWizardPreview, BreakEditorClicksAndDrags) {
  TWizardFormState state;
  TBreakEditor editor(state);
  editor.CharWidth = 10;
  editor.MouseDown(5, false);  // column 0 takes no break
  EXPECT_TRUE(state.Breaks.empty());
  editor.MouseDown(42, false);
  editor.MouseUp();
  EXPECT_EQ(state.Breaks, std::vector<Integer>{4});
  editor.MouseDown(40, false);
  editor.MouseMove(71);
  editor.MouseUp();
  EXPECT_EQ(state.Breaks, std::vector<Integer>{7});
  editor.MouseDown(70, true);
  EXPECT_TRUE(state.Breaks.empty());
  // A font without width divides nothing and adds nothing.
  editor.CharWidth = 0;
  EXPECT_EQ(editor.VisibleColumns(300), 0);
  editor.MouseDown(40, false);
  editor.MouseMove(80);
  EXPECT_TRUE(state.Breaks.empty());
}

TEST(ImportWizardPreview, ColumnsMapToFieldsAndShowInTheDataPreview) {
  TempText file("ID,NAME\r\n1, Ann \r\n2,Bob\r\n");
  PreviewFixture f(file.Path);
  f.State.DelimiterIndex = diComma;
  f.State.FirstRowText = u"2";
  f.State.TrimIndex = 3;
  f.State.Mappings.Add(u"ID=");
  f.State.Mappings.Add(u"NAME=");
  f.State.Mappings.Add(u"LABEL=");
  f.Preview.LoadFileToGrid();
  f.Preview.AutoMapColumns();
  EXPECT_EQ(f.State.Mappings.GetText(), u"ID=Field1\r\nNAME=Field2\r\nLABEL=\r\n");
  // Mapping a column elsewhere takes it from the field that had it.
  f.Preview.MapColumn(2, 2);
  EXPECT_EQ(f.State.Mappings.GetText(), u"ID=Field1\r\nNAME=\r\nLABEL=Field2\r\n");
  f.State.Mappings.Put(1, u"NAME=UPPER(Field2) + \"!\"");
  f.State.BuildListField(&f.Wizard);
  TPreviewGrid data;
  BuildPreviewGrid(f.State, f.Preview.Grid, data);
  ASSERT_EQ(data.ColCount(), 4);
  EXPECT_EQ(data.Cell(2, 0), u"NAME");
  // Columns are trimmed, expressions shown as they evaluate.
  EXPECT_EQ(data.Cell(3, 1), u"Ann");
  EXPECT_EQ(data.Cell(2, 1), u" ANN !");
  EXPECT_EQ(data.Cell(1, 2), u"2");
  EXPECT_EQ(data.Cell(0, 2), u"2");
}

// Two fields whose names differ only in an end blank ("Total " beside
// "Total") show one caption: a column goes into the line chosen, by the
// column menu, the auto-map button or the mapping grid, never into the
// other; a key marks the field it names exactly.
TEST(ImportWizardPreview, ColumnsMapIntoTheLineChosenNotOneOfTheSameCaption) {
  TempText file("a,b\r\n1,2\r\n");
  TVirtualTable table;
  table.AddField(u"Total ", ftString, 10);
  table.AddField(u"Total", ftString, 10);
  table.Open();
  PreviewFixture f(file.Path);
  f.Wizard.SetDataSet(&table);
  f.State.DelimiterIndex = diComma;
  f.State.Mappings.Add(u"Total =");
  f.State.Mappings.Add(u"Total=");
  f.Preview.LoadFileToGrid();
  const struct {
    Integer Column, Line;
    const char16_t* Mappings;
  } picks[] = {
      {1, 1, u"Total =\r\nTotal=Field1\r\n"},
      {2, 0, u"Total =Field2\r\nTotal=Field1\r\n"},
      // A column mapped elsewhere leaves the line that had it.
      {1, 0, u"Total =Field1\r\nTotal=\r\n"},
      {1, -1, u"Total =\r\nTotal=\r\n"},
  };
  for (const auto& pick : picks) {
    f.Preview.MapColumn(pick.Column, pick.Line);
    EXPECT_EQ(f.State.Mappings.GetText(), pick.Mappings) << pick.Column << " into " << pick.Line;
  }
  f.Preview.AutoMapColumns();
  EXPECT_EQ(f.State.Mappings.GetText(), u"Total =Field1\r\nTotal=Field2\r\n");
  for (const char16_t* keys : {u"Total ", u"total"}) {
    f.State.KeyText = keys;
    f.State.BuildListField(&f.Wizard);
    ASSERT_EQ(f.State.MappingRows.size(), 2u);
    const bool first = std::u16string_view(keys).ends_with(u' ');
    EXPECT_EQ(f.State.MappingRows[0].Key, first) << StringToUtf8(keys);
    EXPECT_EQ(f.State.MappingRows[1].Key, !first) << StringToUtf8(keys);
  }
  f.State.SetRowSource(1, u"Field1", &f.Wizard);
  EXPECT_EQ(f.State.Mappings.GetText(), u"Total =Field1\r\nTotal=Field1\r\n");
}

// Another workbook chosen after the mappings were made: a line that read a
// column by its letter reads the new file's column headed with its field's
// name; a line no header names loses its source, and the page says so.
TEST(ImportWizardPreview, AnotherWorkbookRemapsColumnLettersByItsHeaders) {
  TVirtualTable table;
  table.AddField(u"Name", ftString, 10);
  table.AddField(u"Amount", ftFloat);
  table.Open();
  PreviewFixture f(u"fixtures/excel/swap_first.xlsx");
  f.Wizard.SetTableType(teXLS);
  f.Wizard.SetDataSet(&table);
  f.Wizard.SetRowFieldNames(1);
  f.Wizard.SetRowFirst(2);
  PropertiesToControls(f.Wizard, f.State);
  const auto preview = [&](const char* book) {
    f.State.FileName = Utf8ToString(std::string("fixtures/excel/") + book);
    f.State.FileChanged();
    f.Preview.LoadFileToGrid();
    ASSERT_EQ(f.Preview.LoadError, u"");
    f.Preview.BuildDefaultMappings([&](TRADerevuBaseComponent& c) { ControlsToProperties(f.State, c); });
  };
  preview("swap_first.xlsx");
  EXPECT_EQ(f.State.Mappings.GetText(), u"Name=A\r\nAmount=B\r\n");
  EXPECT_EQ(f.Preview.MappingNote, u"");
  preview("swap_second.xlsx");
  EXPECT_EQ(f.State.Mappings.GetText(), u"Name=B\r\nAmount=A\r\n");
  EXPECT_EQ(f.Preview.MappingNote, u"");
  // The same file again changes nothing; a line the user wrote stays.
  f.State.Mappings.Put(0, u"Name=UPPER(B)");
  preview("swap_second.xlsx");
  EXPECT_EQ(f.State.Mappings.GetText(), u"Name=UPPER(B)\r\nAmount=A\r\n");
  preview("swap_other.xlsx");
  EXPECT_EQ(f.State.Mappings.GetText(), u"Name=UPPER(B)\r\nAmount=\r\n");
  EXPECT_EQ(f.Preview.MappingNote,
            u"Another file was chosen: 1 field read a column by its letter, and no column of this file is headed with "
            u"its name, so its mapping was dropped: Amount.");
}

// The data preview shows what the run will write: each value converted for
// its destination field with the form's data formats (a decimal comma, a
// day-first date), a value the field cannot take marked as the run will
// refuse it, in the words of the run's report.
TEST(ImportWizardPreview, TheDataPreviewConvertsValuesAsTheRunDoes) {
  TempText file("ID;AMOUNT;DAY\r\n1;1.234,5;03.02.2024\r\n2;oops;31.12.1999\r\nx;2,5;99.99.9999\r\n2,5;1;03.02.2024 14:30\r\n");
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"AMOUNT", ftFloat);
  table.AddField(u"DAY", ftDate);
  table.Open();
  PreviewFixture f(file.Path);
  f.Wizard.SetDataSet(&table);
  f.State.DelimiterIndex = diSemicolon;
  f.State.FirstRowText = u"2";
  f.State.DecimalText = u",";
  f.State.ThousandText = u".";
  f.State.DateOrderIndex = doDMY;
  f.State.DateSeparatorText = u".";
  for (const char16_t* line : {u"ID=Field1", u"AMOUNT=Field2", u"DAY=Field3"}) f.State.Mappings.Add(line);
  f.Preview.LoadFileToGrid();
  f.State.BuildListField(&f.Wizard);
  TPreviewGrid data;
  BuildPreviewGrid(f.State, f.Preview.Grid, data, &table);
  ASSERT_EQ(data.RowCount(), 5);
  EXPECT_EQ(data.Cell(1, 1), u"1");
  EXPECT_EQ(data.Cell(2, 1), VarToStr(Variant(1234.5)));
  EXPECT_EQ(data.Cell(3, 1), VarToStr(Variant::FromDateTime(EncodeDate(2024, 2, 3))));
  EXPECT_EQ(data.Cell(2, 2), u"oops - refused: not a number.");
  EXPECT_EQ(data.Cell(3, 2), VarToStr(Variant::FromDateTime(EncodeDate(1999, 12, 31))));
  EXPECT_EQ(data.Cell(1, 3), u"x - refused: not a whole number.");
  EXPECT_EQ(data.Cell(2, 3), VarToStr(Variant(2.5)));
  EXPECT_EQ(data.Cell(3, 3), u"99.99.9999 - refused: not a date.");
  // Values the field would round or cut short are marked as well.
  EXPECT_EQ(data.Cell(1, 4), u"2,5 - refused: not a whole number.");
  EXPECT_EQ(data.Cell(3, 4), u"03.02.2024 14:30 - refused: a date with a time of day: the field holds the date alone.");
}

// A sheet's preview that shows the file from its top ("Show file header")
// gives the data preview only the rows from the first row on.
TEST(ImportWizardPreview, TheDataPreviewLeavesOutTheRowsAboveTheFirstRow) {
  TSMIWizardDlg wizard;
  TWizardFormState state;
  TWizardPreview preview{state, &wizard};
  wizard.SetTableType(teODS);
  wizard.SetSourceFileName(Utf8ToString((std::filesystem::path("fixtures") / "markup" / "libreoffice_rows.ods").string()));
  PropertiesToControls(wizard, state);
  state.ShowFileHeader = true;
  state.FirstRowText = u"3";
  state.Mappings.Add(u"NAME=B");
  preview.LoadFileToGrid();
  ASSERT_EQ(preview.LoadError, u"");
  ASSERT_EQ(preview.Grid.Cell(2, 2), u"name");  // the file's first row is shown
  state.BuildListField(&wizard);
  TPreviewGrid data;
  BuildPreviewGrid(state, preview.Grid, data);
  ASSERT_GE(data.RowCount(), 2);
  EXPECT_EQ(data.Cell(1, 1), u"\u017diga \u010ceba\u0161ek");
}

// A file the reader refuses keeps the reason for the page to show.
TEST(ImportWizardPreview, AFileThatIsNoWorkbookGivesItsReason) {
  TempText file("not a spreadsheet");
  TSMIWizardDlg wizard;
  TWizardFormState state;
  TWizardPreview preview{state, &wizard};
  wizard.SetTableType(teODS);
  wizard.SetSourceFileName(file.Path);
  PropertiesToControls(wizard, state);
  preview.LoadFileToGrid();
  EXPECT_EQ(preview.LoadError, u"Invalid file version or file format.");
  PreviewFixture text(file.Path);
  text.Preview.LoadFileToGrid();
  EXPECT_EQ(text.Preview.LoadError, u"");
}

TEST(ImportWizardPreview, AutomaticMappingsFollowTheFirstRowAndTheFieldNameRow) {
  TempText file("ID,NAME\r\n1,Ann\r\n");
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftString, 10);
  table.Open();
  PreviewFixture f(file.Path);
  f.Wizard.SetDataSet(&table);
  f.State.DelimiterIndex = diComma;
  // Step 6 as the form runs it: the preview, then the default mappings.
  const auto preview = [&] {
    f.Preview.LoadFileToGrid();
    f.Preview.BuildDefaultMappings([&](TRADerevuBaseComponent& c) { ControlsToProperties(f.State, c); });
  };
  // First visit with the header read as data: nothing is detected.
  preview();
  EXPECT_EQ(f.State.Mappings.GetText(), u"ID=\r\nNAME=\r\n");
  // The user goes back and skips the header row: the mappings are made again.
  f.State.FirstRowText = u"2";
  f.State.TextSettingChanged();
  f.State.MappingRowChanged();
  preview();
  EXPECT_EQ(f.State.Mappings.GetText(), u"ID=Field1\r\nNAME=Field2\r\n");
  // And back to row 1: the detected sources go with the header row.
  f.State.FirstRowText = u"1";
  f.State.TextSettingChanged();
  f.State.MappingRowChanged();
  preview();
  EXPECT_EQ(f.State.Mappings.GetText(), u"ID=\r\nNAME=\r\n");
  // Without a row edit the user's own mappings stay.
  f.State.Mappings.Put(1, u"NAME=Field2");
  preview();
  EXPECT_EQ(f.State.Mappings.Get(1), u"NAME=Field2");
}

// An HTML page previews through its reader: the columns by the identifiers
// the import maps (as a text source's), the cells decoded as the import
// reads them.
TEST(ImportWizardPreview, AnHtmlPageShowsWhatItsReaderReads) {
  TSMIWizardDlg wizard;
  TWizardFormState state;
  TWizardPreview preview{state, &wizard};
  wizard.SetTableType(teHTML);
  wizard.SetSourceFileName(u"fixtures/markup/python_rows.html");
  PropertiesToControls(wizard, state);
  // The data begins on row 2, the names on row 1, as the user sets them.
  state.FirstRowText = u"2";
  preview.LoadFileToGrid();
  EXPECT_EQ(preview.LoadError, u"");
  ASSERT_GE(preview.FieldList.size(), 8u);
  EXPECT_EQ(preview.FieldList[1], u"Field1");
  EXPECT_EQ(preview.FieldList[5], u"Field5");
  ASSERT_GE(preview.Grid.RowCount(), 3);
  EXPECT_EQ(preview.Grid.Cell(2, 2), u"Ana Novak");
  EXPECT_EQ(preview.Grid.Cell(5, 2), u"Tom & Jerry <b>");
}

// An XML document previews through its reader: the columns by the element
// names of the records, each record's values decoded, an element a record
// leaves out empty (fixtures/markup/make_python_xml.py).
TEST(ImportWizardPreview, AnXmlDocumentShowsWhatItsReaderReads) {
  TSMIWizardDlg wizard;
  TWizardFormState state;
  TWizardPreview preview{state, &wizard};
  wizard.SetTableType(teXML);
  wizard.SetSourceFileName(u"fixtures/markup/python_rows.xml");
  PropertiesToControls(wizard, state);
  preview.LoadFileToGrid();
  EXPECT_EQ(preview.LoadError, u"");
  // The first column is the grid's own, as for every source.
  EXPECT_EQ(preview.FieldList,
            (std::vector<String>{u"", u"id", u"name", u"city", u"amount", u"note", u"flag", u"code"}));
  ASSERT_GE(preview.Grid.RowCount(), 6);
  ASSERT_GE(preview.Grid.ColCount(), 8);
  // The records from grid row 2 on.
  EXPECT_EQ(preview.Grid.Cell(2, 2), u"Ana Novak");
  EXPECT_EQ(preview.Grid.Cell(5, 2), u"Tom & Jerry <b>");
  EXPECT_EQ(preview.Grid.Cell(2, 3), u"Žiga Čebašek");
  EXPECT_EQ(preview.Grid.Cell(2, 5), u"");
  EXPECT_EQ(preview.Grid.Cell(3, 5), u"Celje");
}

// A package cut short (its first 3,000 bytes, as a broken download leaves
// it) is refused on the way to the preview naming the file, as the other
// refusals of a damaged file do.
TEST(ImportWizardPreview, ACutPackageIsRefusedNamingTheFile) {
  const std::pair<TTableTypeImport, const char*> cases[] = {{teXLS, "pivot.xlsx"}, {teODS, "pivot.lo.ods"}};
  for (const auto& [type, name] : cases) {
    SCOPED_TRACE(name);
    std::ifstream whole(std::filesystem::path("fixtures/excel/sparse") / name, std::ios::binary);
    std::string bytes(3000, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string cutName = std::string("cut_") + std::to_string(::getpid()) + "_" + name;
    const std::filesystem::path cut = std::filesystem::temp_directory_path() / cutName;
    std::ofstream(cut, std::ios::binary) << bytes;
    TSMIWizardDlg wizard;
    TWizardFormState state;
    TWizardPreview preview{state, &wizard};
    wizard.SetTableType(type);
    wizard.SetSourceFileName(Utf8ToString(cut.string()));
    PropertiesToControls(wizard, state);
    preview.LoadFileToGrid();
    EXPECT_EQ(StringToUtf8(preview.LoadError), "Invalid file version or file format. (" + cutName +
                                                  ": its ZIP directory is missing or cut, so it is no whole package)");
    std::filesystem::remove(cut);
  }
}
