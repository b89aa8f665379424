// A run as a host that makes its table of the source's columns runs it:
// one text field of 255 characters for each column, the run's closing
// message kept, and the table's width and records after it.
#pragma once

#include <filesystem>

#include "import/ImportComponent.h"
#include "import/ImportProgress.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"

struct THostTableRun {
  bool Done = false;
  String Shown;  // what the run's end shows, or the failure it raised
  Integer Fields = 0;
  Integer Records = 0;
};

// The file, its first row the field names, the rows from the second on,
// no progress window and the closing message shown.
inline void SetUpAsHost(TRADerevuBaseComponent& source, const std::filesystem::path& file) {
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetAnimatedStatus(false);
  source.SetOptions(SMI::OptionBit(SMI::soShowMessage));
  source.SetRowFieldNames(1);
  source.SetRowFirst(2);
}

inline THostTableRun RunAsHost(TRADerevuBaseComponent& source, TVirtualTable& table) {
  THostTableRun run;
  source.SetDataSet(&table);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) table.AddField(columns[c].FieldName, ftString, 255);
    table.Open();
  };
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { run.Shown = text; };
  try {
    run.Done = source.Execute();
  } catch (const Exception& error) {
    run.Shown = error.Message();
  }
  ImportDisplay().ShowMessage = nullptr;
  run.Fields = table.Fields().Count();
  run.Records = table.RecordCount();
  return run;
}
