/*
 * Implements the two owning collections of import columns and parameters. Each keeps its items as
 * unique_ptr in a vector, so a reference handed out stays valid while its item stays in the list,
 * and Delete or Clear destroys the item. Every indexed access goes through CheckItemIndex first.
 * Assign rebuilds the target through Add, so copied parameters get default names that their own
 * Assign then overwrites.
 */
#include "import/ImportColumns.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Rejects a negative index as well as one past the end, before any vector access, with EListError
// carrying the bad index.
template <class Items>
void CheckItemIndex(const Items& items, int index) {
  if (index < 0 || index >= static_cast<int>(items.size()))
    throw EListError(Format(RtlMessages::SListIndexError, {Int64{index}}));
}

}  // namespace

TSMIColumn* TSMIColumns::Add() {
  FItems.push_back(std::make_unique<TSMIColumn>());
  return FItems.back().get();
}

TSMIColumn& TSMIColumns::Columns(int index) const {
  CheckItemIndex(FItems, index);
  return *FItems[static_cast<size_t>(index)];
}

void TSMIColumns::Delete(int index) {
  CheckItemIndex(FItems, index);
  FItems.erase(FItems.begin() + index);
}

void TSMIColumns::Assign(const TSMIColumns& source) {
  // Self-assignment returns at once, since Clear would otherwise destroy the items being copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) Add()->Assign(*item);
}

void TSMIColumns::MakeFieldNamesUnique() {
  std::unordered_set<String> given, used;
  // The suffix each name (by its capitals) tried last: the ones below it
  // are taken for good, so many equal names are numbered in one pass,
  // not each from _2 again.
  std::unordered_map<String, Integer> lastSuffix;
  // Every original name is collected first, so a generated suffix never takes a name that a later
  // column already holds.
  for (const auto& item : FItems) given.insert(UpperCase(item->FieldName));
  for (const auto& item : FItems) {
    const String base = item->FieldName;
    String name = base;
    // Example: with "ID", "id" and "ID_2", "id" collides with "ID" and tries "id_2". The given
    // name "ID_2" already holds that, so it ends as "id_3". The third column keeps "ID_2".
    if (!used.insert(UpperCase(name)).second) {
      // The counter is keyed by the base in capitals, so "ID" and "id" share one number sequence.
      Integer& n = lastSuffix.try_emplace(UpperCase(base), 1).first->second;
      do {
        do name = base + u"_" + IntToStr(++n);
        while (given.contains(UpperCase(name)));
      } while (!used.insert(UpperCase(name)).second);
    }
    item->FieldName = name;
  }
}

void TSMIParameter::SetName(const String& value) {
  if (value == FName) return;
  // Only a caption still equal to the old name follows the rename. A caption the user changed
  // stays as it is.
  if (Caption == FName) Caption = value;
  FName = value;
}

void TSMIParameter::Assign(const TSMIParameter& source) {
  if (&source == this) return;
  FName = source.FName;
  Caption = source.Caption;
  Expression = source.Expression;
  Description = source.Description;
  ParamPromptValues = source.ParamPromptValues;
  ParameterEditor = source.ParameterEditor;
  ParameterMode = source.ParameterMode;
  Required = source.Required;
}

TSMIParameter* TSMIParameters::Add() {
  FItems.push_back(std::make_unique<TSMIParameter>(this));
  TSMIParameter* parameter = FItems.back().get();
  // Count already includes the new item, so the first parameter of an empty list is "Parameter1".
  parameter->SetName(u"Parameter" + IntToStr(Count()));
  return parameter;
}

TSMIParameter& TSMIParameters::Items(int index) const {
  CheckItemIndex(FItems, index);
  return *FItems[static_cast<size_t>(index)];
}

void TSMIParameters::Delete(int index) {
  CheckItemIndex(FItems, index);
  FItems.erase(FItems.begin() + index);
}

void TSMIParameters::Assign(const TSMIParameters& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) Add()->Assign(*item);
}

TSMIParameter* TSMIParameters::ParamByName(StringView name) const {
  for (const auto& item : FItems) {
    if (item->Name() == name) return item.get();
  }
  return nullptr;
}
