/*
 * Provides the library's skin-aware label, the caption label that a labeled combo keeps beside
 * itself, and a helper that adds a caption label to any widget. TkscxLabel also reads the stored
 * properties of a heavier label and applies them to its palette, font, alignment and word wrap.
 * TkscxBoundLabel lives in its owner's parent and is moved by its owner through PositionLabel.
 * TEditLabelHelper filters its control's events and creates its label lazily on the first
 * non-empty caption. It moves, shows, enables and reparents that label as the control changes.
 */
#include "controls/ksLabels.h"

#include <QEvent>
#include <QPainter>

#include "controls/core/ksLabelCompatibility.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The geometry is given in the parent's coordinates, the same frame the sibling label is moved in.
TksBounds BoundsOf(const QWidget* widget) {
  const QRect r = widget->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}


}  // namespace

TkscxLabel::TkscxLabel(QWidget* parent) : QLabel(parent) {
  SetDefaultLabelStyle(this);
  FSkinInfo.Clear();
  // Being transparent means autoFillBackground is off, so the parent shows through the label.
  SetTransparent(true);
  setWordWrap(false);
}

void TkscxLabel::ApplySkinModifications(const TksSkinInfo& skinInfo) {
  FSkinInfo = skinInfo;
  // A disabled skin leaves the current transparency as it is.
  if (skinInfo.FEnabled) SetTransparent(true);
}

bool TkscxLabel::ReadStoredProperty(StringView name, StringView value) {
  // Only an unknown name returns false. Every known name returns true, even when its value cannot
  // be read.
  const TksStoredLabelProperty role = ClassifyStoredLabelProperty(name);
  Integer number = 0;
  // The value is parsed once up front. Only the colour and height cases use the number.
  const bool isNumber = TryStrToInt(value, number);
  QPalette p = palette();
  QFont f = font();
  switch (role) {
    case slpUnknown:
      return false;
    case slpColor:
      if (isNumber) {
        p.setColor(QPalette::Window, ToQColor(TColor(number)));
        setPalette(p);
      }
      break;
    case slpFontColor:
      if (isNumber) {
        p.setColor(QPalette::WindowText, ToQColor(TColor(number)));
        setPalette(p);
      }
      break;
    case slpFontHeight:
      // A height of zero is skipped and a negative height is taken as its size, so -12 gives 12
      // pixels.
      if (isNumber && number != 0) {
        f.setPixelSize(number < 0 ? -number : number);
        setFont(f);
      }
      break;
    case slpFontStyle: {
      // Each flag is found as a substring of the upper-cased text and is set on every call.
      // "[fsBold,fsItalic]" turns bold and italic on and clears underline and strike-out.
      const String upper = AnsiUpperCase(value);
      f.setBold(upper.find(u"FSBOLD") != String::npos);
      f.setItalic(upper.find(u"FSITALIC") != String::npos);
      f.setUnderline(upper.find(u"FSUNDERLINE") != String::npos);
      f.setStrikeOut(upper.find(u"FSSTRIKEOUT") != String::npos);
      setFont(f);
      break;
    }
    case slpAlignment:
      // Names are matched without regard to case. An unknown name leaves the alignment unchanged,
      // and every accepted name centres the text vertically.
      if (AnsiSameText(value, u"taRightJustify")) setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (AnsiSameText(value, u"taCenter")) setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      if (AnsiSameText(value, u"taLeftJustify")) setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      break;
    case slpWordWrap:
      // Any value other than "True", matched without regard to case, turns word wrap off.
      setWordWrap(AnsiSameText(value, u"True"));
      break;
    case slpSkipped:
      break;
  }
  return true;
}

TkscxBoundLabel::TkscxBoundLabel(QWidget* ownerControl)
    : TkscxLabel(ownerControl ? ownerControl->parentWidget() : nullptr), FOwnerControl(ownerControl) {
  ConfigureControl(USkinDefaults, this, sfgLabel);
  setObjectName(QStringLiteral("SubLabel"));
  if (ownerControl) setText(ownerControl->objectName());
  SetTransparent(true);
  // The label is sized to its text here, because PositionLabel places it using its width and
  // height.
  adjustSize();
  show();
}

void TkscxBoundLabel::ApplySkinModifications(const TksSkinInfo& skinInfo) {
  // Unlike TkscxLabel, this label does not store the skin info.
  if (skinInfo.FEnabled) SetTransparent(true);
}

void TkscxBoundLabel::PositionLabel(TkscxLabelPosition position, int spacing) {
  // If the owner has been destroyed, the QPointer is null and the label stays where it is.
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
    // The palette is changed only when it differs, so after the first change later paints leave it
    // alone.
    if (palette().color(QPalette::WindowText) != color) {
      QPalette p = palette();
      p.setColor(QPalette::WindowText, color);
      setPalette(p);
    }
  }
}

// The helper is a child of the control, so it is destroyed with the control.
TEditLabelHelper::TEditLabelHelper(QWidget* control) : QObject(control), FControl(control) {
  control->installEventFilter(this);
}

TEditLabelHelper::~TEditLabelHelper() { delete FEditLabel; }

void TEditLabelHelper::SetCaption(const QString& text) {
  // An empty caption frees the label. The pointer is cleared before the delete, so the helper
  // never holds a dangling label.
  if (text.isEmpty()) {
    QLabel* label = FEditLabel;
    FEditLabel = nullptr;
    delete label;
    return;
  }
  // The first call makes the label if it is absent. The second call places it again after
  // adjustSize, because the placement depends on the label's new width and height.
  EditLabelChanged();
  FEditLabel->setText(text);
  FEditLabel->adjustSize();
  EditLabelChanged();
  // The label is shown here only if the control is not hidden.
  CheckLabelVisibility();
}

void TEditLabelHelper::SetLabelPosition(TkscxLabelPosition value) {
  FLabelPosition = value;
  // Without a label, the value is only stored and is used when the first caption creates the
  // label.
  if (FEditLabel) EditLabelChanged();
}

void TEditLabelHelper::SetLabelSpacing(int value) {
  FLabelSpacing = value;
  if (FEditLabel) EditLabelChanged();
}

void TEditLabelHelper::EditLabelChanged() {
  if (!FEditLabel) {
    // The label starts hidden and shows only through CheckLabelVisibility.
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
  // isHidden reflects only an explicit hide of the control itself, not the state of its ancestors.
  FEditLabel->setVisible(!FControl->isHidden() && !FEditLabel->text().isEmpty());
}

bool TEditLabelHelper::eventFilter(QObject* watched, QEvent* event) {
  // No event is handled until a caption has created the label.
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
        // setParent hides the label, so after it follows the control's new parent it is placed
        // again and its visibility is checked again.
        FEditLabel->setParent(FControl->parentWidget());
        EditLabelChanged();
        CheckLabelVisibility();
        break;
      default:
        break;
    }
  }
  // The event is never consumed, so the control still receives it.
  return QObject::eventFilter(watched, event);
}
