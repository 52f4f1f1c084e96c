// The EDIT class, single line: UTF-16 text with a caret, a selection, the clipboard and one
// level of undo, scrolled sideways to keep the caret in view. The window procedure hands each
// message to one small handler; the model, the layout, the drawing and the clipboard live in
// the edit_*.h files.
#include <algorithm>
#include <cstddef>

#include "controls/control_common.h"
#include "controls/edit_clipboard.h"
#include "controls/edit_layout.h"
#include "controls/edit_model.h"
#include "controls/edit_paint.h"
#include "controls/edit_text.h"
#include "services.h"
#include "utf.h"

namespace winsys::controls {
namespace {

using namespace edit;
using utf::IsHighSurrogate;
using utf::IsLowSurrogate;

constexpr UINT_PTR kBlinkTimer = 1;
// While a selection is dragged past either end of the box, this steps it onwards.
constexpr UINT_PTR kDragScrollTimer = 2;
constexpr UINT kDragScrollMs = 80;
// The caret stops blinking (and its timer stops waking the program) after this much idleness.
constexpr DWORD kBlinkIdleMs = 5000;
constexpr size_t kNoLimit = 0x7FFFFFFE;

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

// Where the character at `index` is drawn, in client coordinates; past the last, -1.
LRESULT OnPosFromChar(HWND hwnd, Edit& e, WPARAM index) {
  if (index >= e.text.size()) return -1;
  HDC hdc = MeasureDC();
  SelectObject(hdc, FontOrDefault(e.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT tr = TextRect(hwnd);
  const int x = tr.left + Span(Laid(hwnd, e), e.scroll.origin, Snap(e.text, index), INT32_MAX) -
                e.scroll.delta;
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
  e.scroll = Scroll{};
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

LRESULT OnMouseLeave(HWND hwnd, Edit& e) {
  if (e.hot) {
    e.hot = false;
    RedrawFrame(hwnd, e);
  }
  return 0;
}

LRESULT OnGetDlgCode(HWND hwnd) {
  return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
         (StyleHas(hwnd, ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
}

LRESULT OnLimitText(Edit& e, WPARAM limit) {
  e.limit = limit ? static_cast<size_t>(limit) : kNoLimit;
  return 0;
}

LRESULT OnGetRect(HWND hwnd, LPARAM rect) {
  if (rect) *reinterpret_cast<RECT*>(rect) = TextRect(hwnd);
  return 0;
}

// What a program asks of the edit: its text, selection, limit and state, and the clipboard
// commands.
LRESULT OnEditMessage(HWND hwnd, Edit& e, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SETTEXT:
      return OnSetText(hwnd, e, lparam);
    case WM_GETTEXT:
      return OnGetText(e, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e.text.size());
    case WM_SETFONT:
      return OnSetFont(hwnd, e, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e.font);
    case EM_POSFROMCHAR:
      return OnPosFromChar(hwnd, e, wparam);
    case WM_CUT:
      Cut(hwnd, e);
      return 0;
    case WM_COPY:
      Copy(hwnd, e);
      return 0;
    case WM_PASTE:
      Paste(hwnd, e);
      return 0;
    case WM_CLEAR:
      Clear(hwnd, e);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      Undo(hwnd, e);
      return e.can_undo;
    case EM_CANUNDO:
      return e.can_undo;
    case EM_GETSEL:
      return OnGetSel(e, wparam, lparam);
    case EM_SETSEL:
      return OnSetSel(hwnd, e, wparam, lparam);
    case EM_REPLACESEL:
      return OnReplaceSel(hwnd, e, lparam);
    case EM_LIMITTEXT:
      return OnLimitText(e, wparam);
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e.limit);
    case EM_GETMODIFY:
      return e.modified;
    case EM_SETMODIFY:
      e.modified = wparam != 0;
      return 0;
    case EM_SETREADONLY:
      return OnSetReadOnly(hwnd, e, wparam);
    case EM_SCROLLCARET:
      RevealCaret(hwnd, e);
      return TRUE;
    case EM_GETRECT:
      return OnGetRect(hwnd, lparam);
    case EM_GETLINECOUNT:
      return 1;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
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
      return OnMouseLeave(hwnd, *e);
    case WM_GETDLGCODE:
      return OnGetDlgCode(hwnd);
    default:
      return OnEditMessage(hwnd, *e, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls
