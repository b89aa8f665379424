// TksDialogs: the file open and save dialogs of the utility facade, shown
// through the dialog the GUI installs (without one, every request answers
// as a cancel).
#pragma once

#include "platform/rtl/Types.h"

struct TksFileOpenOptions {
  String Filter;  // pairs of description and patterns: "Text|*.txt|All files|*"
  String InitialDir;
  void Clear() {
    Filter.clear();
    InitialDir.clear();
  }
};

class TksDialogs {
 public:
  // On OK the chosen file goes to fileName with every double quote
  // removed; true when the user chose one.
  static bool OpenFile(String& fileName, const TksFileOpenOptions& options = {});
  // On OK the chosen name goes to fileName, with "." and the extension
  // added when it has none; on cancel fileName is emptied.
  static bool Save(String& fileName, StringView extension);
};
