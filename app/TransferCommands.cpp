#include "app/TransferCommands.h"

#include "export/WizardDlg.h"
#include "import/ImportWizard.h"

void RunExportWizard(TksVirtualTable& table, const String& fileName) {
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&table);
  wizard.ColumnSource = SME::csDataSet;
  wizard.FileName = fileName;
  // A file the user typed that exists is replaced only when he says so.
  wizard.AskBeforeReplacing = true;
  wizard.Execute();
}

void RunImportWizard(TksVirtualTable& table) {
  TSMIWizardDlg wizard(nullptr);
  wizard.SetDataSet(&table);
  wizard.Execute();
}
