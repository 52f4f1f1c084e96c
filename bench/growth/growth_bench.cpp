// N child buttons on one form of the headless desktop, for N = 10, 100, 1,000 and 10,000: what
// creating them, showing and painting the form, repainting it, enumerating and destroying them
// cost, and the heap each window takes. The local exponent between two successive N is
// log(t2 / t1) / log(N2 / N1): 1 is linear growth, 2 quadratic.
//
// The children are push buttons, or with `--plain` windows of a class of our own that only
// erases its background: what the window system costs without a control's drawing.
//
//   bench_growth [--repeat R] [--max N] [--plain]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/testing.h"
#include "test_desktop.h"
#include "winapi.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TestDesktop;

// A grid of small buttons that do not overlap: 100 columns of 12 px, rows of 9 px, so that
// 10,000 fill a 1200 x 900 client area.
constexpr int kColumns = 100, kCellX = 12, kCellY = 9;

struct Figures {
  double create_ms = 0, show_ms = 0, repaint_ms = 0, enumerate_ms = 0, destroy_ms = 0;
  double bytes_per_window = 0;
};

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
  ++*reinterpret_cast<long*>(counter);
  return TRUE;
}

void RegisterClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = AsWide(u"GrowthForm");
  RegisterClassExW(&wc);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = AsWide(u"GrowthPlain");
  RegisterClassExW(&wc);
}

const char16_t* g_child_class = u"BUTTON";

Figures RunOnce(int n) {
  TestDesktop* desktop = TestDesktop::Get();
  winsys::testing::Reset();
  RegisterClasses();
  RECT frame{0, 0, kColumns * kCellX, 100 * kCellY};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND form = CreateWindowExW(0, AsWide(u"GrowthForm"), AsWide(u"Growth"), WS_OVERLAPPEDWINDOW, 0,
                              0, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, nullptr, nullptr);
  desktop->RunUntilIdle();
  Figures f;
  size_t heap = HeapInUse();
  Clock::time_point t = Clock::now();
  for (int i = 0; i < n; ++i) {
    int x = (i % kColumns) * kCellX, y = (i / kColumns) * kCellY;
    CreateWindowExW(0, AsWide(g_child_class), AsWide(u""), WS_CHILD | WS_VISIBLE, x, y, kCellX - 1,
                    kCellY - 1, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                    nullptr, nullptr);
  }
  f.create_ms = Ms(t);
  f.bytes_per_window = static_cast<double>(HeapInUse() - heap) / n;

  t = Clock::now();
  ShowWindow(form, SW_SHOWNORMAL);
  desktop->RunUntilIdle();
  f.show_ms = Ms(t);

  t = Clock::now();
  InvalidateRect(form, nullptr, TRUE);
  UpdateWindow(form);
  desktop->RunUntilIdle();
  f.repaint_ms = Ms(t);

  long counted = 0;
  t = Clock::now();
  EnumChildWindows(form, CountChild, reinterpret_cast<LPARAM>(&counted));
  f.enumerate_ms = Ms(t);
  if (counted != n) {
    std::fprintf(stderr, "bench_growth: %ld children enumerated, %d made\n", counted, n);
    std::exit(1);
  }

  t = Clock::now();
  DestroyWindow(form);
  f.destroy_ms = Ms(t);
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  int repeat = 5, max_n = 10000;
  for (int i = 1; i < argc; i += 2) {
    if (!std::strcmp(argv[i], "--plain")) {
      g_child_class = u"GrowthPlain";
      --i;
    } else if (i + 1 == argc) {
      std::fprintf(stderr, "usage: bench_growth [--repeat R] [--max N] [--plain]\n");
      return 2;
    } else if (!std::strcmp(argv[i], "--repeat")) {
      repeat = std::max(1, std::atoi(argv[i + 1]));
    } else if (!std::strcmp(argv[i], "--max")) {
      max_n = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: bench_growth [--repeat R] [--max N] [--plain]\n");
      return 2;
    }
  }
  if (!TestDesktop::Get()) {
    std::fprintf(stderr, "bench_growth: the headless desktop is not available\n");
    return 1;
  }
  struct Row {
    int n;
    Figures median;
  };
  std::vector<Row> rows;
  RunOnce(10);  // the first form opens fonts and caches that no later one pays for
  for (int n = 10; n <= max_n; n *= 10) {
    std::vector<Figures> runs;
    for (int r = 0; r < repeat; ++r) runs.push_back(RunOnce(n));
    auto med = [&](double Figures::*field) {
      std::vector<double> v;
      for (const Figures& f : runs) v.push_back(f.*field);
      return Median(v);
    };
    rows.push_back({n,
                    {med(&Figures::create_ms), med(&Figures::show_ms), med(&Figures::repaint_ms),
                     med(&Figures::enumerate_ms), med(&Figures::destroy_ms),
                     med(&Figures::bytes_per_window)}});
  }

  std::printf("%s children, median of %d runs, times in ms\n",
              g_child_class[0] == u'B' ? "push button" : "plain", repeat);
  std::printf("%8s %10s %10s %10s %10s %10s %12s\n", "N", "create", "show+paint", "repaint",
              "enumerate", "destroy", "bytes/window");
  for (const Row& r : rows) {
    const Figures& f = r.median;
    std::printf("%8d %10.3f %10.3f %10.3f %10.4f %10.3f %12.0f\n", r.n, f.create_ms, f.show_ms,
                f.repaint_ms, f.enumerate_ms, f.destroy_ms, f.bytes_per_window);
  }
  std::printf("local exponents, log(t2/t1) / log(N2/N1)\n");
  for (size_t i = 1; i < rows.size(); ++i) {
    const Figures& a = rows[i - 1].median;
    const Figures& b = rows[i].median;
    double span = std::log(static_cast<double>(rows[i].n) / rows[i - 1].n);
    auto e = [&](double x, double y) { return std::log(y / x) / span; };
    std::printf("%3d-%-6d %8.2f %10.2f %10.2f %10.2f %10.2f\n", rows[i - 1].n, rows[i].n,
                e(a.create_ms, b.create_ms), e(a.show_ms, b.show_ms), e(a.repaint_ms, b.repaint_ms),
                e(a.enumerate_ms, b.enumerate_ms), e(a.destroy_ms, b.destroy_ms));
  }
  return 0;
}
