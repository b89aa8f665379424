/*
 * Applies the export wizard's rules to a plain model of its controls: which of the ten steps a
 * target uses and where Next and Back lead, which controls are enabled or visible for the chosen
 * target, how the file name is rewritten when the target changes, and how the Columns page's
 * editors move values to and from each item's private column copy. The handlers read the chosen
 * target through GetTableTypeIndex and change only the TZAZWizardControls passed in, so a form
 * calls them from its event handlers and then shows the model. Several handlers call others to
 * keep dependent controls in step: UpdateWizardButtons calls WizardAddTitleClick, and
 * WizardTableTypeClick and WizardFileNameChanged end with UpdateMergeStatus.
 */
#include "export/WizardModel.h"

#include <algorithm>
#include <initializer_list>

#include "export/ExportComponent.h"
#include "export/ExportMessages.h"
#include "export/ExportTargets.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

// Looked up by position: ColorIndex returns a position in this table as a list's ItemIndex, and
// WizardPropertyExit reads the table at ItemIndex, so the entries' order is the order of the
// colour lists' items.
const TColor ColorValues[44] = {
    0x000000,   0x000080,   0x008000,   0x008080,   0x800000,   0x800080,   0x808000,   0x808080,   0xC0C0C0,
    0x0000FF,   0x00FF00,   0x00FFFF,   0xFF0000,   0xFF00FF,   0xFFFF00,   0xFFFFFF,   0xFF000000, 0xFF000001,
    0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009, 0xFF00000A,
    0xFF00000B, 0xFF00000C, 0xFF00000D, 0xFF00000E, 0xFF00000F, 0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013,
    0xFF000014, 0xFF000015, 0xFF000016, 0xFF000017, 0xFF000018, 0xA6CAF0,   0xC0DCC0,   0xFFFBF0};

namespace {

// Markers of a connection text; WizardFileNameFor uses them to tell a connection from a plain
// path.
constexpr char16_t kProvider[] = u"Provider=";
constexpr char16_t kDataSource[] = u"Data Source=";

// Returns the item selected in clbFields, or nullptr when nothing is selected or the index is past
// the list's end. The pointer goes stale once FieldItems is inserted into or erased from.
TWizardFieldItem* SelectedField(TZAZWizardControls& c) {
  const Integer index = c.clbFields.ItemIndex;
  if (index < 0 || index >= static_cast<Integer>(c.FieldItems.size())) return nullptr;
  return &c.FieldItems[static_cast<size_t>(index)];
}

}  // namespace

// Linear search returning the first position that holds the colour; a colour absent from the table
// yields 0, so the list then shows its first entry instead of nothing.
Integer ColorIndex(TColor color) {
  for (Integer i = 0; i < 44; ++i)
    if (ColorValues[i] == color) return i;
  return 0;
}

// Example: a font named Arial of size 10 gives "Arial, 10".
String GetCaptionFont(const TFont& font) { return font.Name + u", " + IntToStr(font.Size); }

// ---------------------------------------------------------------------------
// Navigation

bool WizardPageUsed(Integer step, TTableTypeExport t) {
  // Only steps 3, 4, 7, 8 and 9 depend on the target's capabilities; every other step is used by
  // all targets.
  switch (step) {
    case 3: return TargetCan(t, tcTextLayout);
    case 4: return TargetCan(t, tcSQLScript);
    case 7: return TargetCan(t, tcHeaderFooter);
    case 8: return TargetCan(t, tcPageSetup);
    case 9: return TargetCan(t, tcLayoutPage);
    default: return true;
  }
}

