// The export component: settings, Assign, the run and its failures,
// progress, messages and e-mail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export/DataLevels.h"
#include "export/ExportComponent.h"
#include "export/ExportShell.h"
#include "export/RowSources.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tests/export/export_fixture.h"

using namespace SME;

namespace {

using Log = std::vector<std::string>;

// The logs are std::string, so every String is turned into UTF-8 before it is compared.
std::string Utf8(const String& s) { return StringToUtf8(s); }

const char* CellTypeName(TCellType type) {
  static const char* names[] = {"ctBlank",    "ctInteger", "ctDouble",  "ctString",  "ctDateTime", "ctDate",
                                "ctCurrency", "ctTime",    "ctMEMO",    "ctGraphic", "ctBoolean",  "ctBLOB"};
  // The array is indexed by the enum value, so type must be one of the twelve listed values, taken
  // in the enum's own order.
  return names[type];
}

// A writer that walks the source as the cell writers do and logs the steps
// it is called in and every cell with its type.
class RecordingWriter : public TRODirezaBaseComponent {
 public:
  using TRODirezaBaseComponent::TRODirezaBaseComponent;
  const char* ClassName() const override { return "RecordingWriter"; }

  Log Steps;
  Log Cells;
  std::function<void()> OnPrepare;

  // Prepare runs the loop a cell writer runs. It saves the position, walks from First until Eof or
  // a cancel, and restores the position at the end. That restore is why the dataset ends on the
  // row the caller left it on.
  void Prepare() override {
    Steps.push_back("Prepare");
    if (OnPrepare) OnPrepare();
    TSMECustomDataEngine* source = SourceDataEngine();
    source->SavePosition();
    source->First();
    while (!source->Eof() && !ProgressCanceled()) {
      bool accept = true;
      // A record refused here is neither written nor counted, but OnAfterRecord still runs for it
      // and the loop still moves on.
      if (OnBeforeRecord) OnBeforeRecord(this, accept);
      if (accept) {
        bool abort = false;
        // OnProgress receives the count before this record is written, so the values are 0, 1 and
        // 2 for three rows. An abort stops the loop before this record is written.
        if (OnProgress) OnProgress(this, Statistic.TotalCount, intRecordCount, abort);
        if (abort) {
          SetProgressCanceled(true);
          break;
        }
        UpdateProgressDlg(TitleStatus, Statistic.TotalCount);
        WriteRecord(*source);
        // The count rises only after the write. An abort at cur == 2 therefore leaves two records
        // exported.
        ++Statistic.TotalCount;
      }
      bool abort = false;
      if (OnAfterRecord) OnAfterRecord(this, abort);
      // An abort from OnAfterRecord comes after this record was written and counted. The run then
      // ends with it included, as the one record of the abort-after test shows.
      if (abort) SetProgressCanceled(true);
      source->Next();
    }
    source->RestorePosition();
  }

 protected:
  // WriteRecord skips hidden columns and binds each visible one to the source's field. It then
  // logs name=text:type, typing the cell with the writer's BlankIfZero.
  void WriteRecord(TSMECustomDataEngine& source) {
    for (auto& column : Columns) {
      if (!column->Visible) continue;
      column->Field = source.FindFieldByColumn(column.get());
      Cells.push_back(Utf8(column->FieldName) + "=" + Utf8(GetFieldStr(column->Field)) + ":" +
                      CellTypeName(GetFieldType(column->Field, BlankIfZero)));
    }
  }
  // Each override logs its step and then calls the base, so the run's order of steps can be
  // compared while its behaviour stays the same.
  void CreateSourceDataEngine() override {
    Steps.push_back("CreateSourceDataEngine");
    TRODirezaBaseComponent::CreateSourceDataEngine();
  }
  void DestroySourceDataEngine() override {
    Steps.push_back("DestroySourceDataEngine");
    TRODirezaBaseComponent::DestroySourceDataEngine();
  }
  void InternalBeforeProcess() override {
    Steps.push_back("InternalBeforeProcess");
    TRODirezaBaseComponent::InternalBeforeProcess();
  }
  void InternalAfterProcess() override {
    Steps.push_back("InternalAfterProcess");
    TRODirezaBaseComponent::InternalAfterProcess();
  }
  void AfterExport() override {
    Steps.push_back("AfterExport");
    TRODirezaBaseComponent::AfterExport();
  }
};

// A progress window that records what it is shown.
class FakeProgress : public IExportProgressWindow {
 public:
  explicit FakeProgress(Log& log) : FLog(log) {}
  // Show logs the caption, status, button and maximum in one line. Later updates arrive through
  // Redraw as the status text alone.
  void Show(const String& caption, const String& status, const String& button, Integer, Integer maximum,
            Integer position) override {
    FMax = maximum;
    FPos = position;
    FLog.push_back("show " + Utf8(caption) + "|" + Utf8(status) + "|" + Utf8(button) + "|" + std::to_string(maximum));
  }
  Integer Maximum() const override { return FMax; }
  Integer Position() const override { return FPos; }
  void Redraw(const String& status, Integer position) override {
    FPos = position;
    FLog.push_back(Utf8(status));
  }
  bool CancelPressed() const override { return FCancel; }
  // Cancel is only ever set from outside. CancelPressed reports whatever was last set.
  void SetCancelPressed(bool value) override { FCancel = value; }
  void StopAnimation() override { FLog.push_back("stop"); }
  void WaitForClose(const String& button) override { FLog.push_back("wait " + Utf8(button)); }

 private:
  Log& FLog;
  Integer FMax = 0, FPos = 0;
  bool FCancel = false;
};

class FakeShell : public IExportShell {
 public:
  // SendMail keeps each mail and returns MailResult, so a test can make sending fail with a chosen
  // code.
  Integer SendMail(const TExportMail& mail) override {
    Mails.push_back(mail);
    return MailResult;
  }
  // OpenFile records the name and returns OpenResult, so a test can make the viewer fail to start.
  bool OpenFile(const String& fileName) override {
    Opened.push_back(fileName);
    return OpenResult;
  }
  bool OpenResult = true;
  std::vector<TExportMail> Mails;
  std::vector<String> Opened;
  Integer MailResult = 0;
};

// Hooks the display and the shell for one test and restores the process's
// format settings after it.
class ExportRunTest : public testing::Test {
 protected:
  // SetUp saves the process-wide format settings and switches to the Slovene ones, which is why
  // the cells expect a decimal comma. Messages are collected with an error or info prefix, and the
  // fake shell is installed.
  void SetUp() override {
    saved = FormatSettings;
    FormatSettings = TFormatSettings::Slovene();
    ExportDisplay() = TExportDisplay();
    ExportDisplay().ShowMessage = [this](const String& text, TExportMessageKind kind) {
      messages.push_back((kind == emkError ? "error: " : "info: ") + Utf8(text));
    };
    SetExportShell(&shell);
    FillExportDataSet(ds, {{1, u"one", 1.5, 45000}, {2, u"two", 0, 45001}, {3, u"three", 3.25, 0}});
    writer.SetDataSet(&ds);
    writer.ColumnSource = csDataSet;
    writer.FileName = u"out.txt";
  }
  // TearDown unhooks the shell before the fixture's shell member is destroyed, and puts back the
  // saved format settings.
  void TearDown() override {
    SetExportShell(nullptr);
    ExportDisplay() = TExportDisplay();
    FormatSettings = saved;
  }
  void UseProgressWindow() {
    // Every window made in a run writes to the same progress log, so one test can read all of them
    // in order.
    ExportDisplay().CreateProgressWindow = [this] { return std::make_unique<FakeProgress>(progress); };
  }

