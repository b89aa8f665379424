/*
 * Builds and feeds the grid's in-place editors and paints its cells. createEditor picks an editor
 * from the column's properties or the field's type, tags it with its cell, and watches its parts
 * so that a key brings the cell into view. setEditorData records the editor's starting text, and
 * setModelData writes only when that text has changed, showing any refused value. paint lets
 * OnCustomDrawCell recolour each cell and then frames the current one.
 */
#include "platform/gui/GridCellEditors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/db/Field.h"
#include "platform/gui/DatePopupEdit.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/FloatTextExact.h"

namespace {

// None marks a field with no text editor; a boolean cell toggles through editorEvent instead.
enum class EditorKind { Text, Integer, Number, Date, None };

// Every whole-number type gets the integer editor and every real or BCD type the number editor;
// any type not listed edits as plain text.
EditorKind KindOf(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
      return EditorKind::Integer;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      return EditorKind::Number;
    case ftDate: return EditorKind::Date;
    case ftBoolean: return EditorKind::None;
    default: return EditorKind::Text;
  }
}

// Number texts as the format settings write them: digits, sign, the
// separators and an exponent.
QValidator* NumberValidator(EditorKind kind, QObject* parent) {
  // Both separators are escaped, since either may be a regex metacharacter such as '.'.
  const QString sep = QRegularExpression::escape(QString(QChar(FormatSettings.DecimalSeparator)));
  const QString thousands = QRegularExpression::escape(QString(QChar(FormatSettings.ThousandSeparator)));
  // With ',' as decimal and '.' as thousands separator, "-1.234,5e3" fits the number pattern while
  // "1,5" is refused by the integer one; an empty text fits both.
  const QString pattern = kind == EditorKind::Integer
                              ? QStringLiteral("[-+]?[0-9%1]*").arg(thousands)
                              : QStringLiteral("[-+]?[0-9%1]*(%2[0-9]*)?([eE][-+]?[0-9]*)?").arg(thousands, sep);
  return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// Length of the run of one letter starting at index at, with case ignored: "YYyy" gives 4.
size_t RunLength(const String& text, size_t at) {
  size_t end = at;
  const char16_t c = static_cast<char16_t>(std::tolower(text[at]));
  while (end < text.size() && std::tolower(text[end]) == c) ++end;
  return end - at;
}

// Compares with case ignored against what, which must be written in lower case.
bool StartsWithText(const String& text, size_t at, std::u16string_view what) {
  if (text.size() - at < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    if (std::tolower(text[at + i]) != what[i]) return false;
  }
  return true;
}

// The text an editor started with; leaving an editor whose text is still
// that writes nothing, so passing through a cell never changes its value.
constexpr char OriginalTextProperty[] = "originalText";
// The cell an editor edits, kept on the editor itself.
constexpr char EditedCellProperty[] = "editedCell";

// A key that only changes what the next key means acts on nothing.
bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Super_L:
    case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
      return true;
    default:
      return false;
  }
}

// The text a popup edit's value is written to its field through; a real
// with every digit that makes it.
QString EditingValueText(const TPopupEdit& edit) {
  // This text is both what setModelData writes and what it compares with the starting text.
  const Variant value = edit.EditingValue();
  return ToQString(value.VarType() == varDouble ? FloatToStrExact(value.AsDouble()) : VarToStr(value));
}

// The date edit is tested first: it is also a TPopupEdit, but its shown text is what the date cell
// writes. Any other widget yields an empty text.
QString EditorText(QWidget* editor) {
  if (auto* edit = qobject_cast<TDatePopupEdit*>(editor)) return edit->Text();
  if (auto* edit = qobject_cast<TPopupEdit*>(editor)) return EditingValueText(*edit);
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit->text();
  return {};
}

// The day count of TDateTime starts on 30 December 1899.
QDate DateOfValue(const Variant& value) {
  // A null or empty value gives a null date, shown as empty text; floor drops the time of day, so
  // 1.75 becomes 31 December 1899.
  if (value.IsNull() || value.IsEmpty()) return {};
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value.AsDateTime())));
}

