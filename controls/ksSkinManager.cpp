/*
 * Keeps one skin manager, made on first use, and spreads its skin across the application.
 * Initialize reads the skin blob on a worker thread, resumes the host thread and queues
 * ApplyNewSkin to the manager's thread. ApplyNewSkin loads the container and then calls
 * SetEnabled. EnableDisableController then swaps the application palette and walks the registered
 * controls, the saved scroll-area colours, the style controllers and the form controllers, in that
 * order. The lists hold QPointers, are packed of dead entries before use, and each pass runs over
 * a copy.
 */
#include "controls/ksSkinManager.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVariant>
#include <algorithm>

#include "controls/core/ksSkinLoader.h"
#include "controls/core/ksSkinPainters.h"
#include "controls/ksCheckComboBox.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The one manager: Controller makes it, the destructor clears it only when it points at itself,
// and UnitFinalize deletes it.
TksSkinManagerBase* Manager = nullptr;


template <class T>
bool Contains(const std::vector<QPointer<T>>& list, const QObject* item) {
  // A null item is refused outright, because entries whose object has died compare equal to null.
  return item != nullptr && std::any_of(list.begin(), list.end(), [item](const QPointer<T>& p) { return p == item; });
}

template <class T>
void Pack(std::vector<T>& list) {
  // Drops the entries whose object is gone; a QPointer turns null when its object is destroyed.
  list.erase(std::remove_if(list.begin(), list.end(), [](const T& entry) { return entry.isNull(); }), list.end());
}

// The skin's colours over the palette they change.
QPalette SkinPalette(const TksSkinData& skin, QPalette palette) {
  // Only these nine roles are changed. A role the skin leaves at clNone keeps the palette's
  // colour, so a skin that sets only Window changes one role.
  const std::pair<const char*, QPalette::ColorRole> roles[] = {
      {"Window", QPalette::Window},          {"WindowText", QPalette::WindowText},
      {"Base", QPalette::Base},              {"AlternateBase", QPalette::AlternateBase},
      {"Text", QPalette::Text},              {"Button", QPalette::Button},
      {"ButtonText", QPalette::ButtonText},  {"Highlight", QPalette::Highlight},
      {"HighlightedText", QPalette::HighlightedText}};
  for (const auto& [name, role] : roles) {
    const TColor color = skin.ColorOf(name);
    if (color != clNone) palette.setColor(role, ToQColor(color));
  }
  return palette;
}

