// The program flooded on the headless desktop, in-process through its own entry point: N
// resizes of the form by the user (or N key presses) and then one click on Button1, all queued at
// once. Prints how long the click took to be answered with the result box (the first idle moment
// with the box open), and resident memory before the storm and with the box.
//
//   bench_storm [--resizes N] [--keys N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/testing.h"
#include "forms/application.h"
#include "test_desktop.h"
#include "ui/Unit1.h"
#include "winapi.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int);

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TestDesktop;

long ResidentKilobytes() {
  long size = 0, resident = -1;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

winsys::display::Rect ShownClient(HWND hwnd) {
  for (const auto& top : TestDesktop::Get()->TopLevels()) {
    if (top.hwnd == hwnd) return top.client;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  long resizes = 0, keys = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--resizes")) {
      resizes = std::atol(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--keys")) {
      keys = std::atol(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: bench_storm [--resizes N] [--keys N]\n");
      return 2;
    }
  }
  TestDesktop* desktop = TestDesktop::Get();
  winsys::testing::Reset();
  Clock::time_point clicked;
  double answer_ms = -1;
  long rss_before = 0, rss_after = 0;
  desktop->WhenIdle([&] {
    HWND form = Form1->Handle();
    winsys::display::Rect c = ShownClient(form);
    rss_before = ResidentKilobytes();
    Clock::time_point start = Clock::now();
    for (long i = 0; i < resizes; ++i) {
      long grow = i + 1 < resizes ? i : 0;  // the last is the form's own size again
      desktop->DragFrame(form,
                         winsys::display::Rect{c.left, c.top, c.right + static_cast<int>(grow % 61),
                                               c.bottom + static_cast<int>(grow % 37)});
    }
    for (long i = 0; i < keys; ++i) desktop->PressKey('A');
    desktop->Click(c.left + 24 + 37, c.top + 11 + 12);
    clicked = start;
    desktop->WhenIdle([&] {
      answer_ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
      rss_after = ResidentKilobytes();
      HWND box = GetActiveWindow();
      if (box == Form1->Handle()) answer_ms = -1;  // no box: the click was not answered
      desktop->PressKey(VK_ESCAPE);
      desktop->WhenIdle([&] { desktop->RequestClose(Form1->Handle()); });
    });
  });
  WCHAR no_arguments[1] = {0};
  wWinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWNORMAL);
  if (answer_ms < 0) {
    std::fprintf(stderr, "bench_storm: the click after the storm opened no box\n");
    return 1;
  }
  std::printf(
      "headless, %ld resizes, %ld key presses: click -> box %.1f ms (storm and click "
      "queued at once); RSS %ld kB before, %ld kB with the box\n",
      resizes, keys, answer_ms, rss_before, rss_after);
  return 0;
}
