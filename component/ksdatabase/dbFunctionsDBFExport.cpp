#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "component/ksdatabase/dbFunctions.h"
#include "export/ExportColumns.h"
#include "export/writers/ExportToDBF.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"

namespace {

namespace fs = std::filesystem;

// The widest numeric column dBase IV holds.
constexpr Integer kFloatWidth = 20;

// Decimals that keep about 15 significant digits of the largest value of a
// float field and still fit the column (sign, digits, point, decimals).
Integer FloatDecimals(TDataSet* dataset, TField* field) {
  double largest = 0;
  for (dataset->First(); !dataset->Eof(); dataset->Next())
    if (!field->IsNull() && std::isfinite(field->AsFloat())) largest = std::max(largest, std::fabs(field->AsFloat()));
  const Integer intDigits = largest < 1 ? 1 : static_cast<Integer>(std::floor(std::log10(largest))) + 1;
  return std::clamp<Integer>(15 - intDigits, 0, kFloatWidth - 2 - intDigits);
}

}  // namespace

bool TdbFunctions::ExportDatasetToDBF(TDataSet* dataset, const String& fileName) {
  const fs::path target(FileNameToNative(fileName));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The table and its memo file are written in a folder of their own beside
  // the target and moved into place only when the run completed.
  std::string pattern = (folder / ".dbfexportXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path work(pattern);
  TScopeExit removeWork([&work] {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  });

  TRODirezaToDBF writer;
  writer.FileName = Utf8ToString((work / target.filename()).string());
  writer.DBFVersion = dBase4;
  writer.ColumnSource = csDataSet;
  writer.SetDataSet(dataset);
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.Columns.Clear();
  for (TField* field : dataset->Fields()) {
    TSMEColumn& column = writer.Columns.Add();
    column.FieldName = field->FieldName();
    column.Title.Caption = field->DisplayName();
    column.Alignment = field->Alignment();
    column.Width = field->Size();
    if (field->DataType() == ftFloat) {
      column.Width = kFloatWidth;
      column.Precision = FloatDecimals(dataset, field);
    }
    column.DataType = field->FieldName() == u"BMP" ? ctMEMO : GetValueType(field->DataType(), field->Value(), false);
    column.ColumnKind = ckField;
  }
  writer.Execute();
  if (writer.Statistic.Result != erCompleted) return false;

  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(work, error)) {
    fs::rename(entry.path(), folder / entry.path().filename(), error);
    if (error) return false;
  }
  return !error && fs::exists(target);
}
