// Painting: the clip BeginPaint gives, erasing with the class brush, and what the headless
// desktop shows (frame, caption, client).
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "core_fixture.h"

namespace core_test {
namespace {

COLORREF Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::string Artifact(const std::string& name) {
  mkdir(CORE_TEST_ARTIFACTS, 0755);
  return std::string(CORE_TEST_ARTIFACTS) + "/" + name;
}

// Paints its whole client area in the colour kept in GWLP_USERDATA.
LRESULT CALLBACK SolidProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    Log().push_back(Logged{h, m, w, l});
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
    FillRect(hdc, &rc, b);  // the whole client: the clip keeps it inside what is visible
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return RecordingProc(h, m, w, l);
}

class PaintTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = SolidProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = AsWide(u"CoreTestSolid");
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  HWND Solid(HWND parent, int x, int y, int cx, int cy, COLORREF color) {
    HWND h = Child(parent, x, y, cx, cy, AsWide(u"CoreTestSolid"));
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(color));
    return h;
  }
  COLORREF At(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return OnScreen(p);
  }
  COLORREF OnScreen(POINT p) {
    cairo_surface_t* shot = desktop_->Snapshot();
    COLORREF c = Pixel(shot, p.x, p.y);
    cairo_surface_destroy(shot);
    return c;
  }
};

// GetUpdateRect(erase TRUE) erases the child's own update region, where the child is.
TEST_F(PaintTest, GetUpdateRectErasesAChildWhereItIs) {
  HWND top = TopLevel(100, 100, 300, 200);
  HWND child = Solid(top, 50, 40, 60, 40, RGB(255, 0, 0));
  desktop_->RunUntilIdle();
  ASSERT_EQ(At(child, 10, 10), RGB(255, 0, 0));
  InvalidateRect(child, nullptr, TRUE);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(child, &r, TRUE));
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(At(child, 10, 10), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(child, 55, 35), GetSysColor(COLOR_BTNFACE));
}

TEST_F(PaintTest, ScreenshotShowsTheFrameCaptionAndTheErasedClient) {
  HWND top = TopLevel(100, 100, 300, 200);
  SetWindowTextW(top, AsWide(u"Screenshot"));
  desktop_->RunUntilIdle();
  ASSERT_TRUE(desktop_->SaveScreenshot(Artifact("frame.png")));
  auto tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].title, u"Screenshot");
  EXPECT_TRUE(tops[0].active);

  cairo_surface_t* shot = desktop_->Snapshot();
  COLORREF desk = Pixel(shot, 5, 5);
  COLORREF caption = Pixel(shot, 100 + 10, 100 - 5);  // inside the band, left of the title
  COLORREF client = Pixel(shot, 100 + 150, 100 + 100);
  EXPECT_EQ(client, GetSysColor(COLOR_WINDOW)) << "erased with the class brush";
  EXPECT_NE(caption, desk);
  EXPECT_NE(caption, client);
  // The band runs the caption's height, in one colour, everywhere left of the title.
  int caption_height = GetSystemMetrics(SM_CYCAPTION);
  for (int y = 100 - caption_height; y < 100; ++y) {
    EXPECT_EQ(Pixel(shot, 100 + 2, y), caption) << "row " << y;
  }
  EXPECT_NE(Pixel(shot, 100 + 2, 100 - caption_height - 1), caption) << "band ends at its top";
  cairo_surface_destroy(shot);

  // An inactive caption looks different.
  TopLevel(700, 700, 100, 100);
  desktop_->RunUntilIdle();
  shot = desktop_->Snapshot();
  EXPECT_NE(Pixel(shot, 100 + 10, 100 - 5), caption);
  cairo_surface_destroy(shot);
}

TEST_F(PaintTest, MinimisedAndHiddenWindowsAreNotDrawn) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  // Where it is drawn: a minimised window lies off the screen.
  POINT spot{10, 10};
  ClientToScreen(top, &spot);
  COLORREF drawn = OnScreen(spot);
  ShowWindow(top, SW_MINIMIZE);
  desktop_->RunUntilIdle();
  EXPECT_NE(OnScreen(spot), drawn);
  ShowWindow(top, SW_RESTORE);
  desktop_->RunUntilIdle();
  EXPECT_EQ(At(top, 10, 10), drawn);
  ShowWindow(top, SW_HIDE);
  EXPECT_NE(OnScreen(spot), drawn);
}

