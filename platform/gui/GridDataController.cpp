/*
 * Presents a dataset, reached through a data source, as a Qt table model whose rows are records
 * read one at a time through ReadRow and kept as display cells in FCache. The nested Link receives
 * the source's notifications and turns each into a cache clear plus either a model reset or a
 * row-count sync, so views repaint from fresh reads. While a record is being inserted, it is shown
 * as an extra row at FInsertRow, and RecNoOfRow maps the rows after it back to record numbers.
 * Edits go from setData through FocusRow, which makes the row's record active, and then into the
 * field through WriteValue.
 */
#include "platform/gui/GridDataController.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <unordered_set>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridView.h"
#include "platform/gui/PopupEdit.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/ScopeGuards.h"

namespace {

// Rows kept read; painting a screen needs a few dozen.
constexpr size_t CacheLimit = 512;

bool IsMemoType(TFieldType t) { return t == ftMemo || t == ftWideMemo || t == ftFmtMemo; }

// A memo's cell shows its first line; the editor gets the whole text.
QString FirstLine(const String& text) {
  // Either a CR or an LF ends the first line: "ab\r\ncd" shows "ab", and text without a break is
  // shown whole.
  const size_t end = text.find_first_of(u"\r\n");
  return ToQString(end == String::npos ? text : text.substr(0, end));
}

// Takes the value's own date and time parts as they stand, milliseconds included, and encodes them
// field by field.
TDateTime FromQDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return EncodeDateTime(static_cast<Word>(d.year()), static_cast<Word>(d.month()), static_cast<Word>(d.day()),
                        static_cast<Word>(t.hour()), static_cast<Word>(t.minute()), static_cast<Word>(t.second()),
                        static_cast<Word>(t.msec()));
}

}  // namespace

// The controller's connection to the data source: every notification
// invalidates what was read and tells the view.
class TcxGridDataController::Link : public TDataLink {
 public:
  explicit Link(TcxGridDataController* owner) : FOwner(owner) {}
  // The insert row is dropped first, because NoteBrowseRow and CountRows both read FInsertRow and
  // a table just opened has no pending insert.
  void ActiveChanged() override {
    FOwner->FInsertRow = -1;
    // A table just opened starts at its own record, not at the row the
    // table before it was left at.
    FOwner->NoteBrowseRow();
    FOwner->Rebuild();
    emit FOwner->StateChanged();
  }
  // The field layout changed, so the fields are rebound; after the reset the focused row is
  // announced again for listeners that track it.
  void LayoutChanged() override {
    FOwner->Rebuild();
    emit FOwner->FocusedRowChanged(FOwner->FocusedRow());
  }
  // Changed data, scrolling and record changes all clear the whole cache, since any shown row may
  // have moved.
  void DataSetChanged() override { FOwner->DataChanged(); }
  void DataSetScrolled(int) override { FOwner->DataChanged(); }
  void RecordChanged(TField*) override { FOwner->DataChanged(); }
  // On entering insert state, the pending row's place is set: after every stored record for an
  // append, else the row noted before the insert, clamped to 0..stored. With 10 stored records and
  // FLastBrowseRow 3, FInsertRow becomes 3 and row 4 shows record 4. Leaving insert state clears
  // both the row and the append flag.
  void EditingChanged() override {
    TcxGridDataController& c = *FOwner;
    if (DataSet() != nullptr && DataSet()->State() == dsInsert) {
      const int stored = DataSet()->RecordCount();
      c.FInsertRow = c.FAppending ? stored : std::clamp(c.FLastBrowseRow, 0, std::max(stored, 0));
    } else {
      c.FInsertRow = -1;
      c.FAppending = false;
    }
    c.DataChanged();
    emit c.StateChanged();
  }
  void UpdateData() override { emit FOwner->UpdateDataRequested(); }

 private:
  TcxGridDataController* FOwner;
};

// The model has no Qt parent; the link keeps a back pointer to this controller for its
// notifications.
TcxGridDataController::TcxGridDataController(TcxGridDBTableView* view)
    : QAbstractTableModel(nullptr), FView(view), FLink(std::make_unique<Link>(this)) {}

// The link is detached from its data source before FLink is destroyed with the other members.
TcxGridDataController::~TcxGridDataController() { FLink->SetDataSource(nullptr); }

TDataSource* TcxGridDataController::DataSource() const { return FLink->DataSource(); }

