/*
 * Builds the filter dialog's criterion rows and the zone that holds them. A row fills its
 * comparison list from the column type, then makes one or two value editors through
 * ToggleValueCount and MakeEditor. Check boxes and number fields report directly through
 * FilterValueChanged; text and date editors report through their own TTypingTimeoutTimer, which
 * the row's event filter restarts on each key. A row compares its storage string with the last one
 * it reported, so edits that change nothing stay silent. The zone owns the rows in a vector and in
 * its layout, keeps its parent's height in step with the row count, and passes each row's report
 * on.
 */
#include "ksLookup/KyFilterCriteria.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "ksLookup/KyGrid.h"
#include "platform/gui/GridFilterCriteria.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/DateTimeUtils.h"

namespace {

// The object name Of searches for, among direct children only, to find an editor's timer.
constexpr char cTimerName[] = "TTypingTimeoutTimer_1554858_ll";
constexpr int cEditorWidth = 160;
// A date editor's lowest date stands for "no date": the first day of the
// year 100, the earliest date the editor takes (an earlier minimum is
// refused, and the editor's own one of 1752 would read as a date).
const QDate cNoDate(100, 1, 1);

// An unknown type gets no operators, so the row's list stays empty and Operator returns false.
std::vector<TKyComparisonOperator> OperatorsOf(TKyGenericDataType type) {
  switch (type) {
    case gdtBoolean:
      return {coEquals, coDiffers};
    case gdtInteger:
    case gdtFloat:
    case gdtDateTime:
      return {coEquals, coDiffers, coBetween, coGTOrEquals, coLTOrEquals};
    case gdtString:
      return {coEquals, coDiffers, coContains, coStarts, coEnds, coBetween, coGTOrEquals, coLTOrEquals};
    default:
      return {};
  }
}

}  // namespace

// Single-shot: it fires once, cTypingTimeoutMs (1000 ms) after the last start, and hands the
// procedure the timer's parent, which is the editor.
TTypingTimeoutTimer::TTypingTimeoutTimer(QObject* owner) : QTimer(owner) {
  setObjectName(QString::fromLatin1(cTimerName));
  setSingleShot(true);
  setInterval(cTypingTimeoutMs);
  connect(this, &QTimer::timeout, this, [this] {
    if (FExecuteProcedure) FExecuteProcedure(parent());
  });
}

TTypingTimeoutTimer* TTypingTimeoutTimer::Of(QObject* component) {
  return component ? component->findChild<TTypingTimeoutTimer*>(QString::fromLatin1(cTimerName), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

void TTypingTimeoutTimer::AddTimer(QObject* component, std::function<void(QObject*)> procedure) {
  if (TTypingTimeoutTimer* timer = Of(component)) {
    timer->stop();
    return;
  }
  // Parented to the component, so the timer goes with the editor.
  auto* timer = new TTypingTimeoutTimer(component);
  timer->FExecuteProcedure = std::move(procedure);
}

void TTypingTimeoutTimer::Start(QObject* component) {
  // start() on a running timer restarts the interval, so each key pushes the report back; a
  // component without a timer, such as a number field or check box, is ignored.
  if (TTypingTimeoutTimer* timer = Of(component)) timer->start();
}

void TTypingTimeoutTimer::Stop(QObject* component) {
  if (TTypingTimeoutTimer* timer = Of(component)) timer->stop();
}

TKyFilterCriterionRow::TKyFilterCriterionRow(QWidget* owner, const String& fieldName, const String& displayName,
                                             const Variant& valueLo, const Variant& valueHi,
                                             TKyGenericDataType dataType, TKyComparisonOperator op, int labelWidth)
    : QFrame(owner),
      FFieldName(fieldName),
      FDisplayName(displayName),
      FDataType(dataType),
      InitialValueLo(valueLo),
      InitialValueHi(valueHi) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  Btn_Close = new QToolButton(this);
  Btn_Close->setAutoRaise(true);
  Btn_Close->setFixedWidth(19);
  Btn_Close->setToolTip(QStringLiteral("Odstrani filter"));
  // The symbol font's cross when the system has it, else a plain X.
  if (QFontDatabase::families().contains(QStringLiteral("Marlett"))) {
    Btn_Close->setFont(QFont(QStringLiteral("Marlett"), 10));
    Btn_Close->setText(QStringLiteral("r"));
  } else {
    Btn_Close->setText(QStringLiteral("X"));
  }
  connect(Btn_Close, &QToolButton::clicked, this, [this] { CloseClick(); });
  layout->addWidget(Btn_Close);
  Lab_DisplayName = new QLabel(ToQString(displayName) + QLatin1Char(':'), this);
  // At least 1 pixel, even for a zero width.
  Lab_DisplayName->setFixedWidth(std::max(1, labelWidth));
  layout->addWidget(Lab_DisplayName);
  Cb_ComparisonOperator = new QComboBox(this);
  Cb_ComparisonOperator->setFixedWidth(80);
  const std::vector<TKyComparisonOperator> ops = OperatorsOf(dataType);
  int selected = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    // The operator is kept as item data and Operator reads it back from there, so the order of the
    // list does not matter.
    Cb_ComparisonOperator->addItem(QString::fromUtf16(KyFilterTexts::OperatorCaptions[ops[i]]), int(ops[i]));
    // An op the type does not offer leaves index 0, which is coEquals for every known type.
    if (ops[i] == op) selected = int(i);
  }
  // Set before the signal is connected, so construction reports nothing.
  if (!ops.empty()) Cb_ComparisonOperator->setCurrentIndex(selected);
  connect(Cb_ComparisonOperator, &QComboBox::currentIndexChanged, this, [this] { ComparisonOperatorChange(); });
  layout->addWidget(Cb_ComparisonOperator);
  layout->addStretch(1);
  TKyComparisonOperator chosen = coEquals;
  // Two editors for a range, otherwise one.
  ToggleValueCount(Operator(chosen) && chosen == coBetween ? fvcRange : fvcSingle);
  // The starting criterion counts as already reported, so leaving an untouched editor sends
  // nothing.
  FToldCriterion = ToStorageString();
  // Until here ComparisonOperatorChange ignores changes.
  Loading = false;
}