  TFormatSettings saved;
  Log messages;
  Log progress;
  FakeShell shell;
  TTestDataSet ds;
  RecordingWriter writer;
};

// ---------------------------------------------------------------------------
// Settings

TEST_F(ExportRunTest, NewComponentDefaults) {
  RecordingWriter w;
  // The default Options value is compared whole. The following checks pin three of its options by
  // name.
  EXPECT_EQ(w.Options, 0x21B2);
  EXPECT_TRUE(HasOption(w.Options, soShowMessage));
  EXPECT_TRUE(HasOption(w.Options, soAutoCloseStatistic));
  EXPECT_FALSE(HasOption(w.Options, soFieldMask));
  EXPECT_EQ(w.TitleStatus, u"Exporting...");
  EXPECT_EQ(w.CharacterSet, csUnicode);
  EXPECT_EQ(w.KeyGenerator, u"RODireza 4.99");
  EXPECT_TRUE(w.AnimatedStatus);
  EXPECT_TRUE(w.ExportIfEmpty);
  EXPECT_EQ(w.Separator, u"\t");
  EXPECT_EQ(w.RecordSeparator, u"\r\n");
  EXPECT_EQ(w.TableType(), teParadox);
  EXPECT_EQ(w.ColumnSource, csDBGrid);
  EXPECT_EQ(w.Statistic.UpdateStep, 1);
  EXPECT_EQ(w.ExportStyle.Style(), esNormal);
  EXPECT_EQ(w.ExportStyle.OddColor, 0u);
  EXPECT_EQ(w.PageSetup.Zoom, 100);
  EXPECT_TRUE(w.PageSetup.UseDefault);
  EXPECT_TRUE(w.SendTo.EMailOpenBeforeSend);
  EXPECT_EQ(w.DataFormats.BooleanTrue, u"True");
  EXPECT_EQ(w.DataFormats.BooleanFalse, u"False");
  EXPECT_FALSE(w.DataFormats.UseRegionalSettings);
  // The Slovene regional settings: d.M.yyyy
  EXPECT_EQ(w.DataFormats.DecimalSeparator, u',');
  EXPECT_EQ(w.DataFormats.DateOrder, doDMY);
  EXPECT_TRUE(w.DataFormats.FourDigitYear);
  EXPECT_FALSE(w.DataFormats.LeadingZerosInDate);
  EXPECT_TRUE(w.FileName.ends_with(u"/RODireza.EXP")) << Utf8(w.FileName);
}

// The component drops its dataset pointer when the dataset is destroyed first, so DataSet() then
// gives null instead of the freed address.
TEST_F(ExportRunTest, ForgetsADataSetThatIsDestroyed) {
  RecordingWriter w;
  {
    TTestDataSet gone;
    w.SetDataSet(&gone);
    EXPECT_EQ(w.DataSet(), &gone);
  }
  EXPECT_EQ(w.DataSet(), nullptr);
  // A component destroyed first leaves nothing behind in the dataset.
  auto* early = new RecordingWriter();
  early->SetDataSet(&ds);
  delete early;
  // These calls work on the dataset that the deleted component was attached to.
  w.SetDataSet(&ds);
  w.SetDataSet(nullptr);
}

// Assign copies settings, columns, events, the dataset and the column source. Of the statistic,
// TotalCount is copied while CurrentRow is not. Assigning from a plain TComponent, or from null,
// throws EConvertError.
TEST_F(ExportRunTest, AssignCopiesSettingsAndRefusesOtherClasses) {
  RecordingWriter source;
  source.Header = {u"h1", u"h2"};
  source.FileName = u"/tmp/a.txt";
  source.SetTableType(teXML);
  source.Options = OptionBit(soFieldMask);
  source.SendTo.EMailRecipient = u"a@b";
  source.Statistic.TotalCount = 7;
  source.Statistic.CurrentRow = 9;  // run state: not copied
  source.ExportStyle.SetStyle(esBrick);
  source.Separator = u";";
  source.PageSetup.Zoom = 50;
  source.Columns.Add().FieldName = u"NAME";
  source.SetDataSet(&ds);
  source.ColumnSource = csDataSet;
  source.Layout = elTabularForm;
  source.ExportIfEmpty = false;
  source.DetailSources().Add();
  source.SetSpecificationDir(u"/specs");
  source.OnAfterExecute = [](TSMECustomBaseComponent*) {};

  RecordingWriter target;
  target.Assign(&source);
  EXPECT_EQ(target.Header, source.Header);
  EXPECT_EQ(target.TableType(), teXML);
  // The copied file name carries the copied table type's extension, the same way SetTableType
  // changes a name.
  EXPECT_EQ(target.FileName, u"/tmp/a.XML");
  EXPECT_EQ(target.Options, source.Options);
  EXPECT_EQ(target.SendTo.EMailRecipient, u"a@b");
  EXPECT_EQ(target.Statistic.TotalCount, 7);
  EXPECT_EQ(target.Statistic.CurrentRow, 0);
  // Assign copies the brick style, so the target has that style's even colour.
  EXPECT_EQ(target.ExportStyle.EvenColor, 0x00A0BFBFu);
  EXPECT_EQ(target.Separator, u";");
  EXPECT_EQ(target.PageSetup.Zoom, 50);
  ASSERT_EQ(target.Columns.Count(), 1);
  EXPECT_EQ(target.Columns[0].FieldName, u"NAME");
  EXPECT_EQ(target.DataSet(), &ds);
  EXPECT_EQ(target.ColumnSource, csDataSet);
  EXPECT_EQ(target.Layout, elTabularForm);
  EXPECT_FALSE(target.ExportIfEmpty);
  EXPECT_TRUE(static_cast<bool>(target.OnAfterExecute));
  // Detail levels and the specification folder stay the target's own.
  EXPECT_FALSE(target.DetailExists());
  EXPECT_EQ(target.SpecificationDir(), u"");

  TComponent other(nullptr);
  try {
    target.Assign(&other);
    FAIL() << "assigned a plain component";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TComponent to a RecordingWriter");
  }
  EXPECT_THROW(target.Assign(nullptr), EConvertError);
}

TEST_F(ExportRunTest, TableTypeChangesTheFileExtension) {
  struct Case {
    const char16_t* before;
    TTableTypeExport type;
    const char16_t* after;
  };
  // SetTableType replaces the extension with the type's upper-case one. An empty name stays empty,
  // a type with no extension such as teADO leaves the name alone, and the clipboard type strips
  // the extension. The dot in "data.d" is not read as an extension, so "out" gains ".JSON".
  const Case cases[] = {
      {u"/data/out.txt", teXML, u"/data/out.XML"},
      {u"", teXML, u""},
      {u"/data/out.txt", teADO, u"/data/out.txt"},
      {u"/data/out.txt", teClipboard, u"/data/out"},
      {u"/data.d/out", teJSON, u"/data.d/out.JSON"},
      {u"out.xls", teExcel2007, u"out.XLSX"},
      // An extension that already names the target is kept as written.
      {u"/data/x.xlsx", teExcel2007, u"/data/x.xlsx"},
      {u"/data/out.csv", teText, u"/data/out.csv"},
      {u"/data/out.Txt", teText, u"/data/out.Txt"},
      {u"/data/page.html", teHTML, u"/data/page.html"},
      {u"/data/out.xlsx", teXLS, u"/data/out.XLS"},
      {u"/data/out.csv", teXML, u"/data/out.XML"},
      {u"/data/out.csv", teClipboard, u"/data/out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.before));
    writer.FileName = c.before;
    writer.SetTableType(c.type);
    EXPECT_EQ(writer.FileName, c.after);
    EXPECT_EQ(writer.TableType(), c.type);
  }
  // GetDefExt gives an empty extension for a type that has none and for a value outside the enum.
  EXPECT_EQ(TSMECustomBaseComponent::GetDefExt(teADO), u"");
  EXPECT_EQ(TSMECustomBaseComponent::GetDefExt(teExcel), u".XLS");
  EXPECT_EQ(TSMECustomBaseComponent::GetDefExt(static_cast<TTableTypeExport>(40)), u"");
}

TEST_F(ExportRunTest, MessageTableAndItsEvent) {
  // The message table has texts for ids 0 to 172. Unused ids such as 55, ids past the end such as
  // 173, and negative ids all give an empty text.
  EXPECT_EQ(writer.GetLanguageString(0), u"Property %s is not specified.");
  EXPECT_EQ(writer.GetLanguageString(51), u"JavaScript Object Notation (*.json)");
  EXPECT_EQ(writer.GetLanguageString(55), u"");
  EXPECT_EQ(writer.GetLanguageString(172), u"Proper");
  EXPECT_EQ(writer.GetLanguageString(173), u"");
  // Host code takes the texts by name as well.
  const struct {
    Integer Id;
    const char16_t* Named;
  } named[] = {{2, strExportFinished}, {28, SgbTableType}, {85, STitleCaption}, {89, SWidth},
               {93, SAlignCenter},    {161, strAddCreateTable}, {172, strCaseProper}};
  for (const auto& n : named) EXPECT_EQ(ExportMessageText(n.Id), n.Named) << n.Id;
  EXPECT_EQ(writer.GetLanguageString(-1), u"");
  // The handler is asked for every id but changes only id 3. Id 8 keeps its table text.
  writer.OnGetLanguageString = [](TSMECustomBaseComponent*, Integer id, String& text) {
    if (id == 3) text = u"Napaka.";
  };
  EXPECT_EQ(writer.GetLanguageString(3), u"Napaka.");
  EXPECT_EQ(writer.GetLanguageString(8), u"Exporting...");
}

TEST_F(ExportRunTest, SystemValuesStylesAndHelpers) {
  writer.Header = {u"a", u"b"};
  writer.AddTitle = true;
  writer.Options |= OptionBit(soBlankRowAfterCaptions);
  writer.Statistic.CurrentRow = 4;
  writer.Statistic.CurrentCol = 2;
  writer.Statistic.TotalCount = 12;
  // Value names are matched without regard to case. A CurrentRow of 4 gives rowNo 1, and an
  // unknown name such as DATE gives null.
  EXPECT_EQ(writer.GetSysValue(u"rowNo").AsInteger(), 1);
  EXPECT_EQ(writer.GetSysValue(u"COLNO").AsInteger(), 2);
  EXPECT_EQ(writer.GetSysValue(u"count").AsInteger(), 12);
  EXPECT_EQ(writer.GetSysValue(u"ERRCOUNT").AsInteger(), 0);
  EXPECT_EQ(writer.GetSysValue(u"Generator").AsString(), u"RODireza 4.99");
  EXPECT_TRUE(writer.GetSysValue(u"DATE").IsNull());
  // Two header lines, AddTitle and the blank row after captions together give 5 title rows.
  EXPECT_EQ(writer.GetTitleRowCount(), 5);

  TColor color = 0x123;
  writer.AssignStyle(1, color);
  EXPECT_EQ(color, 0x123u);  // esNormal leaves the colour alone
  writer.ExportStyle.SetStyle(esBrick);
  // With the brick style odd rows, including -1, get one colour and even rows, including 0, get
  // the other.
  for (auto [row, expected] : {std::pair{1, 0x00CFDFDFu}, {2, 0x00A0BFBFu}, {0, 0x00A0BFBFu}, {-1, 0x00CFDFDFu}}) {
    SCOPED_TRACE(row);
    writer.AssignStyle(row, color);
    EXPECT_EQ(color, expected);
  }
  writer.ExportStyle.OddColor = 1;
  // Setting the style it already has leaves the colours alone, so the custom OddColor survives.
  writer.ExportStyle.SetStyle(esBrick);  // the same style keeps custom colours
  EXPECT_EQ(writer.ExportStyle.OddColor, 1u);

  // AddZeros pads with zeros to the length, on the left when the flag is true and on the right
  // when it is false. A longer text comes back unchanged.
  EXPECT_EQ(TSMECustomBaseComponent::AddZeros(u"7", 3, true), u"007");
  EXPECT_EQ(TSMECustomBaseComponent::AddZeros(u"7", 3, false), u"700");
  EXPECT_EQ(TSMECustomBaseComponent::AddZeros(u"12345", 3, true), u"12345");

  // SetSpecificationDir trims spaces and adds a trailing slash. A name that is blank after
  // trimming is stored empty rather than as "/".
  writer.SetSpecificationDir(u"  /specs  ");
  EXPECT_EQ(writer.SpecificationDir(), u"/specs/");
  writer.SetSpecificationDir(u"   ");
  EXPECT_EQ(writer.SpecificationDir(), u"");
}

TEST_F(ExportRunTest, ByteOrderMarks) {
  for (auto [set, size] : {std::pair{csUTF8, 3}, {csUnicode, 2}, {csANSI_WINDOWS, 0}, {csEBCDIC, 0}}) {
    TMemoryStream stream;
    // The byte order mark is 3 bytes for UTF-8 and 2 for Unicode. ANSI and EBCDIC get none. A null
    // stream is ignored.
    TSMECustomBaseComponent::WriteBOMToStream(&stream, set);
    EXPECT_EQ(stream.Size(), size);
  }
  TSMECustomBaseComponent::WriteBOMToStream(nullptr, csUTF8);
}

TEST_F(ExportRunTest, FieldTexts) {
  ds.Close();
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(u"FLAG", ftBoolean);
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.FieldDefs().Add(u"S", ftString, 5);
  ds.Open();
  // The appended row sets only N, to 0, so FLAG and S stay null.
  ds.Append();
  ds.FieldByName(u"N")->SetAsInteger(0);
  ds.Post();
  TField* flag = ds.FieldByName(u"FLAG");
  TField* number = ds.FieldByName(u"N");
  TField* text = ds.FieldByName(u"S");
  EXPECT_EQ(writer.GetFieldStr(nullptr), u"");
  EXPECT_EQ(writer.GetFieldStr(number), u"0");
  // With soFieldMask set, a boolean is written as BooleanFalse or BooleanTrue. A null flag falls
  // on the false text.
  writer.Options |= OptionBit(soFieldMask);
  writer.DataFormats.BooleanFalse = u"ne";
  EXPECT_EQ(writer.GetFieldStr(flag), u"ne");  // a null boolean is false
  // With BlankIfZero the zero number and the null text both become empty. The zero field is typed
  // ctBlank, and a missing field ctString.
  writer.BlankIfZero = true;
  EXPECT_EQ(writer.GetFieldStr(number), u"");
  EXPECT_EQ(writer.GetFieldStr(text), u"");
  EXPECT_EQ(writer.GetFieldType(number, true), ctBlank);
  EXPECT_EQ(writer.GetFieldType(nullptr, true), ctString);
}

TEST_F(ExportRunTest, DataFormatsFromRegionalSettings) {
  struct Case {
    const char16_t* format;
    TSMEDateOrder order;
    bool fourDigits;
    bool zeros;
  };
  // LoadRegionalSettings reads the date order from where d, M and y appear in ShortDateFormat.
  // yyyy sets the four-digit year and a doubled d or M sets leading zeros. A format with no year,
  // or with none of the letters, falls back to month-day-year.
  const Case cases[] = {
      {u"d.M.yyyy", doDMY, true, false},   {u"MM/dd/yy", doMDY, false, true},
      {u"yyyy.MM.dd", doYMD, true, true},  {u"yyyy.dd.MM", doYDM, true, true},
      {u"d.yy.M", doDYM, false, false},    {u"M.yyyy.d", doMYD, true, false},
      {u"dd.MM", doMDY, false, true},      {u"x.y.z", doMDY, false, false},
  };
  TFormatSettings settings = TFormatSettings::Slovene();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.format));
    settings.ShortDateFormat = c.format;
    TSMEDataFormats formats;
    formats.CustomDateTimeFormat = u"x";
    formats.BooleanTrue = u"da";
    // Loading clears CustomDateTimeFormat but leaves the boolean texts as they were.
    formats.LoadRegionalSettings(settings);
    EXPECT_EQ(formats.DateOrder, c.order);
    EXPECT_EQ(formats.FourDigitYear, c.fourDigits);
    EXPECT_EQ(formats.LeadingZerosInDate, c.zeros);
    EXPECT_EQ(formats.CustomDateTimeFormat, u"");
    EXPECT_EQ(formats.BooleanTrue, u"da");
  }
}

