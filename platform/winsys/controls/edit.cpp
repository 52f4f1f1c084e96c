// The EDIT class, single line: UTF-16 text with a caret, a selection, the clipboard and one
// level of undo, scrolled sideways to keep the caret in view.
//
// Positions are UTF-16 indices; the caret never stops between the two halves of a surrogate
// pair, so no edit, selection or limit splits a character.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "controls/control_common.h"
#include "gdi/colorref.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "look/look.h"
#include "services.h"
#include "utf.h"

namespace winsys::controls {
namespace {

using utf::IsHighSurrogate;
using utf::IsLowSurrogate;

constexpr UINT_PTR kBlinkTimer = 1;
// While a selection is dragged past either end of the box, this steps it onwards.
constexpr UINT_PTR kDragScrollTimer = 2;
constexpr UINT kDragScrollMs = 80;
// The caret stops blinking (and its timer stops waking the program) after this much idleness.
constexpr DWORD kBlinkIdleMs = 5000;
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr char16_t kPasswordChar = u'\u25CF';

// A stretch of the text laid out on its own (see SplitIntoPieces for when that changes nothing).
struct Piece {
  size_t start = 0, end = 0;  // UTF-16 positions
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout{nullptr, &g_object_unref};
  std::vector<int> x;  // x of each position start..end from the piece's start; empty until laid out
};

// The text as it was last laid out, in pieces that are laid out only when something needs them.
struct TextLayout {
  std::u16string text;
  HFONT font = nullptr;
  bool password = false;
  bool split = false;  // more than one piece may exist
  std::vector<Piece> pieces;
};

struct Edit {
  HWND notify = nullptr;  // the parent it was created with: it hears the notifications for good
  std::u16string text;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret is drawn
  // The pixels of text scrolled out on the left are x(origin) + delta: kept relative to a
  // position near the view, so that nothing far from it needs laying out.
  size_t origin = 0;
  int delta = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool hot = false;        // the pointer is over us (TrackMouseEvent tells us when it leaves)
  bool selecting = false;  // mouse drag in progress
  int drag_direction = 0;  // -1 or +1 while the pointer is held beyond the left or right end
  int drag_distance = 0;   // how far beyond, in pixels: the farther, the faster
  bool caret_on = true;
  bool blinking = false;
  DWORD last_activity = 0;
  HFONT font = nullptr;
  char16_t pending_high = 0;  // first half of a pair typed as two WM_CHARs
  bool can_undo = false;
  std::u16string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  RECT told_caret{};  // the caret as the window system last heard of it
  TextLayout laid;    // of `text` when laid_valid
  bool laid_valid = false;

