// The process's display, for what drives the window system from outside (the headless desktop's
// scripting, tests), and the surface of a top level.
#pragma once

#include "display/display.h"
#include "winapi.h"

namespace winsys::core {

// Starts the window system if needed.
display::Display& CurrentDisplay();

// The top level shown on `surface`, or null.
HWND WindowFromSurface(display::SurfaceId surface);
// The surface of a top-level window, or 0.
display::SurfaceId SurfaceOfWindow(HWND hwnd);

}  // namespace winsys::core