bool TKyFilterCriterionRow::Operator(TKyComparisonOperator& op) const {
  if (Cb_ComparisonOperator->currentIndex() < 0) return false;
  op = TKyComparisonOperator(Cb_ComparisonOperator->currentData().toInt());
  return true;
}

QWidget* TKyFilterCriterionRow::MakeEditor(const Variant& initial) {
  QWidget* editor = nullptr;
  // Empty and Null both leave the editor blank: unchecked, with no text, or at the no-date.
  const bool none = initial.IsEmpty() || initial.IsNull();
  switch (FDataType) {
    case gdtBoolean: {
      auto* box = new QCheckBox(this);
      box->setChecked(!none && initial.AsBoolean());
      connect(box, &QCheckBox::toggled, this, [this, box] { FilterValueChanged(box); });
      editor = box;
      break;
    }
    case gdtInteger:
    case gdtFloat: {
      auto* edit = new QLineEdit(this);
      auto* validator = new QDoubleValidator(edit);
      // C locale: the decimal point is always '.', the same one EditorValue parses.
      validator->setLocale(QLocale::c());
      if (FDataType == gdtInteger) validator->setDecimals(0);
      edit->setValidator(validator);
      edit->setAlignment(Qt::AlignRight);
      if (!none) edit->setText(ToQString(VarToStr(initial)));
      connect(edit, &QLineEdit::editingFinished, this, [this, edit] { FilterValueChanged(edit); });
      editor = edit;
      break;
    }
    case gdtDateTime: {
      auto* edit = new QDateEdit(this);
      edit->setMinimumDate(cNoDate);
      edit->setSpecialValueText(QStringLiteral(" "));
      edit->setCalendarPopup(true);
      // Days counted from 1899-12-30, the date-time's day zero; the time of day is dropped, e.g.
      // 2.75 gives 1900-01-01.
      edit->setDate(none ? cNoDate : QDate(1899, 12, 30).addDays(qint64(std::floor(initial.AsDouble()))));
      // Date and text editors report after a typing pause or on Enter, not on each change.
      TTypingTimeoutTimer::AddTimer(edit, [this](QObject* sender) { FilterValueChanged(sender); });
      // Every date change restarts the pause, including a pick in the calendar.
      connect(edit, &QDateEdit::dateChanged, this, [edit] { TTypingTimeoutTimer::Start(edit); });
      edit->installEventFilter(this);
      editor = edit;
      break;
    }
    case gdtString: {
      auto* edit = new QLineEdit(this);
      // The stored pattern's wildcards are not the user's text.
      if (!none) edit->setText(ToQString(VarToStr(initial)).remove(QLatin1Char('%')));
      TTypingTimeoutTimer::AddTimer(edit, [this](QObject* sender) { FilterValueChanged(sender); });
      // Key presses go to eventFilter, which restarts the pause or reports at once on Enter.
      edit->installEventFilter(this);
      editor = edit;
      break;
    }
    default:
      // No editor: the row has only the close button, the caption and an empty operator list.
      return nullptr;
  }
  editor->setFixedWidth(cEditorWidth);
  return editor;
}

