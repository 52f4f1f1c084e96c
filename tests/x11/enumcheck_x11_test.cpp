// The program on a real X server, driven from outside as a user and a window manager would.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
  Window Launch(const std::string& show_state = "",
                const std::map<std::string, std::string>& extra_env = {}) {
    std::map<std::string, std::string> env{{"WINSYS_DISPLAY", "x11"},
                                           {"SW_SHOW_STATE", show_state}};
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
  void ExpectKeysAfterActivation(const std::map<std::string, std::string>& env) {
    std::vector<int> lost;
    for (int i = 0; i < kActivationStarts; ++i) {
      // What the previous start left must be gone, or it would be counted.
      program_.reset();
      ASSERT_TRUE(x11test::WaitFor(
          [&] { return Boxes() == 0 && x11test::FindShown(dpy_, "Form1").empty(); }, 5000));
      Window form = Launch("", env);
      ASSERT_NE(form, 0u) << program_->Stderr();
      x11test::RequestActivation(dpy_, form);
      ASSERT_TRUE(x11test::WaitFor(
          [&] {
            return x11test::ActiveWindow(dpy_) == form && x11test::FocusedWindow(dpy_) == form;
          },
          3000))
          << "start " << i << ": the manager did not activate the form";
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
  std::string copied;
  x11test::WaitFor(
      [&] {
        copied = x11test::ReadClipboard(dpy_, 500);
        return copied == "abc テスト";
      },
      5000);
  EXPECT_EQ(copied, "abc テスト");
  Screenshot("typed");
  ClickButton(form);
  EXPECT_NE(x11test::WaitForWindow(dpy_, kBoxTitle), 0u);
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
  ExpectKeysAfterActivation(input_method.env());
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
