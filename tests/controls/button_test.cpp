// The push button's click rules, its state messages and its look.
#include <algorithm>

#include "controls_fixture.h"

namespace {

using winsys::display::MouseButton;
constexpr int kId = 42;

// Tests start from one 75 by 25 push button at (20, 20) in the parent. They drive it through
// desktop_ and read back its state bits, the focus, the capture and the notifications the parent
// recorded.
class ButtonTest : public ControlsTest {
 protected:
  // The base set-up has to come first because Child needs parent_ to exist. Running the queue and
  // dropping what was recorded means a test counts only the notifications it causes itself.
  void SetUp() override {
    ControlsTest::SetUp();
    button_ = Child(u"BUTTON", u"Button1", WS_TABSTOP | BS_PUSHBUTTON, 20, 20, 75, 25, kId);
    Idle();
    TakeNotifications();
  }
  // Adds 0 or 1 for each note, so only BN_CLICKED from kId counts. Reading empties the whole
  // record: a second call sees only what came since the first, and the notes of other children are
  // lost with it.
  int Clicks() {
    int n = 0;
    for (const Notification& note : TakeNotifications())
      n += note.id == kId && note.code == BN_CLICKED;
    return n;
  }
  // Expects desktop coordinates, the kind Centre and OnScreen return, not client ones.
  void Move(POINT pt) { desktop_->MoveMouse(pt.x, pt.y); }
  HWND button_ = nullptr;
};

TEST_F(ButtonTest, PressAndReleaseInsideClicksOnceAndTakesTheFocus) {
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(GetFocus(), button_);
  // A press takes the capture, as the next test checks, so null here means that the release gave
  // it back.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, ReleaseOutsideCancelsAndComingBackPressesAgain) {
  POINT c = Centre(button_);
  // Client x 150 lies past the button's width of 75 while y 10 is within its height of 25, so the
  // point is outside to the right.
  POINT outside = OnScreen(button_, 150, 10);
  Move(c);
  desktop_->MouseButton(MouseButton::kLeft, true);
  Idle();
  EXPECT_EQ(GetCapture(), button_);
  // BM_GETSTATE returns several bits at once. Masking out the pushed bit keeps the hot and focus
  // bits, which may be set as well, from deciding the check.
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The mouse button is still down. The capture brings this move to the button although the
  // pointer has left it, and the button answers by dropping its pushed state.
  Move(outside);
  Idle();
  EXPECT_FALSE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  desktop_->MouseButton(MouseButton::kLeft, false);
  Idle();
  // Reading the count also empties the record, so the 1 expected at the end of the test belongs to
  // the second press alone.
  EXPECT_EQ(Clicks(), 0);

  Move(c);
  desktop_->MouseButton(MouseButton::kLeft, true);
  // The pointer goes out and back while the mouse button stays down. Leaving must not end the
  // press, or the return could not push the button again and the release would not click.
  Move(outside);
  Move(c);
  Idle();
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  desktop_->MouseButton(MouseButton::kLeft, false);
  Idle();
  EXPECT_EQ(Clicks(), 1);
}

// The hot look follows the pointer without holding the capture: the window system tells the
// button when the pointer has left, whether for its parent or off the window altogether.
TEST_F(ButtonTest, HotWhileThePointerIsOverIt) {
  // The first point is (220, 80) in the parent's client area, so the pointer is still over the
  // parent. The second is a desktop point outside the parent, whose frame starts at (100, 100).
  for (POINT away : {OnScreen(button_, 200, 60), POINT{2, 2}}) {
    SCOPED_TRACE(testing::Message() << "away at " << away.x << "," << away.y);
    // Going back over the button in each round makes both ways of leaving start from a hot button.
    Move(Centre(button_));
    Idle();
    EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_HOT);
    EXPECT_EQ(GetCapture(), nullptr) << "hot is no reason to hold the capture";
    Move(away);
    Idle();
    EXPECT_FALSE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_HOT);
    EXPECT_EQ(GetCapture(), nullptr);
  }
  // After a click nothing is held, so whatever the click opens gets the input.
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, SpacePressesOnDownAndClicksOnUp) {
  // Keys go to the window with the focus, and SetUp does not give it to the button.
  SetFocus(button_);
  desktop_->Key(VK_SPACE, true);
  Idle();
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // A count of zero shows that the click waits for the key to come up.
  EXPECT_EQ(Clicks(), 0);
  desktop_->Key(VK_SPACE, false);
  Idle();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_FALSE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(ButtonTest, DisabledButtonIgnoresMouseAndClickMessage) {
  EnableWindow(button_, FALSE);
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  // Click tries the input path and BM_CLICK the message path. The zero below covers both.
  SendMessageW(button_, BM_CLICK, 0, 0);
  EXPECT_EQ(Clicks(), 0);
  EnableWindow(button_, TRUE);
  // The message that did nothing a moment ago now gives one click, so it was the disabled state
  // that stopped it.
  SendMessageW(button_, BM_CLICK, 0, 0);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ButtonTest, StateStyleAndDialogCode) {
  // A dialog uses this answer to tell the button that has the default look from those that could
  // take it, so the code has to change together with the style.
  EXPECT_EQ(SendMessageW(button_, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(button_, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // BS_TYPEMASK keeps the bits that hold the button's type. Without it WS_CHILD, WS_VISIBLE and
  // WS_TABSTOP would spoil the comparison.
  EXPECT_EQ(GetWindowLongW(button_, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  SendMessageW(button_, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(button_, BM_SETSTATE, FALSE, 0);
  SetFocus(button_);
  // This compares the whole value, not one bit: once BM_SETSTATE has been undone, focus must be
  // the only bit left.
  EXPECT_EQ(SendMessageW(button_, BM_GETSTATE, 0, 0), BST_FOCUS);
}

TEST_F(ButtonTest, DialogCodeFollowsTheStyle) {
  struct Case {
    LONG style;
    LRESULT code;
  } cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_CHECKBOX, DLGC_BUTTON},
      {BS_AUTOCHECKBOX, DLGC_BUTTON},
      {BS_3STATE, DLGC_BUTTON},
      {BS_AUTO3STATE, DLGC_BUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    // The nine windows share id 50 and the same place, so each is destroyed before the next one is
    // made.
    HWND b = Child(u"BUTTON", u"x", c.style, 0, 0, 60, 20, 50);
    EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), c.code) << "style " << c.style;
    DestroyWindow(b);
  }
}

// What a subclass of the button sees of a press: BM_SETSTATE(TRUE), then BM_SETSTATE(FALSE).
std::vector<WPARAM>* g_set_states = nullptr;
// The procedure the button had before it was subclassed. WatchSetState hands messages on to it,
// and without that the button would no longer react to anything.
WNDPROC g_button_proc = nullptr;
// Notes the wparam of BM_SETSTATE and passes each message on unchanged. A window procedure gets no
// pointer to the test, so the list is reached through a global; while that is null nothing is
// recorded.
LRESULT CALLBACK WatchSetState(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == BM_SETSTATE && g_set_states) g_set_states->push_back(wparam);
  return CallWindowProcW(g_button_proc, hwnd, msg, wparam, lparam);
}

TEST_F(ButtonTest, PressAndReleaseGoThroughSetState) {
  std::vector<WPARAM> states;
  g_set_states = &states;
  // SetWindowLongPtrW returns the procedure it replaces, which is the one WatchSetState has to
  // call.
  g_button_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(button_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchSetState)));
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  // Comparing the whole list also rules out extra state messages, not just missing ones.
  EXPECT_EQ(states, (std::vector<WPARAM>{TRUE, FALSE})) << "the mouse";
  states.clear();
  desktop_->PressKey(VK_SPACE);
  Idle();
  EXPECT_EQ(states, (std::vector<WPARAM>{TRUE, FALSE})) << "Space";
  // One click came from the mouse and one from Space; nothing has emptied the record in between.
  EXPECT_EQ(Clicks(), 2);
  // The button stays subclassed until it is destroyed in TearDown, after states has gone out of
  // scope. Clearing the pointer stops the recorder from writing to a vector that no longer exists.
  g_set_states = nullptr;
}

TEST_F(ButtonTest, AutoCheckBoxTogglesOnClickAndSpace) {
  HWND box = Child(u"BUTTON", u"Check", WS_TABSTOP | BS_AUTOCHECKBOX, 20, 60, 100, 20, 51);
  HWND manual = Child(u"BUTTON", u"Manual", WS_TABSTOP | BS_CHECKBOX, 130, 60, 100, 20, 52);
  Idle();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  POINT c = Centre(box);
  desktop_->Click(c.x, c.y);
  Idle();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "clicked";
  // The click above gave the box the focus, so Space reaches it without a SetFocus.
  desktop_->PressKey(VK_SPACE);
  Idle();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "Space";
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The check state sits in the two low bits. The box also has the focus by now, and that bit
  // would make an unmasked comparison fail.
  EXPECT_EQ(SendMessageW(box, BM_GETSTATE, 0, 0) & 3, BST_CHECKED);
  // A plain check box only reports the click; its owner keeps its state.
  c = Centre(manual);
  desktop_->Click(c.x, c.y);
  Idle();
  EXPECT_EQ(SendMessageW(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageW(manual, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(manual, BM_GETCHECK, 0, 0), BST_CHECKED);
  std::vector<Notification> notes = TakeNotifications();
  // The two are the mouse click and Space. BM_SETCHECK changes the state without notifying, so it
  // adds nothing to either count.
  EXPECT_EQ(std::count(notes.begin(), notes.end(), Notification{51, BN_CLICKED}), 2);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), Notification{52, BN_CLICKED}), 1);
}

