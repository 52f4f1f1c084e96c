// The default window procedure.
#include <algorithm>

#include "core/window.h"
#include "win_events.h"
#include "gdi/icons.h"

using namespace winsys::core;
namespace display = winsys::display;

namespace {

// Gives windows their standard behaviour for messages their own procedure passes on.
// DefWindowProcW turns the handle into a Window record and hands the message to a helper, which
// reads or changes that record; titles and icons of top levels with a surface also go to the
// display. Some messages lead to others: Alt+F4 becomes WM_SYSCOMMAND, then WM_CLOSE, then
// DestroyWindow, and a position change becomes WM_MOVE and WM_SIZE. A sent message can run code
// that destroys the window, so a record needed afterwards must be looked up again by handle.
LRESULT HitTest(Window* w, POINT screen) {
  RECT wr = WindowRectScreen(w);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  POINT o = ClientOriginScreen(w);
  RECT c = ClientRectLocal(w);
  OffsetRect(&c, o.x, o.y);
  if (PtInRect(&c, screen)) return HTCLIENT;
  // WS_CAPTION is two bits, one of them WS_BORDER, so both must be present. With the window's top
  // at 100 and the client's at 120, rows 102 to 119 are caption, while 100 and 101 stay border.
  if ((w->style & WS_CAPTION) == WS_CAPTION && screen.y < c.top && screen.y >= wr.top + 2) {
    return HTCAPTION;
  }
  return HTBORDER;
}

// A child's border: one dark line for WS_BORDER, a sunken two-pixel edge for WS_EX_CLIENTEDGE.
void PaintChildEdges(Window* w) {
  if (IsTopLevel(w)) return;
  RECT in = w->insets;
  if (!in.left && !in.top && !in.right && !in.bottom) return;
  HDC hdc = GetWindowDC(w->hwnd);
  if (!hdc) return;
  // The DC's origin is the window's corner; the edges run around the client area.
  RECT c = ClientRectLocal(w);
  // Client size plus insets gives the window size: a 100 by 20 client with insets of 2 makes 104
  // by 24.
  RECT outer{0, 0, in.left + c.right + in.right, in.top + c.bottom + in.bottom};
  // Draws `width` one-pixel rings inwards and returns what is left inside, so that the next edge
  // nests in it. Bottom and right are filled last and so own the two corners they share with the
  // left and top lines.
  auto frame = [&](RECT r, int width, HBRUSH top_left, HBRUSH bottom_right) {
    for (int i = 0; i < width; ++i) {
      RECT t{r.left, r.top, r.right, r.top + 1};
      RECT l{r.left, r.top, r.left + 1, r.bottom};
      RECT b{r.left, r.bottom - 1, r.right, r.bottom};
      RECT rr{r.right - 1, r.top, r.right, r.bottom};
      FillRect(hdc, &t, top_left);
      FillRect(hdc, &l, top_left);
      FillRect(hdc, &b, bottom_right);
      FillRect(hdc, &rr, bottom_right);
      InflateRect(&r, -1, -1);
    }
    return r;
  };
  RECT r = outer;
  // The edges go from the outside in, each starting from the rectangle the one before left over;
  // changing their order would change the nesting.
  if (w->style & WS_BORDER) {
    HBRUSH dark = GetSysColorBrush(COLOR_WINDOWFRAME);
    r = frame(r, 1, dark, dark);
  }
  if (w->ex_style & WS_EX_CLIENTEDGE) {
    r = frame(r, 1, GetSysColorBrush(COLOR_BTNSHADOW), GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    r = frame(r, 1, GetSysColorBrush(COLOR_3DDKSHADOW), GetSysColorBrush(COLOR_3DLIGHT));
  }
  if (w->ex_style & WS_EX_STATICEDGE) {
    r = frame(r, 1, GetSysColorBrush(COLOR_BTNSHADOW), GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  }
  ReleaseDC(w->hwnd, hdc);
}

// Any `which` other than ICON_BIG means the small slot. The previous handle is returned, not
// destroyed, so the caller can free it.
LRESULT SetIcon(Window* w, WPARAM which, HICON icon) {
  HICON& slot = which == ICON_BIG ? w->icon_big : w->icon_small;
  HICON old = slot;
  slot = icon;
  if (IsTopLevel(w) && w->surface) {
    // The display gets one icon, the small one if set. Setting the big icon therefore changes
    // nothing visible while a small one exists; with neither, an empty image is sent.
    HICON shown = w->icon_small ? w->icon_small : w->icon_big;
    const display::Image* image = WindowIconImage(shown);
    St().display->SetIcon(w->surface, image ? *image : display::Image{});
  }
  return reinterpret_cast<LRESULT>(old);
}

void ShowTitle(Window* w) {
  if (IsTopLevel(w) && w->surface) St().display->SetTitle(w->surface, w->text);
}

// The text is stored before the title is shown, as ShowTitle reads it from the record. The result
// must be TRUE, because FALSE from WM_NCCREATE stops the creation.
LRESULT OnNcCreate(Window* w, const CREATESTRUCTW* cs) {
  if (cs && cs->lpszName) w->text = AsUtf16(cs->lpszName);
  ShowTitle(w);
  return TRUE;
}

LRESULT OnSysCommand(Window* w, WPARAM command) {
  HWND hwnd = w->hwnd;
  // The low four bits are for the system's internal use and are masked off: 0xF063 still counts as
  // SC_CLOSE, 0xF060.
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      // A window without a close command (its class's, or its window menu's disabled) stays.
      if (w->cls && (w->cls->wc.style & CS_NOCLOSE)) return 0;
      if (!CloseEnabled(w)) return 0;
      // WM_CLOSE goes through the window's own procedure, which may ask the user or refuse; only
      // its default destroys the window.
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return 0;
    default:
      return 0;
  }
}

LRESULT OnSysKeyDown(Window* w, WPARAM key, LPARAM lparam) {
  // Alt+F4 is the close command's key (bit 29: Alt is down): it closes the top level, unless
  // that has its close command disabled.
  if (key == VK_F4 && (lparam & (1 << 29)) && CloseEnabled(Root(w))) {
    // Sent as a system command rather than WM_CLOSE, so that the window can intercept it and the
    // CS_NOCLOSE check applies too.
    SendMessageW(Root(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  return 0;
}

// A result of 0 says that the background is still unpainted, which leaves it to the code that
// handles WM_PAINT.
LRESULT OnEraseBackground(Window* w, HDC hdc) {
  HBRUSH brush = w->cls ? w->cls->wc.hbrBackground : nullptr;
  if (!brush) return 0;
  RECT rc = ClientRectLocal(w);
  FillRect(hdc, &rc, brush);
  return 1;
}

// Draws nothing, but the pair of calls validates the update region; without it WM_PAINT would keep
// coming back.
LRESULT OnPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  return 0;
}

// The proposed window rectangle becomes the client rectangle: less the frame the style asks for.
LRESULT OnNcCalcSize(Window* w, WPARAM params, LPARAM lparam) {
  RECT in = ComputeInsets(w->style, w->ex_style, IsTopLevel(w), w->owner != nullptr);
  // With nonzero `params`, lparam points to a structure whose first rectangle is the proposed one;
  // otherwise it points to a bare rectangle. Either is changed in place.
  RECT* r = params ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                   : reinterpret_cast<RECT*>(lparam);
  r->left += in.left;
  r->top += in.top;
  // Keeps a window smaller than its frame from getting a negative client size: from 0 to 3 with
  // insets of 2, left becomes 2 and right would be 1, so it is raised to 2.
  r->right = std::max(r->left, r->right - in.right);
  r->bottom = std::max(r->top, r->bottom - in.bottom);
  return 0;
}

LRESULT OnSetText(Window* w, LPCWSTR text) {
  w->text = text ? std::u16string(AsUtf16(text)) : std::u16string();
  ShowTitle(w);
  // Listeners are told last, when the record already holds the new name. Setting the same text
  // again notifies too.
  winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectNameChange, w->hwnd);
  return TRUE;
}

LRESULT OnGetText(const Window* w, WPARAM size, LPWSTR buffer) {
  if (!buffer || size == 0) return 0;
  // `size` counts the terminator: "Hello" with a size of 4 copies three characters, ends them with
  // a zero and returns 3.
  size_t n = std::min(w->text.size(), static_cast<size_t>(size) - 1);
  std::copy(w->text.begin(), w->text.begin() + static_cast<ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

// A child asks its parent first, so that a parent can decide for all of its children.
LRESULT OnMouseActivate(Window* w, WPARAM wparam, LPARAM lparam) {
  if ((w->style & WS_CHILD) && w->parent) {
    // A parent that also ends up here asks its own parent, so the question climbs until someone
    // gives a nonzero answer or the top is reached.
    LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wparam, lparam);
    if (r) return r;
  }
  return MA_ACTIVATE;
}

LRESULT OnActivate(Window* w, WPARAM how) {
  // The high word carries the minimised flag, so only the low word is compared. A minimised window
  // does not take the focus.
  if (LOWORD(how) != WA_INACTIVE && !w->minimized) SetFocus(w->hwnd);
  return 0;
}

// WM_MOVE and then WM_SIZE, for what the position change changed.
LRESULT OnWindowPosChanged(Window* w, const WINDOWPOS* wp) {
  if (!wp) return 0;
  HWND hwnd = w->hwnd;
  if (!(wp->flags & SWP_NOMOVE)) {
    // A top level reports its client corner on the screen, a child its corner from its own
    // rectangle: left 10 with an inset of 2 gives 12.
    POINT o = IsTopLevel(w) ? ClientOriginScreen(w)
                            : POINT{w->rect.left + w->insets.left, w->rect.top + w->insets.top};
    Send(w, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
  }
  // The WM_MOVE handler may have destroyed the window, hence the new lookup through the handle
  // saved above.
  if ((w = Find(hwnd)) && !(wp->flags & SWP_NOSIZE)) {
    RECT c = ClientRectLocal(w);
    WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Send(w, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
  }
  return 0;
}

// A new size is checked against what the window allows: an overlapped window, or one with a
// sizing frame, is asked with WM_GETMINMAXINFO.
LRESULT OnWindowPosChanging(Window* w, const WINDOWPOS* wp) {
  if (!wp || (wp->flags & SWP_NOSIZE)) return 0;
  // WS_OVERLAPPED is zero and cannot be tested for; an overlapped window is one with neither
  // WS_POPUP nor WS_CHILD.
  if (!(w->style & WS_THICKFRAME) && (w->style & (WS_POPUP | WS_CHILD))) return 0;
  MINMAXINFO mmi;
  FillMinMaxInfo(&mmi);
  Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return 0;
}

LRESULT OnCancelMode(const Window* w) {
  // A capture held by another window, even a child of this one, is left alone.
  if (St().capture == w) ReleaseCapture();
  return 0;
}

}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return OnNcCreate(w, reinterpret_cast<const CREATESTRUCTW*>(lparam));
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(w, wparam);
    case WM_SYSKEYDOWN:
      return OnSysKeyDown(w, wparam, lparam);
    case WM_ERASEBKGND:
      return OnEraseBackground(w, reinterpret_cast<HDC>(wparam));
    case WM_PAINT:
      return OnPaint(hwnd);
    case WM_NCPAINT:
      PaintChildEdges(w);
      return 0;
    case WM_NCCALCSIZE:
      return OnNcCalcSize(w, wparam, lparam);
    case WM_SETTEXT:
      return OnSetText(w, reinterpret_cast<LPCWSTR>(lparam));
    case WM_GETTEXT:
      return OnGetText(w, wparam, reinterpret_cast<LPWSTR>(lparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_NCHITTEST:
      // These macros keep the sign: on a monitor left of the primary, x can be -10, which LOWORD
      // would turn into 65526.
      return HitTest(w, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_MOUSEACTIVATE:
      return OnMouseActivate(w, wparam, lparam);
    case WM_ACTIVATE:
      return OnActivate(w, wparam);
    case WM_NCACTIVATE:
      return TRUE;
    case WM_GETMINMAXINFO:
      // The system filled in its defaults before sending; they stand.
      return 0;
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(w, reinterpret_cast<const WINDOWPOS*>(lparam));
    case WM_QUERYOPEN:
      return TRUE;
    case WM_WINDOWPOSCHANGED:
      return OnWindowPosChanged(w, reinterpret_cast<const WINDOWPOS*>(lparam));
    case WM_SETICON:
      return SetIcon(w, wparam, reinterpret_cast<HICON>(lparam));
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wparam == ICON_BIG ? w->icon_big : w->icon_small);
    case WM_CANCELMODE:
      return OnCancelMode(w);
    case WM_CTLCOLOREDIT:
      // System colour brushes belong to the system, so the control that receives one must not
      // delete it. The cases below answer for a parent that leaves the choice to the default.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SETCURSOR:
      return FALSE;
    default:
      return 0;
  }
}

// Calls `proc` directly without looking up the window, so a subclass can pass messages on to the
// procedure it replaced.
LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return proc(hwnd, msg, wparam, lparam);
}
