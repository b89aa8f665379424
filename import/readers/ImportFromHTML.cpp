#include "import/readers/ImportFromHTML.h"

#include <algorithm>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/VODUtils.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

TSMIExtTags DefExtTags = 0;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Whether the text at `at` begins with `upper` (ASCII letters without case).
bool StartsWithNoCase(StringView text, size_t at, StringView upper) {
  if (at > text.size() || text.size() - at < upper.size()) return false;
  return SameText(text.substr(at, upper.size()), upper);
}

// Tags that begin or end a block of text: "<P", "</DIV", ...
bool IsBlockTag(StringView upper) {
  static constexpr StringView kBlocks[] = {u"P",  u"DIV", u"LI", u"UL", u"OL", u"DL", u"DT", u"DD", u"H1", u"H2",
                                           u"H3", u"H4",  u"H5", u"H6", u"PRE", u"BLOCKQUOTE", u"HR", u"TABLE", u"TR"};
  upper.remove_prefix(upper.starts_with(u"</") ? 2 : 1);
  return std::find(std::begin(kBlocks), std::end(kBlocks), upper) != std::end(kBlocks);
}

// Walks a page tag by tag. A tag's text is its "<" and name as written
// ("<td", "</TR"); what stands between tags is cell text.
class THtmlScanner {
 public:
  explicit THtmlScanner(StringView text) : T(text) {}
  bool AtEnd() const { return P >= T.size(); }

  // The next tag's text, empty at the end. Blanks and text before it are
  // passed over, and so is a comment whole, whatever follows it.
  String NextTag() {
    while (true) {
      while (P < T.size() && (IsBlank(T[P]) || T[P] == u'>')) ++P;
      P = std::min(T.find(u'<', P), T.size());
      if (P >= T.size()) return {};
      if (T.compare(P, 4, u"<!--") == 0) {
        const size_t end = T.find(u"-->", P + 4);
        P = end == StringView::npos ? T.size() : end + 3;
        continue;
      }
      size_t end = P + 1;
      while (end < T.size() && !IsBlank(T[end]) && T[end] != u'>') ++end;
      String tag(T.substr(P, end - P));
      P = std::min(T.find(u'>', end), T.size());
      while (P < T.size() && (IsBlank(T[P]) || T[P] == u'>')) ++P;
      return tag;
    }
  }

  // The text of a cell whose opening tag was just read, appended to row
  // up to and with its closing tag. Tags inside are dropped, the text
  // around them kept with its blanks: a line break stays one, and where a
  // block (a paragraph, a list item) ends or begins between words, a blank
  // parts them. A comment is nothing; the text after it stays.
  void ReadCell(String& row, bool images) {
    bool image = false;
    if (images && StartsWithNoCase(T, P, u"<IMG SRC=\"")) {
      P += 10;
      image = true;
    }
    const size_t cellStart = row.size();
    // Line breaks and a block's edge take effect before the next text, so
    // a cell that ends with them (LibreOffice writes an empty one as
    // "<br>") gains nothing; the blanks that lay out the source after a
    // line break are no part of the value.
    size_t lineBreaks = 0;
    bool blockEdge = false;
    while (P < T.size()) {
      if (T[P] != u'<') {
        const size_t lt = std::min(T.find(u'<', P), T.size());
        if (row.size() + (lt - P) > kMaxValueBytes) RaiseValueTooLarge(String());
        for (size_t i = P; i < lt; ++i) {
          if (image && (T[i] == u'"' || T[i] == u'>')) continue;
          if (IsBlank(T[i]) && lineBreaks > 0) continue;
          if (!IsBlank(T[i])) {
            if (lineBreaks > 0) row.append(lineBreaks, u'\n');
            else if (blockEdge && row.size() > cellStart && !IsBlank(row.back())) row += u' ';
            lineBreaks = 0;
            blockEdge = false;
          }
          row += T[i];
        }
        P = lt;
        continue;
      }
      if (T.compare(P, 4, u"<!--") == 0) {
        const size_t end = T.find(u"-->", P + 4);
        P = end == StringView::npos ? T.size() : end + 3;
        continue;
      }
      size_t end = P + 1;
      if (end < T.size() && T[end] == u'/') ++end;
      while (end < T.size() && !IsBlank(T[end]) && T[end] != u'>' && T[end] != u'/') ++end;
      const String tag(T.substr(P, end - P));
      const String upper = UpperCase(tag);
      P = std::min(T.find(u'>', end), T.size());
      if (upper == u"</TD" || upper == u"</TH") {
        row += tag + u">";
        while (P < T.size() && (IsBlank(T[P]) || T[P] == u'>')) ++P;
        return;
      }
      if (P < T.size()) ++P;
      if (upper == u"<BR") {
        if (row.size() > cellStart) ++lineBreaks;
      } else if (IsBlockTag(upper)) {
        blockEdge = true;
      }
    }
  }

 private:
  StringView T;
  size_t P = 0;
};

}  // namespace

