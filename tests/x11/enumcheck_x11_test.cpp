// The program on a real X server, driven from outside as a user and a window manager would.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scaled_picture.h"
#include "x11_driver.h"

namespace {

#ifdef ENUMCHECK_PATH
constexpr const char* kProgram = ENUMCHECK_PATH;
#else
constexpr const char* kProgram = "";
#endif

constexpr const char* kBoxTitle = "テスト結果";
// Button1, Edit1 and Panel1 in Form1's client area, as its description places them.
const std::vector<x11test::Box> kControls{{24, 11, 75, 25}, {129, 13, 121, 21}, {129, 43, 121, 73}};

class EnumcheckX11Test : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!*kProgram || access(kProgram, X_OK) != 0) {
      GTEST_SKIP() << "the program is not built yet (target enumcheck)";
    }
    std::string missing = x11test::MissingTools(GetParam());
    if (!missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<x11test::XServer>(GetParam());
    dpy_ = server_->dpy();
  }

  bool wm() const { return GetParam(); }
  std::string Tag() const { return wm() ? "openbox" : "bare"; }

  // Starts the program (ending the one before) and waits for its window to be shown;
  // `show_state` as SW_SHOW_STATE, if any.
  Window Launch(const std::string& show_state = "", const std::string& startup_id = "",
                const std::map<std::string, std::string>& extra_env = {}) {
    // The screen's scale comes from the server alone (the tests' resources), not from ours.
    std::map<std::string, std::string> env{{"WINSYS_DISPLAY", "x11"},
                                           {"SW_SHOW_STATE", show_state},
                                           {"DESKTOP_STARTUP_ID", startup_id},
                                           {"WINSYS_SCALE", ""},
                                           {"GDK_SCALE", ""}};
    env.insert(extra_env.begin(), extra_env.end());
    program_ = std::make_unique<x11test::Program>(
        kProgram, *server_, env,
        x11test::ArtifactPath("enumcheck_" + server_->name().substr(1) + ".stderr"));
    return x11test::WaitForWindow(dpy_, "Form1", 10000);
  }

  // Launches the program and waits until its window is ready for a user.
  Window Start(const std::string& show_state = "") {
    Window form = Launch(show_state);
    if (form && wm() && show_state.empty()) {
      // The manager gives a new window the focus a moment after showing it; input before
      // that would race with the activation.
      x11test::WaitFor([&] { return x11test::FocusedWindow(dpy_) == form; }, 3000);
    }
    // An iconic window shows nothing to wait for.
    if (form && x11test::Viewable(dpy_, form)) {
      x11test::WaitFor([&] { return x11test::Drawn(dpy_, form, kControls); }, 5000);
    }
    return form;
  }

  // What `selection` holds once it holds `expected` (a program answers a selection request only
  // after it has handled the keys before it), or what it held last after 5 s.
  std::string SelectionOnceItHolds(const std::string& expected,
                                   const char* selection = "CLIPBOARD") {
    std::string held;
    x11test::WaitFor(
        [&] {
          held = x11test::ReadClipboard(dpy_, 500, selection);
          return held == expected;
        },
        5000);
    return held;
  }

  // The centre of Button1 (client 24,11, 75x25) in root coordinates, once nothing covers it
  // (a closed box's frame may linger for a moment).
  void ClickButton(Window form) {
    x11test::Box client = x11test::ClientBox(dpy_, form);
    int x = client.x + 24 + 37, y = client.y + 11 + 12;
    Window top = x11test::TopLevelOf(dpy_, form);
    x11test::WaitFor([&] { return x11test::TopLevelAt(dpy_, x, y) == top; }, 3000);
    x11test::Click(dpy_, x, y);
  }

  // Clicks a point of the form that the box leaves uncovered, preferring the button.
  void ClickFormBeside(Window form, Window box) {
    x11test::Box client = x11test::ClientBox(dpy_, form);
    Window top = x11test::TopLevelOf(dpy_, form);
    ASSERT_NE(top, x11test::TopLevelOf(dpy_, box));
    for (int y = 11; y < 131; y += 4) {
      for (int x = 24; x < 274; x += 4) {
        if (x11test::TopLevelAt(dpy_, client.x + x, client.y + y) == top) {
          x11test::Click(dpy_, client.x + x, client.y + y);
          return;
        }
      }
    }
    FAIL() << "the box covers the whole form";
  }

  size_t Boxes() { return x11test::FindShown(dpy_, kBoxTitle).size(); }

  // Starts the program again and again with `env`, has the manager activate the form once it is
  // shown, and presses Space or Return: each start's key must run the test.
  static constexpr int kActivationStarts = 20;
  // With `input_method`, each start types once the program has made its contexts there: it opens
  // its input method after its first frame, and keys before that are read without it.
  void ExpectKeysAfterActivation(const std::map<std::string, std::string>& env,
                                 const x11test::InputMethodServer* input_method = nullptr) {
    std::vector<int> lost;
    for (int i = 0; i < kActivationStarts; ++i) {
      // What the previous start left must be gone, or it would be counted.
      program_.reset();
      ASSERT_TRUE(x11test::WaitFor(
          [&] { return Boxes() == 0 && x11test::FindShown(dpy_, "Form1").empty(); }, 5000));
      int contexts = input_method ? input_method->ContextsCreated() : 0;
      Window form = Launch("", "", env);
      ASSERT_NE(form, 0u) << program_->Stderr();
      x11test::RequestActivation(dpy_, form);
      ASSERT_TRUE(x11test::WaitFor(
          [&] {
            return x11test::ActiveWindow(dpy_) == form && x11test::FocusedWindow(dpy_) == form;
          },
          3000))
          << "start " << i << ": the manager did not activate the form";
      if (input_method) {
        ASSERT_TRUE(
            x11test::WaitFor([&] { return input_method->ContextsCreated() > contexts; }, 5000))
            << "start " << i << ": the program made no input context";
      }
      x11test::Tap(dpy_, i % 2 ? XK_space : XK_Return);
      if (!x11test::WaitFor([&] { return Boxes() == 1; }, 5000)) lost.push_back(i);
    }
    std::string which;
    for (int i : lost) which += " " + std::to_string(i);
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << kActivationStarts
                              << " starts lost the key; starts:" << which;
  }

  void Screenshot(const std::string& what) {
    x11test::SaveScreenshot(dpy_,
                            x11test::ArtifactPath("enumcheck_" + what + "_" + Tag() + ".png"));
  }

  std::unique_ptr<x11test::XServer> server_;
  std::unique_ptr<x11test::Program> program_;
  ::Display* dpy_ = nullptr;
};

