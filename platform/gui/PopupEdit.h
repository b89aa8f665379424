// The popup edit: a line editor with buttons on its right and a popup that
// drops down below it. The code-list combos and the check combo are popup
// edits with their own popup content (see PopupEdit.md).
#pragma once

#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Variant.h"

class QSizeGrip;
class TField;

// The case typed text is turned to (scoped: the export's field case has
// the same names).
enum class TEditCharCase : Byte { ecNormal, ecUpperCase, ecLowerCase };

// Why the popup closed.
enum TcxEditCloseUpReason { crUnknown, crTab, crClose, crCancel, crEnter };

// The kind of a button: the drop-down arrow, or a glyph the owner gives.
enum TcxEditButtonKind { bkDown, bkGlyph, bkEllipsis };

// How a grid cell's editor ends: Enter keeps the value, Tab and Shift+Tab
// keep it and move to the next or previous cell, Escape drops it.
enum TcxInPlaceExit { ieEnter, ieTab, ieBacktab, ieEscape };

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
  // The picture a glyph button shows; greyed with the editor.
  void SetButtonGlyph(int index, const QIcon& glyph);
  // A button's own width; 0 (the default) makes it as wide as the editor
  // is high.
  void SetButtonWidth(int index, int width);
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

  // A read-only editor shows its value on a greyed ground with greyed
  // buttons, and neither drops down nor runs a button.
  bool ReadOnly() const { return FInnerEdit->isReadOnly(); }
  void SetReadOnly(bool value);
  // The key that clears the value (none by default).
  QKeySequence ClearKey;
  // Clears the value, as the clear key does: SetEditingValue with null.
  virtual void ClearValue() { SetEditingValue(Variant::Null()); }

  // Whether the popup is as wide as its content rather than the editor.
  bool DropDownAutoSize = false;
  // Which edges of popup and editor line up: the left ones, the right
  // ones, or the popup is centred under the editor.
  TAlignment PopupAlignment = taLeftJustify;
  // Whether the user can resize the open popup by a grip in its corner.
  bool PopupSizeable = false;
  // Whether the whole text is selected when the editor takes the focus by
  // the keyboard.
  bool AutoSelect = true;
  // Typed text is turned to upper or lower case.
  TEditCharCase CharCase = TEditCharCase::ecNormal;

  // In-place use in a grid cell (PopupEdit.md). The value the cell's field
  // stores, and the value the editor starts from: the text unless the
  // editor has a value of its own (a key, the checked keys).
  virtual Variant EditingValue() const;
  virtual void SetEditingValue(const Variant& value);
  // Set by the grid while the editor edits a cell; it learns how the
  // editing ends. Enter, Tab and Escape are the grid's then, not the form's.
  std::function<void(TPopupEdit*, TcxInPlaceExit)> OnInPlaceExit;
  bool InPlace() const { return bool(OnInPlaceExit); }
  // The field of the cell being edited, set by the grid; null elsewhere.
  TField* BoundField = nullptr;

  // Events; the first argument is the sender.
  std::function<void(TPopupEdit*, const QString& text)> OnTextEdited;
  std::function<void(TPopupEdit*, TcxEditCloseUpReason)> OnCloseUp;

 protected:
  // A click on the button at this visible index; the drop-down arrow
  // toggles the popup, other buttons do nothing here.
  virtual void DoButtonDown(int visibleIndex);
  // Called before the popup shows, and after it has shown.
  virtual void DoInitPopup() {}
  virtual void DoPopup() {}
  // The popup's size: as wide as the editor (or its content with
  // DropDownAutoSize), as high as the content asks, at most 300 pixels.
  virtual QSize PopupSize() const;
  // Called after the popup closed, with the reason.
  virtual void DoCloseUp(TcxEditCloseUpReason) {}
  // Up, Down, PgUp, PgDn, Home or End (with or without Ctrl) while the
  // popup is open; true when the popup moved by it. By default the key goes
  // on to the popup's widgets.
  virtual bool MoveInPopup(int, Qt::KeyboardModifiers) { return false; }
  // A character typed while the popup is open; true when the popup took it.
  virtual bool TypeInPopup(const QString&) { return false; }
  // Set by an undo while Enter or Tab closes the popup: the key then does
  // not go on to end a cell's editing.
  bool FUndoCalledDuringKeyDown = false;
  // The inner editor's text changed by typing.
  virtual void ChangeHandler(const QString& text);
  // Every event of the editor's parts (the inner editor, the popup and
  // its widgets) passes through one guard here: what a handler raises (a
  // dataset that refuses an edit or a post, a lost connection) is shown as
  // the application shows an unhandled error and goes no further, since Qt
  // ends the program when an exception crosses its event loop. Input that
  // raised is taken as handled. Derived editors filter in FilterEvent.
  bool eventFilter(QObject* watched, QEvent* event) final;
  virtual bool FilterEvent(QObject* watched, QEvent* event);
  // Connects a signal of one of the editor's parts to a handler that runs
  // through the same guard.
  template <class Sender, class Signal, class Handler>
  void ConnectGuarded(Sender* sender, Signal signal, Handler handler) {
    // Qt tries the slot with fewer arguments than the signal has: the
    // constraint answers that try without instantiating the body.
    connect(sender, signal, this,
            [this, handler](auto&&... args) -> void
              requires(std::is_invocable_v<const Handler&, decltype(args)...> ||
                       std::is_invocable_v<const Handler&>)
            { RunGuarded([&] { CallHandler(handler, args...); }); });
  }
  // A handler may leave the signal's arguments unread.
  template <class Handler, class... Args>
  static void CallHandler(const Handler& handler, Args&&... args) {
    if constexpr (std::is_invocable_v<const Handler&, Args...>)
      handler(std::forward<Args>(args)...);
    else
      handler();
  }
  // Runs fn for the event loop: what it raises goes to TellFailure and no
  // further; EAbort, the silent refusal, is not told. False when fn raised.
  bool RunGuarded(const std::function<void()>& fn);
  // Tells a handler's failure as the application tells an unhandled error:
  // its error box with the failure's message.
  virtual void TellFailure(std::exception_ptr error);
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  // The width of the frame the editor and its buttons share.
  int FrameWidth() const;

 private:
  void LayoutButtons();
  // Ends the popup by a key; false when the key is not one that ends it.
  bool PopupKey(int key, Qt::KeyboardModifiers modifiers);
  // Ends the in-place editing by a key of the closed editor.
  bool InPlaceKey(int key, Qt::KeyboardModifiers modifiers);
  QLineEdit* FInnerEdit;
  std::vector<QToolButton*> FButtons;
  std::vector<int> FTags;
  std::vector<int> FWidths;
  QFrame* FPopup;
  QSizeGrip* FSizeGrip = nullptr;
  QPointer<QWidget> FPopupControl;
  bool FClosing = false;
};

