// seeds: tests/ksdatabase/corpus/delimited
// libFuzzer target: the input imported as a delimited-text file of the
// dataset exchange into a table of every kind of field it writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/delimited_text_input.h"
#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"
#include "table/MemData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  MemDataInitialize();
  RuntimeInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = CheckDelimitedTextInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