TEST_P(EnumcheckX11Test, Form1AppearsCentredWithTheClientAreaOfItsDescription) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  EXPECT_EQ(x11test::FindShown(dpy_, "Form1").size(), 1u);
  x11test::Box client = x11test::ClientBox(dpy_, form);
  EXPECT_EQ(client.width, 274);
  EXPECT_EQ(client.height, 131);
  x11test::Box frame = x11test::FrameBox(dpy_, form);
  x11test::Box screen = x11test::PrimaryScreen(dpy_);
  if (wm()) {
    EXPECT_GT(frame.height, client.height) << "no frame reported under openbox";
  }
  int left = screen.x + (screen.width - frame.width) / 2;
  int top = screen.y + (screen.height - frame.height) / 2;
  EXPECT_NEAR(frame.x, left, 1);
  EXPECT_NEAR(frame.y, top, 1);
  auto motif = x11test::Longs(dpy_, form, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[1] & ((1 << 3) | (1 << 4)), 0) << "minimise or maximise offered";
  EXPECT_EQ(motif[2] & ((1 << 5) | (1 << 6)), 0) << "minimise or maximise button shown";
  EXPECT_FALSE(x11test::HasAtom(dpy_, form, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  Screenshot("form");
}

TEST_P(EnumcheckX11Test, TheButtonShowsOneBoxAtATimeOwnedByTheForm) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  ClickButton(form);
  Window box = x11test::WaitForWindow(dpy_, kBoxTitle);
  ASSERT_NE(box, 0u) << "no box after the click";
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(x11test::TransientFor(dpy_, box), form);
  EXPECT_TRUE(x11test::HasAtom(dpy_, box, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  x11test::WaitFor([&] { return x11test::Drawn(dpy_, box); }, 5000);
  Screenshot("box");

  // The form is disabled while the box is open: another click opens nothing.
  ClickFormBeside(form, box);
  EXPECT_FALSE(x11test::WaitFor([&] { return Boxes() > 1; }, 700));

  // The box keeps the keyboard: Return presses OK and the box goes.
  x11test::Tap(dpy_, XK_Return);
  EXPECT_TRUE(x11test::WaitFor([&] { return Boxes() == 0; }, 5000));

  // The test runs again from scratch.
  ClickButton(form);
  EXPECT_TRUE(x11test::WaitFor([&] { return Boxes() == 1; }, 5000));
  x11test::Tap(dpy_, XK_Return);
  EXPECT_TRUE(x11test::WaitFor([&] { return Boxes() == 0; }, 5000));
}

TEST_P(EnumcheckX11Test, TypedTextLandsInTheEditBoxAndChangesNothing) {
  if (!x11test::HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh)";
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::Box client = x11test::ClientBox(dpy_, form);
  x11test::Click(dpy_, client.x + 129 + 60, client.y + 13 + 10);  // into Edit1
  x11test::Tap(dpy_, XK_a, {XK_Control_L});
  // xdotool types a character missing from the keymap by binding it to a spare keycode for
  // the moment; a client still busy when the binding changes again looks the key up in the new
  // map (every client does), so the typing is kept slow enough for a loaded machine.
  ASSERT_EQ(x11test::RunTool(*server_, {"xdotool", "type", "--delay", "120", "abc テスト"}), 0);
  x11test::Tap(dpy_, XK_a, {XK_Control_L});
  x11test::Tap(dpy_, XK_c, {XK_Control_L});
  EXPECT_EQ(SelectionOnceItHolds("abc テスト"), "abc テスト");
  Screenshot("typed");
  ClickButton(form);
  EXPECT_NE(x11test::WaitForWindow(dpy_, kBoxTitle), 0u);
}

// The desktop's primary selection, both ways: what the user selects in Edit1 is what another
// program reads as PRIMARY, and a middle click pastes another program's selection where the
// pointer is.
TEST_P(EnumcheckX11Test, TheEditBoxOffersItsSelectionAndPastesThePrimaryOneOnAMiddleClick) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::Box client = x11test::ClientBox(dpy_, form);
  x11test::Click(dpy_, client.x + 129 + 60, client.y + 13 + 10);  // into Edit1
  x11test::Tap(dpy_, XK_End);
  x11test::Tap(dpy_, XK_Left, {XK_Shift_L});
  x11test::Tap(dpy_, XK_Left, {XK_Shift_L});
  EXPECT_EQ(SelectionOnceItHolds("ット", "PRIMARY"), "ット");

  {
    x11test::SelectionOwner other(dpy_, "PRIMARY", "外から");
    // Past the text's end: the caret goes to the end, and the text lands there.
    x11test::Click(dpy_, client.x + 129 + 118, client.y + 13 + 10, 2);
    EXPECT_TRUE(x11test::WaitFor([&] { return other.Serve() > 0; }, 5000))
        << "the program never asked for the primary selection";
  }
  x11test::Tap(dpy_, XK_a, {XK_Control_L});
  x11test::Tap(dpy_, XK_c, {XK_Control_L});
  EXPECT_EQ(SelectionOnceItHolds("エディット外から"), "エディット外から");
}

// Started from a launcher (DESKTOP_STARTUP_ID), the form carries the launch's id and ends its
// startup notification once shown, so that the launcher's busy cursor stops at once; it offers
// the manager smooth resizing, and its icon in the three usual sizes.
TEST_P(EnumcheckX11Test, AsALaunchedProgramTheFormEndsTheStartupNotification) {
  Window root = DefaultRootWindow(dpy_);
  XSelectInput(dpy_, root, PropertyChangeMask);
  XSync(dpy_, False);
  Window form = Launch("", "menu-launch_TIME0");
  ASSERT_NE(form, 0u) << program_->Stderr();
  EXPECT_EQ(x11test::TextProperty(dpy_, form, "_NET_STARTUP_ID"), "menu-launch_TIME0");
  const Atom begin = XInternAtom(dpy_, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(dpy_, "_NET_STARTUP_INFO", False);
  std::string message;
  bool ended = false;
  x11test::WaitFor(
      [&] {
        XEvent e;
        while (!ended && XCheckTypedEvent(dpy_, ClientMessage, &e)) {
          if (e.xclient.message_type != begin && e.xclient.message_type != more) continue;
          if (e.xclient.message_type == begin) message.clear();
          for (int i = 0; i < 20 && !ended; ++i) {
            if (e.xclient.data.b[i] == '\0') {
              ended = true;
            } else {
              message.push_back(e.xclient.data.b[i]);
            }
          }
        }
        return ended;
      },
      5000);
  EXPECT_TRUE(ended);
  EXPECT_EQ(message, "remove: ID=menu-launch_TIME0");
  EXPECT_TRUE(x11test::HasAtom(dpy_, form, "WM_PROTOCOLS", "_NET_WM_SYNC_REQUEST"));
  EXPECT_EQ(x11test::Longs(dpy_, form, "_NET_WM_SYNC_REQUEST_COUNTER").size(), 1u);
  std::vector<long> icon = x11test::Longs(dpy_, form, "_NET_WM_ICON");
  std::vector<long> sizes;
  for (size_t at = 0; at + 2 <= icon.size(); at += 2 + static_cast<size_t>(icon[at] * icon[at + 1]))
    sizes.push_back(icon[at]);
  EXPECT_EQ(sizes, (std::vector<long>{32, 16, 48}));
}

// The Xft resources reach the program's text as they reach other programs': with
// "Xft.antialias: 0" Edit1's black text on white has no grey pixel, where by default it has.
TEST_P(EnumcheckX11Test, TheXftResourcesDecideHowTextIsDrawn) {
  Window root = DefaultRootWindow(dpy_);
  Atom property = XInternAtom(dpy_, "RESOURCE_MANAGER", False);
  auto greys_in_edit = [&](const char* resources) {
    XChangeProperty(dpy_, root, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources),
                    static_cast<int>(std::strlen(resources)));
    XSync(dpy_, False);
    program_.reset();
    Window form = Start();
    EXPECT_NE(form, 0u);
    if (!form) return -1;
    x11test::Box client = x11test::ClientBox(dpy_, form);
    // Edit1's inside, within its two-pixel edge.
    const x11test::Box edit{client.x + 129 + 3, client.y + 13 + 3, 121 - 6, 21 - 6};
    XImage* image = XGetImage(dpy_, root, edit.x, edit.y, static_cast<unsigned>(edit.width),
                              static_cast<unsigned>(edit.height), AllPlanes, ZPixmap);
    int greys = 0;
    for (int y = 0; y < edit.height; ++y) {
      for (int x = 0; x < edit.width; ++x) {
        unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
        greys += p != 0 && p != 0xFFFFFF;
      }
    }
    XDestroyImage(image);
    return greys;
  };
  EXPECT_GT(greys_in_edit("Xft.dpi: 96\n"), 0) << "antialiased by default";
  EXPECT_EQ(greys_in_edit("Xft.antialias: 0\n"), 0);
  XDeleteProperty(dpy_, root, property);
}

// The input method opens once the first frame is out; keys typed from the moment the window
// has the focus, before or while it opens, all arrive, start after start.
TEST_P(EnumcheckX11Test, KeysTypedAsSoonAsTheFormIsFocusedAllArrive) {
  constexpr int kStarts = 5;
  for (int i = 0; i < kStarts; ++i) {
    program_.reset();
    ASSERT_TRUE(x11test::WaitFor([&] { return x11test::FindShown(dpy_, "Form1").empty(); }, 5000));
    Window form = Launch();
    ASSERT_NE(form, 0u) << program_->Stderr();
    ASSERT_TRUE(x11test::WaitFor([&] { return x11test::FocusedWindow(dpy_) == form; }, 5000));
    // From Button1 to Edit1, replace its text, then copy what it holds.
    x11test::Tap(dpy_, XK_Tab);
    x11test::Tap(dpy_, XK_a, {XK_Control_L});
    for (unsigned long key : {XK_x, XK_y, XK_z}) x11test::Tap(dpy_, key);
    x11test::Tap(dpy_, XK_a, {XK_Control_L});
    x11test::Tap(dpy_, XK_c, {XK_Control_L});
    EXPECT_EQ(SelectionOnceItHolds("xyz"), "xyz") << "start " << i;
  }
}

// A taskbar click or a pager activates the form through the manager (_NET_ACTIVE_WINDOW); the
// very next key reaches the focused Button1, start after start (a race would lose some).
TEST_P(EnumcheckX11Test, KeysReachTheFocusedButtonOnceTheManagerActivatedTheForm) {
  if (!wm()) GTEST_SKIP() << "activation requests go to a window manager";
  ExpectKeysAfterActivation({});
}

// The same with an input method that takes every key first and hands back what it does not use.
TEST_P(EnumcheckX11Test, KeysReachTheFocusedButtonThroughAnInputMethod) {
  if (!wm()) GTEST_SKIP() << "activation requests go to a window manager";
  std::string missing = x11test::InputMethodServer::Missing();
  if (!missing.empty()) {
    if (std::getenv("CI")) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  x11test::InputMethodServer input_method(*server_);
  ExpectKeysAfterActivation(input_method.env(), &input_method);
  // Each start's press and release went through it, not past it.
  EXPECT_GE(input_method.KeyEventsSeen(), 2 * kActivationStarts);
}

TEST_P(EnumcheckX11Test, TheCloseBoxEndsTheProgramWithCodeZero) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::SendClose(dpy_, form);
  int code = -1;
  ASSERT_TRUE(program_->WaitExit(5000, &code)) << "still running after WM_DELETE_WINDOW";
  EXPECT_EQ(code, 0) << program_->Stderr();
}

// Under a manager the manager takes Alt+F4 and sends WM_DELETE_WINDOW; without one the key
// reaches the program, whose window procedure closes the window.
TEST_P(EnumcheckX11Test, AltF4EndsTheProgramWithCodeZero) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::Tap(dpy_, XK_F4, {XK_Alt_L});
  int code = -1;
  ASSERT_TRUE(program_->WaitExit(5000, &code)) << "still running after Alt+F4";
  EXPECT_EQ(code, 0) << program_->Stderr();
}