TEST_F(PaintTest, ParentPaintLeavesChildrenAndChildrenLeaveHigherSiblings) {
  HWND top = TopLevel(100, 100, 300, 200);
  HWND parent = Solid(top, 0, 0, 200, 150, RGB(255, 0, 0));
  HWND upper = Solid(parent, 10, 10, 50, 50, RGB(0, 255, 0));
  HWND lower = Solid(parent, 40, 40, 50, 50, RGB(0, 0, 255));  // below `upper`, overlapping
  desktop_->RunUntilIdle();
  ASSERT_TRUE(desktop_->SaveScreenshot(Artifact("clip.png")));
  EXPECT_EQ(At(parent, 150, 100), RGB(255, 0, 0));
  EXPECT_EQ(At(upper, 5, 5), RGB(0, 255, 0));
  EXPECT_EQ(At(upper, 45, 45), RGB(0, 255, 0)) << "the lower sibling drew over the upper one";
  EXPECT_EQ(At(lower, 45, 45), RGB(0, 0, 255));
  // Repainting the parent alone must not cover its children.
  InvalidateRect(parent, nullptr, TRUE);
  UpdateWindow(parent);
  EXPECT_EQ(At(upper, 5, 5), RGB(0, 255, 0));
  EXPECT_EQ(At(lower, 45, 45), RGB(0, 0, 255));
  // Raising the lower one shows it on top.
  SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  desktop_->RunUntilIdle();
  EXPECT_EQ(At(lower, 5, 5), RGB(0, 0, 255));
}

// Enough children for the parent to file them by place: a diagonal stack, each overlapping the
// next five. Parents paint first, then the children in z-order, each clipped by those above it,
// through restacking and moving.
TEST_F(PaintTest, ManyOverlappingChildrenPaintInZOrderAndClipEachOther) {
  constexpr int kCount = 40;
  HWND top = CreateWindowExW(0, kRecording, AsWide(u"Stack"), WS_OVERLAPPEDWINDOW, 100, 100, 400,
                             320, nullptr, nullptr, nullptr, nullptr);
  std::vector<HWND> kids;
  auto color = [](int i) { return RGB(6 * i, 255 - 6 * i, (37 * i) % 256); };
  for (int i = 0; i < kCount; ++i) kids.push_back(Solid(top, 5 * i, 5 * i, 30, 30, color(i)));
  Log().clear();
  ShowWindow(top, SW_SHOW);
  desktop_->RunUntilIdle();
  std::vector<HWND> painted;
  for (const Logged& l : Log()) {
    if (l.msg == WM_PAINT) painted.push_back(l.hwnd);
  }
  std::vector<HWND> expected{top};
  expected.insert(expected.end(), kids.begin(), kids.end());  // each new child goes below
  EXPECT_EQ(painted, expected);
  // Where child i meets the next ones, child i (the higher) shows.
  for (int i = 0; i + 1 < kCount; ++i) EXPECT_EQ(At(kids[i], 27, 27), color(i)) << i;

  // The last one raised shows over the one before it; one put below another follows it.
  HWND last = kids.back();
  SetWindowPos(last, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(kids[0], kids[10], 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  desktop_->RunUntilIdle();
  EXPECT_EQ(GetWindow(top, GW_CHILD), last);
  EXPECT_EQ(GetWindow(kids[10], GW_HWNDNEXT), kids[0]);
  EXPECT_EQ(GetWindow(kids[0], GW_HWNDPREV), kids[10]);
  EXPECT_EQ(At(kids[kCount - 2], 27, 27), color(kCount - 1));
  EXPECT_EQ(At(kids[0], 27, 27), color(1)) << "child 1 is now above child 0";

  // Moved far away, a child is clipped where it went and no longer where it was.
  SetWindowPos(kids[5], nullptr, 340, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(kids[6], nullptr, 345, 255, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  desktop_->RunUntilIdle();
  EXPECT_EQ(At(kids[5], 27, 27), color(5));
  EXPECT_EQ(At(kids[4], 27, 27), color(4));
  EXPECT_EQ(At(kids[7], 17, 17), color(7)) << "where child 5 showed, child 7 shows now";
  EXPECT_EQ(At(kids[7], 22, 5), color(7)) << "and where child 6 showed";
  // The pointer finds the window that shows there.
  for (auto [owner, x, y] : {std::tuple{7, 17, 17}, {5, 2, 2}, {6, 27, 12}, {kCount - 1, 1, 1}}) {
    POINT p{x, y};
    ClientToScreen(kids[owner], &p);
    EXPECT_EQ(WindowFromPoint(p), kids[owner]) << owner;
  }
}

// A paint covers what was invalidated and nothing else, however many pieces that is.
TEST_F(PaintTest, APaintDrawsOnlyTheInvalidPieces) {
  HWND top = TopLevel(100, 100, 300, 200);
  HWND child = Solid(top, 10, 10, 200, 100, RGB(255, 0, 0));
  desktop_->RunUntilIdle();
  SetWindowLongPtrW(child, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 0, 255)));
  RECT one{0, 0, 20, 20}, two{100, 50, 120, 70};
  for (const RECT* part : {&one, &two}) InvalidateRect(child, part, FALSE);
  UpdateWindow(child);
  EXPECT_EQ(At(child, 5, 5), RGB(0, 0, 255));
  EXPECT_EQ(At(child, 110, 60), RGB(0, 0, 255));
  EXPECT_EQ(At(child, 60, 30), RGB(255, 0, 0)) << "drawn between the invalid pieces";
  EXPECT_EQ(At(child, 110, 5), RGB(255, 0, 0));
}

TEST_F(PaintTest, BeginPaintValidatesAndErasesOnlyWhenAsked) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  Log().clear();
  RECT part{10, 10, 20, 30};
  InvalidateRect(top, &part, FALSE);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &part));
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(top, &ps);
  ASSERT_NE(hdc, nullptr);
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &part));
  EXPECT_FALSE(ps.fErase) << "nothing was invalidated for erasing";
  EXPECT_TRUE(Received(top, WM_ERASEBKGND).empty());
  EndPaint(top, &ps);
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
  InvalidateRect(top, nullptr, TRUE);
  hdc = BeginPaint(top, &ps);
  EXPECT_EQ(Received(top, WM_ERASEBKGND).size(), 1u);
  EXPECT_FALSE(ps.fErase) << "DefWindowProcW erased with the class brush";
  EndPaint(top, &ps);

  // Without a class brush nobody erases, and the painter is told to.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = AsWide(u"CoreTestNoBrush");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND bare = TopLevel(150, 150, 100, 100, wc.lpszClassName);
  desktop_->RunUntilIdle();
  InvalidateRect(bare, nullptr, TRUE);
  BeginPaint(bare, &ps);
  EXPECT_TRUE(ps.fErase) << "no class brush: WM_ERASEBKGND left the background to the painter";
  EndPaint(bare, &ps);
}

