// TksComp: walking and querying components, the part of the utility
// facade that needs no widgets.
#pragma once

#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Types.h"

class TksComp {
 public:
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
};
