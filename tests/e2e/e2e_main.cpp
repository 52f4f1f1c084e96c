// The tests run on the headless desktop, whatever display the machine has.
#include <gtest/gtest.h>

#include <cstdlib>

// Under the leak checker, only the font library's process-long configuration and cache (loaded
// on the first text layout) are excused; everything of ours must be freed.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
