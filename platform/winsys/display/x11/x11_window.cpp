#include "display/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace winsys::x11 {
namespace {

unsigned Extent(int length) {
  return static_cast<unsigned>(std::max(1, length));
}

// The store's pixels are 32 bits each, x8r8g8b8 in the host's byte order. Where the server's
// pixels for the visual are laid out the same, they go as they are.
bool StoreLayoutIsServers(Connection& x) {
  const Visual* v = x.visual();
  if (v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(x.dpy(), &count);
  bool same = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == x.depth()) same = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return same;
}

// One 8-bit channel into the bits of `mask`.
unsigned long Channel(uint32_t value, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

// The pixels of `area` of the store, in the server's layout: an image over the store's own
// memory where the layouts agree (then `area` is where the pixels lie in it too), else a
// converted copy of the area alone, at the image's origin, which the image owns.
XImage* StoreImage(Connection& x, bool direct, cairo_surface_t* store, const Rect& area,
                   Rect* in_image) {
  unsigned char* data = cairo_image_surface_get_data(store);
  const int stride = cairo_image_surface_get_stride(store);
  const auto depth = static_cast<unsigned>(x.depth());
  if (direct) {
    *in_image = area;
    XImage* image =
        XCreateImage(x.dpy(), x.visual(), depth, ZPixmap, 0, reinterpret_cast<char*>(data),
                     static_cast<unsigned>(cairo_image_surface_get_width(store)),
                     static_cast<unsigned>(cairo_image_surface_get_height(store)), 32, stride);
    // Xlib reorders the bytes if the server's order differs from the image's.
    if (image) image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return image;
  }
  *in_image = Rect{0, 0, area.Width(), area.Height()};
  XImage* image = XCreateImage(x.dpy(), x.visual(), depth, ZPixmap, 0, nullptr,
                               static_cast<unsigned>(area.Width()),
                               static_cast<unsigned>(area.Height()), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(
      std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(area.Height())));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  const Visual* v = x.visual();
  for (int row = 0; row < area.Height(); ++row) {
    const auto* from =
        reinterpret_cast<const uint32_t*>(data + (area.top + row) * stride) + area.left;
    for (int col = 0; col < area.Width(); ++col) {
      const uint32_t p = from[col];
      XPutPixel(image, col, row,
                Channel((p >> 16) & 0xFF, v->red_mask) | Channel((p >> 8) & 0xFF, v->green_mask) |
                    Channel(p & 0xFF, v->blue_mask));
    }
  }
  return image;
}

}  // namespace

TopLevel::TopLevel(Connection& x, const WindowManager& wm, SurfaceId id, const FrameStyle& style,
                   const Rect& client, Window owner)
    : x_(x), wm_(wm), id_(id), style_(style), client_(client), restore_(client) {
  CreateWindow();
  wm_.Introduce(window_);
  ApplyHints(client_, true);
  wm_.SetOwner(window_, owner, style_);
  wm_.SetStateHints(window_, style_, false);
  gc_ = XCreateGC(x_.dpy(), window_, 0, nullptr);
  direct_layout_ = StoreLayoutIsServers(x_);
  XSetGraphicsExposures(x_.dpy(), gc_, False);
  if (wm_.HasSync()) {
    XSyncValue zero;
    XSyncIntToValue(&zero, 0);
    sync_counter_ = XSyncCreateCounter(x_.dpy(), zero);
    x_.SetCardinals(window_, x_.atom(kNetWmSyncRequestCounter), XA_CARDINAL,
                    {static_cast<long>(sync_counter_)});
  }
}

void TopLevel::CreateWindow() {
  XSetWindowAttributes attrs{};
  // No background and north-west bit gravity: the server never clears what we drew, so
  // nothing flickers between an exposure and our copy from the pixmap.
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.win_gravity = NorthWestGravity;
  attrs.event_mask = kSurfaceEvents;
  Rect device = x_.ToDevice(client_);
  window_ = XCreateWindow(x_.dpy(), x_.root(), device.left, device.top, Extent(device.Width()),
                          Extent(device.Height()), 0, x_.depth(), InputOutput, x_.visual(),
                          CWBackPixmap | CWBitGravity | CWWinGravity | CWEventMask, &attrs);
}

void TopLevel::ReleasePixmap() {
  if (!x_.lost() && pixmap_) XFreePixmap(x_.dpy(), pixmap_);
  pixmap_ = 0;
  pixmap_width_ = pixmap_height_ = 0;
}

void TopLevel::Destroy() {
  ReleaseHeldStore();
  ReleasePixmap();
  if (x_.lost()) return;
  if (gc_) XFreeGC(x_.dpy(), gc_);
  if (sync_counter_) XSyncDestroyCounter(x_.dpy(), sync_counter_);
  if (!destroyed_by_others_) XDestroyWindow(x_.dpy(), window_);
  XFlush(x_.dpy());
}

void TopLevel::FreeAfterLoss() {
  ReleaseHeldStore();
  if (gc_) XFreeGC(x_.dpy(), gc_);
}

void TopLevel::SetTitle(const std::u16string& title) {
  wm_.SetTitle(window_, title);
  // Nobody reads an unshown window's names: they go out with its map.
  if (mapped_) XFlush(x_.dpy());
}

void TopLevel::SetIcon(const display::Image& icon) {
  wm_.SetIcon(window_, icon);
  XFlush(x_.dpy());
}

void TopLevel::SetStyle(const FrameStyle& style) {
  style_ = style;
  ApplyHints(client_, false);
  XFlush(x_.dpy());
}

void TopLevel::ApplyHints(const Rect& client, bool set_position) {
  wm_.ApplyStyleHints(window_, style_, x_.ToDevice(client), set_position);
}

void TopLevel::MoveResize(const Rect& r) {
  Rect d = x_.ToDevice(r);
  XMoveResizeWindow(x_.dpy(), window_, d.left, d.top, Extent(d.Width()), Extent(d.Height()));
}

void TopLevel::SetGeometry(const Rect& client) {
  // A fixed frame's size hints pin its size, so they move with it.
  if (!style_.sizeable) ApplyHints(client, true);
  if (state_ == ShowState::kNormal || state_ == ShowState::kHidden) restore_ = client;
  MoveResize(client);
  client_ = client;
  XFlush(x_.dpy());
}

void TopLevel::Report(const Rect& client, ShowState state, DisplayEvents* sink) {
  if (SameRect(client_, client) && state_ == state) return;
  client_ = client;
  state_ = state;
  if (sink) sink->OnConfigure(id_, client, state);
}

void TopLevel::FillWorkArea(DisplayEvents* sink) {
  restore_ = client_;
  Rect work = x_.InsideLogical(wm_.WorkArea());
  MoveResize(work);
  Report(work, ShowState::kMaximized, sink);
}

void TopLevel::Hide() {
  if (mapped_) XWithdrawWindow(x_.dpy(), window_, x_.screen_number());
  mapped_ = false;
  state_ = ShowState::kHidden;
  XFlush(x_.dpy());
}

void TopLevel::Map(ShowState state, bool activate, DisplayEvents* sink) {
  bool wm = wm_.Running();
  wm_.SetFirstShowHints(window_, state == ShowState::kMinimized, activate);
  wm_.SetStateHints(window_, style_, state == ShowState::kMaximized);
  ApplyHints(client_, true);
  if (wm) (void)wm_.Extents(style_);  // lets the manager's answer arrive before the first map
  if (!wm && state == ShowState::kMinimized) {
    // Nobody to keep an icon: an iconic window without a manager is simply not shown.
    state_ = ShowState::kMinimized;
    XFlush(x_.dpy());
    return;
  }
  if (!wm && state == ShowState::kMaximized) FillWorkArea(sink);
  mapped_ = true;
  focus_on_map_ = !wm && activate;
  if (activate) {
    XMapRaised(x_.dpy(), window_);
  } else {
    XMapWindow(x_.dpy(), window_);
  }
  if (wm) {
    state_ = state;
  } else if (state != ShowState::kMaximized) {
    state_ = ShowState::kNormal;
  }
  XFlush(x_.dpy());
}

void TopLevel::ChangeState(ShowState state, DisplayEvents* sink) {
  bool wm = wm_.Running();
  if (state == ShowState::kMinimized) {
    Minimize(wm, sink);
  } else if (state == ShowState::kMaximized) {
    Maximize(wm, sink);
  } else {
    Restore(wm, sink);
  }
}

void TopLevel::Minimize(bool wm, DisplayEvents* sink) {
  if (wm) {
    XIconifyWindow(x_.dpy(), window_, x_.screen_number());
    return;
  }
  XUnmapWindow(x_.dpy(), window_);
  mapped_ = false;
  Report(client_, ShowState::kMinimized, sink);
}

void TopLevel::Maximize(bool wm, DisplayEvents* sink) {
  if (wm) {
    if (state_ == ShowState::kMinimized) XMapRaised(x_.dpy(), window_);
    wm_.RequestMaximized(window_, true);
  } else if (state_ != ShowState::kMaximized) {
    FillWorkArea(sink);
  }
}

void TopLevel::Restore(bool wm, DisplayEvents* sink) {
  if (wm) {
    if (state_ == ShowState::kMinimized) XMapRaised(x_.dpy(), window_);
    if (state_ == ShowState::kMaximized) wm_.RequestMaximized(window_, false);
  } else if (state_ == ShowState::kMaximized) {
    MoveResize(restore_);
    Report(restore_, ShowState::kNormal, sink);
  }
}

void TopLevel::Activate(Window focused) {
  if (!mapped_) return;
  if (wm_.Running()) {
    wm_.RequestActivation(window_, focused);
  } else {
    XRaiseWindow(x_.dpy(), window_);
    ErrorTrap trap(x_);  // fails harmlessly while the window is still unviewable
    XSetInputFocus(x_.dpy(), window_, RevertToParent, CurrentTime);
    XSync(x_.dpy(), False);
  }
  XFlush(x_.dpy());
}

void TopLevel::Present(cairo_surface_t* store, const Rect& damage) {
  // The store is in device pixels already, and shown as it is.
  int width = cairo_image_surface_get_width(store);
  int height = cairo_image_surface_get_height(store);
  if (width <= 0 || height <= 0) return;
  Rect area = Intersect(x_.ToDevice(damage), Rect{0, 0, width, height});
  if (!first_frame_shown_) {
    // Nothing of the first frame is seen before it is whole, so nothing of it need reach the
    // server before then: the store is kept and put once, when the frame is shown. The map
    // and whatever else the window asks for meanwhile are not held up behind its pixels.
    if (held_store_ != store) {
      ReleaseHeldStore();
      held_store_ = cairo_surface_reference(store);
      held_ = Rect{0, 0, width, height};
    } else if (area.Width() > 0 && area.Height() > 0) {
      Hold(area);
    }
    if (sync_after_paint_ && width == client_.Width() && height == client_.Height()) AnswerSync();
    return;
  }
  PutStore(store, area);
  ShowStored(area);
  if (sync_after_paint_ && width == client_.Width() && height == client_.Height()) AnswerSync();
  XFlush(x_.dpy());
}

void TopLevel::PutStore(cairo_surface_t* store, Rect& area) {
  int width = cairo_image_surface_get_width(store);
  int height = cairo_image_surface_get_height(store);
  if (pixmap_width_ != width || pixmap_height_ != height) {
    ReleasePixmap();
    pixmap_ = XCreatePixmap(x_.dpy(), window_, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), static_cast<unsigned>(x_.depth()));
    pixmap_width_ = width;
    pixmap_height_ = height;
    area = Rect{0, 0, width, height};  // a new pixmap holds nothing yet
  }
  if (area.Width() <= 0 || area.Height() <= 0) return;
  // The pixels go to our pixmap straight from the store, through no intermediate the server
  // would keep: the server holds this window's one pixmap and nothing else.
  cairo_surface_flush(store);
  Rect from;
  if (XImage* image = StoreImage(x_, direct_layout_, store, area, &from)) {
    XPutImage(x_.dpy(), pixmap_, gc_, image, from.left, from.top, area.left, area.top,
              static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
    if (direct_layout_) image->data = nullptr;  // the store's memory, not the image's
    XDestroyImage(image);
  }
}

void TopLevel::ReleaseHeldStore() {
  if (held_store_) cairo_surface_destroy(held_store_);
  held_store_ = nullptr;
  held_ = Rect{};
}

void TopLevel::OnSyncRequest(const XClientMessageEvent& request) {
  if (!sync_counter_) return;
  XSyncIntsToValue(&sync_value_, static_cast<unsigned int>(request.data.l[2]),
                   static_cast<int>(request.data.l[3]));
  sync_requested_ = true;
  sync_after_paint_ = false;
}

void TopLevel::AnswerSync() {
  sync_requested_ = sync_after_paint_ = false;
  XSyncSetCounter(x_.dpy(), sync_counter_, sync_value_);
  XFlush(x_.dpy());
}

void TopLevel::Hold(const Rect& area) {
  held_ = held_.Width() <= 0
              ? area
              : Rect{std::min(held_.left, area.left), std::min(held_.top, area.top),
                     std::max(held_.right, area.right), std::max(held_.bottom, area.bottom)};
}

void TopLevel::ShowFirstFrame() {
  if (first_frame_shown_ || destroyed_by_others_ || !held_store_) return;
  first_frame_shown_ = true;
  cairo_surface_t* store = held_store_;
  held_store_ = nullptr;
  Rect area = held_;
  held_ = Rect{};
  PutStore(store, area);
  cairo_surface_destroy(store);
  ShowStored(Intersect(area, Rect{0, 0, pixmap_width_, pixmap_height_}));
}

void TopLevel::ShowStored(const Rect& area) {
  if (area.Width() <= 0 || area.Height() <= 0) return;
  XCopyArea(x_.dpy(), pixmap_, window_, gc_, area.left, area.top,
            static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), area.left,
            area.top);
}