// Setting the same source does nothing, which avoids a needless reset. FInsertRow is cleared
// before Rebuild so CountRows adds no row for an insert on the old source.
void TcxGridDataController::SetDataSource(TDataSource* value) {
  if (value == FLink->DataSource()) return;
  FLink->SetDataSource(value);
  FInsertRow = -1;
  Rebuild();
  emit StateChanged();
  emit FocusedRowChanged(FocusedRow());
}

// An inactive link reads as no dataset, so every check for nullptr below also covers a closed
// dataset.
TDataSet* TcxGridDataController::DataSet() const { return FLink->Active() ? FLink->DataSet() : nullptr; }

// Out-of-range columns give nullptr instead of failing, which data, flags and headerData rely on.
TField* TcxGridDataController::ColumnField(int column) const {
  return column >= 0 && static_cast<size_t>(column) < FFields.size() ? FFields[static_cast<size_t>(column)] : nullptr;
}

void TcxGridDataController::ColumnsChanged() { Rebuild(); }

// One entry per view column, in column order, so a column's index is its index into FFields; an
// unmatched name or a missing dataset leaves nullptr there.
void TcxGridDataController::BindFields() {
  FFields.clear();
  TDataSet* dataSet = DataSet();
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    FFields.push_back(dataSet != nullptr ? dataSet->FindField(FView->Columns(i)->DataBinding().FieldName()) : nullptr);
  }
}

// A negative record count counts as zero; the pending insert adds one row.
int TcxGridDataController::CountRows() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return 0;
  return std::max(dataSet->RecordCount(), 0) + (FInsertRow >= 0 ? 1 : 0);
}

// The cache and the field bindings are renewed between the reset's begin and end, so views query
// everything again.
void TcxGridDataController::Rebuild() {
  beginResetModel();
  FCache.clear();
  BindFields();
  FRowCount = CountRows();
  endResetModel();
}

// A change in count is announced as rows added or removed at the end rather than as a reset, so
// views keep their scroll position. For example, going from 10 to 11 rows inserts row 10.
void TcxGridDataController::SyncRowCount() {
  const int rows = CountRows();
  if (rows > FRowCount) {
    beginInsertRows({}, FRowCount, rows - 1);
    FRowCount = rows;
    endInsertRows();
  } else if (rows < FRowCount) {
    beginRemoveRows({}, rows, FRowCount - 1);
    FRowCount = rows;
    endRemoveRows();
  }
}

// The cache is cleared before the sync, so rows read during the insert or remove notifications
// come fresh. Every cell is then announced as changed, because any record may have moved.
void TcxGridDataController::DataChanged() {
  FCache.clear();
  SyncRowCount();
  NoteBrowseRow();
  if (FRowCount > 0 && !FFields.empty()) {
    emit dataChanged(index(0, 0), index(FRowCount - 1, static_cast<int>(FFields.size()) - 1));
  }
  emit FocusedRowChanged(FocusedRow());
}

// The position is updated only outside insert state, so during an insert FLastBrowseRow keeps the
// row where the insert began. RecNo counts from 1 and rows from 0.
void TcxGridDataController::NoteBrowseRow() {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) {
    FLastBrowseRow = 0;
  } else if (FInsertRow < 0) {
    FLastBrowseRow = dataSet->IsEmpty() ? 0 : dataSet->RecNo() - 1;
  }
}

int TcxGridDataController::FocusedRow() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return -1;
  // During an insert the pending row is the focused one, whatever RecNo says.
  if (FInsertRow >= 0) return FInsertRow;
  return dataSet->IsEmpty() ? -1 : dataSet->RecNo() - 1;
}

// With FInsertRow 3, rows 0..2 map to records 1..3 and rows 4, 5 and on map to records 4, 5 and
// on; row 3 itself is read by ReadRecord without a record number.
Integer TcxGridDataController::RecNoOfRow(int row) const {
  if (FInsertRow >= 0 && row > FInsertRow) return row;
  return row + 1;
}

void TcxGridDataController::FocusRow(int row) {
  TDataSet* dataSet = DataSet();
  // Invalid rows and the row already focused are ignored, so clicking the focused row does not end
  // a pending edit.
  if (dataSet == nullptr || row < 0 || row >= FRowCount || row == FocusedRow()) return;
  if (FInsertRow >= 0) {
    // Posting the insert keeps every row where it was shown; cancelling an
    // unchanged one takes its row away.
    const int insertRow = FInsertRow;
    // CheckBrowseMode posts or cancels the insert. If the count did not grow, the insert was
    // cancelled and its row went away, so a target below it moves up one: with the insert at row
    // 3, clicking row 5 lands on row 4, which is record 5.
    const Integer before = dataSet->RecordCount();
    dataSet->CheckBrowseMode();
    if (dataSet->RecordCount() == before && row > insertRow) --row;
    // Posting may already have left the dataset on the target row.
    if (row == FocusedRow()) return;
  }
  dataSet->SetRecNo(row + 1);
}