TEST_F(ExportRunTest, DataFormatPatterns) {
  TSMEDataFormats formats;
  formats.DateOrder = doYMD;
  formats.DateSeparator = u'-';
  formats.TimeSeparator = u':';
  formats.FourDigitYear = true;
  formats.LeadingZerosInDate = true;
  // The date pattern follows the order, separator, year length and zeros; the date-time pattern
  // adds " HH:NN:SS".
  EXPECT_EQ(formats.GetDateFormat(), u"YYYY-MM-DD");
  EXPECT_EQ(formats.GetDateTimeFormat(), u"YYYY-MM-DD HH:NN:SS");
  formats.DateOrder = doMDY;
  formats.FourDigitYear = false;
  formats.LeadingZerosInDate = false;
  formats.DateSeparator = 0;
  // A zero separator puts the parts side by side, and single-letter parts give "MDY".
  EXPECT_EQ(formats.GetDateFormat(), u"MDY");
  formats.CustomDateTimeFormat = u"dd.mm.yyyy hh:nn";
  // A custom format is upper-cased and used for both the date and the date-time pattern.
  EXPECT_EQ(formats.GetDateFormat(), u"DD.MM.YYYY HH:NN");
  EXPECT_EQ(formats.GetDateTimeFormat(), u"DD.MM.YYYY HH:NN");
  formats.TimeSeparator = 0;
  EXPECT_EQ(formats.GetTimeFormat(), u"HHNNSS");
}

