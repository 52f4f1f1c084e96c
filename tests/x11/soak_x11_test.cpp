// The real program on a private Xvfb with openbox, driven from outside through many
// click -> box -> close cycles, with typing into Edit1 and a resize of the form in each: what it
// holds on the server (XRes), its descriptors and its resident memory must not grow after a
// warm-up.
//
//   SOAK_CYCLES=N   how many cycles (default 60, about 8 s; 10000 for the full soak)
//   SOAK_WARMUP=W   cycles before the first figures are taken (default a tenth, at least 30)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
// XRes.h needs Xlib's types first.
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "long_runs.h"
#include "x11_driver.h"

namespace {

using testsupport::EnvNumber;
using testsupport::kMemoryMeasurable;

// How long any one state may take to arrive: generous, since a loaded machine (or a sanitizer
// build) is slow, and a passing run never waits it out.
constexpr int kDeadlineMs = 15000;

#ifdef ENUMCHECK_PATH
constexpr const char* kProgram = ENUMCHECK_PATH;
#else
constexpr const char* kProgram = "";
#endif

constexpr const char* kBoxTitle = "テスト結果";
const std::vector<x11test::Box> kControls{{24, 11, 75, 25}, {129, 13, 121, 21}, {129, 43, 121, 73}};

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

long OpenDescriptors(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  long count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// What the server holds for one client: resources by type name, and its pixmaps' bytes.
struct ServerHoldings {
  std::map<std::string, int> resources;
  unsigned long pixmap_bytes = 0;
  bool operator==(const ServerHoldings&) const = default;
};

std::string Describe(const ServerHoldings& h) {
  std::string text;
  for (const auto& [type, count] : h.resources) text += type + "=" + std::to_string(count) + " ";
  return text + "pixmap_bytes=" + std::to_string(h.pixmap_bytes);
}

// The client that made `window`: the one whose resource ids hold its id.
XID ClientOf(::Display* dpy, Window window) {
  int count = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(dpy, &count, &clients)) return 0;
  XID base = 0;
  for (int i = 0; i < count; ++i) {
    if ((window & ~clients[i].resource_mask) == clients[i].resource_base) {
      base = clients[i].resource_base;
    }
  }
  XFree(clients);
  return base;
}

ServerHoldings HoldingsOf(::Display* dpy, XID client) {
  ServerHoldings holdings;
  int count = 0;
  XResType* types = nullptr;
  if (XResQueryClientResources(dpy, client, &count, &types)) {
    for (int i = 0; i < count; ++i) {
      char* name = XGetAtomName(dpy, types[i].resource_type);
      holdings.resources[name ? name : "?"] = types[i].count;
      if (name) XFree(name);
    }
    XFree(types);
  }
  XResQueryClientPixmapBytes(dpy, client, &holdings.pixmap_bytes);
  return holdings;
}

// Texts typed over Edit1's selected text, one per cycle in turn: keys the server's keymap has.
const std::vector<std::string> kTexts{"abc", "hello world", "x1y2z3", "soak"};
// Client sizes the form is resized to, one per cycle in turn; figures are taken at multiples of
// the table's length, where both see the form at the same size (the table's last).
const std::vector<std::pair<int, int>> kSizes{
    {274, 131}, {400, 300}, {200, 90}, {520, 180}, {310, 240}};

void Type(::Display* dpy, const std::string& text) {
  for (char c : text) {
    x11test::Tap(dpy, c == ' ' ? XK_space : static_cast<unsigned long>(c));
  }
}

TEST(SoakX11Test, ClickBoxCloseCyclesWithTypingAndResizingHoldNothingMoreAfterWarmUp) {
  if (!*kProgram || access(kProgram, X_OK) != 0) {
    GTEST_SKIP() << "the program is not built yet (target enumcheck)";
  }
  std::string missing = x11test::MissingTools(true);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const long size_count = static_cast<long>(kSizes.size());
  auto whole = [&](long n) { return (n + size_count - 1) / size_count * size_count; };
  const long cycles = whole(std::max(2L, EnvNumber("SOAK_CYCLES", 60)));
  const long warm_up =
      whole(std::min(cycles / 2, EnvNumber("SOAK_WARMUP", std::max(30L, cycles / 10))));
  SCOPED_TRACE("SOAK_CYCLES=" + std::to_string(cycles) + " SOAK_WARMUP=" + std::to_string(warm_up));

  x11test::XServer server(true);
  ::Display* dpy = server.dpy();
  int xres_event = 0, xres_error = 0;
  ASSERT_TRUE(XResQueryExtension(dpy, &xres_event, &xres_error)) << "the server has no XRes";
  x11test::Program program(kProgram, server, {{"WINSYS_DISPLAY", "x11"}},
                           x11test::ArtifactPath("soak_x11.stderr"));
  Window form = x11test::WaitForWindow(dpy, "Form1", kDeadlineMs);
  ASSERT_NE(form, 0u) << program.Stderr();
  ASSERT_TRUE(x11test::WaitFor([&] { return x11test::FocusedWindow(dpy) == form; }, kDeadlineMs));
  ASSERT_TRUE(x11test::WaitFor([&] { return x11test::Drawn(dpy, form, kControls); }, kDeadlineMs));
  XID client = ClientOf(dpy, form);
  ASSERT_NE(client, 0u) << "no client owns the form's window";
  const Window form_top = x11test::TopLevelOf(dpy, form);

  ServerHoldings warm_server, end_server;
  long warm_kb = 0, end_kb = 0, warm_fds = 0, end_fds = 0;
  auto started = std::chrono::steady_clock::now();
  double warm_seconds = 0;
  long cycle = 0;
  for (; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    if (cycle == warm_up) {
      warm_server = HoldingsOf(dpy, client);
      warm_kb = ResidentKilobytes(program.pid());
      warm_fds = OpenDescriptors(program.pid());
      warm_seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Typing over Edit1's whole text; Ctrl+C then hands it to the clipboard to be read back.
    x11test::Box box = x11test::ClientBox(dpy, form);
    x11test::Click(dpy, box.x + 129 + 60, box.y + 13 + 10);
    x11test::Tap(dpy, XK_a, {XK_Control_L});
    const std::string& text = kTexts[cycle % kTexts.size()];
    Type(dpy, text);
    x11test::Tap(dpy, XK_a, {XK_Control_L});
    x11test::Tap(dpy, XK_c, {XK_Control_L});
    std::string copied;
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
          copied = x11test::ReadClipboard(dpy, 500);
          return copied == text;
        },
        kDeadlineMs))
        << "Edit1 holds \"" << copied << "\" after typing \"" << text << "\"";

