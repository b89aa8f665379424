#include "controls/ksLabels.h"

#include <QEvent>
#include <QPainter>

#include "platform/gui/QtStrings.h"

namespace {

TksBounds BoundsOf(const QWidget* widget) {
  const QRect r = widget->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

QColor ToQColor(TColor color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

}  // namespace

TkscxLabel::TkscxLabel(QWidget* parent) : QLabel(parent) {
  SetDefaultLabelStyle(this);
  FSkinInfo.Clear();
  SetTransparent(true);
  setWordWrap(false);
}

void TkscxLabel::ApplySkinModifications(const TksSkinInfo& skinInfo) {
  FSkinInfo = skinInfo;
  if (skinInfo.FEnabled) SetTransparent(true);
}

TkscxBoundLabel::TkscxBoundLabel(QWidget* ownerControl)
    : TkscxLabel(ownerControl ? ownerControl->parentWidget() : nullptr), FOwnerControl(ownerControl) {
  ConfigureControl(USkinDefaults, this, sfgLabel);
  setObjectName(QStringLiteral("SubLabel"));
  if (ownerControl) setText(ownerControl->objectName());
  SetTransparent(true);
  adjustSize();
  show();
}

void TkscxBoundLabel::ApplySkinModifications(const TksSkinInfo& skinInfo) {
  if (skinInfo.FEnabled) SetTransparent(true);
}

void TkscxBoundLabel::PositionLabel(TkscxLabelPosition position, int spacing) {
  if (!FOwnerControl) return;
  const TksPoint place = BoundLabelPlace(position, spacing, BoundsOf(FOwnerControl), width(), height());
  move(place.X, place.Y);
}

void TkscxBoundLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  // Without the default skin the caption takes the grid header's colour,
  // seen from the next painting on.
  if (!UEnabledDefaultSkin) {
    const QColor color = ToQColor(USkinDefaults.FColorGridHeaderFont);
    if (palette().color(QPalette::WindowText) != color) {
      QPalette p = palette();
      p.setColor(QPalette::WindowText, color);
      setPalette(p);
    }
  }
}

TEditLabelHelper::TEditLabelHelper(QWidget* control) : QObject(control), FControl(control) {
  control->installEventFilter(this);
}

TEditLabelHelper::~TEditLabelHelper() { delete FEditLabel; }

void TEditLabelHelper::SetCaption(const QString& text) {
  if (text.isEmpty()) {
    QLabel* label = FEditLabel;
    FEditLabel = nullptr;
    delete label;
    return;
  }
  EditLabelChanged();
  FEditLabel->setText(text);
  FEditLabel->adjustSize();
  EditLabelChanged();
  CheckLabelVisibility();
}

void TEditLabelHelper::SetLabelPosition(TkscxLabelPosition value) {
  FLabelPosition = value;
  if (FEditLabel) EditLabelChanged();
}

void TEditLabelHelper::SetLabelSpacing(int value) {
  FLabelSpacing = value;
  if (FEditLabel) EditLabelChanged();
}

void TEditLabelHelper::EditLabelChanged() {
  if (!FEditLabel) {
    FEditLabel = new QLabel(FControl->parentWidget());
    FEditLabel->setBuddy(FControl);
    FEditLabel->hide();
  }
  const TksPoint place =
      EditLabelPlace(FLabelPosition, FLabelSpacing, BoundsOf(FControl), FEditLabel->width(), FEditLabel->height());
  FEditLabel->move(place.X, place.Y);
}

void TEditLabelHelper::CheckLabelVisibility() {
  if (!FEditLabel) return;
  FEditLabel->setVisible(!FControl->isHidden() && !FEditLabel->text().isEmpty());
}

bool TEditLabelHelper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FControl && FEditLabel) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        EditLabelChanged();
        break;
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        CheckLabelVisibility();
        break;
      case QEvent::EnabledChange:
        FEditLabel->setEnabled(FControl->isEnabled());
        break;
      case QEvent::ParentChange:
        FEditLabel->setParent(FControl->parentWidget());
        EditLabelChanged();
        CheckLabelVisibility();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}
