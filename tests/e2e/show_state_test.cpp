// The main form's first showing follows the show state that the starter asked for
// (SW_SHOW_STATE, one process per state).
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

}  // namespace
}  // namespace e2e
