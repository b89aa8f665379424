/*
 * Keeps the import wizard's control values apart from any window and moves them between the import
 * component and the controls. PropertiesToControls fills the state from a wizard component: the
 * format list first, because TableType reads FormatItems and FormatIndex, then the fixed-width
 * breaks, text settings, data formats and the mapping rows with their key marks. The change
 * handlers only clear breaks and raise the TextChanged, RebuildMappings and MappingRowsChanged
 * flags for the form to act on. ControlsToProperties writes the values back, joining the marked
 * rows into the key list, and SetRestrictionToControls sets which controls are shown and editable
 * from the user's access.
 */
#include "import/WizardFormState.h"

#include <algorithm>
#include <memory>

#include "import/ExpressionLexer.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/ImportWizard.h"
#include "import/MappingLines.h"
#include "import/readers/ImportFromCell.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

// The character of a one-character box, or fallback when it is empty.
WideChar FirstChar(const String& text, WideChar fallback) { return text.empty() ? fallback : text.front(); }
// A zero character gives an empty box. This undoes FirstChar with a fallback of 0, so an unset
// separator makes the round trip as an empty text.
String CharText(WideChar c) { return c == 0 ? String() : String(1, c); }

// The name and source of a mapping line.
String LineName(const String& line) { return MappingDestination(line); }
String LineSource(const String& line) { return MappingSource(line); }

// "Text<start>-<end>" of a fixed-width source: start and end, 0 when
// malformed.
bool ParseFixedSource(const String& source, Integer& start, Integer& end) {
  // Brackets or quotes around the source are taken off first. A missing dash or an empty name is
  // the only failure; a part that is not a number still returns true, with 0 for that part.
  const String name = GetNormalizedFieldName(Trim(source), false);
  const size_t dash = name.find(u'-');
  if (name.empty() || dash == String::npos) return false;
  const String prefix = strTextFieldName;
  // The prefix is skipped when the name starts with it, compared without case, so "Text10-20" and
  // "10-20" both give start 10 and end 20.
  const size_t from = name.size() >= prefix.size() && SameText(StringView(name).substr(0, prefix.size()), prefix)
                          ? prefix.size()
                          : 0;
  start = StrToIntDef(StringView(name).substr(from, dash - from), 0);
  end = StrToIntDef(StringView(name).substr(dash + 1), 0);
  return true;
}

bool Contains(const std::vector<Integer>& list, Integer value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The path with its extension replaced (ext empty: removed).
String ChangeExtension(const String& path, const String& ext) {
  // A dot counts only after the last slash or backslash. "data.csv" with ".txt" gives "data.txt",
  // while "C:\a.b\file" keeps its whole path and gets the extension added.
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.find_last_of(u'.');
  const String stem = dot != String::npos && (slash == String::npos || dot > slash) ? path.substr(0, dot) : path;
  return stem + ext;
}

}  // namespace

TTableTypeImport TWizardFormState::TableType() const {
  // Any index outside the list, including -1 when nothing is chosen, reads as teParadox.
  if (FormatIndex < 0 || FormatIndex >= static_cast<Integer>(FormatItems.size())) return teParadox;
  return FormatItems[static_cast<size_t>(FormatIndex)];
}

bool TWizardFormState::IsTextSource() const { return SMI::IsTextSource(TableType()); }

// A box that is not a number reads as 0 here and as NoLastRow on the next line, meaning no last
// row.
Integer TWizardFormState::FirstRow() const { return StrToIntDef(Trim(FirstRowText), 0); }
Integer TWizardFormState::LastRow() const { return StrToIntDef(Trim(LastRowText), NoLastRow); }
Integer TWizardFormState::FieldNameRow(Integer fallback) const {
  return StrToIntDef(Trim(FieldNameRowText), fallback);
}
// A preview that shows the file header starts at row 1, whatever the first data row is.
Integer TWizardFormState::TopRow(bool forPreview) const { return forPreview && ShowFileHeader ? 1 : FirstRow(); }

WideChar TWizardFormState::Delimiter() const {
  switch (DelimiterIndex) {
    case diTab: return u'\t';
    case diSemicolon: return u';';
    case diComma: return u',';
    case diSpace: return u' ';
    // Other with an empty symbol box gives 0, the same as no delimiter.
    case diOther: return FirstChar(OtherSymbol, 0);
    default: return 0;
  }
}

