/*
 * Implements the settings side of the import root. Construction sets the default options and
 * formats. The destination dataset is watched through free notifications. Paired setters keep each
 * kind and its character in step for the delimiter, qualifier and record separator. Assign copies
 * settings between components, and source columns are matched to destination fields to build the
 * mapping lines. Static helpers convert field types, give default extensions, and compute the
 * memory budget that RefuseRowsOverBudget checks before a source adds rows. LoadFromStream wraps
 * Execute, pointing DataStream at the stream only for that call.
 */
#include "import/ImportComponent.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "import/ExpressionLexer.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/ImportUnit.h"
#include "import/MappingLines.h"
#include "import/VODUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Strings.h"
#include "table/MemFieldWriter.h"

using namespace SMI;

TRADerevuBaseComponent::TRADerevuBaseComponent(TComponent* owner)
    : TComponent(owner), FColumns(this), FParameters(this) {
  // Its texts are read from here on.
  ImportInitialize();
  FOptions = OptionBit(soShowMessage) | OptionBit(soExtendedStatistic) | OptionBit(soUseAnimatedControl) |
             OptionBit(soWaitCursor) | OptionBit(soAutoCloseStatistic);
  FTitleStatus = strImporting;
  FDataFormats.LoadRegionalSettings();
  FDataFormats.SetBooleanTrue(strTrue);
  FDataFormats.SetBooleanFalse(strFalse);
  // Goes through the setter so that FRecordSeparatorCustom gets "\r\n" along with the kind.
  SetRecordSeparator(rsCRLF);
}

// Detaching through SetDataSet removes the free notification, so the dataset does not later notify
// a destroyed component.
TRADerevuBaseComponent::~TRADerevuBaseComponent() { SetDataSet(nullptr); }

void TRADerevuBaseComponent::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // Drops the pointer when the watched dataset is being destroyed, so FDataSet does not dangle.
  // The key fields read from it are kept.
  if (removing && component == FDataSet) FDataSet = nullptr;
}

void TRADerevuBaseComponent::SetDataSet(TDataSet* value) {
  // Returning early for the same dataset keeps it from being registered twice.
  if (FDataSet == value) return;
  if (FDataSet != nullptr) FDataSet->RemoveFreeNotification(this);
  FDataSet = value;
  if (FDataSet == nullptr) return;
  FDataSet->FreeNotification(this);
  const auto* properties = dynamic_cast<const IPublishedProperties*>(FDataSet);
  String keys;
  // The key fields change only when the dataset publishes IndexFieldName and the read succeeds.
  // Otherwise, and for a null dataset, FDatasetKeys keeps its old value.
  if (properties != nullptr && properties->ReadPublishedText(u"IndexFieldName", keys) && keys != FDatasetKeys)
    FDatasetKeys = keys;
}

void TRADerevuBaseComponent::SetFieldDelimiter(TSMIFieldDelimiter value) {
  FFieldDelimiter = value;
  switch (value) {
    case fdNone: FFieldDelimiterCustom = 0; break;
    case fdTab: FFieldDelimiterCustom = u'\t'; break;
    case fdSemicolon: FFieldDelimiterCustom = u';'; break;
    case fdComma: FFieldDelimiterCustom = u','; break;
    case fdSpace: FFieldDelimiterCustom = u' '; break;
    // fdCustom leaves the character untouched, so the one set earlier stays in use.
    case fdCustom: break;
  }
}

void TRADerevuBaseComponent::SetFieldDelimiterCustom(WideChar value) {
  FFieldDelimiterCustom = value;
  switch (value) {
    case 0: FFieldDelimiter = fdNone; break;
    case u'\t': FFieldDelimiter = fdTab; break;
    case u' ': FFieldDelimiter = fdSpace; break;
    case u',': FFieldDelimiter = fdComma; break;
    case u';': FFieldDelimiter = fdSemicolon; break;
    // Any character other than 0 and the four named ones makes the kind fdCustom, e.g. '|'.
    default: FFieldDelimiter = fdCustom; break;
  }
}

