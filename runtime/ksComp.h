// TksComp: walking and querying components, the part of the utility
// facade that needs no widgets.
#pragma once

#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Types.h"
#include "runtime/ksLibBase.h"

class TDataSet;

class TksComp final : public TksLibBase {
 public:
  TksComp() { DoInit(); }
  ~TksComp() override { DoUnInit(); }
  // Given, and neither loading nor being destroyed.
  static bool CanAccess(const TComponent* component);
  // "Nil" for none; its name; its class name when the name is blank.
  static String NameAndOrClassName(const TComponent* component);
  // Appends what the component owns, the last owned first.
  static void CopyOwnedToList(const TComponent& component, std::vector<TComponent*>& list);
  // The last component of the list with that class name (ignoring case).
  static bool ListFindClassComponent(const std::vector<TComponent*>& list, StringView className,
                                     TComponent*& component);
  // replace for a first character that is not a letter or "_", then every
  // character with each one other than a letter, digit or "_" replaced;
  // an empty name aborts silently (EAbort).
  static String ValidateName(StringView name, WideChar replace);

  // The outermost form on the owner chain below the main form (the main
  // form itself when the component is it); null when none, and null when
  // that form is the component itself unless acceptSelfOwner.
  static TComponent* OwnerForm(TComponent* component, bool acceptSelfOwner);
  // The published text property "Caption" or "Hint"; true when not blank.
  static bool FindCaption(const TComponent* component, String& caption);
  static bool FindHint(const TComponent* component, String& hint);
  // A data field's own field name; true when not blank. (Editors bound to
  // fields through a data binding are not known below the GUI.)
  static bool FindFieldName(const TComponent* component, String& fieldName);
  // The dataset behind the component: its published "DataBinding" (a data
  // source's dataset, or a field's), else its published "Dataset", else its
  // published "Datasource"'s dataset; false (dataset null) when none.
  static bool FindDataset(const TComponent* component, TDataSet*& dataset);
  // The caption when not blank, else the hint, else the name; followed by
  // " (" field name ")" when it has one.
  static String CaptionHintName(const TComponent* component);
  // Names of the control's parents, outermost first, down to the control
  // itself, joined by delimiter; parents without a name are left out.
  static String ParentPath(const TComponent* control, StringView delimiter);
  // Frees the listed components, skipping those being destroyed; with
  // freeOnlyNotOwned an owned one goes back into the list instead. A
  // failure while freeing one is swallowed and the next follows. The list
  // ends without null slots.
  static void FreeObjectsInList(std::vector<TComponent*>& list, bool freeOnlyNotOwned);
  // Window operations; they need the display (EksNoDisplay without it).
  static void DragControlWithMouse(TComponent* control);
  static void FormTitleBarHide(TComponent* form);
  static void UnparentWinControls(TComponent* control);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};