  size_t SelStart() const { return std::min(anchor, caret); }
  size_t SelEnd() const { return std::max(anchor, caret); }
  bool HasSelection() const { return anchor != caret; }
};

StateMap<Edit>& Edits() {
  static StateMap<Edit> map;
  return map;
}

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

bool IsMidPair(const std::u16string& s, size_t i) {
  return i > 0 && i < s.size() && IsLowSurrogate(s[i]) && IsHighSurrogate(s[i - 1]);
}
size_t Snap(const std::u16string& s, size_t i) {
  i = std::min(i, s.size());
  return IsMidPair(s, i) ? i - 1 : i;
}
size_t Prev(const std::u16string& s, size_t i) {
  if (i == 0) return 0;
  return IsMidPair(s, i - 1) ? i - 2 : i - 1;
}
size_t Next(const std::u16string& s, size_t i) {
  if (i >= s.size()) return s.size();
  return IsMidPair(s, i + 1) ? i + 2 : i + 1;
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000';
}

size_t WordRight(const std::u16string& s, size_t i) {
  while (i < s.size() && !IsSpace(s[i])) ++i;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}
size_t WordLeft(const std::u16string& s, size_t i) {
  while (i > 0 && IsSpace(s[i - 1])) --i;
  while (i > 0 && !IsSpace(s[i - 1])) --i;
  return i;
}

bool IsPassword(HWND hwnd) {
  return StyleHas(hwnd, ES_PASSWORD);
}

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

// Lays one piece out, once, and reads the x of each of its positions.
void LayOut(const TextLayout& l, Piece& p) {
  if (!p.x.empty()) return;
  const std::u16string text = l.text.substr(p.start, p.end - p.start);
  const size_t n = text.size();
  p.x.assign(n + 1, 0);
  p.layout.reset(gdi::NewLayout(l.font, l.password ? Dots(text) : text));
  if (l.password) {
    SIZE dot{};
    HDC hdc = MeasureDC();
    SelectObject(hdc, l.font);
    GetTextExtentPoint32W(hdc, AsWide(std::u16string(1, kPasswordChar)), 1, &dot);
    int chars = 0;
    for (size_t i = 0; i <= n; ++i) {
      if (i > 0 && !IsMidPair(text, i)) ++chars;
      p.x[i] = chars * dot.cx;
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

// The piece that holds position `i` (a position between two pieces starts the second).
size_t PieceIndex(const TextLayout& l, size_t i) {
  auto after = std::upper_bound(l.pieces.begin(), l.pieces.end(), i,
                                [](size_t at, const Piece& p) { return at < p.start; });
  return static_cast<size_t>(after - l.pieces.begin()) - 1;
}

// x of position `i` from the start of piece `p`, which holds it.
int X(TextLayout& l, size_t p, size_t i) {
  Piece& piece = l.pieces[p];
  LayOut(l, piece);
  return piece.x[i - piece.start];
}

int Width(TextLayout& l, size_t p) {
  return X(l, p, l.pieces[p].end);
}

// x(b) - x(a), walking the pieces from a towards b: exact while it is no farther than `limit`;
// beyond, only its sign and that it is farther are known, and nothing more is laid out.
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

// A piece is at least this long: fewer layouts, each still cheap.
constexpr size_t kPieceLength = 256;
// A refused cut (inside brackets) is tried again at the next place while the piece is shorter
// than this many lengths; the last piece may join this many before it.
constexpr size_t kPieceTries = 8;

// Scripts that no shaper joins or reorders across their edges.
bool SimpleScript(GUnicodeScript script) {
  switch (script) {
    case G_UNICODE_SCRIPT_LATIN:
    case G_UNICODE_SCRIPT_GREEK:
    case G_UNICODE_SCRIPT_CYRILLIC:
    case G_UNICODE_SCRIPT_HAN:
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_KATAKANA:
    case G_UNICODE_SCRIPT_HANGUL:
      return true;
    default:
      return false;
  }
}

// Characters whose place depends on the whole line: tab stops count from its start, controls
// and separators may break it, and right-to-left text, Arabic digits and the bidi controls
// reorder it (these ranges hold every such character, and some more).
bool NeedsWholeLine(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char32_t CodePointAt(const std::u16string& s, size_t i) {
  if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]))
    return 0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  return s[i];
}

bool CanSplit(const TextLayout& l) {
  if (l.password || l.text.size() <= kPieceLength) return false;
  // Underlines and strike-outs are drawn along the whole line.
  PangoLayout* probe = gdi::NewLayout(l.font, u"");
  const bool decorated = pango_layout_get_attributes(probe) != nullptr;
  g_object_unref(probe);
  if (decorated) return false;
  for (size_t i = 0; i < l.text.size(); i = Next(l.text, i))
    if (NeedsWholeLine(CodePointAt(l.text, i))) return false;
  return true;
}

struct ScriptRun {
  int start;  // UTF-8 offset
  PangoScript script;
};

// The script runs pango's itemiser finds in `length` bytes at `text`, offsets from `base`.
std::vector<ScriptRun> ScriptRuns(const char* text, int length, int base) {
  std::vector<ScriptRun> runs;
  PangoScriptIter* iter = pango_script_iter_new(text, length);
  do {
    const char *start = nullptr, *end = nullptr;
    PangoScript script = PANGO_SCRIPT_COMMON;
    pango_script_iter_get_range(iter, &start, &end, &script);
    if (start < end) runs.push_back({base + static_cast<int>(start - text), script});
  } while (pango_script_iter_next(iter));
  pango_script_iter_free(iter);
  return runs;
}

// Whether [from, to) alone falls into the same script runs as it does inside the whole text
// (a closing bracket takes its opening one's script, which may lie in an earlier piece).
bool SameRuns(const std::string& utf8, int from, int to, const std::vector<ScriptRun>& whole) {
  auto k = std::lower_bound(whole.begin(), whole.end(), from,
                            [](const ScriptRun& r, int at) { return r.start < at; });
  for (const ScriptRun& run : ScriptRuns(utf8.data() + from, to - from, from)) {
    if (k == whole.end() || k->start != run.start || k->script != run.script) return false;
    ++k;
  }
  return k == whole.end() || k->start >= to;
}

// What decides a line's baseline: pango shifts every run to the baseline of the line's first
// run, which it takes from that run's font, script and language.
struct RunKind {
  PangoFont* font = nullptr;
  PangoScript script = PANGO_SCRIPT_COMMON;
  PangoLanguage* language = nullptr;
  bool operator==(const RunKind&) const = default;
};

// The kind of the first run of `text` laid out alone; `layout` keeps the font alive.
RunKind FirstRun(HFONT font, std::u16string_view text,
                 std::unique_ptr<PangoLayout, decltype(&g_object_unref)>& layout) {
  layout.reset(gdi::NewLayout(font, text));
  const PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
  if (!line || !line->runs) return {};
  const PangoAnalysis& a = static_cast<const PangoGlyphItem*>(line->runs->data)->item->analysis;
  return {a.font, static_cast<PangoScript>(a.script), a.language};
}

// Where the pieces start. Pango lays a line out run by run: each run of one script and one font
// is shaped alone, every run is shifted to the baseline of the line's first run, and glyph
// advances are whole pixels. So a piece that begins where a run of the whole line begins, falls
// into the same runs alone and begins with a run of the same kind as the line's has the same
// positions alone as inside the line, and is drawn the same. A piece begins at a letter of a
// simple script after a letter of another, with nothing between but spaces, digits, punctuation
// or marks (these stay with the run before, in the same fonts, as inside the line); a cut is
// refused where the piece before or the text after it would fall into other runs (brackets
// take their script from each other), and the text is not cut at all if the line needs to be
// laid out whole.
std::vector<size_t> PieceStarts(const TextLayout& l) {
  std::vector<size_t> starts{0};
  if (!l.split) return starts;
  const std::u16string& s = l.text;
  std::vector<int> bytes;
  const std::string utf8 = utf::Utf16ToUtf8(s, &bytes);
  const std::vector<ScriptRun> whole = ScriptRuns(utf8.data(), static_cast<int>(utf8.size()), 0);
  using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
  Layout first{nullptr, &g_object_unref}, probe{nullptr, &g_object_unref};
  RunKind line_kind;
  auto SameBaseline = [&](size_t at) {
    if (!first) line_kind = FirstRun(l.font, std::u16string_view(s).substr(0, at), first);
    return FirstRun(l.font, std::u16string_view(s).substr(at, Next(s, at) - at), probe) ==
           line_kind;
  };
  size_t run = 0;
  GUnicodeScript last = G_UNICODE_SCRIPT_INVALID_CODE;
  for (size_t i = 0; i < s.size(); i = Next(s, i)) {
    const GUnicodeScript script = g_unichar_get_script(CodePointAt(s, i));
    if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED) continue;
    if (SimpleScript(script) && SimpleScript(last) && script != last &&
        i - starts.back() >= kPieceLength) {
      while (run < whole.size() && whole[run].start < bytes[i]) ++run;
      if (run < whole.size() && whole[run].start == bytes[i] &&
          whole[run].script == whole[0].script && SameBaseline(i)) {
        auto same = [&](size_t from, size_t to) {
          return SameRuns(utf8, bytes[from], bytes[to], whole);
        };
        // A cut inside brackets leaves the closing one without its opening one: what follows
        // must fall into the same runs too, as far as the next piece is likely to reach.
        const size_t ahead = Snap(s, std::min(s.size(), i + 2 * kPieceLength));
        bool ok = same(i, ahead) && same(starts.back(), i);
        if (!ok && starts.size() > 1 && same(i, ahead)) {  // the cut before was such a cut
          starts.pop_back();
          ok = same(starts.back(), i);
        }
        if (ok)
          starts.push_back(i);
        else if (i - starts.back() > kPieceTries * kPieceLength)
          return {0};
      }
    }
    last = script;
  }
  for (size_t tries = 0; starts.size() > 1; ++tries) {
    if (SameRuns(utf8, bytes[starts.back()], static_cast<int>(utf8.size()), whole)) break;
    if (tries == kPieceTries) return {0};
    starts.pop_back();
  }
  return starts;
}

// The text laid out for the current text, font and style. The old layout gives way to the new:
// the scroll is taken over from a position both place alike (a piece start before the first
// change), and the pieces before it are kept.
TextLayout& Laid(HWND hwnd, Edit& e) {
  if (e.laid_valid) return e.laid;
  TextLayout next;
  next.text = e.text;
  next.font = FontOrDefault(e.font);
  next.password = IsPassword(hwnd);
  next.split = CanSplit(next);
  const std::vector<size_t> starts = PieceStarts(next);
  TextLayout& old = e.laid;
  size_t kept = 0, same = 0;  // old pieces [0, same) end at `kept` and are the new ones
  if (!old.pieces.empty() && old.font == next.font && old.password == next.password) {
    const auto differ =
        std::mismatch(old.text.begin(), old.text.end(), next.text.begin(), next.text.end());
    const auto prefix = static_cast<size_t>(differ.first - old.text.begin());
    if (prefix > 0) {
      same = PieceIndex(old, prefix - 1);
      const bool alike = same < starts.size() &&
                         std::equal(starts.begin(), starts.begin() + same + 1, old.pieces.begin(),
                                    [](size_t at, const Piece& p) { return at == p.start; });
      if (!alike) same = 0;
      kept = old.pieces[same].start;
    }
  }
  if (!old.pieces.empty() && e.origin > kept) {
    e.delta += Span(old, kept, e.origin, INT32_MAX);
    e.origin = kept;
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
  e.laid = std::move(next);
  e.laid_valid = true;
  return e.laid;
}

// The text drawn as TextOutW draws a line: its top at `y`, the baseline at the font's ascent, in
// the DC's text colour; `left` is where the view begins. Only the pieces that reach into `area`
// are drawn (a glyph's ink may go a little beyond its advance: those near it are drawn too).
void ShowText(HDC hdc, Edit& e, int left, int y, const TEXTMETRICW& tm, const RECT& area) {
  TextLayout& l = e.laid;
  gdi::DC* dc = gdi::AsDC(hdc);
  if (!dc || l.text.empty()) return;
  gdi::SetSourceColor(dc->cr, GetTextColor(hdc));
  const int overhang = tm.tmHeight + tm.tmMaxCharWidth;
  size_t p = PieceIndex(l, e.origin);
  int x = left - e.delta - X(l, p, e.origin);  // where piece p starts
  while (p > 0 && x > area.left - overhang) x -= Width(l, --p);
  for (; p < l.pieces.size() && x < area.right + overhang; ++p) {
    const int width = Width(l, p);
    cairo_move_to(dc->cr, x, y + tm.tmAscent);
    pango_cairo_show_layout_line(dc->cr,
                                 pango_layout_get_line_readonly(l.pieces[p].layout.get(), 0));
    x += width;
  }
  cairo_new_path(dc->cr);
}

// The client edge: ours to draw unless the window system already keeps it outside
// the client area.
bool DrawsOwnEdge(HWND hwnd) {
  if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return false;
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  return window.right - window.left == client.right && window.bottom - window.top == client.bottom;
}

RECT TextRect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (DrawsOwnEdge(hwnd)) InflateRect(&rc, -look::kClientEdge, -look::kClientEdge);
  rc.left += look::kEditMargin;
  rc.right -= look::kEditMargin;
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Keeps the caret in view: a quarter of the box's width is revealed beyond it when it leaves,
// and no more than the text is scrolled. The scroll, x(origin) + delta, is compared only with
// positions near the view or the caret, and ends up relative to the caret.
void ScrollToCaret(HWND hwnd, Edit& e) {
  const size_t end = e.text.size();
  // At either end of the text the rules below give the text's start or its last full view,
  // whatever the scroll was: it need not be carried over from the text before.
  const bool at_end = e.caret == end;
  if (at_end || e.caret == 0) {
    e.origin = 0;
    e.delta = 0;
  }
  // With the caret at the start the view is the text's start whatever its width, so nothing is
  // laid out: a box created or sized with its text opens no font before the window is shown.
  if (e.caret == 0) return;
  TextLayout& l = Laid(hwnd, e);
  RECT tr = TextRect(hwnd);
  const int width = std::max<int>(1, tr.right - tr.left);
  if (at_end) {
    e.origin = end;
    e.delta = -std::min(-Span(l, end, 0, width), width - 1);
    return;
  }
  auto caret_x = [&] {  // in the view; beyond the box's width either way only the side is known
    return Span(l, e.origin, e.caret, std::abs(e.delta) + 2 * width) - e.delta;
  };
  const int cx = caret_x();
  if (cx < 0) {
    e.origin = e.caret;
    e.delta = -(width / 4);
  } else if (cx >= width) {
    e.origin = e.caret;
    e.delta = -width + 1 + width / 4;
  }
  if (Span(l, e.origin, 0, std::abs(e.delta)) > e.delta) {  // scrolled before the text's start
    e.origin = 0;
    e.delta = 0;
  } else if (Span(l, e.origin, end, std::abs(e.delta) + width) - e.delta < width - 1) {
    // Scrolled past the last full view of the text: to that view, or to the start if shorter.
    const bool longer = -Span(l, end, 0, width) >= width - 1;
    e.origin = longer ? end : 0;
    e.delta = longer ? -(width - 1) : 0;
  }
  if (caret_x() < 0) {
    e.origin = e.caret;
    e.delta = 0;
  }
  e.delta = -caret_x();
  e.origin = e.caret;
}

void Activity(HWND hwnd, Edit& e) {
  e.last_activity = GetTickCount();
  e.caret_on = true;
  if (e.focused && !e.blinking) {
    SetTimer(hwnd, kBlinkTimer, GetCaretBlinkTime(), nullptr);
    e.blinking = true;
  }
}

void StopBlinking(HWND hwnd, Edit& e) {
  if (e.blinking) KillTimer(hwnd, kBlinkTimer);
  e.blinking = false;
  e.caret_on = true;
}

// As documented, an edit control notifies the window it was created with as parent, even after
// SetParent.
void Notify(HWND hwnd, const Edit& e, WORD code) {
  HWND to = e.notify ? e.notify : GetParent(hwnd);
  SendMessageW(to, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
}

// Keeps the window system's copy of the text (GetWindowTextW) in step with ours.
void SyncWindowText(HWND hwnd, const Edit& e) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(AsWide(e.text)));
}

// After any change of the text: EN_UPDATE before it shows, EN_CHANGE after. The parent may
// destroy us in either.
void TextChanged(HWND hwnd, Edit& e) {
  e.laid_valid = false;
  ScrollToCaret(hwnd, e);
  SyncWindowText(hwnd, e);
  Notify(hwnd, e, EN_UPDATE);
  if (!IsWindow(hwnd)) return;
  Redraw(hwnd);
  Notify(hwnd, e, EN_CHANGE);
}

void SaveUndo(Edit& e) {
  e.can_undo = true;
  e.undo_text = e.text;
  e.undo_anchor = e.anchor;
  e.undo_caret = e.caret;
}

// How wide `text` would be in the box: where its laid-out positions would end.
int TextWidth(HWND hwnd, const Edit& e, const std::u16string& text) {
  HFONT font = FontOrDefault(e.font);
  if (IsPassword(hwnd)) {
    SIZE dot{};
    HDC hdc = MeasureDC();
    SelectObject(hdc, font);
    GetTextExtentPoint32W(hdc, AsWide(std::u16string(1, kPasswordChar)), 1, &dot);
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) chars += !IsMidPair(text, i + 1);
    return chars * dot.cx;
  }
  PangoLayout* layout = gdi::NewLayout(font, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return PANGO_PIXELS_CEIL(logical.width);
}

// How much of `insert`, put in place of [s, t), keeps the text within the box's width (whole
// characters only). The width grows with the length, so the longest fitting prefix is found by
// doubling and halving: a few layouts no longer than about twice what fits, whatever the length
// of `insert`.
size_t FittingLength(HWND hwnd, Edit& e, size_t s, size_t t, const std::u16string& insert) {
  RECT tr = TextRect(hwnd);
  const int width = tr.right - tr.left;
  auto fits = [&](size_t n) {
    std::u16string text = e.text;
    text.replace(s, t - s, insert.substr(0, n));
    return TextWidth(hwnd, e, text) <= width;
  };
  if (insert.empty() || fits(insert.size())) return insert.size();
  size_t good = 0, bad = insert.size();  // fits(good), !fits(bad)
  for (size_t probe = 1; probe < bad; probe *= 2) {
    if (!fits(Snap(insert, probe))) {
      bad = probe;
      break;
    }
    good = probe;
  }
  while (bad - good > 1) {
    const size_t mid = good + (bad - good) / 2;
    (fits(mid) ? good : bad) = mid;
  }
  return Snap(insert, good);
}

// Replaces the selection. `typed` changes (typing, paste, cut) respect ES_READONLY; every
// change but WM_SETTEXT respects the text limit.
void ReplaceSelection(HWND hwnd, Edit& e, std::u16string insert, bool typed) {
  if (typed && StyleHas(hwnd, ES_READONLY)) {
    MessageBeep(0);
    return;
  }
  size_t cut = insert.find_first_of(u"\r\n");
  if (cut != std::u16string::npos) insert.resize(cut);  // a single line keeps the first line
  const size_t s = e.SelStart(), t = e.SelEnd();
  const size_t kept = e.text.size() - (t - s);
  const size_t room = kept < e.limit ? e.limit - kept : 0;
  bool truncated = false;
  if (insert.size() > room) {
    insert.resize(room);
    if (!insert.empty() && IsHighSurrogate(insert.back())) insert.pop_back();
    truncated = true;
  }
  if (!StyleHas(hwnd, ES_AUTOHSCROLL | ES_MULTILINE)) {
    // Without sideways scrolling the text may grow only as far as the box is wide.
    const size_t before = insert.size();
    insert.resize(FittingLength(hwnd, e, s, t, insert));
    truncated = truncated || insert.size() < before;
  }
  if (insert.empty() && s == t) {
    if (truncated) Notify(hwnd, e, EN_MAXTEXT);
    return;
  }
  SaveUndo(e);
  e.text.replace(s, t - s, insert);
  e.anchor = e.caret = s + insert.size();
  e.modified = true;
  TextChanged(hwnd, e);
  if (truncated && IsWindow(hwnd)) Notify(hwnd, e, EN_MAXTEXT);
}

// What the user selects is offered as the primary selection, as the desktop's other programs
// do; a password never is. The offer stands after the selection goes, until another program
// selects something.
void OfferSelection(HWND hwnd, const Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd)) return;
  services::SetPrimarySelectionText(e.text.substr(e.SelStart(), e.SelEnd() - e.SelStart()));
}

