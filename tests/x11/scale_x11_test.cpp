// Our window system on a dense X screen (Xft.dpi: 192 on a private Xvfb): the server sees
// windows twice the size the program asked for, and the program keeps seeing its own sizes and
// the logical points its input lands on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "winapi.h"
#include "x11_driver.h"

namespace {

LPCWSTR const kClass = AsWide(u"DenseScreenProbe");
LPCWSTR const kTitle = AsWide(u"dense-screen-probe");
constexpr int kLeft = 100, kTop = 80, kWidth = 274, kHeight = 131;

struct Heard {
  std::vector<LPARAM> sizes;       // WM_SIZE
  std::vector<LPARAM> left_downs;  // WM_LBUTTONDOWN
  bool painted = false;
};
Heard g_heard;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SIZE:
      g_heard.sizes.push_back(lparam);
      return 0;
    case WM_LBUTTONDOWN:
      g_heard.left_downs.push_back(lparam);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      // A one-pixel frame at the client's edges: at 2x it must be two device pixels thick.
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH ink = CreateSolidBrush(RGB(200, 30, 40));
      FrameRect(hdc, &rc, ink);
      DeleteObject(ink);
      EndPaint(hwnd, &ps);
      g_heard.painted = true;
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// Runs the message loop until `done` holds or `timeout_ms` passes; a timer keeps the loop from
// sleeping past the deadline.
bool PumpUntil(HWND hwnd, const std::function<bool()>& done, int timeout_ms) {
  UINT_PTR timer = SetTimer(hwnd, 1, 20, nullptr);
  DWORD start = GetTickCount();
  bool ok = done();
  MSG msg;
  while (!ok && GetTickCount() - start < static_cast<DWORD>(timeout_ms) &&
         GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    ok = done();
  }
  KillTimer(hwnd, timer);
  return ok;
}

class DenseX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = x11test::MissingTools(false);
    if (!missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<x11test::XServer>(false);
    x11test::LoadResources(server_->dpy(), "Xft.dpi:\t192\n");
    // The window system starts on the first call and stays for the process: one test here.
    setenv("DISPLAY", server_->name().c_str(), 1);
    setenv("WINSYS_DISPLAY", "x11", 1);
    unsetenv("WINSYS_SCALE");
    unsetenv("GDK_SCALE");
  }

  std::unique_ptr<x11test::XServer> server_;
};

TEST_F(DenseX11Test, TheServerSeesTwiceTheSizeAndTheProgramItsOwnSizesAndPoints) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, kClass, kTitle, WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth,
                              kHeight, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ::Display* dpy = server_->dpy();
  Window shown = 0;
  ASSERT_TRUE(PumpUntil(
      hwnd,
      [&] {
        auto found = x11test::FindShown(dpy, "dense-screen-probe");
        shown = found.empty() ? 0 : found.front();
        return shown && g_heard.painted && x11test::PixelAt(dpy, 2 * kLeft, 2 * kTop) != 0;
      },
      10000));

  x11test::Box box = x11test::ClientBox(dpy, shown);
  EXPECT_EQ(box.x, 2 * kLeft);
  EXPECT_EQ(box.y, 2 * kTop);
  EXPECT_EQ(box.width, 2 * kWidth);
  EXPECT_EQ(box.height, 2 * kHeight);

  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  RECT window;
  GetWindowRect(hwnd, &window);
  EXPECT_EQ(window.left, kLeft);
  EXPECT_EQ(window.top, kTop);
  for (LPARAM size : g_heard.sizes) {
    EXPECT_EQ(LOWORD(size), kWidth);
    EXPECT_EQ(HIWORD(size), kHeight);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280 / 2);

  // The one-pixel frame is two device pixels thick, and the pixel inside it is the face.
  const unsigned long ink = 0xC81E28;
  EXPECT_EQ(x11test::PixelAt(dpy, box.x, box.y), ink);
  EXPECT_EQ(x11test::PixelAt(dpy, box.x + 1, box.y + 1), ink);
  EXPECT_NE(x11test::PixelAt(dpy, box.x + 2, box.y + 2), ink);
  EXPECT_EQ(x11test::PixelAt(dpy, box.x + box.width - 2, box.y + box.height - 2), ink);
  EXPECT_NE(x11test::PixelAt(dpy, box.x + box.width - 3, box.y + box.height - 3), ink);

  // Both device pixels of a logical one land on it.
  struct Case {
    int device_dx, device_dy;  // from the client's corner, device pixels
    int x, y;                  // where the program hears it
  } cases[] = {{2 * 10, 2 * 7, 10, 7},
               {2 * 10 + 1, 2 * 7 + 1, 10, 7},
               {2 * 273 + 1, 2 * 130 + 1, 273, 130},
               {1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device_dx) + "," + std::to_string(c.device_dy));
    size_t before = g_heard.left_downs.size();
    x11test::Click(dpy, box.x + c.device_dx, box.y + c.device_dy);
    ASSERT_TRUE(PumpUntil(
        hwnd, [&] { return g_heard.left_downs.size() > before; }, 5000));
    LPARAM at = g_heard.left_downs.back();
    EXPECT_EQ(static_cast<short>(LOWORD(at)), c.x);
    EXPECT_EQ(static_cast<short>(HIWORD(at)), c.y);
  }

  // The program moving and sizing its window: the server sees device pixels again.
  SetWindowPos(hwnd, nullptr, 30, 40, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil(
      hwnd,
      [&] {
        x11test::Box b = x11test::ClientBox(dpy, shown);
        return b.x == 60 && b.y == 80 && b.width == 400 && b.height == 200;
      },
      5000));
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  DestroyWindow(hwnd);
}

}  // namespace
