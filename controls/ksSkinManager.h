// The skin manager: one skin, read from the host's database on a worker
// thread and applied on the GUI thread to the application's palette and to
// every control that follows the skin. It keeps the controls it has told of
// the skin, the controls left out, the style controllers to restore when
// skins are off, and the scroll areas' colours from before skinning.
#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "controls/core/ksSkinContainer.h"
#include "controls/core/ksSkinDefaults.h"
#include "controls/ksSkin.h"

class TdxSkinLookAndFeelPainter;

// A form's skin controller: while skins are on it gives the form the
// skin's colours. The skin manager keeps one for widgets without a form.
class TksFormSkinController : public QObject {
  Q_OBJECT

 public:
  TksFormSkinController(QWidget* form, QObject* owner);
  QWidget* Form() const { return FForm; }
  // The form takes the skin's colours while skins are on, and its own
  // again when they are off.
  void Refresh();
  // Repaints the form.
  void Update();

 private:
  QPointer<QWidget> FForm;
  bool FApplied = false;
};

// A host's thread that waits for the skin read: it learns the identifier of
// a skin without a row, and it is always resumed, also after a failed read.
class TksHostThread {
 public:
  virtual ~TksHostThread() = default;
  virtual void SetCustomID(Integer id) = 0;
  virtual void Resume() = 0;
};

class TksSkinManagerBase : public QObject {
  Q_OBJECT

 public:
  explicit TksSkinManagerBase(QObject* owner);
  ~TksSkinManagerBase() override;

  bool GetEnabled() const { return (FEnabled || FEnabledDefaultSkin) && FControllersMade; }
  bool GetEnabledDefaultSkin() const { return FEnabledDefaultSkin; }
  const String& LastErrorText() const { return FLastErrorText; }
  const TksSkinData& Skin() const { return FSkin; }

  // The painter under "UserSkin" after the first skin load, none before.
  TdxSkinLookAndFeelPainter* Painter() const { return FPainter; }

  bool IsSkinDisabled(const QObject* control) const;
  // The control's window has a "DisableSkin" property that is true.
  static bool IsOwnerFormSkinDisabled(const QWidget* control);
  TksSkinInfo ReadSkinInfo(const QWidget* control);
  void AddSpecialControl(QWidget* control);
  void AddStyleController(QWidget* control, const TcxEditStyleController* controller);
  void EnableSkin(QWidget* control);
  void DisableSkin(QWidget* control);
  void SetEnabled(bool value);
  void Refresh();
  void Clear();
  // Records the colours of the scroll areas under the control, walking the
  // widgets on the GUI thread, then applies the skin to them.
  void StoreControls(QWidget* control);
  // Loads the blob as the user skin; a blob that is no skin switches skins off.
  void ApplyNewSkin(const std::string& stream, const String& skinName);
  // Starts the read on a worker thread when the host's settings switch
  // skins on; else switches them off and resumes the host thread at once.
  void Initialize(TksSkinScheme scheme, TksHostThread* hostThread);
  // Waits for a running read (finalization and tests).
  void WaitForLoad();

  // Per-form skin controllers. Create makes one for a form that has its
  // window (none before), refreshed and updated; the caller owns it and
  // enters it with AddFormSkinController when the manager should find it.
  TksFormSkinController* FormSkinControllerCreate(QWidget* form);
  void AddFormSkinController(TksFormSkinController* controller);
  // The controller of the control's form, the last entered first; a control
  // without a form gets the controller of a hidden form the manager keeps,
  // the same every time. False when none is found.
  bool FormSkinControllerFind(QWidget* control, TksFormSkinController*& controller);
  // Takes the controller out of the list without freeing it.
  void FormSkinControllerRemove(TksFormSkinController* controller);

  // Default-skin adjustments. The default skin is off from creation; a host
  // that wants the adjustments switches it on.
  void SetEnabledDefaultSkin(bool value) { FEnabledDefaultSkin = value; }
  // Each widget of the form (not the parts of an editor) gets
  // DefaultSkinAdjustOneComponent; nothing while the default skin is off or
  // the form is left out of skinning.
  void DefaultSkinAdjustAllComponents(QWidget* component);
  void DefaultSkinAdjustOneComponent(QWidget* component);
  // DefaultSkinAdjustLook on the control and on each child, last first,
  // whether the default skin is on or not.
  void DefaultSkinAdjustAllControls(QWidget* control);
  // A check combo's caption and a radio button become transparent; any
  // other text editor (not the lookup library's combo) moves a pixel up and
  // left and grows two wider and higher; panels and scroll areas take the
  // surface colour (with the default skin on); a check box is at most 21
  // pixels high.
  void DefaultSkinAdjustLook(QWidget* control);
  void DefaultSkinAdjustOneComponentColor(QWidget* control);

