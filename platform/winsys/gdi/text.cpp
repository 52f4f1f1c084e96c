// Text output and measurement: TextOutW, DrawTextW, extents and metrics, laid out by pango.
#include <algorithm>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/testing.h"
#include "utf.h"

namespace winsys::gdi {
namespace {

size_t Length(LPCWSTR text, int count) {
  if (!text) return 0;
  if (count >= 0) return static_cast<size_t>(count);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int PixelWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  return PANGO_PIXELS_CEIL(logical.width);
}

int PixelWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return PANGO_PIXELS_CEIL(logical.width);
}

// Text whose width is its glyphs' advances: no control characters and no line or paragraph
// separators, which a layout treats apart (tab stops, breaks).
bool PlainRun(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t c) {
    return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029;
  });
}

// The width a one-line layout of `text` would have, from itemising and shaping alone: no line
// breaking, no layout lines. Fonts fall back exactly as in a layout (the same context, language
// and font description), and positions are rounded as the context rounds them.
int ShapedWidth(const FontFace& face, std::u16string_view text) {
  PangoContext* context = SharedPangoContext();
  const std::string utf8 = utf::Utf16ToUtf8(text);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(face.desc));
  GList* items =
      pango_itemize(context, utf8.data(), 0, static_cast<int>(utf8.size()), attrs, nullptr);
  pango_attr_list_unref(attrs);
  const PangoShapeFlags flags = pango_context_get_round_glyph_positions(context)
                                    ? PANGO_SHAPE_ROUND_POSITIONS
                                    : PANGO_SHAPE_NONE;
  PangoGlyphString* glyphs = pango_glyph_string_new();
  int width = 0;
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<PangoItem*>(l->data);
    pango_shape_with_flags(utf8.data() + item->offset, item->length, utf8.data(),
                           static_cast<int>(utf8.size()), &item->analysis, glyphs, flags);
    width += pango_glyph_string_get_width(glyphs);
    pango_item_free(item);
  }
  g_list_free(items);
  pango_glyph_string_free(glyphs);
  return PANGO_PIXELS_CEIL(width);
}

// Draws one line with its top at `y`: the baseline sits at the font's ascent, as TextOutW's
// default alignment puts it.
void ShowLine(DC& dc, PangoLayoutLine* line, int x, int y, const TEXTMETRICW& tm) {
  cairo_t* cr = Cairo(dc);
  SetSourceColor(cr, dc.state.text_color);
  cairo_move_to(cr, x, y + tm.tmAscent);
  pango_cairo_show_layout_line(cr, line);
  cairo_new_path(cr);
}

// A paragraph's text with the '&' prefixes resolved: "&&" is '&', "&x" underlines x.
struct Prefixed {
  std::u16string text;
  int underline = -1;  // UTF-16 index of the mnemonic character
};

Prefixed StripPrefixes(std::u16string_view in) {
  Prefixed out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'&') {
      out.text += in[i];
      continue;
    }
    if (i + 1 >= in.size()) break;  // a lone '&' at the end shows nothing
    if (in[i + 1] == u'&') {
      out.text += u'&';
    } else {
      out.underline = static_cast<int>(out.text.size());
      out.text += in[i + 1];
      if (utf::IsHighSurrogate(in[i + 1]) && i + 2 < in.size()) out.text += in[++i + 1];
    }
    ++i;
  }
  return out;
}

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

struct LaidOutLine {
  PangoLayout* layout;  // not owned; null for an empty line, which draws nothing
  int index;
  int width;
  int underline_x;  // the mnemonic's underline, from the line's start; -1 for none
  int underline_width;
};

// What DrawTextW lays out, one paragraph per line of the text; a single line drops the breaks.
std::vector<std::u16string> Paragraphs(std::u16string_view all, bool single) {
  std::vector<std::u16string> paragraphs;
  if (single) {
    std::u16string joined;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') joined += c;
    paragraphs.push_back(std::move(joined));
  } else if (!all.empty()) {
    for (auto line : SplitLines(all)) paragraphs.emplace_back(line);
  }
  return paragraphs;
}

void SetTabStops(PangoLayout* layout, const TEXTMETRICW& tm) {
  PangoTabArray* tabs = pango_tab_array_new(1, TRUE);
  pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, 8 * std::max<LONG>(1, tm.tmAveCharWidth));
  pango_layout_set_tabs(layout, tabs);
  pango_tab_array_free(tabs);
}

// Everything a layout's lines depend on: equal shapes give equal lines.
struct LayoutShape {
  const FontFace* face = nullptr;
  std::string text;  // UTF-8, the paragraphs joined by '\n'
  bool tabs = false;
  int wrap_width = 0;  // pixels; 0 for no wrapping
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  int ellipsize_width = 0;