void TRADerevuBaseComponent::SetTextQualifier(TSMITextQualifier value) {
  FTextQualifier = value;
  switch (value) {
    case tqNone: FTextQualifierCustom = 0; break;
    case tqQuot: FTextQualifierCustom = u'"'; break;
    case tqApos: FTextQualifierCustom = u'\''; break;
    // tqCustom keeps the qualifier character already set.
    case tqCustom: break;
  }
}

void TRADerevuBaseComponent::SetTextQualifierCustom(WideChar value) {
  FTextQualifierCustom = value;
  switch (value) {
    case 0: FTextQualifier = tqNone; break;
    case u'"': FTextQualifier = tqQuot; break;
    case u'\'': FTextQualifier = tqApos; break;
    // Any other character, e.g. '`', makes the kind tqCustom.
    default: FTextQualifier = tqCustom; break;
  }
}

void TRADerevuBaseComponent::SetRecordSeparator(TSMIRecordSeparator value) {
  FRecordSeparator = value;
  switch (value) {
    case rsCRLF: FRecordSeparatorCustom = u"\r\n"; break;
    case rsCR: FRecordSeparatorCustom = u"\r"; break;
    case rsLF: FRecordSeparatorCustom = u"\n"; break;
    // rsCustom keeps the separator text already set.
    case rsCustom: break;
  }
}

void TRADerevuBaseComponent::SetRecordSeparatorCustom(const String& value) {
  FRecordSeparatorCustom = value;
  // Only the three exact texts map back to a named kind. "\n\r" or an empty text becomes rsCustom.
  if (value == u"\r\n") FRecordSeparator = rsCRLF;
  else if (value == u"\r") FRecordSeparator = rsCR;
  else if (value == u"\n") FRecordSeparator = rsLF;
  else FRecordSeparator = rsCustom;
}

void TRADerevuBaseComponent::Assign(const TRADerevuBaseComponent& source) {
  if (&source == this) return;
  FTableType = source.FTableType;
  FAnimatedStatus = source.FAnimatedStatus;
  FActionKind = source.FActionKind;
  // Registers this component with the source's dataset. The next line then overwrites whatever
  // keys SetDataSet read with the source's own keys.
  SetDataSet(source.FDataSet);
  FDatasetKeys = source.FDatasetKeys;
  FFixed = source.FFixed;
  FUseDisplayNames = source.FUseDisplayNames;
  // The text settings are copied through the character setters, so each kind is derived again from
  // its character and the pairs stay in step.
  SetRecordSeparatorCustom(source.FRecordSeparatorCustom);
  SetFieldDelimiterCustom(source.FFieldDelimiterCustom);
  SetTextQualifierCustom(source.FTextQualifierCustom);
  FRowFirst = source.FRowFirst;
  FRowLast = source.FRowLast;
  FRowFieldNames = source.FRowFieldNames;
  FMaxScanRows = source.FMaxScanRows;
  FMappings.Clear();
  // Clear first, so lines of this component never mix with the copied ones.
  for (int i = 0; i < source.FMappings.Count(); ++i) FMappings.Add(source.FMappings.Get(i));
  FParameters.Assign(source.FParameters);
  FMode = source.FMode;
  FOptions = source.FOptions;
  // Reads through SourceFileName(), so an unset source name arrives here as a fixed text built
  // with the source's Extension. This component then counts it as set.
  FSourceFileName = source.SourceFileName();
  FCharacterSet = source.FCharacterSet;
  FTrimSpaces = source.FTrimSpaces;
  FTitleStatus = source.FTitleStatus;
  OnCreateStructure = source.OnCreateStructure;
  OnErrorEvent = source.OnErrorEvent;
  OnGetCellParams = source.OnGetCellParams;
  OnParsedValue = source.OnParsedValue;
  OnParserEvaluate = source.OnParserEvaluate;
  OnBeforeExecute = source.OnBeforeExecute;
  OnAfterExecute = source.OnAfterExecute;
  OnBeforeRecordEvent = source.OnBeforeRecordEvent;
  OnAfterRecordEvent = source.OnAfterRecordEvent;
  OnLocateRecord = source.OnLocateRecord;
  OnBeforeUpdate = source.OnBeforeUpdate;
  OnBeforeFieldUpdate = source.OnBeforeFieldUpdate;
  OnStartTransaction = source.OnStartTransaction;
  OnFinishTransaction = source.OnFinishTransaction;
  FStatistic.Assign(source.FStatistic);
  FDataFormats.Assign(source.FDataFormats);
  FLoadCondition.Assign(source.FLoadCondition);
  FSQLOptions.Assign(source.FSQLOptions);
  FCommitCount = source.FCommitCount;
}