// ---------------------------------------------------------------------------
// The run

TEST_F(ExportRunTest, RunCallsTheStepsInOrderAndHandsEveryCellWithItsType) {
  // The steps run in this order, and the progress events run from 0/3 to 3/3 between the execute
  // events. The hidden BORN column gives no cells, and the columns built from the dataset are
  // removed after the run. The cursor returns to row 2, where ds.Next left it.
  writer.AnimatedStatus = false;
  Log events;
  writer.OnBeforeExecute = [&](TSMECustomBaseComponent*) { events.push_back("OnBeforeExecute"); };
  writer.OnAfterExecute = [&](TSMECustomBaseComponent*) { events.push_back("OnAfterExecute"); };
  writer.OnProgress = [&](TSMECustomBaseComponent*, Integer cur, Integer max, bool&) {
    events.push_back(std::to_string(cur) + "/" + std::to_string(max));
  };
  ds.FieldByName(u"BORN")->SetVisible(false);
  ds.Next();
  writer.Execute();

  EXPECT_EQ(writer.Steps, (Log{"InternalBeforeProcess", "CreateSourceDataEngine", "Prepare", "InternalAfterProcess",
                               "AfterExport", "DestroySourceDataEngine"}));
  EXPECT_EQ(events, (Log{"OnBeforeExecute", "0/3", "1/3", "2/3", "3/3", "OnAfterExecute"}));
  EXPECT_EQ(writer.Cells, (Log{"ID=1:ctInteger", "NAME=one:ctString", "PRICE=1,5:ctDouble",
                               "ID=2:ctInteger", "NAME=two:ctString", "PRICE=0:ctDouble",
                               "ID=3:ctInteger", "NAME=three:ctString", "PRICE=3,25:ctDouble"}));
  EXPECT_EQ(writer.GetExportResult(), erCompleted);
  EXPECT_EQ(writer.GetExportedRecordCount(), 3);
  EXPECT_EQ(writer.LastExportColumnCount(), 3);
  EXPECT_EQ(writer.Columns.Count(), 0);  // filled for the run only
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(writer.FileName, u"out.txt");
  EXPECT_EQ(writer.SourceDataEngine(), nullptr);
  EXPECT_EQ(messages, (Log{"info: The out.txt file was successfully generated."}));
}

