// Keysym translation: what the core sees of a key on an X keyboard.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "display/x11/x11_keys.h"
#include "winapi.h"

namespace winsys::x11 {
namespace {

// Letters and digits are written as characters because their virtual key codes equal the uppercase
// ASCII value.
struct KeyCase {
  unsigned long keysym;
  uint32_t vk;
};

// Several keysyms may share one code: XK_Return and XK_KP_Enter both give VK_RETURN, and XK_Tab
// and XK_ISO_Left_Tab both give VK_TAB. Letter case is dropped as well, so the mapping cannot be
// inverted.
TEST(X11Keys, KeysymsMapToTheVirtualKeysOfTheirPhysicalKey) {
  const KeyCase cases[] = {
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_Q, 'Q'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_F1, VK_F1},
      {XK_F12, VK_F12},
      {XK_Left, VK_LEFT},
      {XK_Down, VK_DOWN},
      {XK_Home, VK_HOME},
      {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},
      {XK_BackSpace, VK_BACK},
      {XK_Tab, VK_TAB},
      {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},
      {XK_KP_Enter, VK_RETURN},
      {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},
      {XK_Shift_L, VK_SHIFT},
      {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},
      {XK_semicolon, 0xBA},
      {XK_equal, 0xBB},
      {XK_comma, 0xBC},
      {XK_minus, 0xBD},
      {XK_period, 0xBE},
      {XK_slash, 0xBF},
      {XK_grave, 0xC0},
      {XK_bracketleft, 0xDB},
      {XK_backslash, 0xDC},
      {XK_bracketright, 0xDD},
      {XK_apostrophe, 0xDE},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(KeysymToVirtualKey(c.keysym), c.vk) << "keysym 0x" << std::hex << c.keysym;
  }
}

TEST(X11Keys, ACharacterBoundToASpareKeycodeHasNoVirtualKey) {
  // A keysym of 0x1000000 plus a code point names a Unicode character directly, here 0x1000000 +
  // 0x30C6, and that says nothing about a physical key.
  EXPECT_EQ(KeysymToVirtualKey(0x10030C6), 0u);  // U+30C6, as input tools bind it
  EXPECT_EQ(KeysymToVirtualKey(0), 0u);
}

TEST(X11Keys, KeysymsStandForTheirCharacters) {
  EXPECT_EQ(KeysymToCodePoint(XK_a), U'a');
  EXPECT_EQ(KeysymToCodePoint(XK_eacute), U'\u00E9');
  EXPECT_EQ(KeysymToCodePoint(0x10030C6), U'\u30C6');
  // A code point beyond 16 bits comes back whole as U+1F600, not as half of a surrogate pair.
  EXPECT_EQ(KeysymToCodePoint(0x101F600), U'\U0001F600');
  EXPECT_EQ(KeysymToCodePoint(XK_Return), 0u);
  EXPECT_EQ(KeysymToCodePoint(XK_Left), 0u);
}

TEST(X11Keys, ControlCharactersAreNotText) {
  EXPECT_EQ(PrintableOnly(u"\b\t\r\x1B\x01\x7F"), u"");
  // The tab goes, while the space and the non-ASCII letter stay.
  EXPECT_EQ(PrintableOnly(u"a b\tテ"), u"a bテ");
}

}  // namespace
}  // namespace winsys::x11
