// Whether a picture drawn at an integer device scale shows what the same window shows at 1x.
//
// The 2x picture is box-filtered down (each scale x scale block averaged) and compared with the
// 1x one pixel by pixel, in two kinds of region:
// - Outside text, everything is drawn as whole-pixel rectangles without antialiasing (fills,
//   edges, borders), so a block is exactly the 1x pixel scaled: the averaged block must equal
//   it, up to one level of rounding. A border a pixel off, or anything not scaled, fails here.
// - Text (and icons, the frame's glyphs) is rasterised afresh at the device size: glyph shapes
//   and hinting differ, so single pixels may differ a lot. Over the region's ink (the pixels
//   that differ from its background in either picture) the mean difference must stay small: a
//   glyph in another place, another size or missing leaves most ink unmatched. And the device
//   picture must have detail finer than a logical pixel there (blocks whose pixels differ), or
//   it is only the 1x picture enlarged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row-major
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

struct PictureBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Thresholds, in 8-bit levels per channel.
constexpr int kExactLevels = 1;           // rounding of the block average
constexpr double kTextInkMeanLevels = 8;  // the form: 3.8; its text 1 px off: 13.9, half: 9.5
constexpr double kTextFineShare = 0.2;    // of the ink; 0 for a picture only enlarged

struct ScaleComparison {
  int exact_pixels = 0, exact_mismatches = 0;
  int text_ink = 0, text_fine = 0;
  double text_ink_mean = 0;
  std::string first_mismatch;
  bool Matches() const {
    return exact_pixels > 0 && exact_mismatches == 0 && text_ink > 0 &&
           text_ink_mean <= kTextInkMeanLevels && text_fine >= kTextFineShare * text_ink;
  }
  std::string Describe() const {
    std::ostringstream out;
    out << exact_mismatches << " of " << exact_pixels << " pixels outside text differ"
        << (first_mismatch.empty() ? "" : " (first: " + first_mismatch + ")")
        << "; text: " << text_ink << " ink pixels, mean difference " << text_ink_mean
        << " (at most " << kTextInkMeanLevels << "), " << text_fine
        << " with finer detail (at least " << kTextFineShare * text_ink << ")";
    return out.str();
  }
};

inline int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

// `device` is `logical` drawn `scale` times larger; `text` lists the text regions in logical
// pixels of both.
inline ScaleComparison CompareScaled(const Picture& logical, const Picture& device, int scale,
                                     const std::vector<PictureBox>& text) {
  ScaleComparison result;
  if (device.width != logical.width * scale || device.height != logical.height * scale) {
    result.first_mismatch = "the device picture is not " + std::to_string(scale) + "x the other";
    return result;
  }
  // The region's background: its most common colour at 1x.
  std::vector<uint32_t> background(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    std::map<uint32_t, int> counts;
    for (int y = text[i].y; y < text[i].y + text[i].height; ++y)
      for (int x = text[i].x; x < text[i].x + text[i].width; ++x) ++counts[logical.At(x, y)];
    int best = -1;
    for (auto [colour, n] : counts)
      if (n > best) best = n, background[i] = colour;
  }
  double ink_sum = 0;
  for (int y = 0; y < logical.height; ++y) {
    for (int x = 0; x < logical.width; ++x) {
      int average[3] = {0, 0, 0};
      bool fine = false;
      const uint32_t first = device.At(x * scale, y * scale);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          uint32_t c = device.At(x * scale + dx, y * scale + dy);
          fine = fine || c != first;
          for (int k = 0; k < 3; ++k) average[k] += Channel(c, 16 - 8 * k);
        }
      }
      const uint32_t one = logical.At(x, y);
      int worst = 0, mean = 0;
      uint32_t averaged = 0;
      for (int k = 0; k < 3; ++k) {
        int a = (average[k] + scale * scale / 2) / (scale * scale);
        averaged = (averaged << 8) | static_cast<uint32_t>(a);
        int d = std::abs(a - Channel(one, 16 - 8 * k));
        worst = std::max(worst, d);
        mean += d;
      }
      size_t region = text.size();
      for (size_t i = 0; i < text.size() && region == text.size(); ++i)
        if (text[i].Contains(x, y)) region = i;
      if (region == text.size()) {
        ++result.exact_pixels;
        if (worst > kExactLevels && result.exact_mismatches++ == 0) {
          std::ostringstream where;
          where << "at " << x << "," << y << std::hex << " 0x" << one << " vs 0x" << averaged;
          result.first_mismatch = where.str();
        }
      } else if (one != background[region] || averaged != background[region]) {
        ++result.text_ink;
        ink_sum += mean / 3.0;
        if (fine) ++result.text_fine;
      }
    }
  }
  if (result.text_ink > 0) result.text_ink_mean = ink_sum / result.text_ink;
  return result;
}

}  // namespace testsupport
