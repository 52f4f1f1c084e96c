// The icon image decoder: one RT_ICON resource's bytes (a DIB with its AND mask, or a PNG) into
// the premultiplied ARGB image that an icon object holds.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/icons.h"

namespace winsys::gdi {
namespace {

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

std::optional<display::Image> DecodePng(const void* data, size_t size) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return std::nullopt;
  if (png.width == 0 || png.height == 0 || png.width > 256 || png.height > 256) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bgra.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  display::Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t* p = &bgra[i * 4];
    image.pixels[i] = Premultiplied(p[2], p[1], p[0], p[3]);
  }
  return image;
}

}  // namespace

std::optional<display::Image> DecodeIconImage(const void* data, size_t size) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return std::nullopt;
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, size);

  // BITMAPINFOHEADER, then the palette (up to 8 bits), the colour bitmap and the AND mask, both
  // bottom-up with rows padded to 4 bytes. The header's height counts both bitmaps.
  const auto* d = static_cast<const uint8_t*>(data);
  if (size < 40) return std::nullopt;
  uint32_t header_size = Le(d, 4);
  auto width = static_cast<int32_t>(Le(d + 4, 4));
  auto double_height = static_cast<int32_t>(Le(d + 8, 4));
  uint32_t bit_count = Le(d + 14, 2);
  uint32_t compression = Le(d + 16, 4);
  uint32_t colors_used = Le(d + 32, 4);
  if (header_size < 40 || header_size > size) return std::nullopt;
  if (width <= 0 || width > 256 || double_height <= 0 || double_height > 512 ||
      double_height % 2 != 0) {
    return std::nullopt;
  }
  if (compression != 0) return std::nullopt;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32) {
    return std::nullopt;
  }
  const int height = double_height / 2;
  size_t palette_count = 0;
  if (bit_count <= 8) {
    palette_count = colors_used != 0 ? colors_used : (1u << bit_count);
    if (palette_count > (1u << bit_count)) return std::nullopt;
  }
  const size_t xor_stride = (static_cast<size_t>(width) * bit_count + 31) / 32 * 4;
  const size_t and_stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  const size_t palette_at = header_size;
  const size_t xor_at = palette_at + palette_count * 4;
  const size_t and_at = xor_at + xor_stride * height;
  const bool has_mask = and_at + and_stride * height <= size;
  if (and_at > size || (!has_mask && bit_count != 32)) return std::nullopt;

  display::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = d + xor_at + xor_stride * static_cast<size_t>(height - 1 - y);
    const uint8_t* mask = d + and_at + and_stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t r, g, b, a;
      bool transparent = has_mask && (mask[x / 8] & (0x80 >> (x % 8))) != 0;
      if (bit_count == 32) {
        b = row[x * 4];
        g = row[x * 4 + 1];
        r = row[x * 4 + 2];
        a = row[x * 4 + 3];
        any_alpha = any_alpha || a != 0;
      } else if (bit_count == 24) {
        b = row[x * 3];
        g = row[x * 3 + 1];
        r = row[x * 3 + 2];
        a = transparent ? 0 : 255;
      } else {
        size_t bit = static_cast<size_t>(x) * bit_count;
        uint32_t index = (row[bit / 8] >> (8 - bit_count - bit % 8)) & ((1u << bit_count) - 1);
        if (index >= palette_count) return std::nullopt;
        const uint8_t* entry = d + palette_at + index * 4;
        b = entry[0];
        g = entry[1];
        r = entry[2];
        a = transparent ? 0 : 255;
      }
      image.pixels[static_cast<size_t>(y) * width + x] = Premultiplied(r, g, b, a);
    }
  }
  // A 32-bit image without any alpha is an old-style icon: its mask says what is transparent.
  if (bit_count == 32 && !any_alpha) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = d + xor_at + xor_stride * static_cast<size_t>(height - 1 - y);
      const uint8_t* mask = d + and_at + and_stride * static_cast<size_t>(height - 1 - y);
      for (int x = 0; x < width; ++x) {
        bool transparent = has_mask && (mask[x / 8] & (0x80 >> (x % 8))) != 0;
        image.pixels[static_cast<size_t>(y) * width + x] =
            Premultiplied(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], transparent ? 0 : 255);
      }
    }
  }
  return image;
}

}  // namespace winsys::gdi
