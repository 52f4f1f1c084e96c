// The core's tests run on the headless desktop, whatever the environment says.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  unsetenv("SW_SHOW_STATE");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
