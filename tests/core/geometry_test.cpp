// Frame metrics, client rectangles, coordinate mapping and SetWindowPos.
#include "core_fixture.h"

namespace core_test {
namespace {

using GeometryTest = CoreTest;

// Checks the arithmetic that ties a window's outer rectangle to its client area, and how positions
// move between screen, parent and child coordinates. The tests take a frame from
// AdjustWindowRectEx or create and move real windows through the fixture, then read the result
// back from the window calls or from the display's list of top-levels. Tests that count messages
// clear the shared log just before the call under test, so that creation messages do not mix in.
// The last test needs no window and covers rectangle and MulDiv arithmetic.
TEST_F(GeometryTest, OverlappedWindowFrameMatchesTheDocumentedExample) {
  RECT r{0, 0, 274, 131};
  ASSERT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0));
  EXPECT_EQ(r.left, -8);
  EXPECT_EQ(r.top, -31);
  EXPECT_EQ(r.right, 282);
  EXPECT_EQ(r.bottom, 139);
}

// The child flag must agree with WS_CHILD in style: it decides whether the test supplies a parent,
// without which a WS_CHILD window cannot be created.
struct FrameCase {
  DWORD style;
  DWORD ex_style;
  bool child;
};

class FrameTest : public CoreTest, public ::testing::WithParamInterface<FrameCase> {};

// A window created with AdjustWindowRectEx's answer has exactly the client size asked for, and
// its client area sits where the adjustment said.
TEST_P(FrameTest, AdjustedRectangleGivesTheRequestedClientArea) {
  FrameCase c = GetParam();
  // A null parent serves twice: it makes a top-level window, and in MapWindowPoints below it
  // stands for the screen. So (40, 50) is checked in whichever coordinates the window was placed
  // in.
  HWND parent = c.child ? TopLevel(0, 0, 500, 400) : nullptr;
  RECT r{40, 50, 40 + 201, 50 + 103};
  ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, FALSE, c.ex_style));
  // The adjusted rectangle holds edges, while creation wants a width and height. For
  // WS_OVERLAPPEDWINDOW the left edge is 40 - 8 = 32 and the right 241 + 8 = 249, so the width
  // passed is 217 and the client keeps 201.
  HWND h = CreateWindowExW(c.ex_style, kRecording, nullptr, c.style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 201);
  EXPECT_EQ(client.bottom, 103);
  POINT origin{0, 0};
  MapWindowPoints(h, parent, &origin, 1);
  EXPECT_EQ(origin.x, 40);
  EXPECT_EQ(origin.y, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FrameTest,
    ::testing::Values(FrameCase{WS_OVERLAPPEDWINDOW, 0, false},
                      FrameCase{WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, false},
                      FrameCase{WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, false},
                      FrameCase{WS_POPUP, 0, false}, FrameCase{WS_POPUP | WS_BORDER, 0, false},
                      FrameCase{WS_CHILD, 0, true}, FrameCase{WS_CHILD | WS_BORDER, 0, true},
                      FrameCase{WS_CHILD, WS_EX_CLIENTEDGE, true},
                      FrameCase{WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, true}));

TEST_F(GeometryTest, ChildEdgesHaveTheDocumentedThickness) {
  struct Case {
    DWORD style, ex_style;
    LONG edge;
  };
  // An edge grows the rectangle outwards on both sides: with WS_EX_CLIENTEDGE, left goes from 0 to
  // -2 and bottom from 10 to 12.
  for (Case c : {Case{WS_CHILD | WS_BORDER, 0, 1}, Case{WS_CHILD, WS_EX_CLIENTEDGE, 2}}) {
    RECT r{0, 0, 10, 10};
    AdjustWindowRectEx(&r, c.style, FALSE, c.ex_style);
    EXPECT_EQ(r.left, -c.edge);
    EXPECT_EQ(r.bottom, 10 + c.edge);
  }
}

TEST_F(GeometryTest, MetricsAgreeWithTheFrame) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop_->Screen().Width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktop_->Screen().Height());
  // Starting from an empty rectangle at the origin leaves the bare frame thickness in the result,
  // negative at the left and top, hence the minus signs below.
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, WS_OVERLAPPED | WS_CAPTION, FALSE, 0);
  EXPECT_EQ(-r.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFIXEDFRAME));
  RECT s{0, 0, 0, 0};
  AdjustWindowRectEx(&s, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(-s.left, GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  // The structure's size has to be filled in before the call, as GetMonitorInfoW uses it to tell
  // which layout it was given.
  MONITORINFO mi{sizeof mi};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTOPRIMARY), &mi));
  EXPECT_EQ(mi.rcMonitor.right, desktop_->Screen().Width());
  EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
}

