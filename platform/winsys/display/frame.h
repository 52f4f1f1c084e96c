// The frame that a display draws itself around a top level's client area (headless: always; a
// display without a window manager's decorations: the same), so that every such display shows
// and hit-tests the same caption, borders and boxes.
#pragma once

#include <cairo.h>

#include <string>

#include "display/display.h"

namespace winsys::display {

// What a point on the frame would do if pressed.
enum class FramePart { kNone, kCaption, kBorder, kClose, kMaximize, kMinimize };

// One top level's frame: its geometry, its parts and its painting, all in desktop coordinates.
class Frame {
 public:
  // The thickness of the frame a client area of `style` gets.
  static FrameExtents ExtentsOf(const FrameStyle& style);

  Frame(const FrameStyle& style, const Rect& client) : style_(style), client_(client) {}

  // The client area plus the frame around it.
  Rect Outer() const;
  // kNone inside the client area and outside the frame.
  FramePart PartAt(int x, int y) const;
  // Borders and caption (title, icon, boxes); the client area is left to the caller.
  void Paint(cairo_t* cr, const std::u16string& title, const Image& icon, bool active) const;

 private:
  Rect CaptionBand() const;
  Rect Box(int index) const;
  void PaintCaption(cairo_t* cr, const std::u16string& title, const Image& icon, bool active) const;

  FrameStyle style_;
  Rect client_;
};

}  // namespace winsys::display
