// The Windows executable run under Wine on a private X server, driven as a user would: find the
// window, click the button, answer the box, close the window.
#include <gtest/gtest.h>

#include "under_wine.h"

namespace wintest {
namespace {

using std::chrono::milliseconds;

// Wine's first start in a fresh server takes a few seconds; later steps are quick.
constexpr milliseconds kStartTimeout(45000);
constexpr milliseconds kStepTimeout(10000);
constexpr milliseconds kExitTimeout(20000);

const std::string kFormTitle = "Form1";
const std::string kBoxTitle = "テスト結果";

class ProgramUnderWine : public UnderWine<> {
 protected:
  void Start(const std::vector<std::string>& argv) {
    program_ = std::make_unique<Process>(argv, Wine::For(*session_),
                                         Paths::Output() + "/" + TestName() + ".log");
  }

  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    return name;
  }

  // The form's X window, looked up afresh each time: Wine may replace it while it settles.
  std::string Form() { return session_->WaitForSettledWindow(kFormTitle, kStepTimeout); }

  // Clicks the middle of Button1 (client 24,11, size 75x25). Wine's X window for a framed
  // window is its client area; the frame is the window manager's.
  void ClickButton1() {
    std::string form = Form();
    ASSERT_FALSE(form.empty()) << "no settled window titled " << kFormTitle;
    CommandResult clicked =
        session_->X({"xdotool", "mousemove", "--window", form, "61", "23", "click", "1"});
    ASSERT_EQ(clicked.exit_code, 0) << clicked.output;
  }

  // Presses Return in `window`, which must have the keyboard focus already. (Asking the window
  // manager to activate the box instead leaves Wine's box without focus.)
  void PressReturnIn(const std::string& window) {
    CommandResult focus = session_->X({"xdotool", "getwindowfocus"});
    EXPECT_EQ(focus.output, window + "\n") << "the box does not have the keyboard focus";
    CommandResult pressed = session_->X({"xdotool", "key", "Return"});
    ASSERT_EQ(pressed.exit_code, 0) << pressed.output;
  }

  // Presses `keys` (xdotool's names, one after another) in `window`, once it has the keyboard
  // focus.
  void PressKeysIn(const std::string& window, const std::vector<std::string>& keys,
                   const char* action = "key") {
    ASSERT_TRUE(WaitUntil([&] { return session_->FocusWindow() == window; }, kStepTimeout))
        << "window " << window << " never got the keyboard focus";
    if (keys.empty()) return;
    std::vector<std::string> argv = {"xdotool", action};
    argv.insert(argv.end(), keys.begin(), keys.end());
    CommandResult pressed = session_->X(argv);
    ASSERT_EQ(pressed.exit_code, 0) << pressed.output;
  }

  // Button1's place on the screen.
  XSession::Geometry Button1Area() {
    std::optional<XSession::Geometry> client = session_->GeometryOf(Form());
    EXPECT_TRUE(client.has_value());
    if (!client) return {};
    return {client->x + 24, client->y + 11, 75, 25};
  }

  // What `area` shows once two captures in a row agree; empty if it never settles.
  std::string SteadyPixels(const XSession::Geometry& area) {
    std::string last, steady;
    WaitUntil(
        [&] {
          std::string now = session_->Pixels(area);
          if (!now.empty() && now == last) steady = now;
          last = now;
          return !steady.empty();
        },
        kStepTimeout);
    return steady;
  }

  // Waits until `area` shows something other than `before`, and has settled there.
  std::string PixelsChangedFrom(const XSession::Geometry& area, const std::string& before) {
    std::string after;
    WaitUntil(
        [&] {
          after = SteadyPixels(area);
          return !after.empty() && after != before;
        },
        kStepTimeout);
    return after != before ? after : std::string();
  }

  // Waits until the window has painted: its client area has settled and shows dark text.
  bool HasPainted(const std::string& window) {
    std::optional<XSession::Geometry> area = session_->GeometryOf(window);
    if (!area) return false;
    return WaitUntil(
        [&] {
          std::string pixels = SteadyPixels(*area);
          int dark = 0;
          for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
            auto value = [&](size_t k) { return static_cast<unsigned char>(pixels[i + k]); };
            if (value(0) < 64 && value(1) < 64 && value(2) < 64) ++dark;
          }
          return dark > 20;
        },
        kStepTimeout);
  }

  bool BoxGone() {
    return WaitUntil([this] { return session_->WindowsNamed(kBoxTitle).empty(); }, kStepTimeout);
  }

