/*
 * Holds every export setting and moves it between the component and a plain control model of the
 * wizard form. PropertiesToControls and ControlsToProperties run in opposite directions, and each
 * setting group has its own step. Execute creates the source data engine, fills Columns when they
 * are empty, and gets the form from a single process-wide factory. It then shows the form until
 * the user leaves or a run ends other than with a failure that wrote nothing, and afterwards
 * clears what it filled. Runs go through a TRODirezaMonitor that ConfigureMonitor prepares, and
 * RunFiles previews the files on a copy so the component itself stays unchanged.
 */
#include "export/WizardDlg.h"

#include <unistd.h>

#include <filesystem>

#include "export/ExportFiles.h"
#include "export/ExportShell.h"
#include "export/ExportSpecification.h"
#include "export/RowSources.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

// Namespace-level state shared by every wizard: FileSettingsToControls shows it, and
// ControlsToProperties writes it only for item indexes 0 to 2.
Integer ZAZ2OLE::DefaultAccessVersion = 0;
// The constructor copies this into FilterName, so every new wizard starts with this filter name.
String ZAZ2OLE::defOOFilterName = ::defOOFilterName;

namespace {

// The text of the error Execute raises when no form factory has been installed.
constexpr char16_t kNoWizardForm[] = u"The export wizard cannot be shown without a display.";

// The options the wizard keeps whatever a loaded specification says.
constexpr TSMOptions kProtectedOptions = OptionBit(soWaitCursor) | OptionBit(soDisableControls) |
                                         OptionBit(soUseFieldNameAsCaption) | OptionBit(soExportBands) |
                                         OptionBit(soExportInvisibleFields) | OptionBit(soAutoCloseStatistic);

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation. It stays an empty std::function until SetZAZWizardFormFactory is called.
TZAZWizardFormFactory& FormFactory() {
  static TZAZWizardFormFactory factory;
  return factory;
}

// Maps the three restriction levels to two flags: erReadWrite gives enabled and visible,
// erReadOnly gives visible but disabled, and erDisabled gives hidden and disabled.
void Restrict(TWizardControl& control, TSMERestriction restriction) {
  control.Enabled = restriction == erReadWrite;
  control.Visible = restriction != erDisabled;
}

// A zero character shows as an empty edit box. FirstChar with a zero fallback turns an empty box
// back into zero, so the value round-trips.
String CharText(WideChar ch) { return ch == 0 ? String() : String(1, ch); }

// Only the first character counts: "ab" gives 'a', and an empty text gives the fallback.
WideChar FirstChar(const String& text, WideChar empty) { return text.empty() ? empty : text[0]; }

// Exact, case-sensitive comparison; duplicates give the first position, and a missing text gives
// -1.
Integer IndexOf(const std::vector<String>& items, const String& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<Integer>(i);
  return -1;
}

// The separators of the first five choices of the separator list; the
// sixth is the symbol typed beside it.
const String kSeparators[] = {String(1, u'\0'), u"\t", u";", u",", u" "};

// Sets or clears the one bit and leaves every other option bit as it was.
void SetOption(TSMOptions& options, TSMOption option, bool on) {
  options = static_cast<TSMOptions>(on ? options | OptionBit(option) : options & ~OptionBit(option));
}

}  // namespace

// Replaces the shared factory, so every later Execute of any wizard uses the new form.
void SetZAZWizardFormFactory(TZAZWizardFormFactory factory) { FormFactory() = std::move(factory); }

// Targets driven through another application need it installed; every
// writer of this build exists, so that alone proves nothing.
bool ExportTargetInstalled(TTableTypeExport target) {
  // A target with its own probe is judged by that probe alone. The others count as installed when
  // a writer can be created for them, and any Exception while creating it means not installed.
  if (const auto installed = ExportTarget(target).Installed) return installed();
  try {
    return CreateExportWriter(target, nullptr) != nullptr;
  } catch (const Exception&) {
    return false;
  }
}

// A new wizard starts on the text target.
TSMEWizardDlg::TSMEWizardDlg(TComponent* owner) : TRODirezaBaseComponent(owner) {
  SetTableType(teText);
  FilterName = ZAZ2OLE::defOOFilterName;
}

TSMEWizardDlg::~TSMEWizardDlg() = default;

// The caption comes from the language table entry that the target's descriptor names.
String TSMEWizardDlg::GetCaptionForFormat(TTableTypeExport target) {
  return GetLanguageString(ExportTarget(target).CaptionId);
}

// Passed to WizardTableTypeClick so that the form's rules see the same two settings as the
// component.
TWizardContext TSMEWizardDlg::Context() const {
  TWizardContext context;
  context.SetupSpecificationOnly = SetupSpecificationOnly;
  context.FilterName = FilterName;
  return context;
}

// ---------------------------------------------------------------------------
// Execute

