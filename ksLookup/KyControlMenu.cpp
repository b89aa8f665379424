// The control menu of the lookup combo boxes: one menu for all of them,
// made on first use, showing the match settings of the box that opened it.
#include <QActionGroup>
#include <QApplication>
#include <QMessageBox>

#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "platform/gui/QtStrings.h"

namespace {

// Created by the first ShowControlMenu and shared by every box; freed only by
// KyControlMenuFinalize.
QMenu* ControlMenu = nullptr;
// The box the menu was last shown for; it may go away meanwhile.
QPointer<TKyCustomLookupComboBox> MenuComboBox;

// Stored in each action's data, these tags identify the item in ItemClick; the free-entry item
// carries 0, which no case handles.
enum { tagBeginning = 142, tagAnywhere = 143, tagHighlight = 144, tagInfo = 145 };

// The item with that tag, or null when no item has it.
QAction* ActionByTag(int tag) {
  for (QAction* action : ControlMenu->actions())
    if (action->data().toInt() == tag) return action;
  return nullptr;
}

// The QPointer reads null if the box was destroyed after the menu was shown, so a late click does
// nothing.
void ItemClick(QAction* action) {
  TKyCustomLookupComboBox* box = MenuComboBox;
  if (!box) return;
  TksKyLookup& lookup = box->Lookup();
  // An in-place box's column keeps the choice for its next editors.
  TKyLookupColumnProperties* column = box->InPlace() ? box->ColumnProperties : nullptr;
  switch (action->data().toInt()) {
    case tagBeginning:
    case tagAnywhere: {
      const TKyMatchMode mode = action->data().toInt() == tagBeginning ? mmBeginning : mmAnywhere;
      lookup.SetMatchMode(mode);
      if (column) column->MatchMode = mode;
      break;
    }
    case tagHighlight:
      // Qt toggles a checkable action before it emits triggered, so isChecked already holds the
      // new state.
      lookup.SetMatchHighlight(action->isChecked());
      if (column) column->MatchHighlight = action->isChecked();
      break;
    case tagInfo: {
      const auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
      QString text = QStringLiteral("ComboBox info:\r\n{\r\n  Name: '%1'\r\n  ClassName: '%2'\r\n  In-place: %3\r\n"
                                    "  Free entry: %4\r\n  Read-only: %5\r\n}")
                         .arg(box->objectName(), QString::fromLatin1(box->metaObject()->className()), flag(box->InPlace()),
                              flag(lookup.IsFreeEntry()), flag(box->Properties().ReadOnly));
      if (const TKyDataSourceInfo* info = lookup.GetActiveDataSource())
        text += QStringLiteral("\r\n\r\n") + ToQString(info->ToString());
      // A box with an OnMessage handler gets the text in place of a message box.
      if (box->OnMessage)
        box->OnMessage(text);
      else
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Data source"), text);
      break;
    }
    default:
      break;
  }
}

// The two match modes share an exclusive action group, so checking one unchecks the other.
void MakeControlMenu() {
  ControlMenu = new QMenu();
  auto* group = new QActionGroup(ControlMenu);
  const auto add = [](const char* caption, int tag) {
    QAction* action = ControlMenu->addAction(QString::fromUtf8(caption));
    action->setData(tag);
    return action;
  };
  for (QAction* radio : {add("Išči na začetku polja", tagBeginning), add("Išči kjerkoli v polju", tagAnywhere)}) {
    radio->setCheckable(true);
    group->addAction(radio);
  }
  ControlMenu->addSeparator();
  add("Označi najdeni niz", tagHighlight)->setCheckable(true);
  ControlMenu->addSeparator();
  add("Pokaži nastavitve vira podatkov", tagInfo);
  ControlMenu->addSeparator();
  // Disabled and added last: ShowControlMenu reaches it as the last action, only to show the box's
  // free-entry state.
  QAction* freeEntry = add("Prosti vnos in wildcardi dopuščeni", 0);
  freeEntry->setCheckable(true);
  freeEntry->setEnabled(false);
  QObject::connect(ControlMenu, &QMenu::triggered, ItemClick);
}

}  // namespace

// Points the shared menu at this box and sets its items from the box's lookup. Highlight is
// enabled, and can be checked, only in anywhere mode. The menu pops up below the box when exec is
// set; otherwise it is only returned.
QMenu* TKyCustomLookupComboBox::ShowControlMenu(bool exec) {
  if (!ControlMenu) MakeControlMenu();
  MenuComboBox = this;
  const bool anywhere = FLookup->GetMatchMode() == mmAnywhere;
  ActionByTag(tagBeginning)->setChecked(!anywhere);
  ActionByTag(tagAnywhere)->setChecked(anywhere);
  QAction* highlight = ActionByTag(tagHighlight);
  highlight->setEnabled(anywhere);
  highlight->setChecked(anywhere && FLookup->MatchHighlight());
  ControlMenu->actions().last()->setChecked(FLookup->IsFreeEntry());
  if (exec) ControlMenu->popup(mapToGlobal(QPoint(0, height())));
  return ControlMenu;
}

void KyControlMenuFinalize() {
  delete ControlMenu;
  ControlMenu = nullptr;
}