// Push buttons ask with WM_CTLCOLORBTN and, as documented, keep the system's colours; a check
// box asks as a label does and paints its ground with the brush it gets.
TEST_F(ButtonTest, AsksTheParentForColoursAndCheckBoxesUseTheBrush) {
  HWND box = Child(u"BUTTON", u"", BS_AUTOCHECKBOX, 20, 60, 100, 20, 51);
  ctlcolor_brush_ = CreateSolidBrush(RGB(10, 200, 30));
  // Forgetting earlier requests means the two searches below can succeed only through the repaint
  // that is forced here.
  ctlcolor_messages_.clear();
  InvalidateRect(button_, nullptr, TRUE);
  InvalidateRect(box, nullptr, TRUE);
  Idle();
  EXPECT_NE(std::find(ctlcolor_messages_.begin(), ctlcolor_messages_.end(), WM_CTLCOLORBTN),
            ctlcolor_messages_.end());
  EXPECT_NE(std::find(ctlcolor_messages_.begin(), ctlcolor_messages_.end(), WM_CTLCOLORSTATIC),
            ctlcolor_messages_.end());
  // The caption is empty, so client point (80, 10) lies on bare ground, clear of the check square
  // at the left.
  EXPECT_EQ(PixelAt(box, 80, 10), RGB(10, 200, 30));
  EXPECT_EQ(PixelAt(button_, 37, 5), RGB(225, 225, 225)) << "the push button's own face";
  // The box goes before its brush, and the member is cleared so that ParentProc does not answer a
  // later paint with a deleted brush.
  DestroyWindow(box);
  DeleteObject(ctlcolor_brush_);
  ctlcolor_brush_ = nullptr;
}

