// Statements that write a dataset's changes, kept apart from the dataset so
// that forms can share them: a dataset whose UpdateObject is this one runs
// its statements in place of its own (an empty one leaves the dataset's).
// They name fields as ":name" and the values before the edit as
// ":OLD_name", as the dataset's own do.
#pragma once

#include "platform/rtl/Component.h"

class TMSUpdateSQL : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TMSUpdateSQL"; }

  String InsertSQL, ModifySQL, DeleteSQL, RefreshSQL;
};
