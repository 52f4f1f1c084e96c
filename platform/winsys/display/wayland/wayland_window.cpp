/*
 * Draws a window into picture_, an image of frame and client area in pixels, and passes it to the
 * compositor in shared-memory buffers. The core's drawing comes through Present; the frame and the
 * composition are painted around and over it. Changes are noted with Damage and sent by Commit,
 * which holds back until the first configure, while a frame callback is pending and when no buffer
 * is free; the matching events call it again. The compositor's sizes and states wait in the
 * pending_ fields until ApplyConfigure puts them into effect. The picture outlives Unmap, so Map
 * can show the window anew.
 */
#include "display/wayland/wayland_window.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pango/pangocairo.h>

#include "look/look.h"
#include "utf.h"

namespace winsys::wayland {
namespace {

bool Empty(const Rect& r) {
  return r.Width() <= 0 || r.Height() <= 0;
}

// An empty rectangle adds nothing; without the two tests a cleared {0, 0, 0, 0} would stretch the
// union to the origin.
Rect Union(const Rect& a, const Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

Rect Clamp(const Rect& r, int width, int height) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
          std::min(r.bottom, height)};
}

// The compositor keeps at most one buffer while we fill another; a third covers a release that
// comes late.
constexpr size_t kMaxBuffers = 3;

}  // namespace

TopLevel::TopLevel(Connection& c, SurfaceId id, const FrameStyle& style, const Rect& client,
                   TopLevel* owner)
    : c_(c), id_(id), style_(style), client_(client), normal_(client), owner_(owner) {
  scale_ = c_.scale;
  // Until the compositor answers, what we ask for: its frame where it offers one.
  own_frame_ = pending_own_frame_ = c_.own_frame || !c_.decorations || !style_.caption;
  // Needs scale_ and own_frame_ set, as both decide the picture's size. From here on there is a
  // picture, even while the window is hidden.
  Remake(nullptr);
}

TopLevel::~TopLevel() {
  Unmap();
  DropBuffers();
  if (picture_) cairo_surface_destroy(picture_);
  if (store_) cairo_surface_destroy(store_);
}

// Default extents stand for the compositor's frame, which lies outside our surface.
FrameExtents TopLevel::Extents() const {
  return own_frame_ ? display::Frame::ExtentsOf(style_) : FrameExtents{};
}

// In logical units from the surface's corner, not on the desktop; the picture's pixels are this
// times scale_.
Rect TopLevel::Outer() const {
  FrameExtents e = Extents();
  return {0, 0, client_.Width() + e.left + e.right, client_.Height() + e.top + e.bottom};
}

void TopLevel::Map() {
  static const xdg_surface_listener surface_listener = {OnSurfaceConfigure};
  static const xdg_toplevel_listener toplevel_listener = {OnToplevelConfigure, OnToplevelClose};
  static const zxdg_toplevel_decoration_v1_listener decoration_listener = {OnDecorationConfigure};
  surface_ = wl_compositor_create_surface(c_.compositor);
  wl_surface_set_user_data(surface_, this);
  xdg_surface_ = xdg_wm_base_get_xdg_surface(c_.wm_base, surface_);
  xdg_surface_add_listener(xdg_surface_, &surface_listener, this);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &toplevel_listener, this);
  xdg_toplevel_set_title(toplevel_, utf::Utf16ToUtf8(title_).c_str());
  xdg_toplevel_set_app_id(toplevel_, program_invocation_short_name);
  // The owner's window stays below its dialogs, and the compositor keeps them together.
  if (owner_ && owner_->toplevel_) xdg_toplevel_set_parent(toplevel_, owner_->toplevel_);
  if (c_.decorations && style_.caption) {
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(c_.decorations, toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &decoration_listener, this);
    zxdg_toplevel_decoration_v1_set_mode(
        decoration_, c_.own_frame ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                  : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  // Asked before the first commit, so that the first configure can already carry the maximised
  // size.
  if (want_maximized_) xdg_toplevel_set_maximized(toplevel_);
  ApplySizeHints();
  // What an earlier mapping was told no longer holds: Commit has to wait for this surface's own
  // configure.
  configured_ = false;
  pending_width_ = pending_height_ = 0;
  pending_maximized_ = pending_activated_ = false;
  state_ = want_maximized_ ? ShowState::kMaximized : ShowState::kNormal;
  // Nothing is shown before the compositor's first configure is answered.
  wl_surface_commit(surface_);
  Damage(Outer());
}

void TopLevel::Unmap() {
  // A callback left in frame_ would keep Commit waiting after the next Map, and could still call
  // into a window that is gone.
  if (frame_) wl_callback_destroy(frame_);
  frame_ = nullptr;
  // Taken down in the reverse of the order Map made them, as xdg-shell wants role objects gone
  // before what they rest on.
  if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_) xdg_surface_destroy(xdg_surface_);
  if (surface_) wl_surface_destroy(surface_);
  decoration_ = nullptr;
  toplevel_ = nullptr;
  xdg_surface_ = nullptr;
  surface_ = nullptr;
  configured_ = false;
  // Buffers the compositor held go with the surface; they are made again when shown.
  DropBuffers();
}