// Runs the step for one item of a pass: the library's own exceptions are
// recorded and the pass goes on; any other ends it (returns false).
template <class F>
bool Guarded(String& lastErrorText, F step) {
  try {
    step();
  } catch (const Exception& e) {
    // Only the last message is kept; an earlier item's message is overwritten.
    lastErrorText = e.Message();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

TksFormSkinController::TksFormSkinController(QWidget* form, QObject* owner) : QObject(owner), FForm(form) {}

void TksFormSkinController::Refresh() {
  // Returns early when no manager exists, so refreshing a form never creates one.
  if (!FForm || !TksSkinManager::Exists()) return;
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  if (manager.GetEnabled()) {
    FForm->setPalette(SkinPalette(manager.Skin(), FForm->palette()));
    FApplied = true;
  } else if (FApplied) {
    FForm->setPalette(QPalette());
    FApplied = false;
  }
}

void TksFormSkinController::Update() {
  if (FForm) FForm->update();
}

TksSkinManagerBase::TksSkinManagerBase(QObject* owner) : QObject(owner) { FSkinInfo.Clear(); }

TksSkinManagerBase::~TksSkinManagerBase() {
  // Joins the worker first so that it cannot outlive the object it captured as this.
  WaitForLoad();
  FFormSkinControllers.clear();
  FFormHidden.reset();
  if (Manager == this) Manager = nullptr;
}

void TksSkinManagerBase::WaitForLoad() {
  if (FLoadThread.joinable()) FLoadThread.join();
}

bool TksSkinManagerBase::IsSkinDisabled(const QObject* control) const { return Contains(FIgnoredControls, control); }

bool TksSkinManagerBase::IsOwnerFormSkinDisabled(const QWidget* control) {
  const QWidget* form = control ? control->window() : nullptr;
  // An unset property gives an invalid QVariant, which reads as false.
  return form != nullptr && form->property("DisableSkin").toBool();
}

TksSkinInfo TksSkinManagerBase::ReadSkinInfo(const QWidget* control) {
  // Packs first so that a dead entry is never matched.
  Pack(FIgnoredControls);
  const bool disabled = IsSkinDisabled(control) || IsOwnerFormSkinDisabled(control);
  // Both flags come from the same two inputs. Skinning on and the control allowed gives FEnabled;
  // skinning off and allowed gives FUseColorScheme; a disabled control gets neither. FName keeps
  // whatever ApplyNewSkin stored.
  FSkinInfo.FEnabled = GetEnabled() && !disabled;
  FSkinInfo.FUseColorScheme = !GetEnabled() && !disabled;
  FSkinInfo.FPainterRef = FPainter;
  return FSkinInfo;
}

void TksSkinManagerBase::ApplySkinTo(QWidget* control) {
  // Only controls that implement IksSkinSupport are told; any other widget is passed over
  // silently.
  if (auto* support = dynamic_cast<IksSkinSupport*>(control)) support->ApplySkinModifications(ReadSkinInfo(control));
}

void TksSkinManagerBase::AddSpecialControl(QWidget* control) {
  if (control == nullptr || Contains(FAddedControls, control)) return;
  FAddedControls.emplace_back(control);
  ApplySkinTo(control);
}

void TksSkinManagerBase::AddStyleController(QWidget* control, const TcxEditStyleController* controller) {
  if (control == nullptr) return;
  // The palette at registration is kept as Before and is restored while skins are on; the
  // controller's colour is applied at once only while skins are off.
  FStyleControllers.push_back({control, controller, control->palette()});
  if (!GetEnabled()) ApplyController(control, controller);
}

void TksSkinManagerBase::ApplyController(QWidget* control, const TcxEditStyleController* controller) {
  // Only the Base role changes; a null controller or a clNone colour leaves the palette as it is.
  if (controller == nullptr || controller->Color == clNone) return;
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, ToQColor(controller->Color));
  control->setPalette(palette);
}

void TksSkinManagerBase::EnableSkin(QWidget* control) {
  if (control == nullptr) return;
  FIgnoredControls.erase(std::remove(FIgnoredControls.begin(), FIgnoredControls.end(), control), FIgnoredControls.end());
  ApplySkinTo(control);
}

void TksSkinManagerBase::DisableSkin(QWidget* control) {
  if (control == nullptr) return;
  if (!Contains(FIgnoredControls, control)) FIgnoredControls.emplace_back(control);
  ApplySkinTo(control);
}

void TksSkinManagerBase::SetEnabled(bool value) {
  FEnabled = value;
  // The default skin keeps the skin palette on: SetEnabled(false) with the default skin on still
  // enables the controller, and GetEnabled stays true.
  EnableDisableController(FEnabledDefaultSkin || value);
}

void TksSkinManagerBase::Refresh() {
  // Does nothing before the first enabling. Switching off and on again rebuilds the palette from
  // FSkin.
  if (!FControllersMade) return;
  EnableDisableController(false);
  EnableDisableController(true);
}

void TksSkinManagerBase::Clear() {
  FAddedControls.clear();
  FStoredControls.clear();
  FStyleControllers.clear();
  FIgnoredControls.clear();
}

void TksSkinManagerBase::EnableDisableController(bool enable) {
  if (enable) {
    // The original palette is captured only on the first enabling, so a later enabling never saves
    // an already skinned palette. SkinPalette starts from it, so roles a new skin leaves unset
    // fall back to the pre-skin colours and not to the previous skin's.
    if (!FControllersMade) FPaletteBefore = QApplication::palette();
    FControllersMade = true;
    QApplication::setPalette(SkinPalette(FSkin, FPaletteBefore));
  } else if (FControllersMade) {
    // FControllersMade stays true after this, so from now on GetEnabled follows FEnabled and
    // FEnabledDefaultSkin alone.
    QApplication::setPalette(FPaletteBefore);
  }
  // Widgets that were never shown keep the palette they resolved when made;
  // each one without a palette of its own resolves it again.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->testAttribute(Qt::WA_SetPalette)) widget->setPalette(QPalette());
  }
  ProcessAllControls();
  ProcessStoredControls();
  ProcessStyleControllers();
  // The forms' own controllers follow.
  Pack(FFormSkinControllers);
  for (const QPointer<TksFormSkinController>& controller : FFormSkinControllers) controller->Refresh();
  // The hidden form's controller is not in the list, so it is refreshed on its own.
  if (FSkinForm0ControllerRef != nullptr) FSkinForm0ControllerRef->Refresh();
}

