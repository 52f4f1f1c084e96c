// The icon image decoder: one RT_ICON resource's bytes (a DIB with its AND mask, or a PNG) into
// the premultiplied ARGB image that an icon object holds.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/icons.h"

namespace winsys::gdi {
namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `p`
// matters: 18 00 reads as 24. `bytes` is at most 4, and the caller has checked that they are
// there.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Adding 127 before dividing by 255 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
// Alpha 255 leaves a channel unchanged, alpha 0 clears it.
uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

std::optional<display::Image> DecodePng(const void* data, size_t size) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return std::nullopt;
  // Checked before the pixel buffer is sized from these numbers, which bounds it at 256 x 256 x 4
  // bytes.
  if (png.width == 0 || png.height == 0 || png.width > 256 || png.height > 256) {
    // A successful begin leaves libpng holding its read state, so leaving before the finish call
    // has to release it.
    png_image_free(&png);
    return std::nullopt;
  }
  // Whatever the PNG stores, libpng converts it to four bytes a pixel with blue first, hence red
  // at p[2] below.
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

// BITMAPINFOHEADER, then the palette (up to 8 bits), the colour bitmap and the AND mask, both
// bottom-up with rows padded to 4 bytes. The header's height counts both bitmaps.
struct Dib {
  // Borrowed: the resource bytes must outlive this struct.
  const uint8_t* data;
  int width, height;
  uint32_t bit_count;
  size_t palette_count;
  // Byte offsets from `data`.
  size_t palette_at, xor_at, and_at;
  size_t xor_stride, and_stride;
  bool has_mask;

  // Rows counted from the top of the image.
  const uint8_t* Row(int y) const {
    // Row 0 of a 32-row image is the stored row 31.
    return data + xor_at + xor_stride * static_cast<size_t>(height - 1 - y);
  }
  // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. Without a mask every pixel
  // counts as opaque.
  bool Transparent(int x, int y) const {
    if (!has_mask) return false;
    const uint8_t* mask = data + and_at + and_stride * static_cast<size_t>(height - 1 - y);
    return (mask[x / 8] & (0x80 >> (x % 8))) != 0;
  }
};

bool IsSupportedBitCount(uint32_t bit_count) {
  return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 24 || bit_count == 32;
}

// Checks everything the pixel readers rely on, so that they can index rows without bounds checks
// of their own.
std::optional<Dib> ParseDib(const uint8_t* d, size_t size) {
  if (size < 40) return std::nullopt;
  uint32_t header_size = Le(d, 4);
  auto width = static_cast<int32_t>(Le(d + 4, 4));
  // Read as signed, so a negative height is refused below instead of passing as a huge one.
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
  if (!IsSupportedBitCount(bit_count)) return std::nullopt;
  Dib dib{};
  dib.data = d;
  dib.width = width;
  dib.height = double_height / 2;
  dib.bit_count = bit_count;
  if (bit_count <= 8) {
    // Zero means a full palette, 16 entries at 4 bits.
    dib.palette_count = colors_used != 0 ? colors_used : (1u << bit_count);
    if (dib.palette_count > (1u << bit_count)) return std::nullopt;
  }
  // Rounds up to whole 32-bit words: 17 pixels at 24 bits are 51 bytes, stored as 52.
  dib.xor_stride = (static_cast<size_t>(width) * bit_count + 31) / 32 * 4;
  dib.and_stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  dib.palette_at = header_size;
  dib.xor_at = dib.palette_at + dib.palette_count * 4;
  dib.and_at = dib.xor_at + dib.xor_stride * dib.height;
  dib.has_mask = dib.and_at + dib.and_stride * dib.height <= size;
  // The colour bitmap must fit completely. Only a 32-bit image may lack its mask, since it can
  // carry alpha itself.
  if (dib.and_at > size || (!dib.has_mask && bit_count != 32)) return std::nullopt;
  return dib;
}

// One pixel, premultiplied; nothing for a palette index beyond the palette.
std::optional<uint32_t> DibPixel(const Dib& dib, int x, int y) {
  const uint8_t* row = dib.Row(y);
  const uint32_t a = dib.Transparent(x, y) ? 0 : 255;
  if (dib.bit_count == 32)
    return Premultiplied(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
  if (dib.bit_count == 24) return Premultiplied(row[x * 3 + 2], row[x * 3 + 1], row[x * 3], a);
  size_t bit = static_cast<size_t>(x) * dib.bit_count;
  // The leftmost pixel sits in the high bits: at 4 bits, x = 2 takes the upper half of byte 1 and
  // x = 3 the lower.
  uint32_t index = (row[bit / 8] >> (8 - dib.bit_count - bit % 8)) & ((1u << dib.bit_count) - 1);
  if (index >= dib.palette_count) return std::nullopt;
  const uint8_t* entry = dib.data + dib.palette_at + index * 4;
  return Premultiplied(entry[2], entry[1], entry[0], a);
}

// For 32-bit images only, as it reads a fourth byte per pixel.
bool HasAlpha(const Dib& dib) {
  for (int y = 0; y < dib.height; ++y)
    for (int x = 0; x < dib.width; ++x)
      if (dib.Row(y)[x * 4 + 3] != 0) return true;
  return false;
}

// A 32-bit image without any alpha is an old-style icon: its mask says what is transparent.
void ApplyMask(const Dib& dib, display::Image& image) {
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.Row(y);
    for (int x = 0; x < dib.width; ++x) {
      image.pixels[static_cast<size_t>(y) * dib.width + x] = Premultiplied(
          row[x * 4 + 2], row[x * 4 + 1], row[x * 4], dib.Transparent(x, y) ? 0 : 255);
    }
  }
}

std::optional<display::Image> DecodeDib(const uint8_t* d, size_t size) {
  std::optional<Dib> dib = ParseDib(d, size);
  if (!dib) return std::nullopt;
  display::Image image;
  image.width = dib->width;
  image.height = dib->height;
  image.pixels.resize(static_cast<size_t>(dib->width) * dib->height);
  for (int y = 0; y < dib->height; ++y) {
    for (int x = 0; x < dib->width; ++x) {
      std::optional<uint32_t> pixel = DibPixel(*dib, x, y);
      // One bad index rejects the whole image.
      if (!pixel) return std::nullopt;
      image.pixels[static_cast<size_t>(y) * dib->width + x] = *pixel;
    }
  }
  // With alpha zero everywhere, the loop above has premultiplied all colours to 0, so ApplyMask
  // reads them again from the DIB.
  if (dib->bit_count == 32 && !HasAlpha(*dib)) ApplyMask(*dib, image);
  return image;
}

}  // namespace

// The signature alone picks the decoder; the length test comes first to keep the comparison within
// the data.
std::optional<display::Image> DecodeIconImage(const void* data, size_t size) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return std::nullopt;
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, size);
  return DecodeDib(static_cast<const uint8_t*>(data), size);
}

}  // namespace winsys::gdi