// Qt's literal quoting: "it's" becomes "'it''s'".
QString QtQuoted(QStringView literal) {
  QString quoted = literal.toString();
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace

// Walks the pattern once and turns each run of one letter into Qt's code. With '.' as the date
// separator and ':' as the time separator, "dd/mm/yyyy hh:nn" becomes "dd'.'MM'.'yyyy HH':'mm":
// the separators come quoted from the settings, "mm" after the days means months, and "nn" means
// minutes.
QString QtDateTimeFormat(const String& format) {
  const String lower = [&] {
    String l = format;
    for (char16_t& c : l) c = static_cast<char16_t>(std::tolower(c));
    return l;
  }();
  // One am/pm marker anywhere in the pattern switches every hour code to Qt's 12-hour h.
  const bool twelveHours = lower.find(u"am/pm") != String::npos || lower.find(u"a/p") != String::npos;
  QString out;
  bool afterHour = false;  // an "m" right after hours means minutes
  for (size_t i = 0; i < format.size();) {
    const char16_t c = static_cast<char16_t>(std::tolower(format[i]));
    // A quoted part is copied as a Qt literal; an unclosed quote runs to the end of the pattern
    // and ends the walk.
    if (c == u'\'' || c == u'"') {
      const size_t close = format.find(format[i], i + 1);
      const size_t end = close == String::npos ? format.size() : close;
      out += QtQuoted(QStringView(format).mid(static_cast<qsizetype>(i + 1), static_cast<qsizetype>(end - i - 1)));
      i = end + 1;
      continue;
    }
    if (StartsWithText(format, i, u"am/pm") || StartsWithText(format, i, u"a/p")) {
      out += QStringLiteral("AP");
      // "a/p" has '/' as its second character and is 3 long; "am/pm" is 5 long.
      i += format[i + 1] == u'/' ? 3 : 5;
      continue;
    }
    // A letter is taken together with its whole run; any other character is taken alone.
    const size_t n = std::tolower(format[i]) >= u'a' && std::tolower(format[i]) <= u'z' ? RunLength(format, i) : 1;
    switch (c) {
      case u'd': out += QString(static_cast<qsizetype>(std::min<size_t>(n, 4)), u'd'); break;
      case u'm':
        // An m of one or two letters right after an hour means minutes ("h:mm" gives "H':'mm");
        // otherwise it means months, up to MMMM.
        out += QString(static_cast<qsizetype>(std::min<size_t>(n, 4)), afterHour && n <= 2 ? u'm' : u'M');
        break;
      case u'n': out += QString(static_cast<qsizetype>(std::min<size_t>(n, 2)), u'm'); break;
      // Any year run longer than two letters becomes the four-digit year, so "yyy" gives "yyyy".
      case u'y': out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
      case u'h': out += QString(static_cast<qsizetype>(std::min<size_t>(n, 2)), twelveHours ? u'h' : u'H'); break;
      case u's': out += QString(static_cast<qsizetype>(std::min<size_t>(n, 2)), u's'); break;
      case u'z': out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
      case u'/': out += QtQuoted(QString(QChar(FormatSettings.DateSeparator))); break;
      case u':': out += QtQuoted(QString(QChar(FormatSettings.TimeSeparator))); break;
      default:
        // Letters with no meaning here are quoted, so Qt reads them as text and not as codes of
        // its own.
        if (c >= u'a' && c <= u'z') {
          out += QtQuoted(QStringView(format).mid(static_cast<qsizetype>(i), static_cast<qsizetype>(n)));
        } else {
          out += QChar(format[i]);
        }
    }
    // Separators and literals leave afterHour as it is, so the m in "hh:mm" still sees the hour.
    if (c == u'h') afterHour = true;
    if (c == u'd' || c == u'y' || c == u'm' || c == u'n' || c == u's') afterHour = false;
    i += n;
  }
  return out;
}

TcxGridCellDelegate::TcxGridCellDelegate(TcxGridDBTableView* view) : QStyledItemDelegate(view), FView(view) {}

// Null for a column outside the view, or for one whose Properties holds none; a null result means
// the plain editors and the model's own text are used.
TcxCustomEditProperties* TcxGridCellDelegate::ColumnProperties(int column) const {
  return column >= 0 && column < FView->ColumnCount() ? FView->Columns(column)->Properties().get() : nullptr;
}

// Every key but Escape writes the editor's value before closing; Escape closes with
// RevertModelCache and writes nothing.
void TcxGridCellDelegate::InPlaceExit(TPopupEdit* editor, TcxInPlaceExit exit) {
  // The same ends as the grid's own editors have for these keys.
  if (exit != ieEscape) emit commitData(editor);
  switch (exit) {
    case ieEnter: emit closeEditor(editor, SubmitModelCache); break;
    case ieTab: emit closeEditor(editor, EditNextItem); break;
    case ieBacktab: emit closeEditor(editor, EditPreviousItem); break;
    case ieEscape: emit closeEditor(editor, RevertModelCache); break;
  }
}

void TcxGridCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (ColumnProperties(index.column()) == nullptr) return;
  // The data controller's display text replaces the model's text for this column.
  option->text = FView->DataController()->CellDisplayText(index.row(), index.column());
}

