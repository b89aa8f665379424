#include "platform/gui/DatePopupEdit.h"

#include <QCalendarWidget>

#include "platform/gui/QtStrings.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The day count of TDateTime starts on 30 December 1899.
const QDate cDatePopupEpoch(1899, 12, 30);

// The calendar speaks the language of the format settings: the user's
// locale, or Slovene where none is set or it is one Qt does not know.
QLocale DatePopupCalendarLocale() {
  const QLocale user(QString::fromStdString(UserLocaleName()));
  return user.language() == QLocale::C ? QLocale(QLocale::Slovenian, QLocale::Slovenia) : user;
}

}  // namespace

TDatePopupEdit::TDatePopupEdit(QWidget* parent) : TPopupEdit(parent), FCalendar(new QCalendarWidget()) {
  FCalendar->setLocale(DatePopupCalendarLocale());
  FCalendar->setFirstDayOfWeek(Qt::Monday);
  FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FCalendar->setGridVisible(false);
  SetPopupControl(FCalendar);
  ConnectGuarded(FCalendar, &QCalendarWidget::clicked, [this] { CloseUp(crEnter); });
}

void TDatePopupEdit::SetDate(const QDate& date) {
  FDate = date;
  SetText(date.isValid() ? ToQString(DateToStr(double(cDatePopupEpoch.daysTo(date)))) : QString());
}

void TDatePopupEdit::DoInitPopup() {
  if (OnPopup) OnPopup(this);
  FCalendar->setSelectedDate(FDate.isValid() ? FDate : QDate::currentDate());
}

QSize TDatePopupEdit::PopupSize() const {
  // The calendar at its own size, never cut to the edit's width.
  const QSize hint = FCalendar->sizeHint();
  const int frame = 2 * PopupWindow()->frameWidth() + 2;
  return {hint.width() + frame, hint.height() + frame};
}

void TDatePopupEdit::DoCloseUp(TcxEditCloseUpReason reason) {
  if (reason != crEnter) return;
  SetDate(FCalendar->selectedDate());
  if (OnDateChanged) OnDateChanged(this);
}
