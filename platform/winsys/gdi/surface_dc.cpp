// Device contexts over cairo surfaces: state, selection, clipping, fills, lines and edges.
//
// GDI coordinates name pixel edges: a rectangle covers [left, right) x [top, bottom), and a
// one-pixel line covers whole pixels, so everything here fills pixel-aligned rectangles rather
// than stroking half-pixel paths.
#include "gdi/surface_dc.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "gdi/dc.h"
#include "gdi/testing.h"

namespace winsys::gdi {
namespace {

// An HDC here is the address of a DC, and this set holds the ones created and not yet destroyed.
// AsDC looks a handle up in it before casting, so an unknown value gives null instead of being
// read as a DC. CreateSurfaceDCTakingClip inserts, DestroySurfaceDC erases, and IsSelectedInAnyDC
// walks it.
std::unordered_set<const void*>& LiveDCs() {
  static std::unordered_set<const void*> dcs;
  return dcs;
}

// A null region stays null, which in DCState::clip means that the DC has no clip narrower than
// base_clip.
cairo_region_t* CopyRegion(const cairo_region_t* r) {
  return r ? cairo_region_copy(r) : nullptr;
}

// The region that drawing is limited to now (the surface's logical pixels).
const cairo_region_t* CurrentClip(const DC& dc) {
  return dc.state.clip ? dc.state.clip : dc.base_clip;
}

// An empty region counts as NULLREGION, one rectangle as SIMPLEREGION and more as COMPLEXREGION:
// cutting a hole in the middle of one rectangle leaves several.
int Complexity(const cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Adds the pixel to the current path without painting it, so that callers can gather many and fill
// them at once.
void FillDevicePixel(cairo_t* cr, int x, int y) {
  cairo_rectangle(cr, x, y, 1, 1);
}

// A one-pixel pen line from (x0, y0) up to but not including (x1, y1), in logical pixels.
void PixelLine(DC& dc, int x0, int y0, int x1, int y1, const Pen& pen) {
  // dy is kept negative, as the error term of the line walk below needs: err starts at dx + dy,
  // gains dy for a step in x and dx for a step in y.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  cairo_t* cr = Cairo(dc);
  SetSourceColor(cr, pen.color);
  if (pen.style == PS_SOLID && (dx == 0 || dy == 0)) {
    int l = std::min(x0, x1), t = std::min(y0, y1);
    // A line drawn leftwards still includes its start and leaves out its end, hence x1 + 1: from 5
    // to 2, dx is 3 and the rectangle covers pixels 3, 4 and 5. The vertical case below works the
    // same way with -dy as its length. When both ends are equal neither rectangle is added and the
    // fill paints nothing.
    if (dy == 0 && dx) cairo_rectangle(cr, x0 < x1 ? x0 : x1 + 1, t, dx, 1);
    if (dx == 0 && dy) cairo_rectangle(cr, l, y0 < y1 ? y0 : y1 + 1, 1, -dy);
    cairo_fill(cr);
    return;
  }
  // Steps pixel by pixel and stops on reaching the end, which is therefore not drawn. From (0, 0)
  // to (4, 2), err starts at 2 and a solid pen sets (0, 0), (1, 1), (2, 1) and (3, 2).
  while (x0 != x1 || y0 != y1) {
    // The pattern counts steps along the line, not coordinates, and starts afresh with each call:
    // a dot pen sets every other pixel, a dash pen six and then skips two.
    bool on = pen.style == PS_SOLID || (pen.style == PS_DOT && step % 2 == 0) ||
              (pen.style == PS_DASH && step % 8 < 6);
    if (on) FillDevicePixel(cr, x0, y0);
    ++step;
    // Both tests use the same e2, taken before err changes, so one step can move in x and y
    // together and give a diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  cairo_fill(cr);
}

void FillWith(DC& dc, const RECT& r, COLORREF color) {
  FillLogical(dc, r.left, r.top, r.right, r.bottom, color);
}

}  // namespace

// The DC asked for last: nearly every drawing call names the same DC as the one before.
static const void* g_last_dc = nullptr;

// The cached handle skips the set lookup. That holds only while g_last_dc names a live DC, so
// DestroySurfaceDC has to clear it. A null handle is never in the set and gives null.
DC* AsDC(HDC hdc) {
  if (hdc && hdc == g_last_dc) return reinterpret_cast<DC*>(hdc);
  if (!LiveDCs().count(hdc)) return nullptr;
  g_last_dc = hdc;
  return reinterpret_cast<DC*>(hdc);
}

void SetSourceColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

namespace {

// `r` (the surface's logical pixels, already clipped) filled in device pixels.
void FillDeviceRect(DC& dc, const cairo_rectangle_int_t& r, uint32_t pixel) {
  // Logical edges are multiplied by the scale and then held to the surface, since the writes below
  // go straight to memory with no other bounds check. At scale 2, {3, 1, 4, 2} becomes columns 6
  // to 13 and rows 2 to 5.
  const int s = dc.scale;
  const int x0 = std::max(0, r.x * s), x1 = std::min(dc.device_width, (r.x + r.width) * s);
  const int y0 = std::max(0, r.y * s), y1 = std::min(dc.device_height, (r.y + r.height) * s);
  if (x1 <= x0) return;  // beyond the surface's side
  // The stride is counted in 32-bit pixels, not bytes, so it can be added to the pixel pointer
  // directly. When y1 is not above y0 no row is written.
  for (int y = y0; y < y1; ++y)
    std::fill(dc.pixels + y * dc.stride + x0, dc.pixels + y * dc.stride + x1, pixel);
}

// Rectangles that merely touch do not intersect: [0, 10) and [10, 20) give x0 = x1 = 10 and false.
// `out` is written only when the result is true.
bool Intersect(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b,
               cairo_rectangle_int_t& out) {
  const int x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width);
  const int y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return false;
  out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// What cairo fills of an opaque colour with antialiasing off write, without their paths,
// patterns and compositor: the same pixels, opaque, in the clip's rectangles. `rects` are logical.
void FillPixels(DC& dc, const RECT* rects, int n, COLORREF color) {
  // COLORREF keeps red in its low byte while the surface's pixels keep blue there, so the channels
  // are reordered: RGB(255, 128, 64) becomes 0xFFFF8040.
  const uint32_t pixel = 0xFF000000u | (uint32_t{GetRValue(color)} << 16) |
                         (uint32_t{GetGValue(color)} << 8) | GetBValue(color);
  cairo_surface_t* surface = dc.surface;
  // Cairo must finish its pending drawing before the pixels are written behind its back, and be
  // told afterwards which area changed. Without this pair, earlier drawing could land over the
  // fill or cairo could go on using stale contents.
  cairo_surface_flush(surface);
  const cairo_region_t* clip = CurrentClip(dc);
  // With one clip rectangle a plain intersection does, and no region is allocated for each fill.
  // An empty clip takes the other branch, where the intersection has no rectangles and nothing is
  // written.
  const bool simple = cairo_region_num_rectangles(clip) == 1;
  cairo_rectangle_int_t only{}, part, dirty{};
  if (simple) cairo_region_get_rectangle(clip, 0, &only);
  for (int i = 0; i < n; ++i) {
    const RECT& l = rects[i];
    if (l.right <= l.left || l.bottom <= l.top) continue;
    const cairo_rectangle_int_t r{dc.DeviceX(l.left), dc.DeviceY(l.top), l.right - l.left,
                                  l.bottom - l.top};
    if (simple) {
      if (Intersect(r, only, part)) FillDeviceRect(dc, part, pixel);
    } else {
      cairo_region_t* parts = cairo_region_create_rectangle(&r);
      cairo_region_intersect(parts, clip);
      for (int k = 0, m = cairo_region_num_rectangles(parts); k < m; ++k) {
        cairo_region_get_rectangle(parts, k, &part);
        FillDeviceRect(dc, part, pixel);
      }
      cairo_region_destroy(parts);
    }
    // Width 0 means that no rectangle has been taken yet, since empty ones were skipped above. The
    // area is gathered from the unclipped rectangles, so it may be larger than what was written.
    if (dirty.width == 0) {
      dirty = r;
    } else {
      // The far edges are computed before dirty.x and dirty.y move, because they derive from them.
      // Joining {0, 0, 10, 1} and {0, 9, 10, 1} gives {0, 0, 10, 10}.
      const int x1 = std::max(dirty.x + dirty.width, r.x + r.width);
      const int y1 = std::max(dirty.y + dirty.height, r.y + r.height);
      dirty.x = std::min(dirty.x, r.x);
      dirty.y = std::min(dirty.y, r.y);
      dirty.width = x1 - dirty.x;
      dirty.height = y1 - dirty.y;
    }
  }
  if (dirty.width > 0) {
    const int sc = dc.scale;
    cairo_surface_mark_dirty_rectangle(surface, dirty.x * sc, dirty.y * sc, dirty.width * sc,
                                       dirty.height * sc);
  }
}

// Several rectangles of one colour (a frame's sides): one pass over the pixels where it can.
void FillLogicalRects(DC& dc, const RECT* rects, int n, COLORREF color) {
  if (dc.pixels) {
    FillPixels(dc, rects, n, color);
    return;
  }
  for (int i = 0; i < n; ++i)
    FillLogical(dc, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, color);
}

}  // namespace

// Empty or reversed rectangles draw nothing, which callers rely on when an inset leaves no
// interior. With direct pixels the fill honours the DC's own clip but not one added on the cairo
// context, so a caller with such a clip must limit the rectangle itself.
void FillLogical(DC& dc, int left, int top, int right, int bottom, COLORREF color) {
  if (right <= left || bottom <= top) return;
  if (dc.pixels) {
    const RECT r{left, top, right, bottom};
    FillPixels(dc, &r, 1, color);
    return;
  }
  cairo_t* cr = Cairo(dc);
  SetSourceColor(cr, color);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
}

// Gives the DC's one cairo context, made at first use, with the clip and origin of the current
// state. Antialiasing is off so that fills cover whole pixels; code that wants smooth strokes
// turns it on between cairo_save and cairo_restore.
cairo_t* Cairo(DC& dc) {
  if (!dc.cr) {
    dc.cr = cairo_create(dc.surface);
    cairo_set_antialias(dc.cr, CAIRO_ANTIALIAS_NONE);
  }
  // An unchanged state leaves the context alone. Besides saving work, this keeps a clip that a
  // caller has added inside cairo_save: the reset below would drop it. A change to the clip or
  // viewport must therefore mark the context stale before the next drawing.
  if (!dc.cr_stale) return dc.cr;
  dc.cr_stale = false;
  cairo_t* cr = dc.cr;
  // The clip region is in surface coordinates, so the old clip and translation go first and the
  // new translation is applied after clipping.
  cairo_reset_clip(cr);
  cairo_identity_matrix(cr);
  const cairo_region_t* clip = CurrentClip(dc);
  for (int i = 0, n = cairo_region_num_rectangles(clip); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  // All the rectangles are in one path, so a single clip takes their union; clipping to each in
  // turn would leave only their intersection. An empty region gives an empty path, which clips
  // everything away.
  cairo_clip(cr);
  cairo_translate(cr, dc.base_x + dc.state.viewport.x, dc.base_y + dc.state.viewport.y);
  return cr;
}

// Saved states are searched as well as the current one, because RestoreDC can make an object
// selected there current again.
bool IsSelectedInAnyDC(HGDIOBJ object) {
  for (const void* p : LiveDCs()) {
    const DC* dc = static_cast<const DC*>(p);
    auto uses = [&](const DCState& s) {
      return s.font == object || s.brush == object || s.pen == object;
    };
    if (uses(dc->state)) return true;
    for (const DCState& s : dc->saved)
      if (uses(s)) return true;
  }
  return false;
}

// Copies the clip so that the DC owns its base_clip either way, and DestroySurfaceDC can free it
// without knowing where it came from.
HDC CreateSurfaceDC(cairo_surface_t* surface, int origin_x, int origin_y,
                    const cairo_region_t* clip) {
  return CreateSurfaceDCTakingClip(surface, origin_x, origin_y,
                                   clip ? cairo_region_copy(clip) : nullptr);
}

HDC CreateSurfaceDCTakingClip(cairo_surface_t* surface, int origin_x, int origin_y,
                              cairo_region_t* clip) {
  auto* dc = new DC;
  dc->surface = cairo_surface_reference(surface);
  dc->base_x = origin_x;
  dc->base_y = origin_y;
  if (clip) {
    dc->base_clip = clip;
  } else {
    // For a surface whose size is not asked for, the default clip is practically unlimited, yet
    // small enough that adding a rectangle's position and width stays within an int.
    cairo_rectangle_int_t all{0, 0, INT_MAX / 4, INT_MAX / 4};
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
      // The clip is in the surface's logical pixels, as drawing is.
      double sx = 1, sy = 1;
      cairo_surface_get_device_scale(surface, &sx, &sy);
      // The image's size is in device pixels and is divided by the scale: 300 pixels at scale 2
      // allow 150 logical ones.
      all = {0, 0, static_cast<int>(cairo_image_surface_get_width(surface) / sx),
             static_cast<int>(cairo_image_surface_get_height(surface) / sy)};
    }
    dc->base_clip = cairo_region_create_rectangle(&all);
  }
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    const int scale = static_cast<int>(sx);
    // Direct pixel writes need 32-bit pixels and the same whole scale both ways, so that each
    // logical pixel is an exact block of device pixels. A scale of 1.5 truncates to 1, fails the
    // comparison and leaves dc->pixels alone, and fills then go through cairo.
    if ((format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32) && sx == sy &&
        sx == scale && scale >= 1 && cairo_image_surface_get_data(surface)) {
      dc->pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
      dc->stride = cairo_image_surface_get_stride(surface) / 4;
      dc->device_width = cairo_image_surface_get_width(surface);
      dc->device_height = cairo_image_surface_get_height(surface);
      dc->scale = scale;
    }
  }
  dc->state.font = static_cast<HFONT>(StockObject(SYSTEM_FONT));
  dc->state.brush = static_cast<HBRUSH>(StockObject(WHITE_BRUSH));
  dc->state.pen = static_cast<HPEN>(StockObject(BLACK_PEN));
  HDC hdc = reinterpret_cast<HDC>(dc);
  LiveDCs().insert(hdc);
  return hdc;
}

void DestroySurfaceDC(HDC hdc) {
  DC* dc = AsDC(hdc);
  if (!dc) return;
  LiveDCs().erase(hdc);
  // The AsDC call above has just made this handle the cached one, so without this line the next
  // lookup would return the deleted DC.
  if (g_last_dc == hdc) g_last_dc = nullptr;
  if (dc->cr) cairo_destroy(dc->cr);
  cairo_surface_destroy(dc->surface);
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  // Each saved state owns its own copy of the clip, so these are freed separately from the current
  // one.
  for (DCState& s : dc->saved)
    if (s.clip) cairo_region_destroy(s.clip);
  cairo_region_destroy(dc->base_clip);
  delete dc;
}

bool IsDC(HDC hdc) {
  return AsDC(hdc) != nullptr;
}

}  // namespace winsys::gdi

using namespace winsys::gdi;

// The object's kind picks the slot, and the object that was there is returned so that the caller
// can select it back. The DC keeps only the handle, and drawing calls look the object up when they
// run. A bad DC or object changes nothing and gives null.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  DC* dc = AsDC(hdc);
  Object* o = AsObject(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (o->kind) {
    case ObjectKind::kBrush:
      previous = dc->state.brush;
      dc->state.brush = static_cast<HBRUSH>(object);
      break;
    case ObjectKind::kPen:
      previous = dc->state.pen;
      dc->state.pen = static_cast<HPEN>(object);
      break;
    case ObjectKind::kFont:
      previous = dc->state.font;
      dc->state.font = static_cast<HFONT>(object);
      break;
  }
  return previous;
}

namespace {

// A colour of the DC's state: setting gives the one before; a bad DC gives CLR_INVALID.
COLORREF ExchangeColor(HDC hdc, COLORREF DCState::*member, COLORREF color) {
  DC* dc = AsDC(hdc);
  // Masking off the top byte also keeps a stored colour from ever equalling CLR_INVALID, so the
  // returned colour cannot be mistaken for the failure value.
  return dc ? std::exchange(dc->state.*member, color & 0xFFFFFF) : CLR_INVALID;
}
COLORREF ColorOf(HDC hdc, COLORREF DCState::*member) {
  DC* dc = AsDC(hdc);
  return dc ? dc->state.*member : CLR_INVALID;
}

}  // namespace

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return ExchangeColor(hdc, &DCState::text_color, color);
}
COLORREF WINAPI GetTextColor(HDC hdc) {
  return ColorOf(hdc, &DCState::text_color);
}
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return ExchangeColor(hdc, &DCState::bk_color, color);
}
COLORREF WINAPI GetBkColor(HDC hdc) {
  return ColorOf(hdc, &DCState::bk_color);
}
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  return ExchangeColor(hdc, &DCState::dc_brush_color, color);
}
COLORREF WINAPI GetDCBrushColor(HDC hdc) {
  return ColorOf(hdc, &DCState::dc_brush_color);
}
// A mode other than OPAQUE or TRANSPARENT is refused and the old one kept; 0 is neither of them
// and so marks failure.
int WINAPI SetBkMode(HDC hdc, int mode) {
  DC* dc = AsDC(hdc);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  return std::exchange(dc->state.bk_mode, mode);
}
int WINAPI GetBkMode(HDC hdc) {
  DC* dc = AsDC(hdc);
  return dc ? dc->state.bk_mode : 0;
}