void TksSkinManagerBase::ProcessAllControls() {
  Pack(FAddedControls);
  // The loop runs over a copy so that a callback that adds or removes entries cannot invalidate
  // it. A control may die during the pass, so each one is checked again. A non-library exception
  // stops the pass with no message recorded.
  const std::vector<QPointer<QWidget>> pass = FAddedControls;
  for (const QPointer<QWidget>& control : pass) {
    if (control && !Guarded(FLastErrorText, [&] { ApplySkinTo(control); })) break;
  }
}

void TksSkinManagerBase::ProcessStoredControls() {
  FStoredControls.erase(std::remove_if(FStoredControls.begin(), FStoredControls.end(),
                                       [](const StoredColor& s) { return s.Control.isNull(); }),
                        FStoredControls.end());
  const std::vector<StoredColor> pass = FStoredControls;
  for (const StoredColor& stored : pass) {
    const bool goOn = Guarded(FLastErrorText, [&] {
      if (!stored.Control) return;
      // Skinned, a scroll area takes the surface colour of the default skin
      // (or, with that off, keeps the skin's); unskinned it gets its own back.
      if (GetEnabled()) {
        DefaultSkinAdjustOneComponentColor(stored.Control);
      } else {
        QPalette palette = stored.Control->palette();
        palette.setColor(QPalette::Window, stored.Color);
        stored.Control->setPalette(palette);
      }
    });
    if (!goOn) break;
  }
}

void TksSkinManagerBase::ProcessStyleControllers() {
  FStyleControllers.erase(std::remove_if(FStyleControllers.begin(), FStyleControllers.end(),
                                         [](const StyleMatch& s) { return s.Control.isNull(); }),
                          FStyleControllers.end());
  const std::vector<StyleMatch> pass = FStyleControllers;
  for (const StyleMatch& match : pass) {
    const bool goOn = Guarded(FLastErrorText, [&] {
      if (!match.Control) return;
      if (GetEnabled()) {
        match.Control->setPalette(match.Before);  // the skin's look, not the controller's
      } else {
        ApplyController(match.Control, match.Controller);
      }
    });
    if (!goOn) break;
  }
}

void TksSkinManagerBase::StoreControls(QWidget* control) {
  if (control == nullptr) return;
  // findChildren searches the whole tree, so nested scroll areas are recorded too, each with its
  // Window colour at this moment.
  for (QScrollArea* area : control->findChildren<QScrollArea*>()) {
    FStoredControls.push_back({area, area->palette().color(QPalette::Window)});
  }
  ProcessStoredControls();
}

void TksSkinManagerBase::ApplyNewSkin(const std::string& stream, const String& skinName) {
  (void)skinName;  // one skin per container: the name inside it is not needed
  // The name is always UserSkinName, whatever skinName says.
  FSkinInfo.FName = String(UserSkinName);
  // The span views the caller's string, which outlives this call.
  const std::span<const Byte> blob(reinterpret_cast<const Byte*>(stream.data()), stream.size());
  TksSkinData skin;
  String reason;
  const bool loaded = TryReadSkinContainer(blob, skin, &reason);
  // The painter is looked up even when the load failed.
  FPainter = SkinPainterManager().Find(String(UserSkinName));
  if (loaded) {
    if (auto* user = dynamic_cast<TdxSkinsUserSkinPainter*>(FPainter)) user->LoadFromStream(blob);
    FSkin = std::move(skin);
  } else {
    // On failure FSkin keeps the previous skin. SetEnabled(false) switches skinning off, unless
    // the default skin is on, which reapplies that previous skin.
    FLastErrorText = reason;
  }
  SetEnabled(loaded);
}

TksFormSkinController* TksSkinManagerBase::FormSkinControllerCreate(QWidget* form) {
  // A form without a native window gets no controller. The new one has no parent and is not
  // entered in the list here.
  if (form == nullptr || !form->testAttribute(Qt::WA_WState_Created)) return nullptr;
  auto* controller = new TksFormSkinController(form, nullptr);
  controller->Refresh();
  controller->Update();
  return controller;
}

void TksSkinManagerBase::AddFormSkinController(TksFormSkinController* controller) {
  // Entered as a QPointer, so a deleted controller drops out at the next Pack.
  if (controller != nullptr) FFormSkinControllers.emplace_back(controller);
}

