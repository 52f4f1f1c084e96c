// The test desktop over the headless display: handles from the core's test access, the rest
// from the display.
#include "test_desktop.h"

#include <errno.h>  // program_invocation_short_name

#include <cstdio>

#include "core/display_access.h"

namespace testsupport {
namespace {

// Looked up anew by each Key and TypeText call, so an event goes to the window active when it is
// queued, not when it is delivered.
winsys::display::SurfaceId KeyTarget() {
  return winsys::core::SurfaceOfWindow(GetActiveWindow());
}

}  // namespace

TestDesktop* TestDesktop::Get() {
  // The display lives as long as the process; the desktop that drives it too.
  static TestDesktop* desktop = [] {
    // The cast gives null for any other kind of display. The static keeps the first answer, null
    // included, so the display must be settled before the first call.
    auto* headless =
        dynamic_cast<winsys::headless::HeadlessDisplay*>(&winsys::core::CurrentDisplay());
    return headless ? new TestDesktop(headless) : nullptr;
  }();
  return desktop;
}

void TestDesktop::Click(int x, int y) {
  // The button calls carry no position, so the pointer has to be there first.
  MoveMouse(x, y);
  MouseButton(winsys::display::MouseButton::kLeft, true);
  MouseButton(winsys::display::MouseButton::kLeft, false);
}

void TestDesktop::DoubleClick(int x, int y) {
  Click(x, y);
  Click(x, y);
}

void TestDesktop::Key(uint32_t virtual_key, bool down, uint32_t modifiers) {
  display_->SendKey(KeyTarget(), virtual_key, down, modifiers);
}

void TestDesktop::PressKey(uint32_t virtual_key, uint32_t modifiers) {
  Key(virtual_key, true, modifiers);
  Key(virtual_key, false, modifiers);
}

void TestDesktop::TypeText(const std::u16string& text) {
  display_->SendText(KeyTarget(), text);
}

void TestDesktop::RequestClose(HWND top_level) {
  display_->RequestClose(winsys::core::SurfaceOfWindow(top_level));
}

void TestDesktop::DragFrame(HWND top_level, const winsys::display::Rect& client) {
  display_->DragFrame(winsys::core::SurfaceOfWindow(top_level), client);
}

// Each pass hands over queued input and takes at most one message, so what a handler causes is
// seen on the next pass. It returns when no message is waiting and the display has nothing queued
// either, or at a quit.
void TestDesktop::RunUntilIdle() {
  for (;;) {
    display_->DeliverQueued();
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PM_REMOVE has already taken the quit off the queue; looping on after posting it again
      // would fetch it forever.
      if (msg.message == WM_QUIT) {
        // Leave the quit for the program's own loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    if (!display_->HasQueued()) return;
  }
}

std::vector<TopLevel> TestDesktop::TopLevels() const {
  std::vector<TopLevel> out;
  for (const winsys::headless::ShownSurface& s : display_->Stacking()) {
    // Surfaces that belong to no window are left out; the rest keep the order of Stacking.
    HWND hwnd = winsys::core::WindowFromSurface(s.id);
    if (!hwnd) continue;
    out.push_back(TopLevel{hwnd, s.id, s.title, s.client, s.frame, s.state, s.style, s.owner,
                           s.active, s.has_icon, s.caret});
  }
  return out;
}

bool TestDesktop::SaveScreenshot(const std::string& png_path) const {
  cairo_surface_t* shot = Snapshot();
  cairo_status_t status = cairo_surface_write_to_png(shot, png_path.c_str());
  // Released before the status is looked at, so both returns leave nothing behind.
  cairo_surface_destroy(shot);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program_invocation_short_name,
                 png_path.c_str(), cairo_status_to_string(status));
    return false;
  }
  return true;
}

}  // namespace testsupport
