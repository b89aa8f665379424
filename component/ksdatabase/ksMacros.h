// The "&name" macros of a statement's text as objects a host sets by name:
// each value replaces its macro when the statement runs (an unset macro
// stays as written). Scripts and datasets keep one list each.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

// Hands a value to the statement that owns the macro.
using TksMacroSetter = std::function<void(const String& name, const String& value)>;

class TksMacro {
 public:
  TksMacro(const TksMacroSetter& set, String name) : FSet(set), FName(std::move(name)) {}
  const String& Name() const { return FName; }
  const String& Value() const { return FValue; }
  void SetValue(const String& value) { FSet(FName, value); }

 private:
  friend class TksMacros;
  const TksMacroSetter& FSet;
  String FName;
  String FValue;
};

// The macros a text names, in order of their first use.
class TksMacros {
 public:
  explicit TksMacros(TksMacroSetter set) : FSet(std::move(set)) {}
  TksMacros(const TksMacros&) = delete;
  TksMacros& operator=(const TksMacros&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TksMacro& Items(Integer index) const { return *FItems.at(static_cast<size_t>(index)); }
  // Names compare without regard to case.
  TksMacro* FindMacro(StringView name) const;
  // Raises EDatabaseError "Macro 'name' not found" when the text has none.
  TksMacro& MacroByName(StringView name) const;

  // Brings the list in line with the text, keeping the values set; a macro
  // the text still names stays the same object.
  void Sync(StringView sql);
  // A value set by name (also for a macro the text does not name yet).
  void Remember(const String& name, const String& value);

 private:
  TksMacroSetter FSet;
  std::vector<std::unique_ptr<TksMacro>> FItems;
  std::vector<std::pair<String, String>> FValues;
};