TModalResult TSMEWizardDlg::Execute() {
  // Called before the data engine exists, so the handler can still change settings that the engine
  // or the form will read.
  if (OnBeforeExecute) OnBeforeExecute(this);
  TModalResult result = mrOk;
  std::exception_ptr failure;
  // The engine must exist before the form is built: FillColumns and DataOriginToControls both ask
  // it.
  CreateSourceDataEngine();
  // Records whether this call filled Columns, so that only columns it added are cleared
  // afterwards; columns the caller supplied survive the run.
  bool filledHere = false;
  std::unique_ptr<IZAZWizardForm> form;
  try {
    if (!FormFactory()) throw Exception(kNoWizardForm);
    if (Columns.Empty()) {
      SourceDataEngine()->FillColumns(Columns, Bands, RightToLeft);
      filledHere = true;
    }
    form = FormFactory()(*this);
    // FForm is a non-owning pointer; it is set to null before the owning unique_ptr destroys the
    // form.
    FForm = form.get();
  } catch (...) {
    // A failure while setting up undoes what was done and rethrows to the caller. No message is
    // shown and OnAfterExecute is not called.
    FForm = nullptr;
    if (filledHere) Columns.Clear();
    DestroySourceDataEngine();
    throw;
  }
  try {
    TZAZWizardControls& c = form->Controls();
    // An empty Title falls back to a language string.
    c.Caption = Title.empty() ? GetLanguageString(17) : Title;
    // Restrictions are applied to the form's initial control state before any value is copied in.
    SetRestrictionToControls(c);
    PropertiesToControls(c);
    form->Refresh();
    if (OnShow) OnShow(this, form.get());
    // A run that failed before it wrote anything (told by the run) gives the
    // form back on its last page with its settings, so that the user may
    // choose another file, target or split.
    for (bool again = true; again;) {
      again = false;
      // Leaving the wizard gives mrCancel without reading the controls back, so the settings stay
      // as they were before the form.
      if (!form->ShowModal()) {
        result = mrCancel;
        break;
      }
      // May raise for a margin that is not a number; the outer catch then turns the run into
      // mrAbort.
      ControlsToProperties(c);
      if (OnClose) OnClose(this, result);
      // OnClose may change the result: anything but mrOk stops without running.
      // SetupSpecificationOnly stops after the settings have been copied.
      if (result != mrOk || SetupSpecificationOnly) break;
      ExecuteWithoutDialog();
      // Only a failed run that wrote nothing shows the form again. A success, or a failure after
      // writing, ends the loop.
      again = Statistic.Result == erFailed && Statistic.NothingWritten;
    }
  } catch (...) {
    // Any exception from the form or the run becomes mrAbort. It is kept for the message and not
    // rethrown.
    result = mrAbort;
    failure = std::current_exception();
  }
  // Cleanup order matters: filled columns go first, then FForm is cleared before the form object
  // is destroyed.
  if (filledHere) Columns.Clear();
  FForm = nullptr;
  form.reset();
  // Without soShowMessage an abort is silent, and only the result tells the caller.
  if (result == mrAbort && HasOption(Options, soShowMessage)) {
    // The reason goes with the message: "Error in data export." alone tells
    // the user nothing to act on.
    const String reason = ExceptionMessage(failure);
    // A failure whose message is "disk full" shows as the export error text followed by ": disk
    // full"; an empty reason adds nothing.
    ShowExportMessage(GetLanguageString(midExportError) + (reason.empty() ? String() : u": " + reason), emkInformation);
  }
  // The engine lives until after the message, and OnAfterExecute is always the last step of a run
  // that got past setup.
  DestroySourceDataEngine();
  if (OnAfterExecute) OnAfterExecute(this);
  return result;
}

void TSMEWizardDlg::ConfigureMonitor(TRODirezaMonitor& monitor) {
  // A bare file name goes into the chosen folder, or the current one: never
  // into the file system's root.
  if (TableType() != teADO && !FileName.empty() && FileName.find(u'/') == String::npos) {
    // Changes this component's own FileName. With InitialDir "/data", the name "out.csv" becomes
    // "/data/out.csv"; a name holding any slash is left as it is.
    String folder = InitialDir;
    if (folder.empty()) {
      // If the current directory cannot be read, the error code is set and the folder stays empty,
      // so the name is used bare.
      std::error_code error;
      folder = Utf8ToString(std::filesystem::current_path(error).string());
    }
    // The slash is added only when missing, so "/data/" does not become "/data//".
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    FileName = folder + FileName;
  }
  // Formats, the table type, the SQL options and the filter name are set on the monitor
  // explicitly, next to the Assign of the base settings.
  monitor.Formats = Formats;
  monitor.SetTableType(TableType());
  monitor.Assign(this);
  monitor.SQLOptions.Assign(SQLOptions);
  monitor.FilterName = FilterName;
}

void TSMEWizardDlg::ExecuteWithoutDialog() {
  // Each run gets a fresh monitor. Its statistic is copied back so that Execute can read Result
  // and NothingWritten.
  TRODirezaMonitor monitor;
  ConfigureMonitor(monitor);
  monitor.Execute(false);
  Statistic.Assign(monitor.Statistic);
}

TSMEWizardDlg::TRunFiles TSMEWizardDlg::RunFiles(TZAZWizardControls& c) {
  // The form's settings on a copy: the component takes them only when the
  // form closes to run.
  TSMEWizardDlg settings;
  // The copy has no owner and lives only in this call. ControlsToProperties and ConfigureMonitor
  // change the copy, not this component, not even its FileName.
  settings.Assign(this);
  settings.Formats = Formats;
  settings.InitialDir = InitialDir;
  settings.SQLOptions.Assign(SQLOptions);
  settings.FilterName = FilterName;
  settings.ControlsToProperties(c);
  TRODirezaMonitor monitor;
  settings.ConfigureMonitor(monitor);
  TRunFiles files;
  // Only a target with an extension and a non-empty file name gets a Target; otherwise Target
  // stays empty.
  if (*ExportTarget(monitor.TableType()).Extension != u'\0' && !monitor.FileName.empty()) {
    files.Target = monitor.FileName;
    // A name without an extension gets the target's default one, just as the written file would.
    if (!HasFileExtension(files.Target)) files.Target += GetDefExt(monitor.TableType());
    // Raises before anything is written, so the form can report the problem and stay open.
    TSafeFileWriter::RefuseUnwritable(files.Target);
  }
  // Every existing file the run would replace is checked the same way, and the first refusal
  // raises.
  files.Replaced = monitor.FilesToReplace();
  for (const String& file : files.Replaced) TSafeFileWriter::RefuseUnwritable(file);
  return files;
}