void TRADerevuBaseComponent::BeforeImport() {
  // Regional formats are reloaded on each run, so they follow the system settings at run time
  // rather than at construction.
  if (FDataFormats.UseRegionalSettings()) FDataFormats.LoadRegionalSettings();
  // A pause left from an earlier run would otherwise hold the new one between rows.
  PausedProcess = false;
}

// The base has no values: every index gives Null.
Variant TRADerevuBaseComponent::GetValues(Integer) { return Variant::Null(); }

// The base echoes the name as the value, and readers replace this.
void TRADerevuBaseComponent::GetFieldValue(const Variant& name, Variant& value) { value = name; }

// Only a missing DataSet is reported here. True means a setting is missing, and propertyName then
// names it.
bool TRADerevuBaseComponent::NotDefined(String& propertyName) {
  if (FDataSet != nullptr) return false;
  propertyName = u"DataSet";
  return true;
}

// DataStream is cleared on both the normal and the exception path, so it never outlives the call.
void TRADerevuBaseComponent::LoadFromStream(TStream& stream) {
  DataStream = &stream;
  try {
    Execute();
  } catch (...) {
    DataStream = nullptr;
    throw;
  }
  DataStream = nullptr;
}

String TRADerevuBaseComponent::FillFileFilters() const { return strAllFiles; }

// Appends to Columns without clearing it, so a second call adds every field again.
void TRADerevuBaseComponent::DetectAutoMapping() {
  if (FDataSet == nullptr) return;
  for (TField* field : FDataSet->Fields()) {
    TSMIColumn* column = FColumns.Add();
    column->FieldName = field->FieldName();
    column->Caption = field->DisplayLabel();
    column->DataType = GetVODDataType(field->DataType());
    column->Alignment = field->Alignment();
    column->Size = field->Size();
    // Precision is read only for a TFloatField of data type ftFloat. Any other field leaves it at
    // 0.
    if (const auto* real = dynamic_cast<const TFloatField*>(field); real != nullptr && field->DataType() == ftFloat)
      column->Precision = real->Precision();
  }
}

// Raises EListError for an index outside the columns.
void TRADerevuBaseComponent::GetColumnFieldName(Integer index, String& name) {
  name = MappedSourceName(FColumns.Columns(index).FieldName);
}

String TRADerevuBaseComponent::MappedSourceName(const String& name) { return WrittenName(name); }

