// Input routing: hit-testing, client coordinates, disabled windows, capture, activation on
// click, keys to the focus window and the characters TranslateMessage makes.
#include "core_fixture.h"

namespace core_test {
namespace {

// Feeds mouse and keyboard input into the simulated desktop and checks which window gets which
// message. The fixture builds a top-level with two children and a grandchild, lets the queue run
// empty and clears the log, so a test starts from a quiet state. Tests then inject input through
// desktop_, call RunUntilIdle so that it is dispatched, and read the messages recorded by the
// window procedures. The key translation tests reuse the same windows, while the activation tests
// at the end make their own top-levels.
class InputTest : public CoreTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, as the windows and the desktop used below come from that
    // fixture.
    CoreTest::SetUp();
    top = TopLevel(100, 100, 400, 300);
    // Child positions are relative to the direct parent, so inner, at (20, 20) in left, starts at
    // (30, 30) in the client area of top.
    left = Child(top, 10, 10, 100, 100);
    inner = Child(left, 20, 20, 30, 30);
    right = Child(top, 200, 10, 100, 100);
    // Messages left over from creation are dispatched before the log is cleared; in the other
    // order they would be recorded during the test.
    desktop_->RunUntilIdle();
    Log().clear();
  }
  // Client (x, y) of the top level in desktop coordinates.
  POINT At(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }
  // Takes client coordinates of any window, turns them into desktop ones, and returns after the
  // click has been dispatched, so callers can look at the log at once.
  void ClickAt(HWND hwnd, int x, int y) {
    POINT p = At(hwnd, x, y);
    desktop_->Click(p.x, p.y);
    desktop_->RunUntilIdle();
  }
  HWND top, left, inner, right;
};