// EditingChanged reads FAppending when the dataset enters insert state, so it must be set before
// Append or Insert is called.
void TcxGridDataController::InsertRecord(bool append) {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  FAppending = append;
  // The new row goes where the frame is, whatever moved the record last.
  NoteBrowseRow();
  if (append) {
    dataSet->Append();
  } else {
    dataSet->Insert();
  }
}

void TcxGridDataController::DeleteRows(std::vector<int> rows) {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  // With a pending insert, or with at most one row, a single Delete acts on the active record; a
  // lone row is focused first, and an empty list deletes whatever record is active.
  if (FInsertRow >= 0 || rows.size() <= 1) {
    if (rows.size() == 1) FocusRow(rows.front());
    dataSet->Delete();
    return;
  }
  // From the last row up, so the record numbers still to come stay put.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  // Duplicates are removed after sorting, so a repeated row is not deleted twice, which would take
  // the next record as well.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  dataSet->DisableControls();
  // The guard re-enables the controls even when a Delete raises.
  TScopeExit enable([dataSet] { dataSet->EnableControls(); });
  for (int row : rows) {
    dataSet->SetRecNo(row + 1);
    // The dataset may not reach the asked number, for example past the end, so a record is deleted
    // only when the dataset is on it. Rows {5, 2, 2} delete record 6 and then record 3.
    if (dataSet->RecNo() == row + 1) dataSet->Delete();
  }
  // The frame goes to the row that took the first deleted row's place, as
  // after the delete of one row.
  if (const Integer left = dataSet->RecordCount(); left > 0) dataSet->SetRecNo(std::min<Integer>(rows.back() + 1, left));
}

// The insert row has no stored record, so fn runs directly on the fields as they stand for the
// record being inserted. Other rows go through ReadRow with their mapped record number, and its
// result is returned.
template <class Fn>
bool TcxGridDataController::ReadRecord(int row, Fn&& fn) const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || row < 0 || row >= FRowCount) return false;
  if (row == FInsertRow) {
    fn();
    return true;
  }
  return dataSet->ReadRow(RecNoOfRow(row), fn);
}

// The returned reference holds until the cache is next cleared.
const TcxGridDataController::Row& TcxGridDataController::CachedRow(int row) const {
  auto found = FCache.find(row);
  if (found != FCache.end()) return found->second;
  // When the cache reaches CacheLimit, it is emptied as a whole rather than one row at a time.
  if (FCache.size() >= CacheLimit) FCache.clear();
  // Cells start as Null with empty text; a column without a field, or a failed read, leaves them
  // so.
  Row cells(FFields.size());
  try {
    ReadRecord(row, [&] {
      for (size_t i = 0; i < FFields.size(); ++i) {
        TField* field = FFields[i];
        if (field == nullptr) continue;
        Cell& cell = cells[i];
        cell.Null = field->IsNull();
        if (cell.Null) continue;
        cell.Value = field->AsVariant();
        // A memo without an OnGetText handler shows its first line. A Boolean gets no text because
        // the check box draws it through CheckStateRole.
        if (IsMemoType(field->DataType()) && !field->OnGetText) {
          cell.Text = FirstLine(field->AsString());
        } else if (field->DataType() != ftBoolean) {
          cell.Text = ToQString(field->DisplayText());
        }
      }
    });
  } catch (...) {
    // A row that cannot be read shows empty; painting must not raise.
  }
  // Even a row whose read failed is cached, so it is not read again until the next clear.
  return FCache.emplace(row, std::move(cells)).first->second;
}

Variant TcxGridDataController::CellValue(int row, int column) {
  // Bounds are checked here because CachedRow indexes the row without checking.
  if (row < 0 || row >= FRowCount || column < 0 || static_cast<size_t>(column) >= FFields.size()) return Variant();
  return CachedRow(row)[static_cast<size_t>(column)].Value;
}

QString TcxGridDataController::CellDisplayText(int row, int column) {
  // Columns with editor properties format the cached value; the others fall back to the cached
  // DisplayRole text.
  const TcxGridDBColumn* item = column >= 0 && column < FView->ColumnCount() ? FView->Columns(column) : nullptr;
  if (item != nullptr && item->Properties())
    return ToQString(item->Properties()->GetDisplayText(CellValue(row, column), ColumnField(column)));
  return data(index(row, column), Qt::DisplayRole).toString();
}