void TopLevel::DropBuffers() {
  for (auto& b : buffers_) {
    wl_buffer_destroy(b->buffer);
    munmap(b->data, b->size);
  }
  buffers_.clear();
}

// Builds a new picture in layers: background, old client pixels, frame, composition. Callers
// change client_, scale_ or own_frame_ first. With `events` the core is asked to redraw the whole
// client area; with null no redraw is asked for here.
void TopLevel::Remake(DisplayEvents* events) {
  Rect outer = Outer();
  // A client area of 300 x 200 without our frame at scale 2 gives 600 x 400 pixels. An empty one
  // still gives 1 x 1, since a shared-memory buffer cannot be empty.
  int width = std::max(1, outer.Width() * scale_), height = std::max(1, outer.Height() * scale_);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_rgb(cr, look::kFrameEmptyClient.r / 255.0, look::kFrameEmptyClient.g / 255.0,
                       look::kFrameEmptyClient.b / 255.0);
  cairo_paint(cr);
  if (picture_) {
    // What the core drew stays where it still fits, until the core draws it again.
    FrameExtents e = Extents();
    cairo_scale(cr, scale_, scale_);
    cairo_rectangle(cr, e.left, e.top, client_.Width(), client_.Height());
    cairo_clip(cr);
    if (cairo_image_surface_get_width(picture_) % scale_ == 0) {
      cairo_set_source_surface(cr, picture_, 0, 0);
      cairo_pattern_t* p = cairo_get_source(cr);
      cairo_matrix_t m;
      // Cancels the context's scale: at scale 2, user point 10 lands on device pixel 20 and reads
      // pixel 20 of the old picture, so nothing is resampled.
      cairo_matrix_init_scale(&m, scale_, scale_);
      cairo_pattern_set_matrix(p, &m);
      cairo_paint(cr);
    }
    cairo_surface_destroy(picture_);
  }
  cairo_destroy(cr);
  picture_ = picture;
  PaintFrame();
  PaintPreedit();
  // The old damage was measured in the old picture; the whole of the new one takes its place.
  dirty_ = {};
  Damage({0, 0, width, height});
  if (events) events->OnExpose(id_, {0, 0, client_.Width(), client_.Height()});
}

void TopLevel::PaintFrame() {
  if (!own_frame_ || !picture_) return;
  FrameExtents e = Extents();
  Rect local{e.left, e.top, e.left + client_.Width(), e.top + client_.Height()};
  cairo_t* cr = cairo_create(picture_);
  cairo_scale(cr, scale_, scale_);
  // The painter fills its whole rectangle; the client area is the core's.
  Rect outer_local = Outer();
  // Under the even-odd rule, one rectangle inside the other leaves only the ring between them open
  // to paint.
  cairo_rectangle(cr, 0, 0, outer_local.Width(), outer_local.Height());
  cairo_rectangle(cr, local.left, local.top, local.Width(), local.Height());
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  display::Frame(style_, local).Paint(cr, title_, icon_, active_);
  cairo_destroy(cr);
  Rect outer = Outer();
  Damage({0, 0, outer.Width() * scale_, outer.Height() * scale_});
}

// Keeps two accounts, both in pixels: dirty_ is what has not been committed yet, `stale` what each
// buffer lacks against the picture. If one area went out with the last commit and another changes
// now, a buffer that sat out that commit has both in `stale`, while dirty_ holds the new one
// alone.
void TopLevel::Damage(const Rect& pixels) {
  dirty_ = Union(dirty_, pixels);
  for (auto& b : buffers_) b->stale = Union(b->stale, pixels);
}

