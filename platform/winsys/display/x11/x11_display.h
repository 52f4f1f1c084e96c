// Real windows on an X server.
#pragma once

#include <memory>
#include <string>

#include "display/display.h"

namespace winsys::x11 {

// Connects to $DISPLAY. Returns null and says why in `error` if that fails.
std::unique_ptr<display::Display> CreateX11Display(std::string* error);

// Shows the first frame of every window of `display`, if CreateX11Display made it, that holds
// it: a window's first frame is otherwise shown when the loop is about to sleep, and the
// program may have work to do first that the frame need not wait for.
void ShowFirstFrames(display::Display& display);

}  // namespace winsys::x11