// ---------------------------------------------------------------------------
// Settings and controls

void TSMEWizardDlg::SetRestrictionToControls(TZAZWizardControls& c) const {
  // Companion buttons and labels copy the visibility or enabled state of the control they belong
  // to, so each pair appears and disappears together.
  const TSMEUserAccess& u = UserAccess;
  c.btnSpecs.Visible = u.Specification;
  Restrict(c.rgTableType, u.TableType);
  Restrict(c.edFileName, u.SourceFileName);
  c.btnFileName.Enabled = c.edFileName.Enabled;
  c.btnFileName.Visible = c.lblFileName.Visible = c.edFileName.Visible;
  Restrict(c.clbFields, u.FieldMapping);
  Restrict(c.rbActionAfterExport, u.ActionAfter);
  Restrict(c.rbText1, u.TextType);
  c.rbText2.Enabled = c.rbText1.Enabled;
  c.rbText2.Visible = c.rbText1.Visible;
  Restrict(c.rgSeparator, u.FieldDelimiter);
  c.edSymbol.Enabled = c.rgSeparator.Enabled;
  c.edSymbol.Visible = c.rgSeparator.Visible;
  Restrict(c.cbQualifier, u.TextQualifier);
  c.lblQualifier.Visible = c.cbQualifier.Visible;
  Restrict(c.cbRecSeparator, u.RecordSeparator);
  c.lblRecSeparator.Visible = c.cbRecSeparator.Visible;
  // A read-only header or footer keeps its check box too, so the lines stay
  // as given.
  Restrict(c.memoHeader, u.Header);
  Restrict(c.chkHeader, u.Header);
  Restrict(c.memoFooter, u.Footer);
  Restrict(c.chkFooter, u.Footer);
  Restrict(c.rgLayout, u.Layout);
  c.gbPreview.Visible = c.rgLayout.Visible;
  // The color style combo ends up enabled only if it was enabled before and the restriction allows
  // it. A restriction can narrow the form's state, never widen it.
  const bool styleWasEnabled = c.cbColorStyle.Enabled;
  Restrict(c.cbColorStyle, u.ColorStyle);
  c.cbColorStyle.Enabled = c.cbColorStyle.Enabled && styleWasEnabled;
  c.lblStyle.Visible = c.cbColorStyle.Visible;
  // The same rule for the access version combo's visibility. With that restriction's default of
  // erDisabled, the combo stays hidden.
  const bool versionWasVisible = c.cbAccessVersion.Visible;
  Restrict(c.cbAccessVersion, u.AccessVersion);
  c.cbAccessVersion.Visible = c.cbAccessVersion.Visible && versionWasVisible;
  Restrict(c.gbFormat, u.DataFormats);
  // These five SQL controls share the single SQLOptions restriction.
  for (TWizardControl* control : {&c.chkAddCreateTable, &c.chkMultiRowInsert, &c.cbFieldNameCharset, &c.gbSQL,
                                  &c.edAddCommit})
    Restrict(*control, u.SQLOptions);
  c.lblAddCommit.Visible = c.edAddCommit.Visible;
  Restrict(c.edKeyGenerator, u.KeyGenerator);
  c.lblKeyGenerator.Visible = c.edKeyGenerator.Visible;
  // Tag stores the label's visibility as 1 or 0 for the form to read later.
  c.lblKeyGenerator.Tag = c.lblKeyGenerator.Visible ? 1 : 0;
  Restrict(c.gbOrientation, u.PageOrientation);
  Restrict(c.gbMargin, u.PageMargins);
}

namespace {

// Targets written through another application are offered only where it is
// installed; the others always can run.
bool TargetCanRun(TTableTypeExport target) {
  // Short-circuits: a target without a probe is runnable at once, and no writer is created to test
  // it.
  return ExportTarget(target).Installed == nullptr || ExportTargetInstalled(target);
}

}  // namespace

