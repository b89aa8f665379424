/*
 * InstallExportForms installs the run's display hooks through InstallExportDisplay and then the
 * three form hooks, so a program that calls only InstallExportDisplay still gets progress and
 * messages.
 */
#include "export/forms/ExportForms.h"

#include <QApplication>

#include "platform/gui/Dialogs.h"
#include "export/forms/ExportDlg.h"
#include "export/forms/ZAZProcess.h"
#include "export/forms/ZAZSpecs.h"
#include "export/forms/ZAZWizard.h"

void InstallExportForms() {
  InstallExportDisplay();
  SetZAZWizardFormFactory(CreateZAZWizardForm);
  SetZAZSaveSpecDialog(ShowZAZSaveSpecDialog);
  SetExportSetupDialog(ShowExportSetupDialog);
}

void InstallExportDisplay() {
  TExportDisplay& display = ExportDisplay();
  // Each run gets a new progress window, parented to the window that is active when the run
  // starts.
  display.CreateProgressWindow = []() -> std::unique_ptr<IExportProgressWindow> {
    return std::make_unique<TfrmZAZProcess>(QApplication::activeWindow());
  };
  display.ShowMessage = [](const String& text, TExportMessageKind kind) {
    if (kind == emkError)
      ShowErrorMessage(QApplication::activeWindow(), text);
    else
      ShowInformationMessage(QApplication::activeWindow(), text);
  };
  display.SetBusyCursor = SetBusyCursor;
}
