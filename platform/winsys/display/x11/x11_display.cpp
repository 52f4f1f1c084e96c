// Placeholder until the X11 display lands: reports that it is not available.
#include "display/x11/x11_display.h"

namespace winsys::x11 {

std::unique_ptr<display::Display> CreateX11Display(std::string* error) {
  if (error) *error = "this build has no X11 display yet";
  return nullptr;
}

}  // namespace winsys::x11
