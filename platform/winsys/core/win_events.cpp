// winsys/win_events.h: the accessibility layer's hook and its watched descriptors.
#include "win_events.h"

#include "core/window.h"

namespace winsys::win_events {
namespace {

WinEventProc g_proc = nullptr;
void* g_context = nullptr;

}  // namespace

// There is one hook at most: a new one replaces the old, and a null proc ends the reports.
void SetWinEventHook(WinEventProc proc, void* context) {
  g_proc = proc;
  g_context = context;
}

void NotifyWinEvent(uint32_t event, HWND hwnd) {
  if (g_proc) g_proc(g_context, event, hwnd);
}

// The callback keeps ready and context by copy, so what context points to must stay valid until
// the descriptor is unwatched.
bool WatchFd(int fd, short events, FdReadyProc ready, void* context) {
  return core::St().display->WatchFd(
      fd, events, [ready, context, fd](short revents) { ready(context, fd, revents); });
}

void UnwatchFd(int fd) {
  core::St().display->UnwatchFd(fd);
}

}  // namespace winsys::win_events
