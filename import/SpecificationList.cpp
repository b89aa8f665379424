/*
 * Holds the wizard's list of import specifications. Collect gets the entries from the wizard's
 * handler or from the .vod files in the import's specification folder. Assign keeps them with
 * their file objects, Select picks the load target, and the access rights decide Load and Delete.
 * Deleting removes the chosen file and its entry, then moves the choice to the first entry left.
 */
#include "import/SpecificationList.h"

#include <filesystem>

#include "import/ImportMessages.h"
#include "import/ImportWizard.h"
#include "import/SpecificationFiles.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

void TSpecificationList::Assign(const TWideStrings& list) {
  FEntries.clear();
  for (int i = 0; i < list.Count(); ++i) {
    TEntry entry;
    entry.Text = list.Get(i);
    // Each entry's File takes over the object the list holds beside that text.
    entry.File.reset(static_cast<TSMISpecificationFile*>(list.GetObject(i)));
    FEntries.push_back(std::move(entry));
  }
  // An old choice would point into the entries just dropped.
  FItemIndex = -1;
  FLoadTarget = nullptr;
  ApplyAccessFlags();
}

void TSpecificationList::Collect(TSMIWizardDlg& wizard) {
  TWideStrings list;
  if (wizard.OnGetSpecifications) {
    try {
      wizard.OnGetSpecifications(&wizard, list);
    } catch (...) {
      // The entries handed over so far belong to us now.
      Assign(list);
      throw;
    }
  } else {
    FindImportSpecifications(SpecificationFolder(kSpecificationSuite, wizard.SpecificationDir()), list);
  }
  Assign(list);
}

void TSpecificationList::Select(int index) {
  // Any index outside 0..Count()-1 clears both the choice and the load target.
  FItemIndex = index >= 0 && index < Count() ? index : -1;
  FLoadTarget = FItemIndex >= 0 ? File(FItemIndex) : nullptr;
}

void TSpecificationList::ApplyAccess(const TSMIUserAccess& access) {
  FCanSave = access.SpecificationSave;
  FLoadAllowed = access.SpecificationLoad;
  FDeleteAllowed = access.SpecificationDelete;
  ApplyAccessFlags();
}

void TSpecificationList::ApplyAccessFlags() {
  // Load opens any file when no entry is chosen.
  FCanLoad = FLoadAllowed;
  FCanDelete = Count() > 0 && FDeleteAllowed;
}

String TSpecificationList::DeletePrompt() const {
  if (FItemIndex < 0 || File(FItemIndex) == nullptr) return String();
  return Format(strDeleteSpecPrompt, {File(FItemIndex)->FileName});
}

bool TSpecificationList::DeleteSelected() {
  if (FItemIndex < 0 || File(FItemIndex) == nullptr) return false;
  std::error_code error;
  // A file that cannot be deleted still leaves the list.
  std::filesystem::remove(StringToUtf8(File(FItemIndex)->FileName), error);
  FEntries.erase(FEntries.begin() + FItemIndex);
  // The first remaining entry becomes the choice, whatever was chosen before; with none left,
  // Select(0) gives -1.
  Select(0);
  ApplyAccessFlags();
  return true;
}

void FindImportSpecifications(const String& folder, TWideStrings& list) {
  std::error_code error;
  // The loop stops at the first error, so a missing or unreadable folder gives no entries and no
  // exception.
  for (std::filesystem::directory_iterator it(StringToUtf8(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const String extension = Utf8ToString(path.extension().string());
    if (!SameText(extension, u".vod")) continue;
    auto* file = new TSMISpecificationFile;
    file->FileName = Utf8ToString(path.string());
    file->Caption = ReadSpecificationCaption(file->FileName);
    list.AddObject(file->Caption, file);
  }
}

TSpecificationDialogHandler& SpecificationDialogHandler() {
  static TSpecificationDialogHandler handler;
  return handler;
}

void SetSpecificationDialogHandler(TSpecificationDialogHandler handler) {
  SpecificationDialogHandler() = std::move(handler);
}
