// Every input that ever found a fault in a parser, and the fuzz seeds, replayed through the
// fuzz targets' oracles (tests/fuzz/oracles.h), so that a fault once found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "oracles.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::string (*check)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"form_stream", fuzz_oracles::CheckFormStream},
    {"form_text", fuzz_oracles::CheckFormText},
    {"resource_script", fuzz_oracles::CheckResourceScript},
    {"icon", fuzz_oracles::CheckIcon},
};

TEST(FuzzRegressions, EveryFoundFaultAndSeedPassesItsOracle) {
  for (const Target& t : kTargets) {
    int replayed = 0;
    for (const char* folder : {"regressions", "corpus"}) {
      // A target that never found a fault has no regressions folder (git keeps no empty one).
      fs::path dir = fs::path(FUZZ_DIR) / t.name / folder;
      if (!fs::exists(dir)) continue;
      for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string failure = t.check(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        EXPECT_EQ(failure, "") << e.path();
        ++replayed;
      }
    }
    EXPECT_GT(replayed, 0) << t.name;
  }
}

}  // namespace
