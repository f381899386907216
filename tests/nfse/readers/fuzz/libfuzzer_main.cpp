// libFuzzer entry point: clang builds only (see the CMakeLists.txt beside).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/alvo_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::ExecutarEntradaFuzz(std::string_view(reinterpret_cast<const char*>(data), size),
                            VORN_TEST_DATA);
  return 0;
}