void TSMEWizardDlg::CreateCategories(TZAZWizardControls& c) {
  // Both the list and the checked target are reset, so calling this again after loading a
  // specification does not duplicate groups.
  c.CategoryGroups.clear();
  c.CategoryChecked = -1;
  const struct {
    TExportFormatTypes mask;
    const char16_t* caption;
    const char16_t* bitmap;
  } groups[] = {{Categories.DocumentFormats, strWMEW_Documents, u"SMEW_DOCUMENT"},
                {Categories.SpreadsheetFormats, strWMEW_Spreadsheets, u"SMEW_SPREADSHEET"},
                {Categories.DatabaseFormats, strWMEW_Databases, u"SMEW_DATABASE"},
                {Categories.WEBFormats, strWMEW_Web, u"SMEW_WEB"},
                {Categories.OtherFormats, strWMEW_Other, u"SMEW_OTHER"}};
  for (const auto& group : groups) {
    // A group whose mask is zero is skipped. A non-zero group is added even when none of its
    // targets are in Formats, and then has empty lists.
    if (group.mask == 0) continue;
    TWizardCategory category{String(u" ") + group.caption, group.bitmap, {}, {}};
    for (Integer n = 0; n < TableTypeCount; ++n) {
      const auto target = static_cast<TTableTypeExport>(n);
      // A target is listed only when it is in the group's mask and also in Formats.
      if (!HasFormat(group.mask, target) || !HasFormat(Formats, target)) continue;
      category.Targets.push_back(target);
      // Targets and Runnable are filled in step, so both lists share positions.
      category.Runnable.push_back(TargetCanRun(target));
      // CategoryChecked holds the enum value n, not a position. Only the first group that lists
      // the current target marks it.
      if (target == TableType() && c.CategoryChecked < 0) c.CategoryChecked = n;
    }
    c.CategoryGroups.push_back(std::move(category));
  }
}

void TSMEWizardDlg::PropertiesToControls(TZAZWizardControls& c) {
  // The captions step fills the item lists that later steps look up: TextSettingsToControls reads
  // cbRecSeparator.Items. WizardTableTypeClick runs last, so it sees every value already copied
  // in.
  CaptionsToControls(c);
  TargetsToControls(c);
  SQLOptionsToControls(c);
  DataFormatsToControls(c);
  TextSettingsToControls(c);
  DataOriginToControls(c);
  FileSettingsToControls(c);
  LayoutToControls(c);
  PageSetupToControls(c);
  HeaderFooterToControls(c);
  ColumnsToControls(c);
  WizardTableTypeClick(c, Context());
}

// Captions, item lists and step texts; each list is emptied first, so a
// second fill after a loaded specification leaves it as it was.
void TSMEWizardDlg::CaptionsToControls(TZAZWizardControls& c) {
  const auto text = [this](Integer id) { return GetLanguageString(id); };
  const auto texts = [this](std::initializer_list<Integer> ids) {
    std::vector<String> out;
    for (Integer id : ids) out.push_back(GetLanguageString(id));
    return out;
  };
  c.btnSpecs.Caption = text(94);
  // Both arrays hold ten ids with matching positions, one header and one text per step; the loop
  // reads WizardStepCount of them.
  const Integer headers[] = {128, 129, 130, 158, 131, 132, 133, 149, 134, 135};
  const Integer stepTexts[] = {20, 21, 22, 159, 126, 23, 24, 150, 99, 25};
  for (Integer i = 0; i < WizardStepCount; ++i) {
    c.StepHeaders[i] = text(headers[i]);
    c.StepTexts[i] = text(stepTexts[i]);
  }
  c.chkHeader.Caption = text(26);
  c.chkFooter.Caption = text(27);
  c.rgTableType.Caption = text(28);
  c.lblFileOrigin.Caption = text(61);
  c.lblTableName.Caption = text(82);
  c.lblOOFileFilter.Caption = text(160);
  c.lblKeyGenerator.Caption = text(139);
  c.cbSelectedRecord.Caption = text(62);
  c.cbWithoutFieldMask.Caption = text(138);
  c.cbAddTitle.Caption = text(63);
  c.cbAddBlankRow.Caption = text(108);
  c.cbBlankIfZero.Caption = text(65);
  c.rbActionAfterExport.Caption = text(66);
  c.rbActionAfterExport.SetItems(texts({67, 68, 69}));
  c.rgSeparator.Caption = text(70);
  // The first separator item and the first qualifier item use the same language id. Both stand at
  // index 0, which maps to the zero-character entry in each mapping.
  c.rgSeparator.SetItems(texts({97, 71, 72, 73, 74, 75}));
  c.rbText1.Caption = text(77);
  c.rbText2.Caption = text(78);
  c.lblRecSeparator.Caption = text(95);
  c.lblQualifier.Caption = text(96);
  c.cbQualifier.SetItems({text(97), u"\"", u"'"});
  // The order CRLF, CR, LF is the index order 0, 1, 2 that both copying directions rely on.
  c.cbRecSeparator.SetItems({u"CRLF", u"CR", u"LF"});
  // ControlsToProperties casts the chosen position straight to TCharacterSet, so this order must
  // follow that enumeration.
  c.cbCharacterSet.SetItems({u"ANSI (Windows)", u"ASCII (MS DOS)", u"EBCDIC (IBM mainframe)", u"UTF-8", u"Unicode"});
  c.chkAddCreateTable.Caption = text(161);
  c.chkMultiRowInsert.Caption = text(162);
  c.lblFieldNameCharset.Caption = text(163);
  c.gbSQL.Caption = text(164);
  c.lblCommit.Caption = text(165);
  c.lblSQLQuote.Caption = text(166);
  c.lblSQLTerm.Caption = text(167);
  c.lblAddCommit.Caption = text(168);
  c.cbFieldNameCharset.SetItems(texts({169, 170, 171, 172}));
  c.cbSQLQuote.SetItems({u"\"", u"'"});
  c.cbSQLTerm.SetItems({u";"});
  c.gbFormat.Caption = text(110);
  c.lblDateOrder.Caption = text(111);
  c.cbDateOrder.SetItems(texts({112, 113, 114, 115, 116, 117}));
  c.lblDateDelimiter.Caption = text(118);
  c.lblTimeDelimiter.Caption = text(119);
  c.cbFourDigitYear.Caption = text(120);
  c.cbLeadingZerosInDate.Caption = text(121);
  c.lblDecimalSymbol.Caption = text(122);
  c.lblThousandSymbol.Caption = text(123);
  c.lblCurrencyString.Caption = text(124);
  c.lblLogical.Caption = text(125);
  c.lblFileName.Caption = text(79);
  c.gbTitle.Caption = text(83);
  c.gbData.Caption = text(84);
  c.lblTitleCaption.Caption = text(85);
  c.lblTitleAlignment.Caption = c.lblDataAlignment.Caption = text(86);
  c.cbTitleAlignment.SetItems(texts({91, 92, 93}));
  c.cbDataAlignment.SetItems(texts({91, 92, 93}));
  c.lblTitleColor.Caption = c.lblDataColor.Caption = text(87);
  c.lblTitleFont.Caption = c.lblDataFont.Caption = text(88);
  c.lblWidth.Caption = text(89);
  c.lblWidthFix.Caption = text(90);
  c.gbOrientation.Caption = text(140);
  c.rbOrientDefault.Caption = text(141);
  c.rbOrientPortrait.Caption = text(142);
  c.rbOrientLandscape.Caption = text(143);
  c.gbMargin.Caption = text(144);
  c.lblLeft.Caption = text(145);
  c.lblTop.Caption = text(146);
  c.lblRight.Caption = text(147);
  c.lblBottom.Caption = text(148);
  c.chkAutofit.Caption = text(157);
  c.cbRowsPerFile.Caption = text(98);
  c.cbMerged.Caption = text(127);
  c.gbPreview.Caption = text(109);
  c.lblStyle.Caption = text(104);
  c.rgLayout.Caption = text(100);
  c.rgLayout.SetItems(texts({101, 102, 103}));
  c.rbColorsFonts.Caption = text(136);
  c.rbDataOnly.Caption = text(137);
  // Positions are cast to TSMEStyle within esNormal to esWheat, so this list follows that
  // enumeration.
  c.cbColorStyle.SetItems({u"Normal", u"PriceList", u"MSMoney", u"Brick", u"Desert", u"Eggplant", u"Lilac", u"Maple",
                           u"Marine", u"Rose", u"Spruce", u"Wheat"});
  // Index 0, 1 or 2 is stored as DefaultAccessVersion.
  c.cbAccessVersion.SetItems({u"-", u"97", u"2000"});
  c.btnPrev.Caption = text(13);
  c.btnNext.Caption = text(14);
  c.btnFirst.Caption = u"<<";
  c.btnLast.Caption = u">>";
  // The cancel, execute, step and abort texts are stored for the form to swap into its buttons as
  // the pages change.
  c.sCancel = text(12);
  c.sExecute = text(15);
  c.sStep = text(18);
  c.sAbort = text(19);
  c.btnCancel.Caption = c.sCancel;
}