  bool SameButWidth(const LayoutShape& o) const {
    return face == o.face && tabs == o.tabs && ellipsize == o.ellipsize &&
           ellipsize_width == o.ellipsize_width && text == o.text;
  }
};

// Wrapping at the box's width, or else an ellipsis where the text would overflow it.
void FitToWidth(LayoutShape& shape, UINT format, int box_width) {
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  if (wrap && box_width > 0) {
    shape.wrap_width = box_width;
  } else if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT) &&
             box_width > 0) {
    shape.ellipsize = (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END;
    shape.ellipsize_width = box_width;
  }
}

PangoLayout* MakeLayout(HFONT font, const LayoutShape& shape, const TEXTMETRICW& tm) {
  PangoLayout* layout = NewLayout(font, u"");
  // The paragraphs go to pango in one text, so that one layout (one itemising, one shaping run)
  // serves all of them.
  pango_layout_set_single_paragraph_mode(layout, FALSE);
  pango_layout_set_text(layout, shape.text.data(), static_cast<int>(shape.text.size()));
  if (shape.tabs) SetTabStops(layout, tm);
  if (shape.wrap_width > 0) {
    pango_layout_set_width(layout, shape.wrap_width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else if (shape.ellipsize != PANGO_ELLIPSIZE_NONE) {
    pango_layout_set_width(layout, shape.ellipsize_width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, shape.ellipsize);
  }
  return layout;
}

// The last few layouts, so that a text measured (DT_CALCRECT) and then painted in the same font
// is shaped once. Bounded; emptied when a font is deleted or the rendering options change, so a
// closed dialog's texts are not kept.
struct CachedLayout {
  LayoutShape shape;
  PangoLayout* layout;
  bool wrapped;  // some paragraph broke at the wrap width
  int widest;    // the widest line, in pixels
};

constexpr size_t kCachedLayouts = 4;

std::vector<CachedLayout>& LayoutCache() {
  static std::vector<CachedLayout> cache;
  return cache;
}

int WidestLine(PangoLayout* layout) {
  int widest = 0;
  for (int i = 0, n = pango_layout_get_line_count(layout); i < n; ++i)
    widest = std::max(widest, PixelWidth(pango_layout_get_line_readonly(layout, i)));
  return widest;
}

// An earlier layout gives the same lines at another wrap width when none of its paragraphs had
// to wrap and the widest still fits: then no paragraph wraps at the new width either.
bool Reusable(const CachedLayout& c, const LayoutShape& shape) {
  if (!c.shape.SameButWidth(shape)) return false;
  if (c.shape.wrap_width == shape.wrap_width) return true;
  return c.shape.wrap_width > 0 && shape.wrap_width > 0 && !c.wrapped &&
         c.widest <= shape.wrap_width;
}

// The layout for `shape`, owned by the cache and valid until the next call.
PangoLayout* LayoutFor(HFONT font, LayoutShape shape, const TEXTMETRICW& tm) {
  auto& cache = LayoutCache();
  for (size_t i = 0; i < cache.size(); ++i) {
    if (!Reusable(cache[i], shape)) continue;
    std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return cache.front().layout;
  }
  if (cache.size() == kCachedLayouts) {
    g_object_unref(cache.back().layout);
    cache.pop_back();
  }
  PangoLayout* layout = MakeLayout(font, shape, tm);
  const bool wrapped = pango_layout_is_wrapped(layout);
  const int widest = WidestLine(layout);
  cache.insert(cache.begin(), CachedLayout{std::move(shape), layout, wrapped, widest});
  return layout;
}

// Appends the layout's lines, each mnemonic's underline (UTF-8 indices) on the line that holds it.
void AppendLines(PangoLayout* layout, const std::vector<int>& mnemonics,
                 std::vector<LaidOutLine>& lines) {
  const size_t first = lines.size();
  for (int i = 0, n = pango_layout_get_line_count(layout); i < n; ++i)
    lines.push_back(
        LaidOutLine{layout, i, PixelWidth(pango_layout_get_line_readonly(layout, i)), -1, 0});
  for (int mnemonic : mnemonics) {
    int line_of_start = 0, x_start = 0, line_of_end = 0, x_end = 0;
    pango_layout_index_to_line_x(layout, mnemonic, FALSE, &line_of_start, &x_start);
    pango_layout_index_to_line_x(layout, mnemonic, TRUE, &line_of_end, &x_end);
    LaidOutLine& line = lines[first + static_cast<size_t>(line_of_start)];
    line.underline_x = PANGO_PIXELS(x_start);
    line.underline_width = std::max(1, PANGO_PIXELS(x_end) - line.underline_x);
  }
}

// The text's lines, top to bottom, all from one layout (none when there is nothing to shape).
std::vector<LaidOutLine> LayOut(const DC& dc, std::u16string_view all, UINT format, int box_width,
                                const TEXTMETRICW& tm) {
  std::u16string joined;
  std::vector<int> underlines;  // UTF-16 indices into `joined`
  const std::vector<std::u16string> paragraphs = Paragraphs(all, format & DT_SINGLELINE);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) joined += u'\n';
    Prefixed p;
    if (format & DT_NOPREFIX)
      p.text = paragraphs[i];
    else
      p = StripPrefixes(paragraphs[i]);
    if (p.underline >= 0 && !(format & DT_HIDEPREFIX))
      underlines.push_back(static_cast<int>(joined.size()) + p.underline);
    joined += p.text;
  }
  std::vector<LaidOutLine> lines;
  if (paragraphs.empty()) return lines;
  if (joined.size() + 1 == paragraphs.size()) {
    // Nothing to shape (only the separators): each paragraph one line of no width, the height an
    // empty paragraph takes. Buttons and labels without a caption paint this way, and pango's
    // setup would be most of their cost.
    lines.assign(paragraphs.size(), LaidOutLine{nullptr, 0, 0, -1, 0});
    return lines;
  }
  std::vector<int> offsets;
  LayoutShape shape;
  shape.face = &FaceOf(dc.state.font);
  shape.text = utf::Utf16ToUtf8(joined, &offsets);
  shape.tabs = format & DT_EXPANDTABS;
  FitToWidth(shape, format, box_width);
  std::vector<int> mnemonics;
  for (int u : underlines) mnemonics.push_back(offsets[static_cast<size_t>(u)]);
  AppendLines(LayoutFor(dc.state.font, std::move(shape), tm), mnemonics, lines);
  return lines;
}

