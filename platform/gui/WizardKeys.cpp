#include "platform/gui/WizardKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace {

// Watches the application's key presses for one form's widgets; a child of
// the form, so it goes with it.
class TAltTextFilter : public QObject {
 public:
  explicit TAltTextFilter(QWidget* form) : QObject(form), FForm(form) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != FForm) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers chord = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Ctrl+Alt is how some keyboards reach their third level: that text is
    // the user's.
    if (chord != Qt::AltModifier) return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
  }

 private:
  QWidget* FForm;
};

}  // namespace

void InstallWizardStepKeys(QWidget* form, int stepCount, std::function<void(int step)> goToStep) {
  auto go = std::make_shared<std::function<void(int)>>(std::move(goToStep));
  for (int digit = 1; digit <= std::min(stepCount, 9); ++digit) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + digit)), form);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, form, [go, digit] { (*go)(digit); });
  }
  new TAltTextFilter(form);
}
