// Window handles: non-zero, 32-bit, unique among live windows, and placeable by the test hook.
#include <set>
#include <vector>

#include "core_fixture.h"

namespace core_test {
namespace {

using HandlesTest = CoreTest;

// Pins down how window handles are numbered and looked up. The tests set the next number through
// the winsys::testing hook, create windows, and then ask IsWindow, GetParent or PostMessageW
// whether a number still names the right one. The hook fixes where counting starts, so it is set
// again before each window that needs a particular value. Sets of numbers already seen catch
// duplicates, and the lookup tests choose numbers that share their low 16 bits. The last test uses
// a second hook that makes creation fail.
TEST_F(HandlesTest, LiveWindowsHaveDistinctNonZero32BitHandles) {
  HWND top = TopLevel(10, 10, 200, 100);
  std::set<ULONG> seen{HandleToULong(top)};
  for (int i = 0; i < 50; ++i) {
    HWND c = Child(top, i, i, 5, 5);
    // HandleToULong keeps the low 32 bits, so comparing it with the full pointer value fails as
    // soon as a higher bit is set.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c), HandleToULong(c)) << "upper bits set";
    EXPECT_TRUE(seen.insert(HandleToULong(c)).second) << "handle reused: " << HandleToULong(c);
  }
  EXPECT_FALSE(seen.count(0));
  EXPECT_FALSE(seen.count(HandleToULong(GetDesktopWindow())));
}

// The interesting range starts where ten times the handle no longer fits in 32 bits.
class NextHandleTest : public CoreTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(NextHandleTest, NextWindowGetsTheChosenValueAndLaterOnesFollow) {
  uint32_t start = GetParam();
  winsys::testing::SetNextWindowHandle(start);
  HWND a = CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  // Creating b as a child of a serves two checks: it takes the number after start, and it has to
  // disappear when a is destroyed.
  HWND b =
      CreateWindowExW(0, kRecording, nullptr, WS_CHILD, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HandleToULong(a), start);
  EXPECT_EQ(HandleToULong(b), start + 1);
  // For the start value 0xF0000000 the top bit is set, so this round trip fails if the conversion
  // extends the sign into the upper half of the pointer.
  EXPECT_EQ(ULongToHandle(HandleToULong(b)), b);
  EXPECT_TRUE(IsWindow(static_cast<HWND>(ULongToHandle(start))));
  EXPECT_EQ(GetParent(b), a);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
}

// Ten times 429496729 is 4294967290, which still fits in 32 bits; ten times 429496730 is
// 4294967300, which does not. The list takes both sides of that step and the value after it.
INSTANTIATE_TEST_SUITE_P(Values, NextHandleTest,
                         ::testing::Values(0x00020000u, 429496729u, 429496730u, 429496731u,
                                           2000000000u, 0xF0000000u));

TEST_F(HandlesTest, ChosenValueOfALiveWindowIsSkipped) {
  winsys::testing::SetNextWindowHandle(429496730u);
  HWND first = TopLevel(0, 0, 50, 50);
  ASSERT_EQ(HandleToULong(first), 429496730u);
  // The same number is asked for while first still holds it, so the next window has to move on to
  // 429496731.
  winsys::testing::SetNextWindowHandle(429496730u);
  HWND second = TopLevel(0, 0, 50, 50);
  EXPECT_EQ(HandleToULong(second), 429496731u);
  // Once the first is gone its value may be used again.
  DestroyWindow(first);
  // The hook has to be set again, because counting has already moved past this value.
  winsys::testing::SetNextWindowHandle(429496730u);
  HWND third = TopLevel(0, 0, 50, 50);
  EXPECT_EQ(HandleToULong(third), 429496730u);
}

TEST_F(HandlesTest, CountingWrapsPastTheTopWithoutZero) {
  winsys::testing::SetNextWindowHandle(0xFFFFFFEEu);
  std::set<ULONG> seen;
  for (int i = 0; i < 4; ++i) {
    HWND h = CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // A set drops duplicates, so its size of 4 below proves the numbers distinct without saying
    // which ones they were.
    seen.insert(HandleToULong(h));
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen.count(0));
}

// Sets the hook directly before creating, so no other window can take the number. A live window
// already holding the value makes the new one skip it, which is why callers that depend on the
// number compare it afterwards.
HWND PopupWithHandle(uint32_t value) {
  winsys::testing::SetNextWindowHandle(value);
  return CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                         nullptr);
}

// Numbers that agree in their low half must still name their own windows.
TEST_F(HandlesTest, NumbersSharingTheirLowHalfNameDifferentWindows) {
  HWND a = PopupWithHandle(0x00030005u);
  HWND b = PopupWithHandle(0x00050005u);
  ASSERT_EQ(HandleToULong(a), 0x00030005u);
  ASSERT_EQ(HandleToULong(b), 0x00050005u);
  HWND child = Child(b, 0, 0, 1, 1);
  EXPECT_EQ(GetParent(child), b);
  EXPECT_TRUE(PostMessageW(a, WM_USER, 0, 0));
  EXPECT_TRUE(DestroyWindow(b));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(IsWindow(a));
  // This number was not given to a window, but its low half 0x0005 is that of the live a. Lookup
  // by the low half alone would wrongly find a.
  EXPECT_FALSE(IsWindow(static_cast<HWND>(ULongToHandle(0x00040005u))));
}

TEST_F(HandlesTest, AStaleHandleIsNotTheNewWindowInItsPlace) {
  HWND old = PopupWithHandle(0x00030005u);
  ASSERT_TRUE(DestroyWindow(old));
  // The new window shares the low half 0x0005 with the destroyed one, so the old handle is refused
  // only if the whole number is compared.
  HWND now = PopupWithHandle(0x00040005u);
  ASSERT_EQ(HandleToULong(now), 0x00040005u);
  EXPECT_FALSE(IsWindow(old));
  // The last error is cleared so that the code read below can only come from the failing post.
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(old, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_TRUE(IsWindow(now));
}

// Counting on from a chosen number past a live window's low half never hands out a number twice.
TEST_F(HandlesTest, CountingPastALiveWindowKeepsHandlesUnique) {
  HWND live = PopupWithHandle(0x00030005u);
  // Counting starts one below 0x00040005, whose low half belongs to the live window, so the second
  // step runs straight into it.
  winsys::testing::SetNextWindowHandle(0x00040004u);
  std::set<ULONG> seen{HandleToULong(live)};
  std::vector<HWND> made;
  for (int i = 0; i < 3; ++i) {
    HWND h = CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(seen.insert(HandleToULong(h)).second) << "handle given twice: " << h;
    made.push_back(h);
  }
  for (HWND h : made) EXPECT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(IsWindow(live));
}

// Past half of the first table's slots it grows; every window, the one whose number shared a
// slot among them, stays found under its own handle.
TEST_F(HandlesTest, ManyWindowsStayFoundAsTheTableGrows) {
  HWND parent = PopupWithHandle(0x00010030u);
  HWND shared = PopupWithHandle(0x00020030u);
  ASSERT_EQ(HandleToULong(shared), 0x00020030u);
  // Counting restarts well above both popups, yet it comes by their low half 0x0030 again at
  // 0x00100030 while the children are being made.
  winsys::testing::SetNextWindowHandle(0x00100000u);
  constexpr int kCount = 40000;
  std::vector<HWND> kids;
  kids.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    kids.push_back(CreateWindowExW(0, kRecording, nullptr, WS_CHILD, 0, 0, 1, 1, parent, nullptr,
                                   nullptr, nullptr));
  }
  std::set<ULONG> seen{HandleToULong(parent), HandleToULong(shared)};
  for (HWND k : kids) {
    // ASSERT stops at the first bad handle; EXPECT could print a failure for each of the 40000
    // children.
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(seen.insert(HandleToULong(k)).second) << k;
  }
  EXPECT_TRUE(IsWindow(parent));
  EXPECT_EQ(GetParent(kids.front()), parent);
  EXPECT_EQ(GetParent(kids.back()), parent);
  EXPECT_EQ(GetWindow(shared, GW_CHILD), nullptr);
  EXPECT_TRUE(IsWindow(shared));
  long counted = 0;
  // The comma expression counts the child and then returns TRUE, since FALSE would end the
  // enumeration. A pointer to the local counter is fine here because EnumChildWindows calls back
  // before it returns.
  EnumChildWindows(
      parent, [](HWND, LPARAM n) { return ++*reinterpret_cast<long*>(n), TRUE; },
      reinterpret_cast<LPARAM>(&counted));
  EXPECT_EQ(counted, kCount);
  // Destroying the parent takes its 40000 children along. The final count of 1 is shared, so the
  // desktop window is not part of that count.
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(kids[kCount / 2]));
  EXPECT_TRUE(IsWindow(shared));
  EXPECT_EQ(winsys::testing::LiveWindowCount(), 1u);
}

TEST_F(HandlesTest, FailWindowCreationFailsTheNextCallsWithTheError) {
  // The failures are a budget of two calls: both creations in the loop use it up, and the creation
  // after the loop has to succeed.
  winsys::testing::FailWindowCreation(2, ERROR_NOT_ENOUGH_MEMORY);
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  }
  EXPECT_TRUE(Log().empty()) << "no message may reach a window that failed to be created";
  EXPECT_NE(CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
}

}  // namespace
}  // namespace core_test