void CellSpans(StringView row, std::vector<THtmlCellSpan>& spans) {
  // One pass over the tags: every cell still open when a closing tag comes
  // ends there, which is the first closing tag after its opening one.
  spans.clear();
  size_t open = 0;  // the first span without its end
  for (size_t at = row.find(u'<'); at != StringView::npos; at = row.find(u'<', at + 1)) {
    if (StartsWithNoCase(row, at, u"<TD>") || StartsWithNoCase(row, at, u"<TH>")) {
      spans.push_back({at + 4, row.size()});
    } else if (StartsWithNoCase(row, at, u"</TD>") || StartsWithNoCase(row, at, u"</TH>")) {
      for (; open < spans.size(); ++open) spans[open].To = at;
    }
  }
}

void GetValue(TWideStrings* list, Integer index, StringView row, String& value) {
  value.clear();
  if (list != nullptr) {
    for (size_t at = row.find(u"</"); at != StringView::npos; at = row.find(u"</", at + 2))
      if (StartsWithNoCase(row, at, u"</TD>") || StartsWithNoCase(row, at, u"</TH>"))
        list->Add(String(strField) + IntToStr(list->Count() + 1));
    return;
  }
  std::vector<THtmlCellSpan> spans;
  CellSpans(row, spans);
  if (index >= 1 && static_cast<size_t>(index) <= spans.size()) value.assign(spans[static_cast<size_t>(index) - 1].Of(row));
}

void LoadHTMLFromStream(bool preview, THTMLLoad& load, TStream& stream, Integer firstRow, Integer lastRow,
                        Integer previewRows, Integer fieldNamesRow, TSMIExtTags extTags) {
  if (load.Captions != nullptr) load.Captions->Clear();
  if (load.Rows != nullptr) load.Rows->clear();
  load.CaptionRow.clear();
  const String text = DecodeSourceText(ReadRestOfStream(stream), true);
  if (preview && Int64{firstRow} + previewRows - 1 < lastRow)
    lastRow = static_cast<Integer>(Int64{firstRow} + previewRows - 1);
  const bool images = (extTags & ExtTagBit(etImage)) != 0;
  // The rows after the last one kept and the naming row are not needed.
  const Int64 lastNeeded = std::max<Int64>({Int64{lastRow}, Int64{fieldNamesRow}, 1});
  Int64 i = 1;
  auto finishRow = [&](String& row) {
    const Int64 namesRow = fieldNamesRow > 0 ? fieldNamesRow : 1;
    if (i == namesRow && load.Captions != nullptr) {
      String unused;
      GetValue(load.Captions, -1, row, unused);
      if (fieldNamesRow > 0) load.CaptionRow = row;
    }
    if (load.Rows != nullptr && i >= firstRow && i <= lastRow) load.Rows->push_back(std::move(row));
    ++i;
  };
  THtmlScanner scanner(text);
  while (!scanner.AtEnd() && i <= lastNeeded) {
    if (UpperCase(scanner.NextTag()) != u"<TABLE") continue;
    while (!scanner.AtEnd() && i <= lastNeeded) {
      const String tag = UpperCase(scanner.NextTag());
      if (tag == u"</TABLE") break;
      if (tag != u"<TR") continue;
      String row;
      while (!scanner.AtEnd()) {
        const String cellTag = scanner.NextTag();
        const String upper = UpperCase(cellTag);
        if (upper == u"</TR" || cellTag.empty()) break;
        row += cellTag + u">";
        if (upper == u"<TD" || upper == u"<TH" || (images && upper == u"<IMG")) scanner.ReadCell(row, images);
        // A row holds its cells' texts and tags: one past the bound is
        // refused, whatever its cells hold.
        if (row.size() > kMaxValueBytes) RaiseValueTooLarge(String());
      }
      finishRow(row);
    }
  }
}

void LoadHTMLFile(bool preview, THTMLLoad& load, const String& fileName, Integer firstRow, Integer lastRow,
                  Integer previewRows, Integer fieldNamesRow, TSMIExtTags extTags) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  try {
    LoadHTMLFromStream(preview, load, stream, firstRow, lastRow, previewRows, fieldNamesRow, extTags);
  } catch (const ESMIValueTooLarge&) {
    RaiseValueTooLarge(fileName);
  }
}

void LoadHTMLPreview(void* grid, const String& fieldList, const String& fileName, const String& /*unused*/,
                     Integer firstRow, Integer lastRow, Integer fieldNamesRow, Integer previewRows, bool flag,
                     TWideStrings& columns, const TMarkupPreviewCallback& callback, TSMIExtTags extTags) {
  std::vector<String> rows;
  THTMLLoad load;
  load.Captions = &columns;
  load.Rows = &rows;
  LoadHTMLFile(true, load, fileName, firstRow, lastRow, previewRows, fieldNamesRow, extTags);
  if (!fieldList.empty()) {
    columns.Clear();
    size_t start = 0;
    while (start <= fieldList.size()) {
      const size_t semi = std::min(fieldList.find(u';', start), fieldList.size());
      columns.Add(fieldList.substr(start, semi - start));
      start = semi + 1;
    }
  }
  std::vector<Variant> values;
  std::vector<THtmlCellSpan> spans;
  for (size_t r = 0; r < rows.size(); ++r) {
    values.clear();
    CellSpans(rows[r], spans);
    for (size_t c = 0; c < static_cast<size_t>(columns.Count()); ++c)
      values.emplace_back(c < spans.size() ? String(spans[c].Of(rows[r])) : String());
    if (callback) callback(grid, columns.Count(), static_cast<Integer>(r + 1), flag, values);
  }
}

