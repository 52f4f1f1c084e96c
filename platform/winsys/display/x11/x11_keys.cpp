#include "display/x11/x11_keys.h"

#include <X11/keysym.h>

#include "winapi.h"

namespace winsys::x11 {
namespace {

// Punctuation keys by their US-layout names; the seam declares only what the program uses.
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
constexpr uint32_t kVkNumpad0 = 0x60;
constexpr uint32_t kVkMultiply = 0x6A;
constexpr uint32_t kVkAdd = 0x6B;
constexpr uint32_t kVkSubtract = 0x6D;
constexpr uint32_t kVkDecimal = 0x6E;
constexpr uint32_t kVkDivide = 0x6F;

struct KeyPair {
  unsigned long keysym;
  uint32_t vk;
};

constexpr KeyPair kKeys[] = {
    {XK_BackSpace, VK_BACK},     {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},   {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},      {XK_KP_Enter, VK_RETURN},
    {XK_Pause, VK_PAUSE},        {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE},      {XK_space, VK_SPACE},
    {XK_KP_Space, VK_SPACE},     {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},     {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},       {XK_End, VK_END},
    {XK_KP_End, VK_END},         {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},       {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},       {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},           {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},     {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},       {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},   {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},   {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},      {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},  {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},         {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},        {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},       {XK_Menu, VK_APPS},
    {XK_semicolon, kVkOem1},     {XK_equal, kVkOemPlus},
    {XK_comma, kVkOemComma},     {XK_minus, kVkOemMinus},
    {XK_period, kVkOemPeriod},   {XK_slash, kVkOem2},
    {XK_grave, kVkOem3},         {XK_bracketleft, kVkOem4},
    {XK_backslash, kVkOem5},     {XK_bracketright, kVkOem6},
    {XK_apostrophe, kVkOem7},    {XK_KP_Multiply, kVkMultiply},
    {XK_KP_Add, kVkAdd},         {XK_KP_Subtract, kVkSubtract},
    {XK_KP_Decimal, kVkDecimal}, {XK_KP_Divide, kVkDivide},
};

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
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint32_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint32_t>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<uint32_t>(VK_F1 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    return static_cast<uint32_t>(kVkNumpad0 + (keysym - XK_KP_0));
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.keysym == keysym) return pair.vk;
  }
  return 0;
}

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

std::u16string PrintableOnly(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

}  // namespace winsys::x11
