#include "export/writers/ExportToBDE.h"

#include "export/ExportFiles.h"
#include "export/RowSources.h"
#include "export/writers/AppendedColumns.h"
#include "export/writers/ByteOutput.h"
#include "export/writers/ExportToDBF.h"
#include "tablefiles/TableFileParts.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace {

void SetOption(TSMOptions& options, TSMOption option, bool on) {
  options = static_cast<TSMOptions>(on ? options | OptionBit(option) : options & ~OptionBit(option));
}

}  // namespace

TRODirezaToBDE::TRODirezaToBDE(TComponent* owner) : TRODirezaBaseComponent(owner) { SetTableType(teParadox); }

TRODirezaToBDE::~TRODirezaToBDE() = default;

void TRODirezaToBDE::Assign(const TComponent* source) {
  TRODirezaBaseComponent::Assign(source);
  if (const auto* from = dynamic_cast<const TRODirezaToBDE*>(source); from != nullptr && from != this)
    FTableType = from->FTableType;
}

String TRODirezaToBDE::Extension() const {
  switch (FTableType) {
    case ttParadox: return u".db";
    case ttDBase: return u".dbf";
    case ttASCII: return u".TXT";
    default: return TableFileExt(FileName);
  }
}

bool TRODirezaToBDE::IsExportedColumn(const TSMEColumn& column) const {
  return column.Visible || HasOption(Options, soExportInvisibleFields);
}

void TRODirezaToBDE::Prepare() {
  String name = FileName;
  if (OnGetFileName) OnGetFileName(this, 0, name);
  const TTableType type = ResolveTableType(FTableType, name);
  if (type == ttDBase || type == ttFoxPro) return WriteDBF(name, type);

  const bool merge = HasOption(Options, soMergeData) && FileExists(name);
  // The file is refused as a target: the wizard comes back for another name.
  if (merge && type == ttASCII)
    throw EFCreateError(Format(u"Rows cannot be added to the existing table %s; choose a new file name.", {name}));
  TSMECustomDataEngine& source = *SourceDataEngine();
  NoteKeptCopies(name);
  if (type == ttParadox) NoteKeptCopies(CompanionFileName(LinkTarget(name), u".mb"));
  TBDETable table(name, type);
  if (merge) {
    table.OpenTable();
  } else {
    DefineFields(table, source);
    table.CreateTable();
  }
  WriteRecords(table, source, merge);
  table.Close();
  Statistic.CutValues += table.CutValues();
  Statistic.CutNumbers += table.CutNumbers();
}

std::vector<String> TRODirezaToBDE::FilesToReplace() {
  String name = FileName;
  if (!name.empty() && !HasFileExtension(name)) name += GetDefExt(TableType());
  if (OnGetFileName) OnGetFileName(this, 0, name);
  if (name.empty() || (HasOption(Options, soMergeData) && FileExists(name))) return {};
  std::vector<String> files;
  if (FileExists(name)) files.push_back(name);
  const String blobs = CompanionFileName(LinkTarget(name), u".mb");
  if (ResolveTableType(FTableType, name) == ttParadox && FileExists(blobs)) files.push_back(blobs);
  return files;
}

void TRODirezaToBDE::DefineFields(TBDETable& table, TSMECustomDataEngine& source) const {
  for (const auto& item : Columns) {
    TSMEColumn& column = *item;
    if (!IsExportedColumn(column)) continue;
    TBDEFieldDef def;
    def.Name = HasOption(Options, soUseFieldNameAsCaption) ? column.Title.Caption : column.FieldName;
    if (column.ColumnKind == ckConstant || column.ColumnKind == ckSysVar) {
      def.DataType = CellType2FieldType(column.DataType);
      def.Size = column.Width;
    } else if (TField* field = source.FindFieldByColumn(&column)) {
      // A wide text field becomes a text field of the table's code page;
      // 64-bit integers keep their type, so that no value is cut to 32 bits.
      def.DataType = field->DataType() == ftWideString ? ftString : field->DataType();
      def.Size = field->Size();
      def.Required = field->Required();
    } else {
      def.DataType = source.DataTypeByColumn(column);
      def.Size = column.Width;
      def.Required = source.RequiredByColumn(&column);
    }
    table.FieldDefs.push_back(def);
  }
}

void TRODirezaToBDE::WriteRecords(TBDETable& table, TSMECustomDataEngine& source, bool appending) {
  // Each exported column goes to the field of its name, else to the field
  // at its position, never to a field another column fills. An existing
  // table's auto-increment field is reached by its name alone: a column
  // that would reach it by its place has no field.
  std::vector<TSMEColumn*> exported;
  std::vector<String> names, fields;
  for (const auto& item : Columns) {
    if (!IsExportedColumn(*item)) continue;
    exported.push_back(item.get());
    names.push_back(item->FieldName);
  }
  std::vector<bool> numbered;  // the fields the table fills itself
  for (Integer i = 0; i < table.FieldCount(); ++i) {
    fields.push_back(table.FieldDefs[static_cast<size_t>(i)].Name);
    numbered.push_back(appending && table.IsAutoIncField(i));
  }
  const std::vector<Integer> indexes = AppendedColumnFields(names, fields, numbered);
  std::vector<std::pair<TSMEColumn*, Integer>> map;
  for (size_t i = 0; i < exported.size(); ++i) map.emplace_back(exported[i], indexes[i]);

  ForEachSourceRecord(source, [&](Integer) {
    table.Append();
    Statistic.CurrentCol = -1;
    for (const auto& [column, index] : map) {
      ++Statistic.CurrentCol;
      if (table.IsAutoIncField(index)) continue;  // the table numbers its records itself
      table.SetFieldValue(index, column->ColumnKind == ckField ? source.GetFieldValue(*column)
                                                               : Variant(column->FieldName));
    }
    table.Post();
  });
}

void TRODirezaToBDE::WriteDBF(const String& fileName, TTableType type) {
  TRODirezaToDBF dbf;
  dbf.Assign(this);
  dbf.SetTableType(teDBase);
  // The table component names its fields the other way round from the
  // DBF writer.
  SetOption(dbf.Options, soUseFieldNameAsCaption, !HasOption(Options, soUseFieldNameAsCaption));
  SetOption(dbf.Options, soShowMessage, false);
  // Merged rows go into the existing table's own fields.
  dbf.AppendsToTable = HasOption(Options, soMergeData);
  dbf.OnGetFileName = nullptr;
  dbf.OnBeforeExecute = nullptr;
  dbf.OnAfterExecute = nullptr;
  dbf.DBFVersion = type == ttFoxPro ? FoxPro : dBase4;
  dbf.DBFMemoType = type == ttFoxPro ? dmFPT : dmDBT;
  dbf.FileName = fileName;
  // A run that fails leaves the old table and its memo file whole. The
  // inner run counts what it could not write as it was into its own
  // statistic; this run tells it.
  Integer* const counting = tReplacedCharacters;
  dbf.Execute();
  tReplacedCharacters = counting;
  // Every note of the inner run is this run's: the file is written by it alone.
  static_cast<TSMERunCounts&>(Statistic) = dbf.Statistic;
  Statistic.TotalCount = dbf.Statistic.TotalCount;
  Statistic.CurrentRow = dbf.Statistic.CurrentRow;
  if (dbf.ProgressCanceled()) SetProgressCanceled(true);
}