  // Asks the window manager to close the window (WM_DELETE_WINDOW, as its Close button does)
  // and returns the process's exit code.
  std::optional<int> CloseAndWait() {
    std::string form = Form();
    EXPECT_FALSE(form.empty()) << "no settled window titled " << kFormTitle;
    CommandResult closed = session_->X({"wmctrl", "-i", "-c", form});
    EXPECT_EQ(closed.exit_code, 0) << closed.output;
    return program_->WaitFor(kExitTimeout);
  }
};

TEST_F(ProgramUnderWine, ButtonShowsTheResultBoxEachTimeAndClosingEndsWithZero) {
  Start({"wine", exe_});
  std::string form = session_->WaitForSettledWindow(kFormTitle, kStartTimeout);
  ASSERT_FALSE(form.empty()) << "no single window titled " << kFormTitle;
  EXPECT_EQ(session_->WmState(form), "Normal");
  session_->Screenshot(Paths::Output() + "/form.png");

  // Centred on the 1024x768 screen, frame included: Wine's X window is the client area, so
  // its middle is at the screen's middle across, and lower by half the caption's height.
  std::optional<XSession::Geometry> client = session_->GeometryOf(form);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->width, 274);
  EXPECT_EQ(client->height, 131);
  int middle_x = client->x + client->width / 2;
  int middle_y = client->y + client->height / 2;
  EXPECT_NEAR(middle_x, 512, 1) << "client at " << client->x << "," << client->y;
  EXPECT_GT(middle_y, 384) << "client at " << client->x << "," << client->y;
  EXPECT_LT(middle_y, 384 + 20) << "client at " << client->x << "," << client->y;

  ClickButton1();
  std::string box = session_->WaitForSettledWindow(kBoxTitle, kStepTimeout);
  ASSERT_FALSE(box.empty()) << "no box titled " << kBoxTitle << " after the click";
  ASSERT_TRUE(HasPainted(box)) << "the box never finished painting its text";
  session_->Screenshot(Paths::Output() + "/box.png");

  PressReturnIn(box);
  ASSERT_TRUE(BoxGone()) << "Return did not close the box";

  ClickButton1();
  box = session_->WaitForSettledWindow(kBoxTitle, kStepTimeout);
  ASSERT_FALSE(box.empty()) << "the second click showed no box";
  // The box is modal: its owner is disabled, so a click on the form starts no second test.
  ClickButton1();
  // Wine answers a ping when its loop reads the X events, after those before it: the first
  // answer shows the click read, the next ones that the loop went round again, past the
  // messages the click made, so a second box would be there by then.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(session_->Ping(box, kStepTimeout)) << "the program stopped answering pings";
  }
  EXPECT_EQ(session_->WindowsNamed(kBoxTitle).size(), 1u);
  // Under Wine that click leaves the box without keyboard focus (Windows keeps it there), so
  // this box is closed through its close box, which answers it as OK does.
  CommandResult closed = session_->X({"wmctrl", "-i", "-c", box});
  ASSERT_EQ(closed.exit_code, 0) << closed.output;
  ASSERT_TRUE(BoxGone()) << "closing the second box did not end it";

  std::optional<int> exit_code = CloseAndWait();
  ASSERT_TRUE(exit_code.has_value()) << "the program still runs after its window was closed";
  EXPECT_EQ(*exit_code, 0);
}

// The dialog keys on the real program: the focused Button1 runs the test on Enter and on
// Space (when released); Esc, with no Cancel button on the form, does nothing there and closes
// the box; Tab and Shift+Tab move the focus away and back. Each step waits for what shows it:
// the button's look changes as it loses the focus, gets it back, or is pressed.
TEST_F(ProgramUnderWine, EnterAndSpaceOnTheFocusedButtonRunTheTestAndEscClosesTheBox) {
  Start({"wine", exe_});
  std::string form = session_->WaitForSettledWindow(kFormTitle, kStartTimeout);
  ASSERT_FALSE(form.empty()) << "no single window titled " << kFormTitle;
  // The pointer away from the form, so that no hover look changes the button.
  ASSERT_EQ(session_->X({"xdotool", "mousemove", "0", "0"}).exit_code, 0);
  XSession::Geometry button = Button1Area();
  PressKeysIn(form, {});  // waits for the focus only
  std::string focused = SteadyPixels(button);
  ASSERT_FALSE(focused.empty()) << "Button1 never settled";

  // Esc goes nowhere; Tab after it takes the focus to the edit box, which the button shows.
  PressKeysIn(form, {"Escape", "Tab"});
  std::string unfocused = PixelsChangedFrom(button, focused);
  ASSERT_FALSE(unfocused.empty()) << "Tab did not take the focus from Button1";
  EXPECT_TRUE(session_->WindowsNamed(kBoxTitle).empty()) << "Esc ran the test";
  PressKeysIn(form, {"shift+Tab"});
  focused = PixelsChangedFrom(button, unfocused);
  ASSERT_FALSE(focused.empty()) << "Shift+Tab did not bring the focus back to Button1";

  PressKeysIn(form, {"space"}, "keydown");
  ASSERT_FALSE(PixelsChangedFrom(button, focused).empty()) << "Space did not press Button1";
  EXPECT_TRUE(session_->WindowsNamed(kBoxTitle).empty()) << "clicked before Space was released";
  PressKeysIn(form, {"space"}, "keyup");
  std::string box = session_->WaitForSettledWindow(kBoxTitle, kStepTimeout);
  ASSERT_FALSE(box.empty()) << "releasing Space on Button1 showed no box";
  PressKeysIn(box, {"Escape"});
  ASSERT_TRUE(BoxGone()) << "Esc did not close the box";

  PressKeysIn(Form(), {"Return"});
  box = session_->WaitForSettledWindow(kBoxTitle, kStepTimeout);
  ASSERT_FALSE(box.empty()) << "Enter on Button1 showed no box";
  PressKeysIn(box, {"Return"});
  ASSERT_TRUE(BoxGone()) << "Enter did not close the box";

  std::optional<int> exit_code = CloseAndWait();
  ASSERT_TRUE(exit_code.has_value()) << "the program still runs after its window was closed";
  EXPECT_EQ(*exit_code, 0);
}