// The headless frame is a 96 dpi one: the metrics a program reads must be those it would read
// there, and must add up to the frame AdjustWindowRectEx gives.
TEST_F(GeometryTest, FrameMetricsAreThoseOfA96DpiDesktop) {
  struct Case {
    int index, value;
  };
  for (Case c : {Case{SM_CXFRAME, 4}, Case{SM_CYFRAME, 4}, Case{SM_CXPADDEDBORDER, 4},
                 Case{SM_CYCAPTION, 23}}) {
    EXPECT_EQ(GetSystemMetrics(c.index), c.value) << "metric " << c.index;
  }
  RECT r{0, 0, 274, 131};
  ASSERT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0));
  EXPECT_EQ(r.left, -8);
  EXPECT_EQ(r.top, -31);
  EXPECT_EQ(r.right, 282);
  EXPECT_EQ(r.bottom, 139);
  // With the values above this is 23 + 4 + 4 = 31, the same 31 that top = -31 gives.
  EXPECT_EQ(-r.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) +
                        GetSystemMetrics(SM_CXPADDEDBORDER));
}

TEST_F(GeometryTest, TopLevelGeometryReachesTheDisplay) {
  HWND h = TopLevel(100, 120, 300, 200);
  // The move follows creation, so the display has to report the new place and size rather than
  // those the window was created with.
  MoveWindow(h, 10, 20, 400, 250, TRUE);
  RECT client;
  // A client rectangle starts at (0, 0), so right and bottom are its width and height; its place
  // on the screen has to come from ClientToScreen.
  GetClientRect(h, &client);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  auto tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].client.left, o.x);
  EXPECT_EQ(tops[0].client.top, o.y);
  EXPECT_EQ(tops[0].client.Width(), client.right);
  EXPECT_EQ(tops[0].client.Height(), client.bottom);
  RECT wr;
  GetWindowRect(h, &wr);
  EXPECT_EQ(tops[0].frame.left, wr.left);
  EXPECT_EQ(tops[0].frame.bottom, wr.bottom);
}

// WM_WINDOWPOSCHANGED's default handling reports the move before the size.
TEST_F(GeometryTest, SetWindowPosSendsChangingChangedMoveAndSize) {
  HWND top = TopLevel(0, 0, 300, 300);
  HWND c = Child(top, 0, 0, 10, 10);
  Log().clear();
  // SWP_NOZORDER makes the null second argument ignored; without the flag it would mean HWND_TOP.
  SetWindowPos(c, nullptr, 5, 6, 70, 80, SWP_NOZORDER);
  EXPECT_EQ(Sequence(c),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(Received(c, WM_SIZE)[0].lparam, MAKELPARAM(70, 80));
  EXPECT_EQ(Received(c, WM_MOVE)[0].lparam, MAKELPARAM(5, 6));
  Log().clear();
  // SWP_NOSIZE makes the two zeros ignored, so the width is still 70 below and no WM_SIZE is due.
  SetWindowPos(c, nullptr, 9, 9, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  EXPECT_TRUE(Received(c, WM_SIZE).empty());
  EXPECT_EQ(Received(c, WM_MOVE).size(), 1u);
  RECT r;
  GetWindowRect(c, &r);
  // The child was placed relative to its parent's client area, but GetWindowRect answers in screen
  // coordinates, so the parent's client origin is added to the expected 9.
  POINT o{0, 0};
  ClientToScreen(top, &o);
  EXPECT_EQ(r.left, o.x + 9);
  EXPECT_EQ(r.right - r.left, 70);
}

TEST_F(GeometryTest, ChangingLetsTheWindowAdjustThePosition) {
  static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The message carries a pointer to the pending WINDOWPOS and arrives before it is applied, so
    // writing cx here changes the outcome: 100 wide was asked for and 33 results, while the height
    // stays 100.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->cx = 33;
    return DefWindowProcW(h, m, w, l);
  };
  HWND top = TopLevel(0, 0, 300, 300);
  HWND c = Child(top, 0, 0, 10, 10);
  // The unary plus turns the lambda into a plain function pointer, which works only while it
  // captures nothing. The procedure is swapped after creation, so the original 10 by 10 size is
  // not affected.
  SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+proc));
  MoveWindow(c, 0, 0, 100, 100, TRUE);
  RECT r;
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 33);
  EXPECT_EQ(r.bottom, 100);
}

