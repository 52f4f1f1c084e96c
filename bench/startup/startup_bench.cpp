// The program's start-up and its one test, driven through its own entry point on the headless
// desktop, scripted from the desktop's idle moments as the end-to-end tests do.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/testing.h"
#include "forms/application.h"
#include "test_desktop.h"
#include "ui/Unit1.h"
#include "winapi.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int);

namespace {

using testsupport::TestDesktop;

TestDesktop* Desktop() {
  return TestDesktop::Get();
}

// A line of /proc/self/status such as "VmRSS:", in kB; -1 where the kernel does not say.
long StatusKilobytes(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long value = -1;
  size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, field, length) == 0) {
      value = std::strtol(line + length, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Counts the program's runs. A step queued for a run that ended before the step's turn (the
// desktop keeps it) must not touch that run's state when a later run goes idle.
unsigned run_number = 0;

int RunProgram() {
  ++run_number;
  WCHAR no_arguments[1] = {0};
  return wWinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWNORMAL);
}

// Queues `step` for an idle moment of run number `run`: run_number + 1 before RunProgram,
// run_number from inside the run.
void WhenIdleIn(unsigned run, std::function<void()> step) {
  Desktop()->WhenIdle([run, step = std::move(step)] {
    if (run == run_number) step();
  });
}

// Ends the program from an idle moment, whatever it shows: open boxes first (Esc, one per idle
// moment), then the main form.
void CloseProgram(int boxes_left = 8) {
  HWND form = Form1 ? Form1->Handle() : nullptr;
  HWND active = GetActiveWindow();
  if (active && active != form && boxes_left > 0) {
    Desktop()->PressKey(VK_ESCAPE);
    Desktop()->WhenIdle([boxes_left] { CloseProgram(boxes_left - 1); });
    return;
  }
  if (form) Desktop()->RequestClose(form);
}

// True when the window or one of its children still has something to paint.
bool WaitsForPaint(HWND top) {
  if (GetUpdateRect(top, nullptr, FALSE)) return true;
  for (HWND c = GetWindow(top, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetUpdateRect(c, nullptr, FALSE)) return true;
  }
  return false;
}

// The first frame is there when the main form is shown and nothing in it waits to be painted;
// an idle step only runs once the queue is empty and every WM_PAINT is done. Empty when so,
// else what is missing.
std::string FirstFrameMissing() {
  if (!Form1) return "no main form";
  HWND form = Form1->Handle();
  if (!IsWindowVisible(form)) return "the main form is not shown";
  if (WaitsForPaint(form)) return "the main form still waits to be painted";
  return {};
}

// The desktop composites on demand; taking the picture is the frame's last step.
void CompositeFrame() {
  cairo_surface_t* frame = Desktop()->Snapshot();
  benchmark::DoNotOptimize(cairo_image_surface_get_data(frame));
  cairo_surface_destroy(frame);
}

// Memory taken by the process's first start-up (font configuration, glyph caches, the form read
// from the resource table). BM_StartToFirstFrame is registered first so that it sees it.
struct FirstStart {
  bool measured = false;
  double seconds = 0;
  long rss_before_kb = 0;
  long rss_after_kb = 0;
};
FirstStart first_start;

// Per iteration: Initialize, CreateForm<TForm1>, Run shows the form, paints it; the first idle
// moment composites the frame and stops the clock. Closing, the loop's end, the destruction of
// the form and the window system's reset are outside the timed region.
void BM_StartToFirstFrame(benchmark::State& state) {
  winsys::testing::Reset();
  std::string failure;
  long rss_start_kb = StatusKilobytes("VmRSS:");
  if (!first_start.measured) first_start.rss_before_kb = rss_start_kb;
  // Of the time per start, how much the desktop's compositing of the frame takes.
  double composite_seconds = 0;
  std::chrono::steady_clock::time_point run_start;
  for (auto _ : state) {
    bool paused = false;
    WhenIdleIn(run_number + 1, [&] {
      auto composite_start = std::chrono::steady_clock::now();
      CompositeFrame();
      auto now = std::chrono::steady_clock::now();
      state.PauseTiming();
      paused = true;
      composite_seconds += std::chrono::duration<double>(now - composite_start).count();
      if (!first_start.measured) {
        first_start.seconds = std::chrono::duration<double>(now - run_start).count();
        first_start.rss_after_kb = StatusKilobytes("VmRSS:");
        first_start.measured = true;
      }
      failure = FirstFrameMissing();
      CloseProgram();
    });
    run_start = std::chrono::steady_clock::now();
    int result = RunProgram();
    winsys::testing::Reset();
    if (!paused) {
      failure = "the program ended before it went idle";
    } else {
      state.ResumeTiming();
    }
    if (result != 0 && failure.empty()) failure = "wWinMain returned " + std::to_string(result);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.counters["first_start_ms"] = first_start.seconds * 1e3;
  state.counters["first_start_rss_kB"] =
      static_cast<double>(first_start.rss_after_kb - first_start.rss_before_kb);
  // Memory still held after every start and close: growth here, over many iterations, is a leak.
  state.counters["rss_growth_per_start_kB"] =
      benchmark::Counter(static_cast<double>(StatusKilobytes("VmRSS:") - rss_start_kb),
                         benchmark::Counter::kAvgIterations);
  state.counters["composite_ms"] =
      benchmark::Counter(composite_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kB"] = static_cast<double>(PeakKilobytes());
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

// The box's OK button, found as a user's eye would: the active window's push button.
HWND OkButtonOf(HWND box) {
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR name[16] = {};
    GetClassNameW(c, name, 16);
    std::u16string cls(AsUtf16(name));
    for (char16_t& ch : cls) {
      if (ch >= u'a' && ch <= u'z') ch = ch - u'a' + u'A';
    }
    if (cls == u"BUTTON") return c;
  }
  return nullptr;
}

void ClickOn(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  Desktop()->Click((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Per iteration, one run of the test as a user does it: click Button1; the handler enumerates
// the form's children and opens the result box; once the box is painted and its loop idle, click
// OK; the iteration ends when the form is back and idle. The box's frame is composited, as the
// first frame is in BM_StartToFirstFrame. The program starts once, untimed.
void BM_ButtonClickTest(benchmark::State& state) {
  winsys::testing::Reset();
  bool finished = false;
  std::function<void()> click_button, click_ok;
  auto stop = [&](const std::string& why) {
    state.SkipWithError(why.c_str());
    finished = !state.KeepRunning();
    CloseProgram();
  };
  click_button = [&] {
    if (!Form1) return stop("no main form");
    if (GetActiveWindow() != Form1->Handle()) return stop("the form is not active between runs");
    if (!state.KeepRunning()) {
      finished = true;
      CloseProgram();
      return;
    }
    ClickOn(Form1->Button1->Handle());
    WhenIdleIn(run_number, click_ok);
  };
  click_ok = [&] {
    HWND box = GetActiveWindow();
    HWND ok = box && box != Form1->Handle() ? OkButtonOf(box) : nullptr;
    if (!ok) return stop("the click opened no box with an OK button");
    if (!IsWindowVisible(box) || WaitsForPaint(box)) return stop("the box is not shown painted");
    CompositeFrame();
    ClickOn(ok);
    WhenIdleIn(run_number, click_button);
  };
  WhenIdleIn(run_number + 1, click_button);
  int result = RunProgram();
  winsys::testing::Reset();
  if (!finished) {
    state.SkipWithError(
        ("the program ended in the middle of a run; wWinMain returned " + std::to_string(result))
            .c_str());
    state.KeepRunning();
  }
}
BENCHMARK(BM_ButtonClickTest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
