// The program on a private Xvfb, flooded from outside as a hostile client would: N resize
// requests for its form (through the window manager when one runs, else straight to the server)
// or N key presses, then one click on Button1. Prints how long the click took to open the result
// box, and the program's resident memory before the storm and once the box is up.
//
//   x11_storm [--no-wm] [--resizes N] [--keys N] PATH/TO/enumcheck
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "x11_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Usage() {
  std::fprintf(stderr, "usage: x11_storm [--no-wm] [--resizes N] [--keys N] PATH/TO/enumcheck\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool wm = true;
  long resizes = 0, keys = 0;
  const char* program = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--no-wm")) {
      wm = false;
    } else if (!std::strcmp(argv[i], "--resizes") && i + 1 < argc) {
      resizes = std::atol(argv[++i]);
    } else if (!std::strcmp(argv[i], "--keys") && i + 1 < argc) {
      keys = std::atol(argv[++i]);
    } else if (argv[i][0] != '-' && !program) {
      program = argv[i];
    } else {
      return Usage();
    }
  }
  if (!program) return Usage();
  std::string missing = x11test::MissingTools(wm);
  if (!missing.empty()) {
    std::fprintf(stderr, "x11_storm: %s\n", missing.c_str());
    return 3;
  }

  x11test::XServer server(wm);
  ::Display* dpy = server.dpy();
  x11test::Program app(program, server, {{"WINSYS_DISPLAY", "x11"}},
                       x11test::ArtifactPath("x11_storm.stderr"));
  Window form = x11test::WaitForWindow(dpy, "Form1", 10000);
  if (!form) {
    std::fprintf(stderr, "x11_storm: the form did not appear\n%s", app.Stderr().c_str());
    return 1;
  }
  if (wm) x11test::WaitFor([&] { return x11test::FocusedWindow(dpy) == form; }, 3000);
  x11test::WaitFor([&] { return x11test::Drawn(dpy, form); }, 5000);
  x11test::Box client = x11test::ClientBox(dpy, form);
  long rss_before = ResidentKilobytes(app.pid());

  Clock::time_point sent = Clock::now();
  for (long i = 0; i < resizes; ++i) {
    // Sizes around the form's own, growing and shrinking, so that exposures come too; the last
    // one is the form's own size again.
    unsigned w = static_cast<unsigned>(client.width + (i + 1 < resizes ? i % 61 : 0));
    unsigned h = static_cast<unsigned>(client.height + (i + 1 < resizes ? i % 37 : 0));
    XResizeWindow(dpy, form, w, h);
    if (i % 1024 == 0) XFlush(dpy);
  }
  KeyCode letter = XKeysymToKeycode(dpy, XK_a);
  for (long i = 0; i < keys; ++i) {
    XTestFakeKeyEvent(dpy, letter, True, CurrentTime);
    XTestFakeKeyEvent(dpy, letter, False, CurrentTime);
    if (i % 1024 == 0) XFlush(dpy);
  }
  XSync(dpy, False);
  double send_ms = MsSince(sent);

  // Button1 (client 24,11, 75x25) keeps its place whatever the size.
  Clock::time_point clicked = Clock::now();
  x11test::MovePointer(dpy, client.x + 24 + 37, client.y + 11 + 12);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  bool box = false;
  while (!box && MsSince(clicked) < 600000) {
    box = !x11test::FindShown(dpy, "テスト結果").empty();
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double answer_ms = MsSince(clicked);
  long rss_after = ResidentKilobytes(app.pid());
  std::printf(
      "%s, %ld resizes, %ld key presses: sent in %.0f ms; click -> box %s %.0f ms; "
      "VmRSS %ld kB before, %ld kB with the box\n",
      wm ? "openbox" : "no manager", resizes, keys, send_ms, box ? "in" : "NOT SHOWN after",
      answer_ms, rss_before, rss_after);
  return box ? 0 : 1;
}