// Each pass moves one step forward, then hops over unused pages; the pages are tested in ascending
// order so adjacent unused pages are passed in the same pass. Example: from step 2, a target
// without text layout or SQL script goes 3, 4, 5, and 5 is returned if isValid(5) holds, else the
// loop goes on. Reaching WizardStepCount stops without asking isValid, so the last page is always
// reachable; a step already at or past it is returned unchanged.
Integer WizardNextStep(Integer step, TTableTypeExport t, const std::function<bool(Integer)>& isValid) {
  while (step < WizardStepCount) {
    ++step;
    for (Integer page : {3, 4, 7, 8, 9})
      if (step == page && !WizardPageUsed(page, t)) ++step;
    if (step >= WizardStepCount || isValid(step)) break;
  }
  return step;
}

// Mirror of WizardNextStep: the pages are tested in descending order so 9, 8 and 7 can be passed
// in one pass, and step 1 is returned without asking isValid. Example: from step 5 with pages 4
// and 3 unused the result is 2, provided isValid(2) holds.
Integer WizardPrevStep(Integer step, TTableTypeExport t, const std::function<bool(Integer)>& isValid) {
  while (step > 1) {
    --step;
    for (Integer page : {9, 8, 7, 4, 3})
      if (step == page && !WizardPageUsed(page, t)) --step;
    if (step <= 1 || isValid(step)) break;
  }
  return step;
}

// A page counts when at least one of its controls is enabled; step 2, step 10 and any other number
// have no check and always count, so navigation never passes them.
bool IsValidWizardStep(const TZAZWizardControls& c, Integer step) {
  switch (step) {
    case 1: return c.rgTableType.Enabled;
    case 3: return c.rbText1.Enabled || c.rgSeparator.Enabled || c.cbQualifier.Enabled || c.cbRecSeparator.Enabled;
    case 4: return c.gbSQL.Enabled;
    case 5: return c.gbFormat.Enabled;
    case 6: return c.clbFields.Enabled;
    // The check boxes that turn the memos on sit on this page: it counts as
    // long as they may be ticked, or the page could never be reached.
    case 7: return c.chkHeader.Enabled || c.chkFooter.Enabled || c.memoHeader.Enabled || c.memoFooter.Enabled;
    case 8: return c.gbOrientation.Enabled || c.gbMargin.Enabled || c.chkAutofit.Enabled;
    case 9: return c.rgLayout.Enabled || c.cbColorStyle.Enabled;
    default: return true;
  }
}

// ---------------------------------------------------------------------------
// The form's rules

TTableTypeExport GetTableTypeIndex(const TZAZWizardControls& c) {
  // With categories the checked value is taken as the target itself, not as a list position;
  // without them the radio group's ItemIndex is mapped through TableTypeValues, and an index
  // outside that list also gives teParadox.
  if (c.ShowCategories) return c.CategoryChecked >= 0 ? static_cast<TTableTypeExport>(c.CategoryChecked) : teParadox;
  const Integer index = c.rgTableType.ItemIndex;
  if (index < 0 || index >= static_cast<Integer>(c.TableTypeValues.size())) return teParadox;
  return c.TableTypeValues[static_cast<size_t>(index)];
}

