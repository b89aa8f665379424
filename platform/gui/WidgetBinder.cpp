/*
 * Connects form widgets in both directions to a state made of getter and setter functions. Bind
 * picks a signal by the widget's kind. On a user's change it writes through the matching setter
 * and hands the binding's handler to the form's afterChange callback. Refresh walks the bindings
 * in the order bound and pushes the state's values into the widgets. It holds FUpdating up
 * meanwhile, so the signals those updates fire write nothing back. RefreshRadios refreshes radio
 * groups and rebuilds a RadioGroupBox's buttons from its items.
 */
#include "platform/gui/WidgetBinder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/gui/QtStrings.h"

namespace {

// Captions carry "&" mnemonics; a group box's title shows none.
QString Plain(const String& caption) {
  // Every "&" is dropped and the ends are trimmed, so "&Options " becomes "Options".
  QString text = ToQString(caption);
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}

bool IsRadioGroupBox(QWidget* widget) {
  // Only a group box marked by RadioGroupBox counts; a plain group box is bound for its title
  // alone.
  return qobject_cast<QGroupBox*>(widget) != nullptr && widget->property("radioGroup").toBool();
}

}  // namespace

TWidgetBinder::TWidgetBinder(QObject* parent, std::function<void(const std::function<void()>&)> afterChange)
    : QObject(parent), FAfterChange(std::move(afterChange)) {}

TWidgetBinder::~TWidgetBinder() = default;

QGroupBox* TWidgetBinder::RadioGroupBox(QWidget* parent) {
  auto* group = new QGroupBox(parent);
  group->setProperty("radioGroup", true);
  // The grid becomes the box's own layout; RefreshRadios later places the buttons it makes in it.
  new QGridLayout(group);
  return group;
}

void TWidgetBinder::Changed(TWidgetBinding& binding) { FAfterChange(binding.OnChange); }

TWidgetBinding& TWidgetBinder::Add(TBoundState state, std::function<void()> onChange) {
  // Each binding lives in its own heap object, so its address stays fixed while FBindings grows:
  // the signal lambdas hold it by reference.
  FBindings.push_back(std::make_unique<TWidgetBinding>());
  TWidgetBinding& b = *FBindings.back();
  b.State = std::move(state);
  b.OnChange = std::move(onChange);
  return b;
}

TWidgetBinding& TWidgetBinder::Bind(QWidget* widget, TBoundState state, std::function<void()> onChange) {
  TWidgetBinding& b = Add(std::move(state), std::move(onChange));
  b.Widget = widget;
  // toggled also fires when Refresh sets the check, which is why each handler first tests
  // FUpdating.
  if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
    connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::toggled, this, [this, &b](bool on) {
      if (FUpdating || !b.State.SetChecked) return;
      b.State.SetChecked(on);
      Changed(b);
    });
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // textEdited comes only from the user's typing, not from setText, unlike textChanged.
    connect(edit, &QLineEdit::textEdited, this, [this, &b](const QString& text) {
      if (FUpdating || !b.State.SetText) return;
      b.State.SetText(FromQString(text));
      Changed(b);
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // activated comes only from a user's choice; the index and that item's text each go into the
    // state where the setter is given.
    connect(combo, &QComboBox::activated, this, [this, &b, combo](int index) {
      if (FUpdating) return;
      if (b.State.SetIndex) b.State.SetIndex(index);
      if (b.State.SetText) b.State.SetText(FromQString(combo->itemText(index)));
      Changed(b);
    });
    // Typing goes into the state as it is typed; the form hears of it only
    // where the binding has a handler, so a refresh never moves the cursor
    // of the box being typed in.
    if (combo->isEditable())
      connect(combo, &QComboBox::editTextChanged, this, [this, &b](const QString& text) {
        if (FUpdating || !b.State.SetText) return;
        b.State.SetText(FromQString(text));
        // The typed text's place among the items becomes the index: with items a, b and text b it
        // is 1, with text c it is -1, and of two equal items the later one wins.
        if (b.State.SetIndex && b.State.Items) {
          const std::vector<String> items = b.State.Items();
          Integer found = -1;
          for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == FromQString(text)) found = static_cast<Integer>(i);
          b.State.SetIndex(found);
        }
        if (b.OnChange) Changed(b);
      });
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    connect(memo, &QPlainTextEdit::textChanged, this, [this, &b, memo] {
      if (FUpdating || !b.State.SetText) return;
      b.State.SetText(FromQString(memo->toPlainText()));
      if (b.OnChange) Changed(b);
    });
  } else if (IsRadioGroupBox(widget)) {
    // The group belongs to the box and starts empty; RefreshRadios fills it with buttons whose ids
    // are their item indexes.
    b.Buttons = new QButtonGroup(widget);
    connect(b.Buttons, &QButtonGroup::idClicked, this, [this, &b](int id) {
      if (FUpdating || !b.State.SetIndex) return;
      b.State.SetIndex(id);
      Changed(b);
    });
  }
  return b;
}

