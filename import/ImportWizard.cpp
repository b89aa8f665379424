/*
 * Runs the import wizard. Execute checks that there is a destination, builds a form through a
 * process-wide factory and shows it modally. When the user confirms, it copies the form's controls
 * into the wizard's properties, runs the import through a reader component made for the chosen
 * source type and copies that reader's statistic back. Specifications are read and written through
 * the base component's lines, with the sheet index and XML tags added after them. The form is
 * dropped at the end of each Execute.
 */
#include "import/ImportWizard.h"

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/SpecificationFiles.h"
#include "import/SpecificationList.h"
#include "import/VODUtils.h"
#include "import/WizardFormState.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromOutlook.h"
#include "import/readers/ImportFromXML.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

// Stays empty until SetImportWizardFormFactory fills it, and Execute raises and aborts while it is
// empty. A function-local static is built on first use, so start-up order does not matter.
TImportWizardFormFactory& FormFactory() {
  static TImportWizardFormFactory factory;
  return factory;
}

// The value of the first "key=" line of a specification, in any section.
bool FindKeyValue(const TWideStrings& list, StringView key, String& value) {
  // Letter case is ignored and sections are not: with key SheetIndex, the line sheetindex= 3
  // yields " 3", which the caller trims.
  const String prefix = String(key) + u"=";
  for (int i = 0; i < list.Count(); ++i) {
    const String line = list.Get(i);
    if (line.size() >= prefix.size() && SameText(StringView(line).substr(0, prefix.size()), prefix)) {
      value = line.substr(prefix.size());
      return true;
    }
  }
  return false;
}

// Exceptions of unknown type give empty text, and Execute then shows the general error alone.
String FailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return StrFromAscii(e.what());
  } catch (...) {
    return {};
  }
}

}  // namespace

void SetImportWizardFormFactory(TImportWizardFormFactory factory) { FormFactory() = std::move(factory); }

TSMIWizardDlg::TSMIWizardDlg(TComponent* owner) : TRADerevuBaseComponent(owner) {}

TSMIWizardDlg::~TSMIWizardDlg() = default;

bool TSMIWizardDlg::HasDestination() const {
  if (OnGetFieldList || OnCreateStructure || SetupSpecificationOnly) return true;
  TDataSet* data = DataSet();
  return data != nullptr && (data->Fields().Count() > 0 || data->FieldDefs().Count() > 0);
}

Integer TSMIWizardDlg::Execute() {
  // Every road through the pages would end at a mapping page with nothing
  // to map: say so before the first page instead.
  if (!HasDestination()) {
    ShowImportMessage(strImportNeedsTable, imkError);
    return mrAbort;
  }
  Integer result = mrOk;
  String reason;
  {
    // The form goes and OnAfterExecute fires however the run ends, also when
    // OnBeforeExecute raises (that failure passes to the caller).
    struct TAfter {
      TSMIWizardDlg& Wizard;
      // Runs whenever the block is left, by return or by exception. A failing OnAfterExecute is
      // swallowed, because an exception leaving a destructor during unwinding ends the program.
      // Dropping the form makes the next Execute ask the factory again.
      ~TAfter() {
        try {
          if (Wizard.OnAfterExecute) Wizard.OnAfterExecute(&Wizard);
        } catch (...) {
        }
        Wizard.FForm.reset();
      }
    } after{*this};
    // Sits outside the try, so its failure skips the form but still reaches the caller, after
    // TAfter has run.
    if (OnBeforeExecute) OnBeforeExecute(this);
    try {
      if (FForm == nullptr) {
        if (!FormFactory()) throw Exception(u"The import wizard has no form to show.");
        FForm = FormFactory()(*this);
      }
      FForm->Prepare();
      if (OnShow) OnShow(FForm.get());
      FForm->SetRestrictionToControls();
      // A true result counts as cancel; only a false one copies the controls into the properties.
      if (FForm->ShowModal()) {
        result = mrCancel;
      } else {
        result = mrOk;
        FForm->ControlsToProperties(*this);
      }
      if (OnClose) OnClose(this, result);
      // With SetupSpecificationOnly the dialog only edits settings and no import runs.
      if (result == mrOk && !SetupSpecificationOnly) ExecuteWithoutDialog();
    } catch (...) {
      // Any failure of the form or of the import becomes mrAbort, and its text is kept for the
      // message below.
      result = mrAbort;
      reason = FailureText(std::current_exception());
    }
  }
  if (result == mrAbort && HasOption(soShowMessage))
    ShowImportMessage(reason.empty() ? String(strImportError) : strImportError + u"\r\n" + reason, imkError);
  return result;
}

