// The BUTTON class: push buttons, drawn in the flat look of current Windows.
//
// A click is a press and a release inside; releasing outside cancels, and moving back inside
// while the button is held presses it again. Space does the same from the keyboard.
#include "controls/control_common.h"
#include "gdi/colorref.h"

namespace winsys::controls {
namespace {

struct Button {
  HFONT font = nullptr;
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // left button went down on us; we hold the capture
  bool space = false;     // Space is held down
  bool hot = false;       // the pointer is over us (TrackMouseEvent tells us when it leaves)
  bool focused = false;
  bool cues = false;  // mnemonic underlines and the focus rectangle shown (the keyboard is in use)
};

StateMap<Button>& Buttons() {
  static StateMap<Button> map;
  return map;
}

bool IsDefault(HWND hwnd) {
  return (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

bool PointInClient(HWND hwnd, LPARAM lparam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The default button's heavier border moves to whichever push button has the focus; the
// others of the same parent repaint when that changes.
void RedrawDefaultSiblings(HWND hwnd) {
  for (HWND s = GetWindow(GetParent(hwnd), GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT))
    if (s != hwnd && IsPushButton(s) && IsDefault(s)) Redraw(s);
}

// Does this button wear the default border now: it has the focus, or it is the default
// button and no other push button has the focus.
bool LooksDefault(HWND hwnd, const Button& b) {
  if (b.focused) return true;
  if (!IsDefault(hwnd)) return false;
  HWND focus = GetFocus();
  return !(focus && focus != hwnd && IsPushButton(focus) && GetParent(focus) == GetParent(hwnd));
}

void Click(HWND hwnd) {
  // The parent may destroy us while handling the notification: nothing touches our state after.
  NotifyParent(hwnd, BN_CLICKED);
}

void Paint(HWND hwnd, Button& b) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  const bool enabled = IsWindowEnabled(hwnd);
  look::ButtonColors colors = look::kButtonNormal;
  if (!enabled) {
    colors = look::kButtonDisabled;
  } else if (b.pushed) {
    colors = look::kButtonPushed;
  } else if (b.hot) {
    colors = look::kButtonHot;
  } else if (LooksDefault(hwnd, b)) {
    colors.border = look::kButtonDefaultBorder;
  }
  HBRUSH face_brush = CreateSolidBrush(gdi::ColorRef(colors.face));
  HBRUSH border_brush = CreateSolidBrush(gdi::ColorRef(colors.border));
  FillRect(hdc, &rc, face_brush);
  FrameRect(hdc, &rc, border_brush);
  if (enabled && !b.pushed && LooksDefault(hwnd, b)) {
    RECT inner = rc;
    InflateRect(&inner, -1, -1);
    FrameRect(hdc, &inner, border_brush);
  }
  DeleteObject(face_brush);
  DeleteObject(border_brush);

  std::u16string text = WindowText(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, FontOrDefault(b.font));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc,
               enabled ? GetSysColor(COLOR_BTNTEXT) : gdi::ColorRef(look::kButtonDisabledText));
  RECT text_rc = rc;
  InflateRect(&text_rc, -look::kButtonTextInset, -look::kButtonTextInset);
  UINT format = DT_CENTER | (b.cues ? 0 : DT_HIDEPREFIX);
  if (StyleHas(hwnd, BS_MULTILINE)) {
    RECT measure = text_rc;
    int h = DrawTextW(hdc, AsWide(text), -1, &measure, format | DT_WORDBREAK | DT_CALCRECT);
    text_rc.top += (text_rc.bottom - text_rc.top - h) / 2;
    DrawTextW(hdc, AsWide(text), -1, &text_rc, format | DT_WORDBREAK);
  } else {
    DrawTextW(hdc, AsWide(text), -1, &text_rc, format | DT_SINGLELINE | DT_VCENTER);
  }
  SelectObject(hdc, old_font);
  if (b.focused && b.cues) {
    RECT focus_rc = rc;
    InflateRect(&focus_rc, -look::kButtonFocusInset, -look::kButtonFocusInset);
    DrawFocusRect(hdc, &focus_rc);
  }
  EndPaint(hwnd, &ps);
}

void CancelTracking(HWND hwnd, Button& b) {
  bool was = b.tracking || b.space || b.pushed;
  b.tracking = b.space = b.pushed = false;
  if (was) Redraw(hwnd);
}

// A press that ends without a click (focus lost, disabled, a mode cancelled) lets go of the
// capture that it held.
void AbandonPress(HWND hwnd, Button& b) {
  if (b.tracking && GetCapture() == hwnd) ReleaseCapture();
  CancelTracking(hwnd, b);
}

LRESULT OnLButtonDown(HWND hwnd, Button& b) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  b.tracking = true;
  b.pushed = true;
  SetCapture(hwnd);
  Redraw(hwnd);
  return 0;
}

// Hot tracking: the pointer's coming is a WM_MOUSEMOVE, its going a WM_MOUSELEAVE.
void TrackLeave(HWND hwnd) {
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
  TrackMouseEvent(&track);
}

LRESULT OnMouseMove(HWND hwnd, Button& b, LPARAM lparam) {
  bool inside = PointInClient(hwnd, lparam);
  if (b.tracking) {
    if (inside != b.pushed) {
      b.pushed = inside;
      Redraw(hwnd);
    }
    b.hot = inside;
    return 0;
  }
  if (inside && !b.hot) {
    b.hot = true;
    TrackLeave(hwnd);
    Redraw(hwnd);
  } else if (!inside && b.hot) {
    b.hot = false;
    Redraw(hwnd);
  }
  return 0;
}

LRESULT OnLButtonUp(HWND hwnd, Button& b, LPARAM lparam) {
  if (!b.tracking) return 0;
  bool inside = PointInClient(hwnd, lparam);
  b.tracking = false;
  b.pushed = false;
  // The press held the capture, not the hot look: that is the pointer's business alone.
  b.hot = inside;
  ReleaseCapture();
  if (inside) TrackLeave(hwnd);
  Redraw(hwnd);
  if (inside) Click(hwnd);
  return 0;
}

LRESULT OnMouseLeave(HWND hwnd, Button& b) {
  if (b.hot) {
    b.hot = false;
    Redraw(hwnd);
  }
  return 0;
}

// Someone else took the capture: a press in progress is cancelled.
LRESULT OnCaptureChanged(HWND hwnd, Button& b, LPARAM new_capture) {
  if (reinterpret_cast<HWND>(new_capture) == hwnd) return 0;
  if (b.tracking) CancelTracking(hwnd, b);
  return 0;
}

LRESULT OnKeyDown(HWND hwnd, Button& b, WPARAM key, LPARAM lparam) {
  bool repeat = (lparam & (1 << 30)) != 0;
  if (key == VK_SPACE && !repeat && !b.tracking) {
    b.space = true;
    b.pushed = true;
    Redraw(hwnd);
  }
  return 0;
}

LRESULT OnKeyUp(HWND hwnd, Button& b, WPARAM key) {
  if (key != VK_SPACE || !b.space) return 0;
  b.space = false;
  b.pushed = false;
  Redraw(hwnd);
  Click(hwnd);
  return 0;
}

LRESULT OnFocus(HWND hwnd, Button& b, bool focused) {
  b.focused = focused;
  if (!focused) AbandonPress(hwnd, b);  // a press ends with the focus
  Redraw(hwnd);
  RedrawDefaultSiblings(hwnd);
  if (StyleHas(hwnd, BS_NOTIFY)) NotifyParent(hwnd, focused ? BN_SETFOCUS : BN_KILLFOCUS);
  return 0;
}

LRESULT OnEnable(HWND hwnd, Button& b, WPARAM enabled) {
  if (!enabled) {
    AbandonPress(hwnd, b);
    b.hot = false;
  }
  Redraw(hwnd);
  return 0;
}

LRESULT OnCancelMode(HWND hwnd, Button& b) {
  AbandonPress(hwnd, b);
  return 0;
}

LRESULT OnSetText(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  LRESULT r = DefWindowProcW(hwnd, WM_SETTEXT, wparam, lparam);
  Redraw(hwnd);
  return r;
}

LRESULT OnSetFont(HWND hwnd, Button& b, WPARAM font, LPARAM redraw) {
  b.font = reinterpret_cast<HFONT>(font);
  if (LOWORD(redraw)) Redraw(hwnd);
  return 0;
}

// The keyboard came into use: from now on the button shows its underlines and focus rectangle.
LRESULT OnUpdateUiState(HWND hwnd, Button& b, WPARAM wparam) {
  if (ShowsCues(wparam) && !b.cues) {
    b.cues = true;
    Redraw(hwnd);
  }
  return 0;
}

LRESULT OnGetState(const Button& b) {
  return (b.pushed ? BST_PUSHED : 0) | (b.focused ? BST_FOCUS : 0) | (b.hot ? BST_HOT : 0);
}

LRESULT OnSetState(HWND hwnd, Button& b, WPARAM pushed) {
  if (b.pushed != (pushed != 0)) {
    b.pushed = pushed != 0;
    Redraw(hwnd);
  }
  return 0;
}

LRESULT OnSetStyle(HWND hwnd, WPARAM style, LPARAM redraw) {
  LONG old = GetWindowLongW(hwnd, GWL_STYLE);
  SetWindowLongW(hwnd, GWL_STYLE, (old & ~BS_TYPEMASK) | (static_cast<LONG>(style) & BS_TYPEMASK));
  if (redraw) Redraw(hwnd);
  return 0;
}

LRESULT OnClickMessage(HWND hwnd) {
  if (IsWindowEnabled(hwnd)) Click(hwnd);
  return 0;
}

LRESULT OnNcDestroy(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  if (GetCapture() == hwnd) ReleaseCapture();
  Buttons().Destroy(hwnd);
  return DefWindowProcW(hwnd, WM_NCDESTROY, wparam, lparam);
}

}  // namespace

bool IsPushButton(HWND hwnd) {
  if (!Buttons().Find(hwnd)) return false;
  LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) Buttons().Create(hwnd);
  Button* b = Buttons().Find(hwnd);
  if (!b) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_NCDESTROY:
      return OnNcDestroy(hwnd, wparam, lparam);
    case WM_PAINT:
      Paint(hwnd, *b);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(hwnd, *b);
    case WM_MOUSEMOVE:
      return OnMouseMove(hwnd, *b, lparam);
    case WM_LBUTTONUP:
      return OnLButtonUp(hwnd, *b, lparam);
    case WM_MOUSELEAVE:
      return OnMouseLeave(hwnd, *b);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(hwnd, *b, lparam);
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, *b, wparam, lparam);
    case WM_KEYUP:
      return OnKeyUp(hwnd, *b, wparam);
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
      return OnFocus(hwnd, *b, true);
    case WM_KILLFOCUS:
      return OnFocus(hwnd, *b, false);
    case WM_ENABLE:
      return OnEnable(hwnd, *b, wparam);
    case WM_CANCELMODE:
      return OnCancelMode(hwnd, *b);
    case WM_SETTEXT:
      return OnSetText(hwnd, wparam, lparam);
    case WM_SETFONT:
      return OnSetFont(hwnd, *b, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(b->font);
    case WM_UPDATEUISTATE:
      return OnUpdateUiState(hwnd, *b, wparam);
    case WM_GETDLGCODE:
      return DLGC_BUTTON | (IsDefault(hwnd) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_CLICK:
      return OnClickMessage(hwnd);
    case BM_GETSTATE:
      return OnGetState(*b);
    case BM_SETSTATE:
      return OnSetState(hwnd, *b, wparam);
    case BM_SETSTYLE:
      return OnSetStyle(hwnd, wparam, lparam);
    case BM_GETCHECK:
      return BST_UNCHECKED;
    case BM_SETCHECK:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls
