// The process's display, for rooms that need it directly (the edit control's clipboard, the
// test desktop), and what the controls need to know of the user's input.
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

// True if the user's latest key or button press came from the keyboard. A new dialog shows its
// keyboard cues (focus rectangle, mnemonic underlines) from the start when it did.
bool LastInputWasKeyboard();

}  // namespace winsys::core
