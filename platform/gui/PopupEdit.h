// The popup edit: a line editor with buttons on its right and a popup that
// drops down below it. The code-list combos and the check combo are popup
// edits with their own popup content (see PopupEdit.md).
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <vector>

// Why the popup closed.
enum TcxEditCloseUpReason { crUnknown, crTab, crClose, crCancel, crEnter };

// The kind of a button: the drop-down arrow, or a glyph the owner gives.
enum TcxEditButtonKind { bkDown, bkGlyph, bkEllipsis };

class TPopupEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TPopupEdit(QWidget* parent = nullptr);
  ~TPopupEdit() override;

  QLineEdit* InnerEdit() const { return FInnerEdit; }
  QString Text() const { return FInnerEdit->text(); }
  // Sets the text without firing OnTextEdited.
  void SetText(const QString& text);

  // Buttons in order of adding; button 0 is the drop-down arrow. A hidden
  // button takes no place, so visible indices shift.
  int AddButton(TcxEditButtonKind kind, int tag = 0);
  int ButtonCount() const { return int(FButtons.size()); }
  QToolButton* Button(int index) const { return FButtons.at(size_t(index)); }
  void SetButtonVisible(int index, bool visible);
  bool ButtonVisible(int index) const;
  int ButtonTag(int index) const;
  // The index among the visible buttons of a button, -1 when it is hidden.
  int VisibleIndexOf(int index) const;

  // The widget the popup shows; the popup takes it over.
  void SetPopupControl(QWidget* control);
  QWidget* PopupControl() const { return FPopupControl; }
  QFrame* PopupWindow() const { return FPopup; }
  bool DroppedDown() const;
  void DropDown();
  void CloseUp(TcxEditCloseUpReason reason);

  // Whether the popup is as wide as its content rather than the editor.
  bool DropDownAutoSize = false;
  // Events; the first argument is the sender.
  std::function<void(TPopupEdit*, const QString& text)> OnTextEdited;
  std::function<void(TPopupEdit*, TcxEditCloseUpReason)> OnCloseUp;

 protected:
  // A click on the button at this visible index; the drop-down arrow
  // toggles the popup, other buttons do nothing here.
  virtual void DoButtonDown(int visibleIndex);
  // Called before the popup shows.
  virtual void DoInitPopup() {}
  // The popup's size: as wide as the editor (or its content with
  // DropDownAutoSize), as high as the content asks, at most 300 pixels.
  virtual QSize PopupSize() const;
  // Called after the popup closed, with the reason.
  virtual void DoCloseUp(TcxEditCloseUpReason) {}
  // The inner editor's text changed by typing.
  virtual void ChangeHandler(const QString& text);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutButtons();
  QLineEdit* FInnerEdit;
  std::vector<QToolButton*> FButtons;
  std::vector<int> FTags;
  QFrame* FPopup;
  QPointer<QWidget> FPopupControl;
  bool FClosing = false;
};
