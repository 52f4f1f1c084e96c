// The window system's start-up wiring.
//
// The core sits between the displays and the controls: it may include neither a display
// implementation (the screen is chosen at run time, below it) nor the controls (they are
// ordinary window classes above it). Something has to know all three, and this is the one place
// that does. The core calls it once, lazily, when the first call needs the window system.
#pragma once

#include <memory>

#include "display/display.h"

namespace winsys::bootstrap {

// The display the process runs on: Wayland when WAYLAND_DISPLAY is set, else X11 when DISPLAY
// is; WINSYS_DISPLAY=headless, =x11 or =wayland forces one (empty counts as not set). Ends the
// process with one line and exit code 1 when WINSYS_DISPLAY names no display, when the display
// asked for cannot be opened, or when the Wayland display's module cannot be loaded.
std::unique_ptr<display::Display> OpenDisplay();

// Registers BUTTON, EDIT, STATIC and the message box's class, once the core is up.
void RegisterSystemClasses();

// Publishes the windows on the accessibility bus, if the environment or `display` announces
// one; otherwise loads and costs nothing. Called once the core has started.
void StartAccessibility(display::Display& display);

// What start-up puts off until the program first goes idle after its first frame: the core
// calls it once, before that first sleep, so it costs neither the first frame nor a wake-up.
void AfterFirstFrame();

}  // namespace winsys::bootstrap