TEST_F(ExportRunTest, CallersColumnsAreKeptAndBlankIfZeroTypesTheCells) {
  writer.AnimatedStatus = false;
  // With Options at 0 the run shows no message.
  writer.Options = 0;
  writer.BlankIfZero = true;
  writer.SetTableType(teText);
  writer.FileName = u"out";
  // Columns set by the caller survive the run. With BlankIfZero the zero price and zero date
  // become blank cells, and a non-zero date is typed ctString, matching the GetValueType table.
  TSMEColumn& price = writer.Columns.Add();
  price.FieldName = u"PRICE";
  TSMEColumn& born = writer.Columns.Add();
  born.FieldName = u"BORN";
  writer.Execute();
  EXPECT_EQ(writer.Cells, (Log{"PRICE=1,5:ctDouble", "BORN=" + Utf8(DateToStr(45000)) + ":ctString",
                               "PRICE=:ctBlank", "BORN=" + Utf8(DateToStr(45001)) + ":ctString",
                               "PRICE=3,25:ctDouble", "BORN=:ctBlank"}));
  ASSERT_EQ(writer.Columns.Count(), 2);
  EXPECT_EQ(writer.FileName, u"out.TXT");  // the type's extension is added
  EXPECT_TRUE(messages.empty());
}

TEST_F(ExportRunTest, FormatSettingsAreTheExportsDuringTheRunAndRestoredAfter) {
  writer.AnimatedStatus = false;
  // During the run FormatSettings takes the export's own separators and currency, as the handler
  // sees. They are put back after the run, also when the writer throws.
  writer.DataFormats.DecimalSeparator = u'.';
  writer.DataFormats.ThousandSeparator = u' ';
  writer.DataFormats.DateSeparator = u'/';
  writer.DataFormats.CurrencyString = u"USD";
  String during;
  writer.OnPrepare = [&] { during = FloatToStr(1.5) + FormatSettings.CurrencyString + FormatSettings.DateSeparator; };
  writer.Execute();
  EXPECT_EQ(during, u"1.5USD/");
  EXPECT_EQ(FormatSettings, TFormatSettings::Slovene());

  // A failing writer restores them too.
  writer.OnPrepare = [] { throw EDatabaseError(u"disk full"); };
  // With Options at 0 the writer's exception reaches the caller. The result is still erFailed, and
  // the settings are still restored.
  writer.Options = 0;
  EXPECT_THROW(writer.Execute(), EDatabaseError);
  EXPECT_EQ(FormatSettings, TFormatSettings::Slovene());
  EXPECT_EQ(writer.GetExportResult(), erFailed);
}

TEST_F(ExportRunTest, RunThatFailsBeforeItStartsRestoresNothing) {
  writer.AnimatedStatus = false;
  // The first run uses soDisableControls and succeeds.
  writer.Options = OptionBit(soDisableControls);
  writer.DataFormats.DecimalSeparator = u'.';
  writer.Execute();
  // Settings changed after that run are not replaced by what it had saved.
  FormatSettings.DecimalSeparator = u';';
  ds.DisableControls();
  writer.SetDataSet(nullptr);
  // This run fails for want of a dataset before it starts. It must not write back the settings
  // saved by the earlier run, nor enable controls that the caller itself disabled.
  EXPECT_THROW(writer.Execute(), ESMEInvalidPropertyException);
  EXPECT_EQ(FormatSettings.DecimalSeparator, u';');
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(ExportRunTest, ControlsAreDetachedForTheRun) {
  writer.AnimatedStatus = false;
  bool detached = false;
  // The handler runs inside the run, where the dataset's controls are disabled. They are enabled
  // again once the run is over.
  writer.OnPrepare = [&] { detached = ds.ControlsDisabled(); };
  writer.Execute();
  EXPECT_TRUE(detached);
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(ExportRunTest, MissingSourceFailsTheRun) {
  struct Case {
    TColumnSource source;
    const char* text;
  };
  // Each column source fails with a message that names its own missing property.
  const Case cases[] = {{csDataSet, "Dataset"}, {csDataEngine, "DataEngine"}, {csDBGrid, "DBGrid"}};
  writer.SetDataSet(nullptr);
  writer.AnimatedStatus = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writer.ColumnSource = c.source;
    // Under the default options the failure becomes an error message and the result erFailed. With
    // Options at 0 the same exception reaches the caller and no message is shown.
    writer.Options = DefaultSMOptions;
    messages.clear();
    writer.Execute();
    EXPECT_EQ(writer.GetExportResult(), erFailed);
    EXPECT_EQ(messages, (Log{std::string("error: Error in data export.: Property ") + c.text + " is not specified."}));

    writer.Options = 0;
    messages.clear();
    try {
      writer.Execute();
      ADD_FAILURE() << "no exception";
    } catch (const ESMEInvalidPropertyException& e) {
      EXPECT_EQ(Utf8(e.Message()), std::string("Property ") + c.text + " is not specified.");
    }
    EXPECT_TRUE(messages.empty());
    // Even on failure the source engine is destroyed last.
    EXPECT_EQ(writer.Steps.back(), "DestroySourceDataEngine");
  }
}

TEST_F(ExportRunTest, FailureSkipsTheActionAfterExportAndClosesTheWindow) {
  UseProgressWindow();
  writer.ActionAfterExport = aeEMail;
  // A failing writer means the mail action after the export is skipped. The error is shown as a
  // message, and the window gets only its opening line.
  writer.OnPrepare = [] { throw Exception(u"broken"); };
  writer.Execute();
  EXPECT_EQ(writer.GetExportResult(), erFailed);
  EXPECT_TRUE(shell.Mails.empty());
  EXPECT_EQ(messages, (Log{"error: Error in data export.: broken"}));
  EXPECT_EQ(progress.size(), 1u);  // shown, then destroyed without a closing text
  EXPECT_EQ(writer.Columns.Count(), 0);
}

TEST_F(ExportRunTest, AbortFromProgressOnTheThirdRecord) {
  // Two more rows make five. The abort at cur == 2 comes before the third record is written, so
  // two are exported.
  for (Integer id = 4; id <= 5; ++id) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(id);
    ds.Post();
  }
  writer.AnimatedStatus = false;
  writer.OnProgress = [](TSMECustomBaseComponent*, Integer cur, Integer, bool& abort) { abort = cur == 2; };
  writer.Execute();
  EXPECT_EQ(writer.GetExportedRecordCount(), 2);
  EXPECT_EQ(writer.GetExportResult(), erCanceled);
  EXPECT_EQ(messages, (Log{"info: Data export was canceled by user."}));
}

