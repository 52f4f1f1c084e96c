// The interface between the window system's core and a screen.
//
// The core owns the window tree and draws every window into a backing store per top-level
// window (a cairo image surface the size of its client area). A display shows those stores in
// a frame of its own (headless: drawn by us; X11: by the window manager), and reports input and
// window-manager events back through DisplayEvents. Coordinates are desktop pixels; a surface's
// position is that of its client area's top-left corner.
//
// The program is unaware of the screen's density, so every coordinate and size here is logical
// (96-dpi) pixels. A dense screen shows each logical pixel as DeviceScale() x DeviceScale()
// device pixels: the core's backing stores are that much larger, with cairo's device scale set,
// and the display converts to device pixels where it talks to its server.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winsys::display {

using SurfaceId = uint32_t;  // one per top-level window; never 0

// Called with poll(2)'s revents when a watched descriptor is ready (see Display::WatchFd).
using FdReady = std::function<void(short revents)>;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// What the frame around a top-level's client area looks like and offers.
struct FrameStyle {
  bool caption = true;        // title bar
  bool border = true;         // any border at all
  bool sizeable = false;      // WS_THICKFRAME
  bool close_box = true;      // WS_SYSMENU
  bool close_enabled = true;  // the window menu's close command is enabled
  bool minimize_box = false;  // WS_MINIMIZEBOX
  bool maximize_box = false;  // WS_MAXIMIZEBOX
  bool dialog = false;        // a message box or another owned dialog: no taskbar entry
  bool modal = false;         // blocks its owner while shown
  bool taskbar = true;        // carries a taskbar button
};

// Frame thickness on each side of the client area.
struct FrameExtents {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class ShowState { kHidden, kNormal, kMinimized, kMaximized };

enum class MouseButton { kLeft, kRight, kMiddle };

// Modifier bits carried with input events.
enum Modifiers : uint32_t {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
};

// A 32-bit premultiplied ARGB image (cairo's CAIRO_FORMAT_ARGB32 layout), e.g. a window icon.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // row-major, width * height
};

// How the desktop asks for text to be rendered, where it says so (X11: the Xft resources); each
// hint left empty keeps the drawing layer's own choice.
struct FontRenderingHints {
  enum class HintStyle { kNone, kSlight, kMedium, kFull };
  enum class Subpixel { kNone, kRgb, kBgr, kVrgb, kVbgr };
  std::optional<bool> antialias;
  std::optional<bool> hinting;
  std::optional<HintStyle> hint_style;
  std::optional<Subpixel> subpixel;
};

// Events from the display to the core. Called on the GUI thread, from inside Display::Wait or
// Display::Pump; the core queues input so that it reaches windows through the message queue.
class DisplayEvents {
 public:
  virtual ~DisplayEvents() = default;
  // Pointer position in desktop coordinates.
  virtual void OnPointerMove(SurfaceId surface, int x, int y, uint32_t modifiers) = 0;
  virtual void OnPointerButton(SurfaceId surface, MouseButton button, bool down, int x, int y,
                               uint32_t modifiers) = 0;
  virtual void OnPointerLeave(SurfaceId surface) = 0;
  // A key by Windows virtual-key code; `repeat` for auto-repeat.
  virtual void OnKey(SurfaceId surface, uint32_t virtual_key, bool down, bool repeat,
                     uint32_t modifiers) = 0;
  // Committed text (an input method's result, or the text of a key press). A display delivers a
  // key's text either here or lets TranslateMessage derive it, never both: see
  // Display::DeliversKeyText.
  virtual void OnText(SurfaceId surface, const std::u16string& text) = 0;
  // The client area must be shown again (the display lost its copy).
  virtual void OnExpose(SurfaceId surface, const Rect& area) = 0;
  // The window manager moved or resized the client area, or changed the show state.
  virtual void OnConfigure(SurfaceId surface, const Rect& client, ShowState state) = 0;
  virtual void OnCloseRequest(SurfaceId surface) = 0;
  virtual void OnFocus(SurfaceId surface, bool focused) = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  virtual void SetEventSink(DisplayEvents* sink) = 0;

