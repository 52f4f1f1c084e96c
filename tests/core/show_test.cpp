// ShowWindow: the starter's show state on the first show, the show commands and what the
// display is told.
#include <algorithm>
#include <cstdlib>

#include "core_fixture.h"

namespace core_test {
namespace {

using winsys::display::ShowState;

class ShowTest : public CoreTest {
 protected:
  void TearDown() override {
    // Removed before the base teardown, so a state set by one test does not carry over into the
    // next test in the same process.
    unsetenv("SW_SHOW_STATE");
    CoreTest::TearDown();
  }
  // The starter's state is read once per process; Reset forgets it so it is read again.
  void StartedWith(const char* state) {
    // Null stands for a program started without a show state: the variable is removed, not set to
    // an empty string.
    if (state) {
      setenv("SW_SHOW_STATE", state, 1);
    } else {
      unsetenv("SW_SHOW_STATE");
    }
    // The environment has to be changed before this Reset, or a read after it could still find the
    // old value. The recording class is registered again afterwards because Hidden creates its
    // windows from it.
    winsys::testing::Reset();
    RegisterRecording(kRecording, 0);
  }
  // WS_OVERLAPPEDWINDOW does not include WS_VISIBLE, so the window starts hidden and the
  // ShowWindow call in a test is its first show.
  HWND Hidden() {
    return CreateWindowExW(0, kRecording, AsWide(u"Shown"), WS_OVERLAPPEDWINDOW, 50, 60, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // Asks the desktop for the state, not the window, so a test sees what the display was told. A
  // window missing from the list records a failure, so the kHidden returned then cannot pass as a
  // real hidden state.
  ShowState Shown(HWND h) {
    for (const auto& t : desktop_->TopLevels()) {
      if (t.hwnd == h) return t.state;
    }
    ADD_FAILURE() << "not on the desktop";
    return ShowState::kHidden;
  }
};

// The variable holds the show command as a decimal number: "3" is SW_SHOWMAXIMIZED. wShowWindow
// has a meaning only while STARTF_USESHOWWINDOW is set, hence both checks.
TEST_F(ShowTest, StartupInfoReportsTheStartersState) {
  StartedWith("3");
  STARTUPINFOW si{};
  GetStartupInfoW(&si);
  EXPECT_EQ(si.dwFlags & STARTF_USESHOWWINDOW, static_cast<DWORD>(STARTF_USESHOWWINDOW));
  EXPECT_EQ(si.wShowWindow, SW_SHOWMAXIMIZED);
  StartedWith(nullptr);
  // The same structure is filled again with the flag still set from the first call, so this call
  // has to clear it.
  GetStartupInfoW(&si);
  EXPECT_EQ(si.dwFlags & STARTF_USESHOWWINDOW, 0u);
}

TEST_F(ShowTest, StartedMaximisedTheFirstShowMaximisesToTheWorkArea) {
  StartedWith("3");
  HWND h = Hidden();
  // Drops the messages from creation, so the WM_SIZE examined below comes from the show.
  Log().clear();
  ShowWindow(h, SW_SHOWDEFAULT);
  EXPECT_TRUE(IsZoomed(h));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), h);
  RECT work, wr;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(h, &wr);
  // The outer rectangle, frame included, has to match the work area exactly; a frame hanging over
  // its edges would fail here.
  EXPECT_TRUE(EqualRect(&work, &wr));
  auto sizes = Received(h, WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // The last WM_SIZE counts, as it describes the state the window was left in; earlier ones are
  // allowed.
  EXPECT_EQ(sizes.back().wparam, static_cast<WPARAM>(SIZE_MAXIMIZED));
  EXPECT_EQ(Shown(h), ShowState::kMaximized);
  // Only the first show follows the starter.
  HWND second = Hidden();
  ShowWindow(second, SW_SHOWNORMAL);
  EXPECT_FALSE(IsZoomed(second));
}

TEST_F(ShowTest, StartedMinimisedWithoutActivationTheFirstShowMinimises) {
  // "7" is SW_SHOWMINNOACTIVE, so the window has to end up minimised without becoming active.
  StartedWith("7");
  HWND h = Hidden();
  Log().clear();
  ShowWindow(h, SW_SHOWDEFAULT);
  EXPECT_TRUE(IsIconic(h));
  // Minimised is not hidden: an iconic window still counts as visible.
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_NE(GetActiveWindow(), h);
  auto sizes = Received(h, WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wparam, static_cast<WPARAM>(SIZE_MINIMIZED));
  EXPECT_EQ(Shown(h), ShowState::kMinimized);
  // Leaving the minimised state has to reach both sides: the window through WM_SIZE with
  // SIZE_RESTORED, the desktop as kNormal.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(Received(h, WM_SIZE).back().wparam, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(Shown(h), ShowState::kNormal);
}

TEST_F(ShowTest, OtherCommandsAreNotReplacedByTheStartersState) {
  StartedWith("3");
  // SW_SHOWNORMAL too is the application's own choice, not a request for the starter's state.
  for (int cmd : {SW_SHOWNORMAL, SW_SHOW, SW_SHOWNA}) {
    // A new window for each command makes every pass a first show, while the starter's state, set
    // once before the loop, stays pending.
    HWND h = Hidden();
    ShowWindow(h, cmd);
    EXPECT_FALSE(IsZoomed(h)) << "command " << cmd;
    EXPECT_EQ(Shown(h), ShowState::kNormal) << "command " << cmd;
  }
  // They leave the starter's state to the first SW_SHOWDEFAULT.
  HWND asking = Hidden();
  // This is the fourth show since StartedWith, yet the first to ask for the default, so it is the
  // one that maximises.
  ShowWindow(asking, SW_SHOWDEFAULT);
  EXPECT_TRUE(IsZoomed(asking));
}

// One show command with the result expected for a hidden window while another window is active.
// The active field tells whether the shown window takes the activation over.
struct ShowCase {
  int cmd;
  bool visible, iconic, zoomed, active;
  ShowState shown;
};

class ShowCommandTest : public ShowTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCommandTest, CommandSetsTheStateAndTellsTheDisplay) {
  ShowCase c = GetParam();
  // With another window active beforehand, a command that does not activate can be told from one
  // that does.
  HWND other = TopLevel(600, 600, 50, 50);
  ASSERT_EQ(GetActiveWindow(), other);
  HWND h = Hidden();
  // ShowWindow returns the earlier visibility, not success, so FALSE is right for every command
  // here, SW_HIDE included.
  EXPECT_FALSE(ShowWindow(h, c.cmd)) << "was hidden before";
  // BOOL is an int in which any nonzero value means true; the double negation makes it comparable
  // with a bool.
  EXPECT_EQ(!!IsWindowVisible(h), c.visible);
  EXPECT_EQ(!!IsIconic(h), c.iconic);
  EXPECT_EQ(!!IsZoomed(h), c.zoomed);
  EXPECT_EQ(GetActiveWindow() == h, c.active);
  EXPECT_EQ(Shown(h), c.shown);
}

// SW_SHOWMINIMIZED activates the window, while the other three minimising commands leave the
// activation where it was. SW_SHOWDEFAULT expects a plain normal show, because this test sets no
// starter's state.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShowCommandTest,
    ::testing::Values(ShowCase{SW_HIDE, false, false, false, false, ShowState::kHidden},
                      ShowCase{SW_SHOWNORMAL, true, false, false, true, ShowState::kNormal},
                      ShowCase{SW_SHOWMINIMIZED, true, true, false, true, ShowState::kMinimized},
                      ShowCase{SW_SHOWMAXIMIZED, true, false, true, true, ShowState::kMaximized},
                      ShowCase{SW_SHOWNOACTIVATE, true, false, false, false, ShowState::kNormal},
                      ShowCase{SW_SHOW, true, false, false, true, ShowState::kNormal},
                      ShowCase{SW_MINIMIZE, true, true, false, false, ShowState::kMinimized},
                      ShowCase{SW_SHOWMINNOACTIVE, true, true, false, false, ShowState::kMinimized},
                      ShowCase{SW_SHOWNA, true, false, false, false, ShowState::kNormal},
                      ShowCase{SW_RESTORE, true, false, false, true, ShowState::kNormal},
                      ShowCase{SW_SHOWDEFAULT, true, false, false, true, ShowState::kNormal},
                      ShowCase{SW_FORCEMINIMIZE, true, true, false, false, ShowState::kMinimized}));

TEST_F(ShowTest, MaximiseThenRestoreReturnsToTheOldRectangle) {
  HWND h = Hidden();
  ShowWindow(h, SW_SHOWNORMAL);
  RECT before, after;
  // Read after the normal show, so the comparison is with the rectangle the window really had just
  // before it was maximised.
  GetWindowRect(h, &before);
  ShowWindow(h, SW_MAXIMIZE);
  ShowWindow(h, SW_RESTORE);
  GetWindowRect(h, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(ShowTest, MaximisingFollowsTheWindowsMinMaxInfo) {
  HWND h = Hidden();
  // The procedure is replaced after creation, so only messages from here on reach it. The lambda
  // captures nothing, and the plus sign turns it into the plain function pointer that the cast
  // needs.
  SetWindowLongPtrW(
      h, GWLP_WNDPROC,
      reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
          auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
          // The structure arrives filled with defaults, which the handler may keep or overwrite;
          // the default width is that of the screen.
          EXPECT_EQ(mmi->ptMaxSize.x, GetSystemMetrics(SM_CXSCREEN)) << "defaults";
          mmi->ptMaxSize = POINT{500, 400};
          mmi->ptMaxPosition = POINT{10, 20};
          return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
      }));
  ShowWindow(h, SW_SHOWMAXIMIZED);
  RECT r;
  GetWindowRect(h, &r);
  // Position (10, 20) and size 500 by 400 give a rectangle from (10, 20) to (510, 420), in place
  // of the work area.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 400);
}

TEST_F(ShowTest, HidingTheActiveWindowActivatesAnother) {
  HWND first = TopLevel(0, 0, 50, 50);
  HWND second = TopLevel(100, 0, 50, 50);
  ASSERT_EQ(GetActiveWindow(), second);
  // TRUE because the window was visible until now. The activation then has to go to the remaining
  // window, not to none.
  EXPECT_TRUE(ShowWindow(second, SW_HIDE));
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(Shown(second), ShowState::kHidden);
}

// The first show of a top level activates it inside the position change, draws its frame and
// background as part of showing, and leaves WM_PAINT to the queue.
TEST_F(ShowTest, FirstShowActivatesAndErasesInsideThePositionChange) {
  StartedWith(nullptr);
  HWND h = Hidden();
  ASSERT_NE(h, nullptr);
  Log().clear();
  ShowWindow(h, SW_SHOWNORMAL);
  // Only these messages are compared, so others may come in between. WM_PAINT is listed to prove
  // that it is absent until the queue runs.
  const std::vector<UINT> watched{WM_SHOWWINDOW,
                                  WM_WINDOWPOSCHANGING,
                                  WM_WINDOWPOSCHANGED,
                                  WM_ACTIVATEAPP,
                                  WM_NCACTIVATE,
                                  WM_ACTIVATE,
                                  WM_SETFOCUS,
                                  WM_NCPAINT,
                                  WM_ERASEBKGND,
                                  WM_SIZE,
                                  WM_MOVE,
                                  WM_PAINT};
  // Keeps order and repeats, so a watched message sent twice fails the comparison just as one out
  // of order does.
  auto seen = [&] {
    std::vector<UINT> out;
    for (UINT m : Sequence(h)) {
      if (std::find(watched.begin(), watched.end(), m) != watched.end()) out.push_back(m);
    }
    return out;
  };
  // The activation, focus and erase messages stand between WM_WINDOWPOSCHANGING and
  // WM_WINDOWPOSCHANGED. WM_SIZE and WM_MOVE come last, since DefWindowProcW sends them while
  // handling WM_WINDOWPOSCHANGED.
  EXPECT_EQ(seen(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP,
                                       WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_NCPAINT,
                                       WM_ERASEBKGND, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  Log().clear();
  desktop_->RunUntilIdle();
  EXPECT_EQ(seen(), std::vector<UINT>{WM_PAINT})
      << "erased already: the paint does not erase again";
  // Activating it again, already on top, moves nothing.
  SetActiveWindow(nullptr);
  // Cleared after the deactivation, so only the messages of the second activation are counted.
  Log().clear();
  SetActiveWindow(h);
  EXPECT_TRUE(Received(h, WM_WINDOWPOSCHANGING).empty());
  EXPECT_EQ(Received(h, WM_ACTIVATE).size(), 1u);
}

}  // namespace
}  // namespace core_test
