// A clean window system per test, a recording window class and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing.h"
#include "test_desktop.h"
#include "winapi.h"

namespace core_test {

// Gives each test a freshly reset window system and two window classes whose procedure logs each
// message before default handling. Tests create windows with TopLevel and Child, act through
// desktop_, and then query the log with Received or Sequence. The log is one list shared by all
// recording windows, so tests clear it to drop the messages of creation.
struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
};

// Every message the recording class's windows receive, in order.
inline std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Logged before the default handling, so messages sent from within it come later in the list. An
  // lparam that is a pointer is kept only as a number and may be stale afterwards.
  Log().push_back(Logged{hwnd, msg, wparam, lparam});
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

inline LPCWSTR const kRecording = AsWide(u"CoreTestRecording");
inline LPCWSTR const kRecordingDbl = AsWide(u"CoreTestRecordingDbl");

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsys::testing::Reset();
    Log().clear();
    // The classes are registered again after each reset; registering a name that still exists
    // would fail the check in RegisterRecording.
    RegisterRecording(kRecording, 0);
    RegisterRecording(kRecordingDbl, CS_DBLCLKS);
    desktop_ = testsupport::TestDesktop::Get();
    ASSERT_NE(desktop_, nullptr);
  }
  void TearDown() override {
    desktop_->SetDeliversKeyText(false);
    winsys::testing::Reset();
  }

  static void RegisterRecording(LPCWSTR name, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    // A system colour used as a class brush is passed as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }

  // A shown, active top level whose client area is at (x, y) with the given size.
  HWND TopLevel(int x, int y, int cx, int cy, LPCWSTR cls = kRecording,
                DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr) {
    RECT r{x, y, x + cx, y + cy};
    // Grows the wanted client rectangle by the frame, so the client area, not the outer edge,
    // lands at (x, y).
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND h = CreateWindowExW(0, cls, AsWide(u"Top"), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    ShowWindow(h, SW_SHOW);
    return h;
  }
  HWND Child(HWND parent, int x, int y, int cx, int cy, LPCWSTR cls = kRecording,
             DWORD style = WS_CHILD | WS_VISIBLE, int id = 0) {
    // For a child window the menu parameter carries the control id.
    HWND h = CreateWindowExW(0, cls, nullptr, style, x, y, cx, cy, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }

  // Messages of one kind that `hwnd` received since the log was last cleared.
  static std::vector<Logged> Received(HWND hwnd, UINT msg) {
    // Returns copies, so the result stays valid when the log is cleared or grows.
    std::vector<Logged> out;
    for (const Logged& l : Log()) {
      if (l.hwnd == hwnd && l.msg == msg) out.push_back(l);
    }
    return out;
  }
  static std::vector<UINT> Sequence(HWND hwnd) {
    std::vector<UINT> out;
    for (const Logged& l : Log()) {
      if (l.hwnd == hwnd) out.push_back(l.msg);
    }
    return out;
  }

  testsupport::TestDesktop* desktop_ = nullptr;
};

}  // namespace core_test