TAlignment TcxGridDataController::ColumnAlignment(int column) const {
  const TcxGridDBColumn* item = column >= 0 && column < FView->ColumnCount() ? FView->Columns(column) : nullptr;
  std::optional<TAlignment> alignment = item ? item->HorzAlignment() : std::nullopt;
  if (!alignment && item && item->Properties()) alignment = item->Properties()->DisplayAlignment();
  if (alignment) return *alignment;
  const TField* field = ColumnField(column);
  return field != nullptr ? field->Alignment() : taLeftJustify;
}

// Every slot is set to Null first, so null fields and failed reads give Null. Unlike CachedRow, an
// exception from the read passes to the caller.
bool TcxGridDataController::RowValues(int row, std::vector<Variant>& values) const {
  values.assign(FFields.size(), Variant::Null());
  return ReadRecord(row, [&] {
    for (size_t i = 0; i < FFields.size(); ++i) {
      TField* field = FFields[i];
      if (field != nullptr && !field->IsNull()) values[i] = field->AsVariant();
    }
  });
}

bool TcxGridDataController::RowTexts(int row, std::vector<String>& texts) const {
  texts.resize(FFields.size());
  // Every slot is emptied first, so null fields and a failed read give empty texts.
  for (String& text : texts) text.clear();
  return ReadRecord(row, [&] {
    for (size_t i = 0; i < FFields.size(); ++i) {
      TField* field = FFields[i];
      if (field == nullptr || field->IsNull()) continue;
      texts[i] = IsMemoType(field->DataType()) && !field->OnGetText ? field->AsString() : field->DisplayText();
    }
  });
}

// Works in three passes: it marks the columns that have properties, gathers each column's distinct
// non-null values in first-seen row order keyed by VarToStr, and then asks each column's
// properties once. Values 7, 3, 7 give the keys [7, 3], and the map pairs "7" and "3" with their
// shown texts.
std::vector<std::optional<TcxGridDataController::TShownTexts>> TcxGridDataController::ShownTextsOfColumns(
    const std::vector<int>& columns) const {
  std::vector<std::optional<TShownTexts>> texts(columns.size());
  std::vector<std::vector<Variant>> keys(columns.size());
  std::vector<std::unordered_set<String>> seen(columns.size());
  auto propertiesOf = [this](int column) {
    return column >= 0 && column < FView->ColumnCount() ? FView->Columns(column)->Properties().get() : nullptr;
  };
  bool any = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!propertiesOf(columns[i])) continue;
    texts[i].emplace();
    any = true;
  }
  // When no column has properties, no row is read.
  if (!any) return texts;
  std::vector<Variant> values;
  for (int row = 0; row < FRowCount; ++row) {
    if (!RowValues(row, values)) continue;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!texts[i] || columns[i] < 0 || static_cast<size_t>(columns[i]) >= values.size()) continue;
      const Variant& value = values[static_cast<size_t>(columns[i])];
      if (value.IsNull() || value.IsEmpty()) continue;
      // Values whose text is the same count once, so the integer 1 and the string "1" share a key.
      if (seen[i].insert(VarToStr(value)).second) keys[i].push_back(value);
    }
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!texts[i]) continue;
    const std::vector<String> shown = propertiesOf(columns[i])->GetDisplayTexts(keys[i], ColumnField(columns[i]));
    // Keys and texts are paired by position, up to the shorter of the two lists.
    for (size_t k = 0; k < keys[i].size() && k < shown.size(); ++k) (*texts[i])[VarToStr(keys[i][k])] = shown[k];
  }
  return texts;
}

bool TcxGridDataController::CellIsNull(int row, int column) {
  // Out-of-range cells count as null.
  if (row < 0 || row >= FRowCount || column < 0 || static_cast<size_t>(column) >= FFields.size()) return true;
  return CachedRow(row)[static_cast<size_t>(column)].Null;
}

// The table is flat: a valid parent has no children.
int TcxGridDataController::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TcxGridDataController::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TcxGridDataController::EditValue(TField* field) const {
  // A null Boolean gives an invalid QVariant, which an editor shows as no value.
  if (field->DataType() == ftBoolean) return field->IsNull() ? QVariant() : QVariant(field->AsBoolean());
  // A memo's Text is its class description; its editor edits the text itself.
  if (IsMemoType(field->DataType()) && !field->OnGetText) return ToQString(field->AsString());
  // Dates and times are edited as the text the field reads back, so that a
  // null one stays empty and an emptied one becomes null.
  return ToQString(field->Text());
}

