// The messages a run shows, caught where the user would see them: the
// closing text of a run with soShowMessage and no progress window.
#pragma once

#include <string>
#include <vector>

#include "export/ExportProgress.h"
#include "platform/rtl/Strings.h"

class TClosingMessages {
 public:
  TClosingMessages() {
    ExportDisplay() = TExportDisplay();
    ExportDisplay().ShowMessage = [this](const String& text, TExportMessageKind) {
      Texts.push_back(StringToUtf8(text));
    };
  }
  ~TClosingMessages() { ExportDisplay() = TExportDisplay(); }
  TClosingMessages(const TClosingMessages&) = delete;
  TClosingMessages& operator=(const TClosingMessages&) = delete;

  // The one message shown, or a note that there was not exactly one.
  std::string Only() const { return Texts.size() == 1 ? Texts[0] : std::to_string(Texts.size()) + " messages"; }

  std::vector<std::string> Texts;
};