WideChar TWizardFormState::Qualifier() const {
  // An empty box and the strNone entry both mean no qualifier.
  if (QualifierText.empty() || QualifierText == strNone) return 0;
  return QualifierText.front();
}

bool TWizardFormState::MappingsAreEmpty() const {
  // A line whose source is only blanks counts as empty. A list with no lines is empty too.
  for (int i = 0; i < Mappings.Count(); ++i)
    if (!Trim(LineSource(Mappings.Get(i))).empty()) return false;
  return true;
}

bool TWizardFormState::AnyKeyMarked() const {
  return std::any_of(MappingRows.begin(), MappingRows.end(), [](const TMappingRow& row) { return row.Key; });
}

void TWizardFormState::BuildFormatList(TImportFormatTypes formats, TTableTypeImport tableType, bool showCategories,
                                       const TSMICategories* categories) {
  ShowCategories = showCategories;
  FormatItems.clear();
  FormatIndex = -1;
  // A type is left out when the allowed mask lacks it, when it is not available, or when it is
  // already listed. FormatIndex follows tableType's position in the list, so it stays -1 when that
  // type is not offered.
  auto offer = [&](TTableTypeImport type) {
    if ((formats & ImportFormatBit(type)) == 0 || !ImportFormatAvailable(type)) return;
    if (std::find(FormatItems.begin(), FormatItems.end(), type) != FormatItems.end()) return;
    if (type == tableType) FormatIndex = static_cast<Integer>(FormatItems.size());
    FormatItems.push_back(type);
  };
  // With categories, types are listed block by block and by type number within a block. A type
  // found in several blocks appears only under its first.
  if (showCategories && categories != nullptr) {
    // The blocks of the category page: Documents, Spreadsheets, E-Mail,
    // Databases, WEB publishing, Other.
    for (TImportFormatTypes block : CategoryBlocks(*categories))
      for (int type = 0; type < ImportTableTypeCount; ++type)
        if ((block & ImportFormatBit(static_cast<TTableTypeImport>(type))) != 0)
          offer(static_cast<TTableTypeImport>(type));
  } else {
    // Without categories, the types are listed in their sources' PageOrder.
    std::vector<const TImportSource*> page;
    for (int type = 0; type < ImportTableTypeCount; ++type)
      page.push_back(&ImportSourceOf(static_cast<TTableTypeImport>(type)));
    std::sort(page.begin(), page.end(),
              [](const TImportSource* a, const TImportSource* b) { return a->PageOrder < b->PageOrder; });
    for (const TImportSource* source : page) offer(source->Type);
    // Only this road falls back to the first item. The category road can leave -1, which TableType
    // then reads as teParadox.
    if (FormatIndex < 0 && !FormatItems.empty()) FormatIndex = 0;
  }
}

// The blocks come in the order the category page shows them.
std::vector<TImportFormatTypes> CategoryBlocks(const TSMICategories& categories) {
  return {categories.DocumentFormats, categories.SpreadsheetFormats, categories.EMailFormats,
          categories.DatabaseFormats, categories.WEBFormats,         categories.OtherFormats};
}

void TWizardFormState::FormatChosen(Integer index) {
  FormatIndex = index;
  const TTableTypeImport type = TableType();
  String ext, filter;
  GetFormatExtFilter(type, ext, filter);
  const TImportSource& source = ImportSourceOf(type);
  // The table name box is enabled and shown only for sources that ask for a table name.
  TableNameBox.Enabled = TableNameBox.Visible = source.AsksTableName;
  if (!FileName.empty()) {
    // A connection source wraps the name as Data Source="...". Inside the else branch below,
    // `source` is the position of "Data Source=" and no longer the import source.
    if (source.Origin == TSourceOrigin::Connection) {
      FileName = u"Data Source=\"" + FileName + u"\"";
    } else {
      const size_t provider = FileName.find(u"Provider=");
      const size_t source = FileName.find(u"Data Source=");
      // A name holding both Provider= and Data Source= keeps the text after the 12 characters of
      // "Data Source=", up to and including the first semicolon. For example, "Provider=X;Data
      // Source=c:\db.mdb;" becomes "c:\db.mdb;". With ext ".xls" it then becomes "c:\db.xls",
      // because the last dot starts the extension.
      if (provider != String::npos && source != String::npos) {
        FileName = FileName.substr(source + 12);
        const size_t semicolon = FileName.find(u';');
        if (semicolon != String::npos) FileName.resize(semicolon + 1);
      }
      FileName = ChangeExtension(FileName, ext);
    }
  }
  // Any change of format asks for a new preview and new mappings.
  TextChanged = true;
  RebuildMappings = true;
}

