// Fault injection on the program's own start-up and its click handler, in-process on the headless
// desktop: what is alive before and after, and a start-up that must end the process.
#pragma once

#include <cstdio>
#include <string>

#include "core/testing.h"
#include "gdi/testing.h"
#include "program_harness.h"

namespace faults {

// What the program holds of the window system: none of it may grow across a fault.
struct Holdings {
  size_t windows = 0;
  winsys::gdi::testing::ObjectCounts objects;
  bool operator==(const Holdings&) const = default;
};

inline Holdings Now() {
  return Holdings{winsys::testing::LiveWindowCount(), winsys::gdi::testing::LiveObjects()};
}

inline std::string Describe(const Holdings& h) {
  char text[160];
  std::snprintf(text, sizeof text, "windows=%zu brushes=%zu pens=%zu fonts=%zu dcs=%zu icons=%zu",
                h.windows, h.objects.brushes, h.objects.pens, h.objects.fonts, h.objects.dcs,
                h.objects.icons);
  return text;
}

// The executable's shared icon is loaded once for the process; loading it before a baseline
// keeps it out of what a run is said to hold.
inline void LoadSharedResources() {
  LoadIconW(GetModuleHandleW(nullptr), AsWide(u"MAINICON"));
}

}  // namespace faults