void UpdateWizardButtons(TZAZWizardControls& c, Integer step, const TWizardContext& context) {
  const TTableTypeExport t = GetTableTypeIndex(c);
  const TExportTarget& target = ExportTarget(t);
  // The enabled states below are derived in order: later lines read controls set earlier in this
  // method, so reordering these assignments changes the result.
  c.rbText1.Enabled = target.Can(tcTextLayout);
  c.rbText2.Enabled = c.rbText1.Enabled;

  c.cbTitleAlignment.Enabled = target.Can(tcAlignment);
  // Title colour and font, and the data colour and font below, apply only to targets that take
  // alignment but have no text layout.
  c.SMColorsCBTitle.Enabled = c.cbTitleAlignment.Enabled && !target.Can(tcTextLayout);
  c.edTitleFont.Enabled = c.btnTitleFont.Enabled = c.SMColorsCBTitle.Enabled;
  c.cbDataAlignment.Enabled = c.cbTitleAlignment.Enabled;
  c.SMColorsCBData.Enabled = c.edDataFont.Enabled = c.btnDataFont.Enabled = c.SMColorsCBTitle.Enabled;

  c.btnPrev.Enabled = c.btnFirst.Enabled = step > 1;
  c.btnNext.Enabled = c.btnLast.Enabled = step < WizardStepCount;
  c.NextIsDefault = c.btnNext.Enabled;

  // The last step turns Cancel into the button that runs the export (or confirms, when only the
  // specification is set up) and stops it answering Esc; the file controls are updated only here,
  // so on earlier steps they keep their last state.
  if (step < WizardStepCount) {
    c.CancelIsEscape = true;
    c.btnCancel.Caption = c.sCancel;
  } else {
    c.CancelIsEscape = false;
    c.btnCancel.Caption = context.SetupSpecificationOnly ? String(strBtnOk) : c.sExecute;
    // Targets that write no file hide the file name together with its browse button, label and
    // rows-per-file controls.
    c.edFileName.Enabled = c.edFileName.Visible = !target.Can(tcNoFile);
    c.btnFileName.Visible = c.lblFileName.Visible = c.cbRowsPerFile.Visible = c.edRowsPerFile.Visible =
        c.edFileName.Enabled;
    c.btnFileName.Enabled = c.edFileName.Enabled;
  }
  c.lblStep.Caption = Format(c.sStep + u"  ", {step, WizardStepCount});

  c.cbAddTitle.Enabled = target.Can(tcTitleRow);
  // Called after cbAddTitle's state is set so that cbAddBlankRow follows it.
  WizardAddTitleClick(c);
  c.cbWithoutFieldMask.Enabled = target.Can(tcRawValues);
  c.chkAutofit.Enabled = target.Can(tcAutofit);

  // The style list's visibility is refreshed only while it is enabled; WizardColorsFontsClick in
  // turn enables it only while it is visible.
  if (c.cbColorStyle.Enabled) c.cbColorStyle.Visible = c.lblStyle.Visible = target.Can(tcColorsFonts);
  c.rbColorsFonts.Visible = c.rbDataOnly.Visible = target.Can(tcColorsFonts);
  // A target without colours and fonts cannot show that choice, so the data-only option is forced.
  if (!c.rbColorsFonts.Visible) {
    c.rbDataOnly.Checked = true;
    c.rbColorsFonts.Checked = false;
  }
  // The three layout items are reset to enabled, then the second is turned off for targets without
  // reversed columnar output.
  c.rgLayout.ItemEnabled.assign(3, true);
  c.rgLayout.ItemEnabled[1] = target.Can(tcReversedColumnar);

  // Width is shown for targets that take a column width, and for text layouts only while the
  // second text option is checked.
  c.lblWidth.Visible = c.edWidth.Visible = c.lblWidthFix.Visible =
      target.Can(tcColumnWidth) || (target.Can(tcTextLayout) && c.rbText2.Checked);

  c.rgTableType.Visible = !c.ShowCategories;
  // The step is clamped to 1..WizardStepCount before becoming an index, so an out-of-range step
  // shows the first or last page's texts instead of reading past StepTexts.
  const size_t index = static_cast<size_t>(std::clamp<Integer>(step, 1, WizardStepCount) - 1);
  c.lblStepInfo.Caption = c.lblDescription.Caption = c.StepTexts[index];
  c.lblCaption.Caption = c.StepHeaders[index];
}

String WizardFileFilter(TTableTypeExport t) {
  // Joins three parts with '|': the target's caption, "*" followed by the target's default
  // extension, and the text of message 81.
  return ExportMessageText(ExportTarget(t).CaptionId) + u"|*" + TSMECustomBaseComponent::GetDefExt(t) + u"|" + ExportMessageText(81);
}

