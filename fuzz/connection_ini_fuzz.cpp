// seeds: tests/ksdatabase/corpus/ini
// libFuzzer target: the input read as a connection ini file's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemIniFile ini(u"");
  ini.SetText(Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size)));
  ini.ReadString(u"DATABASE", u"PASSWORD", u"");
  return 0;
}
