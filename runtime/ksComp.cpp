/*
 * Static helpers of TksComp that look at components through the platform component model: names,
 * class names, ownership, published properties read through IPublishedProperties, and the datasets
 * that components are bound to. Form and parent lookups and the window operations go through
 * GuiHooks(). Without those hooks the lookups give null or a shorter path, while the window
 * operations raise through RaiseNoDisplay. FreeObjectsInList deletes listed components, last
 * listed first, and keeps owned ones when asked.
 */
#include "runtime/ksComp.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PublishedProperties.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksGuiHooks.h"

namespace {
// Only ASCII letters and '_' count; ValidateName accepts digits separately, and only after the
// first character.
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
  // Counts down from ComponentCount, so the last owned component is appended first.
  for (int k = component.ComponentCount(); k-- > 0;) list.push_back(component.Components(k));
}

bool TksComp::ListFindClassComponent(const std::vector<TComponent*>& list, StringView className,
                                     TComponent*& component) {
  component = nullptr;
  // Searches from the end, so when several entries share the class name, the last one is returned.
  for (size_t k = list.size(); k-- > 0;) {
    if (list[k] && SameText(StrFromAscii(list[k]->ClassName()), className)) {
      component = list[k];
      return true;
    }
  }
  return false;
}

// For example, "1a-b" with '_' gives "_1a_b". The leading '1' is not a letter, so '_' is put in
// front, yet the '1' itself stays because it is a digit; the '-' becomes '_'.
String TksComp::ValidateName(StringView name, WideChar replace) {
  if (name.empty()) throw EAbort(u"Operation aborted");
  String result;
  if (!IsLetter(name[0])) result.push_back(replace);
  for (char16_t c : name) result.push_back(IsLetter(c) || (c >= u'0' && c <= u'9') ? c : replace);
  return result;
}

TComponent* TksComp::OwnerForm(TComponent* component, bool acceptSelfOwner) {
  const TksGuiHooks& hooks = GuiHooks();
  TComponent* mainForm = hooks.MainForm ? hooks.MainForm() : nullptr;
  TComponent* form = nullptr;
  if (component && component == mainForm) {
    form = component;
  } else if (hooks.IsForm) {
    // Starts at the component itself and keeps the last form met before the main form. For form B
    // owning form A owning a frame, the frame gives B. Without an IsForm hook, anything other than
    // the main form gives null.
    for (TComponent* c = component; c && c != mainForm; c = c->Owner())
      if (hooks.IsForm(c)) form = c;
  }
  // Both the main form itself and a form that is its own outermost form give null unless
  // acceptSelfOwner is set.
  return form == component && !acceptSelfOwner ? nullptr : form;
}

namespace {
bool FindText(const TComponent* component, StringView property, String& value) {
  value.clear();
  const auto* published = dynamic_cast<const IPublishedProperties*>(component);
  // value is cleared when the component has no published interface or the property cannot be read.
  // The result is true only for non-blank text, but value keeps its spaces.
  if (!published || !published->ReadPublishedText(property, value)) value.clear();
  return !Trim(value).empty();
}
}  // namespace

bool TksComp::FindCaption(const TComponent* component, String& caption) {
  return FindText(component, u"Caption", caption);
}

bool TksComp::FindHint(const TComponent* component, String& hint) { return FindText(component, u"Hint", hint); }

bool TksComp::FindFieldName(const TComponent* component, String& fieldName) {
  const auto* field = dynamic_cast<const TField*>(component);
  fieldName = field ? field->FieldName() : String();
  return !Trim(fieldName).empty();
}

namespace {
// The dataset a data source, a field or a dataset stands for.
TDataSet* DatasetOf(TComponent* object) {
  // Checked in this order; a null object fails every cast and gives null.
  if (auto* dataset = dynamic_cast<TDataSet*>(object)) return dataset;
  if (auto* source = dynamic_cast<TDataSource*>(object)) return source->DataSet();
  if (auto* field = dynamic_cast<TField*>(object)) return field->DataSet();
  return nullptr;
}
}  // namespace

bool TksComp::FindDataset(const TComponent* component, TDataSet*& dataset) {
  dataset = nullptr;
  const auto* published = dynamic_cast<const IPublishedProperties*>(component);
  if (published == nullptr) return false;
  dataset = DatasetOf(published->ReadPublishedObject(u"DataBinding"));
  // "Dataset" must hold a dataset, "Datasource" a data source.
  if (dataset == nullptr) dataset = dynamic_cast<TDataSet*>(published->ReadPublishedObject(u"Dataset"));
  if (dataset == nullptr) {
    if (auto* source = dynamic_cast<TDataSource*>(published->ReadPublishedObject(u"Datasource")))
      dataset = source->DataSet();
  }
  return dataset != nullptr;
}

String TksComp::CaptionHintName(const TComponent* component) {
  String text;
  // FindCaption clears text when it fails, so the hint or the name is written into an empty
  // string. For example, a blank caption, hint "Total" and field "AMOUNT" give "Total (AMOUNT)".
  if (!FindCaption(component, text) && !FindHint(component, text)) text = component ? component->Name() : String();
  String fieldName;
  if (FindFieldName(component, fieldName)) text += u" (" + fieldName + u")";
  return text;
}

String TksComp::ParentPath(const TComponent* control, StringView delimiter) {
  const TksGuiHooks& hooks = GuiHooks();
  String path;
  // Walks from the control up the parents and puts each name in front. Form1 > Panel1 > (no name)
  // > Edit1 with "." gives "Form1.Panel1.Edit1". Without a Parent hook, only the control's own
  // name remains.
  for (const TComponent* c = control; c; c = hooks.Parent ? hooks.Parent(c) : nullptr) {
    if (c->Name().empty()) continue;
    path = path.empty() ? c->Name() : c->Name() + String(delimiter) + path;
  }
  return path;
}

void TksComp::DragControlWithMouse(TComponent* control) {
  // Checked before the call, so a missing hook raises instead of calling an empty function.
  if (!GuiHooks().DragControlWithMouse) RaiseNoDisplay("Dragging a control");
  GuiHooks().DragControlWithMouse(control);
}

void TksComp::FormTitleBarHide(TComponent* form) {
  if (!GuiHooks().FormTitleBarHide) RaiseNoDisplay("Hiding a form's title bar");
  GuiHooks().FormTitleBarHide(form);
}

void TksComp::UnparentWinControls(TComponent* control) {
  if (!GuiHooks().UnparentWinControls) RaiseNoDisplay("Detaching child controls");
  GuiHooks().UnparentWinControls(control);
}

void TksComp::FreeObjectsInList(std::vector<TComponent*>& list, bool freeOnlyNotOwned) {
  std::erase(list, nullptr);
  // Taken out first, so a component whose destructor looks at the list
  // never finds itself in it.
  std::vector<TComponent*> pending(list.rbegin(), list.rend());
  list.clear();
  for (TComponent* component : pending) {
    if (!component || component->IsDestroying()) continue;
    if (freeOnlyNotOwned && component->Owner()) {
      list.push_back(component);
      continue;
    }
    try {
      delete component;
    } catch (...) {
      // One component that fails to go must not keep the others.
    }
  }
  // Nulls are removed again because the destructors ran while the list was reachable through its
  // reference.
  std::erase(list, nullptr);
}
