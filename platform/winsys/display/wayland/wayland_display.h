// The Wayland display: top levels as xdg-shell windows on the compositor named by
// $WAYLAND_DISPLAY.
#pragma once

#include <memory>
#include <string>

#include "display/display.h"

namespace winsys::wayland {

// Connects to the compositor; null, with the reason in `error`, when there is none or it lacks
// what we need (a compositor, shared memory, xdg-shell).
std::unique_ptr<display::Display> CreateWaylandDisplay(std::string* error);

}  // namespace winsys::wayland