// Finds or makes a buffer of the picture's size. Idle ones of another size are dropped; busy ones
// are still the compositor's and count towards kMaxBuffers until released. Null means that none is
// free or that making one failed.
TopLevel::Buffer* TopLevel::FreeBuffer() {
  int width = cairo_image_surface_get_width(picture_);
  int height = cairo_image_surface_get_height(picture_);
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    Buffer& b = **it;
    if (!b.busy && (b.width != width || b.height != height)) {
      wl_buffer_destroy(b.buffer);
      munmap(b.data, b.size);
      it = buffers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& b : buffers_) {
    if (!b->busy && b->width == width && b->height == height) return b.get();
  }
  if (buffers_.size() >= kMaxBuffers) return nullptr;
  static const wl_buffer_listener listener = {OnBufferRelease};
  auto b = std::make_unique<Buffer>();
  b->width = width;
  b->height = height;
  b->size = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
  int fd = memfd_create("winsys-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
    close(fd);
    return nullptr;
  }
  b->data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (b->data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(c_.shm, fd, static_cast<int32_t>(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory alive and our mapping outlasts the descriptor, so both can
  // go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &listener, this);
  // A new buffer holds none of the picture, so its first copy takes all of it.
  b->stale = {0, 0, width, height};
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
}

void TopLevel::Commit() {
  // While a frame callback is pending the damage gathers in dirty_ and OnFrameDone comes back for
  // it, so many changes between two frames make one commit.
  if (!toplevel_ || !configured_ || frame_ || Empty(dirty_)) return;
  Buffer* b = FreeBuffer();
  if (!b) return;  // a release will bring us back
  cairo_surface_flush(picture_);
  const unsigned char* src = cairo_image_surface_get_data(picture_);
  int stride = cairo_image_surface_get_stride(picture_);
  Rect stale = Clamp(b->stale, b->width, b->height);
  auto* dst = static_cast<unsigned char*>(b->data);
  for (int y = stale.top; y < stale.bottom; ++y) {
    size_t row = static_cast<size_t>(y);
    // The buffer's rows are packed at four bytes a pixel, while cairo chooses its own stride, so
    // the two sides step separately.
    std::memcpy(dst + row * static_cast<size_t>(b->width) * 4 + static_cast<size_t>(stale.left) * 4,
                src + row * static_cast<size_t>(stride) + static_cast<size_t>(stale.left) * 4,
                static_cast<size_t>(stale.Width()) * 4);
  }
  b->stale = {};
  Rect outer = Outer();
  xdg_surface_set_window_geometry(xdg_surface_, 0, 0, outer.Width(), outer.Height());
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, b->buffer, 0, 0);
  Rect d = Clamp(dirty_, b->width, b->height);
  wl_surface_damage_buffer(surface_, d.left, d.top, d.Width(), d.Height());
  static const wl_callback_listener frame_listener = {OnFrameDone};
  // Nothing more is drawn until the compositor has shown this.
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &frame_listener, this);
  wl_surface_commit(surface_);
  // Until OnBufferRelease the compositor may read this memory, so FreeBuffer must not hand it out.
  b->busy = true;
  dirty_ = {};
}

void TopLevel::OnFrameDone(void* self, wl_callback* callback, uint32_t) {
  auto* me = static_cast<TopLevel*>(self);
  wl_callback_destroy(callback);
  // Cleared before Commit, which would otherwise return at once.
  if (me->frame_ == callback) me->frame_ = nullptr;
  me->Commit();
}

void TopLevel::OnBufferRelease(void* self, wl_buffer* buffer) {
  auto* me = static_cast<TopLevel*>(self);
  for (auto& b : me->buffers_) {
    if (b->buffer == buffer) b->busy = false;
  }
  me->Commit();
}

void TopLevel::ApplySizeHints() {
  if (!toplevel_) return;
  Rect outer = Outer();
  if (style_.sizeable) {
    xdg_toplevel_set_min_size(toplevel_, 1, 1);
    // Zero means no limit, and lifts one set while the style was fixed.
    xdg_toplevel_set_max_size(toplevel_, 0, 0);
  } else {
    // A fixed frame: the compositor may not offer another size (and floats the window).
    xdg_toplevel_set_min_size(toplevel_, outer.Width(), outer.Height());
    xdg_toplevel_set_max_size(toplevel_, outer.Width(), outer.Height());
  }
}

void TopLevel::SetTitle(const std::u16string& title) {
  title_ = title;
  if (toplevel_) xdg_toplevel_set_title(toplevel_, utf::Utf16ToUtf8(title_).c_str());
  PaintFrame();
  Commit();
}

void TopLevel::SetIcon(const display::Image& icon) {
  // Wayland has no window icons (the compositor takes them from the application id); our own
  // frame shows it.
  icon_ = icon;
  PaintFrame();
  Commit();
}

void TopLevel::SetStyle(const FrameStyle& style) {
  style_ = style;
  ApplySizeHints();
  PaintFrame();
  Commit();
}

void TopLevel::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  PaintFrame();
  Commit();
}

