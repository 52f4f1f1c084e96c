// Positions are read from pango's clusters; glyph advances are whole pixels, so a piece's
// positions and pixels are the whole line's.
#include "controls/edit_layout.h"

#include <algorithm>
#include <cstring>

#include "controls/edit_pieces.h"
#include "controls/edit_text.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "utf.h"

namespace winsys::controls::edit {
namespace {

// The leading edge of each character of one run, in pango units, by byte index into `text`: a
// cluster's width is shared evenly among the graphemes that begin in it.
void RunEdges(const PangoGlyphItem& run, const char* text, const PangoLogAttr* attrs,
              const std::vector<int>& char_at, int run_x, std::vector<int>& edges) {
  const PangoGlyphString* glyphs = run.glyphs;
  std::vector<int> glyph_x(static_cast<size_t>(glyphs->num_glyphs) + 1, run_x);
  for (int g = 0; g < glyphs->num_glyphs; ++g)
    glyph_x[g + 1] = glyph_x[g] + glyphs->glyphs[g].geometry.width;
  const bool rtl = run.item->analysis.level & 1;
  PangoGlyphItemIter cluster;
  // The iterator only reads the run; its signature is not const-correct.
  auto* item = const_cast<PangoGlyphItem*>(&run);
  for (gboolean more = pango_glyph_item_iter_init_start(&cluster, item, text); more;
       more = pango_glyph_item_iter_next_cluster(&cluster)) {
    const int left = glyph_x[rtl ? cluster.end_glyph + 1 : cluster.start_glyph];
    const int width = glyph_x[rtl ? cluster.start_glyph + 1 : cluster.end_glyph] - left;
    const int first = char_at[cluster.start_index];
    const int count = cluster.end_char - cluster.start_char;
    int graphemes = 0;
    for (int c = first; c < first + count; ++c) graphemes += attrs[c].is_cursor_position;
    graphemes = std::max(graphemes, 1);
    int grapheme = 0;
    const char* p = text + cluster.start_index;
    for (int c = first; c < first + count; ++c, p = g_utf8_next_char(p)) {
      if (c > first && attrs[c].is_cursor_position) ++grapheme;
      const int offset = width * grapheme / graphemes;
      edges[p - text] = rtl ? left + width - offset : left + offset;
    }
  }
}

// What pango_layout_index_to_pos says of every character, in one pass over the layout's
// clusters: asked once per character, it walks the run from its start each time, which made
// long texts quadratic. A character that does not begin a grapheme (a combining mark) stands
// where its grapheme begins.
std::vector<int> LeadingEdges(PangoLayout* layout) {
  const char* text = pango_layout_get_text(layout);
  const size_t size = std::strlen(text);
  std::vector<int> char_at(size + 1, 0);
  int chars = 0;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) char_at[p - text] = chars++;
  char_at[size] = chars;
  int attr_count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attr_count);
  constexpr int kUnset = INT32_MIN;
  std::vector<int> edges(size + 1, kUnset);
  int run_x = 0;
  PangoLayoutIter* lines = pango_layout_get_iter(layout);
  do {
    PangoRectangle extents;
    pango_layout_iter_get_line_extents(lines, nullptr, &extents);
    run_x = extents.x;
    for (GSList* r = pango_layout_iter_get_line_readonly(lines)->runs; r; r = r->next) {
      const auto& run = *static_cast<const PangoGlyphItem*>(r->data);
      RunEdges(run, text, attrs, char_at, run_x, edges);
      run_x += pango_glyph_string_get_width(run.glyphs);
    }
  } while (pango_layout_iter_next_line(lines));
  pango_layout_iter_free(lines);
  edges[size] = run_x;  // the end of the text
  int grapheme_x = 0;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    int& x = edges[p - text];
    const int c = char_at[p - text];
    if (x == kUnset || (c > 0 && c < attr_count && !attrs[c].is_cursor_position))
      x = grapheme_x;
    else
      grapheme_x = x;
  }
  return edges;
}

std::u16string Dots(const std::u16string& text) {
  std::u16string dots;
  for (size_t i = 0; i < text.size(); ++i)
    if (!IsMidPair(text, i)) dots += kPasswordChar;
  return dots;
}

// Every character of a password shows as one dot.
int DotWidth(HFONT font) {
  SIZE dot{};
  HDC hdc = MeasureDC();
  SelectObject(hdc, font);
  GetTextExtentPoint32W(hdc, AsWide(std::u16string(1, kPasswordChar)), 1, &dot);
  return dot.cx;
}

// Lays one piece out, once, and reads the x of each of its positions.
void LayOut(const TextLayout& l, Piece& p) {
  if (!p.x.empty()) return;
  const std::u16string text = l.text.substr(p.start, p.end - p.start);
  const size_t n = text.size();
  p.x.assign(n + 1, 0);
  p.layout.reset(gdi::NewLayout(l.font, l.password ? Dots(text) : text));
  if (l.password) {
    const int dot = DotWidth(l.font);
    int chars = 0;
    for (size_t i = 0; i <= n; ++i) {
      if (i > 0 && !IsMidPair(text, i)) ++chars;
      p.x[i] = chars * dot;
    }
  } else if (n > 0) {
    std::vector<int> bytes;
    utf::Utf16ToUtf8(text, &bytes);
    const std::vector<int> edges = LeadingEdges(p.layout.get());
    for (size_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(bytes[i]);
      p.x[i] = PANGO_PIXELS(edges[std::min(at, edges.size() - 1)]);
    }
    PangoRectangle logical;
    pango_layout_get_extents(p.layout.get(), nullptr, &logical);
    p.x[n] = PANGO_PIXELS_CEIL(logical.width);
  }
}

}  // namespace

