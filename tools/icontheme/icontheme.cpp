// Writes an .ico file's picture into an icon theme's folder tree, one PNG per requested size:
//
//   icontheme <icon.ico> <theme folder> <name> <size>...
//   -> <theme folder>/<size>x<size>/apps/<name>.png
//
// Each size starts from the smallest image of the file that is at least as large (else the
// largest). Enlarging first repeats pixels a whole number of times, so edges stay crisp, and only
// what is left over is filtered down; the image's own size comes out exactly as the window
// system draws it.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdi/icons.h"
#include "resource_script.h"

namespace {

using winsys::display::Image;

// The file's images, read as rescomp reads them into the executable (one RT_ICON each) and
// decoded as the window system decodes those.
std::vector<Image> ReadIcoFile(const std::string& path) {
  uint16_t last_id = 0;
  std::vector<rescomp::Resource> resources;
  try {
    resources =
        rescomp::IconResources(rescomp::ReadFile(path), rescomp::Id{"ICON", 0}, 0, &last_id, path);
  } catch (const rescomp::IconError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  std::vector<Image> images;
  for (const rescomp::Resource& r : resources) {
    if (!r.type.name.empty() || r.type.number != rescomp::kRtIcon) continue;
    std::optional<Image> image = winsys::gdi::DecodeIconImage(r.data.data(), r.data.size());
    if (!image) {
      throw std::runtime_error(path + ": image " + std::to_string(images.size() + 1) +
                               " is broken");
    }
    images.push_back(std::move(*image));
  }
  if (images.empty()) throw std::runtime_error(path + " holds no image");
  return images;
}

const Image& SourceFor(const std::vector<Image>& images, int size) {
  const Image* best = nullptr;
  for (const Image& image : images) {
    bool large_enough = image.width >= size && image.height >= size;
    bool better = !best || (large_enough ? (best->width < size || image.width < best->width)
                                         : (best->width < size && image.width > best->width));
    if (better) best = &image;
  }
  return *best;
}

// Both images are premultiplied ARGB, as cairo keeps them.
cairo_surface_t* SurfaceOf(const Image& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < image.width; ++x) row[x] = image.pixels[y * image.width + x];
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// `source` drawn into a new width x height surface, scaled by the given factors.
cairo_surface_t* Scaled(cairo_surface_t* source, int width, int height, double sx, double sy,
                        cairo_filter_t filter) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

void WriteSize(const Image& image, int size, const std::filesystem::path& file) {
  cairo_surface_t* surface = SurfaceOf(image);
  int factor = std::max((size + image.width - 1) / image.width, 1);
  if (factor > 1) {
    cairo_surface_t* larger = Scaled(surface, image.width * factor, image.height * factor, factor,
                                     factor, CAIRO_FILTER_NEAREST);
    cairo_surface_destroy(surface);
    surface = larger;
  }
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  if (width != size || height != size) {
    cairo_surface_t* fitted =
        Scaled(surface, size, size, double(size) / width, double(size) / height, CAIRO_FILTER_GOOD);
    cairo_surface_destroy(surface);
    surface = fitted;
  }
  std::filesystem::create_directories(file.parent_path());
  cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + file.string() + ": " +
                             cairo_status_to_string(status));
  }
}

int Size(const char* text) {
  char* end = nullptr;
  long size = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || size < 1 || size > 1024) {
    throw std::runtime_error(std::string("not an icon size: ") + text);
  }
  return static_cast<int>(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: icontheme ICON.ico THEME-FOLDER NAME SIZE...\n");
    return 2;
  }
  try {
    std::vector<Image> images = ReadIcoFile(argv[1]);
    for (int i = 4; i < argc; ++i) {
      int size = Size(argv[i]);
      std::string folder = std::to_string(size) + "x" + std::to_string(size);
      WriteSize(SourceFor(images, size), size,
                std::filesystem::path(argv[2]) / folder / "apps" / (std::string(argv[3]) + ".png"));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icontheme: %s\n", e.what());
    return 1;
  }
  return 0;
}
