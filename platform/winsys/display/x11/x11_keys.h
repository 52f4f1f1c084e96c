// Translation of X keyboard symbols into what the window system's core works with.
#pragma once

#include <cstdint>
#include <string>

namespace winsys::x11 {

// The Windows virtual-key code of the key whose unshifted symbol is `keysym` (an X KeySym),
// or 0 when the key has none (e.g. a keycode an input tool bound to a single character).
uint32_t KeysymToVirtualKey(unsigned long keysym);

// The character a keysym stands for, for use when no input method converts it: Latin-1
// keysyms and the Unicode keysym range. 0 when it stands for none.
char32_t KeysymToCodePoint(unsigned long keysym);

std::u16string CodePointToUtf16(char32_t c);

// Printable text only: drops C0 controls and DEL, which the core derives from the key itself.
std::u16string PrintableOnly(const std::u16string& text);

}  // namespace winsys::x11
