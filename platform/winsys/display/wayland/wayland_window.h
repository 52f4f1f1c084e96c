// One top level on the compositor: its wl_surface with the xdg-shell roles while it is shown,
// the picture we keep of it (frame and client area), the shared-memory buffers that picture is
// handed over in, and its size and show state as we asked for them and as configures tell.
#pragma once

#include <cairo.h>
#include <wayland-client.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/frame.h"
#include "display/wayland/wayland_connection.h"

namespace winsys::wayland {

using display::DisplayEvents;
using display::FrameExtents;
using display::FrameStyle;
using display::Rect;
using display::ShowState;
using display::SurfaceId;

class TopLevel {
 public:
  TopLevel(Connection& c, SurfaceId id, const FrameStyle& style, const Rect& client,
           TopLevel* owner);
  ~TopLevel();
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  SurfaceId id() const { return id_; }
  wl_surface* surface() const { return surface_; }
  const FrameStyle& style() const { return style_; }
  const Rect& client() const { return client_; }
  bool shown() const { return toplevel_ != nullptr; }

  void SetTitle(const std::u16string& title);
  void SetIcon(const display::Image& icon);
  void SetStyle(const FrameStyle& style);
  void SetGeometry(const Rect& client);
  void SetShowState(ShowState state, DisplayEvents* events);
  void Present(cairo_surface_t* store, const Rect& damage);
  // The output scale changed: the picture is made again at the new one.
  void Rescale(DisplayEvents* events);
  void SetActive(bool active);
  // An input method's composition (UTF-8; empty when none), shown over the client area at
  // `caret` (client coordinates) until it changes: the core has no composition window of its own.
  void SetPreedit(const std::string& text, const Rect& caret);
  // Where the client area lies in the surface: our frame's left and top, if we draw one.
  int ClientLeft() const { return Extents().left; }
  int ClientTop() const { return Extents().top; }

  // A point of the surface (surface coordinates) in desktop coordinates, and whether it lies in
  // the client area.
  void ToDesktop(double sx, double sy, int* x, int* y) const;
  // What our own frame has at a point of the surface; kNone without our frame.
  display::FramePart FramePartAt(double sx, double sy) const;
  // A press on our frame's caption or border: the compositor moves or resizes the window.
  void BeginMove();
  void BeginResize(double sx, double sy);
  void ToggleMaximized();
  void Minimize(DisplayEvents* events);

  // Set by the display: told of configures and close requests.
  DisplayEvents* sink = nullptr;

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0;
    bool busy = false;  // the compositor holds it
    Rect stale;         // what changed in the picture since it was last filled, in pixels
  };

  void Map();
  void Unmap();
  FrameExtents Extents() const;
  Rect Outer() const;  // frame and client area, in surface coordinates
  // Makes the picture again at the current size and scale; the client area is kept where it
  // still fits and repainted by the core.
  void Remake(DisplayEvents* events);
  void PaintFrame();
  // Copies the core's latest store into the picture inside `area` (client coordinates).
  void CopyFromStore(const Rect& area);
  void PaintPreedit();
  void Damage(const Rect& pixels);
  // Hands the picture to the compositor if it changed, unless a frame is still on its way.
  void Commit();
  Buffer* FreeBuffer();
  void DropBuffers();
  void ApplySizeHints();
  void ApplyConfigure(uint32_t serial);
  void Report(DisplayEvents* events);

  static void OnSurfaceConfigure(void* self, xdg_surface*, uint32_t serial);
  static void OnToplevelConfigure(void* self, xdg_toplevel*, int32_t w, int32_t h, wl_array* s);
  static void OnToplevelClose(void* self, xdg_toplevel*);
  static void OnDecorationConfigure(void* self, zxdg_toplevel_decoration_v1*, uint32_t mode);
  static void OnFrameDone(void* self, wl_callback*, uint32_t);
  static void OnBufferRelease(void* self, wl_buffer* buffer);

  Connection& c_;
  SurfaceId id_;
  FrameStyle style_;
  Rect client_;  // desktop coordinates; the position is ours alone, as Wayland has none
  Rect normal_;  // the placement to restore from maximised
  TopLevel* owner_;
  std::u16string title_;
  ShowState state_ = ShowState::kHidden;
  bool want_maximized_ = false;
  bool active_ = false;
  bool own_frame_ = false;          // we draw the frame: the compositor offers none
  bool pending_own_frame_ = false;  // as the compositor's latest decoration configure says
  display::Image icon_;

  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  wl_callback* frame_ = nullptr;  // the frame callback we wait for
  bool configured_ = false;       // the first configure was answered
  int pending_width_ = 0, pending_height_ = 0;
  bool pending_maximized_ = false, pending_activated_ = false;

  int scale_ = 1;
  cairo_surface_t* picture_ = nullptr;  // frame and client area, at scale_
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Rect dirty_;  // what changed since the last commit, in pixels
  cairo_surface_t* store_ = nullptr;  // the core's store as last presented, for what lies under
                                      // the composition
  std::string preedit_;
  Rect preedit_caret_;
  Rect preedit_area_;  // what the composition covers, in client coordinates
};

}  // namespace winsys::wayland
