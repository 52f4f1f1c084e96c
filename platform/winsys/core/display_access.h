// The process's display, for rooms that need it directly (the edit control's clipboard, the
// headless desktop's scripting).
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