// Every caller is the user's keyboard or mouse.
void MoveCaret(HWND hwnd, Edit& e, size_t to, bool extend) {
  e.caret = Snap(e.text, to);
  if (!extend) e.anchor = e.caret;
  ScrollToCaret(hwnd, e);
  Redraw(hwnd);
  if (extend) OfferSelection(hwnd, e);
}

void Copy(HWND hwnd, const Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd)) return;
  services::SetClipboardText(e.text.substr(e.SelStart(), e.SelEnd() - e.SelStart()));
}

void Cut(HWND hwnd, Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd) || StyleHas(hwnd, ES_READONLY)) return;
  Copy(hwnd, e);
  ReplaceSelection(hwnd, e, u"", true);
}

// A clipboard that gives no text changes nothing; one that holds an empty text replaces the
// selection with it, as pasting an empty CF_UNICODETEXT does. Only what fits the limit is read,
// and one unit more, so that a longer text still reports EN_MAXTEXT.
void Paste(HWND hwnd, Edit& e,
           std::optional<std::u16string> (*source)(size_t) = services::ClipboardText) {
  const size_t kept = e.text.size() - (e.SelEnd() - e.SelStart());
  const size_t room = kept < e.limit ? e.limit - kept : 0;
  std::optional<std::u16string> text = source(room + 1);
  if (!text) return;
  // Clipboard text is NUL-terminated on the real platform: whatever follows a NUL is not text.
  if (size_t nul = text->find(u'\0'); nul != std::u16string::npos) text->resize(nul);
  ReplaceSelection(hwnd, e, std::move(*text), true);
}

