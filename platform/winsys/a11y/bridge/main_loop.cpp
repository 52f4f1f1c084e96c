// Drives GLib's default main context by hand: prepare, query, (the window system's wait),
// check, dispatch.
#include "a11y/bridge/main_loop.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace winsys::a11y {

bool MainLoop::Start(const HostCalls* host) {
  host_ = host;
  context_ = g_main_context_default();
  if (!g_main_context_acquire(context_)) return false;
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd_ < 0 || !host_->watch_fd(timer_fd_, POLLIN, &MainLoop::OnReady, this)) return false;
  Run(-1, 0);
  return true;
}

void MainLoop::RunSoon() {
  if (!running_) g_main_context_wakeup(context_);
}

void MainLoop::OnReady(void* self, int fd, short revents) {
  auto* loop = static_cast<MainLoop*>(self);
  if (fd == loop->timer_fd_) {
    uint64_t expirations;
    while (read(fd, &expirations, sizeof expirations) > 0) {
    }
    fd = -1;  // only the timeout passed: check sees no descriptor ready
  }
  loop->Run(fd, revents);
}

void MainLoop::Run(int fd, short revents) {
  if (running_) return;  // a dispatch called back into the window system; the loop goes on
  running_ = true;
  if (polling_) {
    for (GPollFD& p : fds_) p.revents = p.fd == fd ? static_cast<gushort>(revents) : 0;
    if (g_main_context_check(context_, priority_, fds_.data(), static_cast<gint>(fds_.size()))) {
      g_main_context_dispatch(context_);
    }
    polling_ = false;
  }
  int timeout = -1;
  // Sources that are ready at once (idle work, replies already read) are served here; the bound
  // only keeps a source that is always ready from holding the GUI thread.
  for (int round = 0; round < 64; ++round) {
    gboolean ready = g_main_context_prepare(context_, &priority_);
    gint n;
    while ((n = g_main_context_query(context_, priority_, &timeout, fds_.data(),
                                     static_cast<gint>(fds_.size()))) >
           static_cast<gint>(fds_.size())) {
      fds_.resize(static_cast<size_t>(n));
    }
    fds_.resize(static_cast<size_t>(n));
    if (!ready && timeout != 0) break;
    g_poll(fds_.data(), static_cast<guint>(fds_.size()), 0);
    if (g_main_context_check(context_, priority_, fds_.data(), static_cast<gint>(fds_.size()))) {
      g_main_context_dispatch(context_);
    }
    timeout = 0;
  }
  polling_ = true;
  Watch(timeout);
  running_ = false;
}

void MainLoop::Watch(int timeout_ms) {
  std::vector<int> now;
  for (const GPollFD& p : fds_) {
    host_->watch_fd(p.fd, static_cast<short>(p.events), &MainLoop::OnReady, this);
    now.push_back(p.fd);
  }
  for (int fd : watched_) {
    if (std::find(now.begin(), now.end(), fd) == now.end()) host_->unwatch_fd(fd);
  }
  watched_ = std::move(now);
  itimerspec when{};
  if (timeout_ms >= 0) {
    // Zero would disarm the timer: a due timeout fires after a nanosecond instead.
    long ns = static_cast<long>(timeout_ms) * 1000000L;
    when.it_value.tv_sec = ns / 1000000000L;
    when.it_value.tv_nsec = std::max(1L, ns % 1000000000L);
  }
  timerfd_settime(timer_fd_, 0, &when, nullptr);
}

}  // namespace winsys::a11y