void TKyFilterCriterionRow::ToggleValueCount(TKyFilterValueCount count) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Slot 0 is made only once, right after the operator list.
  if (!FEditors[0]) {
    FEditors[0] = MakeEditor(InitialValueLo);
    if (FEditors[0]) row->insertWidget(row->indexOf(Cb_ComparisonOperator) + 1, FEditors[0]);
  }
  if (count == fvcRange && !FEditors[1] && FEditors[0]) {
    FEditors[1] = MakeEditor(InitialValueHi);
    // The high bound goes directly after the low one.
    if (FEditors[1]) row->insertWidget(row->indexOf(FEditors[0]) + 1, FEditors[1]);
  } else if (count == fvcSingle && FEditors[1]) {
    // The QPointer becomes null when the widget is deleted, so switching back to a range makes a
    // fresh editor from InitialValueHi.
    delete FEditors[1].data();
  }
  FValueCount = count;
}

bool TKyFilterCriterionRow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter reports at once and is consumed, so the editor does not receive it.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      TTypingTimeoutTimer::Stop(watched);
      FilterValueChanged(watched);
      return true;
    }
    // Any other key restarts the pause, and the key still reaches the editor.
    TTypingTimeoutTimer::Start(watched);
  }
  return QFrame::eventFilter(watched, event);
}

void TKyFilterCriterionRow::FilterValueChanged(QObject* sender) {
  // Cancels a pending timeout so the pause does not call in a second time.
  TTypingTimeoutTimer::Stop(sender);
  // A number's editor ends its editing whenever it loses the focus (a click
  // on the list): with the criterion as it stands the statement is sent
  // already.
  String criterion = ToStorageString();
  if (criterion == FToldCriterion) return;
  FToldCriterion = std::move(criterion);
  if (OnFilterChanged) OnFilterChanged(sender, fctValue);
}

void TKyFilterCriterionRow::ComparisonOperatorChange() {
  // Always reports, even if the storage string is unchanged; the new string becomes the reported
  // one, so an editor's next finish stays silent unless its value changes.
  if (Loading) return;
  TKyComparisonOperator op = coEquals;
  if (Operator(op)) ToggleValueCount(op == coBetween ? fvcRange : fvcSingle);
  FToldCriterion = ToStorageString();
  if (OnFilterChanged) OnFilterChanged(this, fctComparison);
}

void TKyFilterCriterionRow::CloseClick() {
  // Not inside the row's own click: the zone removes it afterwards.
  if (auto* zone = qobject_cast<TKyGroupBox*>(parentWidget())) zone->PostRemoval(this);
}

Variant TKyFilterCriterionRow::EditorValue(int slot) const {
  QWidget* editor = FEditors[slot];
  // An editor that was deleted or never made reads as Null.
  if (!editor) return Variant::Null();
  switch (FDataType) {
    case gdtBoolean:
      return Variant(static_cast<QCheckBox*>(editor)->isChecked());
    case gdtInteger:
    case gdtFloat: {
      const QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
      // Blank text reads as Null.
      if (text.isEmpty()) return Variant::Null();
      const double value = QLocale::c().toDouble(text);
      // Integers drop the fraction toward zero, e.g. "-3.9" gives -3.
      return FDataType == gdtInteger ? Variant(Int64(std::trunc(value))) : Variant(value);
    }
    case gdtDateTime: {
      const QDate date = static_cast<QDateEdit*>(editor)->date();
      // The no-date reads as Null, not as a date.
      if (date == cNoDate) return Variant::Null();
      return Variant::FromDateTime(double(QDate(1899, 12, 30).daysTo(date)));
    }
    case gdtString:
      // Text is returned as typed, without the pattern's wildcards, and may be empty.
      return Variant(FromQString(static_cast<QLineEdit*>(editor)->text()));
    default:
      return Variant::Null();
  }
}