QVariant TcxGridDataController::data(const QModelIndex& index, int role) const {
  TField* field = ColumnField(index.column());
  // A column without a field has no data in any role.
  if (field == nullptr || index.row() >= FRowCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CachedRow(index.row())[static_cast<size_t>(index.column())].Text;
    case Qt::CheckStateRole: {
      if (field->DataType() != ftBoolean) return {};
      const Cell& cell = CachedRow(index.row())[static_cast<size_t>(index.column())];
      return !cell.Null && cell.Value.AsBoolean() ? Qt::Checked : Qt::Unchecked;
    }
    // The edit value skips the cache and reads the record afresh; a read that raises gives an
    // empty value.
    case Qt::EditRole: {
      QVariant value;
      try {
        ReadRecord(index.row(), [&] { value = EditValue(field); });
      } catch (...) {
        return {};
      }
      return value;
    }
    case Qt::TextAlignmentRole: {
      switch (ColumnAlignment(index.column())) {
        case taRightJustify: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case taCenter: return QVariant::fromValue(Qt::AlignCenter);
        default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    default:
      return {};
  }
}

void TcxGridDataController::WriteValue(TField* field, const QVariant& value, int role) {
  // No value at all (the Delete key) is null, whatever the type.
  if (!value.isValid()) {
    field->Clear();
    return;
  }
  // Only Qt::Checked means true; Unchecked and PartiallyChecked both write false.
  if (role == Qt::CheckStateRole) {
    field->SetAsBoolean(value.toInt() == Qt::Checked);
    return;
  }
  switch (value.typeId()) {
    // A QDate is stored at midnight. A QTime is put on 1899-12-30, day zero of TDateTime, so that
    // only the time fraction is stored.
    case QMetaType::QDate: field->SetAsDateTime(FromQDateTime(QDateTime(value.toDate(), QTime(0, 0)))); return;
    case QMetaType::QTime: field->SetAsDateTime(FromQDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()))); return;
    case QMetaType::QDateTime: field->SetAsDateTime(FromQDateTime(value.toDateTime())); return;
    default: break;
  }
  const String text = FromQString(value.toString());
  const TFieldType type = field->DataType();
  // Text fields may take an empty string; other types treat empty text as no value.
  const bool textType = type == ftString || type == ftWideString || type == ftFixedChar ||
                        type == ftFixedWideChar || type == ftMemo || type == ftWideMemo || type == ftFmtMemo;
  // An emptied number or date is no value, not a conversion error.
  if (text.empty() && !textType) {
    field->Clear();
  } else if (IsMemoType(type) && !field->OnSetText) {
    field->SetAsString(text);
  } else {
    field->SetText(text);
  }
}

bool TcxGridDataController::setData(const QModelIndex& index, const QVariant& value, int role) {
  TField* field = ColumnField(index.column());
  TDataSet* dataSet = DataSet();
  // Only edit and check-state writes are accepted.
  if (field == nullptr || dataSet == nullptr || (role != Qt::EditRole && role != Qt::CheckStateRole)) return false;
  // The row is focused first, so the write goes to that row's record and any other pending edit is
  // posted or cancelled.
  FocusRow(index.row());
  // From browse state the edit starts through the link; if it cannot start, nothing is written.
  if (dataSet->State() == dsBrowse && !FLink->Edit()) return false;
  WriteValue(field, value, role);
  return true;
}

Qt::ItemFlags TcxGridDataController::flags(const QModelIndex& index) const {
  TField* field = ColumnField(index.column());
  if (field == nullptr) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  TDataSet* dataSet = DataSet();
  // Blobs are editable only as ftMemo or ftWideMemo. A Boolean is made checkable instead of
  // editable, so Qt offers a check box rather than an editor.
  const bool editable = dataSet != nullptr && dataSet->CanModify() && !field->ReadOnly() && !FLink->ReadOnly &&
                        (!field->IsBlob() || field->DataType() == ftMemo || field->DataType() == ftWideMemo);
  if (editable) flags |= field->DataType() == ftBoolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return flags;
}

QVariant TcxGridDataController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= FView->ColumnCount()) return {};
  // The column's caption comes first, then the field's display label, and last the bound field
  // name when no field was found.
  if (!FView->Columns(section)->Caption().empty()) return ToQString(FView->Columns(section)->Caption());
  TField* field = ColumnField(section);
  return ToQString(field != nullptr ? field->DisplayLabel() : FView->Columns(section)->DataBinding().FieldName());
}
