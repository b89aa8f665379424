/*
 * Sends one export to the writer of its chosen table type. Execute gathers the component's
 * settings into setup parameters and may let the installed setup dialog change them. It writes the
 * results back and builds a writer through CreateWriter, then runs it. CreateWriter asks the
 * target for a writer owned by this component and copies the base settings with Assign. It adds
 * the SQL options or the filter name only when the writer has the matching class. The run's counts
 * are copied into Statistic before the writer is freed at the end of Execute.
 */
#include "export/ExportMonitor.h"

#include "export/ExportFiles.h"
#include "export/ExportTargets.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace {

// The setup dialog function is a function-local static. It stays empty until SetExportSetupDialog
// installs one.
TExportSetupDialog& SetupDialog() {
  static TExportSetupDialog dialog;
  return dialog;
}

}  // namespace

bool ZAZ2BDE::IsBDEAvailable() { return true; }

// Starts from every format a new component offers and clears the Paradox bit only when
// IsBDEAvailable says no; as shown it always says yes, so the full set comes back.
TExportFormatTypes ZAZ2BDE::GetAvailableExportFormats() {
  TExportFormatTypes formats = ExportDS::AllFormats;
  if (!IsBDEAvailable()) formats &= ~FormatBit(teParadox);
  return formats;
}

std::unique_ptr<TRODirezaBaseComponent> CreateExportWriter(TTableTypeExport tableType, TComponent* owner) {
  return ExportTarget(tableType).CreateWriter(owner);
}

void SetExportSetupDialog(TExportSetupDialog dialog) { SetupDialog() = std::move(dialog); }

TRODirezaMonitor::TRODirezaMonitor(TComponent* owner) : TRODirezaBaseComponent(owner) { SetTableType(teText); }

void TRODirezaMonitor::Assign(const TComponent* source) {
  TRODirezaBaseComponent::Assign(source);
  // A source that is not a monitor passes on only the base settings, and copying from itself is
  // skipped.
  auto* from = dynamic_cast<const TRODirezaMonitor*>(source);
  if (from == nullptr || from == this) return;
  Formats = from->Formats;
  SQLOptions.Assign(from->SQLOptions);
  FilterName = from->FilterName;
}

std::vector<String> TRODirezaMonitor::SpecificationLines(const String& specName) {
  std::vector<String> lines = TRODirezaBaseComponent::SpecificationLines(specName);
  SQLOptions.AppendSpecificationLines(lines);
  return lines;
}

void TRODirezaMonitor::LoadSpecificationFromStrings(const std::vector<String>& lines) {
  TRODirezaBaseComponent::LoadSpecificationFromStrings(lines);
  SQLOptions.LoadFromStrings(lines);
}

bool TRODirezaMonitor::SetExportParam(TExportSetupParams& params) {
  // One bit per table type, e.g. with TableTypeCount 3 the mask is 0b111; bits outside it do not
  // count, so a format set naming no known target shows no dialog and returns false.
  constexpr TExportFormatTypes everyTarget = (TExportFormatTypes{1} << TableTypeCount) - 1;
  if ((params.Formats & everyTarget) == 0) return false;
  // An empty function means no dialog is installed, which answers false as a cancel would.
  return SetupDialog() && SetupDialog()(*this, params);
}

std::unique_ptr<TRODirezaBaseComponent> TRODirezaMonitor::CreateWriter() {
  std::unique_ptr<TRODirezaBaseComponent> writer = CreateExportWriter(TableType(), this);
  writer->Assign(this);
  // Only SQL writers and office writers hold these settings, so each is handed over after a type
  // check.
  if (auto* sql = dynamic_cast<TRODirezaToSQL*>(writer.get())) sql->SQLOptions.Assign(SQLOptions);
  if (auto* office = dynamic_cast<TRODirezaToOpenOffice*>(writer.get())) office->FilterName = FilterName;
  return writer;
}

std::vector<String> TRODirezaMonitor::FilesToReplace() { return CreateWriter()->FilesToReplace(); }

void TRODirezaMonitor::Execute(bool showDialog) {
  TExportSetupParams params;
  params.FileName = FileName;
  // An empty table name falls back to the name of the component's data set.
  params.TableName = TableName.empty() ? TblName(GetDS()) : TableName;
  params.Formats = Formats;
  params.Origin = SelectedRecord ? 1 : 0;
  params.BlankIfZero = BlankIfZero;
  params.Fixed = Fixed;
  params.AddTitle = AddTitle;
  params.Separator = Separator;
  params.CharacterSet = CharacterSet;
  params.TableType = TableType();
  // A cancelled or missing dialog returns before any setting changes, so nothing is exported.
  if (showDialog && !SetExportParam(params)) return;

  // The dialog's choices become the component's own settings first, because CreateWriter copies
  // them from this component into the writer.
  SetTableType(params.TableType);
  FileName = params.FileName;
  TableName = params.TableName;
  CharacterSet = params.CharacterSet;
  Separator = params.Separator;
  AddTitle = params.AddTitle;
  Fixed = params.Fixed;
  BlankIfZero = params.BlankIfZero;
  SelectedRecord = params.Origin == 1;

  // If the writer's Execute throws, the counts are not copied back and the writer is freed as the
  // exception leaves.
  std::unique_ptr<TRODirezaBaseComponent> writer = CreateWriter();
  writer->Execute();
  Statistic.TotalCount = writer->Statistic.TotalCount;
  Statistic.TotalErrors = writer->Statistic.TotalErrors;
  Statistic.UpdateStep = writer->Statistic.UpdateStep;
  Statistic.Result = writer->Statistic.Result;
  static_cast<TSMERunCounts&>(Statistic) = writer->Statistic;
}