TEST_F(ExportRunTest, RecordsRefusedOrAbortedAfter) {
  writer.AnimatedStatus = false;
  Integer after = 0;
  // Refusing every record exports none but still calls OnAfterRecord for each of the three. A run
  // with no records written counts as completed, not canceled.
  writer.OnBeforeRecord = [](TSMECustomBaseComponent*, bool& accept) { accept = false; };
  writer.OnAfterRecord = [&](TSMECustomBaseComponent*, bool&) { ++after; };
  writer.Execute();
  EXPECT_EQ(writer.GetExportedRecordCount(), 0);
  EXPECT_TRUE(writer.Cells.empty());
  EXPECT_EQ(after, 3);
  EXPECT_EQ(writer.GetExportResult(), erCompleted);

  writer.OnBeforeRecord = nullptr;
  // An abort after the first record keeps that record and marks the run canceled.
  writer.OnAfterRecord = [](TSMECustomBaseComponent*, bool& abort) { abort = true; };
  writer.Execute();
  EXPECT_EQ(writer.GetExportedRecordCount(), 1);
  EXPECT_EQ(writer.GetExportResult(), erCanceled);
}

// Rows from the caller's own code: a counter.
class CountingSource : public TSMECustomDataEngine {
 public:
  // The source has no fields. Its rows are only a position from 0 to count-1, moved by First and
  // Next.
  explicit CountingSource(Integer count) : FCount(count) {}
  bool Eof() override { return FRow >= FCount; }
  void First() override { FRow = 0; }
  void Next() override { ++FRow; }
  Integer RecordCount() override { return FCount; }

 private:
  Integer FCount;
  Integer FRow = 0;
};

// 1000 rows with UpdateStep 10 and auto-close off give one show line and 49 redraws at 20, 40, ...
// 980. Then come the closing text with 1000/1000, "stop" and "wait &OK", for 53 lines in all.
TEST_F(ExportRunTest, ProgressIsRedrawnWhenTheBarMovesEnough) {
  UseProgressWindow();
  CountingSource source(1000);
  writer.SetDataEngine(&source);
  writer.ColumnSource = csDataEngine;
  writer.Statistic.UpdateStep = 10;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soAutoCloseStatistic));
  writer.Execute();
  ASSERT_EQ(progress.size(), 53u);
  EXPECT_EQ(progress[0], "show RODireza 4.99|Exporting...|&Cancel|1000");
  EXPECT_EQ(progress[1], "Exporting... (20/1000)");
  EXPECT_EQ(progress[2], "Exporting... (40/1000)");
  EXPECT_EQ(progress[49], "Exporting... (980/1000)");
  EXPECT_EQ(progress[50], "The out.txt file was successfully generated. (1000/1000)");
  EXPECT_EQ(progress[51], "stop");
  EXPECT_EQ(progress[52], "wait &OK");
  EXPECT_TRUE(messages.empty());  // the window showed the closing text
}