void Undo(HWND hwnd, Edit& e) {
  if (!e.can_undo) return;
  std::swap(e.text, e.undo_text);
  std::swap(e.anchor, e.undo_anchor);
  std::swap(e.caret, e.undo_caret);
  e.modified = true;
  TextChanged(hwnd, e);
}

// The nearest position to the point, the first of equally near ones. When the text is split,
// x never decreases along it (single-line left-to-right text): the nearest position lies in the
// piece under the point or ends the one before (passing empty ones), so only those are read.
size_t HitTest(HWND hwnd, Edit& e, int client_x) {
  TextLayout& l = Laid(hwnd, e);
  const int tx = client_x - TextRect(hwnd).left;  // from the view's left edge
  size_t p = PieceIndex(l, e.origin);
  int x = -e.delta - X(l, p, e.origin);  // where piece p starts
  while (p > 0 && x > tx) x -= Width(l, --p);
  while (p + 1 < l.pieces.size() && x + Width(l, p) <= tx) x += Width(l, p++);
  size_t from = p;
  while (from > 0) {
    x -= Width(l, --from);
    if (Width(l, from) > 0) break;
  }
  size_t best = 0;
  int best_distance = INT32_MAX;
  for (size_t q = from; q <= p; x += Width(l, q++)) {
    for (size_t i = l.pieces[q].start; i <= l.pieces[q].end; ++i) {
      if (IsMidPair(e.text, i)) continue;
      int d = std::abs(x + X(l, q, i) - tx);
      if (d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
  }
  return best;
}

void SelectWordAt(HWND hwnd, Edit& e, size_t pos) {
  const std::u16string& s = e.text;
  if (s.empty()) return;
  size_t c = std::min(pos, s.size() - 1);
  bool space = IsSpace(s[c]);
  size_t start = c, end = c;
  while (start > 0 && IsSpace(s[start - 1]) == space) --start;
  while (end < s.size() && IsSpace(s[end]) == space) ++end;
  if (!space)
    while (end < s.size() && IsSpace(s[end])) ++end;  // a word takes its trailing spaces along
  e.anchor = start;
  e.caret = end;
  ScrollToCaret(hwnd, e);
  Redraw(hwnd);
  OfferSelection(hwnd, e);
}

// WS_EX_CLIENTEDGE's two pixels in the visual style: the state's border, then the fill.
void DrawThemedEdge(HWND hwnd, const Edit& e, HDC hdc, const RECT& outer) {
  look::EditFrameColors colors = look::kEditFrameNormal;
  if (!IsWindowEnabled(hwnd))
    colors = look::kEditFrameDisabled;
  else if (e.focused)
    colors = look::kEditFrameFocused;
  else if (e.hot)
    colors = look::kEditFrameHot;
  if (IsWindowEnabled(hwnd) && StyleHas(hwnd, ES_READONLY)) colors.fill = look::kFace;
  HBRUSH border = CreateSolidBrush(gdi::ColorRef(colors.border));
  HBRUSH fill = CreateSolidBrush(gdi::ColorRef(colors.fill));
  RECT rc = outer;
  for (int i = 0; i < look::kClientEdge; ++i) {
    FrameRect(hdc, &rc, i < look::kEditFrameBorder ? border : fill);
    InflateRect(&rc, -1, -1);
  }
  DeleteObject(border);
  DeleteObject(fill);
}

// The client edge, in the space the window system keeps for it around the client area.
bool PaintClientEdge(HWND hwnd, const Edit& e) {
  if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) || StyleHas(hwnd, WS_BORDER) ||
      DrawsOwnEdge(hwnd))
    return false;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return false;
  // The window DC's origin is the window's corner: the client rectangle, moved there, and the
  // edge's width out.
  RECT window, rc;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &rc);
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  OffsetRect(&rc, client.x - window.left, client.y - window.top);
  InflateRect(&rc, look::kClientEdge, look::kClientEdge);
  DrawThemedEdge(hwnd, e, hdc, rc);
  ReleaseDC(hwnd, hdc);
  return true;
}

