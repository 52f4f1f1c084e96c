// DrawIconEx/DrawIcon: an icon's image (kept by the core) composited onto the DC.
#include <cairo.h>

#include "gdi/dc.h"

#if __has_include("core/icon.h")
#include "core/icon.h"
#define WINSYS_HAVE_ICON_IMAGES 1
#endif

using namespace winsys::gdi;

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                       HBRUSH flicker_free, UINT flags) {
  (void)step;
  (void)flicker_free;
  (void)flags;
  DC* dc = AsDC(hdc);
  if (!dc || !icon) return FALSE;
#ifdef WINSYS_HAVE_ICON_IMAGES
  const winsys::display::Image* image = winsys::core::IconImage(icon);
  if (!image || image->width <= 0 || image->height <= 0) return FALSE;
  if (cx <= 0) cx = image->width;
  if (cy <= 0) cy = image->height;
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->pixels.data())),
      CAIRO_FORMAT_ARGB32, image->width, image->height, image->width * 4);
  cairo_save(dc->cr);
  cairo_translate(dc->cr, x, y);
  cairo_scale(dc->cr, double(cx) / image->width, double(cy) / image->height);
  cairo_set_source_surface(dc->cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(dc->cr), CAIRO_FILTER_GOOD);
  cairo_paint(dc->cr);
  cairo_restore(dc->cr);
  cairo_surface_destroy(source);
  return TRUE;
#else
  (void)x, (void)y, (void)cx, (void)cy;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
#endif
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