// How the starter asks the program to show its window, and how it must open.
struct ShowStateCase {
  const char* name;
  bool through_start;  // `start /max`; otherwise our launcher with `state`
  int state;
  const char* expected;  // "maximised", "minimised" or "normal"
};

void PrintTo(const ShowStateCase& c, std::ostream* out) {
  *out << c.name;
}

class ShowState : public ProgramUnderWine, public ::testing::WithParamInterface<ShowStateCase> {
 protected:
  // "maximised", "minimised", "normal", or what the window manager says otherwise.
  std::string Observed(const std::string& form) {
    std::string wm_state = session_->WmState(form);
    std::string net = session_->NetWmState(form);
    bool maximised = net.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                     net.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    bool hidden = net.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    if (wm_state == "Iconic") return "minimised";
    if (wm_state == "Normal" && maximised && !hidden) return "maximised";
    if (wm_state == "Normal" && net.find("MAXIMIZED") == std::string::npos && !hidden) {
      return "normal";
    }
    return "WM_STATE '" + wm_state + "', _NET_WM_STATE '" + net + "'";
  }
};

TEST_P(ShowState, OpensTheWindowAsTheStarterAsked) {
  const ShowStateCase& c = GetParam();
  std::string program = WinePath(exe_);
  if (c.through_start) {
    Start({"wine", "start", "/wait", "/max", program});
  } else {
    std::string launcher = Paths::WindowsBuild() + "/tests/windows/launcher.exe";
    if (!FileExists(launcher)) GTEST_SKIP() << launcher << " is missing: build the windows preset";
    Start({"wine", launcher, std::to_string(c.state), program});
  }
  std::string form = session_->WaitForSettledWindow(kFormTitle, kStartTimeout);
  ASSERT_FALSE(form.empty()) << "no single window titled " << kFormTitle;

  // A window opened minimised is not active; any other is.
  bool active_expected = std::string(c.expected) != "minimised";
  std::string observed;
  bool active = false;
  WaitUntil(
      [&] {
        std::string now = Form();
        observed = Observed(now);
        active = !now.empty() && session_->ActiveWindow() == now;
        return observed == c.expected && active == active_expected;
      },
      kStepTimeout);
  EXPECT_EQ(observed, c.expected);
  EXPECT_EQ(active, active_expected) << "active window " << session_->ActiveWindow()
                                     << ", keyboard focus " << session_->FocusWindow();
  session_->Screenshot(Paths::Output() + "/" + TestName() + ".png");

  std::optional<int> exit_code = CloseAndWait();
  ASSERT_TRUE(exit_code.has_value()) << "the program still runs after its window was closed";
  EXPECT_EQ(*exit_code, 0);
}

// Every state ShowWindow knows, through the launcher; only 3 and 7 open the form otherwise than
// normal (0, SW_HIDE, too: the form is asked to show normally whatever the starter says).
std::vector<ShowStateCase> ShowStateCases() {
  std::vector<ShowStateCase> cases = {{"StartMax", true, 3, "maximised"}};
  static const char* const kNames[] = {"State0", "State1", "State2",  "State3",
                                       "State4", "State5", "State6",  "State7",
                                       "State8", "State9", "State10", "State11"};
  for (int state = 0; state <= 11; ++state) {
    const char* expected = state == 3 ? "maximised" : state == 7 ? "minimised" : "normal";
    cases.push_back({kNames[state], false, state, expected});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Starts, ShowState, ::testing::ValuesIn(ShowStateCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wintest