// The row a key moves the chosen row of an open list to, among rows rows
// of which page fit on screen, from current (-1: none chosen): Down and Up
// one row (the first when none is chosen), PgDn and PgUp a page, Ctrl+End
// and Ctrl+Home the last and first. The result is within the rows (0 for
// an empty list); -2 when the key does not move the list. The one rule of
// every list that drops down from an editor.
int ListMoveTarget(int key, Qt::KeyboardModifiers modifiers, int current, int rows, int page);

// What a grid column knows of its editor: how to make one for a cell, and
// the text a cell shows for the value its field stores. A column holds it
// shared, so one set of properties can serve several columns.
class TcxCustomEditProperties {
 public:
  virtual ~TcxCustomEditProperties() = default;
  // A new editor for a cell; the grid owns it while the cell is edited.
  virtual TPopupEdit* CreateEditor(QWidget* parent) const = 0;
  // The cell's text for the stored value; field is the column's (absent
  // outside a grid). By default the value's text.
  virtual String GetDisplayText(const Variant& value, const TField* field) const;
  // The texts of many values at once, in their order, for a caller that
  // shows every row (an export): properties whose texts are read from
  // elsewhere (a lookup's rows) read them together. By default each
  // value's GetDisplayText.
  virtual std::vector<String> GetDisplayTexts(const std::vector<Variant>& values, const TField* field) const;
  // How the cell's text is aligned when the column sets nothing: none
  // leaves it to the field (numbers right), as the value's own text reads.
  virtual std::optional<TAlignment> DisplayAlignment() const { return std::nullopt; }
};
using TcxEditPropertiesRef = std::shared_ptr<TcxCustomEditProperties>;

// The editor-properties classes a form designer offers for a grid
// column, by the description it lists them under ("name|caption").
using TcxEditPropertiesFactory = std::function<TcxEditPropertiesRef()>;
void RegisterEditPropertiesClass(const String& description, TcxEditPropertiesFactory factory);
void UnregisterEditPropertiesClass(const String& description);
// The descriptions in the order they were registered.
std::vector<String> RegisteredEditPropertiesClasses();
// New properties of the registered class; null for an unknown description.
TcxEditPropertiesRef CreateRegisteredEditProperties(const String& description);
