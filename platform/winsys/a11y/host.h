// The contract between the window system and its accessibility bridge, a module loaded only
// when an accessibility bus is announced (see loader.cpp).
//
// The bridge reads windows as an accessibility layer on the real platform does, through the
// seam; it is handed the calls it needs in a table rather than linked against them, so that the
// program exports nothing and the module carries no copy of the window system.
#pragma once

#include <cstdint>

#include "win_events.h"
#include "winapi.h"

namespace winsys::a11y {

struct HostCalls {
  uint32_t size;  // sizeof(HostCalls) as the window system knows it
  const char* program_name;
  decltype(&::GetClassNameW) get_class_name;
  decltype(&::GetWindowLongW) get_window_long;
  decltype(&::GetWindowTextW) get_window_text;
  decltype(&::GetWindowTextLengthW) get_window_text_length;
  decltype(&::GetWindowRect) get_window_rect;
  decltype(&::GetWindow) get_window;
  decltype(&::GetAncestor) get_ancestor;
  decltype(&::GetDesktopWindow) get_desktop_window;
  decltype(&::IsWindow) is_window;
  decltype(&::IsWindowVisible) is_window_visible;
  decltype(&::IsWindowEnabled) is_window_enabled;
  decltype(&::IsIconic) is_iconic;
  decltype(&::GetFocus) get_focus;
  decltype(&::SetFocus) set_focus;
  decltype(&::GetActiveWindow) get_active_window;
  decltype(&::SendMessageW) send_message;
  decltype(&::PostMessageW) post_message;
  decltype(&win_events::SetWinEventHook) set_win_event_hook;
  decltype(&win_events::WatchFd) watch_fd;
  decltype(&win_events::UnwatchFd) unwatch_fd;
};

// The module's one export. Returns null once the bridge is up, or while a bus slow to answer is
// awaited (the module then says on stderr itself if it gives up), else why it is not up.
using StartProc = const char* (*)(const HostCalls* host);
inline constexpr char kStartSymbol[] = "winsys_a11y_start";
inline constexpr char kModuleName[] = "winsys-atspi.so";

}  // namespace winsys::a11y
