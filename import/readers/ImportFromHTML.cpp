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
// ("<td", "</TR"); what stands between tags is cell text. The text comes
// piece by piece from the source, and what lies behind the tag being read
// is dropped, so the scanner holds a piece or two of the page.
class THtmlScanner {
 public:
  explicit THtmlScanner(TSourceTextReader& source) : FSource(source) {}
  bool AtEnd() { return !Has(P); }

  // The next tag's text, empty at the end. Blanks and text before it are
  // passed over, and so is a comment whole, whatever follows it.
  String NextTag() {
    while (true) {
      while (Has(P) && (IsBlank(T[P]) || T[P] == u'>')) ++P;
      // Text between tags is passed over as it comes, not gathered.
      for (size_t lt; (lt = T.find(u'<', P)) == String::npos;) {
        P = T.size();
        Drop();
        if (!Has(P)) return {};
      }
      P = T.find(u'<', P);
      Drop();
      if (Compare(P, u"<!--")) {
        SkipComment();
        continue;
      }
      size_t end = P + 1;
      while (Has(end) && !IsBlank(T[end]) && T[end] != u'>') ++end;
      String tag(T.substr(P, end - P));
      P = Find(u'>', end);
      if (Has(P)) ++P;
      const size_t blanks = P;
      while (Has(P) && (IsBlank(T[P]) || T[P] == u'>')) ++P;
      // Blanks on the tag's own line may begin a cell's text (" x"); those
      // after a line break only lay out the source.
      FLeadingBlanks.clear();
      if (P > blanks && P <= T.size()) {
        const StringView passed = StringView(T).substr(blanks, P - blanks);
        if (passed.find_first_of(u"\r\n>") == StringView::npos) FLeadingBlanks.assign(passed);
      }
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
    if (images && Has(P + 9) && StartsWithNoCase(T, P, u"<IMG SRC=\"")) {
      P += 10;
      image = true;
    }
    const size_t cellStart = row.size();
    // The blanks before the cell's text belong to it when text follows them.
    const String leading = image ? String() : std::move(FLeadingBlanks);
    FLeadingBlanks.clear();
    // Line breaks and a block's edge take effect before the next text, so
    // a cell that ends with them (LibreOffice writes an empty one as
    // "<br>") gains nothing; the blanks that lay out the source after a
    // line break are no part of the value.
    size_t lineBreaks = 0;
    bool blockEdge = false;
    while (Has(P)) {
      if (T[P] != u'<') {
        const size_t lt = Find(u'<', P);
        if (row.size() + (lt - P) > kMaxValueBytes) RaiseValueTooLarge(String());
        for (size_t i = P; i < lt; ++i) {
          if (image && (T[i] == u'"' || T[i] == u'>')) continue;
          if (IsBlank(T[i]) && lineBreaks > 0) continue;
          if (!IsBlank(T[i])) {
            if (row.size() == cellStart) row += leading;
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
      if (Compare(P, u"<!--")) {
        SkipComment();
        continue;
      }
      size_t end = P + 1;
      if (Has(end) && T[end] == u'/') ++end;
      while (Has(end) && !IsBlank(T[end]) && T[end] != u'>' && T[end] != u'/') ++end;
      const String tag(T.substr(P, end - P));
      const String upper = UpperCase(tag);
      P = Find(u'>', end);
      if (upper == u"</TD" || upper == u"</TH") {
        row += tag + u">";
        while (Has(P) && (IsBlank(T[P]) || T[P] == u'>')) ++P;
        return;
      }
      if (Has(P)) ++P;
      if (upper == u"<BR") {
        if (row.size() > cellStart) ++lineBreaks;
      } else if (IsBlockTag(upper)) {
        blockEdge = true;
      }
    }
  }

 private:
  // Whether index lies in the text, reading more of it as needed.
  bool Has(size_t index) {
    while (index >= T.size())
      if (!FSource.ReadPiece(T)) return false;
    return true;
  }
  // The first index from `from` that holds c, or the text's end.
  size_t Find(char16_t c, size_t from) {
    while (true) {
      const size_t at = T.find(c, from);
      if (at != String::npos) return at;
      from = std::max(from, T.size());
      if (!Has(T.size())) return T.size();
    }
  }
  // Passes over the comment that starts at P, to the end of the page when
  // it is never closed. What it has searched is dropped as the search goes
  // on, so a long comment costs no more than a piece of the page.
  void SkipComment() {
    constexpr StringView kEnd = u"-->";
    size_t from = P + 4;
    while (true) {
      const size_t at = T.find(kEnd, from);
      if (at != String::npos) {
        P = at + kEnd.size();
        return;
      }
      // The last characters searched may begin the end mark the next piece
      // closes (never those of the comment's own start).
      const size_t keep = std::min(T.size() - std::min(from, T.size()), kEnd.size() - 1);
      T.erase(0, T.size() - keep);
      P = 0;
      from = 0;
      if (!FSource.ReadPiece(T)) {
        P = T.size();
        return;
      }
    }
  }
  bool Compare(size_t at, StringView text) {
    return Has(at + text.size() - 1) && T.compare(at, text.size(), text) == 0;
  }
  // Drops the text before P once it is large.
  void Drop() {
    if (P < (size_t{1} << 20)) return;
    T.erase(0, P);
    P = 0;
  }

  TSourceTextReader& FSource;
  String T;
  size_t P = 0;
  String FLeadingBlanks;  // after the tag NextTag read last, on its line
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

namespace {

// Row i (from 1) names the columns when it is the naming row.
void TakeCaptions(TWideStrings* captions, String& captionRow, const String& row, Int64 i, Integer fieldNamesRow) {
  const Int64 namesRow = fieldNamesRow > 0 ? fieldNamesRow : 1;
  if (i != namesRow || captions == nullptr) return;
  String unused;
  GetValue(captions, -1, row, unused);
  if (fieldNamesRow > 0) captionRow = row;
}

}  // namespace

// The rows of every table of a page, in document order, each normalized
// as it is read.
class THtmlRowReader {
 public:
  THtmlRowReader(TStream& stream, TSMIExtTags extTags)
      : FText(stream, true), FScanner(FText), FImages((extTags & ExtTagBit(etImage)) != 0) {}

  // The next row into row; false after the last one.
  bool Next(String& row) {
    while (!FScanner.AtEnd()) {
      if (!FInTable) {
        FInTable = UpperCase(FScanner.NextTag()) == u"<TABLE";
        continue;
      }
      const String tag = UpperCase(FScanner.NextTag());
      if (tag == u"</TABLE") {
        FInTable = false;
        continue;
      }
      if (tag != u"<TR") continue;
      row.clear();
      while (!FScanner.AtEnd()) {
        const String cellTag = FScanner.NextTag();
        const String upper = UpperCase(cellTag);
        if (upper == u"</TR" || cellTag.empty()) break;
        row += cellTag + u">";
        if (upper == u"<TD" || upper == u"<TH" || (FImages && upper == u"<IMG")) FScanner.ReadCell(row, FImages);
        // A row holds its cells' texts and tags: one past the bound is
        // refused, whatever its cells hold.
        if (row.size() > kMaxValueBytes) RaiseValueTooLarge(String());
      }
      return true;
    }
    return false;
  }

 private:
  TSourceTextReader FText;
  THtmlScanner FScanner;
  bool FImages;
  bool FInTable = false;
};

void LoadHTMLFromStream(bool preview, THTMLLoad& load, TStream& stream, Integer firstRow, Integer lastRow,
                        Integer previewRows, Integer fieldNamesRow, TSMIExtTags extTags) {
  if (load.Captions != nullptr) load.Captions->Clear();
  if (load.Rows != nullptr) load.Rows->clear();
  load.CaptionRow.clear();
  if (preview && Int64{firstRow} + previewRows - 1 < lastRow)
    lastRow = static_cast<Integer>(Int64{firstRow} + previewRows - 1);
  THtmlRowReader reader(stream, extTags);
  // The rows after the last one kept and the naming row are not needed.
  const Int64 lastNeeded = std::max<Int64>({Int64{lastRow}, Int64{fieldNamesRow}, 1});
  String row;
  for (Int64 i = 1; i <= lastNeeded && reader.Next(row); ++i) {
    TakeCaptions(load.Captions, load.CaptionRow, row, i, fieldNamesRow);
    if (load.Rows != nullptr && i >= firstRow && i <= lastRow) load.Rows->push_back(std::move(row));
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

TRADerevuFromHTML::~TRADerevuFromHTML() = default;

void TRADerevuFromHTML::BeforeImport() {
  TRADerevuBaseComponent::BeforeImport();
  ClosePage();
  TStream* stream = DataStream;
  if (stream == nullptr) {
    FFile = std::make_unique<TFileStream>(SourceFileName(), fmOpenRead | fmShareDenyWrite);
    stream = FFile.get();
  }
  FReader = std::make_unique<THtmlRowReader>(*stream, FExtTagsParse);
  FWidestRow = 0;
  if (!ReadRows()) FRows.SetEnded();
  FCaptionIndex.Reset();
  for (int k = 0; k < lstCaptions.Count(); ++k) FCaptionIndex.Add(lstCaptions.Get(k), k);
}

bool TRADerevuFromHTML::ReadRows() {
  // The rows after the last one kept and the naming row are not needed.
  const Int64 lastNeeded = std::max<Int64>({Int64{RowLast()}, Int64{RowFieldNames()}, 1});
  const Int64 namesRow = RowFieldNames() > 0 ? RowFieldNames() : 1;
  String row;
  try {
    while (FRowNumber < lastNeeded) {
      if (FRows.Full() && FRowNumber >= namesRow) return true;
      if (!FReader->Next(row)) return false;
      ++FRowNumber;
      TakeCaptions(&lstCaptions, strCaptionRow, row, FRowNumber, RowFieldNames());
      if (FRowNumber >= RowFirst() && FRowNumber <= RowLast()) FRows.Push(std::move(row));
    }
  } catch (const ESMIValueTooLarge&) {
    if (DataStream != nullptr) throw;
    RaiseValueTooLarge(SourceFileName());
  }
  return false;
}

void TRADerevuFromHTML::ClosePage() {
  // The reader reads from the file: it goes first.
  FReader.reset();
  FFile.reset();
  FRows.Clear();
  FRowNumber = 0;
  lstCaptions.Clear();
  strCaptionRow.clear();
}

Integer TRADerevuFromHTML::CaptionIndex(const String& name) const {
  return FCaptionIndex.Valid() ? FCaptionIndex.Find(name) : lstCaptions.IndexOfIgnoreCase(name);
}

void TRADerevuFromHTML::AfterImport() {
  ClosePage();
  FCaptionIndex.Invalidate();
  strFromFile.clear();
  FCells.clear();
}

bool TRADerevuFromHTML::NeedMore() {
  return FRows.Ensure([this] { return ReadRows(); }) && Int64{intCurRow} <= Int64{RowLast()} - RowFirst();
}

void TRADerevuFromHTML::GoNext() {
  ++intCurRow;
  FRows.Pop();
}

Integer TRADerevuFromHTML::GetTotalCount() {
  // Known once the page is read to its end; until then the rows read so
  // far, and the count grows as the run goes on.
  return static_cast<Integer>(std::min<Int64>(FRows.Seen(), 2147483647));
}

bool TRADerevuFromHTML::LoadRecord() {
  if (FRows.Empty())
    strFromFile.clear();
  else
    strFromFile = FRows.Front();
  CellSpans(strFromFile, FCells);
  FWidestRow = std::max(FWidestRow, FCells.size());
  return TRADerevuBaseComponent::LoadRecord();
}

Integer TRADerevuFromHTML::CellNumber(const String& id) const {
  if (const Integer caption = CaptionIndex(id); caption >= 0) return caption + 1;
  const String& prefix = strField;
  Integer n = 0;
  if (id.starts_with(prefix) && TryStrToInt(StringView(id).substr(prefix.size()), n) && n >= 1) return n;
  return 0;
}

bool TRADerevuFromHTML::SourceColumnMissing(const String& name) {
  // A page without rows misses nothing: no row told what it would have had.
  const Integer cell = CellNumber(name);
  return FWidestRow > 0 && cell > 0 && static_cast<size_t>(cell) > FWidestRow;
}

void TRADerevuFromHTML::GetFieldValue(const Variant& name, Variant& value) {
  TRADerevuBaseComponent::GetFieldValue(name, value);
  const Integer cell = CellNumber(value.AsString());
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
    // A heading's text is decoded as a cell's is: "R&amp;D" names R&D.
    if (!strCaptionRow.empty() && RowFieldNames() != 0)
      column.FieldName =
          static_cast<size_t>(k) < names.size() ? HTMLCellText(names[static_cast<size_t>(k)].Of(strCaptionRow)) : String();
  }
  // A heading given twice must still name distinct destination fields; the
  // columns read by their captions, which stay as they are.
  Columns().MakeFieldNamesUnique();
}

void TRADerevuFromHTML::CheckRowBudget(Int64 rowBytes) {
  Int64 rows = FRows.Seen();
  if (!FRows.Ended()) {
    // Each row further takes at least its tag's four bytes.
    TStream* stream = DataStream != nullptr ? DataStream : FFile.get();
    const Int64 left = stream != nullptr ? std::max<Int64>(stream->Size() - stream->Position(), 0) : 0;
    rows += left / 4;
    if (rows <= MemoryBudget() / std::max<Int64>(rowBytes, 1) || DataStream != nullptr) return;
    // Counted by a reader of its own, holding one row at a time.
    TFileStream file(SourceFileName(), fmOpenRead | fmShareDenyWrite);
    THtmlRowReader reader(file, FExtTagsParse);
    String row;
    rows = 0;
    for (Int64 number = 1; number <= RowLast() && reader.Next(row); ++number)
      if (number >= RowFirst()) ++rows;
  }
  RefuseRowsOverBudget(rows, rowBytes);
}

void TRADerevuFromHTML::GetColumnFieldName(Integer index, String& name) {
  name = MappedSourceName(Columns().Columns(index).Caption);
}