void TopLevel::NoteExpose(const XExposeEvent& expose) {
  Rect area{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height};
  if (area.Width() <= 0 || area.Height() <= 0) return;
  if (damage_.Width() <= 0) {
    damage_ = area;
    return;
  }
  damage_ = Rect{std::min(damage_.left, area.left), std::min(damage_.top, area.top),
                 std::max(damage_.right, area.right), std::max(damage_.bottom, area.bottom)};
}

void TopLevel::NoteConfigure(const XConfigureEvent& configure) {
  configure_ = configure;
  configure_pending_ = true;
}

void TopLevel::FlushPending(DisplayEvents* sink) {
  // The geometry first: what was exposed is measured against the window's latest size.
  if (configure_pending_) {
    configure_pending_ = false;
    ApplyConfigure(configure_, sink);
  }
  if (damage_.Width() > 0) {
    Rect area = damage_;
    damage_ = Rect{};
    Repair(area, sink);
  }
}

void TopLevel::Repair(const Rect& area, DisplayEvents* sink) {
  // Before the first frame is shown, what is stored is the store kept for it.
  const int stored_width = held_store_ ? cairo_image_surface_get_width(held_store_) : pixmap_width_;
  const int stored_height =
      held_store_ ? cairo_image_surface_get_height(held_store_) : pixmap_height_;
  Rect stored = Intersect(area, Rect{0, 0, stored_width, stored_height});
  bool have_stored = (held_store_ || pixmap_) && stored.Width() > 0 && stored.Height() > 0;
  if (have_stored && !first_frame_shown_) {
    Hold(stored);
  } else if (have_stored) {
    ShowStored(stored);
  }
  // Whatever the pixmap does not cover (nothing presented yet, or the window grew) the core
  // has to paint.
  if (!sink) return;
  if (!have_stored) {
    sink->OnExpose(id_, x_.CoveringLogical(area));
    return;
  }
  if (area.right > stored.right) {
    sink->OnExpose(id_, x_.CoveringLogical(Rect{stored.right, area.top, area.right, area.bottom}));
  }
  if (area.bottom > stored.bottom) {
    sink->OnExpose(id_, x_.CoveringLogical(Rect{area.left, stored.bottom,
                                                std::min(area.right, stored.right), area.bottom}));
  }
}

