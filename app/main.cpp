// The editor's start: the units in their order, the application, the main
// window, the message loop, and the units undone in reverse.
#include "app/ApplicationTitle.h"
#include "app/MainForm.h"
#include "component/ksdatabase/ksDatabaseUnit.h"
#include "controls/ksControlsUnit.h"
#include "export/forms/ExportForms.h"
#include "export/forms/PromptDataSource.h"
#include "import/ImportUnit.h"
#include "import/forms/ImportForms.h"
#include "import/forms/VODWizard.h"
#include "import/readers/ImportFromADO.h"
#include "ksLookup/KyLookupUnit.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileDialogs.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/RtlUnit.h"
#include "app/RuntimeGuiHooks.h"
#include "runtime/RuntimeUnit.h"
#include "runtime/ksLog.h"
#include "table/MemData.h"

int main(int argc, char** argv) {
  RtlInitialize();
  MemDataInitialize();
  ImportInitialize();
  RuntimeInitialize();
  ksDatabaseInitialize();
  LogEchoWhenAsked(argc, argv);
  int result = 0;
  {
    TApplication app(argc, argv);
    InstallApplicationTitle();
    ControlsInitialize();
    KyLookupComboBoxInitialize();
    InstallQtFileDialogs();
    InstallRuntimeGuiHooks();
    InstallImportForms();
    InstallImportWizardForm();
    InstallExportForms();
    // The ADO source of the import asks for its connection through the
    // same data-link dialog as the ADO target of the export.
    SetDataLinkDialog([](void* parent, String& connectionString) {
      const String chosen = PromptDataSource(static_cast<QWidget*>(parent), connectionString);
      if (chosen == connectionString) return false;
      connectionString = chosen;
      return true;
    });
    QStringList params = TApplication::arguments();
    params.removeFirst();
    {
      // The form and its controls go before the libraries stop under them.
      TMainForm form(params);
      form.show();
      result = TApplication::exec();
    }
    SetFileDialogHandler(nullptr);
    KyLookupComboBoxFinalize();
    ControlsFinalize();
  }
  ksDatabaseFinalize();
  RuntimeFinalize();
  ImportFinalize();
  MemDataFinalize();
  RtlFinalize();
  return result;
}