void TSMEWizardDlg::TargetsToControls(TZAZWizardControls& c) {
  c.ShowCategories = Categories.ShowCategories;
  c.TableTypeValues.clear();
  c.rgTableType.SetItems({});
  if (c.ShowCategories) {
    CreateCategories(c);
  } else {
    c.rgTableType.ItemIndex = -1;
    // Without categories, ItemIndex counts only the offered targets. It is a position in
    // TableTypeValues, not the enum value.
    for (Integer n = 0; n < TableTypeCount; ++n) {
      const auto target = static_cast<TTableTypeExport>(n);
      if (!HasFormat(Formats, target)) continue;
      c.TableTypeValues.push_back(target);
      c.rgTableType.Items.push_back(GetCaptionForFormat(target));
      c.rgTableType.ItemEnabled.push_back(TargetCanRun(target));
      if (target == TableType()) c.rgTableType.ItemIndex = static_cast<Integer>(c.TableTypeValues.size()) - 1;
    }
    // When the current target is not offered, the first offered one is preselected.
    if (c.rgTableType.ItemIndex < 0 && !c.TableTypeValues.empty()) c.rgTableType.ItemIndex = 0;
    // Five targets give one column, six or more give two.
    c.rgTableType.Tag = c.TableTypeValues.size() < 6 ? 1 : 2;  // columns
  }
}

void TSMEWizardDlg::SQLOptionsToControls(TZAZWizardControls& c) const {
  c.chkAddCreateTable.Checked = SQLOptions.AddCreateTable;
  c.chkMultiRowInsert.Checked = SQLOptions.MultiRowInsert;
  c.cbFieldNameCharset.ItemIndex = SQLOptions.FieldNameCharCase;
  c.edCommit.Text = SQLOptions.CommitTerm;
  c.cbSQLTerm.Text = SQLOptions.SQLTerm;
  // A zero quote character shows as an empty box.
  c.cbSQLQuote.Text = CharText(SQLOptions.SQLQuote);
  c.edAddCommit.Text = IntToStr(SQLOptions.BatchRecCount);
}

void TSMEWizardDlg::DataFormatsToControls(TZAZWizardControls& c) const {
  c.cbDateOrder.ItemIndex = DataFormats.DateOrder;
  c.edDateDelimiter.Text = CharText(DataFormats.DateSeparator);
  c.edTimeDelimiter.Text = CharText(DataFormats.TimeSeparator);
  c.cbFourDigitYear.Checked = DataFormats.FourDigitYear;
  c.cbLeadingZerosInDate.Checked = DataFormats.LeadingZerosInDate;
  c.edDecimalSymbol.Text = CharText(DataFormats.DecimalSeparator);
  c.edThousandSymbol.Text = CharText(DataFormats.ThousandSeparator);
  c.edCurrencyString.Text = DataFormats.CurrencyString;
  c.edTrue.Text = DataFormats.BooleanTrue;
  c.edFalse.Text = DataFormats.BooleanFalse;
}

