// The labeled code-list combo: the code-list combo with a caption label
// kept beside it. Its binding differs in small ways: the list style follows
// the code list's normal (not database) fixed-list flag, the columns are
// made again on each binding, and the host is asked once per drop-down
// before the list opens.
#pragma once

#include <QPointer>

#include "controls/ksLabels.h"
#include "controls/ksLookupComboBox.h"

class TkscxLabeledLookupComboBox : public TkscxLookupComboBox {
  Q_OBJECT

 public:
  explicit TkscxLabeledLookupComboBox(QWidget* parent = nullptr);
  ~TkscxLabeledLookupComboBox() override;

  // The label's caption follows a rename while it still shows the old name.
  void SetName(const QString& name);

  TkscxBoundLabel* EditLabel() const { return FEditLabel; }
  QString Caption() const { return FEditLabel ? FEditLabel->text() : QString(); }
  void SetCaption(const QString& text);
  TkscxLabelPosition LabelPosition() const { return FLabelPosition; }
  // Stored only: the label moves with the next move, resize or caption.
  void SetLabelPosition(TkscxLabelPosition value) { FLabelPosition = value; }
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int value);
  bool LabelVisible() const { return FEditVisible; }
  void SetLabelVisible(bool value);
  void PlaceLabel();
  TkscxComponentSize ComponentSize = csSmall;
  bool Templatable = false;

  void AssignLookupTypeValues() override;
  void OpenDataset() override;
  // The edit value differs from the one the popup opened with, multi-field
  // keys compared by LookupEditValuesSame.
  bool Modified() const;
  // Whether the combo edits as a text editor: not while another control
  // is active and its text is left-aligned.
  bool IsEditClass() const;
  // The editor's text at the last mouse press on it.
  QString aText;

 protected:
  void DoButtonDown(int visibleIndex) override;
  void DoInitPopup() override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool FilterEvent(QObject* watched, QEvent* event) override;

 private:
  QPointer<TkscxBoundLabel> FEditLabel;
  TkscxLabelPosition FLabelPosition = lpoLeft;
  int FLabelSpacing = 3;
  bool FEditVisible = true;
};