namespace {

// The data fields by name and by display label (as SameText compares
// them), each name giving the first field in the list that has it, so that
// a column finds its field without a walk over all fields.
class TFieldsByName {
 public:
  // try_emplace keeps the first index for a key, so among fields sharing a name or label (case
  // aside) the earliest wins. Only data fields are indexed.
  TFieldsByName(const TFields& fields, bool useDisplayNames) {
    for (int i = 0; i < fields.Count(); ++i) {
      const TField& field = *fields[i];
      if (field.FieldKind() != fkData) continue;
      FByName.try_emplace(UpperCase(field.FieldName()), i);
      if (useDisplayNames) FByLabel.try_emplace(UpperCase(field.DisplayLabel()), i);
    }
  }
  // The first data field the column matches: by its name exactly, blanks
  // and all; or, when exact is false, by its name in brackets or quotes
  // where the name holds a blank or a slash, by its name without blanks
  // around it, or by a display label; -1 for none.
  int Match(const TSMIColumn& column, bool exact) const {
    const String& name = column.FieldName;
    int found = -1;
    // take keeps the lowest field index among all candidate keys, so each later rule can only move
    // the match to an earlier field.
    auto take = [&found](const std::unordered_map<String, int>& map, StringView key) {
      const auto it = map.find(UpperCase(key));
      if (it != map.end() && (found < 0 || it->second < found)) found = it->second;
    };
    if (exact) {
      take(FByName, name);
      return found;
    }
    // A header with blanks around the name (" Name ") names the field a user
    // sees in it; the column is still read under its own name.
    if (const String trimmed = Trim(name); trimmed.size() != name.size()) take(FByName, trimmed);
    // Example: "[Unit Price]" is looked up as "Unit Price". "[Price]" is not unwrapped, as it
    // holds no blank, slash or backslash.
    if (name.find_first_of(u" /\\") != String::npos && name.size() >= 2 &&
        ((name.front() == u'[' && name.back() == u']') || (name.front() == u'"' && name.back() == u'"')))
      take(FByName, StringView(name).substr(1, name.size() - 2));
    // Labels are consulted only when UseDisplayNames filled FByLabel.
    if (!FByLabel.empty()) {
      take(FByLabel, Trim(name));
      take(FByLabel, Trim(column.Caption));
    }
    return found;
  }

 private:
  std::unordered_map<String, int> FByName, FByLabel;
};


}  // namespace

// Rebuilds Mappings from scratch; with no dataset it stays empty.
void TRADerevuBaseComponent::Columns2Mapping() {
  FMappings.Clear();
  if (FDataSet == nullptr) return;
  const TFields& fields = FDataSet->Fields();
  String source;
  const TFieldsByName byName(fields, FUseDisplayNames);
  // A column named exactly as a field takes it first; a column that only
  // matches without its blanks, or by a label, takes a field no other column
  // took, so "Total" and "Total " never feed one field.
  std::vector<int> matches(static_cast<size_t>(FColumns.Count()), -1);
  std::unordered_set<int> taken;
  // Two passes: exact matches first, then the looser ones. An exact match takes its field even
  // when another column already holds it; a loose match takes only a free field. Example: with
  // columns "Total" and "Total " and a field Total, the first column gets the field in pass one.
  // In pass two the second finds Total taken and stays unmapped.
  for (const bool exact : {true, false}) {
    for (int c = 0; c < FColumns.Count(); ++c) {
      int& match = matches[static_cast<size_t>(c)];
      // A column matched in the exact pass is not looked at again.
      if (match >= 0) continue;
      const int found = byName.Match(FColumns.Columns(c), exact);
      if (found < 0) continue;
      if (taken.insert(found).second || exact) match = found;
    }
  }
  // Mapping lines follow column order, not field order.
  for (int c = 0; c < FColumns.Count(); ++c) {
    const int match = matches[static_cast<size_t>(c)];
    if (match < 0) continue;
    GetColumnFieldName(c, source);
    FMappings.Add(MappingLine(fields[match]->FieldName(), source));
  }
  // Each visible data field still without a line gets one with an empty source. It is inserted at
  // its rank among the visible data fields, clamped to the list's end, so those lines fall near
  // their field order.
  if (FMappings.Count() < fields.Count()) {
    std::unordered_set<String> mapped;
    for (int i = 0; i < FMappings.Count(); ++i) mapped.insert(UpperCase(MappingDestination(FMappings.Get(i))));
    int position = 0;
    for (TField* field : fields) {
      if (field->FieldKind() != fkData || !field->Visible()) continue;
      if (mapped.insert(UpperCase(field->FieldName())).second)
        FMappings.Insert(std::min(position, FMappings.Count()), MappingLine(field->FieldName(), String()));
      ++position;
    }
  }
  // The list can be empty here only when no column matched and no field is a visible data field.
  // Column c then feeds field c by position, up to the shorter list.
  if (FMappings.Count() == 0) {
    for (int c = 0; c < FColumns.Count() && c < fields.Count(); ++c) {
      GetColumnFieldName(c, source);
      FMappings.Add(MappingLine(fields[c]->FieldName(), source));
    }
  }
}

