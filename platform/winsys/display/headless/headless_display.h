// Factory for the headless desktop as the process's display.
#pragma once

#include <memory>

#include "display/display.h"

namespace winsys::headless {

// Screen size from WINSYS_SCREEN=WIDTHxHEIGHT, default 1280x1024, primary screen at the origin.
std::unique_ptr<display::Display> CreateHeadlessDisplay();

}  // namespace winsys::headless
