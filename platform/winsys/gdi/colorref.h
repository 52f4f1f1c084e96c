// The look's colours as the seam's COLORREF, for the drawing layer and the controls.
#pragma once

#include "look/look.h"
#include "winapi.h"

namespace winsys::gdi {

constexpr COLORREF ColorRef(look::Rgb c) {
  return RGB(c.r, c.g, c.b);
}

}  // namespace winsys::gdi
