#include "runtime/ksLib.h"

namespace {
std::unique_ptr<TksLib> ULib;
}

TksConvert& TksLib::Convert() {
  if (!FConvert) FConvert = std::make_unique<TksConvert>();
  return *FConvert;
}

TksStr& TksLib::Str() {
  if (!FStr) FStr = std::make_unique<TksStr>();
  return *FStr;
}

TksSQL& TksLib::SQL() {
  if (!FSQL) FSQL = std::make_unique<TksSQL>();
  return *FSQL;
}

TksLib* Lib(bool aNew) {
  if (aNew) return new TksLib;
  if (!ULib) ULib = std::make_unique<TksLib>();
  return ULib.get();
}

TFormatSettings FormatSettingsCommon() { return Lib()->Convert().FormatSettings(); }
WideChar ThousandSeparator() { return FormatSettingsCommon().ThousandSeparator; }
WideChar DecimalSeparator() { return FormatSettingsCommon().DecimalSeparator; }

void ksLibFinalize() { ULib.reset(); }
