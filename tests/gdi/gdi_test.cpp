// Fills, lines, edges, clipping and the DC's state, checked pixel by pixel.
#include <cairo.h>
#include <gtest/gtest.h>

#include "gdi/icons.h"
#include "gdi_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(SysColors, AreTheCurrentWindowsDefaults) {
  struct Case {
    int index;
    COLORREF color;
  } cases[] = {
      {COLOR_BTNFACE, RGB(240, 240, 240)},       {COLOR_WINDOW, RGB(255, 255, 255)},
      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},          {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
      {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_3DSHADOW, RGB(160, 160, 160)},
      {COLOR_3DHILIGHT, RGB(255, 255, 255)},     {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
      {COLOR_3DLIGHT, RGB(227, 227, 227)},       {COLOR_GRAYTEXT, RGB(109, 109, 109)},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSysColor(c.index), c.color) << "index " << c.index;
}

// Right and bottom are exclusive: columns 2 to 4 and rows 3 to 6 make 3 * 4 = 12 pixels. The
// second count covers the whole surface, so a pixel painted outside the rectangle shows as well.
TEST_F(SurfaceDCTest, FillRectCoversExactlyItsPixels) {
  RECT rc{2, 3, 5, 7};
  ASSERT_TRUE(FillRect(hdc_, &rc, GetSysColorBrush(COLOR_HIGHLIGHT)));
  EXPECT_EQ(CountOther(2, 3, 5, 7, GetSysColor(COLOR_HIGHLIGHT)), 0);
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 3 * 4);
}

// A small number in place of a handle means a system colour. The one is added so that colour index
// 0 does not look like a null handle.
TEST_F(SurfaceDCTest, FillRectTakesSystemColorPlusOneAsBrush) {
  RECT rc{0, 0, 4, 4};
  FillRect(hdc_, &rc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(Pixel(1, 1), RGB(240, 240, 240));
}

TEST_F(SurfaceDCTest, NullBrushFillsNothing) {
  RECT rc{0, 0, 10, 10};
  FillRect(hdc_, &rc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 0);
}

TEST_F(SurfaceDCTest, FrameRectDrawsOnePixelInside) {
  HBRUSH red = CreateSolidBrush(kRed);
  RECT rc{10, 10, 20, 15};
  FrameRect(hdc_, &rc, red);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(19, 14), kRed);
  EXPECT_EQ(Pixel(11, 11), kWhite);
  EXPECT_EQ(Pixel(20, 14), kWhite);
  // A frame of 10 by 5 has two full rows of 10, and two sides of 3 between them, as the corners
  // already belong to the rows: 26 pixels.
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 2 * 10 + 2 * 3);
  DeleteObject(red);
}

// The DC_BRUSH stock object paints in a colour that each DC holds (white until set), so a
// control can paint several colours without making a brush for each.
TEST_F(SurfaceDCTest, DcBrushPaintsInItsDcsOwnColour) {
  const auto dc_brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  EXPECT_EQ(GetDCBrushColor(hdc_), kWhite);
  EXPECT_EQ(SetDCBrushColor(hdc_, kRed), kWhite);
  EXPECT_EQ(GetDCBrushColor(hdc_), kRed);
  RECT fill{0, 0, 4, 4}, frame{10, 10, 20, 15};
  FillRect(hdc_, &fill, dc_brush);
  // The brush takes the colour at the time of each drawing call, so the fill made before this line
  // stays red and only the frame turns blue.
  SetDCBrushColor(hdc_, RGB(0, 0, 255));
  FrameRect(hdc_, &frame, dc_brush);
  EXPECT_EQ(CountOther(0, 0, 4, 4, kRed), 0);
  EXPECT_EQ(Pixel(10, 10), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(19, 14), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(11, 11), kWhite);
  // Another DC on the same pixels has its own colour.
  HDC other = winsys::gdi::CreateSurfaceDC(surface_, 0, 0, nullptr);
  // The second DC was never given a colour, so its fill is white. It covers the corner of the red
  // square and leaves (3, 3) red.
  RECT over{0, 0, 2, 2};
  FillRect(other, &over, dc_brush);
  winsys::gdi::DestroySurfaceDC(other);
  EXPECT_EQ(Pixel(0, 0), kWhite);
  EXPECT_EQ(Pixel(3, 3), kRed);
  EXPECT_EQ(SetDCBrushColor(nullptr, kRed), CLR_INVALID);
}

