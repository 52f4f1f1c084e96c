// Behaviours that code written for the real window system relies on, as its reference pages
// describe them: the messages of showing in a state and of restoring, hiding without moving the
// focus, WM_QUIT past a filter, the creation's WM_GETMINMAXINFO and the system classes.
#include <algorithm>

#include "core_fixture.h"

namespace core_test {
namespace {

class FidelityTest : public CoreTest {
 protected:
  HWND Hidden(DWORD style = WS_OVERLAPPEDWINDOW) {
    return CreateWindowExW(0, kRecording, AsWide(u"Hidden"), style, 50, 60, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // The messages of `hwnd` among the position and show ones, in order.
  static std::vector<UINT> PositionMessages(HWND hwnd) {
    const UINT watched[] = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE,
                            WM_SIZE,       WM_QUERYOPEN};
    std::vector<UINT> out;
    for (UINT m : Sequence(hwnd)) {
      if (std::find(std::begin(watched), std::end(watched), m) != std::end(watched)) {
        out.push_back(m);
      }
    }
    return out;
  }
};

struct StateCase {
  int cmd;
  WPARAM size_kind;
};

class ShowInStateTest : public FidelityTest, public ::testing::WithParamInterface<StateCase> {};

// One position change shows, moves and sizes the hidden window; its default handling sends
// WM_MOVE and WM_SIZE, and no second pair follows.
TEST_P(ShowInStateTest, HiddenWindowIsShownMovedAndSizedAtOnce) {
  HWND h = Hidden();
  Log().clear();
  ShowWindow(h, GetParam().cmd);
  EXPECT_EQ(PositionMessages(h), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                                                    WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(Received(h, WM_SIZE)[0].wparam, GetParam().size_kind);
  EXPECT_TRUE(IsWindowVisible(h));
}

INSTANTIATE_TEST_SUITE_P(States, ShowInStateTest,
                         ::testing::Values(StateCase{SW_SHOWMAXIMIZED, SIZE_MAXIMIZED},
                                           StateCase{SW_SHOWMINIMIZED, SIZE_MINIMIZED},
                                           StateCase{SW_SHOWMINNOACTIVE, SIZE_MINIMIZED},
                                           StateCase{SW_MINIMIZE, SIZE_MINIMIZED}));

// The WM_SHOWWINDOW page: a window created minimised or maximised hears none.
TEST_F(FidelityTest, WindowCreatedMaximisedHearsNoShowWindow) {
  HWND h = Hidden(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(h));
  EXPECT_EQ(PositionMessages(h),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
}

TEST_F(FidelityTest, FirstShowingSendsTheSizeMessagesOnce) {
  HWND h = Hidden();
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_EQ(PositionMessages(h), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                                                    WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  ShowWindow(h, SW_HIDE);
  Log().clear();
  ShowWindow(h, SW_SHOWNORMAL);
  EXPECT_TRUE(Received(h, WM_SIZE).empty());
  EXPECT_TRUE(Received(h, WM_MOVE).empty());
}

// Minimised: an empty client area, off the screen; restoring asks WM_QUERYOPEN, goes through the
// position messages and puts back the normal rectangle that GetWindowPlacement reports.
TEST_F(FidelityTest, MinimisedWindowIsRestoredToItsNormalRectangle) {
  HWND h = Hidden();
  ShowWindow(h, SW_SHOWNORMAL);
  RECT before, rc;
  GetWindowRect(h, &before);
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(h));
  GetClientRect(h, &rc);
  EXPECT_TRUE(IsRectEmpty(&rc));
  GetWindowRect(h, &rc);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, on;
  EXPECT_FALSE(IntersectRect(&on, &rc, &screen));
  WINDOWPLACEMENT wp{sizeof wp};
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT normal = wp.rcNormalPosition;
  OffsetRect(&normal, work.left, work.top);  // workspace coordinates
  EXPECT_TRUE(EqualRect(&normal, &before));

  Log().clear();
  ShowWindow(h, SW_RESTORE);
  EXPECT_EQ(PositionMessages(h), (std::vector<UINT>{WM_QUERYOPEN, WM_WINDOWPOSCHANGING,
                                                    WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(Received(h, WM_SIZE)[0].wparam, static_cast<WPARAM>(SIZE_RESTORED));
  GetWindowRect(h, &rc);
  EXPECT_TRUE(EqualRect(&rc, &before));
}

TEST_F(FidelityTest, RefusingToOpenKeepsTheWindowMinimised) {
  HWND h = Hidden();
  SetWindowLongPtrW(h, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) {
                      return m == WM_QUERYOPEN ? LRESULT{FALSE} : RecordingProc(w, m, wp, lp);
                    }));
  ShowWindow(h, SW_SHOWMINIMIZED);
  ShowWindow(h, SW_RESTORE);
  EXPECT_TRUE(IsIconic(h));
  RECT rc;
  GetClientRect(h, &rc);
  EXPECT_TRUE(IsRectEmpty(&rc));
}

// DestroyWindow hides a visible top level through the position messages alone.
TEST_F(FidelityTest, DestroyingATopLevelSendsNoShowWindow) {
  HWND h = TopLevel(0, 0, 100, 100);
  Log().clear();
  DestroyWindow(h);
  EXPECT_TRUE(Received(h, WM_SHOWWINDOW).empty());
  EXPECT_EQ(Received(h, WM_WINDOWPOSCHANGED).size(), 1u);
}

struct HideCase {
  const char* name;
  bool by_position;
  UINT extra;
};

class HideTest : public FidelityTest, public ::testing::WithParamInterface<HideCase> {};

// SetWindowPos(SWP_HIDEWINDOW) leaves the focus and the activation where they are; ShowWindow's
// SW_HIDE gives the activation to another window and the focus to the parent.
TEST_P(HideTest, OnlyTheShowCommandMovesFocusAndActivation) {
  HideCase c = GetParam();
  auto hide = [&](HWND h) {
    if (c.by_position) {
      SetWindowPos(h, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW | c.extra);
    } else {
      ShowWindow(h, SW_HIDE);
    }
  };
  HWND other = TopLevel(400, 0, 50, 50);
  HWND top = TopLevel(0, 0, 100, 100);
  HWND child = Child(top, 0, 0, 20, 20);
  SetFocus(child);
  hide(top);
  EXPECT_EQ(GetActiveWindow(), c.by_position ? top : other) << c.name;
  EXPECT_EQ(GetFocus(), c.by_position ? child : other) << c.name;
  ShowWindow(top, SW_SHOWNORMAL);
  SetFocus(child);
  hide(child);
  EXPECT_EQ(GetFocus(), c.by_position ? child : top) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, HideTest,
                         ::testing::Values(HideCase{"position", true, 0},
                                           HideCase{"position without activation", true,
                                                    SWP_NOACTIVATE},
                                           HideCase{"show command", false, 0}));

TEST_F(FidelityTest, QuitComesWhateverTheFilterRange) {
  PostQuitMessage(5);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  PostQuitMessage(6);
  EXPECT_EQ(GetMessageW(&msg, nullptr, WM_TIMER, WM_TIMER), FALSE);
  EXPECT_EQ(msg.wParam, 6u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "taken once";
}

// WM_GETMINMAXINFO before WM_NCCREATE goes to overlapped windows and those with a sizing frame.
TEST_F(FidelityTest, CreationAsksMinMaxInfoOfSizeableWindowsOnly) {
  struct Case {
    DWORD style;
    bool asked;
  };
  HWND parent = TopLevel(0, 0, 100, 100);
  for (Case c :
       {Case{WS_POPUP, false}, Case{WS_POPUP | WS_THICKFRAME, true}, Case{WS_OVERLAPPED, true},
        Case{WS_CHILD, false}, Case{WS_CHILD | WS_THICKFRAME, true}}) {
    Log().clear();
    HWND h = CreateWindowExW(0, kRecording, nullptr, c.style, 0, 0, 50, 50,
                             (c.style & WS_CHILD) ? parent : nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::vector<UINT> seq = Sequence(h);
    bool asked = !seq.empty() && seq.front() == WM_GETMINMAXINFO;
    EXPECT_EQ(asked, c.asked) << std::hex << c.style;
    EXPECT_EQ(std::count(seq.begin(), seq.end(), WM_NCCREATE), 1);
    DestroyWindow(h);
  }
}

TEST_F(FidelityTest, SystemClassesReportTheirNamesAndStyles) {
  struct Case {
    const char16_t* asked;
    const char16_t* name;
    UINT style;
  };
  HWND parent = TopLevel(0, 0, 100, 100);
  for (Case c : {Case{u"BUTTON", u"Button", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC},
                 Case{u"edit", u"Edit", CS_DBLCLKS | CS_PARENTDC},
                 Case{u"Static", u"Static", CS_DBLCLKS | CS_PARENTDC}}) {
    HWND h = Child(parent, 0, 0, 20, 20, AsWide(c.asked), WS_CHILD);
    WCHAR name[32];
    ASSERT_GT(GetClassNameW(h, name, 32), 0);
    EXPECT_EQ(std::u16string(AsUtf16(name)), c.name);
    WNDCLASSEXW wc{sizeof wc};
    ASSERT_TRUE(GetClassInfoExW(nullptr, AsWide(c.asked), &wc));
    EXPECT_EQ(wc.style, c.style);
    EXPECT_EQ(wc.hInstance, nullptr);
  }
}

// A local class belongs to its instance (the executable's when registered without one); a
// look-up without an instance asks for the system's and global classes only.
TEST_F(FidelityTest, LocalClassIsFoundThroughItsInstanceOnly) {
  WNDCLASSEXW wc{sizeof wc};
  EXPECT_FALSE(GetClassInfoExW(nullptr, kRecording, &wc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kRecording, &wc));
  EXPECT_EQ(wc.hInstance, GetModuleHandleW(nullptr));
  WNDCLASSEXW global{sizeof global};
  global.style = CS_GLOBALCLASS;
  global.lpfnWndProc = RecordingProc;
  global.lpszClassName = AsWide(u"CoreTestGlobal");
  ASSERT_NE(RegisterClassExW(&global), 0);
  EXPECT_TRUE(GetClassInfoExW(nullptr, global.lpszClassName, &wc));
}

}  // namespace
}  // namespace core_test