int WINAPI SaveDC(HDC hdc) {
  DC* dc = AsDC(hdc);
  if (!dc) return 0;
  DCState copy = dc->state;
  // The clip is a raw pointer that the state owns. Without its own region, the saved state would
  // share one with the current state, and it would be freed twice.
  copy.clip = CopyRegion(dc->state.clip);
  dc->saved.push_back(copy);
  return static_cast<int>(dc->saved.size());
}

// Goes back to a saved level and discards that level and those above it. Positive values are the
// levels SaveDC returned, negative ones count from the top: with three saved, -1 is level 3 and -3
// is level 1. Zero and levels out of range fail before anything is freed.
BOOL WINAPI RestoreDC(HDC hdc, int saved) {
  DC* dc = AsDC(hdc);
  if (!dc) return FALSE;
  int depth = static_cast<int>(dc->saved.size());
  int target = saved < 0 ? depth + saved + 1 : saved;  // -1: the most recent
  if (target < 1 || target > depth) return FALSE;
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  // The saved clip passes to the current state along with the rest. The loop below therefore
  // starts one entry higher, and the resize drops the restored entry without freeing its region.
  dc->state = dc->saved[target - 1];
  for (int i = target; i < depth; ++i)
    if (dc->saved[i].clip) cairo_region_destroy(dc->saved[i].clip);
  dc->saved.resize(target - 1);
  ApplyState(*dc);
  return TRUE;
}

