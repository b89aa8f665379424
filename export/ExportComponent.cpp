/*
 * Runs an export. The base component holds formats, options, page and mail settings, the run
 * statistic and events. The derived component binds a dataset, grid or data engine and drives the
 * run. Execute calls InternalBeforeProcess and Prepare, then InternalAfterProcess whether or not
 * they threw. InternalBeforeProcess makes the row source, swaps in the export's number and date
 * separators, opens the progress window and fills default columns. InternalAfterProcess gives all
 * of that back, settles the result, tells the run's notes and performs the after-export action.
 * ForEachSourceRecord is the record loop for table targets; cancellation is read from the progress
 * window, or from boolAborted when there is no window.
 */
#include "export/ExportComponent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "export/DataLevels.h"
#include "export/ExportFiles.h"
#include "export/ExportGrid.h"
#include "export/ExportShell.h"
#include "export/ExportTargets.h"
#include "export/ExportText.h"
#include "export/writers/ByteOutput.h"
#include "export/RowSources.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

// The default KeyGenerator, which becomes the mail subject when none is set and is the value of
// the GENERATOR system variable.
String GeneratorVer = u"RODireza 4.99";

namespace {

// The folder of the running program with its trailing "/"; empty when it
// cannot be told.
String ProgramFolder() {
  // readlink writes no terminating zero; the returned length bounds the text instead. Where the
  // link cannot be read, the folder is empty and the default file name is bare.
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return String();
  return ExtractFilePath(Utf8ToString(std::string_view(path, static_cast<size_t>(length))));
}

// The number types whose zero value GetFieldStr blanks under BlankIfZero, alongside the date and
// time types it checks separately.
bool IsZeroNumberType(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TSMECustomBaseComponent

TSMECustomBaseComponent::TSMECustomBaseComponent(TComponent* owner)
    : TComponent(owner), TitleStatus(strExporting), KeyGenerator(GeneratorVer) {
  // Regional separators are loaded at construction; the boolean texts are then set to the built-in
  // true and false words.
  DataFormats.LoadRegionalSettings(FormatSettings);
  DataFormats.BooleanTrue = strTrue;
  DataFormats.BooleanFalse = strFalse;
}

TSMECustomBaseComponent::~TSMECustomBaseComponent() = default;

String TSMECustomBaseComponent::GetLanguageString(Integer id) {
  String text = ExportMessageText(id);
  // The handler receives the built-in text and may replace it.
  if (OnGetLanguageString) OnGetLanguageString(this, id, text);
  return text;
}

TByteOrderMark TSMECustomBaseComponent::ByteOrderMarkOf(TCharacterSet characterSet) {
  switch (characterSet) {
    // Only UTF-8 and Unicode (UTF-16 little-endian) get a byte order mark; every other character
    // set gets none.
    case csUTF8: return TByteOrderMark::Utf8;
    case csUnicode: return TByteOrderMark::Utf16LE;
    default: return TByteOrderMark::None;
  }
}

void TSMECustomBaseComponent::WriteBOMToStream(TStream* stream, TCharacterSet characterSet) {
  const std::span<const Byte> mark = ByteOrderMarkBytes(ByteOrderMarkOf(characterSet));
  // A null stream, or a character set without a mark, writes nothing.
  if (stream != nullptr && !mark.empty()) stream->WriteBuffer(mark.data(), static_cast<Int64>(mark.size()));
}

String TSMECustomBaseComponent::GetFieldStr(TField* field) {
  if (field == nullptr) return String();
  String result;
  // With soFieldMask, the field's display text is used, and booleans use the DataFormats texts,
  // with null shown as false.
  if (HasOption(Options, soFieldMask)) {
    if (field->DataType() == ftBoolean)
      result = !field->IsNull() && field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    else
      result = field->DisplayText();
  } else if (field->DataType() == ftBytes || field->DataType() == ftVarBytes) {
    // Raw bytes are no text: each target gets them as hexadecimal digits.
    if (!field->IsNull()) result = BytesToHex(field->AsBytes());
  } else if (field->DataType() == ftWideString) {
    result = field->AsWideString();
  } else if (const TFieldType type = field->DataType(); type == ftFloat || type == ftCurrency || type == ftExtended) {
    // The value as it is held: its fifteen-digit text may read back as
    // another number (0.1 + 0.2 as 0.3, the largest double past itself).
    // A field that holds a double is read once, as its own text reads it.
    double value = 0;
    // A field whose stored data is the size of a double is read raw through GetData. Any other
    // field is read through AsFloat, and when null it stays empty.
    if (field->DataSize() != sizeof value) {
      if (!field->IsNull()) result = ExactFloatToStr(field->AsFloat(), FormatSettings);
    } else if (field->GetData(&value)) {
      result = ExactFloatToStr(value, FormatSettings);
    }
  } else if ((field->DataType() == ftTime || field->DataType() == ftDateTime) && !field->IsNull()) {
    result = field->AsString();
    AppendMillisecondsIfAny(result, field->AsDateTime(), FormatSettings.DecimalSeparator);
  } else {
    result = field->AsString();
  }
  if (BlankIfZero) {
    const TFieldType type = field->DataType();
    if (IsZeroNumberType(type) || type == ftDate || type == ftTime || type == ftDateTime) {
      // Example: an integer 0, a date holding 0 or a null number all become empty. A null text
      // field also becomes empty, but a text "0" is kept.
      if (field->IsNull() || field->AsFloat() == 0) result.clear();
    } else if (field->IsNull()) {
      result.clear();
    }
  }
  return result;
}

TCellType TSMECustomBaseComponent::GetFieldType(TField* field, bool blankIfZero) const {
  // A missing field is written as text.
  if (field == nullptr) return ctString;
  return GetValueType(field->DataType(), field->AsVariant(), blankIfZero);
}

Variant TSMECustomBaseComponent::GetSysValue(StringView name) const {
  if (SameText(name, u"ROWNO")) {
    // Example: with 2 header lines, a title row and the blank row after captions, CurrentRow 4
    // gives 4 + 1 - 2 - 1 - 1 = 1.
    Integer row = Statistic.CurrentRow + 1 - static_cast<Integer>(Header.size());
    if (AddTitle) {
      --row;
      if (HasOption(Options, soBlankRowAfterCaptions)) --row;
    }
    return Variant(row);
  }
  if (SameText(name, u"COLNO")) return Variant(Statistic.CurrentCol);
  if (SameText(name, u"COUNT")) return Variant(Statistic.TotalCount);
  if (SameText(name, u"ERRCOUNT")) return Variant(Statistic.TotalErrors);
  if (SameText(name, u"GENERATOR")) return Variant(KeyGenerator);
  return Variant::Null();
}

void TSMECustomBaseComponent::AssignStyle(Integer row, TColor& color) const {
  if (ExportStyle.Style() == esNormal) return;
  // C++ remainder keeps the sign, so -1 is also tested. Rows 3 and -3 take OddColor, while 0 and 2
  // take EvenColor.
  color = row % 2 == 1 || row % 2 == -1 ? ExportStyle.OddColor : ExportStyle.EvenColor;
}

String TSMECustomBaseComponent::AddZeros(const String& value, Integer length, bool leading) {
  if (length <= static_cast<Integer>(value.size())) return value;
  // Example: "42" to length 5 gives "00042" when leading and "42000" otherwise. A value already at
  // least that long is returned unchanged.
  const String zeros(static_cast<size_t>(length) - value.size(), u'0');
  return leading ? zeros + value : value + zeros;
}

Integer TSMECustomBaseComponent::GetTitleRowCount() const {
  // Example: 2 header lines, with a title row and a blank row after captions, give 2 + 1 + 1 + 1 =
  // 5.
  Integer count = static_cast<Integer>(Header.size()) + 1;
  if (AddTitle) {
    ++count;
    if (HasOption(Options, soBlankRowAfterCaptions)) ++count;
  }
  return count;
}

Integer TSMECustomBaseComponent::SendMail(const String& fileName, const String& body) {
  TExportMail mail;
  mail.Subject = SendTo.EMailSubject.empty() ? KeyGenerator : SendTo.EMailSubject;
  // A non-empty body goes into the note after the configured body, and no file is attached.
  // Otherwise, the file is attached.
  if (!body.empty()) {
    mail.Note = SendTo.EMailBody + u"\r\n" + body;
  } else {
    mail.Note = SendTo.EMailBody;
    mail.Attachment = fileName;
  }
  mail.Recipients = MailRecipients(SendTo);
  // The mail dialog opens when it is asked for, or when there is no recipient to send to.
  mail.ShowDialog = SendTo.EMailOpenBeforeSend || SendTo.EMailRecipient.empty();
  const Integer result = ExportShell().SendMail(mail);
  if (result != 0 && HasOption(Options, soShowMessage))
    ShowExportMessage(strMailError + IntToStr(result) + u")", emkError);
  return result;
}

String TSMECustomBaseComponent::GetDefExt(TTableTypeExport tableType) { return ExportTarget(tableType).Extension; }

void TSMECustomBaseComponent::Assign(const TComponent* source) {
  auto* from = dynamic_cast<const TSMECustomBaseComponent*>(source);
  if (from == nullptr) {
    // A null source is named "nil" in the conversion error; any source outside this class
    // hierarchy raises that error.
    const String sourceName = source != nullptr ? StrFromAscii(source->ClassName()) : String(u"nil");
    throw EConvertError(Format(RtlMessages::SAssignError, {sourceName, StrFromAscii(ClassName())}));
  }
  if (from == this) return;
  Header = from->Header;
  Footer = from->Footer;
  RowsPerFile = from->RowsPerFile;
  SetTableType(from->TableType());
  AnimatedStatus = from->AnimatedStatus;
  DataFormats.Assign(from->DataFormats);
  KeyGenerator = from->KeyGenerator;
  SelectedRecord = from->SelectedRecord;
  BlankIfZero = from->BlankIfZero;
  Options = from->Options;
  RightToLeft = from->RightToLeft;
  SendTo.Assign(from->SendTo);
  // Of the statistic, only the totals, the update step and the result are copied; the current row
  // and column are not.
  Statistic.TotalCount = from->Statistic.TotalCount;
  Statistic.TotalErrors = from->Statistic.TotalErrors;
  Statistic.UpdateStep = from->Statistic.UpdateStep;
  Statistic.Result = from->Statistic.Result;
  TitleStatus = from->TitleStatus;
  OnGetLanguageString = from->OnGetLanguageString;
  OnBeforeRecord = from->OnBeforeRecord;
  OnAfterRecord = from->OnAfterRecord;
  OnBeforeExecute = from->OnBeforeExecute;
  OnAfterExecute = from->OnAfterExecute;
  OnGetFileName = from->OnGetFileName;
  OnProgress = from->OnProgress;
  OnGetRowHeight = from->OnGetRowHeight;
  OnGetCellParams = from->OnGetCellParams;
  AddTitle = from->AddTitle;
  CharacterSet = from->CharacterSet;
  ExportStyle.Assign(from->ExportStyle);
  TableName = from->TableName;
  TextQualifier = from->TextQualifier;
  Separator = from->Separator;
  RecordSeparator = from->RecordSeparator;
  Fixed = from->Fixed;
  AutoFitColumns = from->AutoFitColumns;
  PageSetup.Assign(from->PageSetup);
}

// ---------------------------------------------------------------------------
// TRODirezaBaseComponent

TRODirezaBaseComponent::TRODirezaBaseComponent(TComponent* owner)
    : TSMECustomBaseComponent(owner),
      Columns(this),
      Groupings(this),
      Bands(this),
      FDetailSources(std::make_unique<TSMEDataLevels>(this)) {
  // The default file lies in the program's folder, with the extension of the target chosen at
  // construction.
  FileName = ProgramFolder() + u"RODireza" + Extension();
}

TRODirezaBaseComponent::~TRODirezaBaseComponent() {
  // The replaced-character pointer is cleared only when it still points into this component, so it
  // never outlives the statistic.
  if (tReplacedCharacters == &Statistic.ReplacedCharacters) tReplacedCharacters = nullptr;
}

void TRODirezaBaseComponent::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  // The old dataset keeps its free notification when it is the same component as the data engine,
  // which still needs it.
  if (FDataSet != nullptr && static_cast<TComponent*>(FDataSet) != FDataEngine) RemoveFreeNotification(FDataSet);
  FDataSet = value;
  // Registered so that Notification clears the pointer when the dataset is removed.
  FreeNotification(value);
}

void TRODirezaBaseComponent::SetDataEngine(TSMECustomDataEngine* value) {
  if (value == FDataEngine) return;
  if (FDataEngine != nullptr && static_cast<TComponent*>(FDataEngine) != FDataSet) RemoveFreeNotification(FDataEngine);
  FDataEngine = value;
  FreeNotification(value);
}

void TRODirezaBaseComponent::Notification(TComponent* component, bool removing) {
  TSMECustomBaseComponent::Notification(component, removing);
  if (!removing) return;
  // Both checks run, so a component serving as both dataset and data engine clears both pointers.
  if (component == FDataSet) FDataSet = nullptr;
  if (component == FDataEngine) FDataEngine = nullptr;
}

void TRODirezaBaseComponent::SetSpecificationDir(const String& value) {
  FSpecificationDir = Trim(value);
  // Example: " /tmp/spec " becomes "/tmp/spec/"; an empty value stays empty.
  if (!FSpecificationDir.empty() && FSpecificationDir.back() != u'/') FSpecificationDir += u'/';
}

void TRODirezaBaseComponent::SetTableType(TTableTypeExport value) {
  // The file name is changed to suit the new target before the base records that target; teADO
  // leaves the name as it is.
  if (!FileName.empty() && value != teADO) FileName = FileNameForTarget(FileName, value);
  TSMECustomBaseComponent::SetTableType(value);
}

void TRODirezaBaseComponent::Assign(const TComponent* source) {
  // The base Assign raises for a source of another class before anything here is copied. A
  // base-only source copies only the base settings.
  TSMECustomBaseComponent::Assign(source);
  auto* from = dynamic_cast<const TRODirezaBaseComponent*>(source);
  if (from == nullptr || from == this) return;
  ActionAfterExport = from->ActionAfterExport;
  FileName = from->FileName;
  Columns.Assign(from->Columns);
  Bands.Assign(from->Bands);
  SetDBGrid(from->DBGrid());
  SetDataSet(from->DataSet());
  SetDataEngine(from->DataEngine());
  ColumnSource = from->ColumnSource;
  SelectedRecord = from->SelectedRecord;
  OnGetNextSelected = from->OnGetNextSelected;
  OnGetSelectedCount = from->OnGetSelectedCount;
  OnBeforeLoadSpecification = from->OnBeforeLoadSpecification;
  OnAfterLoadSpecification = from->OnAfterLoadSpecification;
  OnBeforeSaveSpecification = from->OnBeforeSaveSpecification;
  OnAfterSaveSpecification = from->OnAfterSaveSpecification;
  Layout = from->Layout;
  ExportIfEmpty = from->ExportIfEmpty;
}

TDataSet* TRODirezaBaseComponent::GetDS() const {
  // The row source of a running export wins, then the dataset setting, then the grid's dataset.
  if (auto* dbSource = dynamic_cast<TSMECustomDBDataEngine*>(FSourceDataEngine)) return dbSource->GetDataset();
  if (ColumnSource == csDataSet) return FDataSet;
  return FDBGrid != nullptr ? FDBGrid->GridDataSet() : nullptr;
}

bool TRODirezaBaseComponent::IsMemoColumnExist() const {
  // Invisible memo columns count only when invisible fields are exported.
  const bool all = HasOption(Options, soExportInvisibleFields);
  for (const auto& column : Columns)
    if ((all || column->Visible) && column->DataType == ctMEMO) return true;
  return false;
}

bool TRODirezaBaseComponent::DetailExists() const { return !FDetailSources->Empty(); }

void TRODirezaBaseComponent::CreateDirIfNotExists(const String& fileName) {
  const String folder = ExtractFilePath(fileName);
  // Missing parent folders are created too; a bare file name creates nothing.
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
}

void TRODirezaBaseComponent::CreateSourceDataEngine() {
  // The main source sits at level 0 and takes the selected-records setting; detail levels use
  // level 1.
  FSourceDataEngine = CreateRowSource(ColumnSource, FDataSet, FDBGrid, FDataEngine,
                                      GetLanguageString(midPropertyError), FOwnedDataEngine);
  FSourceDataEngine->FSelectedRecords = SelectedRecord;
  FSourceDataEngine->FLevel = 0;
  // Columns bind their fields again against this source.
  Columns.ClearFields();
}

void TRODirezaBaseComponent::DestroySourceDataEngine() {
  FOwnedDataEngine.reset();
  FSourceDataEngine = nullptr;
}

void TRODirezaBaseComponent::BuildDefaultColumns() {
  CreateSourceDataEngine();
  try {
    // The temporary source is freed whether filling succeeds or throws.
    FSourceDataEngine->FillColumns(Columns, Bands, RightToLeft);
  } catch (...) {
    DestroySourceDataEngine();
    throw;
  }
  DestroySourceDataEngine();
}

// ---------------------------------------------------------------------------
// The run

void TRODirezaBaseComponent::Execute() {
  std::exception_ptr failure;
  try {
    InternalBeforeProcess();
    Prepare();
  } catch (...) {
    // Any exception from preparing or writing marks the run failed before cleanup, so
    // InternalAfterProcess keeps the failed result.
    Statistic.Result = erFailed;
    // Whatever stopped the run, the files it writes are replaced only at its
    // end, and a database's rows only committed then: until a split's first
    // part is done, nothing of the user's has changed.
    Statistic.NothingWritten = Statistic.SplitFiles.size() < 2;
    if (AnimatedStatus) DestroyProgressDlg();
    // A run that failed is told under the error sign, not as news.
    if (HasOption(Options, soShowMessage)) {
      // The shown error includes the names of any split parts kept, and the exception is not
      // rethrown.
      String text = GetLanguageString(midExportError) + u": " + ExceptionMessage(std::current_exception());
      if (const String kept = KeptSplitFilesNote(); !kept.empty()) text += u"\n" + kept;
      ShowExportMessage(text, emkError);
    }
    else
      failure = std::current_exception();
  }
  // On success, exceptions from InternalAfterProcess reach the caller.
  if (!failure) return InternalAfterProcess();
  // The caller learns why the run failed, not what went wrong while it was
  // being cleaned up.
  try {
    InternalAfterProcess();
  } catch (...) {
  }
  std::rethrow_exception(failure);
}

void TRODirezaBaseComponent::ReplaceFormatSettings() {
  // The five global separators are saved before being overwritten with the export's own;
  // RestoreFormatSettings puts them back once.
  FSavedFormats = std::make_unique<TSavedFormats>(
      TSavedFormats{FormatSettings.DecimalSeparator, FormatSettings.DateSeparator, FormatSettings.TimeSeparator,
                    FormatSettings.ThousandSeparator, FormatSettings.CurrencyString});
  FormatSettings.DecimalSeparator = DataFormats.DecimalSeparator;
  FormatSettings.DateSeparator = DataFormats.DateSeparator;
  FormatSettings.TimeSeparator = DataFormats.TimeSeparator;
  FormatSettings.ThousandSeparator = DataFormats.ThousandSeparator;
  FormatSettings.CurrencyString = DataFormats.CurrencyString;
}

void TRODirezaBaseComponent::RestoreFormatSettings() {
  // Nothing is saved when the formats were never replaced, so a second restore does nothing.
  if (!FSavedFormats) return;
  FormatSettings.DecimalSeparator = FSavedFormats->DecimalSeparator;
  FormatSettings.DateSeparator = FSavedFormats->DateSeparator;
  FormatSettings.TimeSeparator = FSavedFormats->TimeSeparator;
  FormatSettings.ThousandSeparator = FSavedFormats->ThousandSeparator;
  FormatSettings.CurrencyString = FSavedFormats->CurrencyString;
  FSavedFormats.reset();
}

void TRODirezaBaseComponent::InternalBeforeProcess() {
  Statistic.Result = erInProgress;
  Statistic.CurrentRow = 0;
  Statistic.CurrentCol = 0;
  // Assigning to the base part resets only the TSMERunCounts counters and leaves the rest of the
  // statistic as set above.
  static_cast<TSMERunCounts&>(Statistic) = TSMERunCounts();
  // From here on, character replacements are counted into this run's statistic, until
  // InternalAfterProcess clears the pointer.
  tReplacedCharacters = &Statistic.ReplacedCharacters;
  Statistic.CurrentRowHeight = 0;
  // The handler runs before the source is made, so source settings it changes take effect.
  if (OnBeforeExecute) OnBeforeExecute(this);

  CreateSourceDataEngine();
  intRecordCount = FSourceDataEngine->RecordCount();
  Statistic.CurrentDataLevel = FSourceDataEngine->FLevel;

  // Regional settings are reloaded before the swap, so the saved values are the live ones.
  if (DataFormats.UseRegionalSettings) DataFormats.LoadRegionalSettings(FormatSettings);
  ReplaceFormatSettings();

  if (HasOption(Options, soDisableControls)) {
    FSourceDataEngine->DisableControls();
    FControlsDisabled = true;
  }
  if (HasOption(Options, soWaitCursor) && ExportDisplay().SetBusyCursor) {
    ExportDisplay().SetBusyCursor(true);
    FBusyCursor = true;
  }
  boolAborted = false;

  if (AnimatedStatus) {
    // A negative record count is clamped to 0 for the progress bar's maximum.
    if (intRecordCount < 0) intRecordCount = 0;
    CreateProgressDlg(KeyGenerator, TitleStatus, GetLanguageString(midBtnCancel), 0, intRecordCount, 0);
  }

  // An empty column list is filled from the source for this run only; InternalAfterProcess clears
  // it again.
  FIsCustomColumns = !Columns.Empty();
  if (!FIsCustomColumns) FSourceDataEngine->FillColumns(Columns, Bands, RightToLeft);
  // A column that keeps no type of its own writes its field as a run's own
  // column would.
  for (const auto& column : Columns)
    if (column->TypeFromField && column->ColumnKind == ckField)
      if (const TField* field = FSourceDataEngine->FindFieldByColumn(column.get())) TakeFieldType(*column, *field);

  Statistic.TotalCount = 0;
  const bool all = HasOption(Options, soExportInvisibleFields);
  // Example: 5 columns with 2 invisible give 3, or 5 when invisible fields are exported.
  FLastExportColumnIndex = 0;
  for (const auto& column : Columns)
    if (all || column->Visible) ++FLastExportColumnIndex;

  // A name without an extension gets the target's extension.
  if (!HasFileExtension(FileName)) FileName += NewFileExtension(TableType());
}

void TRODirezaBaseComponent::InternalAfterProcess() {
  // Whatever fails on the way, the process settings, the controls and the
  // row source are given back.
  struct Finally {
    TRODirezaBaseComponent& self;
    // Runs as the block ends, even when an exception leaves it, before OnAfterExecute.
    ~Finally() {
      // Nothing counts into this run's statistic once it is over.
      if (tReplacedCharacters == &self.Statistic.ReplacedCharacters) tReplacedCharacters = nullptr;
      self.RestoreFormatSettings();
      // Controls are enabled again only when this run disabled them and the source still exists.
      if (self.FControlsDisabled && self.FSourceDataEngine != nullptr) self.FSourceDataEngine->EnableControls();
      self.FControlsDisabled = false;
      self.DestroySourceDataEngine();
    }
  };
  {
    Finally restore{*this};
    if (!FIsCustomColumns) {
      Columns.Clear();
      Bands.Clear();
      FIsCustomColumns = true;
    }
    String headline;
    // A failed result stays failed. Otherwise, the run is canceled if the progress was canceled,
    // and completed if not.
    if (Statistic.Result != erFailed) {
      if (ProgressCanceled()) {
        Statistic.Result = erCanceled;
        headline = GetLanguageString(midExportCanceled);
      } else {
        Statistic.Result = erCompleted;
        headline = CompletedText();
      }
    }
    // Copies that are gone are forgotten before the notes name them.
    ForgetRetiredCopies();
    const TRunNotes notes = RunNotes();
    const String closing = notes.Text(headline, u" ");
    // The last progress report gives the record count as both position and total.
    if (OnProgress) OnProgress(this, intRecordCount, intRecordCount, IsAborted);
    if (FBusyCursor) {
      FBusyCursor = false;
      if (ExportDisplay().SetBusyCursor) ExportDisplay().SetBusyCursor(false);
    }
    bool told = false;
    if (AnimatedStatus) {
      if (frmZAZProcess) {
        // The closing text shows whatever the bar's last step was; a
        // canceled run's bar stays where the run stopped.
        const Integer shown = Statistic.Result == erCanceled ? frmZAZProcess->Position() : intRecordCount;
        frmZAZProcess->Redraw(
            closing + u" (" + IntToStr(shown) + u"/" + IntToStr(frmZAZProcess->Maximum()) + u")", shown);
        frmZAZProcess->StopAnimation();
        // A run with something to tell stays on screen until the user has
        // read it; only a run with nothing to tell may close by itself. A
        // canceled run always tells: a stray Return or the close box stops
        // it, and a window that vanished with it would leave the user
        // believing the file was written.
        if (Statistic.Result == erCanceled || !notes.MayCloseByItself(HasOption(Options, soAutoCloseStatistic)))
          frmZAZProcess->WaitForClose(strBtnOk);
        told = true;
      }
      DestroyProgressDlg();
    }
    // Notes that no window showed go to a message box.
    if (HasOption(Options, soShowMessage) && !closing.empty() && (!AnimatedStatus || (!notes.Empty() && !told)))
      ShowExportMessage(closing, emkInformation);
    // A canceled run also performs its after-export action; only a failed run skips it.
    if (Statistic.Result != erFailed) AfterExport();
  }
  if (OnAfterExecute) OnAfterExecute(this);
}

TRunNotes TRODirezaBaseComponent::RunNotes() const {
  TRunNotes notes;
  // What the file does not hold as it was is told of a run that wrote it
  // to the end.
  if (Statistic.Result == erCompleted) {
    // Each count adds a note only through TRunNotes::Count, with its text.
    notes.Count(Statistic.OmittedColumns, strColumnsOmitted, FColumnLimit);
    notes.Count(Statistic.ReplacedCharacters,
                CharacterSet == csEBCDIC ? strCharactersReplacedEbcdic : strCharactersReplaced);
    notes.Count(Statistic.CutNumbers, CutNumbersText());
    notes.Count(Statistic.CutValues, strValuesCut);
    notes.Count(Statistic.OmittedPictures, strPicturesOmitted);
    notes.Count(Statistic.OmittedBlobs, strBlobsOmitted);
    notes.Count(Statistic.NotNumbers, strNotNumbersMissing);
    notes.Count(Statistic.ClippedTexts, strTextsClipped);
    notes.Count(Statistic.DroppedTimes, strTimesDropped);
    AddWriterNotes(notes);
  }
  // A run split into several files names them: the user typed one name.
  if (Statistic.Result == erCompleted && Statistic.SplitFiles.size() > 1)
    notes.Add(Format(strSplitFilesWritten,
                     {static_cast<Integer>(Statistic.SplitFiles.size()), FileNameList(Statistic.SplitFiles, u", ")}));
  else if (const String kept = KeptSplitFilesNote(); !kept.empty())
    notes.Add(kept);
  // The copies earlier saves left are told whatever became of this run.
  for (const String& copy : Statistic.KeptCopies) notes.Add(copy);
  return notes;
}

String TRODirezaBaseComponent::KeptSplitFilesNote() const {
  // The part being written when the run stopped is dropped; those before it
  // were finished and committed, and the user would not look for them.
  if (Statistic.Result == erCompleted || Statistic.SplitFiles.size() < 2) return {};
  // Example: a failed run with split files a, b, c keeps a and b and reports "2" with "a, b"; the
  // last part is left out.
  const std::vector<String> kept(Statistic.SplitFiles.begin(), Statistic.SplitFiles.end() - 1);
  return Format(strSplitFilesKept, {static_cast<Integer>(kept.size()), FileNameList(kept, u", ")});
}

void TRODirezaBaseComponent::ForgetRetiredCopies() {
  // A run that wrote a file whole again removed the copies killed saves had
  // kept of it: a note never names a copy that is gone.
  std::vector<String> notes, files;
  for (size_t i = 0; i < Statistic.KeptCopies.size(); ++i) {
    // KeptCopyFiles can be shorter than KeptCopies; a note without a file name is always kept.
    const String copy = i < Statistic.KeptCopyFiles.size() ? Statistic.KeptCopyFiles[i] : String();
    struct stat st;
    // A note whose copy file no longer exists is dropped, together with its file name.
    if (!copy.empty() && ::lstat(FileNameToNative(copy).c_str(), &st) != 0) continue;
    notes.push_back(Statistic.KeptCopies[i]);
    files.push_back(copy);
  }
  Statistic.KeptCopies = std::move(notes);
  Statistic.KeptCopyFiles = std::move(files);
}

void TRODirezaBaseComponent::NoteKeptCopies(const String& fileName) {
  for (const TSafeFileWriter::TKeptCopy& copy : TSafeFileWriter::InterruptedSaveCopies(fileName)) {
    const String note = TSafeFileWriter::KeptCopyNote(fileName, copy);
    // A note already recorded is skipped, so repeated saves of one file do not repeat it.
    if (std::find(Statistic.KeptCopies.begin(), Statistic.KeptCopies.end(), note) != Statistic.KeptCopies.end())
      continue;
    // The file list is padded to the note count first, so each note and its file share an index.
    Statistic.KeptCopyFiles.resize(Statistic.KeptCopies.size());
    Statistic.KeptCopies.push_back(note);
    Statistic.KeptCopyFiles.push_back(copy.FileName);
  }
}

std::vector<String> TRODirezaBaseComponent::FilesToReplace() {
  // A target that writes one file, which it replaces: the name the run
  // gives it.
  if (ExportTarget(TableType()).Can(tcNoFile)) return {};
  String name = FileName;
  if (!name.empty() && !HasFileExtension(name)) name += GetDefExt(TableType());
  // A name that does not exist yet replaces nothing.
  if (name.empty() || !FileExists(name)) return {};
  // A merging target adds to the existing file rather than replacing it.
  if (HasOption(Options, soMergeData) && ExportTarget(TableType()).Can(tcMerge)) return {};
  return {name};
}

String FileNameList(const std::vector<String>& names, StringView separator) {
  // Enough names to see what they are; a split into hundreds of files is
  // told by its count.
  constexpr size_t kShown = 10;
  String list;
  // Example: 12 names show the first 10, then the separator and the more-files text with 2.
  for (size_t i = 0; i < names.size() && i < kShown; ++i) {
    if (i > 0) list += separator;
    list += names[i];
  }
  if (names.size() > kShown)
    list += String(separator) + Format(strMoreFiles, {static_cast<Integer>(names.size() - kShown)});
  return list;
}

void TRODirezaBaseComponent::AfterExport() {
  // The file is written whatever the viewer does; the user is told when
  // none could show it, instead of waiting for a window that never comes.
  if (ActionAfterExport == aeOpenView && !ExportShell().OpenFile(FileName))
    ShowExportMessage(Format(strViewerNotStarted, {FileName}), emkError);
  // For a mail, the file goes as an attachment.
  if (ActionAfterExport == aeEMail) SendMail(FileName, String());
}

// Numbers are cut where a file's field is narrower than they are.
const char16_t* TRODirezaBaseComponent::CutNumbersText() const { return strNumbersCut; }

// The language text gets the file name put into it.
String TRODirezaBaseComponent::CompletedText() { return Format(GetLanguageString(midFileGenerated), {FileName}); }

// ---------------------------------------------------------------------------
// Progress

bool TRODirezaBaseComponent::CreateProgressDlg(const String& caption, const String& status,
                                               const String& buttonCaption, Integer minimum, Integer maximum,
                                               Integer position) {
  // Any earlier window is closed first. A display without a window factory returns false with no
  // message.
  DestroyProgressDlg();
  const TExportDisplay& display = ExportDisplay();
  if (!display.CreateProgressWindow) return false;
  try {
    frmZAZProcess = display.CreateProgressWindow();
    if (frmZAZProcess) frmZAZProcess->Show(caption, status, buttonCaption, minimum, maximum, position);
  } catch (...) {
    // A factory that throws counts as one that made no window, which brings the load error below.
    frmZAZProcess.reset();
  }
  if (!frmZAZProcess) ShowExportMessage(strLoadError, emkError);
  return frmZAZProcess != nullptr;
}

bool TRODirezaBaseComponent::UpdateProgressDlg(const String& text, Integer value) {
  const Integer step = Statistic.UpdateStep;
  // Between UpdateStep steps, nothing is drawn but true is still returned. Once the run is
  // completed, every value is drawn.
  if (Statistic.Result != erCompleted && step > 0 && value % step != 0) return true;
  if (!frmZAZProcess) return false;
  const Integer maximum = frmZAZProcess->Maximum();
  const double distance = std::abs(static_cast<double>(frmZAZProcess->Position()) - value);
  // Example: with maximum 500, a bar at 10 redraws for 16 (distance 6 > 5) but not for 14, and
  // always redraws for 499.
  if (distance > maximum / 100.0 || value + 1 == maximum)
    frmZAZProcess->Redraw(text + u" (" + IntToStr(value) + u"/" + IntToStr(maximum) + u")", value);
  return true;
}

void TRODirezaBaseComponent::DestroyProgressDlg() {
  frmZAZProcess.reset();
}

bool TRODirezaBaseComponent::ProgressCanceled() const {
  // With a window, its cancel button decides; otherwise the flag set by SetProgressCanceled
  // decides.
  return frmZAZProcess ? frmZAZProcess->CancelPressed() : boolAborted;
}

void TRODirezaBaseComponent::SetProgressCanceled(bool value) {
  if (frmZAZProcess)
    frmZAZProcess->SetCancelPressed(value);
  else
    boolAborted = value;
}

// The record loop of the table targets; the file targets' loop, which also
// splits files, is TRODirezaToCellFile's (writers/CellFileWriter.cpp).
void TRODirezaBaseComponent::ForEachSourceRecord(TSMECustomDataEngine& source,
                                                 const std::function<void(Integer written)>& writeRecord) {
  source.DisableControls();
  source.SavePosition();
  source.First();
  // Counters restart at the first record whatever InternalBeforeProcess set.
  Statistic.TotalCount = 0;
  Statistic.CurrentRow = 0;
  Statistic.CurrentSection = esData;
  Integer written = 0;
  while (!ProgressCanceled() && !source.Eof()) {
    if (AnimatedStatus) UpdateProgressDlg(TitleStatus, written);
    bool accept = true;
    // A record the handler refuses is not written or counted as written, but CurrentRow still
    // advances.
    if (OnBeforeRecord) OnBeforeRecord(this, accept);
    if (accept) {
      bool abort = false;
      if (OnProgress) OnProgress(this, written, source.RecordCount(), abort);
      // Aborting from OnProgress stops before the record is written and before the source moves
      // on.
      if (abort) {
        SetProgressCanceled(true);
        break;
      }
      ++written;
      Statistic.TotalCount = written;
      // The source is checked before the write and again before Next.
      source.CheckUndisturbed();
      writeRecord(written);
    }
    source.CheckUndisturbed();
    source.Next();
    ++Statistic.CurrentRow;
    bool abort = false;
    if (OnAfterRecord) OnAfterRecord(this, abort);
    // Aborting from OnAfterRecord stops after the current record has been written.
    if (abort) SetProgressCanceled(true);
  }
  // The source returns to the position saved before the loop, and its controls are enabled again.
  source.RestorePosition();
  source.EnableControls();
}