// The first line paints x 5 to 14. Its end point (15, 5) is painted only because the second line
// starts there and runs down to y 9, which makes 10 + 5 pixels with (15, 10) left white.
TEST_F(SurfaceDCTest, LineToStopsBeforeItsEndPoint) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(hdc_, pen);
  MoveToEx(hdc_, 5, 5, nullptr);
  LineTo(hdc_, 15, 5);
  LineTo(hdc_, 15, 10);
  EXPECT_EQ(CountOther(5, 5, 15, 6, kRed), 0);
  EXPECT_EQ(CountOther(15, 5, 16, 10, kRed), 0);
  EXPECT_EQ(Pixel(15, 10), kWhite);
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 10 + 5);
  // The old pen goes back first, because a pen that is still selected would not be deleted.
  SelectObject(hdc_, old);
  EXPECT_TRUE(DeleteObject(pen));
}

// The shape covers x 4 to 9 and y 4 to 8. The DC's initial pen draws the black border, one pixel
// wide, which leaves x 5 to 8 and y 5 to 7 for the brush.
TEST_F(SurfaceDCTest, RectangleFramesWithPenAndFillsWithBrush) {
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(hdc_, red);
  Rectangle(hdc_, 4, 4, 10, 9);
  EXPECT_EQ(Pixel(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(9, 8), RGB(0, 0, 0));
  EXPECT_EQ(CountOther(5, 5, 9, 8, kRed), 0);
  EXPECT_EQ(Pixel(10, 8), kWhite);
  SelectObject(hdc_, old);
  DeleteObject(red);
}

// The edge is two rings of one pixel, dark at the top left and light at the bottom right.
// BF_ADJUST then shrinks the rectangle by both rings, from 0, 0, 20, 10 to 2, 2, 18, 8.
TEST_F(SurfaceDCTest, SunkenEdgeUsesTheFourThreeDColours) {
  RECT rc{0, 0, 20, 10};
  ASSERT_TRUE(DrawEdge(hdc_, &rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
  EXPECT_EQ(Pixel(5, 0), GetSysColor(COLOR_3DSHADOW));    // outer top
  EXPECT_EQ(Pixel(0, 5), GetSysColor(COLOR_3DSHADOW));    // outer left
  EXPECT_EQ(Pixel(5, 9), GetSysColor(COLOR_3DHILIGHT));   // outer bottom
  EXPECT_EQ(Pixel(19, 5), GetSysColor(COLOR_3DHILIGHT));  // outer right
  EXPECT_EQ(Pixel(5, 1), GetSysColor(COLOR_3DDKSHADOW));  // inner top
  EXPECT_EQ(Pixel(1, 5), GetSysColor(COLOR_3DDKSHADOW));  // inner left
  EXPECT_EQ(Pixel(5, 8), GetSysColor(COLOR_3DLIGHT));     // inner bottom
  EXPECT_EQ(Pixel(18, 5), GetSysColor(COLOR_3DLIGHT));    // inner right
  EXPECT_EQ(Pixel(5, 5), kWhite);                         // no BF_MIDDLE
  EXPECT_EQ(rc.left, 2);
  EXPECT_EQ(rc.top, 2);
  EXPECT_EQ(rc.right, 18);
  EXPECT_EQ(rc.bottom, 8);
}

TEST_F(SurfaceDCTest, RaisedEdgeWithMiddleFillsTheFace) {
  RECT rc{0, 0, 10, 10};
  DrawEdge(hdc_, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  EXPECT_EQ(Pixel(4, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(Pixel(4, 1), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(Pixel(4, 9), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(Pixel(4, 8), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(Pixel(4, 4), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(rc.right, 10);  // no BF_ADJUST
}

TEST_F(SurfaceDCTest, EdgeOnOneSideOnly) {
  // On black, the white highlight line and any stray pixel below it can be told apart from the
  // background.
  Clear(RGB(0, 0, 0));
  RECT rc{0, 0, 10, 10};
  DrawEdge(hdc_, &rc, EDGE_ETCHED, BF_TOP | BF_ADJUST);
  EXPECT_EQ(Pixel(4, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(Pixel(4, 1), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(CountOther(0, 2, 10, 10, RGB(0, 0, 0)), 0);
  // Only the side that was drawn moves, by the two lines of the etched edge.
  EXPECT_EQ(rc.top, 2);
  EXPECT_EQ(rc.left, 0);
}

// Every second pixel of the border is inverted, starting at the corner. Inverting the same pixels
// again restores them, which is how a focus mark is removed without repainting.
TEST_F(SurfaceDCTest, FocusRectIsDottedAndUndoesItself) {
  RECT rc{4, 4, 14, 10};
  DrawFocusRect(hdc_, &rc);
  EXPECT_EQ(Pixel(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(5, 4), kWhite);
  EXPECT_EQ(Pixel(6, 4), RGB(0, 0, 0));
  EXPECT_EQ(CountOther(5, 5, 13, 9, kWhite), 0);
  DrawFocusRect(hdc_, &rc);
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 0);
}

TEST_F(SurfaceDCTest, InvertRectInverts) {
  RECT rc{0, 0, 3, 3};
  InvertRect(hdc_, &rc);
  EXPECT_EQ(Pixel(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(3, 3), kWhite);
}

// The clip is a 10 by 10 square with a 2 by 2 hole, so filling the whole surface changes 100 - 4 =
// 96 pixels.
TEST_F(SurfaceDCTest, ClipRectsLimitDrawingAndRestoreDCUndoesThem) {
  int saved = SaveDC(hdc_);
  EXPECT_EQ(IntersectClipRect(hdc_, 10, 10, 20, 20), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(hdc_, 12, 12, 14, 14), COMPLEXREGION);
  RECT all{0, 0, kWidth, kHeight};
  FillRect(hdc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 100 - 4);
  EXPECT_EQ(Pixel(12, 12), kWhite);
  ASSERT_TRUE(RestoreDC(hdc_, saved));
  // The same fill now reaches every pixel, which shows that the restore removed both the square
  // and the hole.
  FillRect(hdc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, RGB(0, 0, 0)), 0);
  EXPECT_FALSE(RestoreDC(hdc_, -1));  // nothing left to restore
}

TEST_F(SurfaceDCTest, ViewportOriginMovesDrawing) {
  // Starting from -1 shows that the call really wrote the old origin, which is 0.
  POINT previous{-1, -1};
  SetViewportOrgEx(hdc_, 10, 5, &previous);
  EXPECT_EQ(previous.x, 0);
  RECT rc{0, 0, 2, 2};
  FillRect(hdc_, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The rectangle at 0, 0 lands at 10, 5 on the surface. The count of 4 over the whole surface
  // shows that nothing was painted at the old place.
  EXPECT_EQ(CountOther(10, 5, 12, 7, RGB(0, 0, 0)), 0);
  EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, kWhite), 4);
  POINT now;
  GetViewportOrgEx(hdc_, &now);
  EXPECT_EQ(now.x, 10);
  EXPECT_EQ(now.y, 5);
}

TEST(SurfaceDC, OriginAndClipComeFromItsCreator) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_rectangle_int_t clip_rect{10, 10, 10, 10};
  cairo_region_t* clip = cairo_region_create_rectangle(&clip_rect);
  HDC hdc = winsys::gdi::CreateSurfaceDC(s, 10, 10, clip);
  cairo_region_destroy(clip);  // the DC keeps its own copy
  // With the origin at 10, 10 this covers 5 to 39 on the surface, and the clip cuts it to 10 to
  // 19. The probes sit just inside and just outside both corners; untouched pixels are 0 because a
  // new image surface is transparent.
  RECT rc{-5, -5, 30, 30};
  FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  winsys::gdi::DestroySurfaceDC(hdc);
  EXPECT_FALSE(winsys::gdi::IsDC(hdc));
  cairo_surface_flush(s);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // The stride is in bytes, and dividing by 4 turns it into pixels for the uint32_t pointer.
  int stride = cairo_image_surface_get_stride(s) / 4;
  EXPECT_EQ(px[9 * stride + 9], 0u);
  EXPECT_EQ(px[10 * stride + 10], 0xFFFFFFFFu);
  EXPECT_EQ(px[19 * stride + 19], 0xFFFFFFFFu);
  EXPECT_EQ(px[20 * stride + 20], 0u);
  cairo_surface_destroy(s);
}

// Each setter returns the value it replaces, so the first calls also check a new DC's defaults:
// black text on an opaque white background.
TEST_F(SurfaceDCTest, ColoursAndModesRoundTrip) {
  EXPECT_EQ(SetTextColor(hdc_, kRed), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(hdc_), kRed);
  EXPECT_EQ(SetBkColor(hdc_, RGB(1, 2, 3)), kWhite);
  EXPECT_EQ(GetBkColor(hdc_), RGB(1, 2, 3));
  EXPECT_EQ(SetBkMode(hdc_, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(hdc_), TRANSPARENT);
  EXPECT_EQ(GetTextColor(nullptr), CLR_INVALID);
}

TEST_F(SurfaceDCTest, DeletingSelectedOrStockObjectsIsHarmless) {
  HBRUSH brush = CreateSolidBrush(kRed);
  SelectObject(hdc_, brush);
  EXPECT_FALSE(DeleteObject(brush));  // still selected: kept alive
  // The rectangle's inside is still red, so the refused delete left the brush usable.
  Rectangle(hdc_, 0, 0, 5, 5);
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));
  // Selecting another brush returns the old one and releases it, so the delete that follows
  // succeeds.
  EXPECT_EQ(SelectObject(hdc_, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));  // already gone
  // A deleted handle is refused with null and leaves the DC usable, as the next selection shows.
  EXPECT_EQ(SelectObject(hdc_, brush), nullptr);
  EXPECT_NE(SelectObject(hdc_, GetStockObject(DEFAULT_GUI_FONT)), nullptr);
}

}  // namespace

namespace {

TEST_F(SurfaceDCTest, DrawIconExCompositesTheIconsImage) {
  winsys::display::Image image;
  image.width = image.height = 2;
  // Opaque red, then fully transparent pixels (premultiplied ARGB).
  image.pixels = {0xFFFF0000u, 0x00000000u, 0x00000000u, 0xFFFF0000u};
  HICON icon = winsys::gdi::CreateIconFromImage(image);
  ASSERT_NE(icon, nullptr);
  // Width and height of 0 draw the icon at its own size, 2 by 2. The pixels are stored row by row,
  // so red falls on (4, 4) and (5, 5), and the transparent ones on the other diagonal.
  ASSERT_TRUE(DrawIconEx(hdc_, 4, 4, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(Pixel(4, 4), kRed);
  EXPECT_EQ(Pixel(5, 4), kWhite);  // transparent: the background shows
  EXPECT_EQ(Pixel(5, 5), kRed);
  // Wipes the first drawing, so the next probe can only see what DrawIcon paints.
  Clear(kWhite);
  ASSERT_TRUE(DrawIcon(hdc_, 0, 0, icon));
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_FALSE(DrawIconEx(hdc_, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
  winsys::gdi::DestroyIconObject(icon);
}

}  // namespace