// The border follows the focus, the pointer and the enabled state.
void RedrawFrame(HWND hwnd, const Edit& e) {
  PaintClientEdge(hwnd, e);
  Redraw(hwnd);
}

// The input method shows its composition over the caret; it hears of each move once.
void TellCaret(HWND hwnd, Edit& e, const RECT& caret) {
  if (EqualRect(&caret, &e.told_caret)) return;
  e.told_caret = caret;
  services::SetCaretRect(hwnd, caret);
}

void Paint(HWND hwnd, Edit& e) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (DrawsOwnEdge(hwnd)) {
    DrawThemedEdge(hwnd, e, hdc, rc);
    InflateRect(&rc, -look::kClientEdge, -look::kClientEdge);
  }

  const bool enabled = IsWindowEnabled(hwnd);
  const bool read_only = StyleHas(hwnd, ES_READONLY);
  const bool plain = enabled && !read_only;
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(plain ? COLOR_WINDOW : COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(hwnd), plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                   reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(plain ? COLOR_WINDOW : COLOR_BTNFACE);
  FillRect(hdc, &rc, brush);
  if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));

  SelectObject(hdc, FontOrDefault(e.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT tr = TextRect(hwnd);
  const int y = tr.top + (tr.bottom - tr.top - tm.tmHeight) / 2;
  TextLayout& l = Laid(hwnd, e);
  // Where a position is drawn; one far outside the box is drawn just outside it, for the same
  // pixels.
  const int far = (rc.right - rc.left) + (tr.left - rc.left) + 1;
  auto x = [&](size_t i) {
    return tr.left + std::clamp(Span(l, e.origin, i, std::abs(e.delta) + far) - e.delta, -far, far);
  };
  IntersectClipRect(hdc, rc.left, tr.top, rc.right, tr.bottom);
  ShowText(hdc, e, tr.left, y, tm, rc);

  if (e.HasSelection() && (e.focused || StyleHas(hwnd, ES_NOHIDESEL))) {
    RECT sel{x(e.SelStart()), y, x(e.SelEnd()), y + tm.tmHeight};
    FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    SaveDC(hdc);
    IntersectClipRect(hdc, sel.left, sel.top, sel.right, sel.bottom);
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    ShowText(hdc, e, tr.left, y, tm, rc);
    RestoreDC(hdc, -1);
  }
  if (e.focused) {
    const int cx = x(e.caret);
    RECT caret{cx, y, cx + 1, y + tm.tmHeight};
    if (e.caret_on) InvertRect(hdc, &caret);
    TellCaret(hwnd, e, caret);
  }
  EndPaint(hwnd, &ps);
}

// Where the character at `index` is drawn, in client coordinates; past the last, -1.
LRESULT OnPosFromChar(HWND hwnd, Edit& e, WPARAM index) {
  if (index >= e.text.size()) return -1;
  HDC hdc = MeasureDC();
  SelectObject(hdc, FontOrDefault(e.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT tr = TextRect(hwnd);
  const int x = tr.left + Span(Laid(hwnd, e), e.origin, Snap(e.text, index), INT32_MAX) - e.delta;
  const int y = tr.top + (tr.bottom - tr.top - tm.tmHeight) / 2;
  return MAKELRESULT(static_cast<WORD>(x), static_cast<WORD>(y));
}

LRESULT OnCreate(HWND hwnd, Edit& e, const CREATESTRUCTW* cs) {
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e.text = AsUtf16(cs->lpszName);
  e.laid_valid = false;
  (void)hwnd;
  return 0;
}

LRESULT OnChar(HWND hwnd, Edit& e, WPARAM wparam) {
  auto c = static_cast<char16_t>(wparam);
  Activity(hwnd, e);
  if (c == u'\b') {
    if (!e.HasSelection()) {
      if (e.caret == 0) return 0;
      e.anchor = Prev(e.text, e.caret);
    }
    ReplaceSelection(hwnd, e, u"", true);
    return 0;
  }
  if (c < 0x20 || c == 0x7F) return 0;  // other control characters: shortcuts, Tab, Enter
  std::u16string insert;
  if (IsHighSurrogate(c)) {
    e.pending_high = c;
    return 0;
  }
  if (IsLowSurrogate(c)) {
    if (!e.pending_high) return 0;
    insert = {e.pending_high, c};
  } else {
    insert = std::u16string(1, c);
  }
  e.pending_high = 0;
  if (StyleHas(hwnd, ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
    MessageBeep(0);
    return 0;
  }
  ReplaceSelection(hwnd, e, insert, true);
  return 0;
}

// Left and Right without Shift or Ctrl collapse a selection to its end on that side.
void MoveLeft(HWND hwnd, Edit& e, bool shift, bool ctrl) {
  if (!shift && !ctrl && e.HasSelection())
    MoveCaret(hwnd, e, e.SelStart(), false);
  else
    MoveCaret(hwnd, e, ctrl ? WordLeft(e.text, e.caret) : Prev(e.text, e.caret), shift);
}

void MoveRight(HWND hwnd, Edit& e, bool shift, bool ctrl) {
  if (!shift && !ctrl && e.HasSelection())
    MoveCaret(hwnd, e, e.SelEnd(), false);
  else
    MoveCaret(hwnd, e, ctrl ? WordRight(e.text, e.caret) : Next(e.text, e.caret), shift);
}

// Delete: the selection, or else the character after the caret.
void DeleteForward(HWND hwnd, Edit& e) {
  if (!e.HasSelection()) {
    if (e.caret >= e.text.size()) return;
    e.anchor = Next(e.text, e.caret);
  }
  ReplaceSelection(hwnd, e, u"", true);
}

void Clear(HWND hwnd, Edit& e) {
  if (e.HasSelection()) ReplaceSelection(hwnd, e, u"", true);
}

void SelectAll(HWND hwnd, Edit& e) {
  MoveCaret(hwnd, e, e.text.size(), false);
  e.anchor = 0;
  OfferSelection(hwnd, e);
}

// The older clipboard keys: Ctrl+Insert copies, Shift+Insert pastes, Shift+Delete cuts.
void OnInsertKey(HWND hwnd, Edit& e, bool shift, bool ctrl) {
  if (ctrl)
    Copy(hwnd, e);
  else if (shift)
    Paste(hwnd, e);
}

void OnDeleteKey(HWND hwnd, Edit& e, bool shift) {
  if (shift)
    Cut(hwnd, e);
  else
    DeleteForward(hwnd, e);
}

void OnControlKey(HWND hwnd, Edit& e, WPARAM key) {
  switch (key) {
    case 'A':
      SelectAll(hwnd, e);
      break;
    case 'C':
      Copy(hwnd, e);
      break;
    case 'X':
      Cut(hwnd, e);
      break;
    case 'V':
      Paste(hwnd, e);
      break;
    case 'Z':
      Undo(hwnd, e);
      break;
    default:
      break;
  }
}

LRESULT OnKeyDown(HWND hwnd, Edit& e, WPARAM key) {
  const bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
  Activity(hwnd, e);
  switch (key) {
    case VK_LEFT:
      MoveLeft(hwnd, e, shift, ctrl);
      break;
    case VK_RIGHT:
      MoveRight(hwnd, e, shift, ctrl);
      break;
    case VK_HOME:
      MoveCaret(hwnd, e, 0, shift);
      break;
    case VK_END:
      MoveCaret(hwnd, e, e.text.size(), shift);
      break;
    case VK_DELETE:
      OnDeleteKey(hwnd, e, shift);
      break;
    case VK_INSERT:
      OnInsertKey(hwnd, e, shift, ctrl);
      break;
    default:
      if (ctrl) OnControlKey(hwnd, e, key);
      break;
  }
  return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, Edit& e, LPARAM lparam) {
  SelectWordAt(hwnd, e, HitTest(hwnd, e, GET_X_LPARAM(lparam)));
  Activity(hwnd, e);
  return 0;
}

LRESULT OnLButtonDown(HWND hwnd, Edit& e, LPARAM lparam) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd) || GetFocus() != hwnd) return 0;
  size_t pos = HitTest(hwnd, e, GET_X_LPARAM(lparam));
  MoveCaret(hwnd, e, pos, KeyDown(VK_SHIFT));
  e.selecting = true;
  SetCapture(hwnd);
  Activity(hwnd, e);
  return 0;
}

// The desktop's middle click: the primary selection goes in where the pointer is, the caret
// moved there first, whatever was selected in the box left in place.
LRESULT OnMButtonDown(HWND hwnd, Edit& e, LPARAM lparam) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd) || GetFocus() != hwnd) return 0;
  MoveCaret(hwnd, e, HitTest(hwnd, e, GET_X_LPARAM(lparam)), false);
  Paste(hwnd, e, services::PrimarySelectionText);
  Activity(hwnd, e);
  return 0;
}

