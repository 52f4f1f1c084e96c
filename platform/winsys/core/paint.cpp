// Invalidation, WM_PAINT and device contexts onto a top level's backing store.
#include <algorithm>
#include <iterator>
#include <vector>

#include "core/window.h"
#include "gdi/surface_dc.h"

namespace winsys::core {
namespace {

struct DCInfo {
  HDC hdc = nullptr;
  HWND hwnd = nullptr;
  display::Rect damage;  // in the top level's client coordinates
  bool paint = false;    // from BeginPaint
};

// The DCs handed out and not yet released: a handful at most, the latest usually released first.
std::vector<DCInfo>& DCs() {
  static std::vector<DCInfo> dcs;
  return dcs;
}

cairo_surface_t* ScreenScratch() {
  static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  return scratch;
}

cairo_rectangle_int_t ToCairo(const RECT& r) {
  return cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT WindowRectInRoot(const Window* w) {
  if (IsTopLevel(w)) return ClientRectLocal(w);
  POINT o = ClientOriginInRoot(w->parent);
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}

// The window's top-left corner in the top level's client coordinates. A top level's frame is the
// display's, outside the backing store, so its corner lies at negative coordinates.
POINT WindowOriginInRoot(const Window* w) {
  if (IsTopLevel(w)) return POINT{-w->insets.left, -w->insets.top};
  RECT r = WindowRectInRoot(w);
  return POINT{r.left, r.top};
}

RECT ClientRectInRoot(const Window* w) {
  POINT o = ClientOriginInRoot(w);
  RECT c = ClientRectLocal(w);
  OffsetRect(&c, o.x, o.y);
  return c;
}

RECT ExtentsIn(const cairo_region_t* region, POINT origin) {
  cairo_rectangle_int_t e;
  cairo_region_get_extents(region, &e);
  return RECT{e.x - origin.x, e.y - origin.y, e.x + e.width - origin.x, e.y + e.height - origin.y};
}

// Takes the rectangles out of the region and empties the list. All at once: one by one, each
// cut would cost as much as the holes already made.
void Subtract(cairo_region_t* region, std::vector<cairo_rectangle_int_t>& cuts) {
  if (cuts.empty()) return;
  if (cuts.size() == 1) {
    cairo_region_subtract_rectangle(region, &cuts[0]);
  } else {
    cairo_region_t* holes = cairo_region_create_rectangles(cuts.data(), static_cast<int>(cuts.size()));
    cairo_region_subtract(region, holes);
    cairo_region_destroy(holes);
  }
  cuts.clear();
}

// Whether two rectangles share a pixel; most siblings near a window do not.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What is left of a window while its visible region is worked out: a rectangle until something
// is cut out of it, a region from then on (most windows overlap nothing, and a rectangle costs no
// allocation and no region arithmetic).
class VisiblePart {
 public:
  explicit VisiblePart(const RECT& r) : rect_(r) {}
  ~VisiblePart() {
    if (region_) cairo_region_destroy(region_);
  }
  VisiblePart(const VisiblePart&) = delete;
  VisiblePart& operator=(const VisiblePart&) = delete;

  void Intersect(const cairo_region_t* bound) {
    if (!region_ && cairo_region_num_rectangles(bound) == 1) {
      cairo_rectangle_int_t b;
      cairo_region_get_rectangle(bound, 0, &b);
      Intersect(RECT{b.x, b.y, b.x + b.width, b.y + b.height});
      return;
    }
    cairo_region_intersect(Region(), bound);
  }
  void Intersect(const RECT& r) {
    if (region_) {
      cairo_rectangle_int_t c = ToCairo(r);
      cairo_region_intersect_rectangle(region_, &c);
    } else if (!IntersectRect(&rect_, &rect_, &r)) {
      SetRectEmpty(&rect_);
    }
  }
  bool Empty() const { return region_ ? cairo_region_is_empty(region_) : IsRectEmpty(&rect_); }
  // The bounds of what is left, relative to `origin`.
  RECT ExtentsFrom(POINT origin) const {
    if (region_) return ExtentsIn(region_, origin);
    RECT r = rect_;
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
  }
  void Cut(std::vector<cairo_rectangle_int_t>& cuts) {
    if (!cuts.empty()) Subtract(Region(), cuts);
  }
  cairo_region_t* Take() {
    cairo_region_t* r = Region();
    region_ = nullptr;
    return r;
  }

 private:
  cairo_region_t* Region() {
    if (!region_) {
      cairo_rectangle_int_t c = ToCairo(rect_);
      region_ = cairo_region_create_rectangle(&c);
    }
    return region_;
  }
  RECT rect_;
  cairo_region_t* region_ = nullptr;
};

// The part of w that drawing may touch, in the top level's client coordinates: its client area
// (or, for `whole`, its window rectangle) inside every ancestor's client area and `bound` (if
// any), minus visible children and the higher siblings of w and of each ancestor. Only windows
// near what is left are looked at, so the cost follows the overlaps, not the number of siblings.
cairo_region_t* VisibleRegion(const Window* w, bool whole, const cairo_region_t* bound) {
  VisiblePart left(whole ? WindowRectInRoot(w) : ClientRectInRoot(w));
  if (bound) left.Intersect(bound);
  std::vector<cairo_rectangle_int_t> cuts;
  for (const Window* a = w; !IsTopLevel(a); a = a->parent) {
    if (!(a->style & WS_VISIBLE)) return cairo_region_create();
    left.Intersect(ClientRectInRoot(a->parent));
    if (left.Empty()) return left.Take();
    POINT po = ClientOriginInRoot(a->parent);
    RECT extents = left.ExtentsFrom(po);
    ForEachChildNear(a->parent, extents, [&](const Window* sib) {
      RECT meet;
      if (sib->z >= a->z || !(sib->style & WS_VISIBLE) || !Overlap(extents, sib->rect)) return;
      IntersectRect(&meet, &extents, &sib->rect);
      OffsetRect(&meet, po.x, po.y);
      cuts.push_back(ToCairo(meet));
    });
    left.Cut(cuts);
  }
  if (left.Empty()) return left.Take();
  POINT wo = ClientOriginInRoot(w);
  RECT extents = left.ExtentsFrom(wo);
  ForEachChildNear(w, extents, [&](const Window* c) {
    RECT meet;
    if (!(c->style & WS_VISIBLE) || !Overlap(extents, c->rect)) return;
    IntersectRect(&meet, &extents, &c->rect);
    OffsetRect(&meet, wo.x, wo.y);
    cuts.push_back(ToCairo(meet));
  });
  left.Cut(cuts);
  return left.Take();
}

// The store holds the client area in device pixels; its device scale keeps every drawing call
// (and so the whole program) in logical ones.
cairo_surface_t* EnsureStore(Window* top) {
  RECT c = ClientRectLocal(top);
  const int scale = St().display->DeviceScale();
  int cx = (c.right > 0 ? c.right : 1) * scale, cy = (c.bottom > 0 ? c.bottom : 1) * scale;
  if (top->store && cairo_image_surface_get_width(top->store) == cx &&
      cairo_image_surface_get_height(top->store) == cy) {
    return top->store;
  }
  DropStore(top);
  top->store = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
  cairo_surface_set_device_scale(top->store, scale, scale);
  return top->store;
}

display::Rect Extents(const cairo_region_t* region) {
  cairo_rectangle_int_t e;
  cairo_region_get_extents(region, &e);
  return display::Rect{e.x, e.y, e.x + e.width, e.y + e.height};
}

void Present(Window* top, const display::Rect& damage) {
  if (!top->surface || !top->store || damage.Width() <= 0 || damage.Height() <= 0) return;
  cairo_surface_flush(top->store);
  St().display->Present(top->surface, top->store, damage);
  St().presented = true;
}

HDC MakeDC(Window* w, const cairo_region_t* clip_extra, bool whole, bool paint) {
  Window* top = Root(w);
  if (top->parent == St().message_root) return nullptr;
  cairo_surface_t* store = EnsureStore(top);
  cairo_region_t* clip = VisibleRegion(w, whole, clip_extra);
  POINT o = whole ? WindowOriginInRoot(w) : ClientOriginInRoot(w);
  const display::Rect damage = Extents(clip);
  HDC hdc = gdi::CreateSurfaceDCTakingClip(store, o.x, o.y, clip);
  if (hdc) DCs().push_back(DCInfo{hdc, w->hwnd, damage, paint});
  return hdc;
}

Window* FindPaint(Window* w) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->update && !cairo_region_is_empty(w->update)) return w;
  // Only the children with something to paint at or below them, in z-order.
  for (Window* c : w->paint_kids) {
    if (Window* p = FindPaint(c)) return p;
  }
  return nullptr;
}

}  // namespace

