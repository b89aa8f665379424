#include "component/ksdatabase/DBFEventHelper.h"

#include <algorithm>
#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/dbFunctionsReport.h"
#include "import/ImportColumns.h"
#include "import/ImportComponent.h"
#include "import/readers/DBF.h"
#include "import/readers/ImportFromCell.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

// The table's field of that name; nullptr when the source is no dBase table.
const TDBFField* TableField(TComponent* import, const String& name) {
  const auto* cells = dynamic_cast<const TRADerevuFromCell*>(import);
  const auto* table = cells != nullptr ? dynamic_cast<const TDBF*>(cells->WorkBook()) : nullptr;
  if (table == nullptr) return nullptr;
  for (const TDBFField& field : table->Fields())
    if (SameText(field.FieldName, name)) return &field;
  return nullptr;
}

}  // namespace

void TDBFEventHelper::DoCreateStructure(TComponent* sender, TSMIColumns& columns) {
  if (FDataSet->FieldDefs().Count() == 0) {
    if (FDataSet->Active()) FDataSet->Close();
    for (int i = 0; i < columns.Count(); ++i) {
      const TSMIColumn& column = columns[i];
      const Integer size = column.Size == 0 ? 30 : column.Size;
      const String name = column.FieldName.empty() ? u"Field" + IntToStr(i) : column.FieldName;
      TFieldDefs& defs = FDataSet->FieldDefs();
      // A dBase number is a decimal written out: a decimal field of its
      // width and decimals holds every digit, where a double keeps fifteen.
      if (const TDBFField* field = TableField(sender, column.FieldName);
          field != nullptr && (field->FieldType == 'N' || field->FieldType == 'F') && field->Length > 0) {
        const Integer precision = std::min<Integer>(field->Length, MaxFMTBcdDigits);
        defs.Add(name, ftFMTBcd, std::min<Integer>({field->Decimals, precision, MaxFMTBcdScale}))
            ->SetPrecision(precision);
        continue;
      }
      switch (column.DataType) {
        case itString: defs.Add(name, ftWideString, size); break;
        case itInteger: defs.Add(name, ftInteger); break;
        case itFloat: defs.Add(name, ftFloat); break;
        case itDateTime: defs.Add(name, ftDateTime); break;
        case itDate: defs.Add(name, ftDate); break;
        case itTime: defs.Add(name, ftTime); break;
        case itBoolean: defs.Add(name, ftBoolean); break;
        // Memo and binary columns keep their whole contents.
        case itMEMO: defs.Add(name, ftWideMemo); break;
        case itBLOB:
        case itGraphic: defs.Add(name, ftBlob); break;
        default: defs.Add(name, ftWideString, size); break;
      }
    }
  }
  FDataSet->Open();
  auto* import = dynamic_cast<TRADerevuBaseComponent*>(sender);
  if (import == nullptr) return;
  import->Mappings().Clear();
  import->Columns2Mapping();
}

bool TdbFunctions::ImportDatasetFromDBF(TDataSet* dataset, const String& fileName) {
  SetExchangeReport(String());
  TDBFEventHelper helper(dataset);
  TRADerevuFromDBF source;
  source.SetOptions(0);  // failures are raised to the caller, not shown
  source.SetAnimatedStatus(false);
  source.SetRowFirst(1);
  source.SetSourceFileName(fileName);
  source.SetDataSet(dataset);
  source.OnCreateStructure = [&helper](TComponent* sender, TSMIColumns& columns) {
    helper.DoCreateStructure(sender, columns);
  };
  // A row the dataset refuses is left out and the run goes on; which rows
  // and why is told, the first few by number and reason.
  constexpr int kNamedRows = 10;
  int refused = 0;
  source.OnErrorEvent = [&](TComponent*, const Exception& error, bool& abort) {
    abort = false;
    if (++refused <= kNamedRows)
      AddExchangeReport(u"Row " + IntToStr(source.Statistic().CurrentRow) + u" left out: " +
                        (error.Message().empty() ? Utf8ToString(error.ClassName()) : error.Message()));
  };
  bool whole = false;
  try {
    whole = source.Execute();
  } catch (const std::exception&) {
    AddExchangeReport(ExceptionMessage(std::current_exception()));
    throw;
  }
  if (refused > kNamedRows) AddExchangeReport(IntToStr(refused - kNamedRows) + u" more rows left out");
  return whole && refused == 0;
}