// With the default options (the window closes by itself) a run that has
// anything to tell waits for OK with its whole closing text; only a run with
// nothing to tell closes by itself. Without a window the notes go to a box.
// Each count is told in its own form for one and for more.
TEST_F(ExportRunTest, ARunWithNotesWaitsForOkWhateverTheAutoClose) {
  struct Case {
    const char* name;
    // The counter is a member pointer, so one table can set any one count on the writer's
    // statistic.
    Integer TSMEStatistic::*counter;  // nullptr: no count
    Integer count;
    // Set, it adds one kept-copy line to the statistic.
    bool keptCopy;  // an earlier save's copy of the old contents is told
    const char* told;
  };
  const Case cases[] = {
      {"clean", nullptr, 0, false, nullptr},
      {"columns", &TSMEStatistic::OmittedColumns, 2, false, "2 columns were left out"},
      {"one column", &TSMEStatistic::OmittedColumns, 1, false, "1 column was left out"},
      {"characters", &TSMEStatistic::ReplacedCharacters, 2, false,
       "2 characters that the file's code page does not hold were written"},
      {"one character", &TSMEStatistic::ReplacedCharacters, 1, false,
       "1 character that the file's code page does not hold was written as \"?\"."},
      {"numbers", &TSMEStatistic::CutNumbers, 2, false, "2 numbers did not fit their field"},
      {"one number", &TSMEStatistic::CutNumbers, 1, false,
       "1 number did not fit its field: it was written with fewer decimals or digits, or as \"*\" where its whole "
       "part did not fit."},
      {"texts", &TSMEStatistic::CutValues, 2, false, "2 texts or pictures were longer"},
      {"one text", &TSMEStatistic::CutValues, 1, false, "1 text or picture was longer"},
      {"pictures", &TSMEStatistic::OmittedPictures, 2, false, "2 pictures were left out"},
      {"one picture", &TSMEStatistic::OmittedPictures, 1, false, "1 picture was left out"},
      {"blobs", &TSMEStatistic::OmittedBlobs, 2, false, "2 binary values were left out"},
      {"one blob", &TSMEStatistic::OmittedBlobs, 1, false, "1 binary value was left out"},
      {"not numbers", &TSMEStatistic::NotNumbers, 3, false, "3 values in number columns were not numbers"},
      {"one not a number", &TSMEStatistic::NotNumbers, 1, false, "1 value in a number column was not a number"},
      {"clipped", &TSMEStatistic::ClippedTexts, 2, false, "2 texts were wider than their cell"},
      {"one clipped", &TSMEStatistic::ClippedTexts, 1, false, "1 text was wider than its cell"},
      {"times", &TSMEStatistic::DroppedTimes, 2, false, "2 date-times were written without their time of day"},
      {"one time", &TSMEStatistic::DroppedTimes, 1, false, "1 date-time was written without its time of day"},
      // A run whose only note is the copy an earlier save kept.
      {"kept copy", nullptr, 0, true, "A copy of the old contents"},
  };
  for (const Case& c : cases) {
    for (const bool window : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (window ? " with the window" : " without a window"));
      progress.clear();
      messages.clear();
      ExportDisplay().CreateProgressWindow = nullptr;
      if (window) UseProgressWindow();
      // Options are set back to the default value for every case, and the value includes
      // auto-close.
      writer.Options = 0x21B2;
      // The count is set during the run, from inside Prepare.
      writer.OnPrepare = [&] {
        if (c.counter != nullptr) writer.Statistic.*c.counter = c.count;
        if (c.keptCopy) writer.Statistic.KeptCopies.push_back(u"A copy of the old contents of out.txt is kept.");
      };
      writer.Execute();
      EXPECT_EQ(writer.GetExportResult(), erCompleted);
      const Log& shown = window ? progress : messages;
      if (c.told == nullptr) {
        if (window) {
          EXPECT_EQ(progress.back(), "stop");
        }
        EXPECT_TRUE(messages.empty());
        continue;
      }
      ASSERT_GE(shown.size(), window ? 3u : 1u);
      // With a window the closing text is third from last, ahead of "stop" and "wait &OK". Without
      // one it is the last message.
      const std::string& text = window ? shown[shown.size() - 3] : shown.back();
      EXPECT_EQ(text.rfind(window ? "The out.txt file was successfully generated." : "info: The out.txt file", 0), 0u)
          << text;
      EXPECT_NE(text.find(c.told), std::string::npos) << text;
      if (window) {
        EXPECT_EQ(shown.back(), "wait &OK");
        EXPECT_TRUE(messages.empty());
      }
    }
  }
  // The handler refers to the loop's case by reference. It is cleared so that no later call runs
  // it after the case is gone.
  writer.OnPrepare = nullptr;
}

// A canceled run says so and waits for OK whatever the auto-close: a stray
// Return or the close box cancels, and a window gone with it would leave
// the user thinking the file was written.
TEST_F(ExportRunTest, CancelFromTheWindowIsToldAndWaitsForOk) {
  UseProgressWindow();
  // The cancel is set after the first record is written, so one record is exported. Under the
  // default options the window still shows the canceled text, stops, and waits for OK.
  writer.OnAfterRecord = [](TSMECustomBaseComponent* sender, bool&) {
    static_cast<RecordingWriter*>(sender)->SetProgressCanceled(true);
  };
  writer.Execute();
  EXPECT_EQ(writer.GetExportedRecordCount(), 1);
  EXPECT_EQ(writer.GetExportResult(), erCanceled);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress[progress.size() - 3].rfind("Data export was canceled by user.", 0), 0u)
      << progress[progress.size() - 3];
  EXPECT_EQ(progress[progress.size() - 2], "stop");
  EXPECT_EQ(progress.back(), "wait &OK");
}

TEST_F(ExportRunTest, WindowThatCannotBeMadeIsReported) {
  // The window factory throws. The run still completes, and the failure is shown only as an error
  // message.
  ExportDisplay().CreateProgressWindow = []() -> std::unique_ptr<IExportProgressWindow> {
    throw Exception(u"no display");
  };
  writer.Execute();
  EXPECT_EQ(writer.GetExportResult(), erCompleted);
  EXPECT_EQ(messages, (Log{"error: Can't create a process dialog"}));
}

TEST_F(ExportRunTest, ActionsAfterASuccessfulRun) {
  writer.AnimatedStatus = false;
  writer.Options = 0;
  // aeOpenView hands the written file to the shell. With Options at 0 a successful open shows
  // nothing.
  writer.ActionAfterExport = aeOpenView;
  writer.Execute();
  EXPECT_EQ(shell.Opened, (std::vector<String>{u"out.txt"}));
  EXPECT_TRUE(messages.empty());
  // No viewer: the user hears of it, whatever the message options say.
  shell.OpenResult = false;
  writer.Execute();
  // The failed open is reported even with Options at 0.
  EXPECT_EQ(messages, (Log{"error: The data was exported to out.txt, but no program could be started to view the file."}));
  writer.ActionAfterExport = aeEMail;
  writer.Execute();
  ASSERT_EQ(shell.Mails.size(), 1u);
  EXPECT_EQ(shell.Mails[0].Attachment, u"out.txt");
  // With no subject set, the mail takes the default KeyGenerator text. The dialog is shown because
  // EMailOpenBeforeSend is on by default.
  EXPECT_EQ(shell.Mails[0].Subject, u"RODireza 4.99");
  EXPECT_TRUE(shell.Mails[0].ShowDialog);
}

TEST_F(ExportRunTest, SendMail) {
  // Only the whole recipient text is trimmed. After splitting on ';', the second address keeps its
  // leading space.
  writer.SendTo.EMailRecipient = u" a@x.si; b@x.si ";
  writer.SendTo.EMailBCC = u"c@x.si";
  writer.SendTo.EMailSubject = u"Data";
  writer.SendTo.EMailBody = u"Hello";
  writer.SendTo.EMailOpenBeforeSend = false;
  EXPECT_EQ(writer.SendMail(u"f.txt", u"more"), 0);
  ASSERT_EQ(shell.Mails.size(), 1u);
  const TExportMail& mail = shell.Mails[0];
  EXPECT_EQ(mail.Subject, u"Data");
  // The note joins the body and the extra text with CRLF.
  EXPECT_EQ(mail.Note, u"Hello\r\nmore");
  EXPECT_EQ(mail.Attachment, u"");
  EXPECT_FALSE(mail.ShowDialog);
  EXPECT_EQ(mail.Recipients, (std::vector<TExportMailRecipient>{{u"a@x.si", rcTo}, {u" b@x.si", rcTo},
                                                                 {u"c@x.si", rcBCC}}));

  // A non-zero result from the shell is returned and also shown as an error that carries the code.
  shell.MailResult = 5;
  EXPECT_EQ(writer.SendMail(u"f.txt", u""), 5);
  EXPECT_EQ(messages, (Log{"error: Error sending mail (5)"}));
}

