// Drawing on a dense surface (cairo's device scale 2, as the core's backing stores are on a
// dense screen): the calls stay in logical pixels, whole-pixel shapes come out as the 1x ones
// with every pixel doubled, and icons are drawn from the image that fits the device pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdi/icons.h"
#include "gdi/surface_dc.h"
#include "winapi.h"

namespace {

// Draws the same GDI calls on a surface of device scale 1 and on one of scale 2, then compares raw
// device pixels. Canvas owns the surface and its DC; drawing goes through the DC in logical units,
// while Device reads the surface memory in device pixels. The tests cover shapes, the default clip
// extent and the choice of icon image.
constexpr int kWidth = 48, kHeight = 48;

// A white surface of kWidth x kHeight logical pixels at `scale`, and a DC on it.
struct Canvas {
  explicit Canvas(int scale) {
    // The buffer is sized in device pixels and the device scale set next turns units back into
    // logical ones: at scale 2, 96 x 96 pixels still measure 48 x 48.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth * scale, kHeight * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    hdc = winsys::gdi::CreateSurfaceDC(surface, 0, 0, nullptr);
  }
  ~Canvas() {
    // The DC draws on the surface, so it goes first, before this reference to the surface is
    // dropped.
    winsys::gdi::DestroySurfaceDC(hdc);
    cairo_surface_destroy(surface);
  }
  // Takes device pixels, without a bounds check. The flush completes pending drawing before memory
  // is read, and the mask drops RGB24's unused top byte, leaving 0xRRGGBB, not COLORREF's byte
  // order.
  uint32_t Device(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  }
  cairo_surface_t* surface = nullptr;
  HDC hdc = nullptr;
};

// The brush lives only for the call, so `draw` must not keep it or leave it selected.
void WithBrush(COLORREF c, const std::function<void(HBRUSH)>& draw) {
  HBRUSH brush = CreateSolidBrush(c);
  draw(brush);
  DeleteObject(brush);
}

TEST(DenseSurface, WholePixelShapesAreThe1xPixelsDoubled) {
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
  } cases[] = {
      {"FillRect",
       [](HDC hdc) {
         RECT r{3, 4, 17, 9};
         WithBrush(RGB(10, 120, 200), [&](HBRUSH b) { FillRect(hdc, &r, b); });
       }},
      {"FrameRect",
       [](HDC hdc) {
         RECT r{2, 2, 30, 20};
         WithBrush(RGB(200, 30, 40), [&](HBRUSH b) { FrameRect(hdc, &r, b); });
       }},
      {"DrawEdge",
       [](HDC hdc) {
         RECT r{1, 1, 38, 28};
         DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
       }},
      {"DrawFocusRect",
       [](HDC hdc) {
         RECT r{5, 3, 33, 25};
         DrawFocusRect(hdc, &r);
       }},
      {"InvertRect",
       [](HDC hdc) {
         // The squares overlap from 10 to 20 on both axes; inverted twice, that part must be white
         // again.
         RECT a{0, 0, 20, 20}, b{10, 10, 30, 28};
         InvertRect(hdc, &a);
         InvertRect(hdc, &b);
       }},
      {"dotted and diagonal pens",
       [](HDC hdc) {
         HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
         HGDIOBJ old = SelectObject(hdc, dot);
         Rectangle(hdc, 4, 4, 30, 22);
         // A pen must be out of the DC before it is deleted; the diagonal below then uses the DC's
         // former pen.
         SelectObject(hdc, old);
         DeleteObject(dot);
         MoveToEx(hdc, 1, 28, nullptr);
         LineTo(hdc, 37, 2);
       }},
      {"clip and viewport",
       [](HDC hdc) {
         // The origin is set first so that it shifts the clip too: x 2..25 becomes 5..28, and the
         // hole's 8..12 becomes 11..15.
         SetViewportOrgEx(hdc, 3, 2, nullptr);
         IntersectClipRect(hdc, 2, 2, 25, 20);
         ExcludeClipRect(hdc, 8, 6, 12, 10);
         RECT r{0, 0, 40, 30};
         WithBrush(RGB(40, 160, 90), [&](HBRUSH b) { FillRect(hdc, &r, b); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New canvases for each case keep a clip or origin set by one from reaching the next.
    Canvas one(1), two(2);
    c.draw(one.hdc);
    c.draw(two.hdc);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 2 * kHeight; ++y) {
      for (int x = 0; x < 2 * kWidth; ++x) {
        // Halving maps each 2 x 2 block to its logical pixel: (7, 9) is checked against (3, 4).
        // The count grows only on a mismatch, and the first one records its position.
        if (two.Device(x, y) != one.Device(x / 2, y / 2) && wrong++ == 0)
          first = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << "device pixels unlike their logical one, first at " << first;
  }
}

TEST(DenseSurface, ADcWithoutAClipStopsAtTheSurfacesLogicalSize) {
  Canvas two(2);
  // Columns 48 to 96 exist as device pixels but lie outside the logical width, so nothing remains.
  EXPECT_EQ(IntersectClipRect(two.hdc, kWidth, 0, 2 * kWidth, kHeight), NULLREGION);
  // The first DC's clip is now empty and could only stay so; a new one shows that column 47 is
  // still inside.
  Canvas other(2);
  EXPECT_EQ(IntersectClipRect(other.hdc, kWidth - 1, 0, 2 * kWidth, kHeight), SIMPLEREGION);
}

winsys::display::Image Solid(int size, uint32_t argb) {
  winsys::display::Image image;
  image.width = image.height = size;
  image.pixels.assign(static_cast<size_t>(size) * size, argb);
  return image;
}

TEST(DenseSurface, DrawIconExDrawsFromTheImageThatFitsTheDevicePixels) {
  constexpr uint32_t kSmall = 0xFF00A000, kLarge = 0xFF0000C0, kHuge = 0xFFC00000;
  // As LoadIconW makes them: the icon's own size first, the group's others after it.
  HICON icon =
      winsys::gdi::CreateIconFromImages({Solid(32, kLarge), Solid(16, kSmall), Solid(64, kHuge)});
  HICON only = winsys::gdi::CreateIconFromImage(Solid(32, kLarge));
  struct Case {
    HICON icon;
    int scale, size;  // size 0: the icon's own
    // The colour names the image expected for size times scale: 16 at scale 2 needs 32 pixels, 20
    // at scale 1 takes the next larger, 32, and 40 at scale 2 needs 80, so the largest, 64,
    // serves.
    uint32_t shows;
  } cases[] = {
      {icon, 1, 16, kSmall}, {icon, 2, 16, kLarge}, {icon, 1, 0, kLarge},  {icon, 2, 0, kHuge},
      {icon, 1, 20, kLarge}, {icon, 2, 40, kHuge},  {only, 2, 16, kLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + ", size " + std::to_string(c.size));
    Canvas canvas(c.scale);
    ASSERT_TRUE(DrawIconEx(canvas.hdc, 2, 3, c.icon, c.size, c.size, 0, nullptr, DI_NORMAL));
    int size = c.size ? c.size : 32;
    int centre = (2 + size / 2) * c.scale;
    EXPECT_EQ(canvas.Device(centre, (3 + size / 2) * c.scale), c.shows & 0xFFFFFF);
    // Exactly the logical square it was asked for, in device pixels.
    EXPECT_EQ(canvas.Device(2 * c.scale, 3 * c.scale), c.shows & 0xFFFFFF);
    // With size 16 at scale 2 the icon covers device columns 4 to 35, so 3 and 36 must stay white.
    EXPECT_EQ(canvas.Device(2 * c.scale - 1, 3 * c.scale), 0xFFFFFFu);
    EXPECT_EQ(canvas.Device((2 + size) * c.scale - 1, (3 + size) * c.scale - 1),
              c.shows & 0xFFFFFF);
    EXPECT_EQ(canvas.Device((2 + size) * c.scale, (3 + size) * c.scale - 1), 0xFFFFFFu);
  }
  EXPECT_EQ(winsys::gdi::IconImage(icon)->width, 32) << "the icon's own size stays first";
  winsys::gdi::DestroyIconObject(icon);
  winsys::gdi::DestroyIconObject(only);
}

}  // namespace
