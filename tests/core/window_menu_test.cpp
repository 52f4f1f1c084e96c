// The window menu's close command, and re-parenting within the tree.
#include <algorithm>
#include <functional>

#include "core_fixture.h"

namespace core_test {
namespace {

class WindowMenuTest : public CoreTest {
 protected:
  // Returns a copy of the desktop's record as it is now, so call it again after a change. A
  // missing window records a failure and gives an empty record.
  testsupport::TopLevel Shown(HWND hwnd) {
    for (const testsupport::TopLevel& t : desktop_->TopLevels())
      if (t.hwnd == hwnd) return t;
    ADD_FAILURE() << "not on the desktop";
    return {};
  }
  // The close box is the caption's rightmost box.
  void ClickCloseBox(HWND top) {
    // The box lies above the client area, at its right end: with a client right edge of 400 and
    // top of 130, the click lands at (390, 120).
    winsys::display::Rect client = Shown(top).client;
    desktop_->Click(client.right - 10, client.top - 10);
  }
};

TEST_F(WindowMenuTest, TheMenuIsTheWindowsOwnUntilReverted) {
  HWND top = TopLevel(100, 100, 300, 200);
  HMENU menu = GetSystemMenu(top, FALSE);
  ASSERT_NE(menu, nullptr);
  // Asking again gives the same handle, so changes made to the menu last until it is reverted.
  EXPECT_EQ(GetSystemMenu(top, FALSE), menu);
  // EnableMenuItem returns the state the item had before the call, so each result confirms the
  // previous step; -1 means that there is no such item.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_GRAYED), -1) << "no such command";
  EXPECT_FALSE(Shown(top).style.close_enabled);

  // With TRUE the window's copy is discarded and null is returned, so the menu has to be fetched
  // again.
  EXPECT_EQ(GetSystemMenu(top, TRUE), nullptr);
  EXPECT_TRUE(Shown(top).style.close_enabled) << "reverting enables the close box again";
  EXPECT_EQ(EnableMenuItem(GetSystemMenu(top, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED),
            MF_ENABLED);
  // Cleared so that the error checked below can only come from the call on the old handle.
  SetLastError(0);
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), -1) << "the reverted copy";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));

  HWND plain = TopLevel(100, 100, 300, 200, kRecording, WS_POPUP | WS_CAPTION);
  EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr) << "no WS_SYSMENU, no window menu";
}

