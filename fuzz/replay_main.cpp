// Runs inputs through one harness in an ordinary build, without libFuzzer or sanitizers:
// for reproducing a finding under a debugger and for timing an input.
// Usage: oxtrelle-fuzz-replay HARNESS FILE...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HARNESS FILE...\nharnesses:", argv[0]);
    for (const oxfuzz::Harness& h : oxfuzz::AllHarnesses()) std::fprintf(stderr, " %s", h.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const oxfuzz::Harness* chosen = nullptr;
  for (const oxfuzz::Harness& h : oxfuzz::AllHarnesses()) {
    if (std::strcmp(h.name, argv[1]) == 0) chosen = &h;
  }
  if (chosen == nullptr) {
    std::fprintf(stderr, "no harness %s\n", argv[1]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = std::chrono::steady_clock::now();
    chosen->run(bytes.data(), bytes.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s: %zu bytes in %.3f s\n", argv[i], bytes.size(), seconds);
  }
  return 0;
}
