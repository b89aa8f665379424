// The export wizard set up as a user leaves it for a run without its
// dialog: the dataset's fields as columns, a target and a file, no progress
// window. With `tell` the run's closing message is shown (catch it with
// TClosingMessages); without it nothing is shown.
#pragma once

#include <filesystem>

#include "export/WizardDlg.h"
#include "platform/rtl/Strings.h"

inline void PrepareWizard(TSMEWizardDlg& wizard, TDataSet& ds, SME::TTableTypeExport target,
                          const std::filesystem::path& file, bool tell) {
  wizard.SetDataSet(&ds);
  wizard.ColumnSource = SME::csDataSet;
  if (!tell) wizard.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
  wizard.AnimatedStatus = false;
  wizard.SetTableType(target);
  wizard.FileName = Utf8ToString(file.string());
}
