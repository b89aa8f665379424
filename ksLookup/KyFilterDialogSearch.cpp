// The filter dialog's search field and its date search: choosing a search
// field re-sorts and re-searches the list by it; a date field gets a
// calendar button and a hint on the partial date forms the search reads.
//
// What is ours rather than the platform's here: the calendar is a
// TDatePopupEdit (a month calendar in a popup) laid behind the search line,
// so the line stays in view while the calendar drops from its right edge; a
// chosen day goes into the line in the short date format, which the date
// search reads as that whole day. The hint is a tooltip-coloured window
// below the line while the dialog holds the mouse; the first press
// anywhere hides it and is handed on to the control under the pointer, so
// the press still does what the user meant. Escape while the hint shows
// only hides it and does not close the dialog.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "platform/gui/DatePopupEdit.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsDateFieldType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// The edit style's focused colour (hex DAEEEF as the platform writes it).
const QColor cFilterDialogFocusedColor(0xEF, 0xEE, 0xDA);

}  // namespace

bool TKyFilterDialogForm::IsDateSearchField() const {
  // The type the result's field has: while a background fetch has not
  // brought the fields yet, the field is not known (asking the provider
  // would run the search a second time to have them).
  const int index = Cb_SearchFields->currentIndex();
  if (index < 0) return false;
  const TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  const TField* field =
      grid->BoundField(grid->GetColumnIndexByFieldName(FFilter->DataSource.Columns.GetFieldNameByIndex(index)));
  return field && IsDateFieldType(field->DataType());
}

void TKyFilterDialogForm::SearchFieldChanged() {
  const int index = Cb_SearchFields->currentIndex();
  if (index < 0 || Loading) {
    HideDateSearchHint();
    return;
  }
  const String field = FFilter->DataSource.Columns.GetFieldNameByIndex(index);
  if (!SameText(field, u"acKey") && !SameText(field, u"acKeyView")) Lcb_SearchPattern->KeyOrder = dsdAscending;
  FFilter->DataSource.SearchFields = field;
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  grid->SortColumns().Clear();
  FFilter->OrderBy.Clear();
  FFilter->OrderBy.AddField(field, dsdAscending, 4);
  grid->SortColumns().Add(index, field, dsdAscending);
  grid->horizontalHeader()->viewport()->update();
  Lcb_SearchPattern->Lookup().UpdateCustomDataSourceInplace(field);
  try {
    Lcb_SearchPattern->PerformLookup(smFullTextSearch, -1);
  } catch (const std::exception&) {
    // The grid keeps what it has.
  }
  if (IsDateSearchField()) {
    if (Lcb_SearchPattern->GetButtonIndex(cTagDateSearchButton) < 0)
      Lcb_SearchPattern->AddTaggedButton(bkDown, cTagDateSearchButton);
    ShowDateSearchHint();
  } else {
    HideDateSearchHint();
    Lcb_SearchPattern->DeleteTaggedButton(cTagDateSearchButton);
  }
  if (Cb_SearchFields->hasFocus()) Lcb_SearchPattern->InnerEdit()->setFocus();
}

void TKyFilterDialogForm::LayDateSearchOverPattern() {
  Dat_SearchPattern->setGeometry(Lcb_SearchPattern->geometry());
}

void TKyFilterDialogForm::DateSearchButtonClick() {
  TDatePopupEdit* date = Dat_SearchPattern;
  if (!date->OnDateChanged) {
    date->PopupAlignment = taRightJustify;
    date->InnerEdit()->setAlignment(Qt::AlignRight);
    date->InnerEdit()->setFocusPolicy(Qt::ClickFocus);
    date->OnPopup = [this](TDatePopupEdit*) {
      QPalette palette = Lcb_SearchPattern->palette();
      palette.setColor(QPalette::Base, cFilterDialogFocusedColor);
      Lcb_SearchPattern->setPalette(palette);
    };
    date->OnCloseUp = [this](TPopupEdit*, TcxEditCloseUpReason) {
      Lcb_SearchPattern->setPalette(QPalette());
      Lcb_SearchPattern->InnerEdit()->setFocus();
      Dat_SearchPattern->hide();
    };
    date->OnDateChanged = [this](TDatePopupEdit* sender) {
      Lcb_SearchPattern->SetText(sender->Text());
      Lcb_SearchPattern->InnerEdit()->selectAll();
      try {
        Lcb_SearchPattern->PerformLookup(smFullTextSearch, -1);
      } catch (const std::exception&) {
        // The grid keeps what it has.
      }
    };
  }
  LayDateSearchOverPattern();
  date->lower();
  date->show();
  date->DropDown();
}

void TKyFilterDialogForm::ShowDateSearchHint() {
  if (!HintWnd) {
    auto* hint = new QLabel(ToQString(String(SDateSearchHint)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this,
                            Qt::ToolTip);
    hint->setObjectName(QStringLiteral("DateSearchHint"));
    hint->setWordWrap(true);
    hint->setMargin(4);
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::Box);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    hint->setPalette(palette);
    HintWnd = hint;
  }
  // A dialog not yet shown places and shows the hint when it shows.
  if (!isVisible()) return;
  const int width = std::max(Lcb_SearchPattern->width(), 250);
  auto* hint = static_cast<QLabel*>(HintWnd.data());
  hint->resize(width, hint->heightForWidth(width));
  hint->move(Lcb_SearchPattern->mapToGlobal(QPoint(0, Lcb_SearchPattern->height())));
  hint->show();
  grabMouse();
}

void TKyFilterDialogForm::HideDateSearchHint() {
  if (QWidget::mouseGrabber() == this) releaseMouse();
  delete HintWnd.data();
}

void TKyFilterDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (HintWnd) ShowDateSearchHint();
}

void TKyFilterDialogForm::hideEvent(QHideEvent* event) {
  // A dialog closed while the hint shows does not keep the mouse.
  HideDateSearchHint();
  QDialog::hideEvent(event);
}

void TKyFilterDialogForm::mousePressEvent(QMouseEvent* event) {
  const bool captured = QWidget::mouseGrabber() == this;
  HideDateSearchHint();
  const Qt::MouseButton button = event->button();
  const bool handedOn = button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
  if (captured && handedOn) {
    // The capture took the press from the control under the pointer: it
    // gets the press now, and the release follows it there.
    const QPoint global = event->globalPosition().toPoint();
    if (QWidget* target = childAt(mapFromGlobal(global))) {
      QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, button, event->buttons(),
                        event->modifiers());
      QApplication::sendEvent(target, &press);
      return;
    }
  }
  QDialog::mousePressEvent(event);
}

bool TKyFilterDialogForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Lcb_SearchPattern->InnerEdit()) {
    if (event->type() == QEvent::FocusOut) HideDateSearchHint();
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && HintWnd) {
      HideDateSearchHint();
      return true;
    }
  } else if (watched == Lcb_SearchPattern && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    if (!Dat_SearchPattern->isHidden()) LayDateSearchOverPattern();
  }
  return QDialog::eventFilter(watched, event);
}
