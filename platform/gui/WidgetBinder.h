// Binds the widgets of a form to a display-free state: each binding reads
// what its widget shows from the state and writes what the user changes back
// into it. Refresh brings every widget up to date from the state; the
// widgets' own signals are ignored meanwhile, so only a user's change
// reaches the state. After each such change the binding's own handler runs,
// then the form's (which typically applies the state's rules and calls
// Refresh).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class QButtonGroup;
class QWidget;

// What a bound widget shows and edits; every part is optional, and a widget
// uses the parts that fit its kind.
struct TBoundState {
  std::function<bool()> Enabled;
  std::function<bool()> Visible;
  // A label's, button's, check box's or group box's text.
  std::function<String()> Caption;
  // A line edit, an editable combo box or a plain text edit.
  std::function<String()> Text;
  std::function<void(const String&)> SetText;
  // A check box or a radio button.
  std::function<bool()> Checked;
  std::function<void(bool)> SetChecked;
  // A combo box's or a radio group's choice, -1 none.
  std::function<Integer()> Index;
  std::function<void(Integer)> SetIndex;
  // The items of a combo box, or the buttons a radio group box makes; unset:
  // the items the form gave the widget.
  std::function<std::vector<String>()> Items;
  std::function<bool(Integer)> ItemEnabled;
  // The columns a radio group box lays its buttons out in.
  std::function<Integer()> Columns;
};

struct TWidgetBinding {
  QWidget* Widget = nullptr;        // none for a radio group without a box
  QButtonGroup* Buttons = nullptr;  // a radio group's
  QWidget* Trailing = nullptr;      // shown beside the last button a radio group box makes
  TBoundState State;
  std::function<void()> OnChange;   // after the user's change is in the state
};

class TWidgetBinder : public QObject {
 public:
  // afterChange(handler) runs after every change the user makes: the form
  // runs the binding's handler (empty when it has none) as it runs its own.
  explicit TWidgetBinder(QObject* parent, std::function<void(const std::function<void()>& handler)> afterChange);
  ~TWidgetBinder() override;

  // Binds a label, button, check box, radio button, line edit, combo box,
  // plain text edit or group box. A group box made by RadioGroupBox holds
  // the radio buttons of State.Items and chooses by State.Index.
  TWidgetBinding& Bind(QWidget* widget, TBoundState state, std::function<void()> onChange = {});
  // Radio buttons the form made, each added to `buttons` with its index as
  // its id.
  TWidgetBinding& Bind(QButtonGroup* buttons, TBoundState state, std::function<void()> onChange = {});
  // Every widget from the state.
  void Refresh();
  bool Updating() const { return FUpdating; }

  // A group box whose radio buttons a binding makes from its items.
  static class QGroupBox* RadioGroupBox(QWidget* parent);

 private:
  TWidgetBinding& Add(TBoundState state, std::function<void()> onChange);
  void Changed(TWidgetBinding& binding);
  void RefreshRadios(TWidgetBinding& binding);

  std::function<void(const std::function<void()>&)> FAfterChange;
  std::vector<std::unique_ptr<TWidgetBinding>> FBindings;
  bool FUpdating = false;
};