// DT_CALCRECT without a layout: the widest paragraph's shaped width and one line per paragraph,
// when no paragraph would break and none holds a tab or control character (which a layout
// places at tab stops or treats apart). A message box is measured before its window is shown and
// painted after; measuring this way leaves the layout, its line breaking and the loading of every
// glyph's extents to the paint. False when only a layout can tell the lines.
bool MeasureByShaping(const DC& dc, std::u16string_view all, UINT format, RECT& rc, int& height,
                      const TEXTMETRICW& tm) {
  const std::vector<std::u16string> paragraphs = Paragraphs(all, format & DT_SINGLELINE);
  if (paragraphs.empty()) return false;
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && rc.right > rc.left;
  const FontFace& face = FaceOf(dc.state.font);
  int widest = 0;
  bool shaped = false;
  for (const std::u16string& paragraph : paragraphs) {
    const std::u16string text = (format & DT_NOPREFIX) ? paragraph : StripPrefixes(paragraph).text;
    if (text.empty()) continue;
    if (!PlainRun(text)) return false;
    const int width = ShapedWidth(face, text);
    if (wrap && width > rc.right - rc.left) return false;
    widest = std::max(widest, width);
    shaped = true;
  }
  if (!shaped) return false;  // nothing to shape: the layout path answers without pango
  height = static_cast<int>(paragraphs.size()) * tm.tmHeight;
  rc.right = rc.left + widest;
  rc.bottom = rc.top + height;
  return true;
}

// DT_VCENTER and DT_BOTTOM place a single line within the box; everything else starts at its top.
int TextTop(const RECT& rc, UINT format, int height) {
  const bool single = format & DT_SINGLELINE;
  int y = rc.top;
  if (single && (format & DT_VCENTER)) y = rc.top + (rc.bottom - rc.top - height) / 2;
  if (single && (format & DT_BOTTOM)) y = rc.bottom - height;
  return y;
}

// DT_CALCRECT: the box grows or shrinks to the widest line and the lines' height.
void FitRectToLines(RECT& rc, const std::vector<LaidOutLine>& lines, int height) {
  int widest = 0;
  for (const LaidOutLine& l : lines) widest = std::max(widest, l.width);
  rc.right = rc.left + widest;
  rc.bottom = rc.top + height;
}

int LineLeft(const RECT& rc, UINT format, int width) {
  if (format & DT_CENTER) return rc.left + (rc.right - rc.left - width) / 2;
  if (format & DT_RIGHT) return rc.right - width;
  return rc.left;
}

