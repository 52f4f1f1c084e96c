/*
 * Pure translation tables and arithmetic from X keysyms to virtual keys, and from keysyms to
 * UTF-16 text. Contiguous runs of keysyms are mapped by offset and the rest through a table. Zero
 * means "no match" in both directions, so callers can test a result directly and fall back.
 * Nothing here keeps state or talks to the server.
 */
#include "display/x11/x11_keys.h"

#include <X11/keysym.h>

#include "display/virtual_keys.h"

namespace winsys::x11 {

// The display interface's virtual keys, all of which this file speaks.
using namespace display;

namespace {

struct KeyPair {
  unsigned long keysym;
  uint32_t vk;
};

// Searched from the top, after the ranges in KeysymToVirtualKey have been tried, so letters,
// digits and function keys are not listed. Left and right modifiers share one code, as do the
// keypad's navigation keys and their main counterparts.
constexpr KeyPair kKeys[] = {
    {XK_BackSpace, kVkBack},     {XK_Tab, kVkTab},
    {XK_ISO_Left_Tab, kVkTab},   {XK_Clear, kVkClear},
    {XK_Return, kVkReturn},      {XK_KP_Enter, kVkReturn},
    {XK_Pause, kVkPause},        {XK_Caps_Lock, kVkCapital},
    {XK_Escape, kVkEscape},      {XK_space, kVkSpace},
    {XK_KP_Space, kVkSpace},     {XK_Prior, kVkPrior},
    {XK_KP_Prior, kVkPrior},     {XK_Next, kVkNext},
    {XK_KP_Next, kVkNext},       {XK_End, kVkEnd},
    {XK_KP_End, kVkEnd},         {XK_Home, kVkHome},
    {XK_KP_Home, kVkHome},       {XK_Left, kVkLeft},
    {XK_KP_Left, kVkLeft},       {XK_Up, kVkUp},
    {XK_KP_Up, kVkUp},           {XK_Right, kVkRight},
    {XK_KP_Right, kVkRight},     {XK_Down, kVkDown},
    {XK_KP_Down, kVkDown},       {XK_Insert, kVkInsert},
    {XK_KP_Insert, kVkInsert},   {XK_Delete, kVkDelete},
    {XK_KP_Delete, kVkDelete},   {XK_Shift_L, kVkShift},
    {XK_Shift_R, kVkShift},      {XK_Control_L, kVkControl},
    {XK_Control_R, kVkControl},  {XK_Alt_L, kVkMenu},
    {XK_Alt_R, kVkMenu},         {XK_Meta_L, kVkMenu},
    {XK_Meta_R, kVkMenu},        {XK_Super_L, kVkLWin},
    {XK_Super_R, kVkRWin},       {XK_Menu, kVkApps},
    {XK_semicolon, kVkOem1},     {XK_equal, kVkOemPlus},
    {XK_comma, kVkOemComma},     {XK_minus, kVkOemMinus},
    {XK_period, kVkOemPeriod},   {XK_slash, kVkOem2},
    {XK_grave, kVkOem3},         {XK_bracketleft, kVkOem4},
    {XK_backslash, kVkOem5},     {XK_bracketright, kVkOem6},
    {XK_apostrophe, kVkOem7},    {XK_KP_Multiply, kVkMultiply},
    {XK_KP_Add, kVkAdd},         {XK_KP_Subtract, kVkSubtract},
    {XK_KP_Decimal, kVkDecimal}, {XK_KP_Divide, kVkDivide},
};

// Code points from 0x10000 up become a surrogate pair: 0x1F600 leaves 0xF600, whose high bits 0x3D
// give 0xD83D and low ten bits 0x200 give 0xDE00.
void AppendUtf16(std::u16string* out, char32_t c) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

}  // namespace

uint32_t KeysymToVirtualKey(unsigned long keysym) {
  // Both cases of a letter meet in one code: XK_c and XK_C each give kVkA + 2. Capital letters and
  // digits pass unchanged because keysym and virtual key are both the ASCII value.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint32_t>(kVkA + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<uint32_t>(kVkF1 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    return static_cast<uint32_t>(kVkNumpad0 + (keysym - XK_KP_0));
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.keysym == keysym) return pair.vk;
  }
  return 0;
}

// Latin-1 keysyms equal their character; 0x7F to 0x9F are control codes and left out. In the
// Unicode range the offset is removed: 0x010020AC gives 0x20AC, the euro sign.
char32_t KeysymToCodePoint(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<char32_t>(keysym);
  }
  // Keysyms 0x01000100..0x0110FFFF carry a Unicode code point directly.
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
    return static_cast<char32_t>(keysym - 0x01000000);
  return 0;
}

std::u16string CodePointToUtf16(char32_t c) {
  std::u16string out;
  AppendUtf16(&out, c);
  return out;
}

// Filters by code unit; surrogates lie far above the limits, so pairs stay whole.
std::u16string PrintableOnly(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

}  // namespace winsys::x11
