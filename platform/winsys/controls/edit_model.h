// The edit's state and the operations on its text and selection. Every change of the text goes
// through ReplaceSelection, Undo or TextChanged, which apply the limit, keep the undo state and
// tell the parent; every move of the caret keeps it in view.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "controls/control_common.h"
#include "controls/edit_layout.h"
#include "winapi.h"

namespace winsys::controls::edit {

constexpr size_t kDefaultLimit = 32767;

struct Edit {
  HWND notify = nullptr;  // the parent it was created with: it hears the notifications for good
  std::u16string text;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret is drawn
  Scroll scroll;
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
  std::u16string Selected() const { return text.substr(SelStart(), SelEnd() - SelStart()); }
};

StateMap<Edit>& Edits();

bool IsPassword(HWND hwnd);
// The client edge: ours to draw unless the window system already keeps it outside the client
// area.
bool DrawsOwnEdge(HWND hwnd);
// Where the text is shown: the client area within the edge and the margins.
RECT TextRect(HWND hwnd);
void Redraw(HWND hwnd);

// The text laid out for the current text, font and style.
TextLayout& Laid(HWND hwnd, Edit& e);
// Keeps the caret in view: a quarter of the box's width is revealed beyond it when it leaves,
// and no more than the text is scrolled.
void ScrollToCaret(HWND hwnd, Edit& e);

// As documented, an edit control notifies the window it was created with as parent, even after
// SetParent.
void Notify(HWND hwnd, const Edit& e, WORD code);
// After any change of the text: EN_UPDATE before it shows, EN_CHANGE after. The parent may
// destroy us in either.
void TextChanged(HWND hwnd, Edit& e);
// Replaces the selection. `typed` changes (typing, paste, cut) respect ES_READONLY; every
// change but WM_SETTEXT respects the text limit.
void ReplaceSelection(HWND hwnd, Edit& e, std::u16string insert, bool typed);
void Undo(HWND hwnd, Edit& e);

// Every caller is the user's keyboard or mouse: what is selected is offered as the primary
// selection.
void MoveCaret(HWND hwnd, Edit& e, size_t to, bool extend);
void SelectWordAt(HWND hwnd, Edit& e, size_t pos);
// The nearest position to the point, the first of equally near ones.
size_t HitTest(HWND hwnd, Edit& e, int client_x);

}  // namespace winsys::controls::edit
