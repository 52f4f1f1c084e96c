// Keyboard navigation between the controls of a top-level window.
#include <cairo.h>

#include "controls_fixture.h"

namespace {

// Runs GetNextDlgTabItem and IsDialogMessageW against one fixed set of sibling controls and one
// nested button. The tab-order tests ask for the next stop directly. The others build a MSG by
// hand, pass it straight to IsDialogMessageW and then read the focus, styles, drawn pixels or
// notifications it left behind. Tab order follows the order in which SetUp creates the controls,
// so moving a creation line changes the expected results.
class NavigationTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    first_ = Child(u"BUTTON", u"&First", WS_TABSTOP, 10, 10, 75, 23, 1);
    no_stop_ = Child(u"BUTTON", u"NoStop", 0, 10, 40, 75, 23, 2);
    // The text is nine characters long; the select-all test expects the selection to end at 9.
    edit_ = Child(u"EDIT", u"some text", WS_TABSTOP | ES_AUTOHSCROLL, 100, 10, 100, 21, 3,
                  WS_EX_CLIENTEDGE);
    // Made without WS_VISIBLE, so it carries WS_TABSTOP and must be skipped only because it is
    // hidden.
    hidden_ = CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"Hidden"), WS_CHILD | WS_TABSTOP, 0, 0,
                              10, 10, parent_, nullptr, nullptr, nullptr);
    // WS_EX_CONTROLPARENT lets the tab search go inside. The container has no WS_TABSTOP, so only
    // its child can be a stop.
    container_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, AsWide(u"STATIC"), AsWide(u""), WS_CHILD | WS_VISIBLE,
                        10, 70, 200, 40, parent_, nullptr, nullptr, nullptr);
    inner_ =
        CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"Inner"), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                        0, 0, 75, 23, container_, reinterpret_cast<HMENU>(4), nullptr, nullptr);
    disabled_ = Child(u"BUTTON", u"Off", WS_TABSTOP | WS_DISABLED, 220, 10, 75, 23, 5);
    Idle();
    // Drops whatever creating the controls queued, so a test sees only the notifications it
    // causes.
    TakeNotifications();
  }
  HWND first_, no_stop_, edit_, hidden_, container_, inner_, disabled_;
};

TEST_F(NavigationTest, TabOrderSkipsHiddenDisabledAndNonStopsAndEntersContainers) {
  // Usable stops in order are first_, edit_ and inner_. From first_ the search passes no_stop_,
  // which lacks WS_TABSTOP, and lands on edit_.
  EXPECT_EQ(GetNextDlgTabItem(parent_, first_, FALSE), edit_);
  EXPECT_EQ(GetNextDlgTabItem(parent_, edit_, FALSE), inner_);
  EXPECT_EQ(GetNextDlgTabItem(parent_, inner_, FALSE), first_);  // wraps
  // Going backwards from the front wraps to the end, passes disabled_ and enters the container
  // from behind.
  EXPECT_EQ(GetNextDlgTabItem(parent_, first_, TRUE), inner_);
  // The starting control need not be a tab stop itself; the search goes on from its place in the
  // order.
  EXPECT_EQ(GetNextDlgTabItem(parent_, no_stop_, FALSE), edit_);
  EXPECT_EQ(GetNextDlgTabItem(parent_, nullptr, FALSE), first_);
}

TEST_F(NavigationTest, FromNoControlOrTheDialogItselfTheFirstTabStop) {
  EXPECT_EQ(GetNextDlgTabItem(parent_, parent_, FALSE), first_);
  // With both outer stops disabled, the only one left is nested, so a search with no starting
  // control must also go into the container.
  EnableWindow(first_, FALSE);
  EnableWindow(edit_, FALSE);
  EXPECT_EQ(GetNextDlgTabItem(parent_, nullptr, FALSE), inner_) << "inside the control parent";
  EXPECT_EQ(GetNextDlgTabItem(parent_, parent_, FALSE), inner_);
}

TEST_F(NavigationTest, TabWithTheFocusOutsideGoesToTheFirstTabStop) {
  SetFocus(nullptr);
  MSG msg{parent_, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &msg));
  EXPECT_EQ(GetFocus(), first_);
}

