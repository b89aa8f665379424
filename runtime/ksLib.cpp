/*
 * Makes each helper of the facade on first request through its factory, and holds the shared
 * facade that Lib() hands out until ksLibFinalize frees it; helpers live as long as their facade.
 */
#include "runtime/ksLib.h"

namespace {
std::unique_ptr<TksLib> ULib;
}

std::unique_ptr<TksVrn> Create_ksVrn() { return std::make_unique<TksVrn>(); }
std::unique_ptr<TksConvert> Create_ksConvert() { return std::make_unique<TksConvert>(); }
std::unique_ptr<TksStr> Create_ksStr() { return std::make_unique<TksStr>(); }
std::unique_ptr<TksShell> Create_ksShell() { return std::make_unique<TksShell>(); }
std::unique_ptr<TksDialogs> Create_ksDialogs() { return std::make_unique<TksDialogs>(); }
std::unique_ptr<TksSQL> Create_ksSQL() { return std::make_unique<TksSQL>(); }
std::unique_ptr<TksComp> Create_ksComp() { return std::make_unique<TksComp>(); }
std::unique_ptr<TksGraphics> Create_ksGraphics() { return std::make_unique<TksGraphics>(); }
std::unique_ptr<TksIcons> Create_ksIcons() { return std::make_unique<TksIcons>(); }

TksConvert& TksLib::Convert() { return Make(FConvert, Create_ksConvert); }
TksStr& TksLib::Str() { return Make(FStr, Create_ksStr); }
TksSQL& TksLib::SQL() { return Make(FSQL, Create_ksSQL); }
TksVrn& TksLib::Vrn() { return Make(FVrn, Create_ksVrn); }
TksShell& TksLib::Shell() { return Make(FShell, Create_ksShell); }
TksComp& TksLib::Comp() { return Make(FCmp, Create_ksComp); }
TksGraphics& TksLib::Graphics() { return Make(FGraphics, Create_ksGraphics); }
TksIcons& TksLib::Icons() { return Make(FIcons, Create_ksIcons); }
TksDialogs& TksLib::Dialogs() { return Make(FDialogs, Create_ksDialogs); }

// The explicit resets fix the freeing order, component helper first; member destruction alone
// would run in reverse declaration order, icons first.
TksLib::~TksLib() {
  FCmp.reset();
  FConvert.reset();
  FStr.reset();
  FVrn.reset();
  FShell.reset();
  FDialogs.reset();
  FSQL.reset();
  FGraphics.reset();
  FIcons.reset();
}

TksLib* Lib(bool aNew) {
  // Each call with aNew makes a fresh facade that is not stored.
  if (aNew) return new TksLib;
  if (!ULib) ULib = std::make_unique<TksLib>();
  return ULib.get();
}

// Makes the shared facade and its conversion helper if needed and returns a copy, so changing the
// result leaves the shared settings alone.
TFormatSettings FormatSettingsCommon() { return Lib()->Convert().FormatSettings(); }
WideChar ThousandSeparator() { return FormatSettingsCommon().ThousandSeparator; }
WideChar DecimalSeparator() { return FormatSettingsCommon().DecimalSeparator; }

void ksLibFinalize() { ULib.reset(); }
