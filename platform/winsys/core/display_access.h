// The process's display and the surfaces of top levels, for what drives the window system from
// outside: the test desktop and the tests.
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
