// Differential test of the standard controls, the dialog manager and the message box: the
// scratch program fidelity_controls runs on our window system (headless) and as the Windows
// build under Wine, and must print the same lines, but where Wine departs from the reference
// pages: there ours must print what the pages say.
#include <gtest/gtest.h>

#include <algorithm>

#include "differential.h"

namespace wintest {
namespace {

// Where Wine departs from the reference pages: the line Wine prints, and the lines (one or more,
// or none) that the pages call for in its place, which ours must print.
struct Departure {
  const char* wine;
  const char* documented;  // lines separated by '\n'
};
constexpr Departure kWineDepartures[] = {
    // A new image is shown: the control repaints (Wine neither paints nor invalidates it).
    {"static: STM_SETIMAGE repaints: no", "static: STM_SETIMAGE repaints: yes"},
    // WM_ENTERIDLE: "sent to the owner window of a modal dialog box ... entering an idle state"
    // (Wine's box sends none). MessageBoxW: Esc in a box with OK alone returns IDOK, and in a
    // box without Cancel has no effect (Wine answers IDCANCEL in both).
    {"MB_OK box: owner heard WM_CANCELMODE WM_ENABLE(FALSE) WM_ENABLE(TRUE)",
     "MB_OK box: owner heard WM_CANCELMODE WM_ENABLE(FALSE) WM_ENTERIDLE(MSGF_DIALOGBOX) "
     "WM_ENABLE(TRUE)"},
    {"MB_OK box: WM_ENTERIDLE named the box: no", "MB_OK box: WM_ENTERIDLE named the box: yes"},
    {"MB_OK box: returned 2", "MB_OK box: returned 1"},
    // A window whose close command is disabled is not closed by Alt+F4, the command's key, nor
    // by SC_CLOSE through DefWindowProcW; a message box without Cancel has it disabled, so that
    // its close box is greyed (Wine closes the window in both cases and leaves the box's close
    // command enabled).
    {"window menu: disabled, Alt+F4 heard WM_SYSCOMMAND(SC_CLOSE) WM_CLOSE",
     "window menu: disabled, Alt+F4 heard"},
    {"window menu: disabled, SC_CLOSE heard WM_SYSCOMMAND(SC_CLOSE) WM_CLOSE",
     "window menu: disabled, SC_CLOSE heard WM_SYSCOMMAND(SC_CLOSE)"},
    {"MB_YESNO box: close command state 0", "MB_YESNO box: close command state 1"},
    {"MB_YESNO box: owner heard WM_CANCELMODE WM_ENABLE(FALSE) WM_ENABLE(TRUE)",
     "MB_YESNO box: open after Esc: yes\n"
     "MB_YESNO box: open after the close command: yes\n"
     "MB_YESNO box: owner heard WM_CANCELMODE WM_ENABLE(FALSE) WM_ENTERIDLE(MSGF_DIALOGBOX) "
     "WM_ENABLE(TRUE)"},
    {"MB_YESNO box: WM_ENTERIDLE named the box: no",
     "MB_YESNO box: WM_ENTERIDLE named the box: yes"},
    {"MB_YESNO box: returned 2", "MB_YESNO box: returned 6"},
};

struct FidelityControlsProgram {
  static constexpr const char* kName = "fidelity_controls";
  static constexpr const char* kOurs = ENUMCHECK_FIDELITY_CONTROLS_LINUX;
};
class FidelityControls : public DifferentialTest<FidelityControlsProgram> {};

// The real lines with Wine's departures replaced by what the reference pages say.
std::vector<std::string> Documented(const std::vector<std::string>& real) {
  std::vector<std::string> lines;
  for (const std::string& line : real) {
    const Departure* departure = nullptr;
    for (const Departure& d : kWineDepartures)
      if (line == d.wine) departure = &d;
    if (!departure) {
      lines.push_back(line);
      continue;
    }
    for (const std::string& documented : Lines(departure->documented)) lines.push_back(documented);
  }
  return lines;
}

TEST_F(FidelityControls, OursPrintsWhatTheRealOneDoes) {
  const std::vector<std::string> expected = Documented(outputs_->real);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(outputs_->ours, expected);
}

// A departure that Wine no longer shows is a stale entry: the table must shrink with it.
TEST_F(FidelityControls, EveryListedDepartureStillHolds) {
  for (const Departure& d : kWineDepartures)
    EXPECT_NE(std::find(outputs_->real.begin(), outputs_->real.end(), d.wine), outputs_->real.end())
        << d.wine;
}

}  // namespace
}  // namespace wintest
