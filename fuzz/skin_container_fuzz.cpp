// seeds: tests/controls_core/corpus/skin
// libFuzzer target: the input read as a skin container.
#include <cstddef>
#include <cstdint>

#include "controls/core/ksSkinContainer.h"
#include "platform/rtl/RtlUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RtlInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TksSkinData skin;
  if (TryReadSkinContainer({data, size}, skin)) {
    // What was read writes back to the same bytes.
    if (WriteSkinContainer(skin) != std::string(reinterpret_cast<const char*>(data), size)) __builtin_trap();
  }
  return 0;
}
