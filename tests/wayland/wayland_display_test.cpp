// The Wayland display through its interface, with no core above it, on the compositor the
// calling script started (enumcheck_wayland_test.sh, case `display`).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "display/wayland/wayland_display.h"

namespace {

using winsys::display::Display;

std::unique_ptr<Display> Open() {
  std::string error;
  auto display = winsys::wayland::CreateWaylandDisplay(&error);
  EXPECT_TRUE(display) << error;
  return display;
}

// Waits on the display until `done` holds, for at most ten seconds.
template <typename Done>
bool WaitUntil(Display& display, Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!display.Wait(static_cast<int>(left.count()))) return false;
  }
  return true;
}

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int read_end() const { return fds[0]; }
  void Fill() const { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void Drain() const {
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
  }
};

// A descriptor made readable by another thread while the GUI thread sleeps with no limit
// wakes that sleep and runs the callback there.
TEST(WaylandDisplay, WatchedDescriptorWakesWait) {
  auto display = Open();
  ASSERT_TRUE(display);
  Pipe p;
  short seen = 0;
  std::thread::id ran_on;
  ASSERT_TRUE(display->WatchFd(p.read_end(), POLLIN, [&](short revents) {
    seen = revents;
    ran_on = std::this_thread::get_id();
    p.Drain();
  }));
  display->Pump();  // the compositor's first words, so that the sleep below has nothing queued
  std::thread writer([&] { p.Fill(); });
  // Without the watch nothing would end this sleep: the compositor has nothing to say.
  bool ok = display->Wait(-1);
  writer.join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(WaitUntil(*display, [&] { return seen != 0; }));
  EXPECT_TRUE(seen & POLLIN);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// A watch ends when unwatched, and watching again replaces the callback.
TEST(WaylandDisplay, UnwatchAndReplace) {
  auto display = Open();
  ASSERT_TRUE(display);
  Pipe p;
  int first = 0, second = 0;
  ASSERT_TRUE(display->WatchFd(p.read_end(), POLLIN, [&](short) { ++first; }));
  p.Fill();
  ASSERT_TRUE(WaitUntil(*display, [&] { return first > 0; }));
  display->UnwatchFd(p.read_end());
  int before = first;
  // Still readable: a watch left behind would run on every turn.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(display->Wait(0));
  EXPECT_EQ(first, before);
  ASSERT_TRUE(display->WatchFd(p.read_end(), POLLIN, [&](short) {
    ++second;
    p.Drain();
  }));
  ASSERT_TRUE(WaitUntil(*display, [&] { return second > 0; }));
  EXPECT_EQ(first, before);
}

}  // namespace
