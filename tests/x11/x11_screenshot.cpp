// Saves the whole screen of $DISPLAY as a PNG: x11_screenshot OUT.png
#include <cstdio>
#include <exception>

#include "x11_driver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png   (the screen of $DISPLAY)\n", argv[0]);
    return 2;
  }
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "%s: cannot open the display (is DISPLAY set?)\n", argv[0]);
    return 1;
  }
  try {
    x11test::SaveScreenshot(dpy, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    XCloseDisplay(dpy);
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
