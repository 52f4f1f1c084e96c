// Fault injection on the program's own start-up and its click handler, in-process on the headless
// desktop: what is alive before and after, and a start-up that must end the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Presses the OK button of the box open over the form, if any.
inline void PressOk() {
  for (HWND top : e2e::OtherTopLevels(Form1 ? Form1->Handle() : nullptr)) {
    for (HWND child : e2e::Descendants(top)) {
      if (e2e::ClassOf(child) == u"BUTTON") e2e::ClickOn(child);
    }
  }
}

// Runs the program's entry point in this process, expecting its start-up to fail, and reports on
// stderr what it saw: the one error box's caption and text (then pressed OK), how wWinMain
// ended, and whether the process holds anything more at exit than before it started. Ends the
// process with wWinMain's result, if the program did not end it first.
[[noreturn]] inline void StartExpectingFailure(testsupport::TestDesktop* desktop) {
  // Exit handlers and static objects go in the reverse order of their making: the window
  // system's process-long objects (system colour brushes, stock objects) are made before the
  // report is registered, so that they are still there when it runs.
  GetSysColorBrush(COLOR_BTNFACE);
  GetStockObject(DEFAULT_GUI_FONT);
  static Holdings baseline;
  baseline = Now();
  std::atexit([] {
    Holdings after = Now();
    std::fprintf(stderr, "holds after: %s\n",
                 after == baseline ? "nothing more" : Describe(after).c_str());
  });
  desktop->WhenIdle([] {
    std::vector<HWND> tops = e2e::OtherTopLevels(Form1 ? Form1->Handle() : nullptr);
    if (Form1 && IsWindowVisible(Form1->Handle())) {
      std::fprintf(stderr, "started although it should have failed\n");
      std::exit(0);
    }
    if (tops.size() != 1) {
      std::fprintf(stderr, "%zu windows instead of one error box\n", tops.size());
      std::exit(0);
    }
    e2e::BoxContents box = e2e::ReadBox(tops.front());
    std::fprintf(stderr, "error box [%s]%s %s\n", e2e::Utf8(box.caption).c_str(),
                 box.error_icon ? "" : " without its icon", e2e::Utf8(box.text).c_str());
    PressOk();
  });
  WCHAR no_arguments[1] = {0};
  int code = wWinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWNORMAL);
  std::fprintf(stderr, "wWinMain returned %d\n", code);
  std::exit(code);
}

}  // namespace faults
