// One top-level window on the X server: its X window, the server-side pixmap holding what the
// core last presented, its geometry, and its show state as we asked for it and as the window
// manager reports it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <cairo.h>

#include <string>

#include "display/display.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window_manager.h"

namespace winsys::x11 {

class TopLevel {
 public:
  // Creates the X window with its hints; `owner` is the owner's X window (0 for none).
  TopLevel(Connection& x, const WindowManager& wm, SurfaceId id, const FrameStyle& style,
           const Rect& client, Window owner);
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  // Frees the window and its pixmap on the server; only our own memory once the connection is
  // lost.
  void Destroy();
  // At the end of a lost connection: what Xlib keeps on our side of it.
  void FreeAfterLoss();

  SurfaceId id() const { return id_; }
  Window window() const { return window_; }
  // Another client destroyed our X window (as `xdotool windowclose` does): nothing more is sent
  // for it, and Destroy frees only what is still ours.
  void MarkDestroyedByOthers() { destroyed_by_others_ = true; }
  bool destroyed_by_others() const { return destroyed_by_others_; }

  void SetTitle(const std::u16string& title);
  void SetIcon(const display::Image& icon);
  // What the frame offers changed: the manager hears it through the style's hints.
  void SetStyle(const FrameStyle& style);
  const FrameStyle& style() const { return style_; }
  void SetGeometry(const Rect& client);
  void Hide();
  // The first showing after creation or hiding.
  void Map(ShowState state, bool activate, DisplayEvents* sink);
  // A shown window's new state.
  void ChangeState(ShowState state, DisplayEvents* sink);
  bool mapped() const { return mapped_; }
  // `focused` is the X window that has the focus now (0 for none).
  void Activate(Window focused);
  void Present(cairo_surface_t* store, const Rect& damage);
  // A window's first frame is shown whole: until the loop is about to sleep, what the core
  // presents (the form before its children, which may still be opening their fonts) and what
  // exposures would repair from it go to the pixmap only. Then this shows it; later frames
  // are shown as they come.
  void ShowFirstFrame();

  // Events about this window. Exposures and configures are only noted: a storm of them comes to
  // one damage area and the last geometry, which FlushPending repairs and reports.
  void NoteExpose(const XExposeEvent& expose);
  void NoteConfigure(const XConfigureEvent& configure);
  bool HasPending() const { return configure_pending_ || damage_.Width() > 0; }
  void FlushPending(DisplayEvents* sink);
  void OnMapped();
  // The manager asks to hear, through our counter, when the frame for its next configure is
  // drawn (_NET_WM_SYNC_REQUEST): at once for a move, after the painted Present for a resize.
  void OnSyncRequest(const XClientMessageEvent& request);
  void OnShowStateChanged(DisplayEvents* sink);
  void OnFrameExtentsChanged();

 private:
  void CreateWindow();
  void ReleasePixmap();
  void ReleaseHeldStore();
  // `area` of the store into the pixmap, made anew (and `area` grown to all of it) when the
  // store's size changed.
  void PutStore(cairo_surface_t* store, Rect& area);
  // `area` of the pixmap copied into the window (nothing for an empty area).
  void ShowStored(const Rect& area);
  // The manager's hints for a logical client area.
  void ApplyHints(const Rect& client, bool set_position);
  void MoveResize(const Rect& r);
  void Report(const Rect& client, ShowState state, DisplayEvents* sink);
  void Repair(const Rect& area, DisplayEvents* sink);
  void Hold(const Rect& area);
  void ApplyConfigure(const XConfigureEvent& configure, DisplayEvents* sink);
  // Without a window manager maximising is ours: fill the work area, remember the placement.
  void FillWorkArea(DisplayEvents* sink);
  void Minimize(bool wm, DisplayEvents* sink);
  void Maximize(bool wm, DisplayEvents* sink);
  void Restore(bool wm, DisplayEvents* sink);
  void AnswerSync();

  Connection& x_;
  const WindowManager& wm_;
  SurfaceId id_;
  FrameStyle style_;
  Window window_ = 0;
  Rect client_;   // logical desktop coordinates, as last known
  Rect restore_;  // the normal placement, for maximising without a window manager
  ShowState state_ = ShowState::kHidden;
  bool mapped_ = false;        // we asked for it to be shown
  bool focus_on_map_ = false;  // no window manager: take the focus ourselves once mapped
  Pixmap pixmap_ = 0;          // what the core presented last
  int pixmap_width_ = 0, pixmap_height_ = 0;
  GC gc_ = nullptr;
  bool direct_layout_ = false;  // the store's pixels are the server's as they are
  Rect damage_;  // exposed since the last flush (device pixels of the client), empty for none
  bool first_frame_shown_ = false;
  bool destroyed_by_others_ = false;
  // The first frame until it is shown: the core's store (a reference of ours) and what of it
  // was drawn; neither is on the server yet.
  cairo_surface_t* held_store_ = nullptr;
  Rect held_;
  bool configure_pending_ = false;
  XConfigureEvent configure_{};    // the latest not yet reported
  XSyncCounter sync_counter_ = 0;  // none without the extension
  XSyncValue sync_value_{};        // asked for by the manager, not yet answered
  bool sync_requested_ = false;
  bool sync_after_paint_ = false;  // the configure came and resized: the next frame answers
};

}  // namespace winsys::x11