TEST_F(GeometryTest, FrameChangedAppliesANewBorderStyle) {
  HWND top = TopLevel(0, 0, 300, 300);
  HWND c = Child(top, 0, 0, 50, 50);
  SetWindowLongPtrW(c, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  RECT r;
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 50) << "not before SWP_FRAMECHANGED";
  Log().clear();
  // Position, size and order are all held still, so the recalculated frame is the sole change. The
  // client still shrinks, from 50 to 50 - 2 * 2 = 46, and that alone earns one WM_SIZE.
  SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 46);
  ASSERT_EQ(Received(c, WM_SIZE).size(), 1u);
  EXPECT_EQ(Received(c, WM_SIZE)[0].lparam, MAKELPARAM(46, 46));
}

TEST_F(GeometryTest, PointsMapBetweenWindows) {
  HWND top = TopLevel(100, 100, 300, 300);
  HWND a = Child(top, 10, 20, 100, 100);
  HWND b = Child(top, 50, 60, 100, 100, kRecording, WS_CHILD | WS_VISIBLE | WS_BORDER);
  POINT p{1, 2};
  MapWindowPoints(a, b, &p, 1);
  // The point goes through the common parent: (1, 2) in a is (11, 22) there. The client area of b
  // starts at (51, 61), one past its window corner because of the border, which gives (-40, -39).
  EXPECT_EQ(p.x, 1 + 10 - 51);
  EXPECT_EQ(p.y, 2 + 20 - 61);
  POINT s{0, 0};
  ClientToScreen(a, &s);
  EXPECT_EQ(s.x, 110);
  EXPECT_EQ(s.y, 120);
  ScreenToClient(a, &s);
  EXPECT_EQ(s.x, 0);
  // The point lies in both children, as a spans 10 to 110 by 20 to 120 and b 50 to 150 by 60 to
  // 160. The next three points hit b alone, the parent alone, and nothing.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{60, 70}), a) << "a is above b where they overlap";
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{130, 130}), b);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{-5, 5}), nullptr);
}

TEST_F(GeometryTest, DefaultPlacementGivesAReasonableWindow) {
  // CW_USEDEFAULT as x or as width makes the system choose the pair, so the zeros for y and height
  // are not a request for zero.
  HWND h = CreateWindowExW(0, kRecording, nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
  RECT r, work;
  GetWindowRect(h, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT inside;
  // Intersecting with the work area leaves the window's rectangle unchanged exactly when it lies
  // wholly inside. The size checks that follow keep an empty window from passing.
  IntersectRect(&inside, &r, &work);
  EXPECT_TRUE(EqualRect(&inside, &r));
  EXPECT_GT(r.right - r.left, 100);
  EXPECT_GT(r.bottom - r.top, 100);
}

TEST(RectHelpers, BehaveAsDocumented) {
  RECT a, b, out;
  SetRect(&a, 0, 0, 10, 10);
  SetRect(&b, 5, 5, 20, 20);
  EXPECT_TRUE(IntersectRect(&out, &a, &b));
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.right, 10);
  EXPECT_TRUE(UnionRect(&out, &a, &b));
  EXPECT_EQ(out.right, 20);
  RECT far{30, 30, 40, 40};
  // Besides returning FALSE, a failed intersection overwrites out with an empty rectangle, so the
  // earlier union does not survive in it.
  EXPECT_FALSE(IntersectRect(&out, &a, &far));
  EXPECT_TRUE(IsRectEmpty(&out));
  EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5})) << "right edge is outside";
  OffsetRect(&a, 3, 4);
  EXPECT_EQ(a.left, 3);
  EXPECT_EQ(a.bottom, 14);
  // Inflating moves opposite edges apart. After the offset a is (3, 4, 13, 14), and growing by 1
  // and 2 makes it (2, 2, 14, 16).
  InflateRect(&a, 1, 2);
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(a.bottom, 16);
  EXPECT_EQ(MulDiv(10, 3, 4), 8) << "7.5 rounds away from zero";
  EXPECT_EQ(MulDiv(-10, 3, 4), -8);
  // The result would be 2^30 * 8 / 4 = 2^31, one more than a 32-bit int can hold. The -1 is an
  // error value shared with division by zero, so it can also be a genuine answer.
  EXPECT_EQ(MulDiv(1 << 30, 8, 4), -1) << "overflow";
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(2000000000, 3, 3), 2000000000) << "intermediate product is 64-bit";
}

}  // namespace
}  // namespace core_test