void TWizardFormState::FileChanged() {
  TextChanged = true;
  RebuildMappings = true;
}

void TWizardFormState::TextSettingChanged() {
  Breaks.clear();
  // This is an assignment, so for a source that is not text it also clears a pending TextChanged.
  TextChanged = IsTextSource();
  UpdateFieldNameRowVisibility();
}

void TWizardFormState::MappingRowChanged() {
  MappingRowsChanged = true;
  RebuildMappings = true;
}

void TWizardFormState::DelimiterChanged() {
  // The symbol box can be edited only when the delimiter group is enabled and Other is chosen.
  OtherSymbolBox.Enabled = DelimiterGroup.Enabled && DelimiterIndex == diOther;
  TextChanged = true;
}

// The field name row box is shown only when the data starts after row 1, leaving rows above it
// that could hold names.
void TWizardFormState::UpdateFieldNameRowVisibility() { FieldNameRowBox.Visible = FirstRow() > 1; }

void TWizardFormState::BuildListField(const TSMIWizardDlg* wizard) {
  // With no mapping lines, the existing rows are kept. PropertiesToControls clears them first, so
  // no rows are left over from an earlier run.
  if (Mappings.Count() == 0) return;
  MappingRows.clear();
  std::vector<String> names;
  // There is one row per line, in the same order, so row i is built from line i. SetRowSource
  // depends on this.
  for (int i = 0; i < Mappings.Count(); ++i) {
    const String line = Mappings.Get(i);
    TMappingRow row;
    row.Name = LineName(line);
    row.Caption = GetFieldCaption(wizard, row.Name);
    row.Source = Trim(LineSource(line));
    MappingRows.push_back(row);
    names.push_back(row.Name);
  }
  // The keys mark the rows they name as the run reads them.
  for (const TKeyName& key : KeyListNames(KeyText, names))
    if (key.Destination >= 0) MappingRows[static_cast<size_t>(key.Destination)].Key = true;
}

// The row's own index is tried first. If that line now carries another name, the first line with
// the row's name is used instead. If no line has that name, only the row changes and the mappings
// stay as they are.
void TWizardFormState::SetRowSource(size_t row, const String& source, const TSMIWizardDlg* /*wizard*/) {
  if (row >= MappingRows.size()) return;
  MappingRows[row].Source = source;
  // The rows are the lines in their order: the row's own line, never
  // another whose field's caption reads alike.
  const String& name = MappingRows[row].Name;
  auto line = static_cast<int>(row);
  if (line >= Mappings.Count() || LineName(Mappings.Get(line)) != name) {
    line = 0;
    while (line < Mappings.Count() && LineName(Mappings.Get(line)) != name) ++line;
  }
  if (line < Mappings.Count()) Mappings.Put(line, MappingLine(name, source));
}

void GetFormatExtFilter(TTableTypeImport tableType, String& ext, String& filter) {
  ext.clear();
  filter.clear();
  const TImportSource& source = ImportSourceOf(tableType);
  // Connection and Outlook folder sources open no file, so the extension and filter stay empty.
  if (source.Origin == TSourceOrigin::Connection || source.Origin == TSourceOrigin::OutlookFolder) return;
  if (source.Filter == TSourceFilter::Caption) {
    ext = source.Extension;
    // Gives "caption|*ext|" followed by the all-files entry.
    filter = GetCaptionForFormat(tableType) + u"|*" + ext + u"|" + strAllFiles;
    return;
  }
  // A temporary component of this type supplies its extension and filters. The unique_ptr destroys
  // it on return.
  std::unique_ptr<TRADerevuBaseComponent> component(GetImportComponentByType(nullptr, tableType, {}));
  if (component != nullptr) {
    ext = component->Extension();
    filter = component->FillFileFilters();
  } else {
    // With no component there is no extension, and the filter offers every file.
    filter = GetCaptionForFormat(tableType) + u"|*|" + strAllFiles;
  }
}

