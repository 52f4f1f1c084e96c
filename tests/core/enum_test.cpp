// EnumChildWindows over a three-level tree.
#include <functional>

#include "core_fixture.h"

namespace core_test {
namespace {

// Builds a fixed tree of seven windows for each test and compares the order in which
// EnumChildWindows reports them with a hand-written list. Most tests go through Enumerate, which
// keeps a Walk on its stack, passes the address to Visit as the LPARAM and returns the handles
// collected. Visit records a window before it asks on_visit whether to go on, so the window that
// ends a walk is itself in the list. Some callbacks change the tree or start a second walk while
// the first is still running.
struct Walk {
  std::vector<HWND> seen;
  std::function<BOOL(HWND)> on_visit;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM lparam) {
  auto* walk = reinterpret_cast<Walk*>(lparam);
  walk->seen.push_back(hwnd);
  // Calling an empty std::function would throw, so a walk without a callback answers TRUE here and
  // runs to the end.
  return walk->on_visit ? walk->on_visit(hwnd) : TRUE;
}

// top
//   a
//     a1
//       a1x
//     a2
//   b
//     b1
class EnumTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    top = TopLevel(0, 0, 300, 200);
    a = Child(top, 0, 0, 100, 100);
    a1 = Child(a, 0, 0, 50, 50);
    a1x = Child(a1, 0, 0, 10, 10);
    a2 = Child(a, 50, 0, 50, 50);
    b = Child(top, 100, 0, 100, 100, kRecording, WS_CHILD);  // hidden ones are reported too
    b1 = Child(b, 0, 0, 10, 10);
  }
  std::vector<HWND> Enumerate(HWND parent, std::function<BOOL(HWND)> on_visit = nullptr) {
    Walk walk{{}, std::move(on_visit)};
    EnumChildWindows(parent, Visit, reinterpret_cast<LPARAM>(&walk));
    return walk.seen;
  }
  HWND top, a, a1, a1x, a2, b, b1;
};

TEST_F(EnumTest, DepthFirstParentsBeforeChildrenSiblingsInCreationOrder) {
  EXPECT_EQ(Enumerate(top), (std::vector<HWND>{a, a1, a1x, a2, b, b1}));
  EXPECT_EQ(Enumerate(a), (std::vector<HWND>{a1, a1x, a2}));
  EXPECT_TRUE(Enumerate(a1x).empty());
}

TEST_F(EnumTest, SiblingsFollowTheZOrder) {
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(a1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Enumerate(top), (std::vector<HWND>{b, b1, a, a2, a1, a1x}));
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
}

// Each change of the tree shows in the next walk: a move to another parent, a restack below a
// sibling and to the top, a destruction in the middle, a new child at the bottom.
TEST_F(EnumTest, FollowsEveryChangeOfTheTree) {
  HWND a3 = nullptr;
  struct Step {
    std::function<void()> change;
    // A function rather than a stored list, because a3 has no value until the fifth change has
    // run; the loop therefore calls change before expected.
    std::function<std::vector<HWND>()> expected;
  };
  const Step steps[] = {
      {[&] { SetParent(b1, a); }, [&] { return std::vector<HWND>{a, b1, a1, a1x, a2, b}; }},
      {[&] { SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       [&] { return std::vector<HWND>{b, a, b1, a1, a1x, a2}; }},
      {[&] { DestroyWindow(a1); },
       [&] {
         return std::vector<HWND>{b, a, b1, a2};
       }},
      {[&] { SetWindowPos(a2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       [&] {
         // HWND_TOP ranks a2 among the children of a only, so it passes b1 but still comes after
         // a.
         return std::vector<HWND>{b, a, a2, b1};
       }},
      {[&] { a3 = Child(a, 0, 0, 5, 5); },
       [&] {
         return std::vector<HWND>{b, a, a2, b1, a3};
       }},
      {[&] { SetParent(a, b); },
       [&] {
         // The list stays the same: b lost its only child in the first step, so a and its subtree
         // follow directly after b whether a is its sibling or its child.
         return std::vector<HWND>{b, a, a2, b1, a3};
       }},
      {[&] { SetWindowPos(b1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       [&] {
         return std::vector<HWND>{b, a, a2, a3, b1};
       }},
  };
  int n = 0;
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Enumerate(top), step.expected()) << "after step " << n;
    ++n;
  }
}

TEST_F(EnumTest, StopsAtTheFirstFalse) {
  EXPECT_EQ(Enumerate(top, [&](HWND h) { return h == a1x ? FALSE : TRUE; }),
            (std::vector<HWND>{a, a1, a1x}));
}

TEST_F(EnumTest, SkipsWindowsDestroyedDuringTheWalk) {
  auto seen = Enumerate(top, [&](HWND h) {
    if (h == a1) DestroyWindow(a2);
    if (h == a2) ADD_FAILURE() << "a destroyed window was reported";
    return TRUE;
  });
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a1x, b, b1}));
}

TEST_F(EnumTest, DestroyingTheWindowBeingVisitedAndItsParentIsSafe) {
  auto seen = Enumerate(top, [&](HWND h) {
    // This one call takes a, a1, a1x and a2 away, so the walk has to leave the dead branch and
    // carry on with b.
    if (h == a1x) DestroyWindow(a);
    return TRUE;
  });
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a1x, b, b1}));
  EXPECT_FALSE(IsWindow(a2));
}

TEST_F(EnumTest, DoesNotReportWindowsCreatedDuringTheWalk) {
  std::vector<HWND> created;
  auto seen = Enumerate(top, [&](HWND h) {
    // Each visit adds a child to the very window being visited, so a walk that looked up children
    // as it went would keep descending into its own additions.
    created.push_back(Child(h, 0, 0, 1, 1));
    return TRUE;
  });
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a1x, a2, b, b1}));
  for (HWND c : created) EXPECT_TRUE(IsWindow(c));
}

TEST_F(EnumTest, AWalkInsideTheCallbackLeavesTheOuterWalkWhole) {
  std::vector<HWND> inner;
  auto seen = Enumerate(top, [&](HWND h) {
    if (h == a1) inner = Enumerate(a);
    return TRUE;
  });
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a1x, a2, b, b1}));
  EXPECT_EQ(inner, (std::vector<HWND>{a1, a1x, a2}));
}

TEST_F(EnumTest, WithoutAParentReportsTopLevelsOnly) {
  HWND other = TopLevel(400, 0, 100, 100);
  auto seen = Enumerate(nullptr);
  EXPECT_EQ(seen, (std::vector<HWND>{other, top}));  // the newer one is on top
}

TEST_F(EnumTest, ResultOfTheCallbackRecordReachesTheCaller) {
  // The program's pattern: the callback finds one window and writes into the caller's record.
  struct Record {
    HWND wanted;
    ULONG value;
  } record{a2, HandleToULong(a2)};
  auto proc = [](HWND h, LPARAM lp) -> BOOL {
    auto* r = reinterpret_cast<Record*>(lp);
    if (h != r->wanted) return TRUE;
    // Returning FALSE right after this keeps it to one multiplication: a handle of 12 gives 120,
    // and 120 / 10 is 12 again, while an untouched value would give 1.
    r->value *= 10;
    return FALSE;
  };
  EnumChildWindows(top, proc, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(record.value / 10, HandleToULong(a2));
}

TEST_F(EnumTest, StaleParentFailsWithInvalidHandle) {
  DestroyWindow(b);
  SetLastError(0);
  // Visit would dereference this zero LPARAM, so the call has to fail before the first callback.
  EXPECT_FALSE(EnumChildWindows(b, Visit, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace core_test
