// What the starter of the process decides: the main form's first show state (SW_SHOW_STATE)
// and the screen it is centred on (WINSYS_SCREEN). Both are read once per process, so each
// setting runs as its own test entry.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "program_harness.h"

namespace e2e {
namespace {

TEST_F(ProgramTest, MainFormOpensAsTheStarterAsked) {
  const char* state = std::getenv("SW_SHOW_STATE");
  int asked = state ? std::atoi(state) : SW_SHOWNORMAL;
  bool maximised = asked == SW_SHOWMAXIMIZED, minimised = asked == SW_SHOWMINNOACTIVE;
  int result = RunProgram({
      [&] {
        HWND form = Form1->Handle();
        EXPECT_TRUE(IsWindowVisible(form));
        EXPECT_EQ(IsZoomed(form) != FALSE, maximised);
        EXPECT_EQ(IsIconic(form) != FALSE, minimised);
        EXPECT_EQ(GetActiveWindow() == form, !minimised);
        // What the desktop shows agrees.
        auto tops = desktop_->TopLevels();
        auto top =
            std::find_if(tops.begin(), tops.end(), [&](const auto& t) { return t.hwnd == form; });
        ASSERT_NE(top, tops.end());
        using winsys::display::ShowState;
        EXPECT_EQ(top->state, maximised   ? ShowState::kMaximized
                              : minimised ? ShowState::kMinimized
                                          : ShowState::kNormal);
        EXPECT_EQ(top->active, !minimised);
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, MainFormIsCentredOnTheScreenButNeverOffItsTopLeft) {
  int result = RunProgram({
      [&] {
        RECT frame;
        GetWindowRect(Form1->Handle(), &frame);
        auto screen = desktop_->Screen();
        int width = frame.right - frame.left, height = frame.bottom - frame.top;
        int centred_x = screen.left + (screen.Width() - width) / 2;
        int centred_y = screen.top + (screen.Height() - height) / 2;
        EXPECT_EQ(frame.left, std::max(0, centred_x));
        EXPECT_EQ(frame.top, std::max(0, centred_y));
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace e2e
