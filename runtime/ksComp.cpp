#include "runtime/ksComp.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
}  // namespace

bool TksComp::CanAccess(const TComponent* component) {
  return component && !component->Loading() && !component->IsDestroying();
}

String TksComp::NameAndOrClassName(const TComponent* component) {
  if (!component) return u"Nil";
  if (!Trim(component->Name()).empty()) return component->Name();
  return StrFromAscii(component->ClassName());
}

void TksComp::CopyOwnedToList(const TComponent& component, std::vector<TComponent*>& list) {
  for (int k = component.ComponentCount(); k-- > 0;) list.push_back(component.Components(k));
}

bool TksComp::ListFindClassComponent(const std::vector<TComponent*>& list, StringView className,
                                     TComponent*& component) {
  component = nullptr;
  for (size_t k = list.size(); k-- > 0;) {
    if (list[k] && SameText(StrFromAscii(list[k]->ClassName()), className)) {
      component = list[k];
      return true;
    }
  }
  return false;
}

String TksComp::ValidateName(StringView name, WideChar replace) {
  if (name.empty()) throw EAbort(u"Operation aborted");
  String result;
  if (!IsLetter(name[0])) result.push_back(replace);
  for (char16_t c : name) result.push_back(IsLetter(c) || (c >= u'0' && c <= u'9') ? c : replace);
  return result;
}
