// One libFuzzer entry point per oracle; ENUMCHECK_FUZZ_CHECK names the oracle (see oracles.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "oracles.h"

// The form stream's live forms lay out text: of that, only the font library's process-long
// configuration (loaded on the first layout) is excused from the leak checker, as in the
// end-to-end tests; everything of ours must be freed.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = fuzz_oracles::ENUMCHECK_FUZZ_CHECK(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "oracle: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