void TSMIWizardDlg::ExecuteWithoutDialog() {
  TRADerevuBaseComponent* component = GetImportComponentByType(this, TableType(), TableName());
  // Raises when the source type has no reader; Execute turns that into mrAbort.
  if (component == nullptr)
    throw ESMIInvalidPropertyException(
        Format(u"%s cannot be imported: no reader for this source is available.", {GetCaptionForFormat(TableType())}));
  component->Assign(*this);
  if (auto* cell = dynamic_cast<TRADerevuFromCell*>(component)) cell->SetSheetIndex(SheetIndex);
  // The engine's Assign knows nothing of the tags the wizard keeps for XML.
  if (auto* xml = dynamic_cast<TRADerevuFromXML*>(component)) xml->SetXMLTags(FXMLTags);
  component->Execute();
  // Copied back so the caller reads the run's counts from the wizard.
  Statistic().Assign(component->Statistic());
}

void TSMIWizardDlg::ControlsToProperties() {
  if (FForm != nullptr) FForm->ControlsToProperties(*this);
}

void TSMIWizardDlg::PropertiesToControls() {
  if (FForm != nullptr) FForm->PropertiesToControls();
}

void TSMIWizardDlg::ShowSpecificationDialog() {
  TSpecificationList list;
  list.Collect(*this);
  list.ApplyAccess(FUserAccess);
  list.Select(0);
  const TSpecificationDialogHandler& dialog = SpecificationDialogHandler();
  if (!dialog) return;
  // The dialog gets a callback that loads the chosen specification. On save, the selected entry's
  // name and file are used, or empty ones when nothing is selected.
  const TSpecDialogResult result = dialog(list, [this, &list] { LoadSpecClick(list); });
  if (result != sdrSave) return;
  if (const TSMISpecificationFile* file = list.ItemIndex() >= 0 ? list.File(list.ItemIndex()) : nullptr)
    SaveSpecClick(this, list.Text(list.ItemIndex()), file->FileName);
  else
    SaveSpecClick(this, String(), String());
}

void TSMIWizardDlg::SaveSpecClick(TComponent* /*sender*/, const String& specName, const String& fileName) {
  // The form's state goes into the properties first, so the saved specification holds what the
  // form shows.
  ControlsToProperties();
  SaveSpecification(specName, fileName, true);
}

void TSMIWizardDlg::LoadSpecClick(const TSpecificationList& sender) {
  // Without a chosen entry the user picks any specification file; a
  // picker that is cancelled loads nothing.
  const TSMISpecificationFile* file = sender.LoadTarget();
  String name = file != nullptr ? file->FileName : String();
  if (name.empty() && !VODOpenSaveFileDialog(nullptr, u"vod", SpecificationFileFilter(), true, name, String(),
                                             SpecificationFolder(kSpecificationSuite, SpecificationDir())))
    return;
  LoadSpecification(name);
  // Refills the form from the loaded properties.
  PropertiesToControls();
}

void TSMIWizardDlg::LoadSpecificationFromStrings(const TWideStrings& list) {
  TRADerevuBaseComponent::LoadSpecificationFromStrings(list);
  String value;
  Integer number = 0;
  // A missing or non-numeric SheetIndex leaves the current value.
  if (FindKeyValue(list, u"SheetIndex", value) && TryStrToInt(Trim(value), number)) SheetIndex = number;
  FXMLTags.LoadFromStrings(list);
}

void TSMIWizardDlg::SaveSpecificationToStringList(TWideStrings& list, const String& specName) {
  TRADerevuBaseComponent::SaveSpecificationToStringList(list, specName);
  list.Add(u"[Sheet]");
  list.Add(u"SheetIndex=" + IntToStr(SheetIndex));
  FXMLTags.SaveToStrings(list);
}

TRADerevuBaseComponent* GetImportComponentByType(TComponent* owner, TTableTypeImport tableType,
                                                 const String& tableName) {
  const TImportSource& source = ImportSourceOf(tableType);
  // A format with no reader gives nullptr; ImportFormatAvailable applies the same test.
  if (source.Component == nullptr) return nullptr;
  TRADerevuBaseComponent* component = source.Component(owner, tableName);
  // The folders and filters chosen in the wizard travel with its component.
  auto* wizard = dynamic_cast<TSMIWizardDlg*>(owner);
  auto* outlook = dynamic_cast<TRADerevuFromOutlook*>(component);
  // Only an Outlook reader whose owner is a wizard receives the wizard's properties.
  if (wizard != nullptr && outlook != nullptr) outlook->SetProperties(wizard->OutlookProperties());
  return component;
}

bool ImportFormatAvailable(TTableTypeImport tableType) { return ImportSourceOf(tableType).Component != nullptr; }

String GetCaptionForFormat(Integer tableType) {
  const TImportSource& source = ImportSourceOf(static_cast<TTableTypeImport>(tableType));
  return source.Caption != nullptr ? *source.Caption : String(u"unknown");
}
