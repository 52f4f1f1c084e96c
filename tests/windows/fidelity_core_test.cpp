// Differential test of our window system against the real one: the scratch program fidelity_core
// runs on both (on Linux on ours, headless; as the Windows build under Wine) and must print the
// same lines, scenario by scenario: the messages of showing in each state, of moving, hiding,
// re-parenting and destroying, the queue's WM_QUIT and the system classes. Where Wine departs from
// the reference pages, the expected line is the documented one, named below with what Wine prints
// instead.
#include <gtest/gtest.h>

#include <algorithm>

#include "differential.h"

namespace wintest {
namespace {

// The lines of one scenario (the text before ": "), in order.
std::vector<std::string> Scenario(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.starts_with(name + ": ")) out.push_back(line.substr(name.size() + 2));
  }
  return out;
}

std::vector<std::string> ScenarioNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    std::string name = line.substr(0, line.find(": "));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// ShowWindow in a minimised or maximised state on a hidden window, where Wine departs from the
// reference pages twice: it sends no WM_SHOWWINDOW, although the window is about to be shown and
// was not created in that state; and after the position change, whose default handling has sent
// WM_MOVE and WM_SIZE, it sends WM_SIZE and WM_MOVE once more as if the window had never had
// them. The documented lines are Wine's with the WM_SHOWWINDOW put in and the repeat left out.
const char* const kShowInState[] = {"show maximized", "show minimized", "show minnoactive",
                                    "minimize hidden"};

std::vector<std::string> AsDocumented(std::vector<std::string> lines) {
  auto changing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("WM_WINDOWPOSCHANGING 0 show");
  });
  if (changing != lines.end() &&
      std::find(lines.begin(), changing, "WM_SHOWWINDOW 0 shown") == changing) {
    lines.insert(changing, "WM_SHOWWINDOW 0 shown");
  }
  auto changed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("WM_WINDOWPOSCHANGED");
  });
  if (changed != lines.end() && lines.end() - changed >= 5 && changed[1] == "WM_MOVE 0" &&
      changed[2].starts_with("WM_SIZE 0") && changed[3] == changed[2] &&
      changed[4] == "WM_MOVE 0") {
    lines.erase(changed + 3, changed + 5);
  }
  return lines;
}

// A top level created visible and maximised: the page of WM_SHOWWINDOW says it hears none, and
// as a hidden window shown in a state it is shown, moved and sized by one position change. Wine
// maximises it while hidden (a position change that moves and sizes), then shows it with
// WM_SHOWWINDOW and a second position change, and then sends WM_SIZE and WM_MOVE again.
const std::vector<std::string> kCreatedMaximised = {
    "WM_GETMINMAXINFO 0",  // overlapped: asked before WM_NCCREATE
    "WM_NCCREATE 0",
    "WM_CREATE 0",
    "WM_GETMINMAXINFO 0",  // the maximised size
    "WM_WINDOWPOSCHANGING 0 show move size",
    "WM_GETMINMAXINFO 0",  // WM_WINDOWPOSCHANGING's default handling checks the new size
    "WM_WINDOWPOSCHANGED 0 show move size",
    "WM_MOVE 0",
    "WM_SIZE 0 maximized",
};

// A visible pop-up given a parent (its styles unchanged): Wine shows it again as the active
// window, although it is no top level now and only a top level can be active (GetActiveWindow's
// page); the window that was active before, the form that now holds it, stays so.
std::vector<std::string> ActiveStaysTopLevel(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (line.ends_with(" active itself")) line.replace(line.size() - 6, 6, "form");
  }
  return lines;
}

bool Documented(const std::string& name) {
  return name == "create visible maximized" || name == "popup into form" ||
         std::find(std::begin(kShowInState), std::end(kShowInState), name) !=
             std::end(kShowInState);
}

struct FidelityCoreProgram {
  static constexpr const char* kName = "fidelity_core";
  static constexpr const char* kOurs = ENUMCHECK_FIDELITY_CORE_LINUX;
};

class FidelityCore : public DifferentialTest<FidelityCoreProgram> {
 protected:
  static std::vector<std::string> Ours(const std::string& name) {
    return Scenario(outputs_->ours, name);
  }
  static std::vector<std::string> Real(const std::string& name) {
    return Scenario(outputs_->real, name);
  }
};

// The reference must itself show what the pages promise where it is compared whole, or it is no
// reference.
TEST_F(FidelityCore, RealWindowSystemFollowsThePagesWhereItIsTheReference) {
  EXPECT_EQ(Real("destroy top"),
            (std::vector<std::string>{"WM_WINDOWPOSCHANGING 0 hide", "WM_WINDOWPOSCHANGED 0 hide",
                                      "WM_DESTROY 0", "WM_DESTROY 8", "WM_NCDESTROY 8",
                                      "WM_NCDESTROY 0"}));
  EXPECT_EQ(Real("hide by position top"), std::vector<std::string>{"active same focus same"});
  EXPECT_EQ(Real("quit"), (std::vector<std::string>{
                              "peek outside the range yes code 5", "peek without removing yes",
                              "get outside the range returns 0 with yes code 6"}));
  EXPECT_EQ(Real("class name"), (std::vector<std::string>{"Button", "Edit", "Static"}));
}

TEST_F(FidelityCore, OursDoesWhatTheRealOneDoesScenarioByScenario) {
  std::vector<std::string> names = ScenarioNames(outputs_->real);
  EXPECT_GT(names.size(), 20u);
  EXPECT_EQ(ScenarioNames(outputs_->ours), names);
  for (const std::string& name : names) {
    if (Documented(name)) continue;
    EXPECT_EQ(Ours(name), Real(name)) << name;
  }
}

TEST_F(FidelityCore, OursShowsAHiddenWindowInAStateByOnePositionChange) {
  for (const char* name : kShowInState) {
    std::vector<std::string> real = Real(name);
    ASSERT_FALSE(real.empty()) << name;
    EXPECT_EQ(Ours(name), AsDocumented(real)) << name;
  }
}

TEST_F(FidelityCore, APopupGivenAParentLeavesTheActivationWithTheTopLevel) {
  std::vector<std::string> real = Real("popup into form");
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(Ours("popup into form"), ActiveStaysTopLevel(real));
}

TEST_F(FidelityCore, OursShowsAWindowCreatedMaximisedWithoutWmShowWindow) {
  EXPECT_EQ(Ours("create visible maximized"), kCreatedMaximised);
}

}  // namespace
}  // namespace wintest
