/*
 * Keeps a tree of components in which each owner holds the components it owns and frees them when
 * it goes. Each owner also keeps a subset of what it owns, FHearing, whose members hear about
 * every sibling's removal through Notification. Free-notification links are stored on both sides,
 * so either destructor can break them. The destructor undoes all of this in a fixed order:
 * free-notification links first, then owned children, then the entry in its own owner. A
 * process-wide list of top-level components is searched by name without regard to letter case.
 */
#include "platform/rtl/Component.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// Only ASCII letters and underscore may come first, and digits may follow: "_a1" passes, while
// "1a", "" and any non-ASCII letter fail.
bool IsValidIdent(StringView ident) {
  if (ident.empty()) return false;
  auto alpha = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  if (!alpha(ident[0])) return false;
  for (char16_t c : ident.substr(1)) {
    if (!alpha(c) && !(c >= u'0' && c <= u'9')) return false;
  }
  return true;
}

// Joining the owner here makes the owner delete this component later; InsertComponent sets FOwner.
TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

namespace {

// Never destroyed: a component freed during the program's exit still
// leaves the list safely.
std::vector<TComponent*>& TopLevelComponents() {
  static auto* components = new std::vector<TComponent*>;
  return *components;
}

// Erases the last occurrence of the item; whether there was one.
bool EraseFromBack(std::vector<TComponent*>& items, TComponent* item) {
  // The search runs from the back because recent components are the likely ones;
  // std::next(it).base() turns the reverse iterator into a forward one on the same element.
  auto it = std::find(items.rbegin(), items.rend(), item);
  if (it == items.rend()) return false;
  items.erase(std::next(it).base());
  return true;
}

}  // namespace

void RegisterTopLevelComponent(TComponent* component) {
  // A null pointer or a component already listed is ignored, so the list holds each component
  // once.
  if (component != nullptr && std::find(TopLevelComponents().begin(), TopLevelComponents().end(), component) ==
                                  TopLevelComponents().end())
    TopLevelComponents().push_back(component);
}

void UnregisterTopLevelComponent(TComponent* component) { std::erase(TopLevelComponents(), component); }

TComponent* FindTopLevelComponent(StringView name) {
  // An empty name finds nothing, not even a component that has no name.
  if (name.empty()) return nullptr;
  for (TComponent* c : TopLevelComponents()) {
    if (SameText(c->Name(), name)) return c;
  }
  return nullptr;
}

TComponent::~TComponent() {
  // Destroying is called first, so IsDestroying is true while the notices below run.
  Destroying();
  UnregisterTopLevelComponent(this);
  // Those that asked to hear of our end hear it before anything else goes.
  while (!FFreeNotifies.empty()) {
    // The link is removed on both sides before the notice is sent, so the notified component
    // cannot reach back into this half-destroyed one.
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(c->FFreeNotifies, this);
    c->Notification(this, true);
  }
  // Owned components go first, the last created first.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    // The child leaves FHearing here directly rather than through RemoveComponent, so its siblings
    // get no notices while the owner tears down. Clearing FOwner keeps the child's destructor from
    // calling back into this owner.
    if (c->FHearsSiblingRemovals) EraseFromBack(FHearing, c);
    c->FOwner = nullptr;
    delete c;
  }
  // Only after the children are gone does the owner drop this component and notify this
  // component's siblings.
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const String& value) {
  // Assigning the current name does nothing; an empty name is always allowed and is never checked
  // against siblings.
  if (value == FName) return;
  if (!value.empty() && !IsValidIdent(value)) throw EComponentError(Format(RtlMessages::SInvalidName, {value}));
  if (!value.empty() && FOwner != nullptr) {
    TComponent* other = FOwner->FindComponent(value);
    // The lookup ignores case, so renaming "abc" to "ABC" finds the component itself and is
    // allowed.
    if (other != nullptr && other != this) throw EComponentError(Format(RtlMessages::SDuplicateName, {value}));
  }
  FName = value;
}

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents) {
    if (SameText(c->FName, name)) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // A component that already has an owner leaves it first, and that owner's hearers are notified.
  if (component->FOwner != nullptr) component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  if (component->FHearsSiblingRemovals) FHearing.push_back(component);
  component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  // Components mostly go in the reverse order of their making.
  if (!EraseFromBack(FComponents, component)) return;
  if (component->FHearsSiblingRemovals) EraseFromBack(FHearing, component);
  component->FOwner = nullptr;
  // By index: a notice may remove another component.
  for (size_t i = 0; i < FHearing.size(); ++i) FHearing[i]->Notification(component, true);
}

void TComponent::IgnoreSiblingRemovals() {
  if (!FHearsSiblingRemovals) return;
  FHearsSiblingRemovals = false;
  if (FOwner != nullptr) EraseFromBack(FOwner->FHearing, this);
}

void TComponent::Notification(TComponent*, bool) {}

// Nulls, self links and links this side already holds are skipped; each link is stored on both
// sides so that either destructor can break it.
void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end()) return;
  FFreeNotifies.push_back(component);
  component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  std::erase(FFreeNotifies, component);
  std::erase(component->FFreeNotifies, this);
}