void SetDragDirection(HWND hwnd, Edit& e, int direction) {
  if (direction == e.drag_direction) return;
  if (direction && !e.drag_direction) SetTimer(hwnd, kDragScrollTimer, kDragScrollMs, nullptr);
  if (!direction && e.drag_direction) KillTimer(hwnd, kDragScrollTimer);
  e.drag_direction = direction;
}

void EndDrag(HWND hwnd, Edit& e) {
  e.selecting = false;
  SetDragDirection(hwnd, e, 0);
}

LRESULT OnMouseMove(HWND hwnd, Edit& e, LPARAM lparam) {
  if (!e.hot) {
    e.hot = true;
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
    TrackMouseEvent(&track);
    RedrawFrame(hwnd, e);
  }
  if (!e.selecting) return 0;
  const int x = GET_X_LPARAM(lparam);
  RECT tr = TextRect(hwnd);
  SetDragDirection(hwnd, e, x < tr.left ? -1 : x >= tr.right ? 1 : 0);
  e.drag_distance = x < tr.left ? tr.left - x : x >= tr.right ? x - tr.right + 1 : 0;
  size_t pos = HitTest(hwnd, e, x);
  if (pos != e.caret) MoveCaret(hwnd, e, pos, true);
  return 0;
}

LRESULT OnDragScroll(HWND hwnd, Edit& e) {
  if (!e.selecting || !e.drag_direction) {
    SetDragDirection(hwnd, e, 0);
    return 0;
  }
  size_t to = e.caret;
  for (int step = 0; step < 1 + e.drag_distance / 8; ++step)
    to = e.drag_direction < 0 ? Prev(e.text, to) : Next(e.text, to);
  if (to != e.caret) MoveCaret(hwnd, e, to, true);
  return 0;
}

