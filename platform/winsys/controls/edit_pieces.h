// Where the edit's text is cut into pieces. A long text is laid out piece by piece, and that
// must change no position and no pixel.
#pragma once

#include <cstddef>
#include <vector>

#include "controls/edit_layout.h"

namespace winsys::controls::edit {

// Whether the text may be cut at all: not a short text, a password, an underlined or struck-out
// font (drawn along the whole line), nor a text with characters whose place depends on the
// whole line.
bool CanSplit(const TextLayout& l);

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
std::vector<size_t> PieceStarts(const TextLayout& l);

}  // namespace winsys::controls::edit
