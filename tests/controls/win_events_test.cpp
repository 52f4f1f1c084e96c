// What the system controls tell an accessibility layer beyond what the core raises: a check
// box's check, and the message box's life as a dialog.
#include <algorithm>
#include <utility>
#include <vector>

#include "controls_fixture.h"
#include "win_events.h"

namespace {

namespace we = winsys::win_events;

// Collects each event the hook reports as a pair of event and window, in order, for the tests to
// count and compare positions. The list and flags are globals because the hook is a plain
// function. SetUp installs the hook after the base fixture is ready and TearDown removes it before
// the base takes its windows down, so the list holds only events from the test itself.
std::vector<std::pair<uint32_t, HWND>> g_heard;
// What a layer could read when the box ended.
bool g_box_readable_at_end = false;
bool g_owner_enabled_at_end = false;

void Record(void*, uint32_t event, HWND hwnd) {
  g_heard.emplace_back(event, hwnd);
  if (event == we::kSystemDialogEnd) {
    // Sampled inside the callback, because the box is gone by the time MessageBoxW returns to the
    // test.
    g_box_readable_at_end = IsWindow(hwnd);
    g_owner_enabled_at_end = IsWindowEnabled(GetWindow(hwnd, GW_OWNER));
  }
}

class ControlWinEventsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_heard.clear();
    we::SetWinEventHook(Record, nullptr);
  }
  void TearDown() override {
    we::SetWinEventHook(nullptr, nullptr);
    ControlsTest::TearDown();
  }
  static int Count(uint32_t event, HWND hwnd) {
    return static_cast<int>(
        std::count(g_heard.begin(), g_heard.end(), std::pair<uint32_t, HWND>{event, hwnd}));
  }
};

// The cases share one box and each starts from the check the last one left: unchecked, checked by
// the click, indeterminate by Space, the same value again with no event, then unchecked.
// Reordering them changes the expected values.
TEST_F(ControlWinEventsTest, ACheckBoxTellsEachChangeOfItsCheckAndNothingElse) {
  HWND box = Child(u"BUTTON", u"Check", WS_TABSTOP | BS_AUTO3STATE, 20, 60, 100, 20, 51);
  // The focus must be on the box for the Space key to reach it; Idle lets the events of that
  // change pass before counting.
  SetFocus(box);
  Idle();
  struct Case {
    const char* what;
    void (*act)(testsupport::TestDesktop*, HWND);
    LRESULT check;
    int events;
  };
  const Case cases[] = {
      {"clicked",
       [](testsupport::TestDesktop* d, HWND h) {
         POINT c = Centre(h);
         d->Click(c.x, c.y);
       },
       BST_CHECKED, 1},
      {"Space", [](testsupport::TestDesktop* d, HWND) { d->PressKey(VK_SPACE); }, BST_INDETERMINATE,
       1},
      {"set to what it is",
       [](testsupport::TestDesktop*, HWND h) {
         SendMessageW(h, BM_SETCHECK, BST_INDETERMINATE, 0);
       },
       BST_INDETERMINATE, 0},
      {"set",
       [](testsupport::TestDesktop*, HWND h) { SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0); },
       BST_UNCHECKED, 1},
  };
  for (const Case& c : cases) {
    g_heard.clear();
    c.act(desktop_, box);
    Idle();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), c.check) << c.what;
    EXPECT_EQ(Count(we::kObjectStateChange, box), c.events) << c.what;
  }
}

// The box is a dialog: its start is told once it shows with the focus on its button, its end
// while it can still be read, after its owner has its input back.
TEST_F(ControlWinEventsTest, TheMessageBoxTellsItsStartOnceShownAndItsEndBeforeItGoes) {
  HWND box = nullptr, ok = nullptr;
  std::vector<std::pair<uint32_t, HWND>> opened;
  // Must be queued before MessageBoxW, which does not return until the box closes. The step runs
  // inside the box's own loop.
  desktop_->WhenIdle([&] {
    box = GetActiveWindow();
    ok = GetDlgItem(box, IDOK);
    // A copy of the list while the box is still open, to tell what was heard before the closing
    // key.
    opened = g_heard;
    desktop_->PressKey(VK_RETURN);
  });
  EXPECT_EQ(MessageBoxW(parent_, AsWide(u"text"), AsWide(u"caption"), MB_OK), IDOK);
  // Makes sure the step saw the box and not the parent as the active window.
  ASSERT_NE(box, parent_);
  ASSERT_NE(ok, nullptr);
  // Gives the position of the first match, or the list's size if there is none. So a result below
  // n means heard, and one equal to n means not heard.
  auto at = [](const std::vector<std::pair<uint32_t, HWND>>& heard, uint32_t event, HWND hwnd) {
    return std::find(heard.begin(), heard.end(), std::pair<uint32_t, HWND>{event, hwnd}) -
           heard.begin();
  };
  const auto n = static_cast<long>(opened.size());
  // A missing event gets position n, so the three comparisons together also prove that show, focus
  // and start were all heard.
  EXPECT_LT(at(opened, we::kObjectShow, box), at(opened, we::kObjectFocus, ok));
  EXPECT_LT(at(opened, we::kObjectFocus, ok), at(opened, we::kSystemDialogStart, box));
  EXPECT_LT(at(opened, we::kSystemDialogStart, box), n) << "started before its loop ran";
  EXPECT_EQ(at(opened, we::kSystemDialogEnd, box), n) << "not ended while open";
  EXPECT_EQ(Count(we::kSystemDialogStart, box), 1);
  EXPECT_EQ(Count(we::kSystemDialogEnd, box), 1);
  EXPECT_LT(at(g_heard, we::kSystemDialogEnd, box), at(g_heard, we::kObjectDestroy, box));
  EXPECT_TRUE(g_box_readable_at_end);
  EXPECT_TRUE(g_owner_enabled_at_end);
}

}  // namespace