bool TksSkinManagerBase::FormSkinControllerFind(QWidget* control, TksFormSkinController*& controller) {
  controller = nullptr;
  // The control's form, not the control itself.
  QWidget* form = control != nullptr && control->parentWidget() != nullptr ? control->parentWidget()->window() : nullptr;
  if (form != nullptr) {
    Pack(FFormSkinControllers);
    // The search runs from the back, so the controller entered last for a form wins.
    for (auto it = FFormSkinControllers.rbegin(); it != FFormSkinControllers.rend(); ++it) {
      if ((*it)->Form() == form) {
        controller = *it;
        break;
      }
    }
  } else {
    if (!FFormHidden) {
      // Made once. winId forces a native window without showing it; the controller is a child of
      // the manager, and the destructor frees the form.
      FFormHidden = std::make_unique<QWidget>();
      FFormHidden->winId();  // the window exists, hidden
      FSkinForm0ControllerRef = new TksFormSkinController(FFormHidden.get(), this);
      FSkinForm0ControllerRef->Refresh();
      FSkinForm0ControllerRef->Update();
    }
    controller = FSkinForm0ControllerRef;
  }
  return controller != nullptr;
}

void TksSkinManagerBase::FormSkinControllerRemove(TksFormSkinController* controller) {
  FFormSkinControllers.erase(std::remove(FFormSkinControllers.begin(), FFormSkinControllers.end(), controller),
                             FFormSkinControllers.end());
}

void TksSkinManagerBase::Initialize(TksSkinScheme scheme, TksHostThread* hostThread) {
  // A joinable std::thread that is assigned to calls std::terminate, so any earlier read is joined
  // first.
  WaitForLoad();
  USkinDefaults.Initialize(scheme);
  // A null control is never ignored and has no form, so this records the manager-wide state.
  USkinInfo = ReadSkinInfo(nullptr);
  bool useSkins = false;
  try {
    useSkins = GetUseSkins();
  } catch (...) {
    // The host thread is resumed before the exception goes on, so it is not left waiting.
    if (hostThread) hostThread->Resume();
    throw;
  }
  if (!useSkins) {
    // Skins off: the original palette comes back if one was saved, and no worker starts.
    EnableDisableController(false);
    if (hostThread) hostThread->Resume();
    return;
  }
  FLoadThread = std::thread([this, hostThread] {
    std::string stream;
    String name;
    bool apply = true;
    try {
      const Integer missing = LoadFromDBStream(stream, name);
      // A positive count with a host thread means a skin has no row: the host gets the identifier
      // and nothing is applied. Without a host thread the blob is applied anyway.
      if (missing > 0 && hostThread) {
        apply = false;
        hostThread->SetCustomID(missing);
      }
    } catch (...) {
      // A failed read applies what was read (nothing), which leaves skins off.
    }
    // Resumed in every case: a host waiting for the skin never waits for ever.
    if (hostThread) hostThread->Resume();
    if (apply) {
      // A queued functor runs on the manager's thread; the stream is moved into it.
      QMetaObject::invokeMethod(
          this, [this, stream = std::move(stream), name] { ApplyNewSkin(stream, name); }, Qt::QueuedConnection);
    }
  });
}

namespace {

// An editor whose inner editor, buttons and popup are its own parts.
bool HasOwnParts(const QWidget* widget) {
  return qobject_cast<const TPopupEdit*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget);
}

bool IsTextEditor(const QWidget* widget) {
  // Item views have parts of their own but are not text editors.
  return HasOwnParts(widget) && !qobject_cast<const QAbstractItemView*>(widget);
}

// The widgets of a form in the order they were made, without the parts of
// its editors and without windows of their own.
void CollectComponents(QWidget* parent, std::vector<QPointer<QWidget>>& out) {
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    out.emplace_back(child);
    // Recursion stops at editors, so their inner line edits and buttons are not collected.
    if (!HasOwnParts(child)) CollectComponents(child, out);
  }
}

}  // namespace

void TksSkinManagerBase::DefaultSkinAdjustAllComponents(QWidget* component) {
  // Only the descendants are adjusted, not the component itself.
  if (!FEnabledDefaultSkin || component == nullptr || IsSkinDisabled(component)) return;
  std::vector<QPointer<QWidget>> components;
  CollectComponents(component, components);
  for (const QPointer<QWidget>& each : components) {
    try {
      // An entry can be null if its widget was deleted while the pass runs.
      if (each) DefaultSkinAdjustOneComponent(each);
    } catch (...) {
      // One widget that cannot be adjusted leaves the others to be.
    }
  }
}

void TksSkinManagerBase::DefaultSkinAdjustOneComponent(QWidget* component) {
  if (FEnabledDefaultSkin && component != nullptr && !IsSkinDisabled(component)) DefaultSkinAdjustLook(component);
}

