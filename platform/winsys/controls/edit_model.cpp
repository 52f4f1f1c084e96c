// Positions are UTF-16 indices (see edit_text.h). The scroll is compared only with positions
// near the view or the caret, so that a long text is laid out only where the view reaches.
#include "controls/edit_model.h"

#include <algorithm>
#include <cstdlib>

#include "controls/edit_clipboard.h"
#include "controls/edit_text.h"
#include "look/look.h"
#include "utf.h"

namespace winsys::controls::edit {
namespace {

// Keeps the window system's copy of the text (GetWindowTextW) in step with ours.
void SyncWindowText(HWND hwnd, const Edit& e) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(AsWide(e.text)));
}

void SaveUndo(Edit& e) {
  e.can_undo = true;
  e.undo_text = e.text;
  e.undo_anchor = e.anchor;
  e.undo_caret = e.caret;
}

// How much of `insert`, put in place of [s, t), keeps the text within the box's width (whole
// characters only). The width grows with the length, so the longest fitting prefix is found by
// doubling and halving: a few layouts no longer than about twice what fits, whatever the length
// of `insert`.
size_t FittingLength(HWND hwnd, Edit& e, size_t s, size_t t, const std::u16string& insert) {
  RECT tr = TextRect(hwnd);
  const int width = tr.right - tr.left;
  const HFONT font = FontOrDefault(e.font);
  const bool password = IsPassword(hwnd);
  auto fits = [&](size_t n) {
    std::u16string text = e.text;
    text.replace(s, t - s, insert.substr(0, n));
    return TextWidth(font, password, text) <= width;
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

// Scrolled before the text's start: to the start. Scrolled past the last full view of the
// text: to that view, or to the start if the text is shorter than the box.
void KeepWithinText(TextLayout& l, Scroll& s, int width) {
  const size_t end = l.text.size();
  if (Span(l, s.origin, 0, std::abs(s.delta)) > s.delta) {
    s = Scroll{};
  } else if (Span(l, s.origin, end, std::abs(s.delta) + width) - s.delta < width - 1) {
    const bool longer = -Span(l, end, 0, width) >= width - 1;
    s.origin = longer ? end : 0;
    s.delta = longer ? -(width - 1) : 0;
  }
}

}  // namespace

StateMap<Edit>& Edits() {
  static StateMap<Edit> map;
  return map;
}

bool IsPassword(HWND hwnd) {
  return StyleHas(hwnd, ES_PASSWORD);
}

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

TextLayout& Laid(HWND hwnd, Edit& e) {
  if (e.laid_valid) return e.laid;
  TextLayout next;
  next.text = e.text;
  next.font = FontOrDefault(e.font);
  next.password = IsPassword(hwnd);
  Relayout(e.laid, std::move(next), e.scroll);
  e.laid_valid = true;
  return e.laid;
}

// The scroll ends up relative to the caret.
void ScrollToCaret(HWND hwnd, Edit& e) {
  const size_t end = e.text.size();
  Scroll& s = e.scroll;
  // At either end of the text the rules below give the text's start or its last full view,
  // whatever the scroll was: it need not be carried over from the text before.
  const bool at_end = e.caret == end;
  if (at_end || e.caret == 0) s = Scroll{};
  // With the caret at the start the view is the text's start whatever its width, so nothing is
  // laid out: a box created or sized with its text opens no font before the window is shown.
  if (e.caret == 0) return;
  TextLayout& l = Laid(hwnd, e);
  RECT tr = TextRect(hwnd);
  const int width = std::max<int>(1, tr.right - tr.left);
  if (at_end) {
    s.origin = end;
    s.delta = -std::min(-Span(l, end, 0, width), width - 1);
    return;
  }
  auto caret_x = [&] {  // in the view; beyond the box's width either way only the side is known
    return Span(l, s.origin, e.caret, std::abs(s.delta) + 2 * width) - s.delta;
  };
  const int cx = caret_x();
  if (cx < 0) {
    s.origin = e.caret;
    s.delta = -(width / 4);
  } else if (cx >= width) {
    s.origin = e.caret;
    s.delta = -width + 1 + width / 4;
  }
  KeepWithinText(l, s, width);
  if (caret_x() < 0) s = Scroll{e.caret, 0};
  s.delta = -caret_x();
  s.origin = e.caret;
}

void Notify(HWND hwnd, const Edit& e, WORD code) {
  HWND to = e.notify ? e.notify : GetParent(hwnd);
  SendMessageW(to, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
}

void TextChanged(HWND hwnd, Edit& e) {
  e.laid_valid = false;
  ScrollToCaret(hwnd, e);
  SyncWindowText(hwnd, e);
  Notify(hwnd, e, EN_UPDATE);
  if (!IsWindow(hwnd)) return;
  Redraw(hwnd);
  Notify(hwnd, e, EN_CHANGE);
}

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
    if (!insert.empty() && utf::IsHighSurrogate(insert.back())) insert.pop_back();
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

void Undo(HWND hwnd, Edit& e) {
  if (!e.can_undo) return;
  std::swap(e.text, e.undo_text);
  std::swap(e.anchor, e.undo_anchor);
  std::swap(e.caret, e.undo_caret);
  e.modified = true;
  TextChanged(hwnd, e);
}

void MoveCaret(HWND hwnd, Edit& e, size_t to, bool extend) {
  e.caret = Snap(e.text, to);
  if (!extend) e.anchor = e.caret;
  ScrollToCaret(hwnd, e);
  Redraw(hwnd);
  if (extend) OfferSelection(hwnd, e);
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

// When the text is split, x never decreases along it (single-line left-to-right text): the
// nearest position lies in the piece under the point or ends the one before (passing empty
// ones), so only those are read.
size_t HitTest(HWND hwnd, Edit& e, int client_x) {
  TextLayout& l = Laid(hwnd, e);
  const int tx = client_x - TextRect(hwnd).left;  // from the view's left edge
  size_t p = PieceIndex(l, e.scroll.origin);
  int x = -e.scroll.delta - X(l, p, e.scroll.origin);  // where piece p starts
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

}  // namespace winsys::controls::edit
