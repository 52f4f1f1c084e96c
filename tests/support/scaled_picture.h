// Whether a picture drawn at an integer device scale shows what the same window shows at 1x.
//
// The 2x picture is box-filtered down (each scale x scale block averaged) and compared with the
// 1x one pixel by pixel, in two kinds of region:
// - Outside text, everything is drawn as whole-pixel rectangles without antialiasing (fills,
//   edges, borders), so a block is exactly the 1x pixel scaled: the averaged block must equal
//   it, up to one level of rounding. A border a pixel off, or anything not scaled, fails here.
// - Text (and icons, the frame's glyphs) is rasterised afresh at the device size: glyph shapes
//   and hinting differ, so single pixels may differ a lot, and the comparison is of the ink as
//   a whole, region by region (ink: how far a pixel is from the region's background, its most
//   common colour at 1x). Both pictures must carry the same amount of ink, give or take a
//   tenth, with its centre of mass in the same place within a third of a pixel, and its extent
//   (the pixels at least half inked) the same within a pixel on each side: text in another
//   place, size or weight, or missing, fails. (Our form: ink within 2%, centres within 0.18 px;
//   its text drawn one device pixel off moves them 0.52 px or more.) And the device picture must
//   have detail finer than a logical pixel there (blocks whose pixels differ), or it is only the 1x
//   picture enlarged.
#pragma once

#include <algorithm>
#include <climits>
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

// Thresholds.
constexpr int kExactLevels = 1;        // 8-bit levels: rounding of the block average
constexpr double kInkRatio = 1.1;      // either way
constexpr double kCentreShift = 0.35;  // logical pixels
constexpr int kExtentShift = 1;        // logical pixels, each side
constexpr double kFineShare = 0.2;     // of the inked pixels; 0 for a picture only enlarged

inline int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

// How far `c` is from `background`: the largest channel difference, 0..255.
inline int Ink(uint32_t c, uint32_t background) {
  int d = 0;
  for (int shift : {16, 8, 0})
    d = std::max(d, std::abs(Channel(c, shift) - Channel(background, shift)));
  return d;
}

struct InkSummary {
  double amount = 0, cx = 0, cy = 0;
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive; none: right < 0
};

struct ScaleComparison {
  int exact_pixels = 0, exact_mismatches = 0;
  int inked = 0, fine = 0;  // text pixels with ink in either picture; those with finer detail
  std::string first_mismatch;
  std::vector<std::string> text_mismatches;
  bool Matches() const {
    return exact_pixels > 0 && exact_mismatches == 0 && text_mismatches.empty() && inked > 0 &&
           fine >= kFineShare * inked;
  }
  std::string Describe() const {
    std::ostringstream out;
    out << exact_mismatches << " of " << exact_pixels << " pixels outside text differ"
        << (first_mismatch.empty() ? "" : " (first: " + first_mismatch + ")") << "; text: " << inked
        << " inked pixels, " << fine << " with finer detail (at least " << kFineShare * inked
        << ")";
    for (const std::string& m : text_mismatches) out << "; " << m;
    return out.str();
  }
};

