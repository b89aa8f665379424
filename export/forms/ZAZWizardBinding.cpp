// The export wizard form's binding of widgets to the model's controls, and
// how the form shows the model.
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "export/forms/ZAZWizard.h"
#include "export/forms/ZAZWizardWidgets.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"

using namespace SME;

namespace {

// What a widget reads from and writes to one control of the model: every
// part, and each kind of widget uses those that fit it.
TBoundState ControlState(TWizardControl& c) {
  // Every accessor captures the control by reference, so the control must outlive the binding, and
  // each read returns the model's value at that moment rather than a copy taken here.
  TBoundState s;
  s.Enabled = [&c] { return c.Enabled; };
  s.Visible = [&c] { return c.Visible; };
  s.Caption = [&c] { return c.Caption; };
  s.Text = [&c] { return c.Text; };
  s.SetText = [&c](const String& text) { c.Text = text; };
  s.Checked = [&c] { return c.Checked; };
  s.SetChecked = [&c](bool on) { c.Checked = on; };
  s.Index = [&c] { return c.ItemIndex; };
  s.SetIndex = [&c](Integer index) { c.ItemIndex = index; };
  s.Items = [&c] { return c.Items; };
  s.ItemEnabled = [&c](Integer index) { return c.ItemIsEnabled(index); };
  // A positive Tag sets the number of columns and anything else gives one, so a Tag of 3 gives
  // three columns and a Tag of 0 or -1 gives one.
  s.Columns = [&c] { return c.Tag > 0 ? c.Tag : 1; };
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding

TWidgetBinding& TfrmZAZWizard::Bind(TWizardControl& control, QWidget* widget, const char* name,
                                    std::function<void()> onChange) {
  // The name becomes the widget's object name, so findChild can find the widget by that name.
  widget->setObjectName(QString::fromLatin1(name));
  // The returned binding belongs to the binder, and callers may still adjust its State afterwards,
  // as the pages do with Columns and Items.
  return FBinder->Bind(widget, ControlState(control), std::move(onChange));
}

// Puts the label in the given column and the widget in the next one on the same row; the label is
// the widget's buddy and is parented to the widget's parent. The control's binding is returned,
// not the label's.
TWidgetBinding& TfrmZAZWizard::AddLabelled(QGridLayout* grid, int row, int column, TWizardControl& label,
                                           const char* labelName, TWizardControl& control, QWidget* widget,
                                           const char* name, std::function<void()> onChange) {
  auto* lbl = new QLabel(widget->parentWidget());
  lbl->setBuddy(widget);
  Bind(label, lbl, labelName);
  TWidgetBinding& binding = Bind(control, widget, name, std::move(onChange));
  grid->addWidget(lbl, row, column);
  grid->addWidget(widget, row, column + 1);
  return binding;
}

// ---------------------------------------------------------------------------
// Showing the model

void TfrmZAZWizard::Refresh() {
  // While this is set, the toggled, row, item and move handlers ignore the signals that the
  // programmatic changes below raise; it is cleared only at the end.
  FUpdating = true;
  TZAZWizardControls& c = FControls;
  // The band (one style) or the step line (the other), and the side strip.
  const bool band = FWizard.WizardStyle == wsWindows2000;
  // The step labels are hidden in the band style, and the model is changed before the binder's
  // refresh so that the binder applies it.
  c.lblStep.Visible = c.lblStepInfo.Visible = !band;
  FBand->setVisible(band);
  FLogo->setVisible(FWizard.ShowPicture);
  setWindowTitle(ToQString(c.Caption));
  FBinder->Refresh();

  // Page 1, the category list.
  FCategoryArea->setVisible(c.ShowCategories);
  // Rebuild first, because the loop walks FCategoryWidgets and FCategoryTargets side by side in
  // the same group order that RebuildCategories used.
  RebuildCategories();
  size_t k = 0;
  for (size_t g = 0; g < FCategoryWidgets.size(); ++g) {
    const std::vector<bool>& runnable = c.CategoryGroups[g].Runnable;
    std::vector<QRadioButton*>& radios = FCategoryWidgets[g].second;
    for (size_t i = 0; i < radios.size(); ++i) {
      QRadioButton* radio = radios[i];
      // k runs over the flattened targets of all groups: with groups of 3 and 2 radios, the second
      // group's first radio compares FCategoryTargets[3].
      const bool on = FCategoryTargets[k++] == c.CategoryChecked;
      if (radio->isChecked() != on) {
        // Auto-exclusivity is dropped for a moment because an auto-exclusive radio that is checked
        // cannot be unchecked by setChecked(false).
        radio->setAutoExclusive(false);
        radio->setChecked(on);
        radio->setAutoExclusive(true);
      }
      // Radios past the end of the group's Runnable list count as runnable; the whole list is off
      // while rgTableType is disabled.
      radio->setEnabled(c.rgTableType.Enabled && (i >= runnable.size() || runnable[i]));
    }
  }

  RefreshFields();
  // FStep counts from 1 and the stack's pages from 0.
  FPages->setCurrentIndex(FStep - 1);
  auto* next = findChild<QPushButton*>(QStringLiteral("btnNext"));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancel"));
  // Exactly one of Next and Cancel is the default button, as NextIsDefault decides.
  next->setDefault(c.NextIsDefault);
  cancel->setDefault(!c.NextIsDefault);
  update();  // the paint boxes follow the model too
  FUpdating = false;
}

// Rebuilds the items only when their count or a caption differs. Check states and the current row
// are always reapplied, and because this runs inside Refresh, FUpdating mutes the signals that
// raises.
void TfrmZAZWizard::RefreshFields() {
  TZAZWizardControls& c = FControls;
  FFields->setEnabled(c.clbFields.Enabled);
  FFields->setVisible(c.clbFields.Visible);
  bool same = FFields->count() == static_cast<int>(c.FieldItems.size());
  for (int i = 0; same && i < FFields->count(); ++i)
    same = FFields->item(i)->text() == ToQString(c.FieldItems[static_cast<size_t>(i)].Caption);
  if (!same) {
    FFields->clear();
    for (const TWizardFieldItem& item : c.FieldItems) {
      auto* row = new QListWidgetItem(ToQString(item.Caption), FFields);
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    }
  }
  for (int i = 0; i < FFields->count(); ++i)
    FFields->item(i)->setCheckState(c.FieldItems[static_cast<size_t>(i)].Checked ? Qt::Checked : Qt::Unchecked);
  // Only set when it differs; an ItemIndex of -1 leaves no current row.
  if (FFields->currentRow() != c.clbFields.ItemIndex) FFields->setCurrentRow(c.clbFields.ItemIndex);
}

// Rebuilds the labels and radios only when the flattened targets, the group count or any group
// caption differ from what is shown.
void TfrmZAZWizard::RebuildCategories() {
  const TZAZWizardControls& c = FControls;
  std::vector<TTableTypeExport> targets;
  for (const TWizardCategory& group : c.CategoryGroups)
    targets.insert(targets.end(), group.Targets.begin(), group.Targets.end());
  bool same = targets == FCategoryTargets && FCategoryWidgets.size() == c.CategoryGroups.size();
  for (size_t i = 0; same && i < FCategoryWidgets.size(); ++i)
    same = FCategoryWidgets[i].first->text() == ToQString(c.CategoryGroups[i].Caption);
  if (same) return;
  // The old widgets are deleted directly before the new set is built.
  for (auto& [label, radios] : FCategoryWidgets) {
    delete label;
    for (QRadioButton* radio : radios) delete radio;
  }
  FCategoryWidgets.clear();
  FCategoryTargets = targets;
  const TSMECategories& look = FWizard.Categories;
  for (const TWizardCategory& group : c.CategoryGroups) {
    auto* label = new QLabel(ToQString(group.Caption), FCategoryBox);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ToQColor(look.BackColor));
    palette.setColor(QPalette::WindowText,
                     look.TextFont.Color == 0xFF00000E ? QColor(Qt::white) : ToQColor(look.TextFont.Color));
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold((look.TextFont.Style & FontStyleBit(fsBold)) != 0);
    label->setFont(font);
    std::vector<QRadioButton*> radios;
    for (TTableTypeExport target : group.Targets) {
      auto* radio = new QRadioButton(ToQString(FWizard.GetCaptionForFormat(target)), FCategoryBox);
      radio->setObjectName(QStringLiteral("rbFormat%1").arg(static_cast<int>(target)));
      // toggled fires for the radio turned off as well as the one turned on; only the one turned
      // on, outside a refresh, selects its target.
      connect(radio, &QRadioButton::toggled, this, [this, target](bool on) {
        if (FUpdating || !on) return;
        SelectTarget(target);
      });
      radios.push_back(radio);
    }
    FCategoryWidgets.emplace_back(label, std::move(radios));
  }
  LayoutCategories();
}

// The column height is the viewport's height, but never under 120. Each group takes its label
// height plus 3, plus each radio's height plus 1, then 4 more before the next group.
void TfrmZAZWizard::LayoutCategories() {
  // Groups go down a column and start a new column where they do not fit.
  const int height = std::max(FCategoryArea->viewport()->height(), 120);
  int x = 5, y = 5, columnWidth = 0, right = 0, bottom = 0;
  for (auto& [label, radios] : FCategoryWidgets) {
    int groupHeight = label->sizeHint().height() + 3;
    int groupWidth = label->sizeHint().width() + 12;
    for (QRadioButton* radio : radios) {
      groupHeight += radio->sizeHint().height() + 1;
      groupWidth = std::max(groupWidth, radio->sizeHint().width() + 10);
    }
    // A group that would pass the bottom starts a new column, unless it is already first in its
    // column. With a height of 120, a group ending at y 69 followed by a group 60 high starts a
    // new column, because 69 + 60 > 120.
    if (y > 5 && y + groupHeight > height) {
      x += columnWidth + 10;
      y = 5;
      columnWidth = 0;
    }
    columnWidth = std::max(columnWidth, groupWidth);
    label->setGeometry(x, y, groupWidth, label->sizeHint().height());
    y += label->sizeHint().height() + 3;
    for (QRadioButton* radio : radios) {
      radio->setGeometry(x + 8, y, radio->sizeHint().width(), radio->sizeHint().height());
      y += radio->sizeHint().height() + 1;
    }
    y += 4;
    right = std::max(right, x + columnWidth);
    bottom = std::max(bottom, y);
  }
  // A caption band spans its column.
  for (auto& [label, radios] : FCategoryWidgets) {
    int width = label->width();
    for (auto& [other, unused] : FCategoryWidgets)
      if (other->x() == label->x()) width = std::max(width, other->width());
    label->resize(width, label->height());
  }
  // The area is not widget-resizable, so this size alone sets how far the category list scrolls.
  FCategoryBox->resize(right + 5, bottom);
  // Widgets added to a parent that is already visible are not shown automatically, so each one is
  // shown here.
  for (auto& [label, radios] : FCategoryWidgets) {
    label->show();
    for (QRadioButton* radio : radios) radio->show();
  }
}