// Someone else took the capture: the drag is over.
LRESULT OnCaptureChanged(HWND hwnd, Edit& e, LPARAM new_capture) {
  if (reinterpret_cast<HWND>(new_capture) != hwnd) EndDrag(hwnd, e);
  return 0;
}

LRESULT OnLButtonUp(HWND hwnd, Edit& e) {
  if (!e.selecting) return 0;
  EndDrag(hwnd, e);
  if (GetCapture() == hwnd) ReleaseCapture();
  return 0;
}

LRESULT OnFocus(HWND hwnd, Edit& e, bool focused) {
  e.focused = focused;
  e.pending_high = 0;
  if (focused) {
    Activity(hwnd, e);
  } else {
    StopBlinking(hwnd, e);
    TellCaret(hwnd, e, RECT{});
    if (e.selecting) {
      EndDrag(hwnd, e);
      if (GetCapture() == hwnd) ReleaseCapture();
    }
  }
  RedrawFrame(hwnd, e);
  Notify(hwnd, e, focused ? EN_SETFOCUS : EN_KILLFOCUS);
  return 0;
}

LRESULT OnTimer(HWND hwnd, Edit& e, WPARAM id) {
  if (id == kDragScrollTimer) return OnDragScroll(hwnd, e);
  if (id != kBlinkTimer) return 0;
  if (!e.focused || GetTickCount() - e.last_activity >= kBlinkIdleMs) {
    StopBlinking(hwnd, e);
  } else {
    e.caret_on = !e.caret_on;
  }
  Redraw(hwnd);
  return 0;
}

LRESULT OnSetText(HWND hwnd, Edit& e, LPARAM lparam) {
  auto text = reinterpret_cast<LPCWSTR>(lparam);
  e.text = text ? AsUtf16(text) : u"";
  e.anchor = e.caret = 0;
  e.origin = 0;
  e.delta = 0;
  e.modified = false;
  e.can_undo = false;
  TextChanged(hwnd, e);
  return TRUE;
}