TEST(ExportMail, RecipientFields) {
  TSMESendTo sendTo;
  // An empty item between ";;" becomes an empty To recipient, and the trailing ';' adds none. A
  // "bcc:" prefix makes a BCC recipient, and the CC field comes after the list.
  sendTo.EMailRecipient = u"a;;bcc:b;";
  sendTo.EMailCC = u"c";
  EXPECT_EQ(MailRecipients(sendTo), (std::vector<TExportMailRecipient>{
                                        {u"a", rcTo}, {u"", rcTo}, {u"b", rcBCC}, {u"c", rcCC}}));
  EXPECT_TRUE(MailRecipients(TSMESendTo()).empty());
}

TEST(ExportDataLevels, LevelsAreNamedByTheirNumberAndCopied) {
  // Levels are captioned by their position, from Detail1, and start with ShiftCount 1.
  TSMEDataLevels levels;
  TSMEDataLevel& first = levels.Add();
  TSMEDataLevel& second = levels.Add();
  EXPECT_EQ(first.Caption, u"Detail1");
  EXPECT_EQ(second.Caption, u"Detail2");
  EXPECT_EQ(first.ShiftCount, 1);
  first.Columns.Add().FieldName = u"ID";
  first.DetailSources().Add();
  first.ColumnSource = csDataSet;
  // Assign copies the caption as well, so the second level becomes Detail1, and it copies the
  // columns and detail sources too.
  second.Assign(first);
  EXPECT_EQ(second.Caption, u"Detail1");
  EXPECT_EQ(second.Columns.Count(), 1);
  EXPECT_EQ(second.DetailSources().Count(), 1);
  // Without a dataset no source can be made. Once one is set, the source carries the level's
  // index, 1.
  EXPECT_THROW(second.CreateSourceDataEngine(), ESMEInvalidPropertyException);
  TTestDataSet ds;
  second.DataSet = &ds;
  second.CreateSourceDataEngine();
  ASSERT_NE(second.SourceDataEngine(), nullptr);
  EXPECT_EQ(second.SourceDataEngine()->FLevel, 1);
  second.DestroySourceDataEngine();
  EXPECT_EQ(second.SourceDataEngine(), nullptr);
}

}  // namespace

namespace {

TEST_F(ExportRunTest, DefaultColumnsSourceDatasetAndMemoColumns) {
  // BuildDefaultColumns fills the columns from the dataset without creating a source engine.
  writer.BuildDefaultColumns();
  ASSERT_EQ(writer.Columns.Count(), 4);
  EXPECT_EQ(writer.SourceDataEngine(), nullptr);
  EXPECT_EQ(writer.GetDS(), &ds);
  EXPECT_FALSE(writer.IsMemoColumnExist());
  writer.Columns[3].DataType = ctMEMO;
  // A hidden memo column is ignored until soExportInvisibleFields is set.
  writer.Columns[3].Visible = false;
  EXPECT_FALSE(writer.IsMemoColumnExist());
  writer.Options |= OptionBit(soExportInvisibleFields);
  EXPECT_TRUE(writer.IsMemoColumnExist());
  writer.SetDataSet(nullptr);
  EXPECT_THROW(writer.BuildDefaultColumns(), ESMEInvalidPropertyException);
}

TEST(ExportFolders, CreateDirIfNotExistsMakesTheFileFolder) {
  const String root = Utf8ToString(testing::TempDir()) + u"expcore_dirs";
  // The file's folder is created with all its missing parents. A bare file name means the current
  // folder, so nothing is made.
  TRODirezaBaseComponent::CreateDirIfNotExists(root + u"/a/b/out.txt");
  EXPECT_TRUE(DirectoryExists(root + u"/a/b"));
  TRODirezaBaseComponent::CreateDirIfNotExists(u"out.txt");  // the current folder: nothing to make
  std::filesystem::remove_all(StringToUtf8(root));
}

}  // namespace

namespace {

TEST_F(ExportRunTest, HandlerFailingAtTheEndStillGivesEverythingBack) {
  writer.AnimatedStatus = false;
  writer.DataFormats.DecimalSeparator = u'.';
  // The handler throws on the final progress call, 3/3. The run still restores the settings,
  // enables the controls and destroys the source.
  writer.OnProgress = [](TSMECustomBaseComponent*, Integer cur, Integer max, bool&) {
    if (cur == max) throw Exception(u"handler");
  };
  EXPECT_THROW(writer.Execute(), Exception);
  EXPECT_EQ(FormatSettings, TFormatSettings::Slovene());
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(writer.SourceDataEngine(), nullptr);
}

}  // namespace

namespace fs = std::filesystem;

// The desktop's opener as the default shell runs it: a missing opener or
// one that fails is a failure; one that is still running (it runs the
// viewer itself, without a desktop) counts as started and is not waited for.
TEST(ExportShellTest, OpeningAFileAsksTheDesktopsOpener) {
  const fs::path bin = fs::temp_directory_path() / ("export_shell_" + std::to_string(::getpid()));
  fs::create_directories(bin);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH then holds only the temporary folder, so the opener is found there or not at all.
  setenv("PATH", bin.c_str(), 1);
  const auto opener = [&](const char* body) {
    const fs::path script = bin / "xdg-open";
    // Each call rewrites the script, replacing the previous opener's body.
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    // owner_all gives the owner execute permission, so the script can be run.
    fs::permissions(script, fs::perms::owner_all);
  };
  EXPECT_FALSE(ExportShell().OpenFile(u"/tmp/a.txt")) << "no opener";
  opener("exit 3");
  EXPECT_FALSE(ExportShell().OpenFile(u"/tmp/a.txt"));
  opener("exit 0");
  EXPECT_TRUE(ExportShell().OpenFile(u"/tmp/a.txt"));
  // The opener keeps running for 4 seconds. OpenFile must still report it as started, and the time
  // check bounds how long the call takes.
  opener("exec /bin/sleep 4");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ExportShell().OpenFile(u"/tmp/a.txt"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // PATH is restored by hand, so it runs only if the test gets this far; the EXPECT checks do not
  // stop it.
  setenv("PATH", savedPath.c_str(), 1);
  fs::remove_all(bin);
}
