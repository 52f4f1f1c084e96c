// What the window system tells an accessibility layer, and how such a layer joins its wait.
//
// On the real platform an assistive layer hears of changes through WinEvents (the system raises
// them, a hook set with SetWinEventHook hears them) and reads everything else through the
// ordinary API: class names, styles, texts, rectangles, messages. Ours does the same: the core
// raises the events below in context, on the GUI thread, once the change is made, and the layer
// reads windows through the seam. Event values are the documented EVENT_* ones.
#pragma once

#include <cstdint>

#include "winapi.h"

namespace winsys::win_events {

enum Event : uint32_t {
  kSystemForeground = 0x0003,   // a top level became the active window
  kSystemDialogStart = 0x0010,  // a dialog (the message box) is shown
  kSystemDialogEnd = 0x0011,    // ... and closed
  kObjectCreate = 0x8000,
  kObjectDestroy = 0x8001,  // raised before the window's WM_DESTROY, while it can still be read
  kObjectShow = 0x8002,
  kObjectHide = 0x8003,
  kObjectFocus = 0x8005,
  kObjectStateChange = 0x800A,  // enabled or disabled, a check box checked or not
  kObjectNameChange = 0x800C,   // the window text changed (an edit's text included)
};

// One hook per process: the accessibility layer is one. Null removes it. The hook may call the
// seam; it must not run a message loop.
using WinEventProc = void (*)(void* context, uint32_t event, HWND hwnd);
void SetWinEventHook(WinEventProc proc, void* context);

// Raised by the core, and by the system controls for what only they know.
void NotifyWinEvent(uint32_t event, HWND hwnd);

// Adds a descriptor to the window system's wait: `ready` runs on the GUI thread, from inside
// GetMessageW/WaitMessage, when poll(2) reports one of `events` on `fd`. So a bus connection is
// served with no thread, no timer and no wake-up of its own, and an idle program stays asleep.
// Watching a descriptor again replaces its watch. False when the display cannot watch
// descriptors.
using FdReadyProc = void (*)(void* context, int fd, short revents);
bool WatchFd(int fd, short events, FdReadyProc ready, void* context);
void UnwatchFd(int fd);

}  // namespace winsys::win_events
