// The caption of a lookup combo box: its settings (TKyEditLabel, owned by
// the combo box) and the label control the combo box makes on demand and
// keeps on its own parent, beside it.
#pragma once

#include <QFont>
#include <QLabel>

#include "controls/core/ksSkinDefaults.h"

class TKyCustomLookupComboBox;

enum TKyEditLabelPosition { elpLeft, elpAbove, elpRight, elpBelow };

// The colour that means "the parent's colour".
inline constexpr TColor clDefault = 0x1FFFFFFF;

class TKyEditLabel {
 public:
  explicit TKyEditLabel(TKyCustomLookupComboBox* comboBox);

  const QString& Caption() const { return FCaption; }
  bool ParentFont() const { return FParentFont; }
  TKyEditLabelPosition Position() const { return FPosition; }
  int Spacing() const { return FSpacing; }
  int Size() const { return FSize; }
  bool AutoSize() const { return FAutoSize; }
  bool Visible() const { return FVisible; }
  const QFont& Font() const { return FFont; }
  TColor Color() const { return FColor; }
  bool Transparent() const { return FTransparent; }
  TKyCustomLookupComboBox* ComboBox() const { return FComboBox; }
  // The font is stored with a form only while it is not the parent's.
  bool IsFontStored() const { return !FParentFont; }

  void SetAutoSize(bool value);
  void SetCaption(const QString& value);
  void SetColor(TColor value);
  // A null font is ignored; any other is copied, which counts as a change
  // of the font (ParentFont goes off).
  void SetFont(const QFont* value);
  void SetParentFont(bool value);
  void SetPosition(TKyEditLabelPosition value);
  void SetSize(int value);
  void SetSpacing(int value);
  void SetTransparent(bool value);
  void SetVisible(bool value);

  // Copies the settings into another caption's through its writers (not
  // ParentFont: the font copy turns it off there). A null source raises
  // the assignment error.
  void Assign(const TKyEditLabel* source);
  void AssignTo(TKyEditLabel* dest) const;

 private:
  friend class TKyCustomLookupComboBox;
  // Every change of the font: ParentFont goes off (not while the combo box
  // is being loaded) and the caption is laid out again.
  void FontChange();
  void Changed();
  QString FCaption;
  bool FParentFont = true;
  TKyEditLabelPosition FPosition = elpLeft;
  int FSpacing = 3;
  int FSize = 0;
  bool FAutoSize = true;
  bool FVisible = true;
  QFont FFont;
  TColor FColor = clDefault;
  bool FTransparent = true;
  TKyCustomLookupComboBox* FComboBox;
};

// The label control of a caption: always sized to its text.
class TKycxLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TKycxLabel(QWidget* parent = nullptr);
  // Always true; writing any value keeps it so.
  bool GetAutoSize() const { return true; }
  void SetAutoSize(bool) { adjustSize(); }
  // Stored only.
  void SetEllipsisPosition(int value) { FEllipsisPosition = value; }
  int EllipsisPosition() const { return FEllipsisPosition; }
  void SetCaption(const QString& text);

 private:
  int FEllipsisPosition = 0;
};
