// Real windows on an X server.
#pragma once

#include <memory>
#include <string>

#include "display/display.h"

namespace winsys::x11 {

// Connects to $DISPLAY. Returns null and says why in `error` if that fails.
std::unique_ptr<display::Display> CreateX11Display(std::string* error);

}  // namespace winsys::x11
