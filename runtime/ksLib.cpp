#include "runtime/ksLib.h"

namespace {
std::unique_ptr<TksLib> ULib;
}

TksConvert& TksLib::Convert() { return Make(FConvert); }
TksStr& TksLib::Str() { return Make(FStr); }
TksSQL& TksLib::SQL() { return Make(FSQL); }
TksVrn& TksLib::Vrn() { return Make(FVrn); }
TksShell& TksLib::Shell() { return Make(FShell); }
TksComp& TksLib::Comp() { return Make(FCmp); }
TksGraphics& TksLib::Graphics() { return Make(FGraphics); }
TksIcons& TksLib::Icons() { return Make(FIcons); }
TksDialogs& TksLib::Dialogs() { return Make(FDialogs); }

TksLib* Lib(bool aNew) {
  if (aNew) return new TksLib;
  if (!ULib) ULib = std::make_unique<TksLib>();
  return ULib.get();
}

TFormatSettings FormatSettingsCommon() { return Lib()->Convert().FormatSettings(); }
WideChar ThousandSeparator() { return FormatSettingsCommon().ThousandSeparator; }
WideChar DecimalSeparator() { return FormatSettingsCommon().DecimalSeparator; }

void ksLibFinalize() { ULib.reset(); }