    // The user (here: the manager, asked as a pager would) resizes the form.
    const int width = kSizes[cycle % kSizes.size()].first;
    const int height = kSizes[cycle % kSizes.size()].second;
    XResizeWindow(dpy, form, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy);
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
          x11test::Box now = x11test::ClientBox(dpy, form);
          return now.width == width && now.height == height;
        },
        kDeadlineMs))
        << "the form did not take " << width << "x" << height;

    // Button1 keeps its place at the client's top left, whatever the size.
    box = x11test::ClientBox(dpy, form);
    int bx = box.x + 24 + 37, by = box.y + 11 + 12;
    ASSERT_TRUE(x11test::WaitFor([&] { return x11test::TopLevelAt(dpy, bx, by) == form_top; },
                                 kDeadlineMs));
    x11test::Click(dpy, bx, by);
    Window shown = x11test::WaitForWindow(dpy, kBoxTitle, kDeadlineMs);
    ASSERT_NE(shown, 0u) << "no box after the click";
    ASSERT_EQ(x11test::FindShown(dpy, kBoxTitle).size(), 1u);
    ASSERT_TRUE(x11test::WaitFor([&] { return x11test::FocusedWindow(dpy) == shown; }, kDeadlineMs))
        << "the box did not get the keyboard";
    switch (cycle % 4) {
      case 0:
        x11test::Tap(dpy, XK_Return);
        break;
      case 1:
        x11test::Tap(dpy, XK_space);
        break;
      case 2:
        x11test::Tap(dpy, XK_Escape);
        break;
      case 3:
        x11test::SendClose(dpy, shown);
        break;
    }
    // The box is gone and the form has the keyboard back.
    ASSERT_TRUE(x11test::WaitFor(
        [&] {
          return x11test::FindShown(dpy, kBoxTitle).empty() && x11test::FocusedWindow(dpy) == form;
        },
        kDeadlineMs))
        << "the box did not close, or the form did not get the keyboard back";
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The last Present of a resize may still be on its way; what the server holds must come back
  // to the warm-up's figure, and its pixmaps hold the form's one frame (32 bits a pixel on this
  // server) and nothing more: no upload buffer kept until a next Present that may never come.
  const x11test::Box last = x11test::ClientBox(dpy, form);
  const unsigned long frame_bytes = 4UL * static_cast<unsigned long>(last.width * last.height);
  bool server_flat = x11test::WaitFor(
      [&] {
        end_server = HoldingsOf(dpy, client);
        return end_server == warm_server && end_server.pixmap_bytes == frame_bytes;
      },
      kDeadlineMs);
  end_kb = ResidentKilobytes(program.pid());
  end_fds = OpenDescriptors(program.pid());
  std::printf(
      "soak x11: %ld cycles (%ld warm-up) in %.1f s (warm-up %.1f s)\n"
      "  warm: %s, %ld descriptors, VmRSS %ld kB\n  end:  %s, %ld descriptors, VmRSS %ld kB\n",
      cycle, warm_up, seconds, warm_seconds, Describe(warm_server).c_str(), warm_fds, warm_kb,
      Describe(end_server).c_str(), end_fds, end_kb);
  EXPECT_TRUE(server_flat) << "warm " << Describe(warm_server) << "\nend  " << Describe(end_server)
                           << "\none frame of the form: " << frame_bytes << " bytes";
  EXPECT_EQ(end_fds, warm_fds);
  // Only resident pages can be seen from outside, and they also follow the allocator's trimming
  // and the font stack's caches (4 kB more over 9,000 cycles in the full run; up to 24 kB at CI's
  // count); 512 kB lets those be, and a leak of 60 bytes a cycle exceeds it over the full run.
  // The program is built as this test is: under AddressSanitizer its quarantine holds freed
  // memory back, so its pages say nothing (its leak checker watches it instead).
  if (kMemoryMeasurable) {
    EXPECT_LE(end_kb, warm_kb + 512)
        << "VmRSS at warm-up " << warm_kb << " kB, at the end " << end_kb;
  }

  x11test::SendClose(dpy, form);
  int code = -1;
  ASSERT_TRUE(program.WaitExit(kDeadlineMs, &code)) << "still running after WM_DELETE_WINDOW";
  EXPECT_EQ(code, 0) << program.Stderr();
}

}  // namespace