TEST_F(NavigationTest, TabbingOntoAPushButtonMakesItTheDefault) {
  SendMessageW(first_, BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
  SetFocus(edit_);
  MSG tab{edit_, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &tab));
  ASSERT_EQ(GetFocus(), inner_);
  // GWL_STYLE also holds bits such as WS_CHILD and WS_TABSTOP, so the button type has to be masked
  // out before comparing.
  EXPECT_EQ(GetWindowLongW(inner_, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(SendMessageW(inner_, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(first_, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "the old default";
  EXPECT_TRUE(SendMessageW(first_, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
}

// Enter chooses the default push button, never the focused one for being focused.
TEST_F(NavigationTest, EnterOnAFocusedButtonThatIsNotTheDefaultSendsIdOk) {
  HWND other = Child(u"BUTTON", u"Other", WS_TABSTOP, 100, 40, 75, 23, 6);
  // SetFocus moves the focus without dialog handling, so this button does not become the default
  // as it would by tabbing.
  SetFocus(other);
  ASSERT_EQ(GetFocus(), other);
  TakeNotifications();
  MSG enter{other, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &enter));
  // IDOK is 1, which is also first_'s id. What matters is that the focused button's own id, 6, is
  // not reported.
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{IDOK, BN_CLICKED}}));
}

TEST_F(NavigationTest, TabThroughIsDialogMessageSelectsAllOfAnEdit) {
  SetFocus(first_);
  MSG msg{first_, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &msg));
  EXPECT_EQ(GetFocus(), edit_);
  DWORD s = 0, e = 0;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 9u);
}

TEST_F(NavigationTest, EnterAndEscapeBecomeCommands) {
  SendMessageW(first_, BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
  SetFocus(edit_);
  TakeNotifications();
  MSG enter{edit_, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &enter));
  MSG esc{edit_, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &esc));
  // Both commands are taken at once, so their order is checked too. Enter reports the default
  // button first_ by its id 1.
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{1, BN_CLICKED}, {IDCANCEL, 0}}));
}

TEST_F(NavigationTest, MessagesOfOtherWindowsAreNotTaken) {
  HWND other = CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"x"), WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  MSG msg{other, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageW(parent_, &msg));
  DestroyWindow(other);
}

// Dark pixels in `hwnd`'s client area, as the desktop shows it.
int Ink(testsupport::TestDesktop* desktop, HWND hwnd) {
  cairo_surface_t* shot = desktop->Snapshot();
  // Cairo may hold back drawing; the flush is needed before the pixels are read directly.
  cairo_surface_flush(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  int stride = cairo_image_surface_get_stride(shot);
  RECT rc;
  GetClientRect(hwnd, &rc);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  int n = 0;
  // Counts pixels whose lowest byte is under 100: 0xFF000000 counts, 0xFFFFFFFF does not. Rows are
  // stepped by the stride, which may be larger than the width times 4. The client area must lie
  // inside the snapshot.
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x)
      n += (*reinterpret_cast<const uint32_t*>(data + (o.y + y) * stride + (o.x + x) * 4) & 0xFF) <
           100;
  cairo_surface_destroy(shot);
  return n;
}

TEST_F(NavigationTest, MnemonicUnderlinesShowOnceAltIsPressed) {
  SetFocus(edit_);
  Idle();
  // The baseline is taken with the focus on the edit, so no focus marking on the button is mixed
  // into the count.
  const int hidden = Ink(desktop_, first_);
  MSG alt{edit_, WM_SYSKEYDOWN, VK_MENU, 0, 0, {0, 0}};
  IsDialogMessageW(parent_, &alt);
  Idle();
  EXPECT_GT(Ink(desktop_, first_), hidden);
}

TEST_F(NavigationTest, MnemonicClicksItsButton) {
  SetFocus(first_);
  MSG msg{first_, WM_CHAR, 'f', 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(parent_, &msg));
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{1, BN_CLICKED}}));
  // An edit wants its characters: typing there is not a mnemonic.
  SetFocus(edit_);
  MSG typed{edit_, WM_CHAR, 'f', 0, 0, {0, 0}};
  IsDialogMessageW(parent_, &typed);
  std::vector<Notification> notes = TakeNotifications();
  // An edit may send notifications of its own when text changes, so only a button click is ruled
  // out.
  for (const Notification& n : notes) EXPECT_NE(n.code, BN_CLICKED);
}

}  // namespace
