// Icon objects, and DrawIconEx/DrawIcon compositing an icon's image onto a DC.
#include "gdi/icons.h"

#include <cairo.h>

#include <memory>
#include <unordered_map>

#include "gdi/dc.h"
#include "gdi/testing.h"

namespace winsys::gdi {
namespace {

struct Icon {
  display::Image image;
};

std::unordered_map<HICON, std::unique_ptr<Icon>>& Icons() {
  static std::unordered_map<HICON, std::unique_ptr<Icon>> icons;
  return icons;
}

}  // namespace

HICON CreateIconFromImage(display::Image image) {
  auto icon = std::make_unique<Icon>();
  icon->image = std::move(image);
  HICON handle = reinterpret_cast<HICON>(icon.get());
  Icons()[handle] = std::move(icon);
  return handle;
}

const display::Image* IconImage(HICON icon) {
  auto it = Icons().find(icon);
  return it == Icons().end() ? nullptr : &it->second->image;
}

bool DestroyIconObject(HICON icon) {
  return Icons().erase(icon) > 0;
}

size_t testing::LiveIconCount() {
  return Icons().size();
}

}  // namespace winsys::gdi

using namespace winsys::gdi;

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                       HBRUSH flicker_free, UINT flags) {
  (void)step;
  (void)flicker_free;
  (void)flags;
  DC* dc = AsDC(hdc);
  if (!dc || !icon) return FALSE;
  const winsys::display::Image* image = IconImage(icon);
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
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