// A Wayland client cannot place its top levels: the position is kept for desktop coordinates, and
// a mere move sends nothing. normal_ is left alone while maximised, so that it holds the rectangle
// to go back to.
void TopLevel::SetGeometry(const Rect& client) {
  bool resized = client.Width() != client_.Width() || client.Height() != client_.Height();
  client_ = client;
  if (state_ != ShowState::kMaximized) normal_ = client;
  if (!resized) return;
  Remake(nullptr);
  ApplySizeHints();
  Commit();
}

// Hiding takes effect here. On a mapped window, normal and maximised are only requests, and state_
// follows when ApplyConfigure hears the answer. want_maximized_ is set before Map, which reads it.
void TopLevel::SetShowState(ShowState state, DisplayEvents* events) {
  switch (state) {
    case ShowState::kHidden:
      Unmap();
      state_ = ShowState::kHidden;
      if (active_) {
        SetActive(false);
        if (events) events->OnFocus(id_, false);
      }
      return;
    case ShowState::kNormal:
      want_maximized_ = false;
      if (!toplevel_) {
        Map();
      } else if (state_ == ShowState::kMaximized) {
        xdg_toplevel_unset_maximized(toplevel_);
      }
      return;
    case ShowState::kMaximized:
      want_maximized_ = true;
      if (!toplevel_) {
        Map();
      } else {
        xdg_toplevel_set_maximized(toplevel_);
      }
      return;
    case ShowState::kMinimized:
      if (!toplevel_) Map();
      Minimize(events);
      return;
  }
}

void TopLevel::Minimize(DisplayEvents* events) {
  if (!toplevel_) return;
  xdg_toplevel_set_minimized(toplevel_);
  // The compositor says nothing of minimised windows: we tell the core ourselves, and take the
  // next activation for the window's return.
  state_ = ShowState::kMinimized;
  Report(events);
}

void TopLevel::ToggleMaximized() {
  if (!toplevel_) return;
  if (state_ == ShowState::kMaximized) {
    xdg_toplevel_unset_maximized(toplevel_);
  } else {
    xdg_toplevel_set_maximized(toplevel_);
  }
}

void TopLevel::Present(cairo_surface_t* store, const Rect& damage) {
  // The store is held by reference, because SetPreedit copies from it again after this call has
  // returned.
  if (store != store_) {
    cairo_surface_reference(store);
    if (store_) cairo_surface_destroy(store_);
    store_ = store;
  }
  Rect area = Clamp(damage, client_.Width(), client_.Height());
  if (Empty(area)) return;
  CopyFromStore(area);
  // The composition stays on top of whatever the core draws beneath it.
  if (!Empty(Intersect(area, preedit_area_))) PaintPreedit();
  Commit();
}