void InvalidateClient(Window* w, const RECT* rc, bool erase) {
  RECT c = ClientRectLocal(w);
  RECT r = c;
  if (rc) IntersectRect(&r, rc, &c);
  if (IsRectEmpty(&r)) {
    // An empty client still needs its frame drawn when the whole window was asked for.
    if (!rc && !IsTopLevel(w)) w->ncpaint_pending = true;
    return;
  }
  if (!w->update) w->update = cairo_region_create();
  cairo_rectangle_int_t cr = ToCairo(r);
  cairo_region_union_rectangle(w->update, &cr);
  RefreshPaintMark(w);
  if (erase) w->erase_pending = true;
  if (!rc && !IsTopLevel(w)) w->ncpaint_pending = true;
}

void InvalidateTree(Window* w) {
  if (!w || w == St().desktop) return;
  InvalidateClient(w, nullptr, true);
  if (!IsTopLevel(w)) w->ncpaint_pending = true;
  for (Window* c : w->children) InvalidateTree(c);
}

void InvalidateArea(Window* parent, const RECT& rc) {
  InvalidateClient(parent, &rc, true);
  ForEachChildNear(parent, rc, [&](Window* c) {
    if (!(c->style & WS_VISIBLE)) return;
    RECT part;
    if (!IntersectRect(&part, &rc, &c->rect)) return;
    POINT o{c->rect.left + c->insets.left, c->rect.top + c->insets.top};
    OffsetRect(&part, -o.x, -o.y);
    RECT client = ClientRectLocal(c);
    RECT inside;
    if (!IntersectRect(&inside, &part, &client) || !EqualRect(&inside, &part)) {
      // The edges were touched: they are drawn by the paint, which then needs a client to paint.
      InvalidateClient(c, nullptr, true);
    } else {
      InvalidateClient(c, &inside, true);
    }
    InvalidateArea(c, part);
  });
}

void InvalidateChildChange(Window* w, const RECT& was, bool was_visible) {
  if (!Visible(w->parent)) return;  // nothing of a hidden parent is on screen
  if (was_visible) InvalidateArea(w->parent, was);
  if (w->style & WS_VISIBLE) InvalidateTree(w);
}

namespace {

// WM_ERASEBKGND for the update region, if an erase is due; the paint that follows will not erase.
void EraseUpdate(Window* w) {
  HWND h = w->hwnd;
  if (!w->erase_pending || !w->update || cairo_region_is_empty(w->update)) return;
  w->erase_pending = false;
  cairo_region_t* clip = cairo_region_copy(w->update);
  POINT o = ClientOriginInRoot(w);
  cairo_region_translate(clip, o.x, o.y);
  HDC hdc = MakeDC(w, clip, false, false);
  cairo_region_destroy(clip);
  if (!hdc) return;
  Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  ReleaseDC(h, hdc);
}

}  // namespace

void EraseNow(Window* w) {
  HWND h = w->hwnd;
  w->ncpaint_pending = false;
  Send(w, WM_NCPAINT, 1, 0);
  if ((w = Find(h))) EraseUpdate(w);
}

void DropStore(Window* top) {
  if (top->store) cairo_surface_destroy(top->store);
  top->store = nullptr;
}

