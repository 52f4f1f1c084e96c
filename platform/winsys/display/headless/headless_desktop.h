// The headless desktop: an in-memory screen for tests, screenshots and machines without X.
//
// Tests reach it through Get() to inject input (delivered through the message queue exactly as
// real input is), to look at what is shown, and to script the program while its own loops run.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "winapi.h"

namespace winsys::headless {

// What the desktop shows of one top-level window.
struct TopLevel {
  HWND hwnd = nullptr;
  display::SurfaceId surface = 0;
  std::u16string title;
  display::Rect client;  // desktop coordinates
  display::Rect frame;   // client plus the frame we draw around it
  display::ShowState state = display::ShowState::kHidden;
  display::FrameStyle style;
  display::SurfaceId owner = 0;
  bool active = false;
  bool has_icon = false;
};

class HeadlessDesktop {
 public:
  // The process's headless desktop, or null when the window system runs on another display.
  // Forcing the headless display (WINSYS_DISPLAY=headless) is what tests do.
  static HeadlessDesktop* Get();

  // Input, in desktop coordinates; each call queues events as a real screen would produce them.
  virtual void MoveMouse(int x, int y) = 0;
  virtual void MouseButton(display::MouseButton button, bool down) = 0;
  virtual void Click(int x, int y) = 0;        // move, left down, left up
  virtual void DoubleClick(int x, int y) = 0;  // two clicks within the double-click time
  virtual void Key(uint32_t virtual_key, bool down, uint32_t modifiers = 0) = 0;
  virtual void PressKey(uint32_t virtual_key, uint32_t modifiers = 0) = 0;  // down, then up
  virtual void TypeText(const std::u16string& text) = 0;  // committed text, as from an IME
  virtual void RequestClose(HWND top_level) = 0;          // the frame's close box
  // Makes the desktop behave like a screen with an input method: DeliversKeyText() answers
  // true, so a key's text comes only through TypeText (the test sends both, as X11 would).
  virtual void SetDeliversKeyText(bool delivers) = 0;
  // From now on Pump and Wait report the display as gone, as a broken X connection would.
  virtual void LoseDisplay() = 0;

  // Runs the window system until nothing is left to do (queue empty, nothing to paint), then
  // returns. Only from outside a message loop.
  virtual void RunUntilIdle() = 0;
  // Scripting from inside the program's own loops: each step runs once, in order, the next time
  // the GUI thread would otherwise go to sleep (e.g. inside MessageBoxW's modal loop). With steps
  // pending the loop never sleeps; when they run out it sleeps as usual, so a test must end the
  // loop (close the window) in its last step.
  virtual void WhenIdle(std::function<void()> step) = 0;
  virtual size_t PendingIdleSteps() const = 0;

  // What is shown. Top levels in z-order, topmost first.
  virtual std::vector<TopLevel> TopLevels() const = 0;
  virtual display::Rect Screen() const = 0;
  // The composited desktop (frames included), as a new image surface; the caller destroys it.
  virtual cairo_surface_t* Snapshot() const = 0;
  // Writes Snapshot() as a PNG; false with errno-style message on failure.
  virtual bool SaveScreenshot(const std::string& png_path) const = 0;
  virtual std::u16string Clipboard() const = 0;

 protected:
  virtual ~HeadlessDesktop() = default;
};

}  // namespace winsys::headless
