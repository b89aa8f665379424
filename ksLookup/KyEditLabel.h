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

  const QString& Caption() const { return fCaption; }
  bool ParentFont() const { return fParentFont; }
  TKyEditLabelPosition Position() const { return fPosition; }
  int Spacing() const { return fSpacing; }
  int Size() const { return fSize; }
  bool AutoSize() const { return fAutoSize; }
  bool Visible() const { return fVisible; }
  const QFont& Font() const { return fFont; }
  TColor Color() const { return fColor; }
  bool Transparent() const { return fTransparent; }
  TKyCustomLookupComboBox* ComboBox() const { return fComboBox; }
  // The font is stored with a form only while it is not the parent's.
  bool IsFontStored() const { return !fParentFont; }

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
  QString fCaption;
  bool fParentFont = true;
  TKyEditLabelPosition fPosition = elpLeft;
  int fSpacing = 3;
  int fSize = 0;
  bool fAutoSize = true;
  bool fVisible = true;
  QFont fFont;
  TColor fColor = clDefault;
  bool fTransparent = true;
  TKyCustomLookupComboBox* fComboBox;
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
  void SetEllipsisPosition(int value) { fEllipsisPosition = value; }
  int EllipsisPosition() const { return fEllipsisPosition; }
  void SetCaption(const QString& text);

 private:
  int fEllipsisPosition = 0;
};
