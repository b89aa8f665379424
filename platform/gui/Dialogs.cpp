/*
 * Routes every message box through Show, which hands the request to the installed handler or, when
 * none is set, to the Qt boxes in ShowQtMessage. The public functions only build a
 * TMessageRequest, mostly captioned with the application's name, and shape its answer.
 * TApplication catches whatever escapes an event and shows it in the same error box.
 */
#include "platform/gui/Dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "platform/gui/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/Strings.h"

namespace {

// A function-local static, so SetMessageBoxHandler and Show always reach the same handler, created
// on first use.
TMessageBoxHandler& Handler() {
  static TMessageBoxHandler handler;
  return handler;
}

std::optional<bool> ShowQtMessage(const TMessageRequest& r) {
  if (r.Kind == TMessageKind::Question) {
    const auto answer =
        QMessageBox::question(r.Parent, ToQString(r.Caption), ToQString(r.Text),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Cancel, or the box closed with Escape, is the one case with no answer.
    if (answer == QMessageBox::Cancel || answer == QMessageBox::Escape) return std::nullopt;
    return answer == QMessageBox::Yes;
  }
  if (r.Kind == TMessageKind::Confirmation) {
    // The buttons speak the language of the confirmation's texts.
    QMessageBox box(QMessageBox::Question, ToQString(r.Caption), ToQString(r.Text),
                    QMessageBox::Yes | QMessageBox::No, r.Parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.button(QMessageBox::Yes)->setText(ToQString(ResourceString(SMsgDlgYes)));
    box.button(QMessageBox::No)->setText(ToQString(ResourceString(SMsgDlgNo)));
    // Yes and No carry the resource texts; the result is true only when the box ends on Yes.
    return box.exec() == QMessageBox::Yes;
  }
  if (r.Kind == TMessageKind::Information)
    QMessageBox::information(r.Parent, ToQString(r.Caption), ToQString(r.Text));
  else
    QMessageBox::critical(r.Parent, ToQString(r.Caption), ToQString(r.Text));
  // Information and error boxes only offer OK, so they always answer true.
  return true;
}

std::optional<bool> Show(const TMessageRequest& request) {
  return Handler() ? Handler()(request) : ShowQtMessage(request);
}

}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) { Handler() = std::move(handler); }

bool MessageConfirm(QWidget* parent, const String& caption, const String& text) {
  // A handler that answers nothing counts as No.
  return Show({TMessageKind::Confirmation, parent, caption, text}).value_or(false);
}

std::optional<bool> MessageQuestion(QWidget* parent, const String& text) {
  return Show({TMessageKind::Question, parent, FromQString(QCoreApplication::applicationName()), text});
}

void ShowErrorMessage(QWidget* parent, const String& text) {
  Show({TMessageKind::Error, parent, FromQString(QCoreApplication::applicationName()), text});
}

void ShowInformationMessage(QWidget* parent, const String& text) {
  Show({TMessageKind::Information, parent, FromQString(QCoreApplication::applicationName()), text});
}

// Qt keeps override cursors on a stack and each false pops one, so every true needs its false.
void SetBusyCursor(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

String ExceptionText(std::exception_ptr error) {
  const String text = ExceptionMessage(error);
  // An exception with an empty message still gets a text in the box.
  return text.empty() ? String(u"Unknown error") : text;
}

void ShowException(std::exception_ptr error) { ShowErrorMessage(QApplication::activeWindow(), ExceptionText(error)); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    // The exception ends here; false reports the event as not handled, and the loop carries on.
    return false;
  }
}