// A DC for measuring outside WM_PAINT.
HDC MeasureDC() {
  static HDC hdc = [] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    HDC dc = gdi::CreateSurfaceDC(surface, 0, 0, nullptr);
    cairo_surface_destroy(surface);
    return dc;
  }();
  return hdc;
}

size_t PieceIndex(const TextLayout& l, size_t i) {
  auto after = std::upper_bound(l.pieces.begin(), l.pieces.end(), i,
                                [](size_t at, const Piece& p) { return at < p.start; });
  return static_cast<size_t>(after - l.pieces.begin()) - 1;
}

int X(TextLayout& l, size_t p, size_t i) {
  Piece& piece = l.pieces[p];
  LayOut(l, piece);
  return piece.x[i - piece.start];
}

int Width(TextLayout& l, size_t p) {
  return X(l, p, l.pieces[p].end);
}

int Span(TextLayout& l, size_t a, size_t b, int limit) {
  const size_t pa = PieceIndex(l, a), pb = PieceIndex(l, b);
  if (pa == pb) return X(l, pb, b) - X(l, pa, a);
  if (pa < pb) {
    int d = Width(l, pa) - X(l, pa, a);
    for (size_t p = pa + 1; p < pb && d <= limit; ++p) d += Width(l, p);
    return d > limit ? d : d + X(l, pb, b);
  }
  int d = X(l, pa, a);
  for (size_t p = pa - 1; p > pb && d <= limit; --p) d += Width(l, p);
  return -(d > limit ? d : d + Width(l, pb) - X(l, pb, b));
}

namespace {

// How many old pieces are the new ones too: those before the piece that holds the first change,
// when the new text starts its pieces at the same places up to it.
size_t KeptPieces(const TextLayout& old, const TextLayout& next,
                  const std::vector<size_t>& starts) {
  if (old.pieces.empty() || old.font != next.font || old.password != next.password) return 0;
  const auto differ =
      std::mismatch(old.text.begin(), old.text.end(), next.text.begin(), next.text.end());
  const auto prefix = static_cast<size_t>(differ.first - old.text.begin());
  if (prefix == 0) return 0;
  const size_t same = PieceIndex(old, prefix - 1);
  const bool alike = same < starts.size() &&
                     std::equal(starts.begin(), starts.begin() + same + 1, old.pieces.begin(),
                                [](size_t at, const Piece& p) { return at == p.start; });
  return alike ? same : 0;
}

}  // namespace

void Relayout(TextLayout& old, TextLayout next, Scroll& scroll) {
  next.split = CanSplit(next);
  const std::vector<size_t> starts = PieceStarts(next);
  const size_t same = KeptPieces(old, next, starts);  // old pieces [0, same) are the new ones
  const size_t kept = same > 0 ? old.pieces[same].start : 0;
  if (!old.pieces.empty() && scroll.origin > kept) {
    scroll.delta += Span(old, kept, scroll.origin, INT32_MAX);
    scroll.origin = kept;
  }
  next.pieces.resize(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    next.pieces[i].start = starts[i];
    next.pieces[i].end = i + 1 < starts.size() ? starts[i + 1] : next.text.size();
    if (i < same) {
      next.pieces[i].layout = std::move(old.pieces[i].layout);
      next.pieces[i].x = std::move(old.pieces[i].x);
    }
  }
  old = std::move(next);
}

int TextWidth(HFONT font, bool password, const std::u16string& text) {
  if (password) {
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) chars += !IsMidPair(text, i + 1);
    return chars * DotWidth(font);
  }
  PangoLayout* layout = gdi::NewLayout(font, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return PANGO_PIXELS_CEIL(logical.width);
}

void ShowText(HDC hdc, TextLayout& l, const Scroll& scroll, int left, int y, const TEXTMETRICW& tm,
              const RECT& area) {
  gdi::DC* dc = gdi::AsDC(hdc);
  if (!dc || l.text.empty()) return;
  cairo_t* cr = gdi::Cairo(*dc);
  gdi::SetSourceColor(cr, GetTextColor(hdc));
  const int overhang = tm.tmHeight + tm.tmMaxCharWidth;
  size_t p = PieceIndex(l, scroll.origin);
  int x = left - scroll.delta - X(l, p, scroll.origin);  // where piece p starts
  while (p > 0 && x > area.left - overhang) x -= Width(l, --p);
  for (; p < l.pieces.size() && x < area.right + overhang; ++p) {
    const int width = Width(l, p);
    cairo_move_to(cr, x, y + tm.tmAscent);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l.pieces[p].layout.get(), 0));
    x += width;
  }
  cairo_new_path(cr);
}

}  // namespace winsys::controls::edit