 private:
  void EnableDisableController(bool enable);
  void ProcessAllControls();
  void ProcessStoredControls();
  void ProcessStyleControllers();
  static void ApplyController(QWidget* control, const TcxEditStyleController* controller);
  void ApplySkinTo(QWidget* control);

  struct StyleMatch {
    QPointer<QWidget> Control;
    const TcxEditStyleController* Controller;
    QPalette Before;
  };
  struct StoredColor {
    QPointer<QWidget> Control;
    QColor Color;
  };
  TksSkinInfo FSkinInfo;
  TksSkinData FSkin;
  String FLastErrorText;
  std::vector<QPointer<QWidget>> FIgnoredControls;
  std::vector<QPointer<QWidget>> FAddedControls;
  std::vector<StyleMatch> FStyleControllers;
  std::vector<StoredColor> FStoredControls;
  QPalette FPaletteBefore;
  TdxSkinLookAndFeelPainter* FPainter = nullptr;  // not owned
  std::vector<QPointer<TksFormSkinController>> FFormSkinControllers;
  std::unique_ptr<QWidget> FFormHidden;
  TksFormSkinController* FSkinForm0ControllerRef = nullptr;  // a child of the manager
  bool FControllersMade = false;
  bool FEnabled = false;
  bool FEnabledDefaultSkin = false;
  std::thread FLoadThread;
};

// The class-wide face of the one manager, made on first use as a child of
// the application object.
class TksSkinManager {
 public:
  static TksSkinManagerBase& Controller();
  static TksSkinManagerBase& SkinController() { return Controller(); }
  static bool Exists();
  // Start-up step of the skin manager unit, and its finalization.
  static void UnitInitialize();
  static void UnitFinalize();

  static void Initialize(TksHostThread* hostThread, TksSkinScheme scheme) {
    Controller().Initialize(scheme, hostThread);
  }
  // The host's setting; the manager is not made for it.
  static bool GetUseSkins();
  // Suspended while the count is above 0; no operation of the library
  // changes it.
  static bool GetSuspended() { return FIsSuspendedCount > 0; }
  static bool GetEnabledDefaultSkin() { return Controller().GetEnabledDefaultSkin(); }
  // Never while skins are on in the settings or the default skin is on;
  // else what the skin information says for the component.
  static bool UseColorScheme(QWidget* component);
  static void ApplyNewSkin(const std::string& stream, const String& skinName) {
    Controller().ApplyNewSkin(stream, skinName);
  }
  // While suspended, says so and changes nothing.
  static void SetEnabled(bool value);
  // The manager's SetEnabled, unless suspended.
  static void EnableDisableController(bool value);
  static void Refresh();
  // Only a control that follows the skin is reported.
  static void AddSpecialControl(QWidget* control);
  static void AddStyleController(QWidget* control, const TcxEditStyleController* controller) {
    Controller().AddStyleController(control, controller);
  }
  static void DefaultSkinAdjustAllComponents(QWidget* component) {
    Controller().DefaultSkinAdjustAllComponents(component);
  }
  static void DefaultSkinAdjustAllControls(QWidget* control) { Controller().DefaultSkinAdjustAllControls(control); }
  static void EnableSkin(QWidget* control) { Controller().EnableSkin(control); }
  static void DisableSkin(QWidget* control) { Controller().DisableSkin(control); }
  static void DisableSkin(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls) DisableSkin(control);
  }
  static bool IsSkinDisabled(const QObject* component) { return Controller().IsSkinDisabled(component); }
  static TksSkinInfo ReadSkinInfo(const QWidget* component) { return Controller().ReadSkinInfo(component); }
  static void StoreControls(QWidget* control) { Controller().StoreControls(control); }
  static void Clear() { Controller().Clear(); }
  static TksFormSkinController* FormSkinControllerCreate(QWidget* form) {
    return Controller().FormSkinControllerCreate(form);
  }
  static bool FormSkinControllerFind(QWidget* control, TksFormSkinController*& controller) {
    return Controller().FormSkinControllerFind(control, controller);
  }
  static void FormSkinControllerRemove(TksFormSkinController* controller) {
    Controller().FormSkinControllerRemove(controller);
  }

 private:
  static inline Integer FIsSuspendedCount = 0;
};

// What SetEnabled shows while the manager is suspended.
inline constexpr StringView SkinManagerSuspendedText =
    u"CLASS IS SUSPENDED!\rVALUE FOR ENABLED IS NOT APPLIED NOR STORED!";
