#include "controls/ksControlsUnit.h"

#include "controls/core/ksCodeLists.h"
#include "controls/ksCheckComboBox.h"
#include "controls/ksGrid.h"
#include "controls/ksGridPopup.h"
#include "controls/ksLookupComboBoxProperties.h"
#include "controls/ksSkin.h"
#include "controls/ksSkinManager.h"
#include "export/ExportProgress.h"
#include "export/forms/ExportForms.h"
#include "ksLookup/core/KyLookupCoreUnit.h"
#include <QGuiApplication>

#include "platform/gui/FileDialogs.h"
#include "platform/gui/QtClipboard.h"
#include "platform/rtl/FileDialog.h"
#include "platform/win/Clipboard.h"

namespace {

// The Qt dialogs were installed here, for a host that installed none.
bool InstalledFileDialogs = false;
// Likewise the export's windows.
bool InstalledExportDisplay = false;
// The display's clipboard installed here, for a host that installed none.
IClipboard* InstalledDisplayClipboard = nullptr;

}  // namespace

void ControlsInitialize() {
  SkinDefaultsInitialize();
  // The lookup library's registry must exist before the code lists register
  // their lookup types in it.
  KyLookupCoreInitialize();
  GridUtilsInitialize();
  SkinUnitInitialize();
  // The label and bound-label units each set the process's fonts from a
  // fresh record of their own; the second gives the same fonts again.
  TksSkinDefaults labelDefaults;
  ConfigureDefFontData(labelDefaults);
  TksSkinDefaults boundLabelDefaults;
  ConfigureDefFontData(boundLabelDefaults);
  // The grid's "Export to Excel" asks for its file through the runtime's
  // dialog: a host that installed none gets the Qt dialogs.
  if (!FileDialogAvailable()) {
    InstallQtFileDialogs();
    InstalledFileDialogs = true;
  }
  // Its run shows its progress, what the file does not hold as the grid
  // shows it, and why it failed, in the export's windows: a host that
  // installed none gets them.
  const TExportDisplay& display = ExportDisplay();
  if (!display.CreateProgressWindow && !display.ShowMessage) {
    InstallExportDisplay();
    InstalledExportDisplay = true;
  }
  // Ctrl+C in a grid puts its rows on the display's clipboard, where other
  // programs paste them: a host that installed no clipboard gets it. On the
  // offscreen platform Qt keeps that clipboard in the process.
  if (InstalledClipboard() == nullptr && QGuiApplication::instance() != nullptr) {
    InstallQtClipboard();
    InstalledDisplayClipboard = InstalledClipboard();
  }
  CodeListsInitialize();
  LookupComboBoxUnitInitialize();
  CheckComboBoxUnitInitialize();
  TksSkinManager::UnitInitialize();
  // The display formats and the copier are made on first use.
  RegisterGridViews();
}

void ControlsFinalize() {
  UnregisterGridViews();
  CopyGridToClipboardFinalize();
  TksSkinManager::UnitFinalize();
  CheckComboBoxUnitFinalize();
  LookupComboBoxUnitFinalize();
  CodeListsFinalize();
  SkinUnitFinalize();
  GridUtilsFinalize();
  KyLookupCoreFinalize();
  if (InstalledFileDialogs) SetFileDialogHandler(nullptr);
  InstalledFileDialogs = false;
  if (InstalledExportDisplay) ExportDisplay() = TExportDisplay();
  InstalledExportDisplay = false;
  if (InstalledDisplayClipboard != nullptr && InstalledClipboard() == InstalledDisplayClipboard) SetClipboard(nullptr);
  InstalledDisplayClipboard = nullptr;
  SkinDefaultsFinalize();
}
