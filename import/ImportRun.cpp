// The run of an import: Execute checks the settings, asks for parameters,
// opens the source and drives Prepare, the row loop that converts each
// source row and appends, updates or deletes a destination record (or, in
// SQL mode, writes the statement that would). Errors of single rows are
// counted and reported through OnErrorEvent; the run's own failure becomes
// the statistic's Result and a message.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/ExpressionHelpers.h"
#include "import/ImportComponent.h"
#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/MappingLines.h"
#include "import/ValueConversion.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "table/MemDataSet.h"
#include "table/MemFieldWriter.h"

using namespace SMI;

namespace {

// The row's action by its mode and whether its key was found.
TSMIAction ActionFor(TImportMode mode, bool found) {
  switch (mode) {
    case imAppend:
    case imCopy: return iaAdd;
    case imUpdate: return found ? iaUpdate : iaUnknown;
    case imAppendUpdate: return found ? iaUpdate : iaAdd;
    case imDelete: return found ? iaDelete : iaUnknown;
    case imAppendNewOnly: return found ? iaUnknown : iaAdd;
  }
  return iaUnknown;
}

// A mapping source as the run keeps it: trimmed, and cut to 10 characters
// for sources that only know short names.
Variant EntrySource(const String& source, bool truncated) {
  String text = Trim(source);
  if (truncated && text.size() > 10) text.resize(10);
  return Variant(text);
}

// A value as a report line shows it: a long one by its start.
String ShownText(StringView text) {
  constexpr size_t Shown = 60;
  return text.size() > Shown ? String(text.substr(0, Shown)) + u"..." : String(text);
}

// Why a field refused a value, in the run's words where the platform's
// would quote it by the process's formats or name neither value nor
// column: for a text the field could not read as its kind, what the text
// is not; for a number too large or small for the field, that it is out of
// the field's range. Any other refusal (a text's length, a handler's) in
// its own words.
String RefusalReason(const Exception& error, const TField& field, const TSMIDataFormats& formats,
                     const Variant& value) {
  if (RefusedForSize(error, field, value)) return OutOfRangeText(field);
  if (dynamic_cast<const EVariantTypeCastError*>(&error) == nullptr && dynamic_cast<const EConvertError*>(&error) == nullptr)
    return error.Message();
  const String kind = RefusalKindText(field.DataType(), formats);
  return kind.empty() ? error.Message() : kind;
}

// Clears the running flag however Execute ends.
class TRunningGuard {
 public:
  explicit TRunningGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TRunningGuard() { FFlag = false; }
  TRunningGuard(const TRunningGuard&) = delete;
  TRunningGuard& operator=(const TRunningGuard&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

bool TRADerevuBaseComponent::IsKeyedMode(TImportMode mode) const {
  return mode == imUpdate || mode == imAppendUpdate || mode == imDelete || mode == imAppendNewOnly;
}

bool TRADerevuBaseComponent::KeyedModeOrRowMode() const {
  return IsKeyedMode(FMode) || static_cast<bool>(OnGetRowMode);
}

TImportCounters TRADerevuBaseComponent::Counters() const {
  return {FStatistic.TotalImported, FStatistic.TotalErrors,  FStatistic.TotalAdded,
          FStatistic.TotalDeleted,  FStatistic.TotalUpdated, FStatistic.TotalSkipped};
}

bool TRADerevuBaseComponent::Execute() {
  // A second run from inside an event of this one would reset the
  // statistic and the mappings under the running loop.
  if (FRunning) return false;
  FStatistic.Result = irUnknown;
  if (OnBeforeExecute) OnBeforeExecute(this);
  String missing;
  if (NotDefined(missing)) throw ESMIInvalidPropertyException(Format(strPropertyError, {missing}));
  if (FDatasetKeys.empty() && IsKeyedMode(FMode))
    throw ESMIInvalidPropertyException(Format(strPropertyError, {String(u"DatasetKeys")}));

  TRunningGuard running(FRunning);
  if (!AskParameters()) return false;
  // A source that cannot be read raises its failure to the caller; memory
  // it could not get is one of them, with the import's own message.
  try {
    BeforeImport();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(strEOutOfMemory);
  }

  const TImportDisplay& display = ImportDisplay();
  const bool waitCursor = HasOption(soWaitCursor) && static_cast<bool>(display.SetBusyCursor);
  if (waitCursor) display.SetBusyCursor(true);
  bool temporaryMappings = false;
  String message;
  try {
    if (FAnimatedStatus) {
      TImportProgressLayout layout;
      layout.Caption = strImporting;
      layout.Status = FTitleStatus;
      layout.ShowCounters = HasOption(soExtendedStatistic);
      layout.Animate = HasOption(soUseAnimatedControl);
      layout.CancelCaption = strBtnCancel;
      const String captions[6] = {strProcessed, strErrors, strAdded, strUpdated, strDeleted, strSkipped};
      std::copy(std::begin(captions), std::end(captions), layout.CounterCaptions);
      CreateProgressDlg(layout);
    }
    if (FMappings.Count() == 0) {
      FColumns.Clear();
      DetectAutoMapping();
      if (OnCreateStructure) OnCreateStructure(this, FColumns);
      if (FMappings.Count() == 0) {
        Columns2Mapping();
        temporaryMappings = true;
        // Without a column of a field's name every row would go in empty.
        if (!MapsAnyColumn()) throw Exception(NoColumnMatchedText());
      }
    }
    // Mappings that give no field a source would add every row empty (in
    // Copy mode after the table's rows went): refused before anything is
    // touched, as the wizard's pages refuse them.
    if (!MapsAnyColumn()) throw Exception(strMappingsNotDefined);
    Prepare();
    if (temporaryMappings) FMappings.Clear();
    if (ProgressCanceled() || Abort) {
      // The rows taken before the cancel stay in the table: the user is
      // told how many, so that leaving without saving is a choice made
      // knowingly.
      const Int64 added = FStatistic.TotalAdded;
      message = strImportCanceled + u"\r\n" +
                Format(CountedForm(TTextLanguage::English, strCanceledRowsKept, added), {added});
      FStatistic.Result = irCanceled;
    } else {
      // Rows were lost: the run must not read as a plain success.
      FStatistic.Result = FStatistic.TotalErrors > 0 ? irFailed : irExecuted;
      FEndedWithRefusals = FStatistic.TotalErrors > 0;
      message = RunReport();
    }
  } catch (const Exception& error) {
    if (temporaryMappings) FMappings.Clear();
    const bool memory = dynamic_cast<const EOutOfMemory*>(&error) != nullptr;
    message = strImportError + u"\r\n" + (memory ? String(strEOutOfMemory) : error.Message()) + RowsKeptText();
    FStatistic.Result = irFailed;
  } catch (const std::bad_alloc&) {
    // Memory the source or the table could not get ends the run with the
    // import's own message, like every other failure, not as a bare C++
    // exception; what the run held is freed by then.
    if (temporaryMappings) FMappings.Clear();
    message = strImportError + u"\r\n" + strEOutOfMemory + RowsKeptText();
    FStatistic.Result = irFailed;
  }
  if (waitCursor) display.SetBusyCursor(false);
  FinishRun(message);
  AfterImport();
  if (OnAfterExecute) OnAfterExecute(this);
  return FStatistic.Result == irExecuted;
}

String TRADerevuBaseComponent::RowsKeptText() const {
  // A run that stops after its first rows went in did import them: the
  // user reads how many stay, never that nothing was imported.
  const Int64 added = FStatistic.TotalAdded;
  if (added <= 0 || FDataSet == nullptr) return {};
  const Int64 held = FDataSet->RecordCount();
  return u"\r\n" + Format(CountedForm(TTextLanguage::English, strFailedRowsKept, added), {added, held});
}

Int64 TRADerevuBaseComponent::EstimatedRowBytes(TDataSet& dataSet) {
  Int64 bytes = 0;
  for (const TField* field : dataSet.Fields()) bytes += std::max<Int64>(field->DataSize(), 1);
  return bytes;
}

bool TRADerevuBaseComponent::MapsAnyColumn() const {
  for (int i = 0; i < FMappings.Count(); ++i)
    if (!Trim(MappingSource(FMappings.Get(i))).empty()) return true;
  return false;
}

String TRADerevuBaseComponent::NoColumnMatchedText() const {
  String fields, columns;
  for (const TField* field : FDataSet->Fields()) {
    if (field->FieldKind() != fkData) continue;
    fields += (fields.empty() ? u"" : u", ") + field->FieldName();
  }
  for (int c = 0; c < FColumns.Count(); ++c)
    columns += (c == 0 ? u"" : u", ") + FColumns.Columns(c).FieldName;
  return Format(strNoColumnMatched, {fields, columns});
}

namespace {

// Where the cap on kept reasons was reached: how many it left out.
String ReasonsNotKeptNote(const TSMIStatistic& statistic) {
  const auto kept = static_cast<Int64>(statistic.ErrorReasons.size());
  const Int64 notKept = Int64{statistic.TotalErrors} - kept;
  return notKept > 0 ? Format(strRefusalsNotKept, {kept, notKept}) : String();
}

}  // namespace

void TRADerevuBaseComponent::FinishRun(const String& message) {
  // A run the user canceled before it added a row may close as a clean
  // one: its end is no news. Rows it did add stay in the table, and the
  // user reads how many.
  const bool canceledEmpty = FStatistic.Result == irCanceled && FStatistic.TotalAdded == 0;
  const bool ended = FStatistic.Result == irExecuted || canceledEmpty;
  TRunNotes notes = RunNotes();
  notes.Add(SourceDamage());
  const bool clean = ended && notes.Empty();
  // A run that added rows and refused others kept what it could: it is
  // not told as one that failed.
  const bool refusedSome = std::exchange(FEndedWithRefusals, false) && FStatistic.TotalAdded > 0;
  if (!FAnimatedStatus) {
    if (HasOption(soShowMessage)) ShowImportMessage(message, clean ? imkInformation : imkError);
    return;
  }
  // The rows read, whether or not the run got to the end of the source.
  TImportCounters counters = Counters();
  UpdateProgressDlg(message, counters);
  if (frmVODProcess == nullptr) return;
  frmVODProcess->StopAnimation();
  frmVODProcess->ShowEnded(FStatistic.Result == irExecuted   ? strImportEndedOk
                           : FStatistic.Result == irCanceled ? strImportEndedCanceled
                           : refusedSome                     ? strImportEndedRefused
                                                             : strImportEndedFailed,
                           RefusalDetails());
  // A run that lost or skipped rows, cut values, or failed, stays on screen
  // until the user has read why; only a clean run may close by itself.
  frmVODProcess->WaitForClose(strBtnOk, ended && notes.MayCloseByItself(HasOption(soAutoCloseStatistic)));
  DestroyProgressDlg();
}

String TRADerevuBaseComponent::RunReport() const {
  // A run that added rows and refused others kept what it could: its
  // closing text opens as the window's does, not as a run that failed.
  const bool refusedSome = FStatistic.TotalErrors > 0 && FStatistic.TotalAdded > 0;
  const String headline = refusedSome ? Format(strImportRefusedSome, {Int64{FStatistic.TotalAdded},
                                                                      Int64{FStatistic.TotalErrors}})
                          : FStatistic.TotalErrors > 0         ? strImportError
                          : FStatistic.TotalTruncated > 0      ? strImportCut
                          : FStatistic.TotalReplaced > 0       ? strImportReplaced
                          : FStatistic.TotalColumnsMissing > 0 ? strImportColumnsMissing
                                                               : String();
  // A damaged source opens the text: rows may be missing however well the
  // run went, so it never reads as "completed successfully".
  const String damage = SourceDamage();
  if (damage.empty()) return RunNotes().Text(headline.empty() ? String(strImportOk) : headline, u"\r\n");
  return RunNotes().Text(headline.empty() ? damage : damage + u"\r\n" + headline, u"\r\n");
}

TRunNotes TRADerevuBaseComponent::RunNotes() const {
  TRunNotes notes;
  const auto count = [&](Integer total, const String& caption) {
    if (total > 0) notes.Add(caption + u" " + IntToStr(total));
  };
  count(FStatistic.TotalErrors, strErrors);
  count(FStatistic.TotalSkipped, strSkipped);
  count(FStatistic.TotalTruncated, strValuesCut);
  count(FStatistic.TotalReplaced, strValuesReplaced);
  count(FStatistic.TotalColumnsMissing, strColumnsNotFound);
  for (const String& missing : FStatistic.MissingColumns) notes.Add(missing);
  // The first reasons are read with the counts; the window lists them all
  // under its details, which a message box has not.
  constexpr Integer ShownReasons = 3;
  const auto& reasons = FStatistic.ErrorReasons;
  for (size_t i = 0; i < std::min(reasons.size(), size_t{ShownReasons}); ++i) notes.Add(reasons[i]);
  if (FStatistic.TotalErrors > ShownReasons)
    notes.Add(Format(frmVODProcess != nullptr ? strMoreRefusals : strMoreRefusalsPlain,
                     {Int64{FStatistic.TotalErrors - ShownReasons}}));
  notes.Add(ReasonsNotKeptNote(FStatistic));
  for (const String& cut : FStatistic.TruncatedValues) notes.Add(cut);
  notes.Add(SourceNotes());
  return notes;
}

String TRADerevuBaseComponent::RefusalDetails() const {
  String details;
  for (const String& reason : FStatistic.ErrorReasons) details += reason + u"\n";
  if (const String note = ReasonsNotKeptNote(FStatistic); !note.empty()) details += note + u"\n";
  return details;
}

void TRADerevuBaseComponent::CountRowError(const Exception& error, bool counted) {
  // A row's error raised again from its write to the row handler is the
  // same row's: counted, and its reason kept, once.
  if (counted) return;
  ++FStatistic.TotalErrors;
  if (FStatistic.ErrorReasons.size() < TSMIStatistic::KeptErrorReasons)
    FStatistic.ErrorReasons.push_back(RowErrorReason(error));
}

void TRADerevuBaseComponent::TellInRunsWords(Exception& error) {
  String reason = RowErrorReason(error);
  error.SetMessage(reason);
  FToldReason = std::move(reason);
}

String TRADerevuBaseComponent::RowErrorReason(const Exception& error) {
  // An error already given its reason says it.
  if (!FToldReason.empty() && error.Message() == FToldReason) return FToldReason;
  const Int64 row = FStatistic.CurrentRow;
  const Integer slot = FWritingSlot >= 0 ? FWritingSlot : FReadingSlot;
  if (slot < 0 || static_cast<size_t>(slot) >= vFields.size()) return Format(strRowError, {row, error.Message()});
  const TSMIValueEntry& entry = vFields[static_cast<size_t>(slot)];
  const String column = VarToStr(entry.Source);
  const TField* field = entry.FieldLink >= 0 && entry.FieldLink < FDataSet->Fields().Count()
                            ? FDataSet->Fields()[entry.FieldLink]
                            : FDataSet->FindField(entry.Name);
  const String fieldName = field != nullptr ? field->FieldName() : entry.Name;
  // A value that could not be read (an expression, the source) has none
  // to show.
  if (FWritingSlot < 0 || field == nullptr) return Format(strRowColumnError, {row, column, fieldName, error.Message()});
  return Format(strRowValueError, {row, column, fieldName, ShownText(SourceTextOf(static_cast<size_t>(slot),
                                                                                  FStatistic.CurrentParsedValue)),
                                   RefusalReason(error, *field, FDataFormats, FStatistic.CurrentParsedValue)});
}

String TRADerevuBaseComponent::SourceTextOf(size_t slot, const Variant& written) {
  // Read again only for the report: the conversion for the field may have
  // taken thousand separators or a currency off the text.
  try {
    if (slot < FSourceColumns.size() && FSourceColumns[slot] >= 0)
      return String(TrimmedText(SourceColumnText(FSourceColumns[slot], FSourceScratch), FTrimSpaces));
    Variant raw;
    if (slot < FSourceFields.size() && FSourceFields[slot] >= 0) {
      SourceFieldValue(FSourceFields[slot], raw);
      return ValueTextOf(raw, FDataFormats);
    }
    if (slot < FSourceNames.size() && !FSourceNames[slot].IsEmpty()) {
      GetFieldValue(FSourceNames[slot], raw);
      return ValueTextOf(raw, FDataFormats);
    }
  } catch (const Exception&) {
    // The value as it was written still tells the user which one.
  }
  return ValueTextOf(written, FDataFormats);
}

void TRADerevuBaseComponent::NoteMissingColumns() {
  constexpr size_t KeptColumns = 10;
  for (size_t i = 0; i < vFields.size(); ++i) {
    const TSMIValueEntry& entry = vFields[i];
    if (entry.FieldLink < 0 || entry.FieldLink >= FDataSet->Fields().Count()) continue;
    if (i < FSourceFields.size() && FSourceFields[i] >= 0) continue;
    const String* source = entry.Source.StringValue();
    if (source == nullptr || source->empty()) continue;
    // The column a source names: a text source reads "Text..." as a column
    // whatever it would parse as; any other source only a plain name.
    String name;
    if ((i < FSourceColumns.size() && FSourceColumns[i] >= 0) ||
        (IsTextSource(FTableType) && source->starts_with(strTextFieldName))) {
      name = *source;
    } else if (i < FSourceNames.size() && !FSourceNames[i].IsEmpty()) {
      name = FSourceNames[i].AsString();
    } else if (const Variant plain = PlainSourceName(*source); !plain.IsEmpty()) {
      name = plain.AsString();
    }
    if (name.empty() || !SourceColumnMissing(name)) continue;
    ++FStatistic.TotalColumnsMissing;
    if (FStatistic.MissingColumns.size() < KeptColumns)
      FStatistic.MissingColumns.push_back(
          Format(strColumnNotFound, {FDataSet->Fields()[entry.FieldLink]->FieldName(), *source}));
  }
}

// ---------------------------------------------------------------------------
// Mapping entries

void TRADerevuBaseComponent::BuildFieldMapping() {
  FillKey4Locate();
  FillKey4Values();
}

namespace {

// The field a mapping line names, in capitals: the destination exactly as
// written, blanks and all, where the table has a field of that name; else
// the name as lines were read before (trimmed, up to the first "="), which
// older and hand-written lines mean.
String MappedDestination(const TDataSet* dataSet, const String& line) {
  String name = MappingDestination(line);
  if (dataSet != nullptr && dataSet->Fields().FindField(name) == nullptr) {
    String older = MappingDestinationTrimmed(line);
    if (dataSet->Fields().FindField(older) != nullptr) name = std::move(older);
  }
  return UpperCase(name);
}

}  // namespace

void TRADerevuBaseComponent::FillKey4Values() {
  vValues.clear();
  const bool truncated = FieldIsTruncated();
  for (int i = 0; i < FMappings.Count(); ++i) {
    const String line = FMappings.Get(i);
    const String source = MappingSource(line);
    if (Trim(source).empty()) continue;
    vValues.push_back({MappedDestination(FDataSet, line), EntrySource(source, truncated), Variant::Null(), -1});
  }
}

void TRADerevuBaseComponent::FillKey4Locate() {
  vLocate.clear();
  if (FDatasetKeys.empty() || !KeyedModeOrRowMode()) return;
  const bool truncated = FieldIsTruncated();
  std::vector<String> destinations;
  for (int i = 0; i < FMappings.Count(); ++i) destinations.push_back(MappedDestination(FDataSet, FMappings.Get(i)));
  // A key that names no mapped field would leave every row unfound (Update
  // would update nothing, Append/Update add every row again): refused
  // before the first row.
  for (const TKeyName& key : KeyListNames(FDatasetKeys, destinations)) {
    if (key.Destination < 0 ||
        (FDataSet != nullptr && FDataSet->FindField(destinations[static_cast<size_t>(key.Destination)]) == nullptr))
      throw Exception(Format(strKeyNotMapped, {key.Written}));
    vLocate.push_back({destinations[static_cast<size_t>(key.Destination)],
                       EntrySource(MappingSource(FMappings.Get(key.Destination)), truncated), Variant::Null(), -1});
  }
}

void TRADerevuBaseComponent::BuildArrayIntersection() {
  const bool keyed = KeyedModeOrRowMode();
  vFields.clear();
  if (vValues.empty() && (!keyed || vLocate.empty())) return;
  // Names to their first and last slot, so that wide tables map in linear
  // time.
  std::unordered_map<String, Integer> firstSlot, lastSlot;
  auto add = [&](const TSMIValueEntry& entry) {
    const auto slot = static_cast<Integer>(vFields.size());
    vFields.push_back(entry);
    firstSlot.try_emplace(entry.Name, slot);
    lastSlot[entry.Name] = slot;
  };
  for (const TSMIValueEntry& entry : vValues) add(entry);
  for (const TSMIValueEntry& entry : vLocate) {
    if (!firstSlot.contains(entry.Name)) add(entry);
  }
  std::unordered_map<const TField*, Integer> fieldIndex;
  for (Integer i = 0; i < FDataSet->Fields().Count(); ++i) fieldIndex.emplace(FDataSet->Fields()[i], i);
  for (TSMIValueEntry& entry : vFields) {
    const auto it = fieldIndex.find(FDataSet->FindField(entry.Name));
    entry.FieldLink = it == fieldIndex.end() ? -1 : it->second;
  }
  // When a destination is mapped twice, the later line's value wins: the
  // first line of a name takes the last slot of that name, the others none.
  std::unordered_set<String> linked;
  for (TSMIValueEntry& entry : vValues) entry.FieldLink = linked.insert(entry.Name).second ? lastSlot.at(entry.Name) : -1;
  if (keyed) {
    for (TSMIValueEntry& entry : vLocate) {
      const auto it = firstSlot.find(entry.Name);
      entry.FieldLink = it == firstSlot.end() ? -1 : it->second;
    }
  }
}

// ---------------------------------------------------------------------------
// The row loop

void TRADerevuBaseComponent::Prepare() {
  FInTransaction = false;
  BuildFieldMapping();
  BuildArrayIntersection();
  PlanSourceColumns();
  TDataSet& dataSet = *FDataSet;
  const bool sql = FActionKind == akGenerateSQL;
  if (!sql) FWriter = std::make_unique<TMemFieldWriter>(dataSet);
  dataSet.DisableControls();
  FDirectRows = false;
  auto finish = [&] {
    if (FValuesBehind) RefreshValues(false);
    if (FInTransaction && OnFinishTransaction) OnFinishTransaction(this);
    FInTransaction = false;
    FSourceColumns.clear();
    FSourceFields.clear();
    if (FWriter != nullptr) {
      FWriter->EndDirectRows();
      FWriter->ExpectAppends(0);
    }
    FWriter.reset();
    FDirectRows = false;
    dataSet.First();
    dataSet.EnableControls();
  };
  try {
    FStatistic.TotalCount = FStatistic.TotalImported = FStatistic.TotalAdded = FStatistic.TotalDeleted = 0;
    FStatistic.TotalUpdated = FStatistic.TotalErrors = FStatistic.TotalSkipped = 0;
    FStatistic.LastAction = iaUnknown;
    FStatistic.LastGeneratedSQL.clear();
    FStatistic.CurrentRow = FStatistic.CurrentCol = 0;
    FStatistic.CurrentParsedValue = Variant();
    FStatistic.ErrorReasons.clear();
    FStatistic.TotalTruncated = 0;
    FStatistic.TruncatedValues.clear();
    FStatistic.TotalReplaced = 0;
    FStatistic.TotalColumnsMissing = 0;
    FStatistic.MissingColumns.clear();
    FWidestLineCut = 0;
    FRunTableName = GetTableName();
    FTextRooms.assign(static_cast<size_t>(dataSet.Fields().Count()), TTextRoom());
    FWholeChecks.assign(static_cast<size_t>(dataSet.Fields().Count()), 0);
    if (!sql) {
      for (Integer i = 0; i < dataSet.Fields().Count(); ++i) {
        FTextRooms[static_cast<size_t>(i)] = TextRoomOf(*dataSet.Fields()[i]);
        FWholeChecks[static_cast<size_t>(i)] = MayNotHoldWhole(dataSet.Fields()[i]->DataType());
      }
    }

    // Decided before any row changes: a refused run leaves the table whole.
    if (!sql && FMode != imUpdate && FMode != imDelete)
      CheckRowBudget(FWriter->RowBytes() > 0 ? FWriter->RowBytes() : EstimatedRowBytes(dataSet));
    if (FMode == imCopy) {
      dataSet.First();
      while (!dataSet.Eof()) {
        if (sql)
          dataSet.Next();
        else
          dataSet.Delete();
        ++FStatistic.TotalDeleted;
      }
      if (sql) FStatistic.LastGeneratedSQL = u"DELETE FROM " + FRunTableName;
    }

    GoFirst();
    FStatistic.TotalCount = std::min(GetTotalCount(), FRowLast);
    // A run that only appends tells the store how many rows to expect, so a
    // large import fills a few large blocks rather than many growing ones.
    if (FWriter != nullptr && (FMode == imAppend || FMode == imCopy)) FWriter->ExpectAppends(FStatistic.TotalCount);
    FDirectRows = CanAppendDirectly();
    if (FAnimatedStatus) ChangeProgressDlg(0, FStatistic.TotalCount, 0);
    FFound = false;
    Abort = false;
    FProgressStep = 0;
    // A commit count below 1 would divide by zero; every row is its own
    // batch then.
    const Integer commitCount = std::max<Integer>(FCommitCount, 1);

    if (FDirectRows && AppendLineBlocks()) {
      // Every row went in on the road for lines.
    } else {
      while (!Abort && !ProgressCanceled() && IsGoodRow(FStatistic.TotalImported) && NeedMore()) {
        if (!StartRow(commitCount)) break;
        ImportRow();
        Abort = false;
        if (OnAfterRecordEvent) OnAfterRecordEvent(this, Abort);
        GoNext();
      }
    }
    NoteMissingColumns();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

bool TRADerevuBaseComponent::StartRow(Integer commitCount) {
  WaitWhilePaused();
  if (Abort || ProgressCanceled()) return false;
  if (FStatistic.TotalImported % commitCount == 0) {
    if (FInTransaction) {
      FInTransaction = false;
      if (OnFinishTransaction) OnFinishTransaction(this);
    }
    if (OnStartTransaction) {
      OnStartTransaction(this);
      FInTransaction = true;
    }
  }
  if (FAnimatedStatus) {
    if (FProgressStep >= FStatistic.UpdateStep) {
      UpdateProgressDlg(FTitleStatus, Counters());
      FProgressStep = 0;
    }
    ++FProgressStep;
  }
  ++FStatistic.TotalImported;
  ++FStatistic.CurrentRow;
  FReadingSlot = FWritingSlot = -1;
  if (FStatistic.CurrentRow > FStatistic.TotalCount) UpdateTotalCount();
  FStatistic.LastAction = iaUnknown;
  FRowErrorCounted = false;
  FToldReason.clear();
  return true;
}

void TRADerevuBaseComponent::ImportRow() {
  try {
    if (LoadRecord())
      ProcessAcceptedRow();
    else
      ++FStatistic.TotalSkipped;
  } catch (const EOutOfMemory&) {
    // No later row would fare better: the run stops at the first
    // allocation that fails, not with an error for every row after it.
    throw;
  } catch (Exception& error) {
    // A row that fails before its write (conversion, expression, reader,
    // locate, events) is lost too, so it counts as an error.
    CountRowError(error, FRowErrorCounted);
    if (OnErrorEvent) {
      TellInRunsWords(error);
      Abort = FAbortOnProblem;
      OnErrorEvent(this, error, Abort);
      if (Abort) throw;
    }
  }
}

void TRADerevuBaseComponent::UpdateTotalCount() {
  FStatistic.TotalCount = std::max(std::min(GetTotalCount(), FRowLast), FStatistic.CurrentRow);
  if (FAnimatedStatus) ChangeProgressDlg(0, FStatistic.TotalCount, FStatistic.CurrentRow);
}

void TRADerevuBaseComponent::WaitWhilePaused() {
  while (!Abort && !ProgressCanceled() && ProgressPaused()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessImportMessages();
  }
}

void TRADerevuBaseComponent::ProcessAcceptedRow() {
  FRowMode = FMode;
  if (OnGetRowMode) OnGetRowMode(this, vFields, FRowMode);
  FSQLFields.clear();
  FSQLValues.clear();
  FSQLWhere.clear();
  if (IsKeyedMode(FRowMode) && !FDatasetKeys.empty() && !vLocate.empty()) LocateRow();
  if (OnBeforeUpdate) OnBeforeUpdate(this);
  FStatistic.LastAction = ActionFor(FRowMode, FFound);

  const Integer added = FStatistic.TotalAdded;
  const Integer updated = FStatistic.TotalUpdated;
  const Integer deleted = FStatistic.TotalDeleted;
  const TCutMark cuts = CutMark();
  try {
    WriteRow();
  } catch (Exception& error) {
    if (FActionKind == akDatasetApply && IsPendingState(FDataSet->State())) FDataSet->Cancel();
    FStatistic.TotalAdded = added;
    FStatistic.TotalUpdated = updated;
    FStatistic.TotalDeleted = deleted;
    // A row not written had no value cut.
    ForgetCutsSince(cuts);
    if (dynamic_cast<const EOutOfMemory*>(&error) != nullptr) throw;
    CountRowError(error, false);
    FRowErrorCounted = true;
    if (OnErrorEvent) {
      TellInRunsWords(error);
      Abort = FAbortOnProblem;
      OnErrorEvent(this, error, Abort);
      if (Abort) throw;
    }
  }
}

void TRADerevuBaseComponent::LocateRow() {
  Variant keys;
  if (vLocate.size() == 1) {
    keys = vLocate[0].Value;
  } else {
    std::vector<Variant> values;
    values.reserve(vLocate.size());
    for (const TSMIValueEntry& entry : vLocate) values.push_back(entry.Value);
    keys = Variant::ArrayOf(std::move(values));
  }
  if (FActionKind == akGenerateSQL) {
    for (size_t i = 0; i < vLocate.size(); ++i) AddWhereClause(static_cast<int>(i));
  }
  bool exist = true;
  bool executeLocate = true;
  if (OnLocateRecord) OnLocateRecord(this, FDatasetKeys, keys, exist, executeLocate);
  if (!exist || !executeLocate) {
    FFound = exist;
    return;
  }
  // A list of the key fields' names reads a ";" in a name as two names and
  // drops a name's end blanks: such keys are located by their fields. Any
  // other list goes to the dataset's own Locate, which a host may have
  // given a search of its own.
  std::vector<TField*> fields;
  fields.reserve(vLocate.size());
  String names;
  bool plainNames = true;
  for (const TSMIValueEntry& entry : vLocate) {
    TField* field = FDataSet->FindField(entry.Name);
    fields.push_back(field);
    const String& name = field != nullptr ? field->FieldName() : entry.Name;
    plainNames = plainNames && name.find(u';') == String::npos && Trim(name) == name;
    names += (names.empty() ? u"" : u";") + name;
  }
  auto* table = dynamic_cast<TMemDataSet*>(FDataSet);
  FFound = plainNames || table == nullptr ? FDataSet->Locate(names, keys, 0) : table->Locate(fields, TKeyValues(keys), 0);
}

bool TRADerevuBaseComponent::CanAppendDirectly() {
  if (FWriter == nullptr || (FMode != imAppend && FMode != imCopy)) return false;
  // Handlers that may look at the destination while the rows go in, and
  // expressions or conditions that may read it, see it row by row.
  if (OnGetRowMode || OnBeforeRecordEvent || OnAfterRecordEvent || OnBeforeUpdate || OnBeforeFieldUpdate ||
      OnLocateRecord || OnStartTransaction || OnFinishTransaction || OnGetCellParams || OnParsedValue ||
      OnParserEvaluate)
    return false;
  if (!FLoadCondition.LoadWhen().empty() || !FLoadCondition.SkipIf().empty()) return false;
  for (size_t i = 0; i < vFields.size(); ++i) {
    const bool plain = (i < FSourceColumns.size() && FSourceColumns[i] >= 0) ||
                       (i < FSourceFields.size() && FSourceFields[i] >= 0) ||
                       (i < FSourceNames.size() && !FSourceNames[i].IsEmpty());
    if (!plain) return false;
  }
  std::vector<Integer> indexes;
  for (const TSMIValueEntry& entry : vValues) {
    if (const Integer index = DestinationIndex(entry); index >= 0) indexes.push_back(index);
  }
  return FWriter->AppendsDirectly(indexes);
}

Integer TRADerevuBaseComponent::DestinationIndex(const TSMIValueEntry& entry) const {
  const Integer slot = entry.FieldLink;
  if (slot < 0 || slot >= static_cast<Integer>(vFields.size())) return -1;
  const Integer index = vFields[static_cast<size_t>(slot)].FieldLink;
  return index < 0 || index >= FDataSet->Fields().Count() ? -1 : index;
}

bool TRADerevuBaseComponent::WriteRowDirectly() {
  TDataSet& dataSet = *FDataSet;
  TMemFieldWriter& writer = *FWriter;
  const Variant* current = nullptr;
  if (!writer.BeginDirectRow()) return false;
  // A row taken back is written again on the dataset's road, which cuts
  // and counts its values anew.
  const TCutMark cuts = CutMark();
  try {
    for (const TSMIValueEntry& entry : vValues) {
      FStatistic.CurrentCol = entry.FieldLink;
      const Integer index = DestinationIndex(entry);
      if (index < 0) continue;
      // DestinationIndex found the entry's slot in vFields.
      const Variant& value = FValuesBehind ? vFields[static_cast<size_t>(entry.FieldLink)].Value : entry.Value;
      current = &value;
      // A new record keeps its defaults for an empty value.
      if (IsEmptyText(value)) continue;
      Variant whole, cut;
      const TField& field = *dataSet.Fields()[index];
      const Variant& fitted = FitToField(index, ExactValue(value, whole), cut);
      if ((ChecksWhole(index) && HowHeld(field, fitted) != TNotHeld::Held) || !writer.PutDirect(index, field, fitted)) {
        writer.DropDirectRow();
        ForgetCutsSince(cuts);
        return false;
      }
    }
    if (!writer.EndDirectRow()) {
      writer.DropDirectRow();
      ForgetCutsSince(cuts);
      return false;
    }
  } catch (...) {
    // The dataset's own road writes the row again and meets the fault as
    // it always does.
    writer.DropDirectRow();
    ForgetCutsSince(cuts);
    return false;
  }
  if (current != nullptr) FStatistic.CurrentParsedValue = *current;
  return true;
}

void TRADerevuBaseComponent::WriteRow() {
  TDataSet& dataSet = *FDataSet;
  if (FDirectRows && FStatistic.LastAction == iaAdd && WriteRowDirectly()) {
    ++FStatistic.TotalAdded;
    return;
  }
  if (FValuesBehind) RefreshValues(false);
  const bool sql = FActionKind == akGenerateSQL;
  const TSMIAction action = FStatistic.LastAction;
  switch (action) {
    case iaAdd:
      if (!sql) dataSet.Append();
      ++FStatistic.TotalAdded;
      break;
    case iaUpdate:
      if (!sql) dataSet.Edit();
      ++FStatistic.TotalUpdated;
      break;
    case iaDelete:
      if (!sql) dataSet.Delete();
      ++FStatistic.TotalDeleted;
      break;
    case iaUnknown: break;
  }
  if (!sql && !IsPendingState(dataSet.State())) return;

  const auto isKey = [this](const TField& field) {
    const String name = UpperCase(field.FieldName());
    return std::any_of(vLocate.begin(), vLocate.end(), [&](const TSMIValueEntry& key) { return key.Name == name; });
  };
  // The value being written is copied into the statistic when a handler
  // can look at it, and when the row's writing ends (also by an error): a
  // copy per value would cost more than the write.
  const Variant* current = nullptr;
  TScopeExit keepCurrent([&] {
    if (current != nullptr) FStatistic.CurrentParsedValue = *current;
  });
  for (const TSMIValueEntry& entry : vValues) {
    FStatistic.CurrentCol = FWritingSlot = entry.FieldLink;
    const Integer index = DestinationIndex(entry);
    if (index < 0) continue;
    TField* field = dataSet.Fields()[index];
    current = &entry.Value;
    if (OnBeforeFieldUpdate) FStatistic.CurrentParsedValue = entry.Value;
    bool accept = !(sql && field->IsBlob() && field->DataType() != ftMemo && field->DataType() != ftFmtMemo);
    // Only a handler may change the value; without one the entry's own is
    // written as it is.
    Variant changed;
    if (OnBeforeFieldUpdate) {
      changed = entry.Value;
      OnBeforeFieldUpdate(this, field, changed, accept);
    }
    const Variant& value = OnBeforeFieldUpdate ? changed : entry.Value;
    if (!accept) continue;
    if (!sql) {
      SetFieldValue(*field, index, value);
      continue;
    }
    const String name = GetSQLFieldName(field->FieldName());
    FSQLFields.push_back(name);
    if (action == iaAdd)
      FSQLValues.push_back(GetSQLValue(value, field));
    else if (action == iaUpdate && !isKey(*field))
      FSQLValues.push_back(name + u"=" + GetSQLValue(value, field));
  }
  FWritingSlot = -1;
  if (sql)
    FStatistic.LastGeneratedSQL = BuildSQLStatement(action);
  else if (IsPendingState(dataSet.State()))
    dataSet.Post();
}

const Variant& TRADerevuBaseComponent::ExactValue(const Variant& value, Variant& whole) {
  // A double holding a whole number of 16 digits or more (a workbook's
  // cell, a dBase number) would reach a large-integer or text field through
  // 15-digit text and lose its last digits; as an integer it keeps them.
  if (value.VarType() != varDouble) return value;
  const double d = value.AsDouble();
  if (std::fabs(d) < 1e15 || std::fabs(d) >= 9.2e18 || d != std::trunc(d)) return value;
  whole = Variant(static_cast<Int64>(d));
  return whole;
}

void TRADerevuBaseComponent::SetFieldValue(TField& field, Integer index, const Variant& given) {
  if (IsEmptyText(given)) {
    // A new record keeps its defaults; an existing one loses the value.
    if (FStatistic.LastAction != iaAdd) field.Clear();
    return;
  }
  Variant whole, cut;
  const Variant& value = FitToField(index, ExactValue(given, whole), cut);
  // The field would round the number or drop the time: its row is refused
  // with the reason instead.
  if (ChecksWhole(index)) {
    if (const TNotHeld how = HowHeld(field, value); how != TNotHeld::Held)
      throw Exception(how == TNotHeld::NotNumber ? NumberRefusal(VarToStr(value), field.DataType(), FDataFormats)
                                                 : NotHeldText(how, field));
  }
  if (FWriter != nullptr && FWriter->Put(index, field, value)) return;
  // Large integers go through their text so no digit is lost on the way;
  // every other field checks its own range, so a value too large for a
  // 32-bit field is refused (counted as an error) instead of wrapping.
  const TFieldType type = field.DataType();
  if (type == ftLargeint)
    field.SetAsString(VarToStr(value));
  else if (const String* text = value.StringValue(); text != nullptr && type == ftWideString)
    field.SetAsString(*text);  // what the variant road does, less a copy of the text
  else
    field.SetAsVariant(value);
}

const Variant& TRADerevuBaseComponent::FitToField(Integer index, const Variant& value, Variant& cut) {
  if (index < 0 || static_cast<size_t>(index) >= FTextRooms.size()) return value;
  const TTextRoom& room = FTextRooms[static_cast<size_t>(index)];
  if (room.Size == 0 && !room.Ansi) return value;
  String converted;
  const String* text = value.StringValue();
  if (text == nullptr) {
    // A number's or a date's text is short: only a small field can be too
    // small for it.
    if (room.Size == 0 || room.Size >= 64 || value.IsNull() || value.IsEmpty()) return value;
    converted = VarToStr(value);
    text = &converted;
  }
  // The code page writes a character it lacks as "?": told, as a cut is.
  if (room.Ansi && !IsAscii(*text) && FirstCharNotInCodePage(*text, AnsiCodePage()) != StringView::npos)
    CountReplaced(index, FStatistic.CurrentCol, *text);
  if (room.Size == 0 || TextFits(room, *text)) return value;
  cut = Variant(CutToRoom(room, *text));
  CountCut(index, FStatistic.CurrentCol, *text);
  return cut;
}

void TRADerevuBaseComponent::CountCut(Integer index, Integer slot, StringView text) {
  ++FStatistic.TotalTruncated;
  if (FStatistic.TruncatedValues.size() >= kKeptCuts) return;
  // The column the value came from, as the mapping names it.
  const String column =
      slot >= 0 && static_cast<size_t>(slot) < vFields.size() ? VarToStr(vFields[static_cast<size_t>(slot)].Source)
                                                               : String();
  FStatistic.TruncatedValues.push_back(Format(strValueCut, {Int64{FStatistic.CurrentRow}, column, ShownText(text),
                                                            FDataSet->Fields()[index]->FieldName(),
                                                            static_cast<Int64>(FTextRooms[static_cast<size_t>(index)].Size)}));
}

void TRADerevuBaseComponent::CountReplaced(Integer index, Integer slot, StringView text) {
  ++FStatistic.TotalReplaced;
  if (FStatistic.TruncatedValues.size() >= kKeptCuts) return;
  const String column =
      slot >= 0 && static_cast<size_t>(slot) < vFields.size() ? VarToStr(vFields[static_cast<size_t>(slot)].Source)
                                                               : String();
  FStatistic.TruncatedValues.push_back(Format(strValueReplaced, {Int64{FStatistic.CurrentRow}, column, ShownText(text),
                                                                 FDataSet->Fields()[index]->FieldName(),
                                                                 Int64{AnsiCodePage()}}));
}

TRADerevuBaseComponent::TCutMark TRADerevuBaseComponent::CutMark() const {
  return {FStatistic.TotalTruncated, FStatistic.TruncatedValues.size(), FStatistic.TotalReplaced};
}

void TRADerevuBaseComponent::ForgetCutsSince(const TCutMark& mark) {
  FStatistic.TotalTruncated = mark.Count;
  FStatistic.TotalReplaced = mark.Replaced;
  if (FStatistic.TruncatedValues.size() > mark.Kept) FStatistic.TruncatedValues.resize(mark.Kept);
}
