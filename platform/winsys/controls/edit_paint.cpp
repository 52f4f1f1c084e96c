#include "controls/edit_paint.h"

#include <algorithm>
#include <cstdlib>

#include "gdi/colorref.h"
#include "look/look.h"
#include "services.h"

namespace winsys::controls::edit {
namespace {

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

// The edge when it is ours, and the ground in the brush the parent gives (an editable edit asks
// with WM_CTLCOLOREDIT, a read-only or disabled one with WM_CTLCOLORSTATIC); the DC's colours
// set for the text. `rc` becomes the area within the edge.
void PaintGround(HWND hwnd, const Edit& e, HDC hdc, RECT& rc) {
  GetClientRect(hwnd, &rc);
  if (DrawsOwnEdge(hwnd)) {
    DrawThemedEdge(hwnd, e, hdc, rc);
    InflateRect(&rc, -look::kClientEdge, -look::kClientEdge);
  }
  const bool enabled = IsWindowEnabled(hwnd);
  const bool plain = enabled && !StyleHas(hwnd, ES_READONLY);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(plain ? COLOR_WINDOW : COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(hwnd), plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                   reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(plain ? COLOR_WINDOW : COLOR_BTNFACE);
  FillRect(hdc, &rc, brush);
  if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
}

}  // namespace

void Paint(HWND hwnd, Edit& e) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  PaintGround(hwnd, e, hdc, rc);
  SelectObject(hdc, FontOrDefault(e.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  RECT tr = TextRect(hwnd);
  const int y = tr.top + (tr.bottom - tr.top - tm.tmHeight) / 2;
  TextLayout& l = Laid(hwnd, e);
  const Scroll& s = e.scroll;
  // Where a position is drawn; one far outside the box is drawn just outside it, for the same
  // pixels.
  const int far = (rc.right - rc.left) + (tr.left - rc.left) + 1;
  auto x = [&](size_t i) {
    return tr.left + std::clamp(Span(l, s.origin, i, std::abs(s.delta) + far) - s.delta, -far, far);
  };
  IntersectClipRect(hdc, rc.left, tr.top, rc.right, tr.bottom);
  ShowText(hdc, l, s, tr.left, y, tm, rc);

  if (e.HasSelection() && (e.focused || StyleHas(hwnd, ES_NOHIDESEL))) {
    RECT sel{x(e.SelStart()), y, x(e.SelEnd()), y + tm.tmHeight};
    FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    SaveDC(hdc);
    IntersectClipRect(hdc, sel.left, sel.top, sel.right, sel.bottom);
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    ShowText(hdc, l, s, tr.left, y, tm, rc);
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

void RedrawFrame(HWND hwnd, const Edit& e) {
  PaintClientEdge(hwnd, e);
  Redraw(hwnd);
}

void TellCaret(HWND hwnd, Edit& e, const RECT& caret) {
  if (EqualRect(&caret, &e.told_caret)) return;
  e.told_caret = caret;
  services::SetCaretRect(hwnd, caret);
}

}  // namespace winsys::controls::edit