  // Device pixels per logical pixel, fixed for the display's life.
  virtual int DeviceScale() const { return 1; }

  // The primary screen and its work area, in desktop coordinates.
  virtual Rect PrimaryScreen() const = 0;
  virtual Rect WorkArea() const = 0;
  // The frame that this display puts around a client area of the given style.
  virtual FrameExtents Extents(const FrameStyle& style) const = 0;

  // Top-level surfaces. `owner` is the owner's surface (0 for none).
  virtual SurfaceId CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) = 0;
  virtual void DestroySurface(SurfaceId surface) = 0;
  virtual void SetTitle(SurfaceId surface, const std::u16string& title) = 0;
  virtual void SetIcon(SurfaceId surface, const Image& icon) = 0;
  // What the frame offers changed (so far: whether its close box is enabled).
  virtual void SetFrameStyle(SurfaceId surface, const FrameStyle& style) = 0;
  virtual void SetGeometry(SurfaceId surface, const Rect& client) = 0;
  // Show, hide, minimise, maximise. `activate` false shows without taking the focus.
  virtual void SetShowState(SurfaceId surface, ShowState state, bool activate) = 0;
  virtual void Activate(SurfaceId surface) = 0;
  // The core's backing store for `surface` has changed inside `damage` (client coordinates).
  virtual void Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) = 0;

  // True if key presses' text arrives through OnText (an input method); then TranslateMessage
  // generates no WM_CHAR of its own for them.
  virtual bool DeliversKeyText() const = 0;

  // Clipboard text (the edit control's cut, copy and paste). Reading gives at most `max_length`
  // UTF-16 units, or nothing when no text could be had: an empty clipboard, an owner that
  // offers no text or stops answering. An owner's empty text is a text: an empty one.
  virtual void SetClipboardText(const std::u16string& text) = 0;
  virtual std::optional<std::u16string> ClipboardText(size_t max_length) = 0;

  // The primary selection: the text the user selected last, offered to other programs until one
  // of them selects text of its own, and pasted with the middle button. Read as the clipboard
  // is. A display without one keeps nothing.
  virtual void SetPrimarySelectionText(const std::u16string& text) { (void)text; }
  virtual std::optional<std::u16string> PrimarySelectionText(size_t max_length) {
    (void)max_length;
    return std::nullopt;
  }

  // The desktop's wishes for text rendering, read when the display opens.
  virtual FontRenderingHints FontHints() const { return {}; }

  // Where the focused window's caret is, in `surface`'s client coordinates (an empty rectangle
  // when it has none), so that an input method can show its composition over it.
  virtual void SetCaretRect(SurfaceId surface, const Rect& caret) {
    (void)surface;
    (void)caret;
  }

  // The core has drawn what there was to draw and turns to idle-time work before it sleeps:
  // whatever the display holds back until then (X11: a window's first frame) is shown now.
  virtual void ShowDrawn() {}
  // Delivers pending events without blocking. Returns false if the display is gone for good.
  virtual bool Pump() = 0;
  // Blocks until an event arrives or `timeout_ms` passes (-1: no limit), then delivers events.
  // Never returns early without cause: this is how an idle program sleeps.
  virtual bool Wait(int timeout_ms) = 0;
  // Makes a Wait in progress return (safe from any thread).
  virtual void Wake() = 0;

  // Another descriptor for Wait to sleep on, such as an accessibility bus's connection, so that
  // its traffic is served without a thread or a timer of its own. `ready` runs on the GUI thread
  // from inside Wait when poll(2) reports one of `events` (or an error) on `fd`; watching a
  // descriptor again replaces its watch. False from a display that cannot watch descriptors.
  virtual bool WatchFd(int /*fd*/, short /*events*/, FdReady /*ready*/) { return false; }
  virtual void UnwatchFd(int /*fd*/) {}

  // The address of the accessibility bus that the screen announces (on X, the root window's
  // AT_SPI_BUS property), or empty when it announces none.
  virtual std::string AccessibilityBusAddress() { return {}; }
};

}  // namespace winsys::display