void TopLevel::CopyFromStore(const Rect& damage) {
  Rect area = Clamp(damage, client_.Width(), client_.Height());
  if (!store_ || Empty(area)) return;
  FrameExtents e = Extents();
  cairo_t* cr = cairo_create(picture_);
  cairo_scale(cr, scale_, scale_);
  cairo_rectangle(cr, e.left + area.left, e.top + area.top, area.Width(), area.Height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The store begins at the client area's corner, so it is shifted by the frame. The SOURCE
  // operator replaces what was there, alpha included, instead of blending.
  cairo_set_source_surface(cr, store_, e.left, e.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  Damage({(e.left + area.left) * scale_, (e.top + area.top) * scale_,
          (e.left + area.right) * scale_, (e.top + area.bottom) * scale_});
}

void TopLevel::SetPreedit(const std::string& text, const Rect& caret) {
  // The caret's right edge is left out because painting does not use it, and without text the
  // caret does not matter at all.
  if (text == preedit_ &&
      (text.empty() || (caret.left == preedit_caret_.left && caret.top == preedit_caret_.top &&
                        caret.bottom == preedit_caret_.bottom))) {
    return;
  }
  Rect old = preedit_area_;
  preedit_ = text;
  preedit_caret_ = caret;
  preedit_area_ = {};
  // Brings back the core's pixels under the old composition, which may be longer than the new one.
  // preedit_area_ is emptied first, or PaintPreedit would join the old area to the new.
  CopyFromStore(old);
  PaintPreedit();
  Commit();
}

void TopLevel::PaintPreedit() {
  if (preedit_.empty() || !picture_) return;
  // The edit box's font is the core's: a line of the caret's height is as near as we get.
  int height = std::max(preedit_caret_.Height(), 8);
  FrameExtents e = Extents();
  cairo_t* cr = cairo_create(picture_);
  cairo_scale(cr, scale_, scale_);
  cairo_rectangle(cr, e.left, e.top, client_.Width(), client_.Height());
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(look::kFrameTitleFont);
  pango_font_description_set_absolute_size(font, height * 0.85 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, preedit_.c_str(), static_cast<int>(preedit_.size()));
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // Leaves a pixel on either side of the text: a caret at x 50 from y 10 to 30, with text 30 wide,
  // covers 50..82 by 10..30, and the underline takes row 29.
  Rect area{preedit_caret_.left, preedit_caret_.top, preedit_caret_.left + tw + 2,
            preedit_caret_.top + height};
  // Opaque, so that painting it again over itself changes nothing.
  cairo_set_source_rgb(cr, look::kWindow.r / 255.0, look::kWindow.g / 255.0,
                       look::kWindow.b / 255.0);
  cairo_rectangle(cr, e.left + area.left, e.top + area.top, area.Width(), area.Height());
  cairo_fill(cr);
  cairo_set_source_rgb(cr, look::kWindowText.r / 255.0, look::kWindowText.g / 255.0,
                       look::kWindowText.b / 255.0);
  cairo_move_to(cr, e.left + area.left + 1, e.top + area.top + (height - th) / 2.0);
  pango_cairo_show_layout(cr, layout);
  // Underlined, as compositions are everywhere.
  cairo_rectangle(cr, e.left + area.left, e.top + area.bottom - 1, area.Width(), 1);
  cairo_fill(cr);
  g_object_unref(layout);
  cairo_destroy(cr);
  // In client coordinates, as Present compares it with the core's damage and SetPreedit erases by
  // it.
  preedit_area_ = Clamp(Union(preedit_area_, area), client_.Width(), client_.Height());
  Damage({(e.left + preedit_area_.left) * scale_, (e.top + preedit_area_.top) * scale_,
          (e.left + preedit_area_.right) * scale_, (e.top + preedit_area_.bottom) * scale_});
}

void TopLevel::Rescale(DisplayEvents* events) {
  if (scale_ == c_.scale) return;
  scale_ = c_.scale;
  Remake(events);
  Commit();
}

void TopLevel::ToDesktop(double sx, double sy, int* x, int* y) const {
  FrameExtents e = Extents();
  *x = client_.left + static_cast<int>(std::floor(sx)) - e.left;
  *y = client_.top + static_cast<int>(std::floor(sy)) - e.top;
}

display::FramePart TopLevel::FramePartAt(double sx, double sy) const {
  if (!own_frame_) return display::FramePart::kNone;
  FrameExtents e = Extents();
  Rect local{e.left, e.top, e.left + client_.Width(), e.top + client_.Height()};
  return display::Frame(style_, local)
      .PartAt(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)));
}

void TopLevel::BeginMove() {
  // The serial ties the request to the user's input; the compositor may ignore one that does not
  // match.
  if (toplevel_ && c_.seat) xdg_toplevel_move(toplevel_, c_.seat, c_.serial);
}

void TopLevel::BeginResize(double sx, double sy) {
  if (!toplevel_ || !c_.seat || !style_.sizeable) return;
  FrameExtents e = Extents();
  Rect outer = Outer();
  // The edges are bits, so a corner is the sum of two: left with bottom is the protocol's
  // bottom-left.
  uint32_t edges = 0;
  if (sx < e.left) edges |= XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
  if (sx >= outer.right - e.right) edges |= XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
  if (sy < e.left) edges |= XDG_TOPLEVEL_RESIZE_EDGE_TOP;
  if (sy >= outer.bottom - e.bottom) edges |= XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
  if (edges) xdg_toplevel_resize(toplevel_, c_.seat, c_.serial, edges);
}

