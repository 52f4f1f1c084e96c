// Device contexts over a cairo surface: what the core hands out from BeginPaint and GetDC.
#pragma once

#include <cairo.h>

#include "winapi.h"

namespace winsys::gdi {

// A DC that draws on `surface` with its logical origin at (`origin_x`, `origin_y`) in surface
// pixels and every drawing clipped to `clip` (surface pixels; null draws anywhere on it). The DC
// keeps a reference to the surface and a copy of the clip. Released with DestroySurfaceDC.
// A new DC has the system font, a white brush, a black pen, black text on an opaque white
// background and no clipping of its own (IntersectClipRect and the like narrow `clip`).
HDC CreateSurfaceDC(cairo_surface_t* surface, int origin_x, int origin_y,
                    const cairo_region_t* clip);
// The same, the DC taking `clip` over (it destroys it): for a clip made for this DC alone.
HDC CreateSurfaceDCTakingClip(cairo_surface_t* surface, int origin_x, int origin_y,
                              cairo_region_t* clip);
void DestroySurfaceDC(HDC hdc);

// True if `hdc` is a live DC made by CreateSurfaceDC.
bool IsDC(HDC hdc);

}  // namespace winsys::gdi