void TSMEWizardDlg::TextSettingsToControls(TZAZWizardControls& c) const {
  // Starts on the custom item holding Separator; the loop switches to a fixed item when one
  // matches. Separator ";" gives index 2 and clears the symbol box.
  c.rgSeparator.ItemIndex = 5;
  c.edSymbol.Text = Separator;
  for (Integer i = 0; i < 5; ++i)
    if (Separator == kSeparators[i]) {
      c.rgSeparator.ItemIndex = i;
      c.edSymbol.Text.clear();
    }
  // Called after the index is set so that the symbol box follows the chosen item.
  WizardSeparatorClick(c);
  c.rbText2.Checked = Fixed;
  c.rbText1.Checked = !Fixed;
  // A record separator outside the three known ones gives -1, and the combo text then holds the
  // raw value.
  c.cbRecSeparator.ItemIndex = RecordSeparator == u"\r\n" ? 0 : RecordSeparator == u"\r" ? 1
                             : RecordSeparator == u"\n" ? 2 : -1;
  c.cbRecSeparator.Text = c.cbRecSeparator.ItemIndex >= 0 ? c.cbRecSeparator.Items[static_cast<size_t>(c.cbRecSeparator.ItemIndex)]
                                                          : RecordSeparator;
  c.cbQualifier.ItemIndex = TextQualifier == String(1, u'\0') ? 0 : TextQualifier == u"\"" ? 1
                          : TextQualifier == u"'" ? 2 : -1;
  c.cbQualifier.Text = c.cbQualifier.ItemIndex >= 0 ? c.cbQualifier.Items[static_cast<size_t>(c.cbQualifier.ItemIndex)]
                                                    : TextQualifier;
}

void TSMEWizardDlg::DataOriginToControls(TZAZWizardControls& c) const {
  c.cbBlankIfZero.Checked = BlankIfZero;
  c.cbAddTitle.Checked = AddTitle;
  c.cbAddBlankRow.Checked = HasOption(Options, soBlankRowAfterCaptions);
  WizardAddTitleClick(c);
  c.cbSelectedRecord.Checked = SelectedRecord;
  // Without an engine, or with one that cannot export only the selected record, the check box is
  // disabled but keeps its value.
  c.cbSelectedRecord.Enabled = SourceDataEngine() != nullptr && SourceDataEngine()->SelectedRecordIsSupported();
  // The check box shows the opposite of soFieldMask; ControlsToProperties inverts it back.
  c.cbWithoutFieldMask.Checked = !HasOption(Options, soFieldMask);
  c.cbCharacterSet.ItemIndex = CharacterSet;
  c.rbActionAfterExport.ItemIndex = ActionAfterExport;
}

void TSMEWizardDlg::FileSettingsToControls(TZAZWizardControls& c) const {
  c.edFileName.Text = FileName;
  // An empty TableName shows a name derived from the dataset instead.
  c.cbTableNames.Text = TableName.empty() ? TblName(DataSet()) : TableName;
  c.cbRowsPerFile.Checked = RowsPerFile > 0;
  // A RowsPerFile of zero or less shows as unchecked with an empty box.
  c.edRowsPerFile.Text = RowsPerFile > 0 ? IntToStr(RowsPerFile) : String();
  c.cbMerged.Checked = HasOption(Options, soMergeData);
  c.edKeyGenerator.Text = KeyGenerator;
  // Reads the shared static, not a setting of this component.
  c.cbAccessVersion.ItemIndex = ZAZ2OLE::DefaultAccessVersion;
  // Gives -1 when FilterName is not among the items; ControlsToProperties then falls back to a
  // fixed name.
  c.cbOOFileFilter.ItemIndex = IndexOf(c.cbOOFileFilter.Items, FilterName);
}

void TSMEWizardDlg::LayoutToControls(TZAZWizardControls& c) const {
  c.rbColorsFonts.Checked = HasOption(Options, soColorsFonts);
  c.rbDataOnly.Checked = !c.rbColorsFonts.Checked;
  c.rgLayout.ItemIndex = Layout;
  c.cbColorStyle.ItemIndex = ExportStyle.Style();
  WizardColorsFontsClick(c);
}

void TSMEWizardDlg::PageSetupToControls(TZAZWizardControls& c) const {
  c.rbOrientDefault.Checked = PageSetup.Orientation == emDefault;
  c.rbOrientPortrait.Checked = PageSetup.Orientation == emPortrait;
  c.rbOrientLandscape.Checked = PageSetup.Orientation == emLandscape;
  // The same FormatSettings are used to parse the margins back, so a margin round-trips with the
  // same decimal separator.
  c.edMarginLeft.Text = FloatToStr(PageSetup.LeftMargin, FormatSettings);
  c.edMarginTop.Text = FloatToStr(PageSetup.TopMargin, FormatSettings);
  c.edMarginRight.Text = FloatToStr(PageSetup.RightMargin, FormatSettings);
  c.edMarginBottom.Text = FloatToStr(PageSetup.BottomMargin, FormatSettings);
  c.chkAutofit.Checked = AutoFitColumns;
}