TEST_F(ButtonTest, FontRoundTrips) {
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(button_, WM_GETFONT, 0, 0)), FormFont());
  // Made directly because Child sends WM_SETFONT to what it creates. A button that was never given
  // a font must answer 0.
  HWND plain = CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"x"), WS_CHILD, 0, 0, 10, 10, parent_,
                               nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessageW(plain, WM_GETFONT, 0, 0), 0);
}

TEST_F(ButtonTest, FocusRectangleWaitsForTheKeyboard) {
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  ASSERT_EQ(GetFocus(), button_);
  EXPECT_EQ(FocusRowDarkPixels(button_), 0) << "focused by the mouse: no rectangle";
  // UIS_CLEAR with UISF_HIDEFOCUS removes the hiding flag, so the rectangle appears without a key
  // press and without moving the focus.
  SendMessageW(button_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  Idle();
  // The line is dotted, so only part of the 67 columns looked at (x from 4 to 70) can be dark.
  EXPECT_GT(FocusRowDarkPixels(button_), 10) << "keyboard cues on: dotted rectangle";
}

TEST_F(ButtonTest, ScreenshotOfAWindowWithButtonAndEdit) {
  HWND edit = Child(u"EDIT", u"エディット", WS_TABSTOP | ES_AUTOHSCROLL, 110, 22, 121, 21, 7,
                    WS_EX_CLIENTEDGE);
  SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  HWND second = Child(u"BUTTON", u"&Cancel", WS_TABSTOP, 20, 60, 75, 25, 43);
  HWND disabled = Child(u"BUTTON", u"Disabled", WS_TABSTOP | WS_DISABLED, 110, 60, 75, 25, 44);
  SetFocus(edit);
  // Selects units 2 to 4, the last three of the five characters.
  SendMessageW(edit, EM_SETSEL, 2, 5);
  Idle();
  ASSERT_TRUE(SaveWindowShot(parent_, "button_and_edit"));
  // The default button's doubled border, a plain button's single one on its face, the disabled
  // button's greys, and the focused edit's blue border with its selection.
  EXPECT_EQ(PixelAt(button_, 37, 0), RGB(0, 120, 215));
  EXPECT_EQ(PixelAt(button_, 37, 1), RGB(0, 120, 215));
  EXPECT_EQ(PixelAt(button_, 37, 2), RGB(225, 225, 225));
  EXPECT_EQ(PixelAt(second, 37, 0), RGB(173, 173, 173));
  EXPECT_EQ(PixelAt(second, 37, 1), RGB(225, 225, 225));
  EXPECT_EQ(PixelAt(disabled, 37, 0), RGB(191, 191, 191));
  EXPECT_EQ(PixelAt(disabled, 37, 1), RGB(204, 204, 204));
  // The edit has a two-pixel client edge, so client y -2 is the outermost row of its frame.
  EXPECT_EQ(PixelAt(edit, 60, -2), RGB(0, 120, 215));
  RECT rc;
  GetClientRect(edit, &rc);
  int highlighted = 0;
  // Counts along the middle row. The glyphs cover part of the highlight, so the check asks for
  // more than 10 pixels and not for the selection's full width.
  for (int x = 0; x < rc.right; ++x)
    highlighted += PixelAt(edit, x, rc.bottom / 2) == GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_GT(highlighted, 10);
}

}  // namespace
