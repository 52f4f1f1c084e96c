// The STATIC class: text (left, centred or right, word-wrapped) and icons.
#include "controls/control_common.h"

namespace winsys::controls {
namespace {

// Keeps a small record for each static window and draws the control from it. StaticProc creates
// the record on WM_NCCREATE, looks it up on later messages and drops it on WM_NCDESTROY; without
// one, messages go to DefWindowProcW. Handlers that change what is seen store the change and
// invalidate, and Paint then reads record, style and text afresh. Fonts and icons are held as
// plain handles and are not deleted here.
struct Static {
  HFONT font = nullptr;
  HICON icon = nullptr;
  bool cues = false;  // mnemonic underlines shown (the keyboard is in use)
};

StateMap<Static>& Statics() {
  static StateMap<Static> map;
  return map;
}

// The type is a number in the low style bits, not a set of flags, so compare it whole: SS_RIGHT is
// 2 and SS_ICON is 3, which share a bit.
LONG Type(HWND hwnd) {
  return GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK;
}

void Paint(HWND hwnd, Static& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Set before the parent is asked, so that its WM_CTLCOLORSTATIC handler can replace the colours
  // in this DC.
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(hdc),
                                                     reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(hdc, &rc, brush);
  if (Type(hwnd) == SS_ICON) {
    if (s.icon) DrawIconEx(hdc, 0, 0, s.icon, 0, 0, 0, nullptr, DI_NORMAL);
  } else {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    UINT format = DT_EXPANDTABS;
    switch (Type(hwnd)) {
      case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
      case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
      case SS_LEFTNOWORDWRAP:
        break;
      default:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (!s.cues) format |= DT_HIDEPREFIX;
    // Comes after the parent's answer, so grey wins over a text colour the parent chose.
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ old = SelectObject(hdc, FontOrDefault(s.font));
    std::u16string text = WindowText(hwnd);
    DrawTextW(hdc, AsWide(text), -1, &rc, format);
    // The font must be out of the DC before painting ends, since its owner may delete it.
    SelectObject(hdc, old);
  }
  EndPaint(hwnd, &ps);
}

// The previous icon goes back to the caller, who owns it.
LRESULT SetIcon(HWND hwnd, Static& s, HICON icon) {
  HICON old = s.icon;
  s.icon = icon;
  InvalidateRect(hwnd, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Must precede the lookup below, or the window's first message would find no record.
  if (msg == WM_NCCREATE) Statics().Create(hwnd);
  Static* s = Statics().Find(hwnd);
  if (!s) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_NCDESTROY:
      // This ends the record, so `s` must not be used afterwards.
      Statics().Destroy(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_PAINT:
      Paint(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done: Paint fills the whole client area itself, and erasing first
      // would flicker.
      return 1;
    case WM_NCHITTEST:
      // Plain labels let clicks through to what is under them.
      return StyleHas(hwnd, SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the text, so it runs before the repaint is requested.
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_UPDATEUISTATE:
      // Cues only ever turn on here; once shown they stay for the window's life.
      if (ShowsCues(wparam) && !s->cues) {
        s->cues = true;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
      return SetIcon(hwnd, *s, reinterpret_cast<HICON>(wparam));
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
    case STM_SETIMAGE:
      // An icon is the one image we draw; any other kind is refused, as by a label without it.
      if (wparam != IMAGE_ICON) return 0;
      return SetIcon(hwnd, *s, reinterpret_cast<HICON>(lparam));
    case STM_GETIMAGE:
      return wparam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon) : 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls
