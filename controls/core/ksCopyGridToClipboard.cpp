/*
 * Copies a grid's column captions and its selected rows, or the focused row when none is selected,
 * to the clipboard, reading the grid only through IksGridCopySource. On Ctrl+C or Ctrl+Insert it
 * first writes the captions and rows into a new workbook of a spreadsheet application over OLE
 * automation, with a number format per column type, and copies that sheet range. When this fails
 * or leaves no text, the rows go to the clipboard as tab-separated, quoted text. The instance
 * CopyGridToClipboard makes on first use keeps the application and the last workbook between
 * copies and quits the application when freed.
 */
#include "controls/core/ksCopyGridToClipboard.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/win/Automation.h"
#include "platform/win/Clipboard.h"

namespace {

// The copy fails when nothing but blanks and control characters would land
// on the clipboard.
bool HasText(StringView text) {
  // Any character above U+0020 counts as text; an empty text has none, so it fails too.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > u' '; });
}

Variant SheetCell(const Variant& sheet, int row, int column) { return OleGet(sheet, u"Cells", {row, column}); }

}  // namespace

// Folds each field type onto one type of its family, such as ftAutoInc onto ftInteger and ftTime
// onto ftDateTime; any type not listed gives ftUnknown.
TFieldType GetDataTypeByFieldType(TFieldType fieldType) {
  switch (fieldType) {
    case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: case ftGuid: return ftString;
    case ftWideString: case ftFixedWideChar: case ftWideMemo: return ftWideString;
    case ftSmallint: case ftShortint: case ftByte: return ftSmallint;
    case ftInteger: case ftAutoInc: return ftInteger;
    case ftWord: return ftWord;
    case ftBoolean: return ftBoolean;
    case ftFloat: case ftSingle: case ftExtended: return ftFloat;
    case ftCurrency: case ftBCD: return ftCurrency;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return ftDateTime;
    default: return ftUnknown;
  }
}

String CopyColumnCaptionsToText(const std::vector<TksCopyColumn>& columns, StringView delimiter) {
  String line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += delimiter;
    line += columns[i].Caption;
  }
  return line;
}

void IksGridCopySource::RowTexts(int row, std::vector<String>& texts) {
  std::vector<Variant> values;
  RowValues(row, values);
  texts.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // Null and empty variants give empty strings; texts keeps its strings' storage across rows.
    texts[i].clear();
    if (!values[i].IsNull() && !values[i].IsEmpty()) texts[i] = values[i].AsString();
  }
}

void CopyRecordColumnsToText(String& out, IksGridCopySource& source, int row,
                             const std::vector<TksCopyColumn>& columns, StringView delimiter, StringView quote) {
  // thread_local, so its strings' storage is reused from row to row without being shared between
  // threads.
  thread_local std::vector<String> texts;
  source.RowTexts(row, texts);
  // Padded or cut to the column count, so a row with fewer values than columns still gets one cell
  // per column, the missing ones empty.
  texts.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += delimiter;
    const String& value = texts[i];
    // A quote inside a value is doubled, so the pasted table keeps its cells.
    out += quote;
    if (quote.empty() || value.find(quote) == String::npos) {
      out += value;
    } else {
      for (size_t at = 0;;) {
        size_t next = value.find(quote, at);
        out.append(value, at, next == String::npos ? String::npos : next - at);
        if (next == String::npos) break;
        out.append(quote).append(quote);
        at = next + quote.size();
      }
    }
    out += quote;
  }
}

void CopyGridRecordsToText(String& out, IksGridCopySource& source, const std::vector<TksCopyColumn>& columns,
                           StringView delimiter, StringView quote, StringView lineBreak) {
  source.BeginUpdate();
  // EndUpdate runs through the guard even when reading a row raises.
  TScopeExit endUpdate([&] { source.EndUpdate(); });
  std::vector<int> selected = source.SelectedRows();
  // Without a selection, only the focused row is written, with no line break after it; a focused
  // row of -1 writes nothing.
  if (selected.empty()) {
    int focused = source.FocusedRow();
    if (focused >= 0) CopyRecordColumnsToText(out, source, focused, columns, delimiter, quote);
    return;
  }
  for (size_t i = 0; i < selected.size(); ++i) {
    size_t before = out.size();
    CopyRecordColumnsToText(out, source, selected[i], columns, delimiter, quote);
    out += lineBreak;
    // The first row tells about how long the text grows: one allocation
    // instead of many copies of a long text.
    if (i == 0) out.reserve(out.size() + (out.size() - before) * (selected.size() - 1) * 5 / 4);
  }
}

String GridToDelimitedText(IksGridCopySource& source, StringView delimiter, StringView quote, StringView lineBreak) {
  std::vector<TksCopyColumn> columns = source.Columns();
  String text = CopyColumnCaptionsToText(columns, delimiter);
  text += lineBreak;
  CopyGridRecordsToText(text, source, columns, delimiter, quote, lineBreak);
  return text;
}

int CopyColumnCaptionsToExcel(const std::vector<TksCopyColumn>& columns, int row, int column, const Variant& sheet) {
  for (size_t i = 0; i < columns.size(); ++i) {
    Variant cell = SheetCell(sheet, row, column + static_cast<int>(i));
    // The "@" text format keeps a caption such as 001 from being read as the number 1.
    OlePut(cell, u"NumberFormat", String(u"@"));
    OlePut(cell, u"Value", columns[i].Caption);
  }
  return static_cast<int>(columns.size());
}

void CopyRecordColumnToExcelCell(const Variant& value, TFieldType dataType, const TksDisplayFormats& formats,
                                 const Variant& cell) {
  String format = formats.FormatForFieldType(dataType, u"@");
  OlePut(cell, u"NumberFormat", TksDisplayFormats::FormatForExcel(format, dataType));
  OlePut(cell, u"Value", value);
}

void CopyRecordColumnsToExcel(IksGridCopySource& source, int row, const std::vector<TksCopyColumn>& columns,
                              const TksDisplayFormats& formats, int sheetRow, int firstColumn, const Variant& sheet) {
  if (row < 0) return;
  std::vector<Variant> values;
  source.RowValues(row, values);
  // Values missing from the row are padded with Null, one per column.
  values.resize(columns.size(), Variant::Null());
  for (size_t i = 0; i < columns.size(); ++i) {
    CopyRecordColumnToExcelCell(values[i], columns[i].DataType, formats,
                                SheetCell(sheet, sheetRow, firstColumn + static_cast<int>(i)));
  }
}

int CopyGridRecordsToExcel(IksGridCopySource& source, const std::vector<TksCopyColumn>& columns,
                           const TksDisplayFormats& formats, int firstRow, int firstColumn, const Variant& sheet) {
  source.BeginUpdate();
  TScopeExit endUpdate([&] { source.EndUpdate(); });
  std::vector<int> selected = source.SelectedRows();
  if (selected.empty()) {
    CopyRecordColumnsToExcel(source, source.FocusedRow(), columns, formats, firstRow, firstColumn, sheet);
    // One row is counted here, the focused one, for the range CopyToExcelAndBack copies.
    return 1;
  }
  for (size_t i = 0; i < selected.size(); ++i) {
    CopyRecordColumnsToExcel(source, selected[i], columns, formats, firstRow + static_cast<int>(i), firstColumn,
                             sheet);
  }
  return static_cast<int>(selected.size());
}

TksCopyGridToClipboard::~TksCopyGridToClipboard() {
  try {
    ExcelAppClose();
  } catch (...) {
    // A spreadsheet application that is already gone needs no quitting.
  }
}

bool TksCopyGridToClipboard::OnKeyDown(IksGridCopySource& source, Word& key, TShiftState shift, bool editing) {
  // Only Ctrl alone with Insert or C, outside cell editing, copies. key is set to 0 when either
  // copy leaves text, so the key goes no further; the result is false either way.
  if ((key != VK_INSERT && key != VK_C) || shift != ssCtrl || editing) return false;
  if (CopyToExcelAndBack(source) || CopyDelimited(source, u"\t", u"\"", u"\r\n")) key = 0;
  return false;
}

bool TksCopyGridToClipboard::CopyToExcelAndBack(IksGridCopySource& source) {
  if (!ExcelAppCreate()) return false;
  try {
    IClipboard& clipboard = Clipboard();
    // Emptied first, so the text checked below can only come from this copy.
    clipboard.SetUnicodeText({});
    FExcelWorkBookRef = OleCall(OleGet(FExcelApp, u"Workbooks"), u"Add");
    Variant sheet = OleGet(FExcelWorkBookRef, u"WorkSheets", {1});
    std::vector<TksCopyColumn> columns = source.Columns();
    int columnCount = CopyColumnCaptionsToExcel(columns, 1, 1, sheet);
    IksDisplayFormats formats = DisplayFormats();
    int rowCount = CopyGridRecordsToExcel(source, columns, *formats, 2, 1, sheet);
    // Runs from cell 1, 1 to the last data row and column: with 3 rows and 4 columns the range is
    // 1, 1 to 4, 4, the captions' row included.
    Variant range = OleGet(sheet, u"Range", {SheetCell(sheet, 1, 1), SheetCell(sheet, rowCount + 1, columnCount)});
    OleCall(range, u"Copy");
    return HasText(clipboard.GetUnicodeText());
  } catch (...) {
    return false;
  }
}

bool TksCopyGridToClipboard::CopyDelimited(IksGridCopySource& source, StringView delimiter, StringView quote,
                                           StringView lineBreak) {
  try {
    IClipboard& clipboard = Clipboard();
    clipboard.SetUnicodeText({});
    String text = GridToDelimitedText(source, delimiter, quote, lineBreak);
    clipboard.SetUnicodeText(text);
    return HasText(text);
  } catch (...) {
    return false;
  }
}

bool TksCopyGridToClipboard::ExcelAppCreate() {
  if (!FExcelWorkBookRef.IsEmpty()) {
    // The reference goes first: a workbook that cannot be closed (its
    // application has gone) must not fail every later copy too.
    Variant workBook = std::move(FExcelWorkBookRef);
    FExcelWorkBookRef = Variant();
    OleCall(workBook, u"Close");
  }
  // A failed creation is remembered, so later copies go straight to the delimited text without
  // trying again.
  if (FExcelApp.IsEmpty() && !FExcelAppFailed) {
    try {
      FExcelApp = CreateOleObject(ExcelApplicationProgID);
      FExcelAppFailed = false;
      // Alerts are turned off so that the application's dialogs do not stop the automation.
      OlePut(FExcelApp, u"DisplayAlerts", false);
    } catch (...) {
      FExcelApp = Variant();
      FExcelAppFailed = true;
    }
  }
  return !FExcelApp.IsEmpty();
}

void TksCopyGridToClipboard::ExcelAppClose() {
  if (FExcelApp.IsEmpty()) return;
  // Both references are cleared before Quit, so a Quit that raises leaves none behind; the
  // destructor swallows that raise.
  Variant app = std::move(FExcelApp);
  FExcelApp = Variant();
  FExcelWorkBookRef = Variant();
  OleCall(app, u"Quit");
}

namespace {

std::unique_ptr<TksCopyGridToClipboard> UCopyGridToClipboard;

}  // namespace

TksCopyGridToClipboard& CopyGridToClipboard() {
  // Made on first use; CopyGridToClipboardFinalize frees it, and a later call makes a new one.
  if (!UCopyGridToClipboard) UCopyGridToClipboard = std::make_unique<TksCopyGridToClipboard>();
  return *UCopyGridToClipboard;
}

void CopyGridToClipboardFinalize() { UCopyGridToClipboard.reset(); }