String TKyFilterCriterionRow::ToStorageString() const {
  TKyFilterCriterion criterion;
  // No operator gives an empty string, and callers skip empty strings.
  if (!Operator(criterion.Operator)) return {};
  criterion.FieldName = FFieldName;
  criterion.DataType = FDataType;
  criterion.Low = EditorValue(0);
  // The high bound is read only while two editors exist.
  if (FValueCount == fvcRange) criterion.High = EditorValue(1);
  return criterion.ToStorageString();
}

bool TKyFilterCriterionRow::AddToGridFilter(const TcxGridDataBinding& binding, TcxDataFilterCriteria& filter) const {
  TKyComparisonOperator op = coEquals;
  if (!Operator(op)) return false;
  // The string editor's text as the stored criterion has it.
  auto value = [this, op](int slot) {
    const Variant v = EditorValue(slot);
    // Strings are turned into the operator's pattern through KyFilterPattern; other types pass
    // through as read.
    return FDataType == gdtString ? Variant(KyFilterPattern(v.AsString(), op)) : v;
  };
  const String& field = binding.FieldName();
  switch (op) {
    case coEquals:
    case coDiffers:
    case coGTOrEquals:
    case coLTOrEquals: {
      const Variant v = value(0);
      if (v.IsNull() && (op == coGTOrEquals || op == coLTOrEquals)) break;
      const TcxFilterOperatorKind kinds[] = {foEqual, foNotEqual, foGreaterEqual, foLessEqual};
      // Maps the operators, in case order, onto the kinds: for example coDiffers gives index 1,
      // which is foNotEqual.
      const int index = op == coEquals ? 0 : op == coDiffers ? 1 : op == coGTOrEquals ? 2 : 3;
      filter.AddItem(field, kinds[index], v);
      break;
    }
    case coContains:
    case coStarts:
    case coEnds:
      filter.AddItem(field, foLike, value(0));
      break;
    case coBetween: {
      Variant low = value(0), high = FValueCount == fvcRange ? value(1) : Variant::Null();
      if (FDataType == gdtDateTime) {
        // An empty date bound widens to the year 1 or the year 2900, so a half-filled range still
        // makes a between.
        if (low.IsNull()) low = Variant::FromDateTime(EncodeDate(1, 1, 1));
        if (high.IsNull()) high = Variant::FromDateTime(EncodeDate(2900, 12, 31));
      } else {
        // Other types get the 32-bit integer limits, e.g. a range with only a high bound of 10
        // becomes -2147483648..10.
        if (low.IsNull()) low = Variant(Int64(-2147483648LL));
        if (high.IsNull()) high = Variant(Int64(2147483647));
      }
      filter.AddItem(field, foBetween, Variant::ArrayOf({low, high}));
      break;
    }
  }
  return false;
}

// The hint is a child of the box but is not in its layout; resizeEvent places it.
TKyGroupBox::TKyGroupBox(QWidget* parent) : QGroupBox(parent), FDragHint(new QLabel(QString::fromUtf16(SDragHint), this)) {
  setAcceptDrops(true);
  // The hint lies inside the empty zone, where the cells are to be dropped,
  // rather than as a title over a frame with nothing in it.
  FDragHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Mouse events pass through the hint, so the box itself receives drags and clicks.
  FDragHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette hintPalette = FDragHint->palette();
  hintPalette.setColor(QPalette::WindowText, hintPalette.color(QPalette::PlaceholderText));
  FDragHint->setPalette(hintPalette);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The trailing stretch keeps rows at the top; rows are inserted before it.
  layout->addStretch(1);
}

int TKyGroupBox::RowHeight() const {
  const int points = std::max(1, font().pointSize());
  // Points are turned into pixels (4/3) plus fixed padding: 9 pt gives 12 + 17 = 29.
  return points * 4 / 3 + 17;
}