// `device` is `logical` drawn `scale` times larger; `text` lists the text regions in logical
// pixels of both.
inline ScaleComparison CompareScaled(const Picture& logical, const Picture& device, int scale,
                                     const std::vector<PictureBox>& text) {
  ScaleComparison result;
  if (device.width != logical.width * scale || device.height != logical.height * scale) {
    result.first_mismatch = "the device picture is not " + std::to_string(scale) + "x the other";
    return result;
  }
  // The block average of the device picture, and whether a block holds more than one colour.
  Picture averaged{logical.width, logical.height, std::vector<uint32_t>(logical.rgb.size())};
  std::vector<bool> fine(logical.rgb.size());
  for (int y = 0; y < logical.height; ++y) {
    for (int x = 0; x < logical.width; ++x) {
      int sum[3] = {0, 0, 0};
      const uint32_t first = device.At(x * scale, y * scale);
      bool mixed = false;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          uint32_t c = device.At(x * scale + dx, y * scale + dy);
          mixed = mixed || c != first;
          for (int k = 0; k < 3; ++k) sum[k] += Channel(c, 16 - 8 * k);
        }
      }
      uint32_t a = 0;
      for (int k = 0; k < 3; ++k)
        a = (a << 8) | static_cast<uint32_t>((sum[k] + scale * scale / 2) / (scale * scale));
      size_t i = static_cast<size_t>(y) * logical.width + x;
      averaged.rgb[i] = a;
      fine[i] = mixed;
    }
  }
  auto in_text = [&](int x, int y) {
    for (const PictureBox& b : text)
      if (b.Contains(x, y)) return true;
    return false;
  };
  for (int y = 0; y < logical.height; ++y) {
    for (int x = 0; x < logical.width; ++x) {
      if (in_text(x, y)) continue;
      ++result.exact_pixels;
      uint32_t one = logical.At(x, y), two = averaged.At(x, y);
      if (Ink(one, two) > kExactLevels && result.exact_mismatches++ == 0) {
        std::ostringstream where;
        where << "at " << x << "," << y << std::hex << " 0x" << one << " vs 0x" << two;
        result.first_mismatch = where.str();
      }
    }
  }
  for (const PictureBox& b : text) {
    std::map<uint32_t, int> counts;
    for (int y = b.y; y < b.y + b.height; ++y)
      for (int x = b.x; x < b.x + b.width; ++x) ++counts[logical.At(x, y)];
    uint32_t background = 0;
    int most = -1;
    for (auto [colour, n] : counts)
      if (n > most) most = n, background = colour;
    int contrast = 0;  // the strongest ink of either picture
    for (int y = b.y; y < b.y + b.height; ++y)
      for (int x = b.x; x < b.x + b.width; ++x)
        contrast = std::max(
            {contrast, Ink(logical.At(x, y), background), Ink(averaged.At(x, y), background)});
    auto summarise = [&](const Picture& p) {
      InkSummary s;
      for (int y = b.y; y < b.y + b.height; ++y) {
        for (int x = b.x; x < b.x + b.width; ++x) {
          int ink = Ink(p.At(x, y), background);
          s.amount += ink;
          s.cx += ink * x;
          s.cy += ink * y;
          if (2 * ink >= contrast && contrast > 0) {
            s.left = std::min(s.left, x), s.right = std::max(s.right, x);
            s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
          }
        }
      }
      if (s.amount > 0) s.cx /= s.amount, s.cy /= s.amount;
      return s;
    };
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) {
        if (logical.At(x, y) == background && averaged.At(x, y) == background) continue;
        ++result.inked;
        if (fine[static_cast<size_t>(y) * logical.width + x]) ++result.fine;
      }
    }
    InkSummary one = summarise(logical), two = summarise(averaged);
    std::ostringstream what;
    what << "text at " << b.x << "," << b.y << ": ";
    if (one.amount == 0 && two.amount == 0) continue;
    if (one.amount == 0 || two.amount == 0 || two.amount > kInkRatio * one.amount ||
        one.amount > kInkRatio * two.amount) {
      what << "ink " << one.amount << " vs " << two.amount;
    } else if (std::abs(one.cx - two.cx) > kCentreShift ||
               std::abs(one.cy - two.cy) > kCentreShift) {
      what << "centre " << one.cx << "," << one.cy << " vs " << two.cx << "," << two.cy;
    } else if (std::abs(one.left - two.left) > kExtentShift ||
               std::abs(one.top - two.top) > kExtentShift ||
               std::abs(one.right - two.right) > kExtentShift ||
               std::abs(one.bottom - two.bottom) > kExtentShift) {
      what << "extent " << one.left << "," << one.top << "-" << one.right << "," << one.bottom
           << " vs " << two.left << "," << two.top << "-" << two.right << "," << two.bottom;
    } else {
      continue;
    }
    result.text_mismatches.push_back(what.str());
  }
  return result;
}

}  // namespace testsupport
