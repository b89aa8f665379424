// seeds: tests/export/corpus/true_type_subset
// libFuzzer target: the input read as a font file that a PDF export cuts
// down to the glyphs it draws. The seed is DejaVu Sans cut by the same
// routine to six characters ("AŽčé1(").
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/true_type_subset_input.h"
#include "platform/rtl/RtlUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = CheckTrueTypeSubsetInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