// Narrows a copy of the current clip, so base_clip stays intact and repeated calls can only shrink
// the drawable area. The result is stored in surface coordinates, so a later viewport change does
// not move it. An empty or reversed rectangle leaves nothing to draw on and gives NULLREGION.
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = AsDC(hdc);
  if (!dc) return ERROR;
  cairo_region_t* clip = cairo_region_copy(CurrentClip(*dc));
  cairo_rectangle_int_t r{dc->DeviceX(left), dc->DeviceY(top), std::max(0, right - left),
                          std::max(0, bottom - top)};
  cairo_region_intersect_rectangle(clip, &r);
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  dc->state.clip = clip;
  ApplyState(*dc);
  return Complexity(clip);
}

// The counterpart of IntersectClipRect, on a copy in the same way; here an empty or reversed
// rectangle removes nothing.
int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = AsDC(hdc);
  if (!dc) return ERROR;
  cairo_region_t* clip = cairo_region_copy(CurrentClip(*dc));
  cairo_rectangle_int_t r{dc->DeviceX(left), dc->DeviceY(top), std::max(0, right - left),
                          std::max(0, bottom - top)};
  cairo_region_subtract_rectangle(clip, &r);
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  dc->state.clip = clip;
  ApplyState(*dc);
  return Complexity(clip);
}

