// A date edit: a popup edit whose popup is a month calendar. Its text is
// the date in the short date format of the format settings, as the date
// texts the rest of the system reads (StrToDate) are written. A day
// clicked in the calendar, or Enter on the day the keys moved to, becomes
// the date and closes the popup (crEnter); Escape, Tab and a click
// elsewhere close it and keep the date.
#pragma once

#include <QDate>
#include <functional>

#include "platform/gui/PopupEdit.h"

class QCalendarWidget;

class TDatePopupEdit : public TPopupEdit {
  Q_OBJECT

 public:
  explicit TDatePopupEdit(QWidget* parent = nullptr);

  QCalendarWidget* Calendar() const { return FCalendar; }
  // The date; a null date for none (empty text).
  QDate Date() const { return FDate; }
  // Sets the date and its text without firing OnDateChanged.
  void SetDate(const QDate& date);

  // A date chosen in the calendar (the same day again counts too: it is
  // the user's choice).
  std::function<void(TDatePopupEdit*)> OnDateChanged;
  // Before the calendar shows.
  std::function<void(TDatePopupEdit*)> OnPopup;

 protected:
  void DoInitPopup() override;
  QSize PopupSize() const override;
  void DoCloseUp(TcxEditCloseUpReason reason) override;

 private:
  QCalendarWidget* FCalendar;
  QDate FDate;
};
