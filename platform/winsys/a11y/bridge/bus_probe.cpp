// Greets the accessibility bus on a connection of our own: a bounded wait first, then, if the bus
// has not answered, from the window system's wait until a deadline.
#include "a11y/bridge/bus_probe.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace winsys::a11y {
namespace {

constexpr char kUnreachable[] = "the accessibility bus cannot be reached";
constexpr char kSilent[] = "the accessibility bus does not answer";

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

BusProbe::Outcome BusProbe::Start(const HostCalls* host, const char* address, int wait_ms,
                                  int give_up_ms, DoneProc done, const char** error) {
  host_ = host;
  done_ = done;
  const int64_t start = NowMs();
  DBusError failure;
  dbus_error_init(&failure);
  // Opening only connects; the handshake and the greeting travel once the connection is served.
  connection_ = dbus_connection_open_private(address, &failure);
  dbus_error_free(&failure);
  *error = kUnreachable;
  if (!connection_) return Outcome::kFailed;
  dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  DBusMessage* hello =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  // Our own deadline bounds the wait; the call's own would need a timer served for it.
  bool sent =
      hello &&
      dbus_connection_send_with_reply(connection_, hello, &greeting_, DBUS_TIMEOUT_INFINITE) &&
      greeting_;
  if (hello) dbus_message_unref(hello);
  if (!sent) {
    Close();
    return Outcome::kFailed;
  }
  // A bus that is there answers within a few round trips: then the protocol library starts
  // before the first window exists and a screen reader hears of every one of them.
  for (;;) {
    if (dbus_pending_call_get_completed(greeting_)) {
      bool answered = Answered(error);
      Close();
      return answered ? Outcome::kAnswered : Outcome::kFailed;
    }
    int64_t left = start + wait_ms - NowMs();
    if (left <= 0 || !dbus_connection_read_write_dispatch(connection_, static_cast<int>(left))) {
      break;
    }
  }
  if (!dbus_connection_get_is_connected(connection_)) {
    Close();
    return Outcome::kFailed;
  }
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  itimerspec when{};
  int64_t left = std::max<int64_t>(1, start + give_up_ms - NowMs());
  when.it_value.tv_sec = left / 1000;
  when.it_value.tv_nsec = left % 1000 * 1000000;
  if (timer_fd_ < 0 || timerfd_settime(timer_fd_, 0, &when, nullptr) != 0 ||
      !host_->watch_fd(timer_fd_, POLLIN, &BusProbe::OnReady, this) ||
      !dbus_connection_set_watch_functions(connection_, &BusProbe::AddWatch, &BusProbe::RemoveWatch,
                                           &BusProbe::ToggleWatch, this, nullptr)) {
    *error = "the display cannot serve the accessibility bus";
    Close();
    return Outcome::kFailed;
  }
  *error = nullptr;
  return Outcome::kWaiting;
}

bool BusProbe::Answered(const char** error) const {
  DBusMessage* reply = dbus_pending_call_steal_reply(greeting_);
  bool answered = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
  if (reply) dbus_message_unref(reply);
  *error = answered ? nullptr : kUnreachable;
  return answered;
}

dbus_bool_t BusProbe::AddWatch(DBusWatch* watch, void* self) {
  auto* probe = static_cast<BusProbe*>(self);
  probe->watches_.push_back(watch);
  probe->WatchConnection();
  return TRUE;
}

void BusProbe::RemoveWatch(DBusWatch* watch, void* self) {
  auto* probe = static_cast<BusProbe*>(self);
  std::erase(probe->watches_, watch);
  probe->WatchConnection();
}

void BusProbe::ToggleWatch(DBusWatch*, void* self) {
  static_cast<BusProbe*>(self)->WatchConnection();
}

// The connection may hold a reading and a writing watch on one descriptor; the window system
// watches each descriptor once, for what its enabled watches want together.
void BusProbe::WatchConnection() {
  if (closing_) return;
  std::vector<int> now;
  for (DBusWatch* watch : watches_) {
    int fd = dbus_watch_get_unix_fd(watch);
    if (!dbus_watch_get_enabled(watch) || std::find(now.begin(), now.end(), fd) != now.end()) {
      continue;
    }
    short events = 0;
    for (DBusWatch* same : watches_) {
      if (dbus_watch_get_unix_fd(same) != fd || !dbus_watch_get_enabled(same)) continue;
      unsigned flags = dbus_watch_get_flags(same);
      if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
      if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
    }
    host_->watch_fd(fd, events, &BusProbe::OnReady, this);
    now.push_back(fd);
  }
  for (int fd : watched_) {
    if (std::find(now.begin(), now.end(), fd) == now.end()) host_->unwatch_fd(fd);
  }
  watched_ = std::move(now);
}

void BusProbe::OnReady(void* self, int fd, short revents) {
  auto* probe = static_cast<BusProbe*>(self);
  if (fd == probe->timer_fd_) {
    probe->Finish(kSilent);
    return;
  }
  // By index: handling a watch may add or remove watches.
  for (size_t i = 0; i < probe->watches_.size(); ++i) {
    DBusWatch* watch = probe->watches_[i];
    if (dbus_watch_get_unix_fd(watch) != fd || !dbus_watch_get_enabled(watch)) continue;
    unsigned wanted = dbus_watch_get_flags(watch);
    unsigned flags = 0;
    if ((revents & POLLIN) && (wanted & DBUS_WATCH_READABLE)) flags |= DBUS_WATCH_READABLE;
    if ((revents & POLLOUT) && (wanted & DBUS_WATCH_WRITABLE)) flags |= DBUS_WATCH_WRITABLE;
    if (revents & (POLLERR | POLLNVAL)) flags |= DBUS_WATCH_ERROR;
    if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    if (flags) dbus_watch_handle(watch, flags);
  }
  while (dbus_connection_dispatch(probe->connection_) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  const char* error = kUnreachable;
  if (dbus_pending_call_get_completed(probe->greeting_)) {
    probe->Answered(&error);
  } else if (dbus_connection_get_is_connected(probe->connection_)) {
    return;  // still waiting
  }
  probe->Finish(error);
}

void BusProbe::Finish(const char* error) {
  Close();
  done_(error);
}

// Leaves nothing watched, no timer and no connection: a probe given up costs nothing after.
void BusProbe::Close() {
  closing_ = true;
  for (int fd : watched_) host_->unwatch_fd(fd);
  watched_.clear();
  if (timer_fd_ >= 0) {
    host_->unwatch_fd(timer_fd_);
    close(timer_fd_);
    timer_fd_ = -1;
  }
  if (greeting_) {
    dbus_pending_call_cancel(greeting_);
    dbus_pending_call_unref(greeting_);
    greeting_ = nullptr;
  }
  if (connection_) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }
  watches_.clear();
}

}  // namespace winsys::a11y
