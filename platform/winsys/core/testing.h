// Hooks for tests of the window system and of the program running on it.
#pragma once

#include <cstdint>

#include "winapi.h"

namespace winsys::testing {

// The next window created gets this handle value (when no live window has it); later windows
// continue from there. Lets a test place a window's handle at a chosen number.
void SetNextWindowHandle(uint32_t value);

// The next `count` CreateWindowExW calls fail with `error` (after the class lookup, before any
// message is sent), as if the system had run out of resources.
void FailWindowCreation(int count, DWORD error = ERROR_NO_SYSTEM_RESOURCES);

// Destroys every window, empties the queue and timers, unregisters application classes and
// forgets the starter's show state, so each test starts from a clean window system.
void Reset();

}  // namespace winsys::testing
