/*
 * Turns what xkbcommon reports for a key into the codes and text the core takes. A keysym is first
 * tried against contiguous ranges, where the code follows by arithmetic, and then against a table
 * of single pairs. The text filter stands apart and shares no state with the lookup.
 */
#include "display/wayland/wayland_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "display/virtual_keys.h"

namespace winsys::wayland {

using namespace display;

namespace {

struct KeyPair {
  uint32_t keysym;
  uint32_t vk;
};

// Several keysyms may share one code: both Shift keys give kVkShift, and the keypad's navigation
// keys give the codes of the main ones, while the two Super keys keep their sides. The search
// stops at the first match, so a second entry for a keysym would never be reached.
constexpr KeyPair kKeys[] = {
    {XKB_KEY_BackSpace, kVkBack},     {XKB_KEY_Tab, kVkTab},
    {XKB_KEY_ISO_Left_Tab, kVkTab},   {XKB_KEY_Clear, kVkClear},
    {XKB_KEY_Return, kVkReturn},      {XKB_KEY_KP_Enter, kVkReturn},
    {XKB_KEY_Pause, kVkPause},        {XKB_KEY_Caps_Lock, kVkCapital},
    {XKB_KEY_Escape, kVkEscape},      {XKB_KEY_space, kVkSpace},
    {XKB_KEY_KP_Space, kVkSpace},     {XKB_KEY_Prior, kVkPrior},
    {XKB_KEY_KP_Prior, kVkPrior},     {XKB_KEY_Next, kVkNext},
    {XKB_KEY_KP_Next, kVkNext},       {XKB_KEY_End, kVkEnd},
    {XKB_KEY_KP_End, kVkEnd},         {XKB_KEY_Home, kVkHome},
    {XKB_KEY_KP_Home, kVkHome},       {XKB_KEY_Left, kVkLeft},
    {XKB_KEY_KP_Left, kVkLeft},       {XKB_KEY_Up, kVkUp},
    {XKB_KEY_KP_Up, kVkUp},           {XKB_KEY_Right, kVkRight},
    {XKB_KEY_KP_Right, kVkRight},     {XKB_KEY_Down, kVkDown},
    {XKB_KEY_KP_Down, kVkDown},       {XKB_KEY_Insert, kVkInsert},
    {XKB_KEY_KP_Insert, kVkInsert},   {XKB_KEY_Delete, kVkDelete},
    {XKB_KEY_KP_Delete, kVkDelete},   {XKB_KEY_Shift_L, kVkShift},
    {XKB_KEY_Shift_R, kVkShift},      {XKB_KEY_Control_L, kVkControl},
    {XKB_KEY_Control_R, kVkControl},  {XKB_KEY_Alt_L, kVkMenu},
    {XKB_KEY_Alt_R, kVkMenu},         {XKB_KEY_Meta_L, kVkMenu},
    {XKB_KEY_Meta_R, kVkMenu},        {XKB_KEY_Super_L, kVkLWin},
    {XKB_KEY_Super_R, kVkRWin},       {XKB_KEY_Menu, kVkApps},
    {XKB_KEY_semicolon, kVkOem1},     {XKB_KEY_equal, kVkOemPlus},
    {XKB_KEY_comma, kVkOemComma},     {XKB_KEY_minus, kVkOemMinus},
    {XKB_KEY_period, kVkOemPeriod},   {XKB_KEY_slash, kVkOem2},
    {XKB_KEY_grave, kVkOem3},         {XKB_KEY_bracketleft, kVkOem4},
    {XKB_KEY_backslash, kVkOem5},     {XKB_KEY_bracketright, kVkOem6},
    {XKB_KEY_apostrophe, kVkOem7},    {XKB_KEY_KP_Multiply, kVkMultiply},
    {XKB_KEY_KP_Add, kVkAdd},         {XKB_KEY_KP_Subtract, kVkSubtract},
    {XKB_KEY_KP_Decimal, kVkDecimal}, {XKB_KEY_KP_Divide, kVkDivide},
};

}  // namespace

uint32_t KeysymToVirtualKey(uint32_t keysym) {
  // The offset within the range carries over: XKB_KEY_c is 2 past XKB_KEY_a and gives kVkA + 2.
  if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return kVkA + (keysym - XKB_KEY_a);
  // Capitals and digits need no offset, as keysym and virtual-key code are both the ASCII value,
  // 0x41 for A.
  if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return keysym;
  if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return keysym;
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return kVkF1 + (keysym - XKB_KEY_F1);
  if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return kVkNumpad0 + (keysym - XKB_KEY_KP_0);
  for (const KeyPair& pair : kKeys) {
    if (pair.keysym == keysym) return pair.vk;
  }
  return 0;
}

std::u16string PrintableOnly(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    // Works on UTF-16 units: surrogate halves lie far above 0x20, so pairs pass whole.
    if (c >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

}  // namespace winsys::wayland