// How often the process has gone to sleep of its own accord.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  }
  return -1;
}

TEST_P(EnumcheckX11Test, AnIdleProgramSleeps) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::WaitFor([] { return false; }, 500);  // lets the first paint and the manager settle
  long before = VoluntarySwitches(program_->pid());
  ASSERT_GE(before, 0);
  x11test::WaitFor([] { return false; }, 1000);
  long after = VoluntarySwitches(program_->pid());
  // Each wake-up is one switch; a timer or a polling loop would show dozens in a second.
  EXPECT_LE(after - before, 2);

  // The same inside the box's own loop.
  ClickButton(form);
  ASSERT_NE(x11test::WaitForWindow(dpy_, kBoxTitle), 0u);
  x11test::WaitFor([] { return false; }, 500);
  before = VoluntarySwitches(program_->pid());
  x11test::WaitFor([] { return false; }, 1000);
  after = VoluntarySwitches(program_->pid());
  EXPECT_LE(after - before, 2) << "awake while the box is open";
}

// The malloc arenas besides the main heap in `pid`'s address space. glibc reserves each as a
// heap of 64 MiB (twice the largest mmap threshold) at an address aligned to that size: the part
// in use readable and writable, the rest reserved without access.
int MallocArenasBesideTheMainHeap(pid_t pid) {
  constexpr unsigned long kArenaHeap = 64ul << 20;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  int arenas = 0;
  unsigned long heap_start = 0, heap_end = 0;
  bool open = false;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0, inode = 0;
    char perms[5] = {};
    int path_at = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %lu %n", &start, &end, perms, &inode,
                    &path_at) < 4) {
      continue;
    }
    const bool anonymous = inode == 0 && line.find_first_not_of(' ', path_at) == std::string::npos;
    if (anonymous && std::strcmp(perms, "rw-p") == 0 && start % kArenaHeap == 0) {
      open = end - start < kArenaHeap;
      arenas += open ? 0 : 1;
      heap_start = start;
      heap_end = end;
    } else {
      if (open && anonymous && std::strcmp(perms, "---p") == 0 && start == heap_end &&
          end == heap_start + kArenaHeap) {
        ++arenas;
      }
      open = false;
    }
  }
  return arenas;
}

