// Whether the accessibility bus answers, asked without holding the program.
//
// The protocol library greets the bus with a call that blocks until D-Bus gives up (about 25 s):
// a bus that takes the connection and never answers (a hung daemon, a stale socket some process
// still holds) would keep the program's window from showing for that long. The same greeting
// is sent first here, on a connection of our own served from the window system's wait, so the
// library's own is only made once the bus is known to answer.
#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "a11y/host.h"

namespace winsys::a11y {

class BusProbe {
 public:
  enum class Outcome { kAnswered, kWaiting, kFailed };
  // Told once, from the window system's wait, when a probe that was kWaiting ends: null once
  // the bus has answered, else why it is given up.
  using DoneProc = void (*)(const char* error);

  // Connects to `address` and greets the bus, waiting at most `wait_ms` for the answer. On
  // kWaiting the answer is awaited from the window system's wait until `give_up_ms` has passed
  // since the start; `done` then tells how it ended. On kFailed, `*error` says why.
  Outcome Start(const HostCalls* host, const char* address, int wait_ms, int give_up_ms,
                DoneProc done, const char** error);

 private:
  static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
  static void RemoveWatch(DBusWatch* watch, void* self);
  static void ToggleWatch(DBusWatch* watch, void* self);
  static void OnReady(void* self, int fd, short revents);
  // The answer, or the lack of one, as far as the connection has it.
  bool Answered(const char** error) const;
  void WatchConnection();
  void Finish(const char* error);
  void Close();

  const HostCalls* host_ = nullptr;
  DBusConnection* connection_ = nullptr;
  DBusPendingCall* greeting_ = nullptr;
  std::vector<DBusWatch*> watches_;
  std::vector<int> watched_;
  int timer_fd_ = -1;
  DoneProc done_ = nullptr;
  bool closing_ = false;
};

}  // namespace winsys::a11y
