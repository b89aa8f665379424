// The utility facade: one object that makes each group of helpers on
// first use. Lib() is the shared one (main thread); a worker takes a
// private one with Lib(true) and frees it.
#pragma once

#include <memory>

#include "runtime/ksConvert.h"
#include "runtime/ksSQL.h"
#include "runtime/ksStr.h"

class TksLib {
 public:
  TksConvert& Convert();
  TksStr& Str();
  TksSQL& SQL();
  static String EmptyStr() { return String(); }

 private:
  std::unique_ptr<TksConvert> FConvert;
  std::unique_ptr<TksStr> FStr;
  std::unique_ptr<TksSQL> FSQL;
};

// The shared facade, or with aNew a new one the caller owns (and deletes).
TksLib* Lib(bool aNew = false);
// A copy of the shared facade's conversion settings, and its separators.
TFormatSettings FormatSettingsCommon();
WideChar ThousandSeparator();
WideChar DecimalSeparator();
void ksLibFinalize();
