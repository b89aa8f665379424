#include "ksLookup/KyEditLabel.h"

#include "controls/ksSkin.h"
#include "ksLookup/KyLookupComboBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

TKyEditLabel::TKyEditLabel(TKyCustomLookupComboBox* comboBox) : fComboBox(comboBox) {
  ConfigureFont(USkinDefaults, &fFont, sfgLabel);
}

void TKyEditLabel::Changed() {
  if (fVisible && fComboBox) fComboBox->EditLabelChanged();
}

void TKyEditLabel::FontChange() {
  if (fComboBox && fComboBox->IsLoading()) return;
  fParentFont = false;
  Changed();
}

void TKyEditLabel::SetAutoSize(bool value) {
  if (value == fAutoSize) return;
  fAutoSize = value;
  Changed();
}

void TKyEditLabel::SetCaption(const QString& value) {
  if (value == fCaption) return;
  fCaption = value;
  Changed();
}

void TKyEditLabel::SetColor(TColor value) {
  if (value == fColor) return;
  fColor = value;
  Changed();
}

void TKyEditLabel::SetFont(const QFont* value) {
  if (!value) return;
  fFont = *value;
  FontChange();
}

void TKyEditLabel::SetParentFont(bool value) {
  if (value == fParentFont) return;
  QWidget* parent = fComboBox ? fComboBox->parentWidget() : nullptr;
  if (parent && !fComboBox->IsLoading()) {
    fFont = parent->font();
    FontChange();
  }
  fParentFont = value;
}

void TKyEditLabel::SetPosition(TKyEditLabelPosition value) {
  if (value == fPosition) return;
  fPosition = value;
  Changed();
}

void TKyEditLabel::SetSize(int value) {
  value = std::max(0, value);
  if (value == fSize) return;
  fSize = value;
  Changed();
}

void TKyEditLabel::SetSpacing(int value) {
  if (value == fSpacing) return;
  fSpacing = value;
  Changed();
}

void TKyEditLabel::SetTransparent(bool value) {
  if (value == fTransparent) return;
  fTransparent = value;
  Changed();
}

void TKyEditLabel::SetVisible(bool value) {
  if (value == fVisible) return;
  fVisible = value;
  // Also when hiding: the label control must go out of sight.
  if (fComboBox) fComboBox->EditLabelChanged();
}

void TKyEditLabel::Assign(const TKyEditLabel* source) {
  if (!source)
    throw EConvertError(Format(RtlMessages::SAssignError, {String(u"nil"), String(u"TKyEditLabel")}));
  source->AssignTo(this);
}

void TKyEditLabel::AssignTo(TKyEditLabel* dest) const {
  if (!dest) throw EConvertError(Format(RtlMessages::SAssignError, {String(u"TKyEditLabel"), String(u"nil")}));
  dest->SetAutoSize(fAutoSize);
  dest->SetCaption(fCaption);
  dest->SetColor(fColor);
  dest->SetFont(&fFont);
  dest->SetPosition(fPosition);
  dest->SetSize(fSize);
  dest->SetSpacing(fSpacing);
  dest->SetTransparent(fTransparent);
  dest->SetVisible(fVisible);
}

TKycxLabel::TKycxLabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  ConfigureFont(USkinDefaults, &f, sfgLabel);
  setFont(f);
}

void TKycxLabel::SetCaption(const QString& text) {
  setText(text);
  adjustSize();
}
