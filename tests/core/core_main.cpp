// The core's tests run on the headless desktop, whatever the environment says.
#include <gtest/gtest.h>

#include <cstdlib>

// The font stack keeps caches for the life of the process; they are not ours to free. (The leak
// checker asks for this list itself, so no environment is needed.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libcairo.so\n";
}

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  unsetenv("SW_SHOW_STATE");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
