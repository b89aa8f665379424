// The utility facade: one object that makes each group of helpers on
// first use. Lib() is the shared one (main thread); a worker takes a
// private one with Lib(true) and frees it.
#pragma once

#include <memory>

#include "runtime/ksComp.h"
#include "runtime/ksConvert.h"
#include "runtime/ksDialogs.h"
#include "runtime/ksGraphics.h"
#include "runtime/ksIcons.h"
#include "runtime/ksSQL.h"
#include "runtime/ksShell.h"
#include "runtime/ksStr.h"
#include "runtime/ksVrn.h"

// The helpers' factories: each makes one helper, set up, that the caller owns.
std::unique_ptr<TksVrn> Create_ksVrn();
std::unique_ptr<TksConvert> Create_ksConvert();
std::unique_ptr<TksStr> Create_ksStr();
std::unique_ptr<TksShell> Create_ksShell();
std::unique_ptr<TksDialogs> Create_ksDialogs();
std::unique_ptr<TksSQL> Create_ksSQL();
std::unique_ptr<TksComp> Create_ksComp();
std::unique_ptr<TksGraphics> Create_ksGraphics();
std::unique_ptr<TksIcons> Create_ksIcons();

class TksLib {
 public:
  TksLib() = default;
  TksLib(const TksLib&) = delete;
  TksLib& operator=(const TksLib&) = delete;
  // Frees the helpers, the component helper first.
  ~TksLib();

  TksConvert& Convert();
  TksStr& Str();
  TksSQL& SQL();
  TksVrn& Vrn();
  TksShell& Shell();
  TksComp& Comp();
  TksGraphics& Graphics();
  TksIcons& Icons();
  TksDialogs& Dialogs();
  static String EmptyStr() { return String(); }

 private:
  template <class T>
  static T& Make(std::unique_ptr<T>& helper, std::unique_ptr<T> (*factory)()) {
    if (!helper) helper = factory();
    return *helper;
  }

  std::unique_ptr<TksConvert> FConvert;
  std::unique_ptr<TksStr> FStr;
  std::unique_ptr<TksVrn> FVrn;
  std::unique_ptr<TksShell> FShell;
  std::unique_ptr<TksDialogs> FDialogs;
  std::unique_ptr<TksSQL> FSQL;
  std::unique_ptr<TksComp> FCmp;
  std::unique_ptr<TksGraphics> FGraphics;
  std::unique_ptr<TksIcons> FIcons;
};

// The shared facade, or with aNew a new one the caller owns (and deletes).
TksLib* Lib(bool aNew = false);
// A copy of the shared facade's conversion settings, and its separators.
TFormatSettings FormatSettingsCommon();
WideChar ThousandSeparator();
WideChar DecimalSeparator();
void ksLibFinalize();
