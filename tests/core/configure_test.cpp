// The window manager's changes of place and size against input waiting in the queue.
#include "core_fixture.h"

namespace core_test {
namespace {

using winsys::display::Rect;

class ConfigureTest : public CoreTest {};

POINT ClientOrigin(HWND hwnd) {
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  return p;
}

TEST_F(ConfigureTest, AClickBetweenTwoMovesHitsWhatWasUnderItThen) {
  HWND top = TopLevel(100, 100, 200, 150);
  HWND child = Child(top, 10, 10, 50, 30);
  desktop_->RunUntilIdle();
  Log().clear();

  desktop_->DragFrame(top, Rect{300, 100, 500, 250});
  desktop_->Click(300 + 35, 100 + 25);  // on the child, where the first move put it
  desktop_->DragFrame(top, Rect{600, 400, 800, 550});
  desktop_->RunUntilIdle();

  auto down = Received(child, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].lparam, MAKELPARAM(25, 15));
  POINT o = ClientOrigin(top);
  EXPECT_EQ(o.x, 600);
  EXPECT_EQ(o.y, 400);
  // Both moves reached the window, one before the click and one after it.
  std::vector<UINT> order;
  for (const Logged& l : Log()) {
    if ((l.hwnd == top && l.msg == WM_MOVE) || (l.hwnd == child && l.msg == WM_LBUTTONDOWN)) {
      order.push_back(l.msg);
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_MOVE, WM_LBUTTONDOWN, WM_MOVE}));
}

TEST_F(ConfigureTest, ResizesWaitingBehindInputCollapseIntoTheLast) {
  HWND top = TopLevel(100, 100, 200, 150);
  desktop_->RunUntilIdle();
  Log().clear();

  desktop_->Click(150, 150);
  for (int i = 1; i <= 50; ++i) desktop_->DragFrame(top, Rect{100, 100, 300 + i, 250 + i});
  desktop_->PressKey('A');
  desktop_->RunUntilIdle();

  auto sizes = Received(top, WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u) << "only the last size matters";
  EXPECT_EQ(sizes[0].lparam, MAKELPARAM(250, 200));
  EXPECT_EQ(Received(top, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Received(top, WM_KEYDOWN).size(), 1u);
}

TEST_F(ConfigureTest, AReportOvertakenByTheProgramsOwnMoveIsDropped) {
  HWND top = TopLevel(100, 100, 200, 150);
  desktop_->RunUntilIdle();

  desktop_->Click(150, 150);
  desktop_->DragFrame(top, Rect{300, 300, 500, 450});
  desktop_->MoveMouse(160, 160);
  // The report of the drag waits behind the click; meanwhile the program moves the window.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  RECT want{40, 50, 40 + 220, 50 + 180};
  SetWindowPos(top, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  desktop_->RunUntilIdle();

  RECT rc;
  GetWindowRect(top, &rc);
  EXPECT_TRUE(EqualRect(&rc, &want))
      << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom;
  POINT o = ClientOrigin(top);
  for (const auto& shown : desktop_->TopLevels()) {
    if (shown.hwnd != top) continue;
    EXPECT_EQ(shown.client.left, o.x) << "the desktop and the window system disagree";
    EXPECT_EQ(shown.client.top, o.y);
  }
}

}  // namespace
}  // namespace core_test
