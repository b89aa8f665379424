// seeds: tests/ksdatabase/corpus/ini
// libFuzzer target: the input read as a connection ini file.
#include <cstddef>
#include <cstdint>

#include "component/ksdatabase/ksConnectionIni.h"
#include "platform/rtl/RtlUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<TIniSection> sections = ParseIni(data, size);
  IniValue(sections, u"DATABASE", u"PASSWORD", u"");
  return 0;
}
