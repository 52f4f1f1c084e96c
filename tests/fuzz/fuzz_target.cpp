// One libFuzzer entry point per oracle; ENUMCHECK_FUZZ_CHECK names the oracle (see oracles.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "oracles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz_oracles::ENUMCHECK_FUZZ_CHECK(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "oracle: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