// ---- the import component ---------------------------------------------------------

TRADerevuFromHTML::TRADerevuFromHTML(TComponent* owner) : TRADerevuBaseComponent(owner), FExtTagsParse(DefExtTags) {
  SetTableType(teHTML);
}

void TRADerevuFromHTML::BeforeImport() {
  THTMLLoad load;
  load.Captions = &lstCaptions;
  load.Rows = &lstFileRows;
  if (DataStream != nullptr)
    LoadHTMLFromStream(false, load, *DataStream, RowFirst(), RowLast(), 0, RowFieldNames(), FExtTagsParse);
  else
    LoadHTMLFile(false, load, SourceFileName(), RowFirst(), RowLast(), 0, RowFieldNames(), FExtTagsParse);
  strCaptionRow = std::move(load.CaptionRow);
  FCaptionIndex.Reset();
  for (int k = 0; k < lstCaptions.Count(); ++k) FCaptionIndex.Add(lstCaptions.Get(k), k);
}

Integer TRADerevuFromHTML::CaptionIndex(const String& name) const {
  return FCaptionIndex.Valid() ? FCaptionIndex.Find(name) : lstCaptions.IndexOfIgnoreCase(name);
}

void TRADerevuFromHTML::AfterImport() {
  lstFileRows.clear();
  lstCaptions.Clear();
  FCaptionIndex.Invalidate();
  strCaptionRow.clear();
  strFromFile.clear();
  FCells.clear();
}

bool TRADerevuFromHTML::NeedMore() {
  return intCurRow < static_cast<Integer>(lstFileRows.size()) && Int64{intCurRow} <= Int64{RowLast()} - RowFirst();
}

bool TRADerevuFromHTML::LoadRecord() {
  strFromFile = intCurRow >= 0 && intCurRow < static_cast<Integer>(lstFileRows.size())
                    ? lstFileRows[static_cast<size_t>(intCurRow)]
                    : String();
  CellSpans(strFromFile, FCells);
  return TRADerevuBaseComponent::LoadRecord();
}

void TRADerevuFromHTML::GetFieldValue(const Variant& name, Variant& value) {
  TRADerevuBaseComponent::GetFieldValue(name, value);
  const String id = value.AsString();
  Integer cell = CaptionIndex(id) + 1;
  const String& prefix = strField;
  if (cell == 0 && id.starts_with(prefix)) {
    Integer n = 0;
    if (TryStrToInt(StringView(id).substr(prefix.size()), n) && n >= 1) cell = n;
  }
  if (cell == 0) return;  // no cell: the identifier itself
  value = Variant(static_cast<size_t>(cell) <= FCells.size()
                      ? HTMLCellText(FCells[static_cast<size_t>(cell) - 1].Of(strFromFile))
                      : String());
}

String HTMLCellText(StringView raw) {
  String text(raw);
  // Writers fill an empty cell with a lone no-break space (some without
  // its ";").
  if (const String lone = Trim(text); SameText(lone, u"&nbsp;") || SameText(lone, u"&nbsp")) text.clear();
  ReplaceHTMLChars(text);
  return text;
}

bool TRADerevuFromHTML::NotDefined(String& propertyName) {
  if (TRADerevuBaseComponent::NotDefined(propertyName)) return true;
  if (!SourceFileName().empty()) return false;
  propertyName = u"SourceFileName";
  return true;
}

String TRADerevuFromHTML::FillFileFilters() const {
  return String(strFormat4) + u"|*.HTM;*.HTML|" + strAllFiles;
}

void TRADerevuFromHTML::DetectAutoMapping() {
  if (DataSet() != nullptr && DataSet()->Fields().Count() > 0 && RowFieldNames() <= 0) {
    TRADerevuBaseComponent::DetectAutoMapping();
    return;
  }
  std::vector<THtmlCellSpan> names;
  if (!strCaptionRow.empty() && RowFieldNames() != 0) CellSpans(strCaptionRow, names);
  for (int k = 0; k < lstCaptions.Count(); ++k) {
    TSMIColumn& column = *Columns().Add();
    column.DataType = itString;
    column.Caption = lstCaptions.Get(k);
    column.FieldName = column.Caption;
    if (!strCaptionRow.empty() && RowFieldNames() != 0)
      column.FieldName = static_cast<size_t>(k) < names.size() ? String(names[static_cast<size_t>(k)].Of(strCaptionRow)) : String();
  }
  // A heading given twice must still name distinct destination fields; the
  // columns read by their captions, which stay as they are.
  Columns().MakeFieldNamesUnique();
}

void TRADerevuFromHTML::GetColumnFieldName(Integer index, String& name) {
  name = MappedSourceName(Columns().Columns(index).Caption);
}
