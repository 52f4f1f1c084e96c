// The test desktop: the headless display seen from above the window system, as a test's user
// of it. Tests inject input (delivered through the message queue exactly as real input is),
// look at what is shown with the windows' handles, and script the program while its own loops
// run.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless/headless_display.h"
#include "winapi.h"

namespace testsupport {

// What the desktop shows of one top-level window.
struct TopLevel {
  HWND hwnd = nullptr;
  winsys::display::SurfaceId surface = 0;
  std::u16string title;
  winsys::display::Rect client;  // desktop coordinates
  winsys::display::Rect frame;   // client plus the frame drawn around it
  winsys::display::ShowState state = winsys::display::ShowState::kHidden;
  winsys::display::FrameStyle style;
  winsys::display::SurfaceId owner = 0;
  bool active = false;
  bool has_icon = false;
  winsys::display::Rect caret;  // as the window system last told the display
};

class TestDesktop {
 public:
  // The process's test desktop, or null when the window system runs on another display than
  // the headless one. Forcing it (WINSYS_DISPLAY=headless) is what tests do.
  static TestDesktop* Get();

  // Input, in desktop coordinates; each call queues events as a real screen would produce them.
  void MoveMouse(int x, int y) { display_->MovePointer(x, y); }
  void MouseButton(winsys::display::MouseButton button, bool down) {
    display_->PressButton(button, down);
  }
  void Click(int x, int y);        // move, left down, left up
  void DoubleClick(int x, int y);  // two clicks within the double-click time
  // Keys and text go to the active window, as the keyboard focus does.
  void Key(uint32_t virtual_key, bool down, uint32_t modifiers = 0);
  void PressKey(uint32_t virtual_key, uint32_t modifiers = 0);  // down, then up
  void TypeText(const std::u16string& text);                    // committed text, as from an IME
  void RequestClose(HWND top_level);                            // the frame's close box
  // The user dragging a top level's frame until its client area is `client` (desktop
  // coordinates).
  void DragFrame(HWND top_level, const winsys::display::Rect& client);
  // Makes the desktop behave like a screen with an input method: DeliversKeyText() answers
  // true, so a key's text comes only through TypeText (the test sends both, as X11 would).
  void SetDeliversKeyText(bool delivers) { display_->SetDeliversKeyText(delivers); }
  // From now on Pump and Wait report the display as gone, as a broken X connection would.
  void LoseDisplay() { display_->LoseDisplay(); }

  // Runs the window system until nothing is left to do (queue empty, nothing to paint), then
  // returns. Only from outside a message loop.
  void RunUntilIdle();
  // Scripting from inside the program's own loops: each step runs once, in order, the next time
  // the GUI thread would otherwise go to sleep (e.g. inside MessageBoxW's modal loop). With steps
  // pending the loop never sleeps; when they run out it sleeps as usual, so a test must end the
  // loop (close the window) in its last step.
  void WhenIdle(std::function<void()> step) { display_->WhenIdle(std::move(step)); }
  size_t PendingIdleSteps() const { return display_->PendingIdleSteps(); }

  // What is shown: top levels as the desktop stacks them, topmost first.
  std::vector<TopLevel> TopLevels() const;
  winsys::display::Rect Screen() const { return display_->PrimaryScreen(); }
  // The composited desktop (frames included), as a new image surface; the caller destroys it.
  cairo_surface_t* Snapshot() const { return display_->Compose(); }
  // Writes Snapshot() as a PNG; false, with a message on stderr, on failure.
  bool SaveScreenshot(const std::string& png_path) const;
  // The clipboard's text; nothing when it is empty.
  std::optional<std::u16string> Clipboard() const { return display_->ClipboardText(SIZE_MAX); }
  void SetClipboard(const std::u16string& text) { display_->SetClipboardText(text); }
  void EmptyClipboard() { display_->EmptyClipboard(); }
  // The primary selection's text (what the user selected last); nothing when there is none.
  std::optional<std::u16string> PrimarySelection() const {
    return display_->PrimarySelectionText(SIZE_MAX);
  }
  void SetPrimarySelection(const std::u16string& text) { display_->SetPrimarySelectionText(text); }
  void ClearPrimarySelection() { display_->ClearPrimarySelection(); }

 private:
  explicit TestDesktop(winsys::headless::HeadlessDisplay* display) : display_(display) {}

  winsys::headless::HeadlessDisplay* display_;
};

}  // namespace testsupport
