// What the core needs from the rooms above it at start-up. Defined in winsys/bootstrap.cpp, so
// that the core itself includes neither a display implementation nor the controls.
#pragma once

#include <memory>

#include "display/display.h"

namespace winsys::bootstrap {

std::unique_ptr<display::Display> OpenDisplay();
void RegisterSystemClasses();

}  // namespace winsys::bootstrap