String TRADerevuBaseComponent::GetTableName() const {
  // The explicit TableName counts only for akDatasetApply. Otherwise, or when it is empty, the
  // name comes from the dataset.
  if (!FTableName.empty() && FActionKind == akDatasetApply) return FTableName;
  return GetParsedTableName(FDataSet);
}

void TRADerevuBaseComponent::CreateDirIfNotExists(const String& fileName) {
  String folder = ExtractFilePath(fileName);
  // A bare file name has no folder, so nothing is created.
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
}

TSMIDataType TRADerevuBaseComponent::GetVODDataType(TFieldType fieldType) {
  switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return itInteger;
    case ftBoolean: return itBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return itFloat;
    case ftDate: return itDate;
    case ftTime: return itTime;
    case ftDateTime: return itDateTime;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary: return itBLOB;
    case ftMemo: return itMEMO;
    // Any type not listed imports as a string.
    default: return itString;
  }
}

String TRADerevuBaseComponent::GetDefExt(TTableTypeImport tableType) { return ImportSourceOf(tableType).Extension; }

TImportFormatTypes TRADerevuBaseComponent::GetAvailableImportFormats() {
  // One bit per table type: with 3 types this gives (1 << 3) - 1 = 7, all three bits set.
  return (TImportFormatTypes{1} << ImportTableTypeCount) - 1;
}

void TRADerevuBaseComponent::RefuseRowsOverBudget(Int64 rows, Int64 rowBytes) const {
  const Int64 budget = MemoryBudget();
  // A row counts as at least one byte, which also keeps the division below from dividing by zero.
  rowBytes = std::max<Int64>(rowBytes, 1);
  // Comparing with budget / rowBytes avoids multiplying rows by rowBytes. Example: a budget of
  // 1073741824 bytes with 100-byte rows allows 10737418 rows, so 20000000 rows are refused.
  if (rows <= budget / rowBytes) return;
  const String path = SourceFileName();
  const size_t slash = path.find_last_of(u"/\\");
  constexpr Int64 MB = Int64{1} << 20;
  // The message gives sizes in MiB, with the needed size rounded up: 20000000 rows of 100 bytes
  // give (2000000000 + 1048575) / 1048576 = 1908, against a budget of 1024.
  throw Exception(Format(strERowsOverBudget, {slash == String::npos ? path : path.substr(slash + 1),
                                              rows, Int64{FDataSet != nullptr ? FDataSet->Fields().Count() : 0},
                                              (rows * rowBytes + MB - 1) / MB, budget / MB}));
}

Int64 TRADerevuBaseComponent::MemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // Half of physical memory, or 1 GiB when sysconf cannot tell.
  Int64 budget = pages > 0 && pageSize > 0 ? Int64{pages} * pageSize / 2 : Int64{1} << 30;
  rlimit limit{};
  // When an address-space limit is set, the budget may drop to three quarters of the room left
  // under it.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // The address space in use, from the kernel's own count.
    Int64 inUse = 0;
    if (std::FILE* status = std::fopen("/proc/self/statm", "r")) {
      long size = 0;
      // If the file cannot be opened or read, inUse stays 0 and the whole limit counts as room.
      if (std::fscanf(status, "%ld", &size) == 1) inUse = Int64{size} * pageSize;
      std::fclose(status);
    }
    const Int64 room = static_cast<Int64>(limit.rlim_cur) - inUse;
    // Divides before multiplying so the product stays in range; a process already over its limit
    // gets 0. Example: an 8 GiB limit with 2 GiB in use leaves 6 GiB of room, giving 4.5 GiB. That
    // is below half of 16 GiB of memory, so 4.5 GiB is the budget.
    budget = std::min(budget, std::max<Int64>(room, 0) / 4 * 3);
  }
  return budget;
}
