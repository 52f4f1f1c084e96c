// The BUTTON class: push buttons, check boxes, radio buttons and group boxes, drawn in the flat
// look of current Windows.
//
// A click is a press and a release inside; releasing outside cancels, and moving back inside
// while the button is held presses it again. Space does the same from the keyboard. The press
// and its end go through BM_SETSTATE, as a program that watches the button sees them.
#include <cairo.h>

#include <cmath>

#include "controls/control_common.h"
#include "gdi/colorref.h"
#include "gdi/dc.h"
#include "win_events.h"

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
  WPARAM check = BST_UNCHECKED;  // check boxes and radio buttons
};

enum class Kind { kPush, kCheck, kRadio, kGroup };

Kind KindOf(HWND hwnd) {
  switch (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return Kind::kCheck;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return Kind::kRadio;
    case BS_GROUPBOX:
      return Kind::kGroup;
    default:
      return Kind::kPush;
  }
}

LONG Type(HWND hwnd) {
  return GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
}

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

// The other automatic radio buttons of `hwnd`'s group: the siblings between the WS_GROUP before
// it and the next one.
void UncheckGroupSiblings(HWND hwnd) {
  HWND first = hwnd;
  while (!StyleHas(first, WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND s = first; s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s != first && StyleHas(s, WS_GROUP)) break;
    if (s != hwnd && Buttons().Find(s) && Type(s) == BS_AUTORADIOBUTTON)
      SendMessageW(s, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The automatic kinds change their own check before they tell the parent.
void ToggleCheck(HWND hwnd, const Button& b) {
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX:
      SendMessageW(hwnd, BM_SETCHECK, b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      SendMessageW(hwnd, BM_SETCHECK, (b.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroupSiblings(hwnd);
      break;
    default:
      break;
  }
}

void Click(HWND hwnd) {
  if (Button* b = Buttons().Find(hwnd)) ToggleCheck(hwnd, *b);
  // The parent may destroy us while handling the notification: nothing touches our state after.
  if (IsWindow(hwnd)) NotifyParent(hwnd, BN_CLICKED);
}

// A press shown or ended, as BM_SETSTATE: a subclass sees it as it would on the real system.
void SetPushed(HWND hwnd, bool pushed) {
  SendMessageW(hwnd, BM_SETSTATE, pushed ? TRUE : FALSE, 0);
}

// The parent's colours for the button: push buttons ask with WM_CTLCOLORBTN but, as documented,
// are drawn in the system's colours whatever brush comes back; the others ask as a label does,
// with WM_CTLCOLORSTATIC, and paint their ground with the brush.
HBRUSH AskParentColors(HWND hwnd, HDC hdc, Kind kind) {
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  const UINT msg = kind == Kind::kPush ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      GetParent(hwnd), msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

look::CheckColors CheckColorsFor(HWND hwnd, const Button& b) {
  if (!IsWindowEnabled(hwnd)) return look::kCheckDisabled;
  if (b.pushed) return look::kCheckPushed;
  if (b.hot) return look::kCheckHot;
  return look::kCheckNormal;
}

void DrawMark(HDC hdc, Kind kind, const RECT& box, const Button& b, const look::CheckColors& c) {
  gdi::DC* dc = gdi::AsDC(hdc);
  if (!dc) return;
  cairo_t* cr = gdi::Cairo(*dc);
  cairo_save(cr);
  const double x = box.left, y = box.top, size = look::kCheckBoxSize;
  if (kind == Kind::kRadio) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_arc(cr, x + size / 2, y + size / 2, size / 2 - 0.5, 0, 2 * M_PI);
    gdi::SetSourceColor(cr, gdi::ColorRef(c.fill));
    cairo_fill_preserve(cr);
    gdi::SetSourceColor(cr, gdi::ColorRef(c.border));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (b.check == BST_CHECKED) {
      gdi::SetSourceColor(cr, gdi::ColorRef(c.mark));
      cairo_arc(cr, x + size / 2, y + size / 2, size / 4, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  } else {
    gdi::SetSourceColor(cr, gdi::ColorRef(c.fill));
    cairo_rectangle(cr, x, y, size, size);
    cairo_fill(cr);
    gdi::SetSourceColor(cr, gdi::ColorRef(c.border));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, size - 1, size - 1);
    cairo_stroke(cr);
    gdi::SetSourceColor(cr, gdi::ColorRef(c.mark));
    if (b.check == BST_CHECKED) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      cairo_set_line_width(cr, 1.5);
      cairo_move_to(cr, x + 2.5, y + 6.5);
      cairo_line_to(cr, x + 5, y + 9);
      cairo_line_to(cr, x + 10.5, y + 3.5);
      cairo_stroke(cr);
    } else if (b.check == BST_INDETERMINATE) {
      cairo_rectangle(cr, x + 3, y + 3, size - 6, size - 6);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

void PaintCheck(HWND hwnd, Button& b, HDC hdc, const RECT& rc, Kind kind, HBRUSH ground) {
  FillRect(hdc, &rc, ground);
  const int size = look::kCheckBoxSize;
  RECT box{rc.left, (rc.top + rc.bottom - size) / 2, rc.left + size, 0};
  box.bottom = box.top + size;
  DrawMark(hdc, kind, box, b, CheckColorsFor(hwnd, b));
  std::u16string text = WindowText(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, FontOrDefault(b.font));
  SetBkMode(hdc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  RECT text_rc{box.right + look::kCheckTextGap, rc.top, rc.right, rc.bottom};
  const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | (b.cues ? 0 : DT_HIDEPREFIX);
  DrawTextW(hdc, AsWide(text), -1, &text_rc, format);
  if (b.focused && b.cues && !text.empty()) {
    RECT measure = text_rc;
    DrawTextW(hdc, AsWide(text), -1, &measure, format | DT_CALCRECT);
    const int h = measure.bottom - measure.top;
    RECT focus_rc{measure.left - 1, (rc.top + rc.bottom - h) / 2 - 1, measure.right + 1, 0};
    focus_rc.bottom = focus_rc.top + h + 2;
    DrawFocusRect(hdc, &focus_rc);
  }
  SelectObject(hdc, old_font);
}

void PaintGroup(HWND hwnd, Button& b, HDC hdc, const RECT& rc, HBRUSH ground) {
  FillRect(hdc, &rc, ground);
  std::u16string text = WindowText(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, FontOrDefault(b.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT frame = rc;
  frame.top += tm.tmHeight / 2;
  SetDCBrushColor(hdc, gdi::ColorRef(look::kGroupBoxLine));
  FrameRect(hdc, &frame, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  if (!text.empty()) {
    RECT text_rc{rc.left + look::kGroupBoxTextLeft, rc.top, rc.right, rc.top + tm.tmHeight};
    const UINT format = DT_LEFT | DT_SINGLELINE | (b.cues ? 0 : DT_HIDEPREFIX);
    RECT measure = text_rc;
    DrawTextW(hdc, AsWide(text), -1, &measure, format | DT_CALCRECT);
    measure.left -= 2;
    measure.right += 2;
    FillRect(hdc, &measure, ground);
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(hdc, AsWide(text), -1, &text_rc, format);
  }
  SelectObject(hdc, old_font);
}

void PaintPush(HWND hwnd, Button& b, HDC hdc, const RECT& rc) {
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
  // The DC's own brush colour: no brush made and deleted for every paint.
  const auto dc_brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  SetDCBrushColor(hdc, gdi::ColorRef(colors.face));
  FillRect(hdc, &rc, dc_brush);
  SetDCBrushColor(hdc, gdi::ColorRef(colors.border));
  FrameRect(hdc, &rc, dc_brush);
  if (enabled && !b.pushed && LooksDefault(hwnd, b)) {
    RECT inner = rc;
    InflateRect(&inner, -1, -1);
    FrameRect(hdc, &inner, dc_brush);
  }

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
}

void Paint(HWND hwnd, Button& b) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  const Kind kind = KindOf(hwnd);
  HBRUSH ground = AskParentColors(hwnd, hdc, kind);
  if (Buttons().Find(hwnd) == &b) {  // the parent's answer left us alive
    switch (kind) {
      case Kind::kPush:
        PaintPush(hwnd, b, hdc, rc);
        break;
      case Kind::kCheck:
      case Kind::kRadio:
        PaintCheck(hwnd, b, hdc, rc, kind, ground);
        break;
      case Kind::kGroup:
        PaintGroup(hwnd, b, hdc, rc, ground);
        break;
    }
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
  SetCapture(hwnd);
  SetPushed(hwnd, true);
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
    b.hot = inside;
    if (inside != b.pushed) SetPushed(hwnd, inside);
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
  // The press held the capture, not the hot look: that is the pointer's business alone.
  b.hot = inside;
  ReleaseCapture();
  if (inside) TrackLeave(hwnd);
  SetPushed(hwnd, false);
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
    SetPushed(hwnd, true);
  }
  return 0;
}

LRESULT OnKeyUp(HWND hwnd, Button& b, WPARAM key) {
  if (key != VK_SPACE || !b.space) return 0;
  b.space = false;
  SetPushed(hwnd, false);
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
  return static_cast<LRESULT>(b.check) | (b.pushed ? BST_PUSHED : 0) | (b.focused ? BST_FOCUS : 0) |
         (b.hot ? BST_HOT : 0);
}

LRESULT OnSetCheck(HWND hwnd, Button& b, WPARAM check) {
  const Kind kind = KindOf(hwnd);
  if (kind != Kind::kCheck && kind != Kind::kRadio) return 0;
  const LONG type = Type(hwnd);
  const bool three = type == BS_3STATE || type == BS_AUTO3STATE;
  WPARAM value = check == BST_INDETERMINATE && three ? BST_INDETERMINATE
                 : check                             ? BST_CHECKED
                                                     : BST_UNCHECKED;
  if (b.check != value) {
    b.check = value;
    Redraw(hwnd);
    winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectStateChange, hwnd);
  }
  return 0;
}

LRESULT OnGetDlgCode(HWND hwnd) {
  switch (KindOf(hwnd)) {
    case Kind::kCheck:
      return DLGC_BUTTON;
    case Kind::kRadio:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case Kind::kGroup:
      return DLGC_STATIC;
    case Kind::kPush:
      break;
  }
  return DLGC_BUTTON | (IsDefault(hwnd) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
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
      return OnGetDlgCode(hwnd);
    case WM_NCHITTEST:
      // A group box is a frame around other controls: clicks go to what is under it.
      if (KindOf(hwnd) == Kind::kGroup) return HTTRANSPARENT;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case BM_CLICK:
      return OnClickMessage(hwnd);
    case BM_GETSTATE:
      return OnGetState(*b);
    case BM_SETSTATE:
      return OnSetState(hwnd, *b, wparam);
    case BM_SETSTYLE:
      return OnSetStyle(hwnd, wparam, lparam);
    case BM_GETCHECK:
      return static_cast<LRESULT>(b->check);
    case BM_SETCHECK:
      return OnSetCheck(hwnd, *b, wparam);
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls
