/*
 * Runs the export wizard over a table, with its columns taken from the dataset and its file name
 * set beforehand.
 */
#include "app/TransferCommands.h"

#include "export/WizardDlg.h"

using namespace SME;

void RunExportWizard(TksVirtualTable& table, const String& fileName) {
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&table);
  wizard.ColumnSource = csDataSet;
  wizard.FileName = fileName;
  wizard.Execute();
}
