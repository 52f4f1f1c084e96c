// icontheme, run as the build runs it: an .ico of known pixels in, an icon theme's PNGs out.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A square 32-bit icon image: straight ARGB pixels, top row first.
struct Picture {
  int size;
  std::vector<uint32_t> argb;
};

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BITMAPINFOHEADER DIB (height doubled for the AND mask, rows bottom-up), as an .ico stores
// it; the mask is all zero, so the alpha channel decides.
std::vector<uint8_t> Dib(const Picture& p) {
  std::vector<uint8_t> d;
  int mask_stride = ((p.size + 31) / 32) * 4;
  Put(d, 40, 4);
  Put(d, p.size, 4);
  Put(d, p.size * 2, 4);
  Put(d, 1, 2);
  Put(d, 32, 2);
  for (int i = 0; i < 6; ++i) Put(d, 0, 4);
  for (int y = p.size - 1; y >= 0; --y) {
    for (int x = 0; x < p.size; ++x) Put(d, p.argb[y * p.size + x], 4);
  }
  d.insert(d.end(), static_cast<size_t>(mask_stride) * p.size, 0);
  return d;
}

void WriteIco(const fs::path& path, const std::vector<Picture>& pictures) {
  std::vector<uint8_t> file;
  Put(file, 0, 2);
  Put(file, 1, 2);
  Put(file, pictures.size(), 2);
  std::vector<std::vector<uint8_t>> images;
  for (const Picture& p : pictures) images.push_back(Dib(p));
  uint32_t offset = 6 + 16 * pictures.size();
  for (size_t i = 0; i < pictures.size(); ++i) {
    file.push_back(static_cast<uint8_t>(pictures[i].size));
    file.push_back(static_cast<uint8_t>(pictures[i].size));
    Put(file, 0, 2);
    Put(file, 1, 2);
    Put(file, 32, 2);
    Put(file, images[i].size(), 4);
    Put(file, offset, 4);
    offset += images[i].size();
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// A 4x4 picture of four opaque colours in 2x2 quarters, with a half-transparent corner pixel.
Picture Quarters() {
  Picture p{4, std::vector<uint32_t>(16)};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      static constexpr uint32_t kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
      p.argb[y * 4 + x] = kColours[(y / 2) * 2 + x / 2];
    }
  }
  p.argb[0] = 0x80FF0000;
  return p;
}

Picture Plain(int size, uint32_t argb) {
  return Picture{size, std::vector<uint32_t>(size * size, argb)};
}

struct ToolRun {
  int exit_code;
  fs::path theme;
};

ToolRun Theme(const std::string& name, const std::vector<Picture>& pictures,
              const std::string& sizes) {
  fs::path dir = fs::path(ICONTHEME_ARTIFACTS) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteIco(dir / "in.ico", pictures);
  std::string command = "'" ICONTHEME_PATH "' '" + (dir / "in.ico").string() + "' '" +
                        (dir / "hicolor").string() + "' app " + sizes + " 2> '" +
                        (dir / "err").string() + "'";
  int status = std::system(command.c_str());
  return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir / "hicolor"};
}

// Straight (unpremultiplied) ARGB of one pixel of a PNG the tool wrote.
class Png {
 public:
  explicit Png(const fs::path& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  uint32_t At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    uint32_t a = v >> 24;
    if (a == 0) return 0;
    auto c = [&](int shift) { return (((v >> shift) & 0xFF) * 255 + a / 2) / a; };
    return a << 24 | c(16) << 16 | c(8) << 8 | c(0);
  }

 private:
  cairo_surface_t* surface_;
};

fs::path Icon(const ToolRun& run, int size) {
  return run.theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "app.png";
}

// The icon's own size is the picture itself, and whole multiples repeat each pixel, so a theme
// icon is as sharp as the window's.
TEST(IconTheme, WholeMultiplesRepeatEachPixelExactly) {
  Picture quarters = Quarters();
  ToolRun run = Theme("multiples", {quarters}, "4 8 16");
  ASSERT_EQ(run.exit_code, 0);
  for (int size : {4, 8, 16}) {
    Png png(Icon(run, size));
    ASSERT_TRUE(png.ok()) << size;
    ASSERT_EQ(png.width(), size);
    ASSERT_EQ(png.height(), size);
    int factor = size / 4;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        uint32_t want = quarters.argb[(y / factor) * 4 + x / factor];
        // The half-transparent pixel survives premultiplication to within one step.
        if (want == 0x80FF0000) {
          EXPECT_EQ(png.At(x, y) >> 24, 0x80u) << size << ": " << x << "," << y;
        } else {
          EXPECT_EQ(png.At(x, y), want) << size << ": " << x << "," << y;
        }
      }
    }
  }
}

// Smaller sizes come from filtering, so each quarter keeps its colour where it is whole.
TEST(IconTheme, SmallerSizesKeepEachRegionsColour) {
  ToolRun run = Theme("smaller", {Quarters()}, "2");
  ASSERT_EQ(run.exit_code, 0);
  Png png(Icon(run, 2));
  ASSERT_TRUE(png.ok());
  ASSERT_EQ(png.width(), 2);
  EXPECT_EQ(png.At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(png.At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(png.At(1, 1), 0xFFFFFFFFu);
}

// Each size is made from the smallest image at least as large, else from the largest.
TEST(IconTheme, EachSizeStartsFromTheBestImageOfTheFile) {
  ToolRun run = Theme("choice", {Plain(8, 0xFF0000FF), Plain(4, 0xFFFF0000), Plain(16, 0xFF00FF00)},
                      "3 4 6 8 12 32");
  ASSERT_EQ(run.exit_code, 0);
  struct Case {
    int size;
    uint32_t colour;
  };
  for (Case c : {Case{3, 0xFFFF0000}, Case{4, 0xFFFF0000}, Case{6, 0xFF0000FF}, Case{8, 0xFF0000FF},
                 Case{12, 0xFF00FF00}, Case{32, 0xFF00FF00}}) {
    Png png(Icon(run, c.size));
    ASSERT_TRUE(png.ok()) << c.size;
    EXPECT_EQ(png.width(), c.size);
    EXPECT_EQ(png.At(c.size / 2, c.size / 2), c.colour) << c.size;
  }
}

TEST(IconTheme, ABrokenFileIsRefusedWithoutOutput) {
  fs::path dir = fs::path(ICONTHEME_ARTIFACTS) / "broken";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "in.ico") << "not an icon";
  std::string command = "'" ICONTHEME_PATH "' '" + (dir / "in.ico").string() + "' '" +
                        (dir / "hicolor").string() + "' app 16 2> /dev/null";
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_FALSE(fs::exists(dir / "hicolor"));
}

}  // namespace
