// Translation of xkb keyboard symbols into what the window system's core works with.
#pragma once

#include <cstdint>
#include <string>

namespace winsys::wayland {

// The Windows virtual-key code of the key whose unshifted symbol is `keysym` (an xkb keysym),
// or 0 when the key has none (e.g. a keycode a virtual keyboard bound to a single character).
uint32_t KeysymToVirtualKey(uint32_t keysym);

// Printable text only: drops C0 controls and DEL, which the core derives from the key itself.
std::u16string PrintableOnly(const std::u16string& text);

}  // namespace winsys::wayland
