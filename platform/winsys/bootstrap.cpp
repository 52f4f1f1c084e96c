// Start-up wiring: the process's display and the system window classes.
#include "bootstrap.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "a11y/loader.h"
#include "controls/system_classes.h"
#include "display/headless/headless_display.h"
#include "display/wayland/wayland_module.h"
#include "display/x11/x11_display.h"
#include "modules.h"

namespace winsys::bootstrap {
namespace {

enum class Choice { kHeadless, kX11, kWayland };

// The names WINSYS_DISPLAY accepts, as documented: exactly these, lower case. A near miss
// ("X11") is refused rather than taken for the headless desktop, where nobody would see the
// program.
struct Named {
  const char* name;
  Choice choice;
};
constexpr Named kDisplays[] = {
    {"headless", Choice::kHeadless}, {"x11", Choice::kX11}, {"wayland", Choice::kWayland}};

[[noreturn]] void RefuseSelection(const char* value) {
  std::string names;
  for (const Named& d : kDisplays) names += std::string(names.empty() ? "" : ", ") + d.name;
  std::fprintf(stderr, "%s: WINSYS_DISPLAY=\"%s\" names no display; use one of: %s\n",
               program_invocation_short_name, value, names.c_str());
  std::exit(1);
}

// Set but empty counts as not set, as it does for DISPLAY: `WINSYS_DISPLAY= program` undoes an
// exported choice, and then DISPLAY decides, so the program is still shown where there is a
// screen. Without any, there is nothing to show the program on.
Choice Choose() {
  const char* forced = std::getenv("WINSYS_DISPLAY");
  if (forced && *forced) {
    for (const Named& d : kDisplays) {
      if (std::strcmp(forced, d.name) == 0) return d.choice;
    }
    RefuseSelection(forced);
  }
  // A Wayland session may offer X as well, through its compatibility server; native is better.
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  if (wayland_display && *wayland_display) return Choice::kWayland;
  const char* x_display = std::getenv("DISPLAY");
  if (x_display && *x_display) return Choice::kX11;
  // The in-memory desktop is for those who ask for it: a program started where there is no
  // screen says so at once rather than running on where nobody can see or end it.
  std::fprintf(stderr,
               "%s: cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set "
               "(WINSYS_DISPLAY=headless runs on an in-memory desktop)\n",
               program_invocation_short_name);
  std::exit(1);
}

// The Wayland display lives in a module, so that a program on X11 or the headless desktop maps
// neither libwayland nor libxkbcommon. The module stays for the life of the process: the
// display's code is in it.
std::unique_ptr<display::Display> OpenWayland(std::string* error) {
  std::string tried;
  void* module = modules::Open(wayland::kModuleName, &tried);
  if (!module) {
    *error = std::string("cannot load the Wayland display: ") + tried;
    return nullptr;
  }
  auto open = reinterpret_cast<wayland::OpenProc>(dlsym(module, wayland::kOpenSymbol));
  if (!open) {
    *error = std::string("cannot load the Wayland display: ") + wayland::kModuleName +
             " has no entry point";
    return nullptr;
  }
  char why[512] = "";
  std::unique_ptr<display::Display> display(open(ENUMCHECK_VERSION, why, sizeof(why)));
  if (!display) *error = why;
  return display;
}

}  // namespace

std::unique_ptr<display::Display> OpenDisplay() {
  Choice choice = Choose();
  if (choice == Choice::kWayland) {
    std::string error;
    if (auto wayland = OpenWayland(&error)) return wayland;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
    std::exit(1);
  }
  if (choice == Choice::kX11) {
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

void StartAccessibility(display::Display& display) {
  a11y::StartIfAnnounced(display.AccessibilityBusAddress());
}

void AfterFirstFrame() {
  controls::PrepareMessageBox();
}

}  // namespace winsys::bootstrap
