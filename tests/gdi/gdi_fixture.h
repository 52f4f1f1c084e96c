// A DC on a small image surface, and pixel probes to check what was drawn.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "gdi/surface_dc.h"
#include "winapi.h"

// Each test gets its own white surface and a fresh DC, so no drawing or DC state carries over.
class SurfaceDCTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    Clear(RGB(255, 255, 255));
    hdc_ = winsys::gdi::CreateSurfaceDC(surface_, 0, 0, nullptr);
  }
  void TearDown() override {
    // The DC goes first, as it draws on the surface.
    winsys::gdi::DestroySurfaceDC(hdc_);
    cairo_surface_destroy(surface_);
  }

  // Paints through cairo directly, so the DC's clip, origin and colours have no effect.
  void Clear(COLORREF c) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }

  // The flush makes pending drawing visible in memory. Each pixel is a 32-bit word with alpha on
  // top, which is dropped: 0xFFFF0000 gives RGB(255, 0, 0). Coordinates are not checked and must
  // lie on the surface.
  COLORREF Pixel(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  }

  // Pixels in [left, right) x [top, bottom) that are not `c`.
  int CountOther(int left, int top, int right, int bottom, COLORREF c) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Pixel(x, y) != c;
    return n;
  }

  cairo_surface_t* surface_ = nullptr;
  HDC hdc_ = nullptr;
};
