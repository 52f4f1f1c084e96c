// The bridge's GLib main context, served from the window system's wait.
//
// The protocol library talks D-Bus through GLib's default main context. Instead of a thread or
// a timer, every descriptor that context polls joins the window system's wait (WatchFd), and its
// next timeout is a timerfd watched the same way: an idle program sleeps in one poll(2), and the
// bus is served as soon as anything arrives.
#pragma once

#include <glib.h>

#include <vector>

#include "a11y/host.h"

namespace winsys::a11y {

class MainLoop {
 public:
  // False if the display cannot watch descriptors.
  bool Start(const HostCalls* host);
  // Has work that was queued outside the wait (by an event the window system raised) done from
  // the next wait, not from inside the window procedure that raised it.
  void RunSoon();

 private:
  static void OnReady(void* self, int fd, short revents);
  // Finishes the cycle polled for (with `fd`'s readiness), dispatches whatever is ready, and
  // polls again.
  void Run(int fd, short revents);
  void Watch(int timeout_ms);

  const HostCalls* host_ = nullptr;
  GMainContext* context_ = nullptr;
  std::vector<GPollFD> fds_;
  std::vector<int> watched_;
  int priority_ = 0;
  int timer_fd_ = -1;
  bool polling_ = false;
  bool running_ = false;
};

}  // namespace winsys::a11y
