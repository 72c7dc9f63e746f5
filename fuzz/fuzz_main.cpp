// The libFuzzer program of one harness, chosen at compile time by OXFUZZ_HARNESS.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return oxfuzz::OXFUZZ_HARNESS(data, size);
}
