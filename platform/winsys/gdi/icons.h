// Icon objects: an HICON is an image that a DC can draw (DrawIconEx) and the display can show in
// a frame. They live in the drawing layer, beside their only painter; the core makes them from
// resources (LoadIconW) and hands their images to the display.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "display/display.h"
#include "winapi.h"

namespace winsys::gdi {

HICON CreateIconFromImage(display::Image image);
// One picture at several sizes (an icon group's images): the first is the icon's own size, the
// one IconImage gives; DrawIconEx draws from whichever fits the device pixels best.
HICON CreateIconFromImages(std::vector<display::Image> images);
// The icon's image, or null for an unknown handle.
const display::Image* IconImage(HICON icon);
// Of the icon's images, the smallest at least `device_size` pixels wide, else the largest; null
// for an unknown handle.
const display::Image* IconImageFor(HICON icon, int device_size);
// Frees an icon made by CreateIconFromImage; false for an unknown handle.
bool DestroyIconObject(HICON icon);

// Decodes one RT_ICON image (a DIB of 1, 4, 8, 24 or 32 bits with its AND mask, or a PNG) into
// premultiplied ARGB. Returns nullopt for data that is not a well-formed icon image.
std::optional<display::Image> DecodeIconImage(const void* data, size_t size);

}  // namespace winsys::gdi
