// Our frame, in the system look: sizing or fixed borders, a caption with the icon and the title,
// and boxes from the right (close, maximise, minimise) where the style asks.
#include "display/frame.h"

#include <pango/pangocairo.h>

#include "look/look.h"
#include "utf.h"

namespace winsys::display {
namespace {

using look::Rgb;

void SetColor(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The right and bottom edges are exclusive, so neighbouring boxes that share an edge never both
// claim the same pixel.
bool Inside(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// A caption brings a border with it even when the style's border flag is off; only a style with
// neither gets zero extents. Sizeable takes precedence over the fixed and thin borders, and the
// caption height is added to the top side alone.
FrameExtents Frame::ExtentsOf(const FrameStyle& style) {
  if (!style.border && !style.caption) return {};
  int b = style.sizeable                    ? look::kFrameSizeableBorder
          : (style.caption || style.dialog) ? look::kFrameFixedBorder
                                            : look::kFrameThinBorder;
  return FrameExtents{b, b + (style.caption ? look::kFrameCaptionHeight : 0), b, b};
}

Rect Frame::Outer() const {
  FrameExtents e = ExtentsOf(style_);
  return Rect{client_.left - e.left, client_.top - e.top, client_.right + e.right,
              client_.bottom + e.bottom};
}

Rect Frame::CaptionBand() const {
  Rect f = Outer();
  FrameExtents e = ExtentsOf(style_);
  return Rect{f.left + e.left, client_.top - look::kFrameCaptionHeight, f.right - e.right,
              client_.top};
}

// The caption's boxes from the right: close, then maximise, then minimise where asked for.
Rect Frame::Box(int index) const {
  // The index counts the boxes present, not their kinds: 0 is flush with the band's right end and
  // each further one sits a box width to the left.
  Rect band = CaptionBand();
  int right = band.right - index * look::kFrameBoxWidth;
  return Rect{right - look::kFrameBoxWidth, band.top, right, band.bottom};
}

FramePart Frame::PartAt(int x, int y) const {
  if (!Inside(Outer(), x, y) || Inside(client_, x, y)) return FramePart::kNone;
  if (!style_.caption || !Inside(CaptionBand(), x, y)) return FramePart::kBorder;
  // The index advances only for boxes the style has, because && skips the increment otherwise.
  // Without a close box, maximise is tested at Box(0); with one, a miss there leaves index at 1
  // for maximise. PaintCaption must count in the same order, or clicks would land on the wrong
  // glyph.
  int index = 0;
  // A disabled close box is caption to the pointer.
  if (style_.close_box && Inside(Box(index++), x, y)) {
    return style_.close_enabled ? FramePart::kClose : FramePart::kCaption;
  }
  if (style_.maximize_box && Inside(Box(index++), x, y)) return FramePart::kMaximize;
  if (style_.minimize_box && Inside(Box(index++), x, y)) return FramePart::kMinimize;
  return FramePart::kCaption;
}

void Frame::Paint(cairo_t* cr, const std::u16string& title, const Image& icon, bool active) const {
  Rect f = Outer();
  FrameExtents e = ExtentsOf(style_);
  // The fill covers the whole outer rectangle, client area included, so client contents have to be
  // drawn after it unless the caller clips. The caption is then painted over the border colour.
  if (e.left || e.top) {
    SetColor(cr, active ? look::kFrameActiveBorder : look::kFrameInactiveBorder);
    cairo_rectangle(cr, f.left, f.top, f.Width(), f.Height());
    cairo_fill(cr);
  }
  if (style_.caption) PaintCaption(cr, title, icon, active);
}

void Frame::PaintCaption(cairo_t* cr, const std::u16string& title, const Image& icon,
                         bool active) const {
  Rect band = CaptionBand();
  SetColor(cr, active ? look::kFrameActiveCaption : look::kFrameInactiveCaption);
  cairo_rectangle(cr, band.left, band.top, band.Width(), band.Height());
  cairo_fill(cr);
  Rgb ink = active ? look::kFrameActiveTitle : look::kFrameInactiveTitle;

  int text_left = band.left + look::kFrameTitleLeft;
  if (!icon.pixels.empty() && icon.width > 0 && icon.height > 0) {
    // Cairo borrows the pixels here rather than copying them, so the icon must outlive this
    // surface and hold width * height entries.
    cairo_surface_t* img = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(icon.pixels.data())),
        CAIRO_FORMAT_ARGB32, icon.width, icon.height, icon.width * 4);
    cairo_save(cr);
    constexpr double kSize = look::kFrameIconSize;
    // Integer division keeps the icon on whole logical pixels: a spare height of 5 gives an offset
    // of 2.
    cairo_translate(cr, text_left, band.top + (band.Height() - look::kFrameIconSize) / 2);
    // Each axis is scaled on its own, so an icon that isn't square is stretched into the square.
    cairo_scale(cr, kSize / icon.width, kSize / icon.height);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    text_left += look::kFrameIconAdvance;
  }

  int boxes =
      (style_.close_box ? 1 : 0) + (style_.maximize_box ? 1 : 0) + (style_.minimize_box ? 1 : 0);
  int text_right = band.right - boxes * look::kFrameBoxWidth - look::kFrameTitleRight;
  // With no room left between icon and boxes the title is skipped, as ellipsizing needs a positive
  // width.
  if (text_right > text_left) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(look::kFrameTitleFont);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    std::string utf8 = utf::Utf16ToUtf8(title);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_width(layout, (text_right - text_left) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    SetColor(cr, ink);
    cairo_move_to(cr, text_left, band.top + (band.Height() - th) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }

  SetColor(cr, ink);
  cairo_set_line_width(cr, 1.0);
  int index = 0;
  if (style_.close_box) {
    Rect b = Box(index++);
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    constexpr double h = look::kFrameGlyphHalf;
    // Only the cross is greyed; the ink is set back after it for the boxes that follow.
    if (!style_.close_enabled)
      SetColor(cr, active ? look::kFrameActiveDisabledGlyph : look::kFrameInactiveDisabledGlyph);
    cairo_move_to(cr, cx - h, cy - h);
    cairo_line_to(cr, cx + h, cy + h);
    cairo_move_to(cr, cx + h, cy - h);
    cairo_line_to(cr, cx - h, cy + h);
    cairo_stroke(cr);
    SetColor(cr, ink);
  }
  if (style_.maximize_box) {
    Rect b = Box(index++);
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    constexpr double h = look::kFrameGlyphHalf;
    cairo_rectangle(cr, cx - h, cy - h, 2 * h, 2 * h);
    cairo_stroke(cr);
  }
  if (style_.minimize_box) {
    Rect b = Box(index++);
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    constexpr double h = look::kFrameMinimizeHalf;
    // The half pixel centres the one-unit line on a row when cy is whole: cy = 10 covers 10 to 11
    // instead of straddling two rows.
    cairo_move_to(cr, cx - h, cy + 0.5);
    cairo_line_to(cr, cx + h, cy + 0.5);
    cairo_stroke(cr);
  }
}

}  // namespace winsys::display