TEST_F(PaintTest, GetDCDrawsAtOnce) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  HDC hdc = GetDC(top);
  ASSERT_NE(hdc, nullptr);
  RECT r{0, 0, 20, 20};
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(hdc, &r, b);
  DeleteObject(b);
  EXPECT_EQ(ReleaseDC(top, hdc), 1);
  EXPECT_EQ(At(top, 5, 5), RGB(1, 2, 3));
  HDC screen = GetDC(nullptr);
  EXPECT_NE(screen, nullptr) << "a screen DC for measuring";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// GetWindowDC's origin is the window's top-left corner, so a child draws its own edges around
// the client area; nothing lands outside the window. A top level's frame is the display's: there
// the same origin puts the client area where the frame ends.
TEST_F(PaintTest, GetWindowDCStartsAtTheWindowCorner) {
  HWND top = TopLevel(100, 100, 300, 200);
  HWND child = Child(top, 20, 30, 60, 40, kRecording, WS_CHILD | WS_VISIBLE | WS_DLGFRAME);
  desktop_->RunUntilIdle();
  auto fill = [](HDC hdc, RECT r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &r, b);
    DeleteObject(b);
  };
  auto client_offset = [](HWND h) {
    RECT wr;
    GetWindowRect(h, &wr);
    POINT c{0, 0};
    ClientToScreen(h, &c);
    return POINT{c.x - wr.left, c.y - wr.top};
  };
  HDC hdc = GetWindowDC(child);
  ASSERT_NE(hdc, nullptr);
  const POINT in = client_offset(child);
  ASSERT_EQ(in.x, 3) << "WS_DLGFRAME keeps three pixels";
  fill(hdc, RECT{0, 0, 1, 1}, RGB(255, 0, 0));
  fill(hdc, RECT{in.x, in.y, in.x + 1, in.y + 1}, RGB(0, 255, 0));
  fill(hdc, RECT{-1, -1, 0, 0}, RGB(0, 0, 255));
  EXPECT_EQ(ReleaseDC(child, hdc), 1);
  EXPECT_EQ(At(top, 20, 30), RGB(255, 0, 0)) << "the window's corner";
  EXPECT_EQ(At(child, 0, 0), RGB(0, 255, 0)) << "the client area's corner";
  EXPECT_NE(At(top, 19, 29), RGB(0, 0, 255)) << "outside the window";

  hdc = GetWindowDC(top);
  ASSERT_NE(hdc, nullptr);
  const POINT frame = client_offset(top);
  ASSERT_GT(frame.y, 0) << "a captioned top level";
  fill(hdc, RECT{frame.x, frame.y, frame.x + 1, frame.y + 1}, RGB(1, 2, 3));
  EXPECT_EQ(ReleaseDC(top, hdc), 1);
  EXPECT_EQ(At(top, 0, 0), RGB(1, 2, 3));
}

// Between the desktop and a form, both ways: made a top level, a child is drawn on the desktop at
// its old coordinates and no longer in the form, which stays active; made a child again, it is
// drawn in the form once more and leaves the desktop. Its styles are the caller's to change.
TEST_F(PaintTest, SetParentMovesAWindowBetweenTheDesktopAndAForm) {
  HWND form = TopLevel(100, 100, 300, 200);
  HWND child = Solid(form, 10, 20, 50, 30, RGB(255, 0, 0));
  desktop_->RunUntilIdle();
  ASSERT_EQ(At(form, 35, 35), RGB(255, 0, 0));

  EXPECT_EQ(SetParent(child, nullptr), form);
  desktop_->RunUntilIdle();
  EXPECT_EQ(GetAncestor(child, GA_PARENT), GetDesktopWindow());
  EXPECT_NE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_FALSE(IsChild(form, child));
  EXPECT_EQ(GetActiveWindow(), form);
  auto tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[0].hwnd, child) << "on top of the desktop's windows";
  const winsys::display::Rect& client = tops[0].client;
  EXPECT_EQ((std::vector<int>{client.left, client.top, client.right, client.bottom}),
            (std::vector<int>{10, 20, 60, 50}));
  EXPECT_EQ(tops[0].state, winsys::display::ShowState::kNormal);
  EXPECT_FALSE(tops[0].active);
  EXPECT_TRUE(tops[1].active);
  EXPECT_EQ(OnScreen(POINT{35, 35}), RGB(255, 0, 0));
  EXPECT_EQ(At(form, 35, 35), GetSysColor(COLOR_WINDOW));

  EXPECT_EQ(SetParent(child, form), GetDesktopWindow());
  desktop_->RunUntilIdle();
  EXPECT_TRUE(IsChild(form, child));
  tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].hwnd, form);
  EXPECT_EQ(At(form, 35, 35), RGB(255, 0, 0));
  EXPECT_NE(OnScreen(POINT{35, 35}), RGB(255, 0, 0));
}

// The active window made a child: only a top level can be active, so the one that now holds it
// is; its surface leaves the desktop, and it is drawn inside the form at its old coordinates.
TEST_F(PaintTest, AnActiveTopLevelMadeAChildLeavesTheActivationToItsNewTopLevel) {
  HWND form = TopLevel(100, 100, 300, 200);
  HWND popup = TopLevel(20, 30, 60, 50, AsWide(u"CoreTestSolid"), WS_POPUP);
  SetWindowLongPtrW(popup, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 0, 255)));
  InvalidateRect(popup, nullptr, TRUE);
  desktop_->RunUntilIdle();
  ASSERT_EQ(GetActiveWindow(), popup);
  ASSERT_EQ(OnScreen(POINT{50, 55}), RGB(0, 0, 255));

  EXPECT_EQ(SetParent(popup, form), GetDesktopWindow());
  desktop_->RunUntilIdle();
  EXPECT_EQ(GetActiveWindow(), form);
  EXPECT_EQ(GetAncestor(popup, GA_ROOT), form);
  auto tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_TRUE(tops[0].active);
  EXPECT_EQ(At(form, 20 + 30, 30 + 25), RGB(0, 0, 255));
  EXPECT_NE(OnScreen(POINT{50, 55}), RGB(0, 0, 255));
  DestroyWindow(form);
  EXPECT_FALSE(IsWindow(popup)) << "destroyed with the form that holds it";
}

}  // namespace
}  // namespace core_test