// Moves the origin of later drawing only: the clip and the current position keep their stored
// values.
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  DC* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  dc->state.viewport = {x, y};
  ApplyState(*dc);
  return TRUE;
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  DC* dc = AsDC(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewport;
  return TRUE;
}

int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DC* dc = AsDC(hdc);
  Brush* b = AsBrush(brush);
  if (!dc || !rc || !b) return 0;
  // A null brush paints nothing but still counts as success.
  if (!b->null) FillWith(*dc, *rc, BrushColor(*dc, *b));
  return 1;
}

int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DC* dc = AsDC(hdc);
  Brush* b = AsBrush(brush);
  if (!dc || !rc || !b) return 0;
  if (b->null || rc->right <= rc->left || rc->bottom <= rc->top) return 1;
  const RECT& r = *rc;
  // The strips lie inside the rectangle: for (10, 10, 14, 13) they are row 10, row 12, column 10
  // and column 13. They overlap at the corners, which is harmless as all four have one opaque
  // colour.
  const RECT sides[] = {{r.left, r.top, r.right, r.top + 1},
                        {r.left, r.bottom - 1, r.right, r.bottom},
                        {r.left, r.top, r.left + 1, r.bottom},
                        {r.right - 1, r.top, r.right, r.bottom}};
  FillLogicalRects(*dc, sides, 4, BrushColor(*dc, *b));
  return 1;
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rc) {
  DC* dc = AsDC(hdc);
  if (!dc || !rc) return FALSE;
  if (rc->right <= rc->left || rc->bottom <= rc->top) return TRUE;
  cairo_t* cr = Cairo(*dc);
  cairo_save(cr);
  // Difference with white turns each channel into its complement, 0x30 into 0xCF, so a second call
  // restores the first. The result depends on what is already there, so this goes through cairo
  // and not the solid pixel fill. The operator is set within save and restore, or later drawing
  // would invert too.
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  cairo_fill(cr);
  cairo_restore(cr);
  return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rc) {
  DC* dc = AsDC(hdc);
  if (!dc || !rc) return FALSE;
  const RECT& r = *rc;
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // Every other pixel of the outline is inverted, so drawing it twice removes it again.
  cairo_t* cr = Cairo(*dc);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  auto dot = [&](int x, int y) {
    // The parity comes from surface coordinates, not from the rectangle's corner, so outlines that
    // share an edge agree on which of its pixels are inverted.
    if (((dc->DeviceX(x) + dc->DeviceY(y)) & 1) == 0) FillDevicePixel(cr, x, y);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // A rectangle one pixel high has the same top and bottom row, so it is added once. The loop
    // below skips both rows, whose corners are already done, and guards a one-pixel width
    // likewise.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  cairo_fill(cr);
  cairo_restore(cr);
  return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DC* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.position;
  dc->state.position = {x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  DC* dc = AsDC(hdc);
  if (!dc) return FALSE;
  POINT from = dc->state.position;
  // The position moves even when the pen is missing or null and nothing is drawn, so a chain of
  // LineTo calls stays connected.
  dc->state.position = {x, y};
  Pen* pen = AsPen(dc->state.pen);
  if (!pen || pen->style == PS_NULL) return TRUE;
  if (pen->width <= 1) {
    PixelLine(*dc, from.x, from.y, x, y, *pen);
    return TRUE;
  }
  cairo_t* cr = Cairo(*dc);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetSourceColor(cr, pen->color);
  cairo_set_line_width(cr, pen->width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // An odd width is centred on the middle of a pixel so that straight edges fall on pixel
  // boundaries: width 3 at y = 10 is stroked around 10.5 and covers 9 to 12. Width 2 is centred on
  // 10 itself and covers 9 to 11.
  double c = (pen->width % 2) ? 0.5 : 0.0;
  cairo_move_to(cr, from.x + c, from.y + c);
  cairo_line_to(cr, x + c, y + c);
  cairo_stroke(cr);
  cairo_restore(cr);
  return TRUE;
}

// Corners may come in either order. The interior is filled first, inset by the pen's width, and
// the outline goes around it. For (0, 0, 10, 8) with a one-pixel pen the interior is [1, 9) x [1,
// 7); without a pen the fill is [0, 9) x [0, 7).
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Pen* pen = AsPen(dc->state.pen);
  Brush* brush = AsBrush(dc->state.brush);
  bool outline = pen && pen->style != PS_NULL;
  int w = outline ? pen->width : 0;
  if (brush && !brush->null) {
    // Without a pen the filled area stops one pixel short on the right and bottom.
    if (outline)
      FillLogical(*dc, left + w, top + w, right - w, bottom - w, BrushColor(*dc, *brush));
    else
      FillLogical(*dc, left, top, right - 1, bottom - 1, BrushColor(*dc, *brush));
  }
  if (outline) {
    if (pen->style == PS_SOLID) {
      FillLogical(*dc, left, top, right, top + w, pen->color);
      FillLogical(*dc, left, bottom - w, right, bottom, pen->color);
      FillLogical(*dc, left, top + w, left + w, bottom - w, pen->color);
      FillLogical(*dc, right - w, top + w, right, bottom - w, pen->color);
    } else {
      // Each side leaves out its last pixel, which is the first of the next side, so the four
      // lines close the outline without visiting a corner twice.
      PixelLine(*dc, left, top, right - 1, top, *pen);
      PixelLine(*dc, right - 1, top, right - 1, bottom - 1, *pen);
      PixelLine(*dc, right - 1, bottom - 1, left, bottom - 1, *pen);
      PixelLine(*dc, left, bottom - 1, left, top, *pen);
    }
  }
  return TRUE;
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  DC* dc = AsDC(hdc);
  if (!dc || !rc) return FALSE;
  // The rings shrink a copy; the caller's rectangle changes only with BF_ADJUST, which hands back
  // the space left inside the edge.
  RECT r = *rc;
  struct Ring {
    bool present;
    COLORREF top_left, bottom_right;
  };
  bool soft = flags & BF_SOFT;
  // Picks the two colours of one ring. Raised wins if both bits are set, and BF_MONO comes before
  // BF_FLAT. BF_SOFT swaps the top-left colours of the outer and inner rings and leaves the
  // bottom-right ones alone.
  auto ring = [&](bool raised, bool sunken, bool outer) -> Ring {
    if (!raised && !sunken) return {false, 0, 0};
    if (flags & BF_MONO)
      return {true, SysColor(outer ? COLOR_WINDOWFRAME : COLOR_WINDOW),
              SysColor(outer ? COLOR_WINDOWFRAME : COLOR_WINDOW)};
    if (flags & BF_FLAT)
      return {true, SysColor(outer ? COLOR_3DSHADOW : COLOR_3DFACE),
              SysColor(outer ? COLOR_3DSHADOW : COLOR_3DFACE)};
    if (outer) {
      if (raised)
        return {true, SysColor(soft ? COLOR_3DHILIGHT : COLOR_3DLIGHT), SysColor(COLOR_3DDKSHADOW)};
      return {true, SysColor(soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW), SysColor(COLOR_3DHILIGHT)};
    }
    if (raised)
      return {true, SysColor(soft ? COLOR_3DLIGHT : COLOR_3DHILIGHT), SysColor(COLOR_3DSHADOW)};
    return {true, SysColor(soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW), SysColor(COLOR_3DLIGHT)};
  };
  // The order matters, as the outer ring is drawn first and the inner one goes in the space left.
  // With both rings and all four sides on (0, 0, 20, 20), the inner ring runs along [1, 19) and
  // the middle is [2, 18).
  Ring rings[2] = {ring(edge & BDR_RAISEDOUTER, edge & BDR_SUNKENOUTER, true),
                   ring(edge & BDR_RAISEDINNER, edge & BDR_SUNKENINNER, false)};
  for (const Ring& g : rings) {
    if (!g.present || r.right <= r.left || r.bottom <= r.top) continue;
    // Top and left first; bottom and right over them, so they own the far corners.
    if (flags & BF_TOP) FillLogical(*dc, r.left, r.top, r.right, r.top + 1, g.top_left);
    if (flags & BF_LEFT) FillLogical(*dc, r.left, r.top, r.left + 1, r.bottom, g.top_left);
    if (flags & BF_BOTTOM)
      FillLogical(*dc, r.left, r.bottom - 1, r.right, r.bottom, g.bottom_right);
    if (flags & BF_RIGHT) FillLogical(*dc, r.right - 1, r.top, r.right, r.bottom, g.bottom_right);
    // Only the sides asked for take up space, and a ring that is absent takes none, so the inner
    // ring, the middle and the adjusted rectangle reach the border where no edge was drawn.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  if (flags & BF_MIDDLE)
    FillWith(*dc, r, SysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

size_t winsys::gdi::testing::LiveDCCount() {
  return LiveDCs().size();
}
