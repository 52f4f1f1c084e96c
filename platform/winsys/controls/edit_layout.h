// The edit's text laid out in pieces, each only when something needs it, and the x of each
// position read from them. Every query walks only the pieces it needs, so a long text costs
// what the view and the scroll reach, not its length.
#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "winapi.h"

namespace winsys::controls::edit {

constexpr char16_t kPasswordChar = u'\u25CF';

// A stretch of the text laid out on its own (see PieceStarts for when that changes nothing).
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

// The scroll: the pixels of text scrolled out on the left are x(origin) + delta, kept relative
// to a position near the view, so that nothing far from it needs laying out.
struct Scroll {
  size_t origin = 0;
  int delta = 0;
};

// A DC for measuring outside WM_PAINT.
HDC MeasureDC();

// The piece that holds position `i` (a position between two pieces starts the second).
size_t PieceIndex(const TextLayout& l, size_t i);
// x of position `i` from the start of piece `p`, which holds it.
int X(TextLayout& l, size_t p, size_t i);
int Width(TextLayout& l, size_t p);
// x(b) - x(a), walking the pieces from a towards b: exact while it is no farther than `limit`;
// beyond, only its sign and that it is farther are known, and nothing more is laid out.
int Span(TextLayout& l, size_t a, size_t b, int limit);

// `next` (text, font and style set) takes the place of `old`. The scroll is taken over from a
// position both place alike (a piece start before the first change), and the pieces before it
// are kept.
void Relayout(TextLayout& old, TextLayout next, Scroll& scroll);

// How wide `text` would be in the box: where its laid-out positions would end.
int TextWidth(HFONT font, bool password, const std::u16string& text);

// The text drawn as TextOutW draws a line: its top at `y`, the baseline at the font's ascent, in
// the DC's text colour; `left` is where the view begins. Only the pieces that reach into `area`
// are drawn (a glyph's ink may go a little beyond its advance: those near it are drawn too).
void ShowText(HDC hdc, TextLayout& l, const Scroll& scroll, int left, int y, const TEXTMETRICW& tm,
              const RECT& area);

}  // namespace winsys::controls::edit
