// Our window system on a dense X screen (Xft.dpi: 192 on a private Xvfb): the server sees
// windows twice the size the program asked for, and the program keeps seeing its own sizes and
// the logical points its input lands on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>

#include "display/x11/x11_display.h"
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

// An _XSETTINGS_SETTINGS value holding one integer setting (least significant byte first).
std::vector<unsigned char> OneIntegerSetting(const std::string& name, int32_t value) {
  std::vector<unsigned char> out{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // order, serial, count
  auto card = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  out.push_back(0);  // integer
  out.push_back(0);
  card(static_cast<uint32_t>(name.size()), 2);
  out.insert(out.end(), name.begin(), name.end());
  while (out.size() % 4) out.push_back(0);
  card(1, 4);  // last change serial
  card(static_cast<uint32_t>(value), 4);
  return out;
}

// Where the display takes its scale from, and which source wins: one server, the desktop's
// announcements changed between displays.
TEST(X11DisplayScale, TheFirstOfOurOverrideGdkScaleXSettingsAndXftDpiDecides) {
  std::string missing = x11test::MissingTools(false);
  if (!missing.empty()) GTEST_SKIP() << missing;
  x11test::XServer server(false);
  ::Display* dpy = server.dpy();
  setenv("DISPLAY", server.name().c_str(), 1);
  Window settings_owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Atom selection = XInternAtom(dpy, "_XSETTINGS_S0", False);
  Atom property = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
  struct Case {
    const char* ours;
    const char* gdk;
    std::optional<int32_t> xsettings;  // nothing: no settings manager
    const char* resources;
    int scale;
  } cases[] = {
      {"", "", std::nullopt, "", 1},
      {"", "", std::nullopt, "Xft.dpi:\t192\n", 2},
      {"", "", 3, "Xft.dpi:\t192\n", 3},
      {"", "", 0, "Xft.dpi:\t192\n", 2},  // a manager without a usable scale
      {"", "2", 3, "Xft.dpi:\t288\n", 2},
      {"1", "2", 3, "Xft.dpi:\t288\n", 1},
      {"junk", "", std::nullopt, "Xft.dpi:\t288\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ours '") + c.ours + "', GDK_SCALE '" + c.gdk + "', settings " +
                 (c.xsettings ? std::to_string(*c.xsettings) : "none") + ", " + c.resources);
    setenv("WINSYS_SCALE", c.ours, 1);
    setenv("GDK_SCALE", c.gdk, 1);
    if (c.xsettings) {
      auto bytes = OneIntegerSetting("Gdk/WindowScalingFactor", *c.xsettings);
      XChangeProperty(dpy, settings_owner, property, property, 8, PropModeReplace, bytes.data(),
                      static_cast<int>(bytes.size()));
      XSetSelectionOwner(dpy, selection, settings_owner, CurrentTime);
    } else {
      XSetSelectionOwner(dpy, selection, None, CurrentTime);
    }
    x11test::LoadResources(dpy, c.resources);
    std::string error;
    auto display = winsys::x11::CreateX11Display(&error);
    ASSERT_TRUE(display) << error;
    EXPECT_EQ(display->DeviceScale(), c.scale);
    EXPECT_EQ(display->PrimaryScreen().Width(), 1280 / c.scale);
  }
  unsetenv("WINSYS_SCALE");
  unsetenv("GDK_SCALE");
}

}  // namespace
