// Icon objects, and DrawIconEx/DrawIcon compositing an icon's image onto a DC.
#include "gdi/icons.h"

#include <cairo.h>

#include <memory>
#include <unordered_map>

#include "gdi/dc.h"
#include "gdi/testing.h"

namespace winsys::gdi {
namespace {

// Keeps a table of icons keyed by handle and paints them onto a DC through cairo. A handle is the
// address of its heap-allocated entry, but lookups only compare it with the table's keys, so an
// unknown value yields null or false instead of being followed. Drawing first takes the icon's own
// image for default sizes, then picks the image nearest the device resolution and scales it to the
// requested rectangle. Image pointers handed out stay valid until the icon is destroyed.
struct Icon {
  std::vector<display::Image> images;  // never empty; the first is the icon's own size
};

std::unordered_map<HICON, std::unique_ptr<Icon>>& Icons() {
  static std::unordered_map<HICON, std::unique_ptr<Icon>> icons;
  return icons;
}

}  // namespace

HICON CreateIconFromImage(display::Image image) {
  std::vector<display::Image> images;
  images.push_back(std::move(image));
  return CreateIconFromImages(std::move(images));
}

// An empty list is refused here, which is what lets IconImage call front() without a check.
HICON CreateIconFromImages(std::vector<display::Image> images) {
  if (images.empty()) return nullptr;
  auto icon = std::make_unique<Icon>();
  icon->images = std::move(images);
  // The handle is read before the move empties the pointer; moving ownership into the table leaves
  // the object's address unchanged.
  HICON handle = reinterpret_cast<HICON>(icon.get());
  Icons()[handle] = std::move(icon);
  return handle;
}

const display::Image* IconImage(HICON icon) {
  auto it = Icons().find(icon);
  return it == Icons().end() ? nullptr : &it->second->images.front();
}

// With widths 16, 32 and 48, a request for 24 gives 32, and one for 64 gives 48. Strict
// comparisons mean that the earlier of two equally wide images wins.
const display::Image* IconImageFor(HICON icon, int device_size) {
  auto it = Icons().find(icon);
  if (it == Icons().end()) return nullptr;
  const display::Image* fit = nullptr;
  const display::Image* largest = nullptr;
  for (const display::Image& image : it->second->images) {
    if (!largest || image.width > largest->width) largest = &image;
    if (image.width >= device_size && (!fit || image.width < fit->width)) fit = &image;
  }
  return fit ? fit : largest;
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
  const winsys::display::Image* own = IconImage(icon);
  if (!own || own->width <= 0 || own->height <= 0) return FALSE;
  if (cx <= 0) cx = own->width;
  if (cy <= 0) cy = own->height;
  // On a dense surface the icon covers more device pixels: a larger image of it draws sharper.
  double scale = 1, unused = 1;
  cairo_surface_get_device_scale(dc->surface, &scale, &unused);
  // Adding 0.5 rounds to the nearest pixel: cx 16 at scale 2 asks for a 32-pixel image.
  const winsys::display::Image* image = IconImageFor(icon, static_cast<int>(cx * scale + 0.5));
  if (!image || image->width <= 0 || image->height <= 0) return FALSE;
  // Cairo reads the pixels in place, so the icon must outlive the drawing below.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->pixels.data())),
      CAIRO_FORMAT_ARGB32, image->width, image->height, image->width * 4);
  cairo_t* cr = Cairo(*dc);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Translation comes before scaling, so x and y stay in the DC's units. A 32-pixel image drawn at
  // cx 16 is scaled by 0.5.
  cairo_scale(cr, double(cx) / image->width, double(cy) / image->height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Exactly the cx x cy pixels asked for: a stretched image neither bleeds past them nor fades
  // at its own edges.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, image->width, image->height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(source);
  return TRUE;
}

// Zero width and height make DrawIconEx use the icon's own size.
BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
