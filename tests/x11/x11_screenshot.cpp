// Saves the whole screen of $DISPLAY as a PNG: x11_screenshot [--drawn WINDOW] OUT.png
// With --drawn, first waits (up to 5 s) until WINDOW shows what its program drew.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "x11_driver.h"

int main(int argc, char** argv) {
  Window drawn = 0;
  if (argc == 4 && std::strcmp(argv[1], "--drawn") == 0) {
    drawn = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--drawn WINDOW] OUT.png   (the screen of $DISPLAY)\n",
                 argv[0]);
    return 2;
  }
  const char* out = argv[argc - 1];
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "%s: cannot open the display (is DISPLAY set?)\n", argv[0]);
    return 1;
  }
  if (drawn && !x11test::WaitFor([&] { return x11test::Drawn(dpy, drawn); }, 5000)) {
    std::fprintf(stderr, "%s: window 0x%lx still shows nothing after 5 s\n", argv[0], drawn);
  }
  try {
    x11test::SaveScreenshot(dpy, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    XCloseDisplay(dpy);
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