void PropertiesToControls(const TSMIWizardDlg& wizard, TWizardFormState& state) {
  state.Breaks.clear();
  state.Mappings = wizard.Mappings();
  state.KeyText = wizard.DatasetKeys();
  state.BuildFormatList(wizard.Formats, wizard.TableType(), wizard.Categories().ShowCategories,
                        &wizard.Categories());
  state.Fixed = wizard.Fixed();
  state.Breaks.clear();
  // Example: the sources Text1-10, Text11-20 and Text25-30 give breaks 10 and 20, then 24 for the
  // gap before 25, then 30. A source that does not parse is skipped and does not move previousEnd.
  if (state.TableType() == teText && state.Fixed) {
    // Fixed-width sources are named "Text<start>-<end>": the breaks are the
    // ends, and the character before a start that leaves a gap.
    Integer previousEnd = 0;
    for (int i = 0; i < state.Mappings.Count(); ++i) {
      Integer start = 0, end = 0;
      if (!ParseFixedSource(LineSource(state.Mappings.Get(i)), start, end)) continue;
      if (start != previousEnd && start != previousEnd + 1 && !Contains(state.Breaks, start - 1))
        state.Breaks.push_back(start - 1);
      if (!Contains(state.Breaks, end)) state.Breaks.push_back(end);
      previousEnd = end;
    }
  }
  state.FileName = wizard.SourceFileName();
  state.OriginIndex = wizard.CharacterSet();
  // Any separator kind other than custom, CR and LF is shown as CRLF.
  switch (wizard.RecordSeparator()) {
    case rsCustom: state.RecordSeparatorText = wizard.RecordSeparatorCustom(); break;
    case rsCR: state.RecordSeparatorText = u"CR"; break;
    case rsLF: state.RecordSeparatorText = u"LF"; break;
    default: state.RecordSeparatorText = u"CRLF"; break;
  }
  switch (wizard.TextQualifier()) {
    case tqCustom: state.QualifierText = CharText(wizard.TextQualifierCustom()); break;
    case tqQuot: state.QualifierText = u"\""; break;
    case tqApos: state.QualifierText = u"'"; break;
    default: state.QualifierText = strNone; break;
  }
  switch (wizard.FieldDelimiter()) {
    case fdCustom:
      state.DelimiterIndex = diOther;
      state.OtherSymbol = CharText(wizard.FieldDelimiterCustom());
      break;
    case fdTab: state.DelimiterIndex = diTab; break;
    case fdSemicolon: state.DelimiterIndex = diSemicolon; break;
    case fdComma: state.DelimiterIndex = diComma; break;
    case fdSpace: state.DelimiterIndex = diSpace; break;
    default: state.DelimiterIndex = diNone; break;
  }
  state.OtherSymbolBox.Enabled = state.DelimiterGroup.Enabled && state.DelimiterIndex == diOther;
  state.FirstRowText = IntToStr(wizard.RowFirst());
  // When there is no last row, the last row box keeps whatever text it had.
  if (wizard.RowLast() != NoLastRow) state.LastRowText = IntToStr(wizard.RowLast());
  state.FieldNameRowText = IntToStr(wizard.RowFieldNames());
  state.UpdateFieldNameRowVisibility();
  // Mappings are rebuilt only when no line names a source.
  state.RebuildMappings = state.MappingsAreEmpty();
  const TSMIDataFormats& formats = wizard.DataFormats();
  // A custom date-time mask chooses the custom entry and hides the date order. Otherwise the date
  // order picks the entry.
  if (!formats.CustomDateTimeFormat().empty()) {
    state.CustomDateFormat = formats.CustomDateTimeFormat();
    state.DateOrderIndex = DateOrderCustomIndex;
  } else {
    state.DateOrderIndex = formats.DateOrder();
  }
  state.DateSeparatorText = CharText(formats.DateSeparator());
  state.TimeSeparatorText = CharText(formats.TimeSeparator());
  state.FourDigitYear = formats.FourDigitYear();
  state.LeadingZerosInDate = formats.LeadingZerosInDate();
  state.DecimalText = CharText(formats.DecimalSeparator());
  state.ThousandText = CharText(formats.ThousandSeparator());
  state.CurrencyText = formats.CurrencyString();
  state.TrueText = formats.BooleanTrue();
  state.FalseText = formats.BooleanFalse();
  const TSMIOutlookProperties& outlook = wizard.OutlookProperties();
  state.OutlookItemType = outlook.ItemType;
  // An empty folder name means the default folder. ControlsToProperties writes an empty name back
  // when the default is checked.
  state.OutlookDefaultFolder = outlook.FolderName.empty();
  state.OutlookFolder = outlook.FolderName;
  state.OutlookLoadSubFolders = outlook.LoadSubFolders;
  state.XMLCaseSensitive = wizard.XMLTags().CaseSensitive;
  state.RecordsTag = wizard.XMLTags().RecordsTag;
  state.RecordTag = wizard.XMLTags().RecordTag;
  state.RowTag = wizard.XMLTags().RowTag;
  state.ModeIndex = wizard.Mode();
  state.TableName = wizard.TableName();
  const bool asksTableName = ImportSourceOf(state.TableType()).AsksTableName;
  state.TableNameBox = TControlAccess{asksTableName, asksTableName};
  state.SheetIndex = wizard.SheetIndex;
  state.LoadWhen = wizard.LoadCondition().LoadWhen();
  // A condition's check box is ticked when its text is not empty. When the box is unticked,
  // ControlsToProperties writes an empty condition.
  state.LoadWhenChecked = !state.LoadWhen.empty();
  state.SkipIf = wizard.LoadCondition().SkipIf();
  state.SkipIfChecked = !state.SkipIf.empty();
  state.TrimIndex = wizard.TrimSpaces();
  // The key marks live in the mapping grid; filling it now keeps them when
  // the mapping page is never shown.
  state.MappingRows.clear();
  // This must come after Mappings and KeyText are set above, because the rows and their key marks
  // are built from them.
  state.BuildListField(&wizard);
}

void DataFormatsFromControls(const TWizardFormState& state, TSMIDataFormats& formats) {
  // The date order index is clamped to the range 0 to doMYD. An empty date or time separator box
  // gives 0, while an empty decimal, thousand or currency box falls back to the process's
  // FormatSettings.
  if (state.DateOrderIndex == DateOrderCustomIndex)
    formats.SetCustomDateTimeFormat(state.CustomDateFormat);
  else
    formats.SetDateOrder(static_cast<TSMIDateOrder>(std::clamp<Integer>(state.DateOrderIndex, 0, doMYD)));
  formats.SetDateSeparator(FirstChar(state.DateSeparatorText, 0));
  formats.SetTimeSeparator(FirstChar(state.TimeSeparatorText, 0));
  formats.SetFourDigitYear(state.FourDigitYear);
  formats.SetLeadingZerosInDate(state.LeadingZerosInDate);
  formats.SetDecimalSeparator(FirstChar(state.DecimalText, FormatSettings.DecimalSeparator));
  formats.SetThousandSeparator(FirstChar(state.ThousandText, FormatSettings.ThousandSeparator));
  formats.SetCurrencyString(state.CurrencyText.empty() ? FormatSettings.CurrencyString : state.CurrencyText);
  formats.SetBooleanTrue(state.TrueText);
  formats.SetBooleanFalse(state.FalseText);
}

void ControlsToProperties(const TWizardFormState& state, TRADerevuBaseComponent& component) {
  // Table type, Outlook settings, XML tags and table name are written only to a wizard component.
  // A cell import receives only the sheet index of those.
  auto* wizard = dynamic_cast<TSMIWizardDlg*>(&component);
  if (wizard != nullptr) component.SetTableType(state.TableType());
  component.SetSourceFileName(state.FileName);
  // The origin index is clamped to the range of character sets, ending at csiEBCDIC.
  component.SetCharacterSet(static_cast<TSMICharacterSet>(std::clamp<Integer>(state.OriginIndex, 0, csiEBCDIC)));
  // Only the exact texts "CRLF", "CR" and "LF" name the built-in separators. Any other text,
  // including "crlf", becomes a custom separator.
  if (state.RecordSeparatorText == u"CRLF")
    component.SetRecordSeparator(rsCRLF);
  else if (state.RecordSeparatorText == u"CR")
    component.SetRecordSeparator(rsCR);
  else if (state.RecordSeparatorText == u"LF")
    component.SetRecordSeparator(rsLF);
  else
    component.SetRecordSeparatorCustom(state.RecordSeparatorText);
  switch (state.TrimIndex) {
    case 1: component.SetTrimSpaces(tsTrimRight); break;
    case 2: component.SetTrimSpaces(tsTrimLeft); break;
    case 3: component.SetTrimSpaces(tsTrimLeftRight); break;
    default: component.SetTrimSpaces(tsNoTrim); break;
  }
  // A custom qualifier keeps only the first character of its box.
  if (state.QualifierText.empty() || state.QualifierText == strNone)
    component.SetTextQualifier(tqNone);
  else if (state.QualifierText == u"\"")
    component.SetTextQualifier(tqQuot);
  else if (state.QualifierText == u"'")
    component.SetTextQualifier(tqApos);
  else
    component.SetTextQualifierCustom(state.QualifierText.front());
  switch (state.DelimiterIndex) {
    case diTab: component.SetFieldDelimiter(fdTab); break;
    case diSemicolon: component.SetFieldDelimiter(fdSemicolon); break;
    case diComma: component.SetFieldDelimiter(fdComma); break;
    case diSpace: component.SetFieldDelimiter(fdSpace); break;
    case diOther:
      // Other with an empty symbol box writes no delimiter.
      if (state.OtherSymbol.empty())
        component.SetFieldDelimiter(fdNone);
      else
        component.SetFieldDelimiterCustom(state.OtherSymbol.front());
      break;
    default: component.SetFieldDelimiter(fdNone); break;
  }
  component.SetFixed(state.Fixed);
  component.SetRowFirst(state.FirstRow());
  component.SetRowLast(state.LastRow());
  component.SetRowFieldNames(state.FieldNameRow());
  // Marked rows are joined with ";" in row order. For example, ID and Name marked give "ID;Name".
  String keys;
  for (const TMappingRow& row : state.MappingRows) {
    if (!row.Key) continue;
    if (!keys.empty()) keys += u";";
    keys += row.Name;
  }
  component.SetDatasetKeys(keys);
  component.SetMappings(state.Mappings);
  DataFormatsFromControls(state, component.DataFormats());
  if (wizard != nullptr) {
    TSMIOutlookProperties& outlook = wizard->OutlookProperties();
    outlook.ItemType = static_cast<TSMIOutlookItemType>(std::clamp<Integer>(state.OutlookItemType, 0, oitPost));
    outlook.FolderName = state.OutlookDefaultFolder ? String() : state.OutlookFolder;
    outlook.LoadSubFolders = state.OutlookLoadSubFolders;
    wizard->XMLTags().CaseSensitive = state.XMLCaseSensitive;
    wizard->XMLTags().RecordsTag = state.RecordsTag;
    wizard->XMLTags().RecordTag = state.RecordTag;
    wizard->XMLTags().RowTag = state.RowTag;
  }
  // The mode index is clamped to the range of modes, ending at imAppendNewOnly.
  component.SetMode(static_cast<TImportMode>(std::clamp<Integer>(state.ModeIndex, 0, imAppendNewOnly)));
  if (wizard != nullptr) {
    component.SetTableName(state.TableName);
    wizard->SheetIndex = state.SheetIndex;
  } else if (auto* cell = dynamic_cast<TRADerevuFromCell*>(&component)) {
    cell->SetSheetIndex(state.SheetIndex);
  }
  component.LoadCondition().SetLoadWhen(state.LoadWhenChecked ? state.LoadWhen : String());
  component.LoadCondition().SetSkipIf(state.SkipIfChecked ? state.SkipIf : String());
}

void SetRestrictionToControls(const TSMIUserAccess& access, TWizardFormState& state) {
  // Read-write makes a control enabled and visible, and disabled hides it. Any other restriction
  // leaves it visible but read-only.
  auto apply = [](TSMIRestriction restriction, TControlAccess& control) {
    control.Enabled = restriction == irReadWrite;
    control.Visible = restriction != irDisabled;
  };
  state.SpecificationButton.Visible = access.Specification;
  apply(access.TableType, state.FormatGroup);
  apply(access.SourceFileName, state.FileNameBox);
  state.FileNameEditable = state.FileNameBox.Enabled;
  apply(access.FileOrigin, state.OriginBox);
  apply(access.ValueTrim, state.TrimBox);
  apply(access.FieldMapping, state.MappingGrid);
  apply(access.PreviewData, state.DataPreviewGrid);
  apply(access.ImportMode, state.ModeGroup);
  // Bit n of HiddenImportModes turns off mode n, for the six modes.
  for (int mode = 0; mode < 6; ++mode) state.ModeEnabled[mode] = (access.HiddenImportModes & (1u << mode)) == 0;
  apply(access.TextType, state.DelimitedChoice);
  // The fixed-width choice follows the same access as the delimited choice.
  state.FixedChoice = state.DelimitedChoice;
  apply(access.FieldDelimiter, state.DelimiterGroup);
  // The symbol box is shown with the delimiter group but enabled only for Other, as in
  // DelimiterChanged.
  state.OtherSymbolBox.Visible = state.DelimiterGroup.Visible;
  state.OtherSymbolBox.Enabled = state.DelimiterGroup.Enabled && state.DelimiterIndex == diOther;
  apply(access.TextQualifier, state.QualifierBox);
  apply(access.RecordSeparator, state.RecordSeparatorBox);
  apply(access.FirstRow, state.FirstRowBox);
  apply(access.LastRow, state.LastRowBox);
  apply(access.DataFormats, state.DataFormatGroup);
  apply(access.FieldAdjustment, state.BreakEditor);
  // The file preview grid shares the access of the break editor.
  state.FilePreviewGrid = state.BreakEditor;
  apply(access.LoadWhen, state.LoadWhenCheck);
  apply(access.SkipIf, state.SkipIfCheck);
}

String GetNormalizedFieldName(const String& name, bool addBrackets) {
  // The names come from the file's headers: the expression language must
  // read each as a name, whatever its characters.
  if (addBrackets) return WrittenName(name);
  // When brackets are not being added, a name in the expression language's bracket form is read by
  // the lexer's rule. Otherwise one outer pair of [] or "" is removed, so "[a b]" gives "a b". A
  // single "[" is too short and stays as it is.
  if (String read; ReadBracketedName(name, read)) return read;
  if (name.size() >= 2 && ((name.front() == u'[' && name.back() == u']') ||
                           (name.front() == u'"' && name.back() == u'"')))
    return name.substr(1, name.size() - 2);
  return name;
}

String GetFieldCaption(const TSMIWizardDlg* wizard, const String& fieldName) {
  const String name = Trim(fieldName);
  // Display names are used only when the wizard asks for them and has a dataset. Otherwise the
  // trimmed name is the caption.
  if (wizard != nullptr && wizard->UseDisplayNames() && wizard->DataSet() != nullptr) {
    // The field named exactly, blanks and all, before one named without them.
    if (const TField* field = wizard->DataSet()->FindField(fieldName)) return field->DisplayName();
    if (const TField* field = wizard->DataSet()->FindField(name)) return field->DisplayName();
  }
  return name;
}

Integer GetMapIndex(const TWideStrings& mappings, const String& name, bool byDestination,
                    const TSMIWizardDlg* wizard) {
  // Names are compared trimmed, in upper case and unwrapped, and the first matching line wins.
  // Lines that compare as empty are skipped, and an empty name finds nothing.
  auto normal = [](const String& text) { return GetNormalizedFieldName(UpperCase(Trim(text)), false); };
  const String wanted = normal(name);
  if (wanted.empty()) return -1;
  // A header is also found as itself: a line names "[x]" as "[[x]]]".
  const String header = UpperCase(Trim(name));
  for (int i = 0; i < mappings.Count(); ++i) {
    const String line = mappings.Get(i);
    const String compared =
        byDestination ? normal(GetFieldCaption(wizard, LineName(line))) : normal(LineSource(line));
    // The header as written also matches a source. For example, "[x]" normalizes to "X", while a
    // source "[[x]]]" reads as "[X]", which only the header matches.
    if (!compared.empty() && (compared == wanted || (!byDestination && compared == header))) return i;
  }
  return -1;
}
