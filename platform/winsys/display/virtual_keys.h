// The keys a display reports (DisplayEvents::OnKey), by their Windows virtual-key codes: the
// display interface's own vocabulary, so that displays need not include the seam.
#pragma once

#include <cstdint>

namespace winsys::display {

constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkClear = 0x0C;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;  // Alt
constexpr uint32_t kVkPause = 0x13;
constexpr uint32_t kVkCapital = 0x14;  // Caps Lock
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkPrior = 0x21;  // Page Up
constexpr uint32_t kVkNext = 0x22;   // Page Down
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkInsert = 0x2D;
constexpr uint32_t kVkDelete = 0x2E;
// Digits and letters are their characters' codes: '0'..'9', 'A'..'Z'.
constexpr uint32_t kVk0 = 0x30;
constexpr uint32_t kVkA = 0x41;
constexpr uint32_t kVkLWin = 0x5B;
constexpr uint32_t kVkRWin = 0x5C;
constexpr uint32_t kVkApps = 0x5D;  // the context-menu key
// The keypad's digits follow kVkNumpad0 in order.
constexpr uint32_t kVkNumpad0 = 0x60;
constexpr uint32_t kVkMultiply = 0x6A;
constexpr uint32_t kVkAdd = 0x6B;
constexpr uint32_t kVkSubtract = 0x6D;
constexpr uint32_t kVkDecimal = 0x6E;
constexpr uint32_t kVkDivide = 0x6F;
// F1..F24 follow kVkF1 in order.
constexpr uint32_t kVkF1 = 0x70;
// Punctuation keys, named by what they carry on a US layout.
constexpr uint32_t kVkOem1 = 0xBA;       // ;:
constexpr uint32_t kVkOemPlus = 0xBB;    // =+
constexpr uint32_t kVkOemComma = 0xBC;   // ,<
constexpr uint32_t kVkOemMinus = 0xBD;   // -_
constexpr uint32_t kVkOemPeriod = 0xBE;  // .>
constexpr uint32_t kVkOem2 = 0xBF;       // /?
constexpr uint32_t kVkOem3 = 0xC0;       // `~
constexpr uint32_t kVkOem4 = 0xDB;       // [{
constexpr uint32_t kVkOem5 = 0xDC;       // \|
constexpr uint32_t kVkOem6 = 0xDD;       // ]}
constexpr uint32_t kVkOem7 = 0xDE;       // '"

}  // namespace winsys::display