TEST_P(EnumcheckX11Test, AnIdleProgramAllocatesFromOneMallocArena) {
  // Threads of the text stack load fontconfig before the first frame; an arena of their own
  // would keep the pages they freed resident while the program waits.
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  EXPECT_EQ(MallocArenasBesideTheMainHeap(program_->pid()), 0);
}

TEST_P(EnumcheckX11Test, NoWaylandLibraryIsMappedOnX11) {
  // The Wayland display and what it needs come with its module, which only that display loads.
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  std::ifstream file("/proc/" + std::to_string(program_->pid()) + "/maps");
  const std::string maps((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // What the X display opened is there, so these are the running program's maps.
  ASSERT_NE(maps.find("libX11"), std::string::npos);
  for (const char* library :
       {"winsys-wayland.so", "libwayland-client", "libwayland-cursor", "libxkbcommon"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped on X11";
  }
}

TEST_P(EnumcheckX11Test, ShowState3OpensMaximised) {
  Window form = Start("3");
  ASSERT_NE(form, 0u) << program_->Stderr();
  if (wm()) {
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
          return x11test::HasAtom(dpy_, form, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
                 x11test::HasAtom(dpy_, form, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        3000));
  } else {
    x11test::Box screen = x11test::PrimaryScreen(dpy_);
    EXPECT_TRUE(x11test::WaitFor(
        [&] { return x11test::ClientBox(dpy_, form).width == screen.width; }, 3000));
  }
  Screenshot("maximised");
}

TEST_P(EnumcheckX11Test, ShowState7OpensIconic) {
  if (!wm()) GTEST_SKIP() << "iconic windows need a window manager";
  Window form = Start("7");
  ASSERT_NE(form, 0u) << program_->Stderr();
  auto iconic = [&] {
    auto wm_state = x11test::Longs(dpy_, form, "WM_STATE");
    return !wm_state.empty() && wm_state[0] == 3;  // IconicState
  };
  EXPECT_TRUE(x11test::WaitFor(iconic, 5000)) << "the window manager never made it iconic";
  EXPECT_NE(x11test::FocusedWindow(dpy_), form) << "opened minimised but took the focus";
  auto active = x11test::Longs(dpy_, DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW");
  EXPECT_TRUE(active.empty() || static_cast<Window>(active[0]) != form)
      << "opened minimised but active";
}

TEST_P(EnumcheckX11Test, ALostServerEndsTheProgramWithAMessage) {
  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  server_->Kill();
  dpy_ = nullptr;
  int code = 0;
  ASSERT_TRUE(program_->WaitExit(1000, &code)) << "still running a second after the server died";
  EXPECT_NE(code, 0);
  EXPECT_LT(code, 128) << "ended by a signal, not by its own hand";
  std::string err = program_->Stderr();
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// With Xft.dpi: 192 the server shows the form at twice its size, the 1x picture drawn sharply,
// and a click on the button's device pixels clicks it.
TEST_P(EnumcheckX11Test, AtXftDpi192TheFormIsTwiceTheSizeAndScaledDownShowsThe1xPicture) {
  auto picture = [&](Window form, int scale) {
    x11test::Box client = x11test::ClientBox(dpy_, form);
    std::vector<x11test::Box> parts;
    for (const x11test::Box& c : kControls) {
      parts.push_back({c.x * scale, c.y * scale, c.width * scale, c.height * scale});
    }
    // Every control drawn, and the picture settled: the form's windows are painted and shown
    // one after another, so one capture may catch the edit box still blank.
    testsupport::Picture p;
    p.width = client.width;
    p.height = client.height;
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
          if (!x11test::Drawn(dpy_, form, parts)) return false;
          std::vector<uint32_t> now = x11test::Pixels(dpy_, client);
          bool settled = now == p.rgb;
          p.rgb = std::move(now);
          return settled;
        },
        5000));
    return p;
  };
  auto close = [&](Window form) {
    x11test::SendClose(dpy_, form);
    int code = -1;
    ASSERT_TRUE(program_->WaitExit(5000, &code));
    EXPECT_EQ(code, 0);
  };

  Window form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  testsupport::Picture one = picture(form, 1);
  ASSERT_EQ(one.width, 274);
  Screenshot("form_1x");
  close(form);

  x11test::LoadResources(dpy_, "Xft.dpi:\t192\n");
  form = Start();
  ASSERT_NE(form, 0u) << program_->Stderr();
  x11test::Box client = x11test::ClientBox(dpy_, form);
  EXPECT_EQ(client.width, 548);
  EXPECT_EQ(client.height, 262);
  testsupport::Picture two = picture(form, 2);
  Screenshot("form_2x");
  // The controls' text, inside their two-pixel edges; the rest is whole-pixel rectangles.
  std::vector<testsupport::PictureBox> text;
  for (const x11test::Box& c : kControls) {
    text.push_back({c.x + 2, c.y + 2, c.width - 4, c.height - 4});
  }
  testsupport::ScaleComparison compared = testsupport::CompareScaled(one, two, 2, text);
  EXPECT_TRUE(compared.Matches()) << compared.Describe();

  // Button1's last device pixel row and column still belong to it.
  int x = client.x + 2 * (24 + 75) - 1, y = client.y + 2 * (11 + 25) - 1;
  Window top = x11test::TopLevelOf(dpy_, form);
  x11test::WaitFor([&] { return x11test::TopLevelAt(dpy_, x, y) == top; }, 3000);
  x11test::Click(dpy_, x, y);
  EXPECT_TRUE(x11test::WaitFor([&] { return Boxes() == 1; }, 5000)) << "the click missed";
  Window box = x11test::WaitForWindow(dpy_, kBoxTitle);
  ASSERT_NE(box, 0u);
  x11test::WaitFor([&] { return x11test::Drawn(dpy_, box); }, 5000);
  Screenshot("box_2x");
}

TEST(EnumcheckX11, NoServerAtDisplayEndsWithAMessage) {
  if (!*kProgram || access(kProgram, X_OK) != 0) {
    GTEST_SKIP() << "the program is not built yet (target enumcheck)";
  }
  // A display number nobody serves (Xvfb's -displayfd starts counting at 0).
  x11test::Program program(kProgram, ":4093", {{"WINSYS_DISPLAY", "x11"}},
                           x11test::ArtifactPath("enumcheck_no_server.stderr"));
  int code = 0;
  ASSERT_TRUE(program.WaitExit(5000, &code)) << "still running without a server";
  EXPECT_EQ(code, 1);
  std::string err = program.Stderr();
  EXPECT_NE(err.find(":4093"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, EnumcheckX11Test, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Openbox" : "Bare"; });

}  // namespace