String WizardFileNameFor(const String& fileName, TTableTypeExport t) {
  // An empty name stays empty, so a target change never invents a file name.
  if (fileName.empty()) return fileName;
  String name = fileName;
  // For teADO the name is a connection: a plain path without Provider= is wrapped, e.g. data.mdb
  // becomes Data Source="data.mdb"; a text holding Provider= is kept as it is, and no extension is
  // changed.
  if (t == teADO) {
    if (name.find(kProvider) == String::npos) name = String(kDataSource) + u"\"" + name + u"\"";
    return name;
  }
  const size_t source = name.find(kDataSource);
  // A connection text holding both markers is cut down to the text after Data Source= before the
  // extension is adapted to the target.
  if (name.find(kProvider) != String::npos && source != String::npos) {
    name = name.substr(source + std::char_traits<char16_t>::length(kDataSource));
    const size_t semicolon = name.find(u';');
    if (semicolon != String::npos) name = name.substr(0, semicolon + 1);
  }
  return FileNameForTarget(name, t);
}

void WizardTableTypeClick(TZAZWizardControls& c, const TWizardContext& context) {
  const TTableTypeExport t = GetTableTypeIndex(c);
  // The name is rewritten first so the merge check at the end sees the name for the new target.
  c.edFileName.Text = WizardFileNameFor(c.edFileName.Text, t);
  c.cbTableNames.Visible = c.lblTableName.Visible = TargetCan(t, tcTableName);
  c.cbAccessVersion.Visible = t == teAccess;
  c.cbOOFileFilter.Visible = c.lblOOFileFilter.Visible = t == teOpenOffice;
  // The filter list is filled once, the first time it is shown while empty, and only when the
  // context can supply names; FilterName is selected if present, else nothing is.
  if (c.cbOOFileFilter.Visible && c.cbOOFileFilter.Items.empty() && context.FilterNames) {
    c.cbOOFileFilter.SetItems(context.FilterNames());
    const auto found = std::find(c.cbOOFileFilter.Items.begin(), c.cbOOFileFilter.Items.end(), context.FilterName);
    c.cbOOFileFilter.ItemIndex =
        found == c.cbOOFileFilter.Items.end() ? -1 : static_cast<Integer>(found - c.cbOOFileFilter.Items.begin());
  }
  // The label's tag remembers whether the restriction left it visible.
  c.edKeyGenerator.Visible = c.lblKeyGenerator.Visible =
      c.lblKeyGenerator.Tag != 0 && TargetCan(t, tcKeyGenerator);
  UpdateMergeStatus(c, context);
}

void UpdateMergeStatus(TZAZWizardControls& c, const TWizardContext& context) {
  const TExportTarget& target = ExportTarget(GetTableTypeIndex(c));
  // An empty name never counts as existing; the context's FileExists, when set, replaces the file
  // system lookup.
  const auto exists = [&](const String& name) {
    return !name.empty() && (context.FileExists ? context.FileExists(name) : FileExists(name));
  };
  // Added to a file only when there is one to add to.
  c.cbMerged.Enabled = target.Can(tcMerge) && (target.Can(tcNoFile) || exists(c.edFileName.Text));
}

// Path separators and the drive colon are allowed, so full paths pass; only control characters and
// the listed characters are rejected.
bool ValidFileName(StringView fileName) {
  for (char16_t ch : fileName)
    if (ch < 32 || ch == u'"' || ch == u'\'' || ch == u'*' || ch == u';' || ch == u'<' || ch == u'>' || ch == u'?' ||
        ch == u'|')
      return false;
  return true;
}

void WizardFileNameChanged(TZAZWizardControls& c, const TWizardContext& context) {
  // teADO is exempt because its text is a connection, which WizardFileNameFor may wrap in quotes.
  // The exception is raised before anything in the model changes.
  if (GetTableTypeIndex(c) != teADO && !ValidFileName(c.edFileName.Text))
    throw ESMEInvalidFileNameException(Format(strFileNameNotValid, {c.edFileName.Text}));
  // Emptied so that table names gathered for an earlier name are not offered for the new one.
  if (c.cbTableNames.Visible) c.cbTableNames.SetItems({});
  UpdateMergeStatus(c, context);
}

