// The Windows executable run under Wine on a private X server, driven as a user would: find the
// window, click the button, answer the box, close the window.
#include <gtest/gtest.h>

#include <thread>

#include "harness.h"

namespace wintest {
namespace {

using std::chrono::milliseconds;

// Wine's first start in a fresh server takes a few seconds; later steps are quick.
constexpr milliseconds kStartTimeout(45000);
constexpr milliseconds kStepTimeout(10000);
constexpr milliseconds kExitTimeout(20000);

const std::string kFormTitle = "Form1";
const std::string kBoxTitle = "テスト結果";

class ProgramUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = Paths::WindowsBuild() + "/app/enumcheck.exe";
    if (!FileExists(exe_)) {
      GTEST_SKIP() << exe_ << " is missing: build it with cmake --preset windows && "
                   << "cmake --build --preset windows";
    }
    std::string unavailable = Wine::Unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << "Wine cannot run here: " << unavailable;
    lock_ = std::make_unique<WineLock>();
    Wine::EnsurePrefix();
    session_ = std::make_unique<XSession>();
  }

  void TearDown() override {
    program_.reset();
    if (session_) Wine::Shutdown();
    session_.reset();
    lock_.reset();
  }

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

  std::string exe_;
  std::unique_ptr<WineLock> lock_;
  std::unique_ptr<XSession> session_;
  std::unique_ptr<Process> program_;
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
  // Let the box paint before the picture is taken; nothing else waits on this.
  std::this_thread::sleep_for(milliseconds(500));
  session_->Screenshot(Paths::Output() + "/box.png");

  PressReturnIn(box);
  ASSERT_TRUE(BoxGone()) << "Return did not close the box";

  ClickButton1();
  box = session_->WaitForSettledWindow(kBoxTitle, kStepTimeout);
  ASSERT_FALSE(box.empty()) << "the second click showed no box";
  // The box is modal: its owner is disabled, so a click on the form starts no second test.
  ClickButton1();
  std::this_thread::sleep_for(milliseconds(500));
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

  // Wait for the state to settle, then make sure it holds.
  std::string observed;
  WaitUntil(
      [&] {
        observed = Observed(Form());
        return observed == c.expected;
      },
      kStepTimeout);
  std::this_thread::sleep_for(milliseconds(500));
  observed = Observed(Form());
  EXPECT_EQ(observed, c.expected);
  session_->Screenshot(Paths::Output() + "/" + TestName() + ".png");

  std::optional<int> exit_code = CloseAndWait();
  ASSERT_TRUE(exit_code.has_value()) << "the program still runs after its window was closed";
  EXPECT_EQ(*exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, ShowState,
                         ::testing::Values(ShowStateCase{"StartMax", true, 3, "maximised"},
                                           ShowStateCase{"State7", false, 7, "minimised"},
                                           ShowStateCase{"State2", false, 2, "normal"},
                                           ShowStateCase{"State1", false, 1, "normal"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wintest
