// Running the program's start-up in-process and looking at what it shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/testing.h"
#include "forms/application.h"
#include "test_desktop.h"
#include "ui/Unit1.h"
#include "utf.h"
#include "winapi.h"

// Drives the program in-process: queued steps run while wWinMain's message loops are idle, send
// input through the headless desktop and read back what the windows show. The free functions turn
// a window handle into text, a screen position or a pixel count, and ReadBox combines several of
// them into one BoxContents. ProgramTest must queue the steps before it enters wWinMain, because
// that call returns only once the program has ended.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int);

namespace e2e {

using testsupport::TestDesktop;

// Text beyond 511 characters is cut to leave room for the terminator; an empty or failed read
// gives an empty string.
inline std::u16string TextOf(HWND hwnd) {
  WCHAR buffer[512] = {};
  int length = GetWindowTextW(hwnd, buffer, 512);
  return std::u16string(AsUtf16(buffer), length > 0 ? length : 0);
}

// Window class names are case-insensitive, so a to z are raised here and callers can compare with
// u"BUTTON" or u"STATIC".
inline std::u16string ClassOf(HWND hwnd) {
  WCHAR buffer[256] = {};
  int length = GetClassNameW(hwnd, buffer, 256);
  std::u16string name(AsUtf16(buffer), length > 0 ? length : 0);
  for (char16_t& c : name) {
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  }
  return name;
}

// EnumChildWindows visits grandchildren too. The lambda captures nothing, so it converts to a
// plain callback, and the vector's address travels through the LPARAM.
inline std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Visible top-level windows other than `except`.
inline std::vector<HWND> OtherTopLevels(HWND except) {
  std::vector<HWND> found;
  for (const auto& top : TestDesktop::Get()->TopLevels()) {
    if (top.hwnd != except && IsWindowVisible(top.hwnd)) found.push_back(top.hwnd);
  }
  return found;
}

inline POINT CentreOf(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

inline void ClickOn(HWND hwnd) {
  POINT p = CentreOf(hwnd);
  TestDesktop::Get()->Click(p.x, p.y);
}

inline std::string Utf8(const std::u16string& text) {
  return utf::Utf16ToUtf8(text);
}

// Strongly red pixels on screen inside the window: the error icon is a red disc, and nothing
// else in a box is red.
inline int RedPixels(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  cairo_surface_t* shot = TestDesktop::Get()->Snapshot();
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  int stride = cairo_image_surface_get_stride(shot);
  int width = cairo_image_surface_get_width(shot), height = cairo_image_surface_get_height(shot);
  int count = 0;
  // The rectangle is clipped to the snapshot, so a window partly off screen causes no read outside
  // the image.
  for (int y = std::max(0, static_cast<int>(rc.top));
       y < std::min(height, static_cast<int>(rc.bottom)); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = std::max(0, static_cast<int>(rc.left));
         x < std::min(width, static_cast<int>(rc.right)); ++x) {
      uint32_t p = row[x];
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // For example, 0x00C82010 splits into r = 200, g = 32, b = 16 and counts; white fails on
      // green and blue.
      if (r > 180 && g < 90 && b < 90) ++count;
    }
  }
  cairo_surface_destroy(shot);
  return count;
}

// What a message box shows: its text, its buttons, whether it shows an icon.
struct BoxContents {
  std::u16string caption;
  std::u16string text;
  std::vector<std::u16string> buttons;
  bool error_icon = false;
  HWND owner = nullptr;
};

inline BoxContents ReadBox(HWND box) {
  BoxContents contents;
  contents.caption = TextOf(box);
  contents.owner = GetWindow(box, GW_OWNER);
  for (HWND child : Descendants(box)) {
    std::u16string cls = ClassOf(child);
    // An icon is a STATIC control as well; without the style test its text could overwrite the
    // message.
    if (cls == u"STATIC" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
      contents.text = TextOf(child);
    } else if (cls == u"BUTTON") {
      contents.buttons.push_back(TextOf(child));
    }
  }
  contents.error_icon = RedPixels(box) > 100;
  return contents;
}

// Starts the program as its entry point does, with `steps` run one per idle moment of its
// loops; the last step must end the program. Returns wWinMain's result.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = TestDesktop::Get();
    ASSERT_NE(desktop_, nullptr) << "the headless desktop is not running";
    winsys::testing::Reset();
  }

  int RunProgram(std::vector<std::function<void()>> steps) {
    for (auto& step : steps) desktop_->WhenIdle(std::move(step));
    WCHAR no_arguments[1] = {0};
    int result = wWinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWNORMAL);
    // Steps still queued here mean the program ended early and their checks never ran.
    EXPECT_EQ(desktop_->PendingIdleSteps(), 0u) << "the program ended before all steps ran";
    return result;
  }

  HWND FormHandle() const { return Form1 ? Form1->Handle() : nullptr; }
  void CloseForm() { desktop_->RequestClose(FormHandle()); }

  void Screenshot(const std::string& name) {
    std::string path = std::string(ENUMCHECK_SCREENSHOT_DIR) + "/" + name;
    EXPECT_TRUE(desktop_->SaveScreenshot(path)) << path;
  }

  TestDesktop* desktop_ = nullptr;
};

}  // namespace e2e
