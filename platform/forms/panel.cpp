/*
 * Paints a bevelled panel with a centred caption and takes its bevels from a form description. The
 * bevel setters store a value and invalidate the window; the WM_PAINT that follows reaches Paint()
 * through WndProc and WmPaint, while other messages go to TWinControl.
 */
#include "forms/panel.h"

#include "forms/property_values.h"

namespace forms {
namespace {

const EnumName<TBevelCut> kBevelNames[] = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}};

UINT EdgeOf(TBevelCut bevel, UINT raised, UINT sunken) {
  switch (bevel) {
    case bvRaised:
      return raised;
    case bvLowered:
      return sunken;
    default:
      return 0;
  }
}

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevel_outer_ = bevel;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  bevel_inner_ = bevel;
  Invalidate();
}

void TPanel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.window_class.style |= CS_HREDRAW | CS_VREDRAW;  // the caption stays centred
  // Keeps the fill in Paint() from drawing over the child controls.
  params.style |= WS_CLIPCHILDREN;
  params.ex_style |= WS_EX_CONTROLPARENT;  // tab navigation reaches the controls on it
}

LRESULT TPanel::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) return WmPaint();
  return TWinControl::WndProc(message, wparam, lparam);
}

LRESULT TPanel::WmPaint() {
  PAINTSTRUCT ps;
  // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(handle_, &ps);
  Paint(dc);
  EndPaint(handle_, &ps);
  return 0;
}

void TPanel::Paint(HDC dc) {
  RECT rc;
  GetClientRect(handle_, &rc);
  UINT outer = EdgeOf(bevel_outer_, BDR_RAISEDOUTER, BDR_SUNKENOUTER);
  UINT inner = EdgeOf(bevel_inner_, BDR_RAISEDINNER, BDR_SUNKENINNER);
  // BF_ADJUST shrinks rc by the edge drawn, so the inner bevel, the fill and the caption stay
  // inside it: a client area of 185 by 41 leaves 183 by 39 after one bevel.
  if (outer) DrawEdge(dc, &rc, outer, BF_RECT | BF_ADJUST);
  if (inner) DrawEdge(dc, &rc, inner, BF_RECT | BF_ADJUST);
  FillRect(dc, &rc, Brush());
  std::u16string caption = Caption();
  if (caption.empty()) return;
  HGDIOBJ old_font = SelectObject(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font().Color()));
  // DT_VCENTER takes effect only together with DT_SINGLELINE.
  DrawTextW(dc, AsWide(caption), static_cast<int>(caption.size()), &rc,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The font must not stay selected in the device context, since TFont deletes its handle after a
  // change.
  SelectObject(dc, old_font);
}

bool TPanel::ReadProperty(std::string_view name, const stream::Value& value,
                          const ReadContext& context) {
  if (name == "BevelOuter") {
    SetBevelOuter(ToEnum(value, kBevelNames, "a bevel"));
  } else if (name == "BevelInner") {
    SetBevelInner(ToEnum(value, kBevelNames, "a bevel"));
  } else {
    return TWinControl::ReadProperty(name, value, context);
  }
  return true;
}

}  // namespace forms