void TksSkinManagerBase::DefaultSkinAdjustAllControls(QWidget* control) {
  if (control == nullptr) return;
  // Adjusts the look without checking FEnabledDefaultSkin; only the colour step checks it.
  DefaultSkinAdjustLook(control);
  if (HasOwnParts(control)) return;
  const QList<QWidget*> children = control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->isWindow()) DefaultSkinAdjustAllControls(*it);
  }
}

void TksSkinManagerBase::DefaultSkinAdjustLook(QWidget* control) {
  if (control == nullptr) return;
  if (auto* check = qobject_cast<TksCheckComboBox*>(control)) {
    if (QLabel* label = check->LabelHelper()->EditLabel()) label->setAutoFillBackground(false);
  } else if (qobject_cast<QRadioButton*>(control)) {
    control->setAutoFillBackground(false);
  } else if (IsTextEditor(control) && !control->inherits("TKyCustomLookupComboBox")) {
    // The skin's editors draw a border of their own one pixel outside.
    control->setGeometry(control->geometry().adjusted(-1, -1, 1, 1));
    // Raising the minimum height keeps a layout from shrinking the control back.
    control->setMinimumHeight(control->minimumHeight() + 2);
  }
  DefaultSkinAdjustOneComponentColor(control);
  if (qobject_cast<QCheckBox*>(control)) control->setMaximumHeight(21);
}

void TksSkinManagerBase::DefaultSkinAdjustOneComponentColor(QWidget* control) {
  if (!FEnabledDefaultSkin || control == nullptr || IsSkinDisabled(control)) return;
  // An exact QFrame match only, so subclasses such as QLabel are left alone; any scroll area
  // counts.
  const bool panel = control->metaObject() == &QFrame::staticMetaObject;
  if (!panel && !qobject_cast<QScrollArea*>(control)) return;
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, ToQColor(USkinDefaults.FColorSurfaceBackground));
  control->setPalette(palette);
  // Without auto-fill the Window colour is not painted.
  control->setAutoFillBackground(true);
}

TksSkinManagerBase& TksSkinManager::Controller() {
  // Made on first use as a child of the application object; this also happens through the static
  // helpers that call Controller.
  if (Manager == nullptr) Manager = new TksSkinManagerBase(QCoreApplication::instance());
  return *Manager;
}

bool TksSkinManager::Exists() { return Manager != nullptr; }

// The global function, not this member, so the call does not recurse.
bool TksSkinManager::GetUseSkins() { return ::GetUseSkins(); }

bool TksSkinManager::UseColorScheme(QWidget* component) {
  // GetEnabledDefaultSkin creates the manager if it does not exist yet.
  if (GetUseSkins() || GetEnabledDefaultSkin()) return false;
  return ReadSkinInfo(component).FUseColorScheme;
}

void TksSkinManager::SetEnabled(bool value) {
  if (GetSuspended()) {
    ShowInformationMessage(nullptr, String(SkinManagerSuspendedText));
    return;
  }
  Controller().SetEnabled(value);
}

void TksSkinManager::EnableDisableController(bool value) {
  // Unlike SetEnabled, this is silent while suspended.
  if (!GetSuspended()) Controller().SetEnabled(value);
}

void TksSkinManager::Refresh() {
  if (!GetSuspended()) Controller().Refresh();
}

void TksSkinManager::AddSpecialControl(QWidget* control) {
  // Keeps FAddedControls down to the controls that the manager's passes can actually tell.
  if (dynamic_cast<IksSkinSupport*>(control) != nullptr) Controller().AddSpecialControl(control);
}

void TksSkinManager::UnitInitialize() {
  // Resets without deleting. The hooks then send each form through Controller, which makes the
  // manager for the first form.
  Manager = nullptr;
  RegisterUserSkinPainter();
  USkinAddSpecialControl = [](TksBaseForm* form) { TksSkinManager::Controller().AddSpecialControl(form); };
  USkinAdjust = [](TksBaseFormSkinned* form) { TksSkinManager::Controller().DefaultSkinAdjustAllComponents(form); };
}

void TksSkinManager::UnitFinalize() {
  // The hooks are cleared before the delete so that no form reaches a deleted manager. The painter
  // is unregistered only after the manager, whose FPainter points at it, is gone.
  USkinAddSpecialControl = nullptr;
  USkinAdjust = nullptr;
  delete Manager;
  Manager = nullptr;
  UnregisterUserSkinPainter();
}