void TopLevel::OnDecorationConfigure(void* self, zxdg_toplevel_decoration_v1*, uint32_t mode) {
  auto* me = static_cast<TopLevel*>(self);
  // Takes effect with the configure that follows.
  me->pending_own_frame_ = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
}

void TopLevel::OnToplevelConfigure(void* self, xdg_toplevel*, int32_t w, int32_t h,
                                   wl_array* states) {
  auto* me = static_cast<TopLevel*>(self);
  me->pending_width_ = w;
  me->pending_height_ = h;
  // Each configure lists all the states that hold, so one it leaves out is off.
  me->pending_maximized_ = me->pending_activated_ = false;
  const auto* begin = static_cast<const uint32_t*>(states->data);
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
    if (begin[i] == XDG_TOPLEVEL_STATE_MAXIMIZED) me->pending_maximized_ = true;
    if (begin[i] == XDG_TOPLEVEL_STATE_ACTIVATED) me->pending_activated_ = true;
  }
}

void TopLevel::OnToplevelClose(void* self, xdg_toplevel*) {
  auto* me = static_cast<TopLevel*>(self);
  // A compositor that offers closing all the same is not heard while the close box is disabled.
  if (me->sink && me->style_.close_enabled) me->sink->OnCloseRequest(me->id_);
}

void TopLevel::OnSurfaceConfigure(void* self, xdg_surface*, uint32_t serial) {
  static_cast<TopLevel*>(self)->ApplyConfigure(serial);
}

// Puts the gathered pending_ values into effect together. The order matters: the acknowledgement
// precedes the commit that answers it, the frame is settled before the size that is reckoned from
// it, and the fields are set before the core is told.
void TopLevel::ApplyConfigure(uint32_t serial) {
  xdg_surface_ack_configure(xdg_surface_, serial);
  bool first = !configured_;
  configured_ = true;
  bool frame_changed = pending_own_frame_ != own_frame_;
  own_frame_ = pending_own_frame_;
  FrameExtents e = Extents();
  Rect client = client_;
  ShowState state = pending_maximized_ ? ShowState::kMaximized : ShowState::kNormal;
  // A minimised window may be configured while it stays away; only activation counts as its
  // return.
  if (state_ == ShowState::kMinimized && !pending_activated_) state = ShowState::kMinimized;
  // Saved on entering the maximised state only; a later configure would overwrite it with the
  // maximised size.
  if (state == ShowState::kMaximized && state_ != ShowState::kMaximized) normal_ = client_;
  // Zero leaves the size to us. With borders of 4 on the left and right, a width of 800 leaves 792
  // for the client. A fixed window takes a size only when maximised.
  if ((pending_maximized_ || style_.sizeable) && pending_width_ > 0 && pending_height_ > 0) {
    int width = std::max(1, pending_width_ - e.left - e.right);
    int height = std::max(1, pending_height_ - e.top - e.bottom);
    if (pending_maximized_) {
      // xdg-shell does not tell where a window is, so a maximised one is taken to start, frame
      // included, at the desktop's origin.
      client = {e.left, e.top, e.left + width, e.top + height};
    } else {
      client.right = client.left + width;
      client.bottom = client.top + height;
    }
  } else if (state_ == ShowState::kMaximized && !pending_maximized_) {
    client = normal_;
  }
  // A changed frame counts as a resize even at the same client size, because the picture includes
  // the frame.
  bool resized =
      frame_changed || client.Width() != client_.Width() || client.Height() != client_.Height();
  bool moved = client.left != client_.left || client.top != client_.top;
  bool changed = state != state_;
  client_ = client;
  state_ = state;
  if (resized) {
    Remake(nullptr);
    ApplySizeHints();
  }
  bool focus_changed = pending_activated_ != active_;
  if (focus_changed) SetActive(pending_activated_);
  // Geometry goes first, so that the core knows the new size before it is asked to redraw.
  if (first || resized || moved || changed) Report(sink);
  // The compositor's activation is the window's focus, as a window manager's is on X.
  if (focus_changed && sink) sink->OnFocus(id_, active_);
  if (resized && sink) sink->OnExpose(id_, {0, 0, client_.Width(), client_.Height()});
  Commit();
}

void TopLevel::Report(DisplayEvents* events) {
  if (events) events->OnConfigure(id_, client_, state_);
}

}  // namespace winsys::wayland
