// Start-up wiring: the process's display and the system window classes.
#include "bootstrap.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controls/system_classes.h"
#include "display/headless/headless_display.h"
#include "display/x11/x11_display.h"

namespace winsys::bootstrap {

std::unique_ptr<display::Display> OpenDisplay() {
  const char* forced = std::getenv("WINSYS_DISPLAY");
  const char* x_display = std::getenv("DISPLAY");
  bool want_x11 = forced ? std::strcmp(forced, "x11") == 0 : (x_display && *x_display);
  if (want_x11) {
    std::string error;
    if (auto x11 = x11::CreateX11Display(&error)) return x11;
    std::fprintf(stderr, "%s: cannot open the X display: %s\n", program_invocation_short_name,
                 error.c_str());
    std::exit(1);
  }
  return headless::CreateHeadlessDisplay();
}

void RegisterSystemClasses() {
  controls::RegisterSystemClasses();
}

}  // namespace winsys::bootstrap
