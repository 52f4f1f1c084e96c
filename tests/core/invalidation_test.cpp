// What a child's move, size, show or hide makes invalid: where it was, in its parent and in the
// windows it uncovered, and the whole of it where it is; nothing while its top level is hidden.
#include "core_fixture.h"

namespace core_test {
namespace {

RECT UpdateOf(HWND hwnd) {
  RECT r{};
  if (!GetUpdateRect(hwnd, &r, FALSE)) SetRectEmpty(&r);
  return r;
}

std::string Describe(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

using InvalidationTest = CoreTest;

struct ChildChange {
  const char* name;
  void (*change)(HWND child);
  bool starts_hidden;
  RECT parent;  // the parent's update rectangle afterwards (empty: none)
  RECT child;   // the child's (empty: none, or the child is hidden)
  RECT under;   // the window below it that it covered
};

TEST_F(InvalidationTest, AChildsChangeInvalidatesWhereItWasAndWhereItIs) {
  constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  const ChildChange cases[] = {
      {"show", [](HWND c) { ShowWindow(c, SW_SHOW); }, true, {}, {0, 0, 50, 40}, {}},
      {"hide", [](HWND c) { ShowWindow(c, SW_HIDE); }, false, {10, 10, 60, 50}, {}, {0, 0, 20, 20}},
      {"move",
       [](HWND c) { SetWindowPos(c, nullptr, 140, 100, 0, 0, kKeep | SWP_NOSIZE); },
       false,
       {10, 10, 60, 50},
       {0, 0, 50, 40},
       {0, 0, 20, 20}},
      {"size",
       [](HWND c) { SetWindowPos(c, nullptr, 0, 0, 30, 20, kKeep | SWP_NOMOVE); },
       false,
       {10, 10, 60, 50},
       {0, 0, 30, 20},
       {0, 0, 20, 20}},
  };
  for (const ChildChange& c : cases) {
    SCOPED_TRACE(c.name);
    winsys::testing::Reset();
    RegisterRecording(kRecording, 0);
    HWND top = TopLevel(100, 100, 300, 200);
    DWORD style = WS_CHILD | (c.starts_hidden ? 0 : WS_VISIBLE);
    HWND child = Child(top, 10, 10, 50, 40, kRecording, style);
    HWND under = Child(top, 40, 30, 60, 60);  // below the child, overlapping it
    HWND far = Child(top, 200, 120, 40, 40);
    desktop_->RunUntilIdle();
    ASSERT_FALSE(GetUpdateRect(top, nullptr, FALSE));

    c.change(child);
    RECT got = UpdateOf(top);
    EXPECT_TRUE(EqualRect(&got, &c.parent)) << "parent " << Describe(got);
    if (IsWindowVisible(child)) {
      got = UpdateOf(child);
      EXPECT_TRUE(EqualRect(&got, &c.child)) << "child " << Describe(got);
    }
    got = UpdateOf(under);
    EXPECT_TRUE(EqualRect(&got, &c.under)) << "window below " << Describe(got);
    EXPECT_FALSE(GetUpdateRect(far, nullptr, FALSE)) << "a window the change does not touch";
  }
}

TEST_F(InvalidationTest, UnderAHiddenTopLevelNothingIsInvalidUntilItShows) {
  HWND top = CreateWindowExW(0, kRecording, AsWide(u"Hidden"), WS_OVERLAPPEDWINDOW, 100, 100, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND a = Child(top, 10, 10, 50, 40);
  HWND b = Child(top, 80, 10, 50, 40);
  HWND gone = Child(top, 150, 10, 50, 40);
  SetWindowPos(a, nullptr, 20, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(gone, SW_HIDE);
  for (HWND h : {top, a, b}) EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));

  Log().clear();
  ShowWindow(top, SW_SHOW);
  desktop_->RunUntilIdle();
  for (HWND h : {top, a, b}) EXPECT_EQ(Received(h, WM_PAINT).size(), 1u);
  EXPECT_TRUE(Received(gone, WM_PAINT).empty());
}

}  // namespace
}  // namespace core_test
