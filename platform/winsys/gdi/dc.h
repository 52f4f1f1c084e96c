// A device context's state, shared by the drawing functions of this folder.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "gdi/objects.h"
#include "winapi.h"

namespace winsys::gdi {

struct DCState {
  HFONT font = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  // A new DC's documented colours, whatever the system look.
  COLORREF text_color = RGB(0, 0, 0);
  COLORREF bk_color = RGB(255, 255, 255);
  int bk_mode = OPAQUE;
  COLORREF dc_brush_color = RGB(255, 255, 255);  // what the DC_BRUSH stock object paints
  POINT viewport{0, 0};                          // logical origin relative to the DC's base origin
  POINT position{0, 0};                          // MoveToEx/LineTo, logical
  cairo_region_t* clip = nullptr;                // device units, owned; null: the base clip only
};

struct DC {
  cairo_surface_t* surface = nullptr;  // referenced while the DC lives
  // The cairo context, made on first use and given the clip and origin whenever they changed
  // since (`cr_stale`): most DCs only fill rectangles, which never need one. Reach it through
  // Cairo().
  cairo_t* cr = nullptr;
  bool cr_stale = true;
  // The surface's 32-bit pixels when solid fills may be written into them directly (an image
  // surface at a whole device scale), which costs a fraction of a cairo fill; null otherwise.
  uint32_t* pixels = nullptr;
  int stride = 0;  // in pixels
  int device_width = 0, device_height = 0;
  int scale = 1;                        // device pixels per logical one
  int base_x = 0, base_y = 0;           // the client area's origin on the surface
  cairo_region_t* base_clip = nullptr;  // device units, owned; null: the whole surface
  DCState state;
  std::vector<DCState> saved;

  // Logical to device coordinates.
  int DeviceX(int x) const { return x + base_x + state.viewport.x; }
  int DeviceY(int y) const { return y + base_y + state.viewport.y; }
};

DC* AsDC(HDC hdc);
// The clip or the origin changed: the cairo context is brought up to date when next used.
inline void ApplyState(DC& dc) {
  dc.cr_stale = true;
}
// The DC's cairo context, made or brought up to date as needed.
cairo_t* Cairo(DC& dc);
bool IsSelectedInAnyDC(HGDIOBJ object);

void SetSourceColor(cairo_t* cr, COLORREF c);
// The colour `brush` paints in on `dc`.
inline COLORREF BrushColor(const DC& dc, const Brush& brush) {
  return brush.dc_brush ? dc.state.dc_brush_color : brush.color;
}
// Fills a rectangle given in logical coordinates.
void FillLogical(DC& dc, int left, int top, int right, int bottom, COLORREF color);

const TEXTMETRICW& FontMetricsOf(HFONT font);
// Drops DrawTextW's kept layouts: a deleted font's texts are not held, and layouts made under
// other rendering options are not reused.
void ForgetLayouts();
HGDIOBJ StockObject(int index);
COLORREF SysColor(int index);

}  // namespace winsys::gdi
