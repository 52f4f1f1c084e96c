// The contract between the window system and its Wayland display, a module loaded only when the
// Wayland display is chosen (see bootstrap.cpp).
//
// A program on X11 or the headless desktop must not map libwayland and libxkbcommon: the module
// holds them, with the display and what it draws with (the frame painter, its copy of the text
// helpers). The display is handed over through the `Display` interface alone, and no exception
// crosses. Where the program carries its own copy of the C++ run time, the module carries a
// hidden one of its own (display/wayland/ARCHITECTURE.md says why that is safe here).
#pragma once

#include <cstddef>

#include "display/display.h"

namespace winsys::wayland {

// The module's one export. `version` is the program's; a module of another build refuses it.
// Returns the connected display, owned by the caller, or null with the reason in `error`
// (always terminated).
using OpenProc = display::Display* (*)(const char* version, char* error, size_t error_size);
inline constexpr char kOpenSymbol[] = "winsys_wayland_open";
inline constexpr char kModuleName[] = "winsys-wayland.so";

}  // namespace winsys::wayland