QWidget* TcxGridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  QWidget* editor = CreateCellEditor(parent, option, index);
  if (editor == nullptr) return nullptr;
  // The wheel or the scroll bar can take the cell off screen while its
  // editor is open; the editor's keys go to whichever of its parts has the
  // focus (a popup edit's inner line), so each part shows the cell first.
  editor->setProperty(EditedCellProperty, QVariant::fromValue(QPersistentModelIndex(index)));
  auto* self = const_cast<TcxGridCellDelegate*>(this);
  // Only the editor's children are watched here; the editor itself carries the cell, which the
  // filter finds by climbing up from the part.
  for (QWidget* part : editor->findChildren<QWidget*>()) part->installEventFilter(self);
  return editor;
}

bool TcxGridCellDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A modifier key alone scrolls nothing. The walk climbs to the first widget that carries a cell;
  // the persistent index follows its row when rows move and turns invalid once the row is removed,
  // and then nothing scrolls.
  if (event->type() == QEvent::KeyPress && !IsModifierKey(static_cast<QKeyEvent*>(event)->key())) {
    for (auto* part = qobject_cast<QWidget*>(watched); part != nullptr; part = part->parentWidget()) {
      const QVariant cell = part->property(EditedCellProperty);
      if (!cell.isValid()) continue;
      const QModelIndex index = cell.value<QPersistentModelIndex>();
      if (index.isValid()) FView->Site()->scrollTo(index);
      break;
    }
  }
  // The grid's own ending keys (Tab, Return, Escape) belong to the editor
  // itself, which the table widget knows; its parts end it their own way.
  if (!watched->property(EditedCellProperty).isValid()) return false;
  return QStyledItemDelegate::eventFilter(watched, event);
}