void WizardTableNameExit(const TZAZWizardControls& c, const String& notSpecified) {
  // Only targets that write an SQL script require a table name; a name of blanks alone counts as
  // empty.
  if (TargetCan(GetTableTypeIndex(c), tcSQLScript) && Trim(c.cbTableNames.Text).empty())
    throw ESMEInvalidFileNameException(Format(notSpecified, {String(u"TableName")}));
}

// The symbol edit is usable only while separator item 5 is chosen.
void WizardSeparatorClick(TZAZWizardControls& c) { c.edSymbol.Enabled = c.rgSeparator.ItemIndex == 5; }

void WizardAddTitleClick(TZAZWizardControls& c) {
  // The blank-row option applies only when a title row is both possible and chosen.
  c.cbAddBlankRow.Enabled = c.cbAddTitle.Enabled && c.cbAddTitle.Checked;
}

void WizardHeaderFooterClick(TZAZWizardControls& c) {
  // Each memo needs its check box both enabled and ticked, so disabling a check box also disables
  // its memo.
  c.memoHeader.Enabled = c.chkHeader.Enabled && c.chkHeader.Checked;
  c.memoFooter.Enabled = c.chkFooter.Enabled && c.chkFooter.Checked;
}

void WizardColorsFontsClick(TZAZWizardControls& c) {
  c.cbColorStyle.Enabled = c.rbColorsFonts.Checked && c.cbColorStyle.Visible;
}

void WizardFixedWidthClick(TZAZWizardControls& c) {
  // After item 4 is selected, the call below disables the symbol edit, since that only applies to
  // item 5.
  c.rgSeparator.ItemIndex = 4;
  WizardSeparatorClick(c);
}

// ---------------------------------------------------------------------------
// The Columns page

void WizardFieldsClick(TZAZWizardControls& c) {
  // Without a selected item the editors are left as they were.
  const TWizardFieldItem* item = SelectedField(c);
  if (item == nullptr) return;
  const TSMEColumn& column = item->Column;
  c.edTitleCaption.Text = column.Title.Caption;
  c.cbTitleAlignment.ItemIndex = column.Title.Alignment;
  // Colours missing from ColorValues show as the list's first entry.
  c.SMColorsCBTitle.ItemIndex = ColorIndex(column.Title.Color);
  // The fonts are copied into TitleFont and DataFont because the edits show only a caption;
  // WizardPropertyExit with tags 4 and 7 writes these copies back.
  c.TitleFont = column.Title.Font;
  c.edTitleFont.Text = GetCaptionFont(c.TitleFont);
  c.cbDataAlignment.ItemIndex = column.Alignment;
  c.SMColorsCBData.ItemIndex = ColorIndex(column.Color);
  c.DataFont = column.Font;
  c.edDataFont.Text = GetCaptionFont(c.DataFont);
  c.edWidth.Text = IntToStr(column.Width);
}

// Only the one property named by tag is written; tag 8 and unknown tags change nothing.
void WizardPropertyExit(TZAZWizardControls& c, Integer tag, TSMEFieldDisplayFormat format) {
  TWizardFieldItem* item = SelectedField(c);
  if (item == nullptr) return;
  TSMEColumn& column = item->Column;
  // An out-of-range list index, such as -1 for no selection, leaves the column's colour as it was;
  // the alignment helper below does the same.
  const auto colour = [](const TWizardControl& list, TColor& target) {
    if (list.ItemIndex >= 0 && list.ItemIndex < 44) target = ColorValues[list.ItemIndex];
  };
  const auto alignment = [](const TWizardControl& list, TAlignment& target) {
    if (list.ItemIndex >= taLeftJustify && list.ItemIndex <= taCenter) target = static_cast<TAlignment>(list.ItemIndex);
  };
  switch (tag) {
    case 1:
      column.Title.Caption = c.edTitleCaption.Text;
      // The item's caption is rebuilt from the column so the new title shows in the list.
      item->Caption = column.GetItemCaption(format);
      break;
    case 2: alignment(c.cbTitleAlignment, column.Title.Alignment); break;
    case 3: colour(c.SMColorsCBTitle, column.Title.Color); break;
    case 4: column.Title.Font = c.TitleFont; break;
    case 5: alignment(c.cbDataAlignment, column.Alignment); break;
    case 6: colour(c.SMColorsCBData, column.Color); break;
    case 7: column.Font = c.DataFont; break;
    // A width that is not a whole number after trimming becomes 0.
    case 9: column.Width = StrToIntDef(Trim(c.edWidth.Text), 0); break;
    default: break;
  }
}

