// TksDialogs: the file open and save dialogs of the utility facade, shown
// through the dialog the GUI installs (without one, every request answers
// as a cancel).
#pragma once

#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Types.h"
#include "runtime/ksLibBase.h"

struct TksFileOpenOptions {
  String Filter;  // pairs of description and patterns: "Text|*.txt|All files|*"
  String InitialDir;
  TOpenOptions OpenOptions = 0;  // the open dialog's options; none take its plain form
  void Clear() {
    Filter.clear();
    InitialDir.clear();
    OpenOptions = 0;
  }
};

class TksDialogs final : public TksLibBase {
 public:
  TksDialogs() { DoInit(); }
  ~TksDialogs() override { DoUnInit(); }
  // On OK the chosen files go to fileName, separated by commas (one file
  // unless the options allow several), with every double quote removed;
  // true when the user chose.
  static bool OpenFile(String& fileName, const TksFileOpenOptions& options = {});
  // On OK the chosen name goes to fileName, with "." and the extension
  // added when it has none; on cancel fileName is emptied.
  static bool Save(String& fileName, StringView extension);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};
