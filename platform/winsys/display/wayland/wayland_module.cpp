// The Wayland module's entry point: the only symbol it exports.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "display/wayland/wayland_display.h"
#include "display/wayland/wayland_module.h"

extern "C" __attribute__((visibility("default"))) winsys::display::Display* winsys_wayland_open(
    const char* version, char* error, size_t error_size) {
  static_assert(std::is_same_v<decltype(&winsys_wayland_open), winsys::wayland::OpenProc>);
  auto say = [&](const std::string& why) {
    if (error_size > 0) std::snprintf(error, error_size, "%s", why.c_str());
  };
  if (std::strcmp(version, WINSYS_WAYLAND_MODULE_VERSION) != 0) {
    say(std::string("the Wayland module is of version ") + WINSYS_WAYLAND_MODULE_VERSION +
        ", not " + version);
    return nullptr;
  }
  // An exception must not unwind into the program, whose run time is not ours.
  try {
    std::string why;
    if (auto display = winsys::wayland::CreateWaylandDisplay(&why)) return display.release();
    say(why);
  } catch (const std::exception& e) {
    say(std::string("the Wayland display failed: ") + e.what());
  } catch (...) {
    say("the Wayland display failed");
  }
  return nullptr;
}