// Each way of closing: the close box, Alt+F4, the window manager's request, the command itself.
// With the close command disabled none closes and none but the command reaches the window as
// WM_SYSCOMMAND; enabled again, each closes.
TEST_F(WindowMenuTest, ADisabledCloseCommandClosesNothing) {
  // The actions are std::function objects because some of them capture the fixture. The flag marks
  // the way in which the test itself sends WM_SYSCOMMAND.
  struct Way {
    const char* name;
    std::function<void(HWND)> close;
    bool is_the_command;
  };
  const Way ways[] = {
      {"close box", [this](HWND top) { ClickCloseBox(top); }, false},
      {"Alt+F4", [this](HWND) { desktop_->PressKey(VK_F4, winsys::display::kAlt); }, false},
      {"close request", [this](HWND top) { desktop_->RequestClose(top); }, false},
      {"SC_CLOSE", [](HWND top) { SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Each way needs its own window, since a successful pass ends with it closed.
    HWND top = TopLevel(100, 100, 300, 200);
    desktop_->RunUntilIdle();
    HMENU menu = GetSystemMenu(top, FALSE);
    ASSERT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    Log().clear();
    way.close(top);
    desktop_->RunUntilIdle();
    // The rest of the pass uses this window again, so its loss stops the test here.
    ASSERT_TRUE(IsWindow(top));
    EXPECT_TRUE(Received(top, WM_CLOSE).empty());
    // For the direct command the message is in the log because the test sent it; the other ways
    // have to be stopped before one is sent.
    if (!way.is_the_command) {
      EXPECT_TRUE(Received(top, WM_SYSCOMMAND).empty());
    }

    // The earlier state is still MF_GRAYED, so the refused attempt did not change the menu.
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    way.close(top);
    desktop_->RunUntilIdle();
    EXPECT_FALSE(IsWindow(top)) << "enabled again, it closes";
    // Reached only after a failure; it keeps the leftover window from getting in the way of the
    // next pass.
    if (IsWindow(top)) DestroyWindow(top);
  }
}

TEST_F(WindowMenuTest, TheGreyedCloseBoxIsDrawnInTheDisabledColour) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  winsys::display::Rect client = Shown(top).client;
  // The brightest channel of the close box's glyph: the title's white when enabled.
  auto brightest = [&] {
    cairo_surface_t* shot = desktop_->Snapshot();
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    int most = 0;
    // Scans the 34 by 23 pixels just above the client area's top right corner, where the close box
    // is drawn.
    for (int y = client.top - 23; y < client.top; ++y)
      for (int x = client.right - 34; x < client.right; ++x)
        most = std::max<int>(most, data[y * stride + x * 4 + 2]);
    cairo_surface_destroy(shot);
    return most;
  };
  const int enabled = brightest();
  EnableMenuItem(GetSystemMenu(top, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // No messages are run between greying and this snapshot, so the new colour has to show without a
  // turn of the loop.
  const int disabled = brightest();
  EXPECT_GT(enabled, 200) << "the title's white";
  // The two limits leave a band between 60 and 110: the glyph must not vanish, nor stay close to
  // the white of the enabled one.
  EXPECT_GT(disabled, 60) << "still drawn";
  EXPECT_LT(disabled, 110) << "faded towards the caption's blue";
}

// SetParent moves a child within the tree: the previous parent is returned, the place relative
// to the parent's client area is kept, it goes on top of its new siblings, and it is repainted
// where it now is.
TEST_F(WindowMenuTest, SetParentMovesAChildKeepingItsPlaceInTheNewParent) {
  HWND top = TopLevel(100, 100, 400, 300);
  HWND first = Child(top, 10, 10, 150, 150);
  HWND second = Child(top, 200, 30, 150, 150);
  // Already a child of the new parent, so the test can tell whether the moved window is placed
  // above it or below it.
  HWND sibling = Child(second, 0, 0, 20, 20);
  HWND moved = Child(first, 7, 8, 30, 30);
  desktop_->RunUntilIdle();
  Log().clear();
  EXPECT_EQ(SetParent(moved, second), first);
  EXPECT_EQ(GetParent(moved), second);
  EXPECT_EQ(GetWindow(second, GW_CHILD), moved);
  EXPECT_EQ(GetWindow(moved, GW_HWNDNEXT), sibling);
  EXPECT_EQ(GetWindow(first, GW_CHILD), nullptr);
  RECT r;
  GetWindowRect(moved, &r);
  // A RECT is two points in a row, so mapping two points turns both corners from screen to client
  // coordinates of the new parent.
  MapWindowPoints(nullptr, second, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 8);
  desktop_->RunUntilIdle();
  EXPECT_FALSE(Received(moved, WM_PAINT).empty());
  // Client point (10, 10) of the moved child is (17, 18) in the new parent. The 20 by 20 sibling
  // at (0, 0) covers that spot too, so the hit also proves that the moved child is on top.
  POINT inside{10, 10};
  ClientToScreen(moved, &inside);
  EXPECT_EQ(WindowFromPoint(inside), moved);

  struct Refusal {
    const char* name;
    HWND child, parent;
    DWORD error;
  } refusals[] = {
      {"into itself", second, second, ERROR_INVALID_PARAMETER},
      {"into its own child", second, sibling, ERROR_INVALID_PARAMETER},
      {"to a stale parent", moved, first, ERROR_INVALID_WINDOW_HANDLE},
      {"a message-only window into a window",
       CreateWindowExW(0, kRecording, nullptr, 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr,
                       nullptr),
       top, ERROR_NOT_SUPPORTED},
  };
  // Destroyed only after the table has copied its handle, which makes that entry stale. The moved
  // child survives because it no longer belongs to this parent.
  DestroyWindow(first);
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // Null alone does not tell why the call was refused, so the error, cleared before each call,
    // is checked as well.
    EXPECT_EQ(SetParent(c.child, c.parent), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The refused calls must leave the tree as it was.
  EXPECT_EQ(GetParent(moved), second);
}

}  // namespace
}  // namespace core_test
