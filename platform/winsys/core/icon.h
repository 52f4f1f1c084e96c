// Icon objects: an HICON is an image the display can show in a frame or a control can draw.
#pragma once

#include "display/display.h"
#include "winapi.h"

namespace winsys::core {

HICON CreateIconFromImage(display::Image image);
// The icon's image, or null for an unknown handle.
const display::Image* IconImage(HICON icon);
// Frees an icon made by CreateIconFromImage; false for an unknown handle.
bool DestroyIconObject(HICON icon);

}  // namespace winsys::core
