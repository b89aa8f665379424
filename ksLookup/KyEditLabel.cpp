/*
 * Holds the settings of a lookup combo box's caption and the label control that shows them. Each
 * writer ignores a value equal to the stored one. Otherwise it stores the value and calls Changed,
 * which calls the box's EditLabelChanged only when a box is set and the caption is visible. Font
 * writes go through FontChange, which turns ParentFont off except while the box loads. Assign
 * copies a caption by calling each writer of the destination, so the destination reports every
 * setting that actually changes.
 */
#include "ksLookup/KyEditLabel.h"

#include "controls/ksSkin.h"
#include "ksLookup/KyLookupComboBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

TKyEditLabel::TKyEditLabel(TKyCustomLookupComboBox* comboBox) : FComboBox(comboBox) {
  ConfigureFont(USkinDefaults, &FFont, sfgLabel);
}

// A hidden caption reports nothing here, which is why SetVisible calls the box itself.
void TKyEditLabel::Changed() {
  if (FVisible && FComboBox) FComboBox->EditLabelChanged();
}

void TKyEditLabel::FontChange() {
  if (FComboBox && FComboBox->IsLoading()) return;
  FParentFont = false;
  Changed();
}

void TKyEditLabel::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  Changed();
}

void TKyEditLabel::SetCaption(const QString& value) {
  if (value == FCaption) return;
  FCaption = value;
  Changed();
}

void TKyEditLabel::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TKyEditLabel::SetFont(const QFont* value) {
  if (!value) return;
  FFont = *value;
  FontChange();
}

void TKyEditLabel::SetParentFont(bool value) {
  if (value == FParentFont) return;
  QWidget* parent = FComboBox ? FComboBox->parentWidget() : nullptr;
  if (parent && !FComboBox->IsLoading()) {
    FFont = parent->font();
    FontChange();
  }
  // Stored after FontChange, which clears FParentFont, so turning ParentFont on leaves it on.
  FParentFont = value;
}

void TKyEditLabel::SetPosition(TKyEditLabelPosition value) {
  if (value == FPosition) return;
  FPosition = value;
  Changed();
}

void TKyEditLabel::SetSize(int value) {
  // Negative sizes become zero, e.g. -5 stores 0; if the size is already 0 that write reports
  // nothing.
  value = std::max(0, value);
  if (value == FSize) return;
  FSize = value;
  Changed();
}

void TKyEditLabel::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  Changed();
}

void TKyEditLabel::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  Changed();
}

void TKyEditLabel::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  // Also when hiding: the label control must go out of sight.
  if (FComboBox) FComboBox->EditLabelChanged();
}

void TKyEditLabel::Assign(const TKyEditLabel* source) {
  if (!source)
    throw EConvertError(Format(RtlMessages::SAssignError, {String(u"nil"), String(u"TKyEditLabel")}));
  source->AssignTo(this);
}

void TKyEditLabel::AssignTo(TKyEditLabel* dest) const {
  if (!dest) throw EConvertError(Format(RtlMessages::SAssignError, {String(u"TKyEditLabel"), String(u"nil")}));
  dest->SetAutoSize(FAutoSize);
  dest->SetCaption(FCaption);
  dest->SetColor(FColor);
  dest->SetFont(&FFont);
  dest->SetPosition(FPosition);
  dest->SetSize(FSize);
  dest->SetSpacing(FSpacing);
  dest->SetTransparent(FTransparent);
  // Visible is written last: while the destination is hidden, the writes above report nothing, and
  // this write reports once if visibility changes.
  dest->SetVisible(FVisible);
}

TKycxLabel::TKycxLabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  ConfigureFont(USkinDefaults, &f, sfgLabel);
  setFont(f);
}

void TKycxLabel::SetCaption(const QString& text) {
  setText(text);
  // Resizes the control to the new text at once.
  adjustSize();
}
