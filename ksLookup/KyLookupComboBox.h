// The lookup combo box: a popup edit that searches a lookup data source
// while the user types and shows the rows in a drop-down grid. This part
// holds the control itself: its caption, its buttons by tag and its answer
// to the keyboard hook's modifier broadcasts.
#pragma once

#include <QPointer>
#include <memory>

#include "ksLookup/KyEditLabel.h"
#include "ksLookup/KyKeyboardHook.h"
#include "platform/gui/PopupEdit.h"

// The tags of the buttons the lookup gives a combo box.
inline constexpr int cTagControlButton = 42;
inline constexpr int cTagDropDownButton = 43;
inline constexpr int cTagCustomButton = 44;
inline constexpr int cTagFetchStopButton = 45;

class TKyCustomLookupComboBox : public TPopupEdit {
  Q_OBJECT

 public:
  explicit TKyCustomLookupComboBox(QWidget* parent = nullptr);
  ~TKyCustomLookupComboBox() override;

  // The caption.
  TKyEditLabel* EditLabel() const { return fEditLabelProps.get(); }
  // Copies the settings; null is ignored.
  void SetEditLabel(const TKyEditLabel* value);
  QString Caption() const { return fEditLabelProps->Caption(); }
  void SetCaption(const QString& value) { fEditLabelProps->SetCaption(value); }
  TKycxLabel* EditLabelCtrl() const { return fEditLabelCtrl; }
  // Makes, updates and places the caption's label control.
  virtual void EditLabelChanged();
  void PositionLabel(QLabel* label, TKyEditLabelPosition position, int spacing);

  // While a form is being built: no caption layout until Loaded.
  void BeginLoading() { fLoading = true; }
  virtual void Loaded();
  bool IsLoading() const { return fLoading; }

  bool FocusNextOnEnter() const { return fFocusNextOnEnter; }
  void SetFocusNextOnEnter(bool value) { fFocusNextOnEnter = value; }
  // Copies FocusNextOnEnter and the caption settings from another combo box.
  void Assign(const TKyCustomLookupComboBox* source);

  // Buttons by tag: a button that is "deleted" is hidden and comes back
  // when a button of its tag is added again.
  int GetButtonIndex(int tag) const;
  int AddTaggedButton(TcxEditButtonKind kind, int tag, const QIcon& glyph = QIcon());
  void DeleteTaggedButton(int tag);
  int VisibleButtonCount() const;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The keyboard hook's modifier broadcast: Ctrl+Shift on an enabled,
  // closed combo box shows the control-menu button.
  virtual void ShiftStateChanged(TKyShiftState state);
  // Places the left-aligned buttons (the control-menu button) after the
  // popup edit laid out the others.
  void PlaceLeftButtons();

 private:
  void LayOutLabelIfVisible();
  bool fFocusNextOnEnter = false;
  bool fLoading = false;
  std::unique_ptr<TKyEditLabel> fEditLabelProps;
  QPointer<TKycxLabel> fEditLabelCtrl;
};

class TKyLookupComboBox : public TKyCustomLookupComboBox {
  Q_OBJECT

 public:
  using TKyCustomLookupComboBox::TKyCustomLookupComboBox;
};
