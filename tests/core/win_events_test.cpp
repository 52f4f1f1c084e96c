// What an accessibility layer hears from the core (winsys/win_events.h), and its descriptors
// served from the window system's wait.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "win_events.h"

namespace core_test {
namespace {

namespace we = winsys::win_events;

// Events in the order they were raised, each with its window. It is global because the hook is a
// plain function and is installed with a null context.
std::vector<std::pair<uint32_t, HWND>> g_heard;

void Record(void*, uint32_t event, HWND hwnd) {
  g_heard.emplace_back(event, hwnd);
}

class WinEventsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    g_heard.clear();
    // Installed after the base setup and after the list is emptied, so a test starts with no
    // events from either.
    we::SetWinEventHook(Record, nullptr);
  }
  void TearDown() override {
    // Unhooked first, so nothing raised during the base teardown is recorded.
    we::SetWinEventHook(nullptr, nullptr);
    CoreTest::TearDown();
  }
  std::vector<uint32_t> HeardFor(HWND hwnd) {
    std::vector<uint32_t> out;
    for (auto& [event, h] : g_heard) {
      if (h == hwnd) out.push_back(event);
    }
    return out;
  }
};

TEST_F(WinEventsTest, EachChangeRaisesItsEventForTheWindowItConcerns) {
  HWND top = TopLevel(0, 0, 200, 100, kRecording, WS_OVERLAPPEDWINDOW);
  HWND child = Child(top, 10, 10, 50, 20);
  // The parent is shown and the queue drained first, so the child is really on screen when the
  // actions start.
  ShowWindow(top, SW_SHOW);
  desktop_->RunUntilIdle();
  struct Case {
    const char* what;
    void (*act)(HWND);
    uint32_t event;
  };
  // The order matters because all the actions share one child: disable comes before enable and
  // hide before show, so each makes a real change, and destroy is last because the handle is dead
  // afterwards.
  const Case cases[] = {
      {"focus", [](HWND h) { SetFocus(h); }, we::kObjectFocus},
      {"text", [](HWND h) { SetWindowTextW(h, AsWide(u"x")); }, we::kObjectNameChange},
      {"disable", [](HWND h) { EnableWindow(h, FALSE); }, we::kObjectStateChange},
      {"enable", [](HWND h) { EnableWindow(h, TRUE); }, we::kObjectStateChange},
      {"hide", [](HWND h) { ShowWindow(h, SW_HIDE); }, we::kObjectHide},
      {"show", [](HWND h) { ShowWindow(h, SW_SHOW); }, we::kObjectShow},
      {"destroy", [](HWND h) { DestroyWindow(h); }, we::kObjectDestroy},
  };
  for (const Case& c : cases) {
    g_heard.clear();
    c.act(child);
    std::vector<uint32_t> heard = HeardFor(child);
    // Exactly one event of the expected kind; an action may raise other kinds for the child as
    // well.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), c.event), 1) << c.what;
  }
}

TEST_F(WinEventsTest, ShowingATopLevelRaisesShowThenForegroundThenFocus) {
  HWND top = CreateWindowExW(0, kRecording, AsWide(u"Top"), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
  HWND child = Child(top, 10, 10, 50, 20);
  // A child made visible is shown once it exists.
  std::vector<uint32_t> created = HeardFor(child);
  EXPECT_EQ(created, (std::vector<uint32_t>{we::kObjectCreate, we::kObjectShow}));
  g_heard.clear();
  ShowWindow(top, SW_SHOW);
  SetFocus(child);
  // Keeps the window with each event, since the order has to hold across the parent and the child,
  // not just within one of them.
  std::vector<std::pair<uint32_t, HWND>> order;
  for (auto& heard : g_heard) {
    if (heard.first == we::kObjectShow || heard.first == we::kSystemForeground ||
        heard.first == we::kObjectFocus) {
      order.push_back(heard);
    }
  }
  // The activation focuses the top level itself (DefWindowProcW's WM_ACTIVATE) before the child.
  EXPECT_EQ(order, (std::vector<std::pair<uint32_t, HWND>>{{we::kObjectShow, top},
                                                           {we::kSystemForeground, top},
                                                           {we::kObjectFocus, top},
                                                           {we::kObjectFocus, child}}));
}

TEST_F(WinEventsTest, AWatchedDescriptorIsServedFromTheWait) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  static int served;
  // Static, so the captureless callback can reach it; set again here because a static keeps its
  // value if the test is repeated in one process.
  served = 0;
  auto ready = [](void*, int fd, short) {
    char byte;
    // Taking the byte empties the pipe, so the descriptor is no longer ready. The WM_QUIT then
    // makes GetMessageW return zero, which ends the loop.
    if (read(fd, &byte, 1) == 1) ++served;
    PostMessageW(nullptr, WM_QUIT, 0, 0);
  };
  ASSERT_TRUE(we::WatchFd(pipe_fds[0], POLLIN, ready, nullptr));
  // The deadline, should the wait not hear the descriptor: a timer that ends the loop without
  // serving it.
  HWND top = TopLevel(0, 0, 200, 100);
  // Ten seconds. If the timer fires first, the loop stops with served still 0 and the check below
  // fails instead of the test hanging.
  SetTimer(top, 1, 10000, nullptr);
  // Written before the wait begins, so the wait has to notice a descriptor that is already
  // readable.
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_TIMER) DispatchMessageW(&m);
  KillTimer(top, 1);
  EXPECT_EQ(served, 1);
  // Unwatched, it no longer wakes anything: the byte written now stays unread.
  we::UnwatchFd(pipe_fds[0]);
  ASSERT_EQ(write(pipe_fds[1], "y", 1), 1);
  // The callback can no longer end the loop, so the test posts the quit itself. Had the byte been
  // served, the count would be 2.
  PostMessageW(nullptr, WM_QUIT, 0, 0);
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  EXPECT_EQ(served, 1);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace core_test
