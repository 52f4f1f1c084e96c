// The drawing objects behind HBRUSH, HPEN and HFONT, and the fonts they open.
#pragma once

#include <pango/pangocairo.h>

#include <string_view>

#include "display/display.h"
#include "winapi.h"

namespace winsys::gdi {

enum class ObjectKind { kBrush, kPen, kFont };

struct Object {
  explicit Object(ObjectKind k, bool is_stock = false) : kind(k), stock(is_stock) {}
  ObjectKind kind;
  bool stock;
};

struct Brush : Object {
  Brush(COLORREF c, bool is_null, bool is_stock, bool is_dc_brush = false)
      : Object(ObjectKind::kBrush, is_stock), color(c), null(is_null), dc_brush(is_dc_brush) {}
  COLORREF color;
  bool null;
  bool dc_brush;  // the DC_BRUSH stock object: it paints in each DC's own brush colour
};

struct Pen : Object {
  Pen(int s, int w, COLORREF c, bool is_stock)
      : Object(ObjectKind::kPen, is_stock), style(s), width(w), color(c) {}
  int style;
  int width;
  COLORREF color;
};

// An opened font: a pango description plus the metrics that GDI reports for it. One per
// distinct LOGFONTW, shared by every HFONT made from it and kept for the life of the process.
// Opening one starts fontconfig and loads the font file, so an HFONT opens its face only when
// text is first measured or drawn with it: a program maps its window before any font is read,
// and a stock font that nothing draws with costs nothing.
struct FontFace {
  PangoFontDescription* desc = nullptr;
  bool underline = false;
  bool strike_out = false;
  int em = 0;  // character height in pixels
  TEXTMETRICW metrics{};
};

struct Font : Object {
  Font(const LOGFONTW& l, bool is_stock) : Object(ObjectKind::kFont, is_stock), lf(l) {}
  LOGFONTW lf;
  const FontFace* opened = nullptr;  // FaceOf's, on first use
};

// The face behind `font`, opened (or found in the cache) on first use.
const FontFace& FaceOf(Font& font);

// The face of a font handle; the system font's for none (as a DC without a selected font).
const FontFace& FaceOf(HFONT font);

// The live object behind a handle of the given kind, or null. Brushes also accept the
// COLOR_* + 1 idiom (a small number standing for a system colour's brush).
Brush* AsBrush(HGDIOBJ handle);
Pen* AsPen(HGDIOBJ handle);
Font* AsFont(HGDIOBJ handle);
Object* AsObject(HGDIOBJ handle);

// The shared pango context every layout is made in (96 dpi, grayscale antialiasing, metrics
// hinted to whole pixels so that advances are integers as on GDI).
PangoContext* SharedPangoContext();
// The desktop's wishes for text rendering, over the context's own choices, hint by hint.
void ApplyFontRenderingHints(const display::FontRenderingHints& hints);

// A layout of `text` in `font` (null: the system font). The caller unrefs it.
PangoLayout* NewLayout(HFONT font, std::u16string_view text);

// How many characters of `text` no installed font can show (drawn as boxes) in `font`.
int UnknownGlyphCount(HFONT font, std::u16string_view text);

// Opens the face of `lf` and lays `sample` out in it, loading the fallback faces its characters
// need, and draws it off screen (the glyph cache for the size), without making a handle: for
// preparing in idle time what a window will draw with soon.
void PrepareFont(const LOGFONTW& lf, std::u16string_view sample);

// The installed family that stands for a LOGFONTW face name (exposed for tests).
std::string ResolveFamily(std::u16string_view face_name);

}  // namespace winsys::gdi