TEST_F(InputTest, ClickGoesToTheDeepestWindowInClientCoordinates) {
  ClickAt(inner, 3, 4);
  auto down = Received(inner, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].lparam, MAKELPARAM(3, 4));
  EXPECT_EQ(down[0].wparam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  auto up = Received(inner, WM_LBUTTONUP);
  ASSERT_EQ(up.size(), 1u);
  // The flag tells the state after the event: set with the press, already clear with the release.
  EXPECT_EQ(up[0].wparam & MK_LBUTTON, 0u);
  EXPECT_TRUE(Received(left, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(WindowFromPoint(At(inner, 3, 4)), inner);
  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, At(inner, 3, 4).x);
  EXPECT_EQ(cursor.y, At(inner, 3, 4).y);
}

TEST_F(InputTest, DisabledChildLetsItsParentHaveTheClick) {
  EnableWindow(inner, FALSE);
  ClickAt(inner, 3, 4);
  EXPECT_TRUE(Received(inner, WM_LBUTTONDOWN).empty());
  auto down = Received(left, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // The same spot seen from the parent: inner sits at (20, 20) in left, so (3, 4) becomes (23,
  // 24).
  EXPECT_EQ(down[0].lparam, MAKELPARAM(23, 24));
}

TEST_F(InputTest, TransparentHitTestPassesThrough) {
  static auto glass = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_NCHITTEST) return HTTRANSPARENT;
    // Passing the rest on to RecordingProc keeps inner logging. Without it, finding no click
    // recorded for inner would prove nothing.
    return RecordingProc(h, m, w, l);
  };
  SetWindowLongPtrW(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+glass));
  ClickAt(inner, 3, 4);
  EXPECT_TRUE(Received(inner, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(Received(left, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(InputTest, CaptureTakesEveryMouseMessage) {
  SetCapture(right);
  EXPECT_EQ(GetCapture(), right);
  ClickAt(inner, 3, 4);
  EXPECT_TRUE(Received(inner, WM_LBUTTONDOWN).empty());
  auto down = Received(right, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // The expected position is worked out from the spot clicked: (33, 34) in top is (-167, 24) in
  // right, which starts at (200, 10). A negative value survives in MAKELPARAM as a signed 16-bit
  // word, so receivers have to read it as signed.
  POINT p = At(inner, 3, 4);
  ScreenToClient(right, &p);
  EXPECT_EQ(down[0].lparam, MAKELPARAM(p.x, p.y)) << "relative to the capturing window";
  Log().clear();
  ReleaseCapture();
  auto changed = Received(right, WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  // The lparam of WM_CAPTURECHANGED names the window gaining the capture; zero means that it was
  // released and not handed on.
  EXPECT_EQ(changed[0].lparam, 0);
  ClickAt(inner, 3, 4);
  EXPECT_EQ(Received(inner, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(InputTest, DisablingTheCapturingWindowReleasesIt) {
  SetCapture(inner);
  // It is the parent of the capturing window that gets disabled, so the check has to reach down to
  // descendants.
  EnableWindow(left, FALSE);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Received(inner, WM_CAPTURECHANGED).size(), 1u);
}

TEST_F(InputTest, DisabledOwnerGetsNoInputAndItsClickBringsTheDialogForward) {
  HWND dialog = TopLevel(700, 100, 200, 100, kRecording, WS_POPUP | WS_CAPTION | WS_SYSMENU, top);
  EnableWindow(top, FALSE);
  // Activation asked for a disabled owner ends at its enabled dialog, which the next line checks.
  SetActiveWindow(top);
  EXPECT_EQ(GetActiveWindow(), dialog) << "a disabled window cannot be activated";
  SetFocus(dialog);
  desktop_->RunUntilIdle();
  Log().clear();
  ClickAt(inner, 3, 4);
  // The key follows the click, so it also shows that clicking the disabled owner did not take the
  // focus from the dialog.
  desktop_->PressKey('A');
  desktop_->RunUntilIdle();
  for (HWND h : {top, left, inner, right}) {
    for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_KEYDOWN, WM_MOUSEACTIVATE}) {
      EXPECT_TRUE(Received(h, m).empty()) << "message " << m << " reached a disabled window";
    }
  }
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(Received(dialog, WM_KEYDOWN).size(), 1u);
}

TEST_F(InputTest, ClickOnAnInactiveWindowAsksAndActivates) {
  // Creating a further top-level makes it the active one, which leaves top inactive for the click
  // below.
  HWND other = TopLevel(600, 500, 100, 100);
  ASSERT_EQ(GetActiveWindow(), other);
  Log().clear();
  ClickAt(inner, 3, 4);
  auto ask = Received(inner, WM_MOUSEACTIVATE);
  ASSERT_EQ(ask.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(ask[0].wparam), top);
  EXPECT_EQ(LOWORD(ask[0].lparam), HTCLIENT);
  EXPECT_EQ(HIWORD(ask[0].lparam), WM_LBUTTONDOWN);
  // The question starts at the window under the pointer and climbs through the default handling,
  // so left is asked after inner although it was not clicked.
  EXPECT_EQ(Received(left, WM_MOUSEACTIVATE).size(), 1u) << "DefWindowProcW asks the parent";
  auto activate = Received(top, WM_ACTIVATE);
  ASSERT_EQ(activate.size(), 1u);
  EXPECT_EQ(LOWORD(activate[0].wparam), WA_CLICKACTIVE);
  EXPECT_EQ(GetActiveWindow(), top);
  // Activating the window does not swallow the click: the press still reaches inner.
  EXPECT_EQ(Received(inner, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(InputTest, DoubleClickOnlyForClassesThatAskForIt) {
  HWND plain = inner;
  HWND dbl = Child(top, 10, 150, 50, 50, kRecordingDbl);
  desktop_->RunUntilIdle();
  for (HWND h : {plain, dbl}) {
    POINT p = At(h, 5, 5);
    desktop_->DoubleClick(p.x, p.y);
    desktop_->RunUntilIdle();
  }
  // The second press changes its message by class: plain sees two ordinary presses, while dbl sees
  // one press and then WM_LBUTTONDBLCLK in place of the second.
  EXPECT_EQ(Received(plain, WM_LBUTTONDOWN).size(), 2u);
  EXPECT_TRUE(Received(plain, WM_LBUTTONDBLCLK).empty());
  EXPECT_EQ(Received(dbl, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Received(dbl, WM_LBUTTONDBLCLK).size(), 1u);
}

TEST_F(InputTest, KeysGoToTheFocusWindowAndAltMakesSystemKeys) {
  SetFocus(inner);
  desktop_->PressKey('Q');
  desktop_->PressKey('X', winsys::display::kAlt);
  desktop_->RunUntilIdle();
  // A modifier given to PressKey stays down after the call. The next PressKey, here 'W' without
  // modifiers, lets it go first, which is why W arrives as an ordinary key.
  EXPECT_NE(GetKeyState(VK_MENU) & 0x8000, 0) << "Alt is still held";
  desktop_->PressKey('W');
  desktop_->RunUntilIdle();
  auto keys = Received(inner, WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].wparam, static_cast<WPARAM>('Q'));
  EXPECT_EQ(keys[1].wparam, static_cast<WPARAM>('W'));
  auto sys = Received(inner, WM_SYSKEYDOWN);
  ASSERT_EQ(sys.size(), 1u);
  EXPECT_EQ(sys[0].wparam, static_cast<WPARAM>('X'));
  // Bit 29 of the key data tells a key pressed with Alt from a system key that is sent just
  // because no window has the focus.
  EXPECT_NE(sys[0].lparam & (1 << 29), 0) << "context code: Alt is down";
  EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0) << "Alt was released before W";
}

TEST_F(InputTest, WithoutFocusTheActiveWindowGetsSystemKeys) {
  // Dropping the focus leaves the window active, so keys still have somewhere to go, but they
  // arrive there as WM_SYSKEYDOWN.
  SetFocus(nullptr);
  ASSERT_EQ(GetActiveWindow(), top);
  desktop_->PressKey('Q');
  desktop_->RunUntilIdle();
  EXPECT_EQ(Received(top, WM_SYSKEYDOWN).size(), 1u);
  EXPECT_TRUE(Received(top, WM_KEYDOWN).empty());
}

TEST_F(InputTest, AltF4ClosesTheTopLevel) {
  SetFocus(inner);
  desktop_->PressKey(VK_F4, winsys::display::kAlt);
  desktop_->RunUntilIdle();
  // The key goes to inner, yet it is the top-level that closes, as the default handling passes the
  // close request up from the child.
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(InputTest, CloseBoxOfTheFrameClosesTheWindow) {
  desktop_->RequestClose(top);
  desktop_->RunUntilIdle();
  EXPECT_FALSE(IsWindow(top));
}

// TrackMouseEvent(TME_LEAVE): one WM_MOUSELEAVE when the pointer leaves the client area, for
// another window, off the top level, or over the frame; then tracking is over.
TEST_F(InputTest, TrackedWindowHearsOnceThatThePointerLeft) {
  struct Case {
    const char* where;
    POINT to;
  };
  // The targets lie in different regions: x = 150 falls in the gap between left, which ends at
  // 110, and right, which starts at 200, and x = -2 is just outside the client area of top.
  for (Case c : {Case{"to a sibling", At(right, 5, 5)}, Case{"to its parent", At(top, 150, 5)},
                 Case{"off the top level", POINT{5, 5}}, Case{"onto the frame", At(top, -2, 50)}}) {
    // The pointer has to be inside before tracking starts; asked for while outside, the leave
    // would be sent at once.
    POINT in = At(left, 5, 5);
    desktop_->MoveMouse(in.x, in.y);
    desktop_->RunUntilIdle();
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, left, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, left);
    EXPECT_EQ(query.dwFlags, static_cast<DWORD>(TME_LEAVE));
    Log().clear();
    POINT still = At(left, 50, 50);
    desktop_->MoveMouse(still.x, still.y);
    desktop_->RunUntilIdle();
    EXPECT_TRUE(Received(left, WM_MOUSELEAVE).empty()) << c.where << ": still inside";
    // Going out, back in and out again crosses the edge twice outwards, but tracking ends with the
    // first leave, so one message is expected.
    for (POINT p : {c.to, in, c.to}) {
      desktop_->MoveMouse(p.x, p.y);
      desktop_->RunUntilIdle();
    }
    EXPECT_EQ(Received(left, WM_MOUSELEAVE).size(), 1u) << c.where;
    // The query has to be built afresh, since the earlier call overwrote dwFlags with its answer
    // and TME_QUERY is no longer in it.
    query = TRACKMOUSEEVENT{sizeof query, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, nullptr) << c.where;
  }
}

TEST_F(InputTest, TrackMouseEventCancelsAndChecksItsArguments) {
  POINT in = At(left, 5, 5);
  desktop_->MoveMouse(in.x, in.y);
  desktop_->RunUntilIdle();
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, left, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  // A cancel repeats the flag and the window of the request it withdraws, with TME_CANCEL added.
  TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, left, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  Log().clear();
  POINT out = At(right, 5, 5);
  desktop_->MoveMouse(out.x, out.y);
  desktop_->RunUntilIdle();
  EXPECT_TRUE(Received(left, WM_MOUSELEAVE).empty()) << "cancelled";
  // Asked for a window the pointer is not over, the leave comes at once.
  ASSERT_TRUE(TrackMouseEvent(&track));
  desktop_->RunUntilIdle();
  EXPECT_EQ(Received(left, WM_MOUSELEAVE).size(), 1u);

  struct Case {
    TRACKMOUSEEVENT track;
    DWORD error;
  };
  // Each case spoils one thing: the size, the kind of tracking, the area, or the window. Hover and
  // non-client tracking are refused as invalid flags, so a caller cannot count on them here.
  for (Case c : {Case{{sizeof track - 1, TME_LEAVE, left, 0}, ERROR_INVALID_PARAMETER},
                 Case{{sizeof track, TME_HOVER, left, HOVER_DEFAULT}, ERROR_INVALID_FLAGS},
                 Case{{sizeof track, TME_LEAVE | TME_NONCLIENT, left, 0}, ERROR_INVALID_FLAGS},
                 Case{{sizeof track, TME_LEAVE, reinterpret_cast<HWND>(0x7777), 0},
                      ERROR_INVALID_WINDOW_HANDLE}}) {
    SetLastError(0);
    EXPECT_FALSE(TrackMouseEvent(&c.track));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(InputTest, FocusMovesWithKillFocusThenSetFocus) {
  SetFocus(left);
  Log().clear();
  EXPECT_EQ(SetFocus(right), left);
  // This guards the two index accesses below. More messages may follow, so the size is a lower
  // bound.
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0].hwnd, left);
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(Log()[0].wparam), right);
  EXPECT_EQ(Log()[1].hwnd, right);
  EXPECT_EQ(Log()[1].msg, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(GetFocus(), right);
  // Disabling an ancestor leaves the focus where it is, until the activation moves (a modal box's
  // owner is disabled before it is deactivated); disabling the focus window itself takes it away.
  EnableWindow(top, FALSE);
  EXPECT_EQ(GetFocus(), right);
  // The ancestor is enabled again first, so that the loss of focus checked below comes from
  // disabling right alone.
  EnableWindow(top, TRUE);
  EnableWindow(right, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

// One key press and the character it should make. Caps Lock is kept apart from modifiers because
// it is a toggle pressed beforehand, not a key held during the press.
struct CharCase {
  UINT vk;
  uint32_t modifiers;
  bool caps;
  char16_t expected;  // 0: no character
};

class TranslateTest : public InputTest, public ::testing::WithParamInterface<CharCase> {};

TEST_P(TranslateTest, KeyMakesTheCharacterOfAUsLayout) {
  CharCase c = GetParam();
  SetFocus(inner);
  // One press switches the toggle on, and it must come before the key whose character it changes.
  if (c.caps) desktop_->PressKey(VK_CAPITAL);
  desktop_->PressKey(c.vk, c.modifiers);
  desktop_->RunUntilIdle();
  auto chars = Received(inner, WM_CHAR);
  if (!c.expected) {
    EXPECT_TRUE(chars.empty());
    return;
  }
  // Exactly one character is due, so pressing Shift or Caps Lock must not add one of its own.
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wparam, static_cast<WPARAM>(c.expected));
}

using winsys::display::kControl;
using winsys::display::kShift;
// Caps Lock reverses Shift for letters and leaves digits alone: with it, A gives 'A', Shift+A
// gives 'a', and 1 stays '1'. Control with a letter gives its place in the alphabet, so C is 3 and
// Z is 26, while Control with 5 gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateTest,
    ::testing::Values(CharCase{'A', 0, false, u'a'}, CharCase{'A', kShift, false, u'A'},
                      CharCase{'A', 0, true, u'A'}, CharCase{'A', kShift, true, u'a'},
                      CharCase{'1', 0, false, u'1'}, CharCase{'1', kShift, false, u'!'},
                      CharCase{'1', 0, true, u'1'}, CharCase{VK_SPACE, 0, false, u' '},
                      CharCase{0xBE, 0, false, u'.'}, CharCase{0xBF, kShift, false, u'?'},
                      CharCase{0xDE, kShift, false, u'"'}, CharCase{VK_BACK, 0, false, 8},
                      CharCase{VK_TAB, 0, false, 9}, CharCase{VK_RETURN, 0, false, 13},
                      CharCase{VK_ESCAPE, 0, false, 27}, CharCase{'C', kControl, false, 3},
                      CharCase{'Z', kControl, false, 26}, CharCase{VK_LEFT, 0, false, 0},
                      CharCase{VK_F5, 0, false, 0}, CharCase{'5', kControl, false, 0}));

TEST_F(InputTest, WithAnInputMethodAKeysTextComesOnlyOnce) {
  // With this set, printable text is expected as separate text input, so the key press for A must
  // not make a character as well; otherwise the result would begin with two letters.
  desktop_->SetDeliversKeyText(true);
  SetFocus(inner);
  // What an X server with an input method sends for "a", Enter and Ctrl+C.
  desktop_->PressKey('A');
  desktop_->TypeText(u"a");
  desktop_->PressKey(VK_RETURN);
  desktop_->PressKey('C', winsys::display::kControl);
  desktop_->RunUntilIdle();
  // Joining the characters in order of arrival checks their values, order and number in one
  // comparison.
  std::u16string got;
  for (const Logged& l : Received(inner, WM_CHAR)) got += static_cast<char16_t>(l.wparam);
  EXPECT_EQ(got, u"a\r\x03") << "control characters still come from the keys";
}

TEST_F(InputTest, TypedTextArrivesAsCharactersOnePerUtf16Unit) {
  SetFocus(inner);
  desktop_->TypeText(u"a\u3042\U0001F600");
  desktop_->RunUntilIdle();
  std::u16string got;
  for (const Logged& l : Received(inner, WM_CHAR)) got += static_cast<char16_t>(l.wparam);
  EXPECT_EQ(got, u"a\u3042\U0001F600");
  // The first two characters take one UTF-16 unit each. The third lies beyond 0xFFFF and takes a
  // surrogate pair, so it arrives as two WM_CHAR messages, four in total.
  EXPECT_EQ(got.size(), 4u);
  EXPECT_TRUE(Received(inner, WM_KEYDOWN).empty());
}

}  // namespace
}  // namespace core_test

namespace core_test {
namespace {

using ActivationTest = CoreTest;

TEST_F(ActivationTest, SwitchingTopLevelsDeactivatesTheOldOneFirst) {
  HWND first = TopLevel(0, 0, 100, 100);
  HWND second = TopLevel(200, 0, 100, 100);
  ASSERT_EQ(GetActiveWindow(), second);
  Log().clear();
  EXPECT_EQ(SetActiveWindow(first), second);
  std::vector<std::pair<HWND, UINT>> got;
  for (const Logged& l : Log()) {
    // Activation brings other messages too, so just the activation and focus ones are kept; the
    // comparison then fixes their order across both windows.
    if (l.msg == WM_NCACTIVATE || l.msg == WM_ACTIVATE || l.msg == WM_ACTIVATEAPP ||
        l.msg == WM_KILLFOCUS || l.msg == WM_SETFOCUS) {
      got.emplace_back(l.hwnd, l.msg);
    }
  }
  // The old focus is lost only when the new window takes it, and hears which one did.
  std::vector<std::pair<HWND, UINT>> expected{{second, WM_NCACTIVATE}, {second, WM_ACTIVATE},
                                              {first, WM_NCACTIVATE},  {first, WM_ACTIVATE},
                                              {second, WM_KILLFOCUS},  {first, WM_SETFOCUS}};
  EXPECT_EQ(got, expected) << "within the program no WM_ACTIVATEAPP is due";
  EXPECT_EQ(reinterpret_cast<HWND>(Received(second, WM_KILLFOCUS)[0].wparam), first);
  auto activate = Received(first, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(activate[0].wparam), WA_ACTIVE);
  // The lparam of WM_ACTIVATE names the window on the other side of the switch, here the one being
  // deactivated.
  EXPECT_EQ(reinterpret_cast<HWND>(activate[0].lparam), second);
  EXPECT_EQ(LOWORD(Received(second, WM_ACTIVATE)[0].wparam), WA_INACTIVE);
  EXPECT_EQ(GetFocus(), first) << "DefWindowProcW gives the focus to the activated window";
  EXPECT_EQ(GetForegroundWindow(), first);
}

TEST_F(ActivationTest, TheProgramBecomingActiveOrInactiveIsAnnounced) {
  // The window is created without WS_VISIBLE, so it is not activated yet and the announcement
  // waits for ShowWindow.
  HWND h = CreateWindowExW(0, kRecording, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  Log().clear();
  ShowWindow(h, SW_SHOW);
  auto app = Received(h, WM_ACTIVATEAPP);
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].wparam, static_cast<WPARAM>(TRUE));
  Log().clear();
  // With no window to take over, the program itself becomes inactive. That is what brings
  // WM_ACTIVATEAPP with FALSE, which a switch between two of its own windows does not.
  SetActiveWindow(nullptr);
  app = Received(h, WM_ACTIVATEAPP);
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].wparam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
}  // namespace core_test