TWidgetBinding& TWidgetBinder::Bind(QButtonGroup* buttons, TBoundState state, std::function<void()> onChange) {
  TWidgetBinding& b = Add(std::move(state), std::move(onChange));
  b.Buttons = buttons;
  connect(buttons, &QButtonGroup::idClicked, this, [this, &b](int id) {
    if (FUpdating || !b.State.SetIndex) return;
    b.State.SetIndex(id);
    Changed(b);
  });
  return b;
}

void TWidgetBinder::Refresh() {
  // The earlier value is restored at the end, so a Refresh called inside another leaves the outer
  // one still updating.
  const bool wasUpdating = FUpdating;
  FUpdating = true;
  for (const auto& owned : FBindings) {
    TWidgetBinding& b = *owned;
    const TBoundState& s = b.State;
    QWidget* w = b.Widget;
    if (w == nullptr) {
      RefreshRadios(b);
      continue;
    }
    if (s.Enabled) w->setEnabled(s.Enabled());
    if (s.Visible) w->setVisible(s.Visible());
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (s.Caption) label->setText(ToQString(s.Caption()));
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      // An empty caption keeps the button's own text. This branch must stay ahead of the general
      // button branch, which a push button would otherwise fall into.
      if (s.Caption && !s.Caption().empty()) push->setText(ToQString(s.Caption()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (s.Caption) button->setText(ToQString(s.Caption()));
      if (s.Checked && button->isChecked() != s.Checked()) {
        // A radio button is unchecked only by checking another; the state
        // may clear all of a set, so exclusivity steps aside for that.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(s.Checked());
        button->setAutoExclusive(exclusive);
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // Text is set only when it differs, because setText moves the cursor to the end of the box.
      if (s.Text && edit->text() != ToQString(s.Text())) edit->setText(ToQString(s.Text()));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (s.Items) {
        const std::vector<String> items = s.Items();
        bool same = combo->count() == static_cast<int>(items.size());
        // The list is cleared and refilled only when the count or any item's text differs; an
        // identical list is left alone.
        for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == ToQString(items[static_cast<size_t>(i)]);
        if (!same) {
          combo->clear();
          for (const String& item : items) combo->addItem(ToQString(item));
        }
      }
      if (s.Index) {
        const Integer index = s.Index();
        // An index past the last item clears the choice: with three items, index 5 gives -1.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
      }
      if (s.Text && combo->isEditable() && combo->currentText() != ToQString(s.Text()))
        combo->setEditText(ToQString(s.Text()));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
      if (s.Text && memo->toPlainText() != ToQString(s.Text())) memo->setPlainText(ToQString(s.Text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (s.Caption) group->setTitle(Plain(s.Caption()));
      if (b.Buttons != nullptr) RefreshRadios(b);
    }
  }
  FUpdating = wasUpdating;
}

void TWidgetBinder::RefreshRadios(TWidgetBinding& b) {
  const TBoundState& s = b.State;
  if (s.Items && b.Widget != nullptr) {
    // The buttons follow the items: made anew when the captions change.
    const std::vector<String> items = s.Items();
    QList<QAbstractButton*> buttons = b.Buttons->buttons();
    bool same = buttons.size() == static_cast<int>(items.size());
    // Button i is looked up by id i, the id RefreshRadios gives in item order.
    for (int i = 0; same && i < buttons.size(); ++i)
      same = b.Buttons->button(i)->text() == ToQString(items[static_cast<size_t>(i)]);
    if (!same) {
      for (QAbstractButton* button : buttons) delete button;
      auto* grid = static_cast<QGridLayout*>(b.Widget->layout());
      const int columns = std::max<int>(1, s.Columns ? s.Columns() : 1);
      const int count = static_cast<int>(items.size());
      // Buttons fill each column from top to bottom: 5 items in 2 columns give 3 rows, with items
      // 0 to 2 in column 0 and items 3 and 4 in column 1.
      const int rowsPerColumn = (count + columns - 1) / columns;
      for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(ToQString(items[static_cast<size_t>(i)]), b.Widget);
        b.Buttons->addButton(button, i);
        grid->addWidget(button, rowsPerColumn > 0 ? i % rowsPerColumn : 0, rowsPerColumn > 0 ? i / rowsPerColumn : 0);
      }
      if (b.Trailing != nullptr && count > 0) {
        const int last = count - 1;
        auto* line = new QHBoxLayout;
        // The last button leaves its cell for a row that holds it, Trailing and a stretch, and
        // that row goes into the same cell.
        grid->removeWidget(b.Buttons->button(last));
        line->addWidget(b.Buttons->button(last));
        line->addWidget(b.Trailing);
        line->addStretch(1);
        grid->addLayout(line, last % rowsPerColumn, last / rowsPerColumn);
      }
    }
  }
  // Without an Index getter the checks stay as the user left them, and only enabling follows the
  // state.
  const Integer index = s.Index ? s.Index() : -1;
  for (QAbstractButton* button : b.Buttons->buttons()) {
    const int id = b.Buttons->id(button);
    if (s.ItemEnabled) button->setEnabled(s.ItemEnabled(id));
    if (s.Index && button->isChecked() != (id == index)) {
      // Exclusivity is off while a check changes, so an index of -1 can leave every button
      // unchecked.
      b.Buttons->setExclusive(false);
      button->setChecked(id == index);
      b.Buttons->setExclusive(true);
    }
  }
}
