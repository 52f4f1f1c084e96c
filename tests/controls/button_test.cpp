// The push button's click rules, its state messages and its look.
#include "controls_fixture.h"

namespace {

using winsys::display::MouseButton;
constexpr int kId = 42;

class ButtonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    button_ = Child(u"BUTTON", u"Button1", WS_TABSTOP | BS_PUSHBUTTON, 20, 20, 75, 25, kId);
    Idle();
    TakeNotifications();
  }
  int Clicks() {
    int n = 0;
    for (const Notification& note : TakeNotifications())
      n += note.id == kId && note.code == BN_CLICKED;
    return n;
  }
  void Move(POINT pt) { desktop_->MoveMouse(pt.x, pt.y); }
  HWND button_ = nullptr;
};

TEST_F(ButtonTest, PressAndReleaseInsideClicksOnceAndTakesTheFocus) {
  POINT c = Centre(button_);
  desktop_->Click(c.x, c.y);
  Idle();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(GetFocus(), button_);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, ReleaseOutsideCancelsAndComingBackPressesAgain) {
  POINT c = Centre(button_);
  POINT outside = OnScreen(button_, 150, 10);
  Move(c);
  desktop_->MouseButton(MouseButton::kLeft, true);
  Idle();
  EXPECT_EQ(GetCapture(), button_);
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  Move(outside);
  Idle();
  EXPECT_FALSE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  desktop_->MouseButton(MouseButton::kLeft, false);
  Idle();
  EXPECT_EQ(Clicks(), 0);

  Move(c);
  desktop_->MouseButton(MouseButton::kLeft, true);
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
  for (POINT away : {OnScreen(button_, 200, 60), POINT{2, 2}}) {
    SCOPED_TRACE(testing::Message() << "away at " << away.x << "," << away.y);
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
  SetFocus(button_);
  desktop_->Key(VK_SPACE, true);
  Idle();
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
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
  SendMessageW(button_, BM_CLICK, 0, 0);
  EXPECT_EQ(Clicks(), 0);
  EnableWindow(button_, TRUE);
  SendMessageW(button_, BM_CLICK, 0, 0);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(ButtonTest, StateStyleAndDialogCode) {
  EXPECT_EQ(SendMessageW(button_, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(button_, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(button_, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  SendMessageW(button_, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(button_, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(button_, BM_SETSTATE, FALSE, 0);
  SetFocus(button_);
  EXPECT_EQ(SendMessageW(button_, BM_GETSTATE, 0, 0), BST_FOCUS);
}

TEST_F(ButtonTest, FontRoundTrips) {
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(button_, WM_GETFONT, 0, 0)), FormFont());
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
  SendMessageW(button_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  Idle();
  EXPECT_GT(FocusRowDarkPixels(button_), 10) << "keyboard cues on: dotted rectangle";
}

TEST_F(ButtonTest, ScreenshotOfAWindowWithButtonAndEdit) {
  HWND edit = Child(u"EDIT", u"エディット", WS_TABSTOP | ES_AUTOHSCROLL, 110, 22, 121, 21, 7,
                    WS_EX_CLIENTEDGE);
  SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  HWND second = Child(u"BUTTON", u"&Cancel", WS_TABSTOP, 20, 60, 75, 25, 43);
  HWND disabled = Child(u"BUTTON", u"Disabled", WS_TABSTOP | WS_DISABLED, 110, 60, 75, 25, 44);
  (void)second;
  (void)disabled;
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 2, 5);
  Idle();
  ASSERT_TRUE(SaveWindowShot(parent_, "button_and_edit"));
}

}  // namespace
