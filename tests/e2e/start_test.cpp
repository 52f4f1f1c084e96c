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
  int result = RunProgram({
      [&] {
        HWND form = Form1->Handle();
        EXPECT_TRUE(IsWindowVisible(form));
        EXPECT_EQ(IsZoomed(form) != FALSE, asked == SW_SHOWMAXIMIZED);
        EXPECT_EQ(IsIconic(form) != FALSE, asked == SW_SHOWMINNOACTIVE);
        if (asked == SW_SHOWMINNOACTIVE) {
          EXPECT_NE(GetActiveWindow(), form);
        }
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