// Solid fills write pixels past cairo's clip, so the text's box limits them here (null: no box).
void FillWithin(DC& dc, const RECT* box, int left, int top, int right, int bottom, COLORREF c) {
  if (box) {
    left = std::max<int>(left, box->left);
    top = std::max<int>(top, box->top);
    right = std::min<int>(right, box->right);
    bottom = std::min<int>(bottom, box->bottom);
  }
  FillLogical(dc, left, top, right, bottom, c);
}

void DrawLine(DC& dc, const LaidOutLine& l, int x, int top, const TEXTMETRICW& tm,
              const RECT* box) {
  if (dc.state.bk_mode == OPAQUE)
    FillWithin(dc, box, x, top, x + l.width, top + tm.tmHeight, dc.state.bk_color);
  ShowLine(dc, pango_layout_get_line_readonly(l.layout, l.index), x, top, tm);
  if (l.underline_x >= 0) {
    // One crisp pixel just under the baseline, as GDI underlines.
    int ux = x + l.underline_x, uy = top + tm.tmAscent + 1;
    FillWithin(dc, box, ux, uy, ux + l.underline_width, uy + 1, dc.state.text_color);
  }
}

void DrawLines(DC& dc, const std::vector<LaidOutLine>& lines, const RECT& rc, UINT format, int y,
               const TEXTMETRICW& tm) {
  if (std::none_of(lines.begin(), lines.end(), [](const LaidOutLine& l) { return l.layout; }))
    return;
  cairo_t* cr = Cairo(dc);
  cairo_save(cr);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left),
                    std::max<LONG>(0, rc.bottom - rc.top));
    cairo_clip(cr);
  }
  int line_top = y;
  for (const LaidOutLine& l : lines) {
    if (l.layout)
      DrawLine(dc, l, LineLeft(rc, format, l.width), line_top, tm,
               (format & DT_NOCLIP) ? nullptr : &rc);
    line_top += tm.tmHeight;
  }
  cairo_restore(cr);
}

}  // namespace

void ForgetLayouts() {
  for (CachedLayout& c : LayoutCache()) g_object_unref(c.layout);
  LayoutCache().clear();
}

}  // namespace winsys::gdi

size_t winsys::gdi::testing::CachedLayouts() {
  return winsys::gdi::LayoutCache().size();
}

using namespace winsys::gdi;

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  DC* dc = AsDC(hdc);
  if (!dc || !tm) return FALSE;
  *tm = FontMetricsOf(dc->state.font);
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  DC* dc = AsDC(hdc);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  size->cy = tm.tmHeight;
  if (count == 0) {
    size->cx = 0;
    return TRUE;
  }
  const std::u16string_view s(AsUtf16(text), count);
  if (PlainRun(s)) {
    // A caption measured to size a window needs its width only, not a layout to draw.
    size->cx = ShapedWidth(FaceOf(dc->state.font), s);
    return TRUE;
  }
  PangoLayout* layout = NewLayout(dc->state.font, s);
  size->cx = PixelWidth(layout);
  g_object_unref(layout);
  return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DC* dc = AsDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  if (count == 0) return TRUE;
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  PangoLayout* layout = NewLayout(dc->state.font, std::u16string_view(AsUtf16(text), count));
  if (dc->state.bk_mode == OPAQUE)
    FillLogical(*dc, x, y, x + PixelWidth(layout), y + tm.tmHeight, dc->state.bk_color);
  ShowLine(*dc, pango_layout_get_line_readonly(layout, 0), x, y, tm);
  g_object_unref(layout);
  return TRUE;
}

namespace {

int DrawTextWith(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format, bool may_shape) {
  DC* dc = AsDC(hdc);
  if (!dc || !rc) return 0;
  std::u16string_view all(AsUtf16(text ? text : u""), Length(text, count));
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  int measured = 0;
  if (may_shape && (format & DT_CALCRECT) && MeasureByShaping(*dc, all, format, *rc, measured, tm))
    return measured;
  const std::vector<LaidOutLine> lines = LayOut(*dc, all, format, rc->right - rc->left, tm);

  const int height = static_cast<int>(lines.size()) * tm.tmHeight;
  const int y = TextTop(*rc, format, height);
  if (format & DT_CALCRECT)
    FitRectToLines(*rc, lines, height);
  else
    DrawLines(*dc, lines, *rc, format, y, tm);
  // Placed lower by DT_VCENTER or DT_BOTTOM, the text ends that much further down.
  return (format & DT_CALCRECT) ? height : (y - rc->top) + height;
}

}  // namespace

int winsys::gdi::testing::DrawTextLaidOut(HDC hdc, LPCWSTR text, int count, LPRECT rc,
                                          UINT format) {
  return DrawTextWith(hdc, text, count, rc, format, false);
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  return DrawTextWith(hdc, text, count, rc, format, true);
}