void WizardSetChecked(TZAZWizardControls& c, Integer index, bool checked) {
  if (index < 0 || index >= static_cast<Integer>(c.FieldItems.size())) return;
  TWizardFieldItem& item = c.FieldItems[static_cast<size_t>(index)];
  item.Checked = checked;
  // The column's visibility follows the check mark, so the two never disagree.
  item.Column.Visible = checked;
}

// Any mode other than 0 or 1 inverts each item's mark.
void WizardSelectAll(TZAZWizardControls& c, Integer mode) {
  for (Integer i = 0; i < static_cast<Integer>(c.FieldItems.size()); ++i)
    WizardSetChecked(c, i, mode == 0 ? true : mode == 1 ? false : !c.FieldItems[static_cast<size_t>(i)].Checked);
}

// Both positions are checked against the count before the move, and `to` is the item's final
// position: with four items, moving 0 to 3 erases the first and inserts at 3, the end of the three
// left. The item is copied out before erase because erase invalidates references into the vector.
void WizardMoveField(TZAZWizardControls& c, Integer from, Integer to) {
  const Integer count = static_cast<Integer>(c.FieldItems.size());
  if (from < 0 || from >= count || to < 0 || to >= count) return;
  TWizardFieldItem moved = c.FieldItems[static_cast<size_t>(from)];
  c.FieldItems.erase(c.FieldItems.begin() + from);
  c.FieldItems.insert(c.FieldItems.begin() + to, std::move(moved));
  // The selection follows the moved item.
  c.clbFields.ItemIndex = to;
}

void WizardInsertSysVar(TZAZWizardControls& c, Integer tag, const String& caption, TSMEFieldDisplayFormat format) {
  static const char16_t* const names[] = {u"ROWNO", u"COLNO", u"COUNT", u"ERRCOUNT", u"GENERATOR"};
  // Tags 1 to 5 pick the variable name; any other tag inserts nothing.
  if (tag < 1 || tag > 5) return;
  TWizardFieldItem item;
  TSMEColumn& column = item.Column;
  column.ColumnKind = ckSysVar;
  column.FieldName = names[tag - 1];
  // The fifth variable is a left-aligned string, the others right-aligned integers.
  column.DataType = tag == 5 ? ctString : ctInteger;
  column.Title.Caption = caption;
  column.Title.Alignment = column.Alignment = tag == 5 ? taLeftJustify : taRightJustify;
  column.Title.Color = 0xFF00000F;  // button face
  column.Color = clWhite;
  column.Width = 10;
  item.Checked = true;
  item.Caption = column.GetItemCaption(format);
  const Integer count = static_cast<Integer>(c.FieldItems.size());
  // Inserted before the selected item, or appended when no valid item is selected; the new item
  // then becomes the selection.
  const Integer at = c.clbFields.ItemIndex >= 0 && c.clbFields.ItemIndex < count ? c.clbFields.ItemIndex : count;
  c.FieldItems.insert(c.FieldItems.begin() + at, std::move(item));
  c.clbFields.ItemIndex = at;
}