Window* NextPaintWindow(Window* filter) {
  State& s = St();
  if (filter) {
    Window* top = Root(filter);
    if (top->minimized || !Visible(filter)) return nullptr;
    return FindPaint(filter);
  }
  for (Window* t : s.desktop->paint_kids) {
    if (t->minimized) continue;
    if (Window* p = FindPaint(t)) return p;
  }
  return nullptr;
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;

namespace {

// A parent without WS_CLIPCHILDREN paints over its children, so the part of each visible child
// under the rectangle (the parent's client coordinates) is invalid as well, and so on down.
void InvalidateChildrenUnder(Window* w, const RECT& rc, bool erase) {
  if (w->style & WS_CLIPCHILDREN) return;
  ForEachChildNear(w, rc, [&](Window* c) {
    if (!(c->style & WS_VISIBLE)) return;
    RECT under = rc;
    OffsetRect(&under, -(c->rect.left + c->insets.left), -(c->rect.top + c->insets.top));
    RECT client = ClientRectLocal(c);
    if (!IntersectRect(&under, &under, &client)) return;
    InvalidateClient(c, &under, erase);
    InvalidateChildrenUnder(c, under, erase);
  });
}

}  // namespace

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  State& s = St();
  if (!hwnd) {
    // As documented: the whole desktop, i.e. every top level.
    for (Window* t : s.desktop->children) InvalidateTree(t);
    return TRUE;
  }
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  InvalidateClient(w, rc, erase != FALSE);
  RECT area = ClientRectLocal(w);
  if (rc && !IntersectRect(&area, &area, rc)) return TRUE;
  InvalidateChildrenUnder(w, area, erase != FALSE);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rc) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!w->update) return TRUE;
  if (!rc) {
    cairo_region_destroy(w->update);
    w->update = nullptr;
    w->erase_pending = false;
    RefreshPaintMark(w);
    return TRUE;
  }
  cairo_rectangle_int_t cr = ToCairo(*rc);
  cairo_region_subtract_rectangle(w->update, &cr);
  if (cairo_region_is_empty(w->update)) w->erase_pending = false;
  RefreshPaintMark(w);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  bool any = w->update && !cairo_region_is_empty(w->update);
  if (rc) {
    if (any) {
      display::Rect e = Extents(w->update);
      *rc = RECT{e.left, e.top, e.right, e.bottom};
    } else {
      SetRectEmpty(rc);
    }
  }
  if (any && erase) EraseUpdate(w);
  return any ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (w->update && !cairo_region_is_empty(w->update) && Visible(w)) Send(w, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = Lookup(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  if (w->ncpaint_pending) {
    w->ncpaint_pending = false;
    Send(w, WM_NCPAINT, 1, 0);
    w = Find(hwnd);
    if (!w) return nullptr;
  }
  cairo_region_t* update = w->update ? w->update : cairo_region_create();
  w->update = nullptr;
  RefreshPaintMark(w);
  bool erase = w->erase_pending;
  w->erase_pending = false;
  // The update region is in client coordinates; the DC's clip is in the store's.
  POINT o = ClientOriginInRoot(w);
  cairo_region_translate(update, o.x, o.y);
  HDC hdc = MakeDC(w, update, false, true);
  display::Rect e = Extents(update);
  cairo_region_destroy(update);
  if (!hdc) return nullptr;
  ps->hdc = hdc;
  ps->rcPaint = RECT{e.left - o.x, e.top - o.y, e.right - o.x, e.bottom - o.y};
  RECT c = ClientRectLocal(w);
  IntersectRect(&ps->rcPaint, &ps->rcPaint, &c);
  // The painter must erase only what was invalidated for erasing and nobody erased.
  ps->fErase = FALSE;
  if (erase) ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (!hwnd) {
    // The screen DC: for measuring; what is drawn on it goes nowhere.
    return winsys::gdi::CreateSurfaceDC(ScreenScratch(), 0, 0, nullptr);
  }
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  return MakeDC(w, nullptr, false, false);
}

// A child's non-client edges are its own to draw (the core only reserves their space), through
// this DC; a top level's frame is the display's, so drawing there goes nowhere.
HDC WINAPI GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  return MakeDC(w, nullptr, true, false);
}

int WINAPI ReleaseDC(HWND /*hwnd*/, HDC hdc) {
  auto it =
      std::find_if(DCs().rbegin(), DCs().rend(), [hdc](const DCInfo& d) { return d.hdc == hdc; });
  if (it == DCs().rend()) {
    if (winsys::gdi::IsDC(hdc)) {
      winsys::gdi::DestroySurfaceDC(hdc);
      return 1;
    }
    return 0;
  }
  DCInfo info = *it;
  DCs().erase(std::next(it).base());
  winsys::gdi::DestroySurfaceDC(hdc);
  if (Window* w = Find(info.hwnd)) Present(Root(w), info.damage);
  return 1;
}