QWidget* TcxGridCellDelegate::CreateCellEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
  TField* field = FView->DataController()->ColumnField(index.column());
  if (field == nullptr) return nullptr;
  if (TcxCustomEditProperties* properties = ColumnProperties(index.column())) {
    // The editor that the column's properties make is bound to the field and reports its ending
    // keys through InPlaceExit.
    TPopupEdit* editor = properties->CreateEditor(parent);
    editor->BoundField = field;
    auto* self = const_cast<TcxGridCellDelegate*>(this);
    editor->OnInPlaceExit = [self](TPopupEdit* sender, TcxInPlaceExit exit) { self->InPlaceExit(sender, exit); };
    return editor;
  }
  const EditorKind kind = KindOf(field->DataType());
  switch (kind) {
    case EditorKind::None:
      return nullptr;
    case EditorKind::Date: {
      // The date's text with a calendar beside it; an empty text is null.
      auto* edit = new TDatePopupEdit(parent);
      auto* self = const_cast<TcxGridCellDelegate*>(this);
      edit->OnInPlaceExit = [self](TPopupEdit* sender, TcxInPlaceExit exit) { self->InPlaceExit(sender, exit); };
      return edit;
    }
    default: {
      // Qt's default editor is reused when it is a line edit; otherwise a plain line edit is made.
      QLineEdit* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
      if (edit == nullptr) edit = new QLineEdit(parent);
      if (kind != EditorKind::Text) {
        edit->setValidator(NumberValidator(kind, edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      } else if (!field->IsBlob() && field->Size() > 0) {
        edit->setMaxLength(field->Size());
      }
      return edit;
    }
  }
}

void TcxGridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // A date edit takes a date only when it is the delegate's own; one made by column properties is
  // filled as a popup edit.
  if (auto* edit = qobject_cast<TDatePopupEdit*>(editor); edit != nullptr && ColumnProperties(index.column()) == nullptr) {
    edit->SetDate(DateOfValue(FView->DataController()->CellValue(index.row(), index.column())));
  } else if (auto* edit = qobject_cast<TPopupEdit*>(editor)) {
    edit->SetEditingValue(FView->DataController()->CellValue(index.row(), index.column()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(index.data(Qt::EditRole).toString());
  } else {
    // Other editors record no starting text, so setModelData always writes them.
    QStyledItemDelegate::setEditorData(editor, index);
    return;
  }
  // Recorded through EditorText, the same function setModelData compares with, so an untouched
  // cell writes nothing.
  editor->setProperty(OriginalTextProperty, EditorText(editor));
}

void TcxGridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  const QVariant original = editor->property(OriginalTextProperty);
  // An editor with no recorded text always writes.
  if (original.isValid() && original.toString() == EditorText(editor)) return;
  // A value the field refuses is shown, and the editor's text is dropped.
  Guarded([&] {
    if (auto* edit = qobject_cast<TDatePopupEdit*>(editor); edit != nullptr && ColumnProperties(index.column()) == nullptr) {
      model->setData(index, edit->Text(), Qt::EditRole);
    } else if (auto* edit = qobject_cast<TPopupEdit*>(editor)) {
      model->setData(index, EditingValueText(*edit), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      model->setData(index, edit->text(), Qt::EditRole);
    } else {
      QStyledItemDelegate::setModelData(editor, model, index);
    }
  });
}

bool TcxGridCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  // A check box toggled by the mouse or the space bar writes at once.
  bool handled = false;
  // Guarded keeps an exception from writing the toggled value out of Qt's frames; handled then
  // stays false.
  Guarded([&] { handled = QStyledItemDelegate::editorEvent(event, model, option, index); });
  return handled;
}

void TcxGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  PaintCell(painter, option, index);
  // The current cell of the selected row is framed, so a keyboard user sees
  // which column typing will edit.
  if (index != FView->Site()->currentIndex()) return;
  // save and restore keep the 2-pixel pen from reaching later cells; the 1-pixel inset keeps the
  // whole line, drawn centred on the rectangle, inside the cell.
  painter->save();
  QPen pen(option.palette.color(QPalette::Text), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
  painter->restore();
}

void TcxGridCellDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // Without a drawing hook the cell is painted the standard way.
  if (!FView->OnCustomDrawCell) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // A copy filled as initStyleOption fills it, so the hook's changes stay with this cell.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The hook starts from the background the cell would show: the model's brush, or else the
  // palette's Base colour.
  const QColor base = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                 : opt.palette.color(QPalette::Base);
  // The text's colour as the cell's state draws it.
  const QPalette::ColorRole textRole = opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
  TcxCanvas canvas;
  canvas.Brush.Color = FromQColor(base);
  canvas.Font.Color = FromQColor(opt.palette.color(textRole));
  canvas.Font.Bold = opt.font.bold();
  canvas.Font.Italic = opt.font.italic();
  canvas.Font.Underline = opt.font.underline();
  canvas.Font.StrikeOut = opt.font.strikeOut();
  TcxGridTableDataCellViewInfo info;
  info.RecordIndex = index.row();
  info.Item = index.column() < FView->ColumnCount() ? FView->Columns(index.column()) : nullptr;
  info.Value = FView->DataController()->CellValue(index.row(), index.column());
  bool done = false;
  FView->OnCustomDrawCell(FView, canvas, info, done);
  const QColor brush = ToQColor(canvas.Brush.Color);
  // Only a changed colour replaces the brush, so an untouched canvas leaves the style's own
  // background.
  if (brush != base) opt.backgroundBrush = brush;
  // The text colour goes back into the same role it was read from: highlighted text for a selected
  // cell.
  opt.palette.setColor(textRole, ToQColor(canvas.Font.Color));
  opt.font.setBold(canvas.Font.Bold);
  opt.font.setItalic(canvas.Font.Italic);
  opt.font.setUnderline(canvas.Font.Underline);
  opt.font.setStrikeOut(canvas.Font.StrikeOut);
  // A hook that sets done gets only its background; no text is drawn.
  if (done) {
    painter->fillRect(opt.rect, opt.backgroundBrush);
    return;
  }
  const QWidget* widget = opt.widget;
  // Drawing through the widget's style keeps its look; the application's style serves a cell with
  // no widget.
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}