void TopLevel::ApplyConfigure(const XConfigureEvent& configure, DisplayEvents* sink) {
  int x = configure.x, y = configure.y;
  if (!configure.send_event) {
    // A real event is relative to the parent, which is a frame under a reparenting manager.
    Window child;
    ErrorTrap trap(x_);
    if (!XTranslateCoordinates(x_.dpy(), window_, x_.root(), 0, 0, &x, &y, &child)) return;
  }
  // A size that is no whole number of logical pixels (a manager's own) is rounded up: the store
  // then covers the whole window.
  int left = x_.ToLogical(x), top = x_.ToLogical(y);
  Rect client{left, top, left - x_.ToLogical(-configure.width),
              top - x_.ToLogical(-configure.height)};
  if (state_ == ShowState::kNormal) restore_ = client;
  const bool resized = client.Width() != client_.Width() || client.Height() != client_.Height();
  Report(client, state_, sink);
  if (sync_requested_) {
    // A move needs no new frame; a resize is answered once the core has drawn its new size.
    if (resized) {
      sync_after_paint_ = true;
    } else {
      AnswerSync();
    }
  }
}

void TopLevel::OnMapped() {
  wm_.OnMapped();
  if (!focus_on_map_) return;
  focus_on_map_ = false;
  ErrorTrap trap(x_);
  XSetInputFocus(x_.dpy(), window_, RevertToParent, CurrentTime);
}

void TopLevel::OnShowStateChanged(DisplayEvents* sink) {
  if (!mapped_) return;
  ManagedState managed = wm_.ReadShowState(window_);
  if (managed.state == ShowState::kNormal && !managed.managed && state_ != ShowState::kNormal) {
    return;  // the manager has not taken the window in yet: keep what we asked for
  }
  Report(client_, managed.state, sink);
}

void TopLevel::OnFrameExtentsChanged() {
  wm_.NoteFrameExtents(window_, style_, state_ == ShowState::kNormal);
}

}  // namespace winsys::x11