LRESULT OnGetText(const Edit& e, WPARAM size, LPARAM lparam) {
  auto* out = reinterpret_cast<LPWSTR>(lparam);
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(e.text.size(), size - 1);
  if (n > 0 && n < e.text.size() && IsHighSurrogate(e.text[n - 1])) --n;
  std::copy_n(e.text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnGetSel(const Edit& e, WPARAM wparam, LPARAM lparam) {
  if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(e.SelStart());
  if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(e.SelEnd());
  if (e.SelEnd() > 0xFFFF) return -1;
  return MAKELRESULT(e.SelStart(), e.SelEnd());
}

LRESULT OnSetSel(HWND hwnd, Edit& e, WPARAM wparam, LPARAM lparam) {
  auto start = static_cast<LONG>(wparam), end = static_cast<LONG>(lparam);
  const auto n = static_cast<LONG>(e.text.size());
  if (start == -1) {
    e.anchor = e.caret;  // -1 removes the selection and leaves the caret
  } else {
    if (end < 0 || end > n) end = n;
    start = std::clamp<LONG>(start, 0, n);
    e.anchor = Snap(e.text, static_cast<size_t>(start));
    e.caret = Snap(e.text, static_cast<size_t>(end));
  }
  ScrollToCaret(hwnd, e);
  Redraw(hwnd);
  return 0;
}

LRESULT OnNcDestroy(HWND hwnd, Edit& e, WPARAM wparam, LPARAM lparam) {
  StopBlinking(hwnd, e);
  EndDrag(hwnd, e);
  Edits().Destroy(hwnd);
  return DefWindowProcW(hwnd, WM_NCDESTROY, wparam, lparam);
}

// After a change of size or an explicit request: the caret back in view.
void RevealCaret(HWND hwnd, Edit& e) {
  ScrollToCaret(hwnd, e);
  Redraw(hwnd);
}

LRESULT OnSetFont(HWND hwnd, Edit& e, WPARAM font, LPARAM redraw) {
  e.font = reinterpret_cast<HFONT>(font);
  e.laid_valid = false;
  ScrollToCaret(hwnd, e);
  if (LOWORD(redraw)) Redraw(hwnd);
  return 0;
}

LRESULT OnReplaceSel(HWND hwnd, Edit& e, LPARAM lparam) {
  auto text = reinterpret_cast<LPCWSTR>(lparam);
  ReplaceSelection(hwnd, e, text ? AsUtf16(text) : u"", false);
  return 0;
}

// The border's ring takes the face colour when read-only, so the frame is drawn again too.
LRESULT OnSetReadOnly(HWND hwnd, const Edit& e, WPARAM read_only) {
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  SetWindowLongW(hwnd, GWL_STYLE, read_only ? style | ES_READONLY : style & ~ES_READONLY);
  RedrawFrame(hwnd, e);
  return TRUE;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE)
    Edits().Create(hwnd)->notify = reinterpret_cast<const CREATESTRUCTW*>(lparam)->hwndParent;
  Edit* e = Edits().Find(hwnd);
  if (!e) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_NCDESTROY:
      return OnNcDestroy(hwnd, *e, wparam, lparam);
    case WM_CREATE:
      return OnCreate(hwnd, *e, reinterpret_cast<const CREATESTRUCTW*>(lparam));
    case WM_PAINT:
      Paint(hwnd, *e);
      return 0;
    case WM_NCPAINT:
      if (PaintClientEdge(hwnd, *e)) return 0;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      RevealCaret(hwnd, *e);
      return 0;
    case WM_CHAR:
      return OnChar(hwnd, *e, wparam);
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, *e, wparam);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(hwnd, *e, lparam);
    case WM_MBUTTONDOWN:
      return OnMButtonDown(hwnd, *e, lparam);
    case WM_LBUTTONDBLCLK:
      return OnLButtonDblClk(hwnd, *e, lparam);
    case WM_MOUSEMOVE:
      return OnMouseMove(hwnd, *e, lparam);
    case WM_LBUTTONUP:
      return OnLButtonUp(hwnd, *e);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(hwnd, *e, lparam);
    case WM_SETFOCUS:
      return OnFocus(hwnd, *e, true);
    case WM_KILLFOCUS:
      return OnFocus(hwnd, *e, false);
    case WM_TIMER:
      return OnTimer(hwnd, *e, wparam);
    case WM_ENABLE:
      RedrawFrame(hwnd, *e);
      return 0;
    case WM_MOUSELEAVE:
      if (e->hot) {
        e->hot = false;
        RedrawFrame(hwnd, *e);
      }
      return 0;
    case WM_SETTEXT:
      return OnSetText(hwnd, *e, lparam);
    case WM_GETTEXT:
      return OnGetText(*e, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->text.size());
    case WM_SETFONT:
      return OnSetFont(hwnd, *e, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e->font);
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             (StyleHas(hwnd, ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case EM_POSFROMCHAR:
      return OnPosFromChar(hwnd, *e, wparam);
    case WM_CUT:
      Cut(hwnd, *e);
      return 0;
    case WM_COPY:
      Copy(hwnd, *e);
      return 0;
    case WM_PASTE:
      Paste(hwnd, *e);
      return 0;
    case WM_CLEAR:
      Clear(hwnd, *e);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      Undo(hwnd, *e);
      return e->can_undo;
    case EM_CANUNDO:
      return e->can_undo;
    case EM_GETSEL:
      return OnGetSel(*e, wparam, lparam);
    case EM_SETSEL:
      return OnSetSel(hwnd, *e, wparam, lparam);
    case EM_REPLACESEL:
      return OnReplaceSel(hwnd, *e, lparam);
    case EM_LIMITTEXT:
      e->limit = wparam ? static_cast<size_t>(wparam) : kNoLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
    case EM_GETMODIFY:
      return e->modified;
    case EM_SETMODIFY:
      e->modified = wparam != 0;
      return 0;
    case EM_SETREADONLY:
      return OnSetReadOnly(hwnd, *e, wparam);
    case EM_SCROLLCARET:
      RevealCaret(hwnd, *e);
      return TRUE;
    case EM_GETRECT:
      if (lparam) *reinterpret_cast<RECT*>(lparam) = TextRect(hwnd);
      return 0;
    case EM_GETLINECOUNT:
      return 1;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls
