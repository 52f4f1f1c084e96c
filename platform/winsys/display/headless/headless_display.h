// The headless display: an in-memory screen for tests, screenshots and machines without X.
//
// Besides being a display, it lets a test desktop above the core act as its user: inject input,
// look at what it shows and script idle moments. All of it in display terms (surfaces,
// desktop coordinates); what a surface means to the window system is the test desktop's to ask.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"

namespace winsys::headless {

// What the display shows of one surface.
struct ShownSurface {
  display::SurfaceId id = 0;
  std::u16string title;
  display::Rect client;  // desktop coordinates
  display::Rect frame;   // client plus the frame we draw around it
  display::ShowState state = display::ShowState::kHidden;
  display::FrameStyle style;
  display::SurfaceId owner = 0;
  bool active = false;
  bool has_icon = false;
  display::Rect caret;  // the focused window's caret as last told (client coordinates)
};

class HeadlessDisplay : public display::Display {
 public:
  // Input as a screen produces it. Each call queues events, delivered from Pump or Wait (or
  // DeliverQueued), so that they reach windows through the queue as real input does. The
  // pointer goes to what lies under it; a key or text goes to the surface the caller names
  // (the one with the keyboard focus, which the window system knows).
  virtual void MovePointer(int x, int y) = 0;
  virtual void PressButton(display::MouseButton button, bool down) = 0;
  virtual void SendKey(display::SurfaceId target, uint32_t virtual_key, bool down,
                       uint32_t modifiers) = 0;
  virtual void SendText(display::SurfaceId target, const std::u16string& text) = 0;
  // As the frame's close box does: nothing when the style has it disabled.
  virtual void RequestClose(display::SurfaceId surface) = 0;
  // Moves or resizes a surface's client area (desktop coordinates) as a user dragging its frame
  // does: the desktop's own change, reported through OnConfigure.
  virtual void DragFrame(display::SurfaceId surface, const display::Rect& client) = 0;
  // Delivers what is queued now, without waiting; events queued meanwhile stay queued.
  virtual void DeliverQueued() = 0;
  virtual bool HasQueued() const = 0;

  // Idle steps: each runs once, in order, from a Wait that would otherwise sleep.
  virtual void WhenIdle(std::function<void()> step) = 0;
  virtual size_t PendingIdleSteps() const = 0;

  // Every surface, topmost first, as stacked by the display.
  virtual std::vector<ShownSurface> Stacking() const = 0;
  // The desktop with every shown surface in its frame, as a new image surface the caller
  // destroys: DeviceScale() device pixels per desktop pixel (WINSYS_SCALE, default 1), with
  // cairo's device scale set to match.
  virtual cairo_surface_t* Compose() const = 0;

  // Act as a screen with an input method: DeliversKeyText() answers true.
  virtual void SetDeliversKeyText(bool delivers) = 0;
  // As another program emptying the clipboard: reading it gives nothing until text is set.
  virtual void EmptyClipboard() = 0;
  // As another program whose selection went away: reading the primary selection gives nothing.
  virtual void ClearPrimarySelection() = 0;
  // From now on Pump and Wait report the display as gone, as a broken X connection would.
  virtual void LoseDisplay() = 0;
};

// Screen size from WINSYS_SCREEN=WIDTHxHEIGHT, default 1280x1024, primary screen at the origin.
std::unique_ptr<display::Display> CreateHeadlessDisplay();

}  // namespace winsys::headless
