// The library's labels: the light label that follows the skin, the bound
// label a labeled combo keeps beside itself, and the helper that gives any
// control a caption label.
#pragma once

#include <QLabel>
#include <QPointer>

#include "controls/core/ksLabelGeometry.h"
#include "controls/ksSkin.h"

// A plain label that turns transparent when skins are on.
class TkscxLabel : public QLabel, public IksSkinSupport {
  Q_OBJECT

 public:
  explicit TkscxLabel(QWidget* parent = nullptr);
  void ApplySkinModifications(const TksSkinInfo& skinInfo) override;
  const TksSkinInfo& SkinInfo() const { return FSkinInfo; }
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool value) { setAutoFillBackground(!value); }
  void Clear() { setText(QString()); }
  QString GetEditValue() const { return text(); }
  void SetEditValue(const QString& value) { setText(value); }
  TkscxComponentSize ComponentSize = csSmall;
  bool Templatable = false;
  // A property stored by the heavier label this one stands in for: colours
  // as 0x00BBGGRR, the font height in pixels, the style as its set text
  // ("[fsBold,fsItalic]"), the alignment as its name, word wrap as
  // "True"/"False". True when the name is one of the heavier label's
  // (shown or skipped); a value that cannot be read is skipped.
  bool ReadStoredProperty(StringView name, StringView value);

 private:
  TksSkinInfo FSkinInfo;
};

// The caption label of a labeled combo. It lives in the combo's parent and
// is placed by PositionLabel relative to the combo.
class TkscxBoundLabel : public TkscxLabel {
  Q_OBJECT

 public:
  // The label of the control; its caption starts as the control's name.
  explicit TkscxBoundLabel(QWidget* ownerControl);
  void ApplySkinModifications(const TksSkinInfo& skinInfo) override;
  QWidget* GetOwnerControl() const { return FOwnerControl; }
  void PositionLabel(TkscxLabelPosition position, int spacing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> FOwnerControl;
};

// Gives a control a caption label kept beside it: made on the first
// caption, freed by an empty one, following the control's moves,
// visibility, enabled state and parent.
class TEditLabelHelper : public QObject {
  Q_OBJECT

 public:
  explicit TEditLabelHelper(QWidget* control);
  ~TEditLabelHelper() override;

  QString GetCaption() const { return FEditLabel ? FEditLabel->text() : QString(); }
  void SetCaption(const QString& text);
  TkscxLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TkscxLabelPosition value);
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int value);
  QLabel* EditLabel() const { return FEditLabel; }

  // Makes the label when absent and places it beside the control.
  void EditLabelChanged();
  // Visible exactly when the control is and the caption is not empty.
  void CheckLabelVisibility();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* FControl;
  QPointer<QLabel> FEditLabel;
  TkscxLabelPosition FLabelPosition = lpoLeft;
  int FLabelSpacing = 3;
};
