// Hooks for tests of the window system and of the program running on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "display/display.h"
#include "winapi.h"

namespace winsys::testing {

// The next window created gets this handle value (when no live window has it); later windows
// continue from there. Lets a test place a window's handle at a chosen number.
void SetNextWindowHandle(uint32_t value);

// The next `count` CreateWindowExW calls fail with `error` (after the class lookup, before any
// message is sent), as if the system had run out of resources.
void FailWindowCreation(int count, DWORD error = ERROR_NO_SYSTEM_RESOURCES);

// Of the CreateWindowExW calls from now on, the `nth` (1: the next one) fails with `error`, at
// the same point as FailWindowCreation; 0 cancels a failure not reached yet.
void FailWindowCreationAt(int nth, DWORD error = ERROR_NO_SYSTEM_RESOURCES);
// CreateWindowExW calls since the window system started, failed ones included.
long WindowCreationCalls();

// Windows alive now (the desktop and the message-only root not counted), and those destroyed
// whose memory still waits for the window procedures on the stack to return.
size_t LiveWindowCount();
size_t GraveyardCount();

// Interposes on the window system's display (to watch or fail its calls): `wrap` is handed the
// display in use and returns the one to use from now on, which gets the core's event sink. A
// second call with a `wrap` that hands back the inner display takes the interposer out again.
using DisplayWrap =
    std::function<std::unique_ptr<display::Display>(std::unique_ptr<display::Display>)>;
void InterposeDisplay(const DisplayWrap& wrap);

// Destroys every window, empties the queue and timers, unregisters application classes and
// forgets the starter's show state, so each test starts from a clean window system.
void Reset();

}  // namespace winsys::testing