void TKyGroupBox::AddFilterCriterion(const String& fieldName, const String& displayName, const Variant& valueLo,
                                     const Variant& valueHi, TKyGenericDataType dataType, TKyComparisonOperator op) {
  // Every row gets the same label width, so the operator lists line up.
  auto* row = new TKyFilterCriterionRow(this, fieldName, displayName, valueLo, valueHi, dataType, op, MaxLabelWidth);
  row->OnFilterChanged = [this](QObject* sender, TKyFilterChangeType type) {
    if (OnFilterChanged) OnFilterChanged(sender, type);
  };
  FFilterCriteria.push_back(row);
  FDragHint->hide();
  row->setFixedHeight(RowHeight());
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->setContentsMargins(8, 0, 8, 0);
  // Inserted before the stretch, so rows keep the order in which they were added.
  box->insertWidget(box->count() - 1, row);
  box->setSpacing(8);
  AdjustParentHeight();
  if (OnFilterChanged) OnFilterChanged(row, fctStructure);
}

void TKyGroupBox::AdjustParentHeight() {
  const int count = GetFilterCriteriaCount();
  // Each row takes its height plus 8 of spacing: 3 rows of 29 give 111 for the zone and, with the
  // default margins, 119 for the parent; an empty zone gives 35 and 43.
  const int height = count ? (RowHeight() + 8) * count + ZoneVerticalMargins : 35 + ZoneVerticalMargins;
  setMinimumHeight(count ? (RowHeight() + 8) * count : 35);
  if (parentWidget()) parentWidget()->setFixedHeight(height);
}

void TKyGroupBox::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  // Inset 8 px on each side, the same as the rows' margins.
  FDragHint->setGeometry(rect().adjusted(8, 0, -8, 0));
}

void TKyGroupBox::PostRemoval(TKyFilterCriterionRow* row) {
  // The call carries watched pointers: a row or zone gone by then is
  // removed by nobody.
  QMetaObject::invokeMethod(
      this,
      [zone = QPointer<TKyGroupBox>(this), watched = QPointer<TKyFilterCriterionRow>(row)] {
        if (zone && watched) zone->RemoveCriterion(zone->IndexOfFilterCriterion(watched));
      },
      Qt::QueuedConnection);
}

void TKyGroupBox::RemoveCriterion(int index) {
  if (index < 0 || index >= GetFilterCriteriaCount()) return;
  TKyFilterCriterionRow* row = FFilterCriteria[size_t(index)];
  // The row leaves the list before the report, so the handler sees the new count; the row is still
  // alive when reported and is deleted last.
  FFilterCriteria.erase(FFilterCriteria.begin() + index);
  row->hide();
  layout()->removeWidget(row);
  row->setParent(nullptr);
  AdjustParentHeight();
  if (FFilterCriteria.empty()) FDragHint->show();
  if (OnFilterChanged) OnFilterChanged(row, fctStructure);
  delete row;
}

void TKyGroupBox::ClearCriterions() {
  // Removes from the end so each index stays valid; every removal reports on its own.
  for (int i = GetFilterCriteriaCount() - 1; i >= 0; --i) RemoveCriterion(i);
}

int TKyGroupBox::IndexOfFilterCriterion(const TKyFilterCriterionRow* row) const {
  for (size_t i = 0; i < FFilterCriteria.size(); ++i)
    if (FFilterCriteria[i] == row) return int(i);
  return -1;
}

TKyFilterCriterionRow* TKyGroupBox::GetFilterCriterion(int index) const {
  return index >= 0 && index < GetFilterCriteriaCount() ? FFilterCriteria[size_t(index)] : nullptr;
}

void TKyGroupBox::dragEnterEvent(QDragEnterEvent* event) {
  // Only grid cells are accepted; any other drag is refused.
  if (event->mimeData()->hasFormat(QString::fromLatin1(cGridCellMimeType))) event->acceptProposedAction();
}

void TKyGroupBox::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(cGridCellMimeType))) event->acceptProposedAction();
}

void TKyGroupBox::dropEvent(QDropEvent* event) {
  // Only a grid of this process that still lives is handed on.
  TKyGrid* grid = KyFindGridByToken(event->mimeData()->data(QString::fromLatin1(cGridCellMimeType)));
  // Accepted even when no live grid is found, so the drag ends here.
  event->acceptProposedAction();
  if (grid && OnHandleDrop) OnHandleDrop(grid);
}