void TSMEWizardDlg::HeaderFooterToControls(TZAZWizardControls& c) const {
  // The lines are kept in the controls even when a box is unchecked. ControlsToProperties drops
  // them only if the box is still unchecked.
  c.HeaderLines = Header;
  c.FooterLines = Footer;
  c.chkHeader.Checked = !Header.empty();
  c.chkFooter.Checked = !Footer.empty();
  WizardHeaderFooterClick(c);
}

void TSMEWizardDlg::ColumnsToControls(TZAZWizardControls& c) const {
  c.FieldItems.clear();
  for (const auto& column : Columns) {
    // ControlsToProperties rebuilds Columns from FieldItems alone, so a column left out here is
    // not in Columns afterwards.
    if (VisibleColumnsOnly && !column->Visible) continue;
    TWizardFieldItem item;
    // The item holds its own copy of the column, so edits in the form reach Columns only when the
    // controls are read back.
    item.Column.Assign(*column);
    item.Caption = column->GetItemCaption(FieldDisplayFormat);
    item.Checked = column->Visible;
    c.FieldItems.push_back(std::move(item));
  }
  c.clbFields.ItemIndex = c.FieldItems.empty() ? -1 : 0;
  WizardFieldsClick(c);
}

void TSMEWizardDlg::ControlsToProperties(TZAZWizardControls& c) {
  // Columns are rebuilt in the order of the form's items, which also carries over any reordering
  // done in the form.
  Columns.Clear();
  for (const TWizardFieldItem& item : c.FieldItems) Columns.Add().Assign(item.Column);

  const Integer separator = c.rgSeparator.ItemIndex;
  // An index outside 0 to 5, such as -1, leaves Separator unchanged. The custom item with an empty
  // box gives a space.
  if (separator >= 0 && separator < 5)
    Separator = kSeparators[separator];
  else if (separator == 5)
    Separator = c.edSymbol.Text.empty() ? String(u" ") : c.edSymbol.Text;
  // The choice is matched by text rather than ItemIndex, so typing "LF" gives "\n". Text that
  // matches no item is taken literally.
  const Integer record = IndexOf(c.cbRecSeparator.Items, c.cbRecSeparator.Text);
  RecordSeparator = record == 0 ? String(u"\r\n") : record == 1 ? String(u"\r") : record == 2 ? String(u"\n")
                                                                                                : c.cbRecSeparator.Text;
  const Integer qualifier = IndexOf(c.cbQualifier.Items, c.cbQualifier.Text);
  // Both an empty text and the first item give the zero-character qualifier.
  TextQualifier = c.cbQualifier.Text.empty() || qualifier == 0 ? String(1, u'\0') : c.cbQualifier.Text;
  KeyGenerator = c.edKeyGenerator.Text;
  Fixed = c.rbText2.Checked;
  SetTableType(GetTableTypeIndex(c));

  SQLOptions.AddCreateTable = c.chkAddCreateTable.Checked;
  SQLOptions.MultiRowInsert = c.chkMultiRowInsert.Checked;
  // Like the range checks below, an index outside the enumeration keeps the old value instead of
  // casting it.
  if (c.cbFieldNameCharset.ItemIndex >= ecNormal && c.cbFieldNameCharset.ItemIndex <= ecProper)
    SQLOptions.FieldNameCharCase = static_cast<TFieldCharCase>(c.cbFieldNameCharset.ItemIndex);
  SQLOptions.CommitTerm = c.edCommit.Text;
  SQLOptions.SQLTerm = c.cbSQLTerm.Text;
  SQLOptions.SQLQuote = FirstChar(c.cbSQLQuote.Text, 0);
  // Text that is not a number keeps the old count: "abc" leaves it unchanged, while " 50 " gives
  // 50.
  SQLOptions.BatchRecCount = StrToIntDef(Trim(c.edAddCommit.Text), SQLOptions.BatchRecCount);
  FilterName = c.cbOOFileFilter.ItemIndex >= 0 && c.cbOOFileFilter.ItemIndex < static_cast<Integer>(c.cbOOFileFilter.Items.size())
                   ? c.cbOOFileFilter.Items[static_cast<size_t>(c.cbOOFileFilter.ItemIndex)]
                   : String(u"MS Word 97");

  if (c.cbDateOrder.ItemIndex >= doMDY && c.cbDateOrder.ItemIndex <= doMYD)
    DataFormats.DateOrder = static_cast<TSMEDateOrder>(c.cbDateOrder.ItemIndex);
  // An empty box gives a zero separator character.
  DataFormats.DateSeparator = FirstChar(c.edDateDelimiter.Text, 0);
  DataFormats.TimeSeparator = FirstChar(c.edTimeDelimiter.Text, 0);
  DataFormats.FourDigitYear = c.cbFourDigitYear.Checked;
  DataFormats.LeadingZerosInDate = c.cbLeadingZerosInDate.Checked;
  // Empty separator or currency boxes fall back to the current FormatSettings rather than to zero.
  DataFormats.DecimalSeparator = FirstChar(c.edDecimalSymbol.Text, FormatSettings.DecimalSeparator);
  DataFormats.ThousandSeparator = FirstChar(c.edThousandSymbol.Text, FormatSettings.ThousandSeparator);
  DataFormats.CurrencyString = c.edCurrencyString.Text.empty() ? FormatSettings.CurrencyString : c.edCurrencyString.Text;
  DataFormats.BooleanTrue = c.edTrue.Text;
  DataFormats.BooleanFalse = c.edFalse.Text;

  BlankIfZero = c.cbBlankIfZero.Checked;
  AddTitle = c.cbAddTitle.Checked;
  SetOption(Options, soBlankRowAfterCaptions, c.cbAddBlankRow.Checked);
  SetOption(Options, soColorsFonts, c.rbColorsFonts.Checked);
  SelectedRecord = c.cbSelectedRecord.Checked;
  SetOption(Options, soFieldMask, !c.cbWithoutFieldMask.Checked);
  if (c.cbCharacterSet.ItemIndex >= csANSI_WINDOWS && c.cbCharacterSet.ItemIndex <= csUnicode)
    CharacterSet = static_cast<TCharacterSet>(c.cbCharacterSet.ItemIndex);
  if (c.rbActionAfterExport.ItemIndex >= aeNone && c.rbActionAfterExport.ItemIndex <= aeEMail)
    ActionAfterExport = static_cast<TActionAfterExport>(c.rbActionAfterExport.ItemIndex);
  FileName = c.edFileName.Text;
  TableName = c.cbTableNames.Text;
  // A checked box with text that is not a number gives 0, the same as unchecked.
  RowsPerFile = c.cbRowsPerFile.Checked ? StrToIntDef(Trim(c.edRowsPerFile.Text), 0) : 0;
  // A disabled merge check box clears the option even when it is checked.
  SetOption(Options, soMergeData, c.cbMerged.Checked && c.cbMerged.Enabled);
  if (c.rgLayout.ItemIndex >= elColumnar && c.rgLayout.ItemIndex <= elTabularForm)
    Layout = static_cast<TSMELayout>(c.rgLayout.ItemIndex);
  if (c.cbColorStyle.ItemIndex >= esNormal && c.cbColorStyle.ItemIndex <= esWheat)
    ExportStyle.SetStyle(static_cast<TSMEStyle>(c.cbColorStyle.ItemIndex));
  // Writes the shared static, so the choice carries over to every wizard.
  if (c.cbAccessVersion.ItemIndex >= 0 && c.cbAccessVersion.ItemIndex <= 2)
    ZAZ2OLE::DefaultAccessVersion = c.cbAccessVersion.ItemIndex;
  PageSetup.Orientation = c.rbOrientLandscape.Checked ? emLandscape : c.rbOrientPortrait.Checked ? emPortrait : emDefault;
  // These conversions come after most other assignments. A margin that does not parse raises with
  // the earlier settings already changed.
  PageSetup.LeftMargin = static_cast<float>(StrToFloat(Trim(c.edMarginLeft.Text), FormatSettings));
  PageSetup.TopMargin = static_cast<float>(StrToFloat(Trim(c.edMarginTop.Text), FormatSettings));
  PageSetup.RightMargin = static_cast<float>(StrToFloat(Trim(c.edMarginRight.Text), FormatSettings));
  PageSetup.BottomMargin = static_cast<float>(StrToFloat(Trim(c.edMarginBottom.Text), FormatSettings));
  AutoFitColumns = c.chkAutofit.Checked;
  Header = c.chkHeader.Checked ? c.HeaderLines : std::vector<String>();
  Footer = c.chkFooter.Checked ? c.FooterLines : std::vector<String>();
}

