// Chooses the display the process runs on.
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "display/headless/headless_display.h"
#include "display/x11/x11_display.h"

namespace winsys::display {

std::unique_ptr<Display> CreateDisplay() {
  const char* forced = std::getenv("WINSYS_DISPLAY");
  const char* x_display = std::getenv("DISPLAY");
  // WINSYS_DISPLAY, when set, overrides DISPLAY: "x11" picks X and any other value, even an empty
  // one, the headless desktop.
  bool want_x11 = forced ? std::strcmp(forced, "x11") == 0 : (x_display && *x_display);
  if (want_x11) {
    std::string error;
    if (auto x11 = x11::CreateX11Display(&error)) return x11;
    std::fprintf(stderr, "%s: cannot open the X display: %s\n", program_invocation_short_name,
                 error.c_str());
    // No fallback to the headless desktop, where the program would run with its windows on no
    // screen.
    std::exit(1);
  }
  return headless::CreateHeadlessDisplay();
}

}  // namespace winsys::display
