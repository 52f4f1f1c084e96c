// A visible top-level window on the headless desktop that records the notifications its
// children send, and helpers to drive input at it.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/testing.h"
#include "test_desktop.h"
#include "winapi.h"

// One WM_COMMAND as the parent received it: the control's id from the low word of wparam and the
// code from the high word. The defaulted comparison is what std::find and std::count use on the
// recorded list.
struct Notification {
  int id;
  int code;
  bool operator==(const Notification&) const = default;
};

// Input goes in through desktop_, the controls react while Idle runs, and what they tell their
// parent lands in the vectors below by way of ParentProc. That procedure finds the fixture through
// the static current_, so one fixture can be live at a time.
class ControlsTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 160;

  void SetUp() override {
    // Set before the first call into the window system, so the choice is in place by the time it
    // is read.
    setenv("WINSYS_DISPLAY", "headless", 1);
    winsys::testing::Reset();
    desktop_ = testsupport::TestDesktop::Get();
    ASSERT_NE(desktop_, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // A class background may be a system colour's number plus one in place of a brush handle; the
    // added one keeps colour number 0 from reading as no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = AsWide(u"ControlsTestParent");
    // The result is not looked at: without a registered class the window creation below would
    // return null, and its assertion would stop the test.
    RegisterClassExW(&wc);
    // Messages already arrive while the window is being created, but parent_ is assigned only
    // afterwards. Until then the handle test in ParentProc fails and they get the default
    // handling, unrecorded.
    current_ = this;
    parent_ =
        CreateWindowExW(0, AsWide(u"ControlsTestParent"), AsWide(u"Form1"),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, kWidth,
                        kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    Idle();
  }
  void TearDown() override {
    // A test may have destroyed the window itself, hence the check. Destroying the parent takes
    // its children along, and current_ is cleared afterwards so that messages sent on the way
    // still find the fixture.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    current_ = nullptr;
  }

  // Makes a visible child at a position in the parent's client area. WS_CHILD and WS_VISIBLE are
  // added here, so callers pass only the styles that matter to them. For a child window the menu
  // argument carries the control id.
  HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int w, int h,
             int id, DWORD ex_style = 0) {
    HWND hwnd = CreateWindowExW(
        ex_style, AsWide(cls), AsWide(text), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns a handle;
    // a failure is noted and the code goes on.
    EXPECT_NE(hwnd, nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    return hwnd;
  }

  // The font is created on the first call and then shared, so every control made by Child has the
  // same handle. The negative height asks for characters 11 pixels high, without the internal
  // leading.
  static HFONT FormFont() {
    static HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                    AsWide(u"Tahoma"));
    return font;
  }

  // A control reacts to input when its messages are dispatched, so tests call this between driving
  // the desktop and checking the result.
  void Idle() { desktop_->RunUntilIdle(); }

  // The desktop position of a point in `hwnd`'s client area.
  static POINT OnScreen(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    return pt;
  }
  // A client rectangle starts at (0, 0), so right and bottom are its width and height. For the 75
  // by 25 button this is client point (37, 12), given in desktop coordinates.
  static POINT Centre(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return OnScreen(hwnd, rc.right / 2, rc.bottom / 2);
  }

  // Hands over the list and leaves an empty one behind, so each notification is seen by one caller
  // only.
  std::vector<Notification> TakeNotifications() { return std::exchange(notifications_, {}); }

  // Holds at most 511 units and the terminator; longer text comes back cut. The returned count
  // leaves the terminator out.
  static std::u16string Text(HWND hwnd) {
    WCHAR buffer[512] = {};
    int n = GetWindowTextW(hwnd, buffer, 512);
    return std::u16string(AsUtf16(buffer), static_cast<size_t>(n));
  }

  // Creates the directory if needed, because writing the PNG would not do so.
  static std::string ScreenshotPath(const std::string& name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return std::string(SCREENSHOT_DIR) + "/" + name + ".png";
  }

  // Saves the desktop around `top_level`'s frame (with a small margin) as a PNG.
  bool SaveWindowShot(HWND top_level, const std::string& name) {
    winsys::display::Rect frame{};
    for (const auto& t : desktop_->TopLevels())
      if (t.hwnd == top_level) frame = t.frame;
    // The rectangle stays empty when no top level matches, and the function gives up before it has
    // any surface to release.
    if (frame.Width() <= 0) return false;
    cairo_surface_t* all = desktop_->Snapshot();
    const int m = 8;
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.Width() + 2 * m,
                                                       frame.Height() + 2 * m);
    cairo_t* cr = cairo_create(part);
    // Shifts the desktop so that the frame's corner lands at (m, m). For a 320 by 160 frame at
    // (100, 100) the offset is 8 - 100 = -92, so desktop point (92, 92) becomes the first pixel of
    // a 336 by 176 picture.
    cairo_set_source_surface(cr, all, m - frame.left, m - frame.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The result is kept in a variable so that both surfaces are released whether or not the write
    // worked.
    bool ok =
        cairo_surface_write_to_png(part, ScreenshotPath(name).c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(part);
    cairo_surface_destroy(all);
    return ok;
  }

  // The colour on the desktop at `hwnd`'s client point (x, y); negative points reach its edge.
  COLORREF PixelAt(HWND hwnd, int x, int y) {
    POINT p = OnScreen(hwnd, x, y);
    cairo_surface_t* shot = desktop_->Snapshot();
    // Cairo asks for a flush before a surface's memory is read directly, so that pending drawing
    // is in it.
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    // Rows are stride bytes apart and a pixel takes four, read as one 0xAARRGGBB value. The return
    // line reorders it, since a COLORREF keeps red in the low byte: 0xFF0078D7 becomes RGB(0, 120,
    // 215). The point must lie on the desktop, as the offset is not checked.
    uint32_t argb = *reinterpret_cast<const uint32_t*>(
        data + p.y * cairo_image_surface_get_stride(shot) + p.x * 4);
    cairo_surface_destroy(shot);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  }

  // Dark pixels on the row where the focus rectangle's top edge runs (3 px inside the button).
  int FocusRowDarkPixels(HWND button) {
    RECT rc;
    GetClientRect(button, &rc);
    POINT origin{0, 0};
    ClientToScreen(button, &origin);
    cairo_surface_t* shot = desktop_->Snapshot();
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    int dark = 0;
    // Leaves out four columns at each end, so the button's side borders and the ends of the
    // rectangle do not count.
    for (int x = 4; x < rc.right - 4; ++x) {
      const auto* px =
          reinterpret_cast<const uint32_t*>(data + (origin.y + 3) * stride) + origin.x + x;
      uint32_t r = (*px >> 16) & 0xFF, g = (*px >> 8) & 0xFF, b = *px & 0xFF;
      // A pixel counts as dark when its channels average below 128. The face colour 225, 225, 225
      // adds up to 675, well above the bound of 384.
      dark += r + g + b < 3 * 128;
    }
    cairo_surface_destroy(shot);
    return dark;
  }

  testsupport::TestDesktop* desktop_ = nullptr;
  HWND parent_ = nullptr;
  std::vector<Notification> notifications_;
  // Mouse messages that reached the parent's own procedure, in order of arrival.
  std::vector<UINT> parent_mouse_messages_;
  // WM_CTLCOLOR* asked of the parent, and the brush it answers with (nullptr: the default's).
  std::vector<UINT> ctlcolor_messages_;
  HBRUSH ctlcolor_brush_ = nullptr;

 private:
  // Records what the tests ask about and then lets the default procedure finish, so recording does
  // not change the parent's behaviour. The one early return is for a brush a test has set.
  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (current_ && hwnd == current_->parent_) {
      if (msg == WM_COMMAND) current_->notifications_.push_back({LOWORD(wparam), HIWORD(wparam)});
      if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
        current_->parent_mouse_messages_.push_back(msg);
      if (msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT) {
        current_->ctlcolor_messages_.push_back(msg);
        if (current_->ctlcolor_brush_) return reinterpret_cast<LRESULT>(current_->ctlcolor_brush_);
      }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  // The link from the static procedure to the running test: set in SetUp, cleared in TearDown.
  static inline ControlsTest* current_ = nullptr;
};