// ---------------------------------------------------------------------------
// Specifications

std::vector<TSMESpecificationFile> TSMEWizardDlg::GetSpecifications() {
  std::vector<TSMESpecificationFile> files;
  // When a handler is assigned it replaces the folder search entirely, even if it adds nothing.
  if (OnGetSpecifications) {
    OnGetSpecifications(this, files);
    return files;
  }
  return FindSpecifications(SpecificationFolder());
}

void TSMEWizardDlg::SaveSpecClick(TZAZWizardControls& c, const String& specName, const String& fileName) {
  // The controls are read first so the saved specification holds what is on screen. This also
  // changes the component's settings.
  ControlsToProperties(c);
  SaveSpecification(specName, fileName, true);
}

void TSMEWizardDlg::LoadSpecClick(TZAZWizardControls& c, const String& fileName) {
  // Without a chosen entry the user picks any specification file; a picker
  // that is cancelled leaves the pages as they are.
  String name = fileName;
  if (name.empty() && !ChooseSpecificationFile(name)) return;
  // Loading is followed by a full refresh of the controls, including captions and item lists.
  LoadSpecification(name);
  PropertiesToControls(c);
}

std::vector<String> TSMEWizardDlg::SpecificationLines(const String& specName) {
  // The SQL options are appended after the base lines, and LoadSpecificationFromStrings reads them
  // from the same lines.
  std::vector<String> lines = TRODirezaBaseComponent::SpecificationLines(specName);
  SQLOptions.AppendSpecificationLines(lines);
  return lines;
}

void TSMEWizardDlg::LoadSpecificationFromStrings(const std::vector<String>& lines) {
  const TSMOptions kept = Options;
  TRODirezaBaseComponent::LoadSpecificationFromStrings(lines);
  // Protected bits keep their value from before the load, and all other bits come from the
  // specification. If soWaitCursor was set and the file clears it, it stays set.
  Options = static_cast<TSMOptions>((Options & ~kProtectedOptions) | (kept & kProtectedOptions));
  SQLOptions.LoadFromStrings(lines);
}
